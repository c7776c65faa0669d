// Savestate benchmark: open + save of a savestate through LoadPicturePair /
// SavePicturePair, as every command and the window do it.
//
//   savestate_bench make DIR VRAM MEMORY   writes DIR/pcsxr.000 (PCSX-Reloaded, gzip) and DIR/duck.sav
//                                          (DuckStation, zstd), their frame buffer VRAM (a 1 MiB dump)
//                                          and their memory taken from MEMORY; also DIR/duck.zst,
//                                          the DuckStation state's zstd data alone
//   savestate_bench time FILE OUT RUNS     median seconds of open + save of FILE as OUT
//   savestate_bench peak FILE OUT          one open + save, then the memory it added at its peak
//                                          and the state's unpacked size, in MiB

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_util.h"
#include "pair_files.h"
#include "savestate.h"
#include "state_builders.h"

using namespace hueloft;

namespace {

testing::Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return testing::Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const testing::Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Resident and peak resident memory of this process, in KiB.
long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
    return -1;
}

void OpenAndSave(const std::string& in, const std::string& out) {
    Workspace images;
    LoadPicturePair(images, PairAt(in));
    SavePicturePair(images, PairAt(out));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 5) {
        const std::string dir = argv[2];
        const testing::Bytes vram = ReadAll(argv[3]);
        const testing::Bytes memory = ReadAll(argv[4]);
        if (vram.size() != testing::kStateVramBytes || memory.empty()) {
            std::fprintf(stderr, "savestate_bench: VRAM must be a 1 MiB dump, MEMORY a file with content\n");
            return 1;
        }
        testing::Fillers() = {testing::FillerSource::Taken, &memory};
        WriteAll(dir + "/pcsxr.000", testing::GzipState(testing::PcsxData(testing::Pcsx::Reloaded, vram)).file);
        const testing::Bytes duck = testing::DuckStationState(vram, 2).file;
        WriteAll(dir + "/duck.sav", duck);
        const std::uint32_t at = testing::GetU32(duck, 212), size = testing::GetU32(duck, 204);
        WriteAll(dir + "/duck.zst", testing::Bytes(duck.begin() + at, duck.begin() + at + size));
        return 0;
    }
    if (mode == "time" && argc == 5) {
        OpenAndSave(argv[2], argv[3]);  // warms the page cache and the allocator
        std::printf("%.4f\n", bench::MedianSeconds(std::atoi(argv[4]), [&] { OpenAndSave(argv[2], argv[3]); }));
        return 0;
    }
    if (mode == "peak" && argc == 4) {
        // What the open + save adds, over what the program holds before it.
        const long before = StatusKiB("VmRSS:");
        OpenAndSave(argv[2], argv[3]);
        const long peak = StatusKiB("VmHWM:");
        const double data = static_cast<double>(ReadSavestate(argv[2])->dataSize()) / 1048576.0;
        std::printf("%.1f %.2f\n", static_cast<double>(peak - before) / 1024.0, data);
        return 0;
    }
    std::fprintf(stderr, "usage: savestate_bench make DIR VRAM MEMORY | time FILE OUT RUNS | peak FILE OUT\n");
    return 2;
}
