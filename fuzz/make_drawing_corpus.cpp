// Makes the drawing list fuzz target's starting corpus in fuzz/drawing_corpus:
// ordering tables with primitives of every kind, laid out compactly, each as
// the target reads its input (start address, place, the bytes from there).
// walk-cycle-of-nops, kept beside them, is an input the fuzzer found: two
// packets pointing at each other, one of 255 NOPs, walked from any address.
//
//   g++ -O1 -Itests/support fuzz/make_drawing_corpus.cpp -o /tmp/make_drawing_corpus &&
//   /tmp/make_drawing_corpus fuzz/drawing_corpus

#include <cstdio>
#include <string>

#include "draw_lists.h"

namespace {

using namespace hueloft::testing;

constexpr std::uint32_t kPlace = 0x1000;

bool Write(const std::string& path, const DrawRam& ram, std::uint32_t start, std::uint32_t end) {
    std::vector<std::uint8_t> input;
    for (const std::uint32_t word : {start, kPlace})
        for (int i = 0; i < 4; ++i) input.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    input.insert(input.end(), ram.bytes.begin() + kPlace, ram.bytes.begin() + end);
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(input.data(), 1, input.size(), f) == input.size();
    if (f) std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    bool ok = true;
    {
        DrawRam ram;
        OrderingTable table(ram, kPlace, 8, kPlace + 0x40);
        table.add(7, {Command(0x2C), Xy(0, 0), Uv(0, 0, ClutId(0, 490)), Xy(64, 0), Uv(63, 0, Page(640, 0, 4)), Xy(0, 64),
                      Uv(0, 63), Xy(64, 64), Uv(63, 63)});
        table.add(6, {Command(0x34), Xy(0, 0), Uv(0, 0, ClutId(16, 491)), Command(0), Xy(8, 0), Uv(7, 0, Page(768, 0, 8)),
                      Command(0), Xy(0, 4), Uv(0, 3)});
        table.add(5, {DrawModeWord(512, 256, 8, true), Command(0x64), Xy(10, 10), Uv(16, 0, ClutId(16, 491)), Xy(20, 8)});
        table.add(4, {Command(0x7C), Xy(-10, 10), Uv(255, 255, ClutId(32, 480)), Command(0x6C), Xy(1, 1), Uv(5, 5)});
        table.add(3, {Command(0x3C), Xy(0, 0), Uv(0, 0, ClutId(0, 500)), Command(0), Xy(8, 0), Uv(7, 0, Page(0, 256, 15)),
                      Command(0), Xy(0, 4), Uv(0, 3), Command(0), Xy(8, 4), Uv(7, 3)});
        ok = Write(dir + "/textured", ram, table.head(), kPlace + 0x200) && ok;
    }
    {
        DrawRam ram;
        OrderingTable table(ram, kPlace, 4, kPlace + 0x20);
        table.add(3, {Command(0x48), Xy(0, 0), Xy(5, 5), Xy(9, 0), 0x55555555, Command(0x58), Xy(0, 0), Command(0, 0xFF),
                      Xy(5, 5), 0x50005000});
        table.add(2, {Command(0xA0), Xy(0, 0), Xy(3, 3), 1, 2, 3, 4, 5, Command(0x02), Xy(0, 0), Xy(16, 16)});
        table.add(1, {Command(0x80), Xy(0, 0), Xy(16, 0), Xy(4, 4), Command(0xE2), Command(0xE3), Command(0x20), Xy(0, 0),
                      Xy(1, 0), Xy(0, 1), Command(0x78), Xy(3, 3), Command(0x60), Xy(0, 0), Xy(4, 4)});
        ok = Write(dir + "/untextured", ram, table.head(), kPlace + 0x120) && ok;
    }
    if (!ok) std::fprintf(stderr, "make_drawing_corpus: could not write the corpus\n");
    return ok ? 0 : 1;
}
