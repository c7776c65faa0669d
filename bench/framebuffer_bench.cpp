// Frame buffer benchmark: load + save of a 4096 x 8192-word frame buffer
// (64 MiB of words), plain and spaced, against load + save of the same
// picture as a BMP pair, all through LoadPicturePair / SavePicturePair.
//
//   framebuffer_bench make DIR         writes DIR/fb.bin, DIR/fb.pvv and the pair DIR/pair.bmp(.dib)
//   framebuffer_bench time DIR RUNS    median seconds of pair, plain and spaced load + save, and
//                                      of taking fresh memory for the pair alone (every load does)
//   framebuffer_bench peak DIR KIND    one load + save of KIND (pair, plain, spaced), then the
//                                      process's peak memory in MiB

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "pair_files.h"
#include "pixel_codec.h"

using namespace hueloft;

namespace {

constexpr int kWidth = 4096;   // words a row
constexpr int kHeight = 8192;  // rows

struct Case {
    const char* kind;
    const char* in;
    const char* out;
};

constexpr Case kCases[] = {
    {"pair", "pair.bmp", "out.bmp"},
    {"plain", "fb.bin", "out.bin"},
    {"spaced", "fb.pvv", "out.pvv"},
};

void LoadAndSave(const std::string& dir, const Case& c) {
    Workspace images;
    LoadPicturePair(images, PairAt(dir + "/" + c.in, kWidth));
    SavePicturePair(images, PairAt(dir + "/" + c.out, kWidth));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 3) {
        const std::string dir = argv[2];
        // Every word value, in an order that defeats any run-length luck.
        Workspace images;
        images.mainPicture = Image::Direct(kWidth, kHeight);
        images.statePicture = Image::Direct(kWidth, kHeight);
        std::mt19937 rng(5);
        for (int y = 0; y < kHeight; ++y) {
            std::uint32_t* m = images.mainPicture.directRow(y);
            std::uint32_t* s = images.statePicture.directRow(y);
            for (int x = 0; x < kWidth; ++x) {
                const ColourPair colours = WordToColor(static_cast<PixelWord>(rng()));
                m[x] = Image::ColourToWord(colours.main);
                s[x] = Image::ColourToWord(colours.state);
            }
        }
        for (const Case& c : kCases) SavePicturePair(images, PairAt(dir + "/" + c.in, kWidth));
        return 0;
    }
    if (mode == "time" && argc == 4) {
        const std::string dir = argv[2];
        const int runs = std::atoi(argv[3]);
        // Run by run the cases take turns, so that a busy moment of the
        // machine falls on all of them alike.
        std::vector<std::vector<double>> times(std::size(kCases) + 1);
        for (const Case& c : kCases) LoadAndSave(dir, c);  // warms the page cache and the allocator
        for (int run = 0; run < runs; ++run) {
            for (std::size_t i = 0; i < std::size(kCases); ++i)
                times[i].push_back(bench::MedianSeconds(1, [&] { LoadAndSave(dir, kCases[i]); }));
            // The system clears every page it hands out: a floor under any load.
            times.back().push_back(bench::MedianSeconds(1, [] {
                Workspace images;
                images.mainPicture = Image::Direct(kWidth, kHeight);
                images.statePicture = Image::Direct(kWidth, kHeight);
            }));
        }
        for (std::size_t i = 0; i < times.size(); ++i) {
            std::sort(times[i].begin(), times[i].end());
            std::printf("%s %.4f\n", i < std::size(kCases) ? kCases[i].kind : "fresh", times[i][times[i].size() / 2]);
        }
        return 0;
    }
    if (mode == "peak" && argc == 4) {
        for (const Case& c : kCases)
            if (c.kind == std::string(argv[3])) {
                LoadAndSave(argv[2], c);
                std::printf("%.1f\n", bench::PeakMiB());
                return 0;
            }
    }
    std::fprintf(stderr, "usage: framebuffer_bench make DIR | time DIR RUNS | peak DIR pair|plain|spaced\n");
    return 2;
}
