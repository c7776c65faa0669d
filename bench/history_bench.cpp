// History benchmark: a put recorded as a step of the history against the same
// put without it, on a 4096 x 4096 pair, for regions from one tile to half the
// pair; then undo and redo of that step, and the memory the step holds
// against the region's words (before and after, both pictures).
//
//   history_bench DIR [RUNS]    DIR: a folder for the put's file (in /dev/shm)

#include <cstdio>
#include <random>
#include <string>

#include "bench_util.h"
#include "fixed_dialog.h"
#include "edit_history.h"
#include "image_files.h"
#include "transfer_commands.h"

using namespace hueloft;

namespace {

constexpr int kSide = 4096;

using bench::FixedDialog;

Image Noise(int w, int h, unsigned seed, std::uint32_t mask) {
    Image image = Image::Direct(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = image.directRow(y);
        for (int x = 0; x < w; ++x) row[x] = rng() & mask;
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: history_bench DIR [RUNS]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    Workspace ws;
    ws.mainPicture = Noise(kSide, kSide, 1, 0xF8F8F8);
    ws.statePicture = Noise(kSide, kSide, 2, 0xFFFFFF);
    std::printf("Put 15 bit at 0, 0 on a %d x %d pair, median of %d runs\n", kSide, kSide, runs);
    std::printf("%-12s %10s %10s %7s %9s %9s %10s %10s\n", "region", "put ms", "recorded", "ratio", "undo ms",
                "redo ms", "step MiB", "words MiB");
    const int sides[][2] = {{16, 16}, {256, 256}, {1024, 512}, {4096, 2048}};
    for (const auto& side : sides) {
        const int w = side[0], h = side[1];
        // Two files put in turn, so that every put changes the whole region.
        FixedDialog open, save;
        const std::string files[2] = {dir + "/a.bmp", dir + "/b.bmp"};
        WriteImageFile(Noise(w, h, 3, 0xF8F8F8), files[0]);
        WriteImageFile(Noise(w, h, 4, 0xF8F8F8), files[1]);
        int turn = 0;
        auto next = [&] { open.name = files[turn++ % 2]; };
        TextRegionFields fields;
        CommandEnv env{ws, fields, open, save};
        const double plain = bench::MedianSeconds(runs, [&] { ImgPut15(env); }, next);
        EditStep step;
        const double recorded = bench::MedianSeconds(
            runs,
            [&] {
                StepRecorder recorder(ws.mainPicture, ws.statePicture);
                env.recorder = &recorder;
                ImgPut15(env);
                env.recorder = nullptr;
                step = recorder.finish("put");
            },
            next);
        // Undo and redo in turn, so that each writes what the other took away.
        const double undo = bench::MedianSeconds(runs, [&] { step.undo(ws.mainPicture, ws.statePicture); },
                                                 [&] { step.redo(ws.mainPicture, ws.statePicture); });
        const double redo = bench::MedianSeconds(runs, [&] { step.redo(ws.mainPicture, ws.statePicture); },
                                                 [&] { step.undo(ws.mainPicture, ws.statePicture); });
        char name[32];
        std::snprintf(name, sizeof name, "%d x %d", w, h);
        // Put 15 bit changes the main picture only: its values before and after.
        const double words = 2.0 * w * h * 4 / (1 << 20);
        std::printf("%-12s %10.3f %10.3f %7.2f %9.3f %9.3f %10.2f %10.2f\n", name, plain * 1e3, recorded * 1e3,
                    recorded / plain, undo * 1e3, redo * 1e3, step.bytes() / double(1 << 20), words);
    }
    std::printf("target: a recorded put at most 2 x the put; the step no larger than the region's values "
                "before and after (%.0f MiB history limit)\n",
                EditHistory::kDefaultLimit / double(1 << 20));
    return 0;
}
