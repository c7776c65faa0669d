// Times the search of 2 MiB of main RAM for drawing lists and their walk to
// the textures (what `hueloft textures` and a state's overlay do), against the
// 50 ms target: on RAM like a game's (a program's bytes) holding two ordering
// tables of 4096 entries with 3000 primitives each, and on the worst RAM for
// the search, random words and all zeros.
// Usage: drawing_bench FILE_OF_MEMORY_LIKE_BYTES [RUNS]

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "bench_util.h"
#include "draw_lists.h"
#include "list_find.h"
#include "textures.h"

namespace {

using namespace hueloft;
using namespace hueloft::testing;

// Two ordering tables, each with a buffer of primitives of every textured
// kind and some untextured ones, spread over its entries.
void LayFrames(DrawRam& ram) {
    std::mt19937 rng(5);
    for (const std::uint32_t base : {0x100000u, 0x180000u}) {
        OrderingTable table(ram, base, 4096, base + 0x4000);
        for (int i = 0; i < 3000; ++i) {
            const int at = static_cast<int>(rng() % 4096);
            const int x = static_cast<int>(rng() % 600) - 300, y = static_cast<int>(rng() % 400) - 200;
            switch (i % 4) {
                case 0:
                    table.add(at, {Command(0x2C), Xy(x, y), Uv(0, 0, ClutId(0, 480 + i % 32)), Xy(x + 16, y),
                                   Uv(15, 0, Page(640, 0, 4)), Xy(x, y + 16), Uv(0, 15), Xy(x + 16, y + 16), Uv(15, 15)});
                    break;
                case 1:
                    table.add(at, {Command(0x34), Xy(x, y), Uv(0, 0, ClutId(16, 490)), Command(0), Xy(x + 8, y),
                                   Uv(7, 0, Page(512, 256, 8)), Command(0), Xy(x, y + 8), Uv(0, 7)});
                    break;
                case 2:
                    table.add(at, {DrawModeWord(768, 0, 4), Command(0x7C), Xy(x, y), Uv(16, 16, ClutId(32, 481))});
                    break;
                default: table.add(at, {Command(0x20), Xy(x, y), Xy(x + 5, y), Xy(x, y + 5)}); break;
            }
        }
    }
}

double Time(const DrawRam& ram, int runs, std::size_t& lists, std::size_t& primitives) {
    const ConstBytes bytes{ram.bytes.data(), ram.bytes.size()};
    return bench::MedianSeconds(runs, [&] {
        const std::vector<drawing::DrawnList> found = drawing::DrawnLists(bytes);
        lists = found.size();
        primitives = 0;
        for (const auto& list : found) primitives += list.primitives.size();
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: drawing_bench FILE_OF_MEMORY_LIKE_BYTES [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::stoi(argv[2]) : 15;
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> memory((std::istreambuf_iterator<char>(file)), {});
    if (memory.empty()) {
        std::fprintf(stderr, "drawing_bench: %s holds nothing\n", argv[1]);
        return 1;
    }

    DrawRam game;
    for (std::size_t i = 0; i < game.bytes.size(); ++i) game.bytes[i] = memory[(i + 4096) % memory.size()];
    LayFrames(game);
    DrawRam random;
    std::mt19937 rng(1);
    for (std::uint32_t at = 0; at < kRamBytes; at += 4) random.put(at, rng());
    const DrawRam zeros;

    std::printf("%-40s %10s %7s %11s %7s\n", "2 MiB searched and walked", "median ms", "lists", "primitives", "target");
    bool met = true;
    const struct {
        const char* name;
        const DrawRam& ram;
    } cases[] = {{"game-like RAM, two frames of 3000", game}, {"random words", random}, {"all zeros", zeros}};
    for (const auto& c : cases) {
        std::size_t lists = 0, primitives = 0;
        const double ms = Time(c.ram, runs, lists, primitives) * 1000;
        met = met && ms <= 50;
        std::printf("%-40s %10.2f %7zu %11zu %7s\n", c.name, ms, lists, primitives, ms <= 50 ? "<= 50" : "MISSED");
    }
    std::printf("target: at most 50 ms each (medians of %d runs)\n", runs);
    return met ? 0 : 1;
}
