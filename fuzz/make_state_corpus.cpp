// Makes the savestate fuzz target's starting corpus in fuzz/state_corpus: a
// state of every kind the tests build whose file packs small (its memory all
// zeros), and a few DuckStation states in each compression.
//
//   g++ -O1 -Itests/support fuzz/make_state_corpus.cpp -lz -lzstd -llzma -o /tmp/make_state_corpus &&
//   /tmp/make_state_corpus fuzz/state_corpus

#include <cstdio>
#include <string>

#include "state_builders.h"

int main(int argc, char** argv) {
    using namespace hueloft::testing;
    const std::string dir = argc > 1 ? argv[1] : ".";
    Fillers().kind = FillerSource::Zeros;
    // A frame buffer of a few words amid zeros.
    Bytes vram(kStateVramBytes);
    for (std::size_t i = 0; i < 64; ++i) vram[i * 4099] = static_cast<std::uint8_t>(i * 37 + 1);
    bool ok = true;
    for (const StateKind& kind : StateKinds()) {
        const Bytes file = kind.build(vram).file;
        if (file.size() > 16384) continue;  // the bare ones stay megabytes long
        FILE* f = std::fopen((dir + "/" + kind.label).c_str(), "wb");
        ok = f && std::fwrite(file.data(), 1, file.size(), f) == file.size() && ok;
        if (f) std::fclose(f);
    }
    if (!ok) std::fprintf(stderr, "make_state_corpus: could not write the corpus\n");
    return ok ? 0 : 1;
}
