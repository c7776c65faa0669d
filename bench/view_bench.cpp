// Times full redraws of the view window's frame buffer area, offscreen: the
// visible part rendered anew and painted at the zoom, as after a change of
// the pair. Prints the median per case against the 16 ms budget of a frame.

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include <QApplication>
#include <QScrollBar>

#include "bench_util.h"
#include "frame_view_area.h"

namespace {

using hueloft::ViewMode;

// Each printed ratio is the median divided by this budget, so a 32 ms redraw prints 2.00 and
// anything above 1.00 misses a frame.
constexpr double kBudgetMs = 16.0;

// A pair of random words: nothing repeats, so nothing is cheap by accident.
void FillPair(hueloft::Workspace& images, int width, int height) {
    images.mainPicture = hueloft::Image::Direct(width, height, 32, false, {}, false);
    images.statePicture = hueloft::Image::Direct(width, height, 32, false, {}, false);
    // A fixed seed gives the same words on every run, so timings from separate runs compare like
    // for like.
    std::mt19937 random(5);
    for (int y = 0; y < height; ++y) {
        std::uint32_t* main = images.mainPicture.directRow(y);
        std::uint32_t* state = images.statePicture.directRow(y);
        for (int x = 0; x < width; ++x) {
            // Only the low 24 bits of each main word are random; the top byte is always cleared.
            main[x] = random() & 0x00FFFFFFu;
            // Each state word is picked at random per pixel as either all low 24 bits set or zero.
            state[x] = random() & 1 ? 0x00FFFFFFu : 0;
        }
    }
}

// Reads the resident set size from the Linux /proc/self/status file. Its VmRSS value is in kB, so
// dividing by 1024 gives MiB. stod skips the spaces after "VmRSS:" and stops at " kB". The result
// is 0 where the file or the line is absent, which makes the memory figures 0.
double CurrentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// One timed case: the label printed as the mode, the view mode set on the area, and the zoom.
struct Case {
    const char* mode;
    ViewMode viewMode;
    int zoom;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The first argument sets the number of timed runs per case; the default is 15.
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    const QSize window(1600, 1000);

    std::printf("Full redraw of the view area (%d x %d), median of %d; budget %.0f ms\n", window.width(),
                window.height(), runs, kBudgetMs);
    std::printf("%-34s %10s %8s\n", "", "median ms", "ratio");
    const struct {
        int width, height;
        std::vector<Case> cases;
    } pairs[] = {
        {1024, 512,
         {{"4", ViewMode::Index4, 1}, {"4", ViewMode::Index4, 2}, {"4", ViewMode::Index4, 3},
          {"4", ViewMode::Index4, 4}, {"4", ViewMode::Index4, 8}, {"4", ViewMode::Index4, 16},
          {"4", ViewMode::Index4, 32}}},
        {8192, 8192,
         {{"15", ViewMode::Colour15, 1}, {"8", ViewMode::Index8, 1}, {"4", ViewMode::Index4, 1},
          {"4", ViewMode::Index4, 6}, {"24", ViewMode::Packed24, 1}, {"state", ViewMode::State, 1}}},
    };
    double worst = 0;
    for (const auto& pair : pairs) {
        hueloft::Workspace images;
        // Taken before the pair is filled, so pairMiB below is the growth caused by the two images
        // alone.
        const double before = CurrentMiB();
        FillPair(images, pair.width, pair.height);
        const double pairMiB = CurrentMiB() - before;
        FrameViewArea area(images);
        area.resize(window);
        area.show();
        // Lets the resize and show take effect before any case is timed.
        QCoreApplication::processEvents();
        double peakExtra = 0;
        for (const Case& c : pair.cases) {
            area.setMode(c.viewMode);
            area.setZoom(c.zoom);
            area.setSettings({{true, 0, 0}, true, {0, 0, 64, 64}});
            // The middle of the view, where a user works.
            area.horizontalScrollBar()->setValue(area.horizontalScrollBar()->maximum() / 2);
            area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() / 2);
            // Each run invalidates and then repaints at once, not through a queued update, so
            // every sample is a full redraw.
            const double seconds = hueloft::bench::MedianSeconds(runs, [&] {
                area.invalidate();
                area.viewport()->repaint();
            });
            const double ms = seconds * 1000;
            worst = std::max(worst, ms);
            // The largest growth beyond the pair, over all cases of this pair, measured after each
            // case's runs.
            peakExtra = std::max(peakExtra, CurrentMiB() - before - pairMiB);
            char label[64];
            std::snprintf(label, sizeof label, "%d x %d, mode %s, zoom %d", pair.width, pair.height, c.mode, c.zoom);
            std::printf("%-34s %10.2f %8.2f\n", label, ms, ms / kBudgetMs);
        }
        // The size of one 32-bit image covering the window, as a yardstick: 1600 × 1000 × 4 bytes
        // / 1048576 ≈ 6.1 MiB.
        const double visibleMiB = double(window.width()) * window.height() * 4 / 1048576.0;
        std::printf("  pair %.0f MiB; memory beyond it while drawing: %.1f MiB (one visible-area image: %.1f MiB)\n",
                    pairMiB, peakExtra, visibleMiB);
    }
    // The slowest median over every case of every pair decides the final verdict.
    std::printf("slowest redraw: %.2f ms (%s the %.0f ms budget)\n", worst, worst <= kBudgetMs ? "within" : "OVER",
                kBudgetMs);
    return 0;
}
