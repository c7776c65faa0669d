// Transfer command benchmark: a 4096 x 4096 picture pair built in memory, each
// of the twelve commands run in process on a 4096 x 4096 region (the indexed
// ones with "Use Palette" clear and ticked, the indexed puts also keeping the
// palette line as --palette keep does, with a line of 256 colours and with
// one that holds each colour twice), dialogs answered with files in a
// RAM-backed folder, next to LoadImageFile + SavePicture of one 4096 x 4096
// picture measured in the same run. Each command runs in a child process of
// its own so that its peak memory can be told apart.
//
//   transfer_bench DIR [RUNS]        the whole table (DIR: a folder in /dev/shm)
//   transfer_bench --one DIR NAME PALETTE RUNS   one row (used by the table;
//                                                PALETTE 0 clear, 1 ticked, 2 kept,
//                                                3 kept with each line colour twice)

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "fixed_dialog.h"
#include "image_files.h"
#include "transfer_commands.h"

extern char** environ;

using namespace hueloft;

namespace {

constexpr int kSide = 4096;

using bench::FixedDialog;

void BuildPair(Workspace& ws) {
    ws.mainPicture = Image::Direct(kSide, kSide);
    ws.statePicture = Image::Direct(kSide, kSide);
    std::mt19937 rng(11);
    for (int y = 0; y < kSide; ++y) {
        std::uint32_t* m = ws.mainPicture.directRow(y);
        std::uint32_t* s = ws.statePicture.directRow(y);
        for (int x = 0; x < kSide; ++x) {
            m[x] = rng() & 0xF8F8F8;
            s[x] = (rng() & 1) ? 0xFFFFFF : 0;
        }
    }
}

const TransferCommandInfo* Find(const std::string& name) {
    for (const auto& info : TransferCommands())
        if (info.name == name) return &info;
    return nullptr;
}

// Peak resident memory of this process image (since exec), in MiB.
double HighWaterMiB() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %lf", &kib) == 1) break;
    std::fclose(f);
    return kib / 1024.0;
}

int RunOne(const std::string& dir, const std::string& name, int paletteUse, int runs) {
    const bool palette = paletteUse != 0;
    const TransferCommandInfo* info = Find(name);
    if (!info) return 2;
    Workspace ws;
    BuildPair(ws);
    // The file a put command reads is what its get counterpart writes.
    std::string file = dir + "/" + name + (palette ? "-pal" : "") + ".bmp";
    FixedDialog open, save;
    TextRegionFields fields;
    fields.setText(RegionFields::ImgW, std::to_string(kSide));
    fields.setText(RegionFields::ImgH, std::to_string(kSide));
    fields.setUsePalette(palette);
    CommandEnv env{ws, fields, open, save};
    if (paletteUse == 3) {
        // Each colour of the line twice: entries 128 to 255 repeat 0 to 127.
        for (int x = 128; x < 256; ++x) {
            ws.mainPicture.directRow(0)[x] = ws.mainPicture.directRow(0)[x - 128];
            ws.statePicture.directRow(0)[x] = ws.statePicture.directRow(0)[x - 128];
        }
    }
    if (paletteUse >= 2) {
        // The line (row 0) stays out of the region, so that every run finds
        // the colours the get wrote.
        env.choosePalette = [](const PaletteComparison&) { return PaletteUse::Keep; };
        fields.setText(RegionFields::ImgY, "1");
        fields.setText(RegionFields::ImgH, std::to_string(kSide - 1));
    }
    if (info->isPut) {
        std::string getName = "img-get" + name.substr(7);
        if (name.rfind("pal-", 0) == 0) getName = "pal-get" + name.substr(7);
        save.name = file;
        Find(getName)->run(env);
        open.name = file;
    } else {
        save.name = file;
    }
    double command = bench::MedianSeconds(runs, [&] { info->run(env); });
    std::printf("%.4f %.1f\n", command, HighWaterMiB());
    return 0;
}

int RunReference(const std::string& dir, int runs) {
    Workspace ws;
    BuildPair(ws);
    WriteImageFile(ws.mainPicture, dir + "/ref-in.bmp");
    Image img;
    double t = bench::MedianSeconds(runs, [&] {
        LoadImageFile(img, dir + "/ref-in.bmp");
        SavePicture(img, dir + "/ref-out.bmp");
    });
    std::printf("%.4f %.1f\n", t, HighWaterMiB());
    return 0;
}

// Runs this program with the arguments in a child process; returns its output.
std::string RunChild(const char* self, std::vector<std::string> args) {
    args.insert(args.begin(), self);
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid;
    if (posix_spawn(&pid, self, &actions, nullptr, cargs.data(), environ) != 0) return "";
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t got;
    while ((got = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(got));
    close(fds[0]);
    int status;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--one") == 0)
        return RunOne(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    if (argc == 4 && std::strcmp(argv[1], "--reference") == 0) return RunReference(argv[2], std::atoi(argv[3]));
    if (argc < 2) {
        std::fprintf(stderr, "usage: transfer_bench DIR [RUNS]\n");
        return 2;
    }
    std::string dir = argv[1];
    std::string runs = argc > 2 ? argv[2] : "3";
    double ref = 0, refPeak = 0;
    if (std::sscanf(RunChild(argv[0], {"--reference", dir, runs}).c_str(), "%lf %lf", &ref, &refPeak) != 2) {
        std::printf("the reference run failed\n");
        return 1;
    }
    std::printf("Reference, LoadImageFile + SavePicture of one 4096 x 4096 picture: %.3f s (median of %s),\n"
                "in a process that also holds the pair: peak %.1f MiB\n\n",
                ref, runs.c_str(), refPeak);
    std::printf("%-12s %-8s %9s %7s %10s %10s\n", "command", "palette", "median s", "ratio", "peak MiB", "bound MiB");
    bool timeMet = true, memoryMet = true;
    for (const auto& info : TransferCommands()) {
        std::string name(info.name);
        bool imageIndexed = name == "img-get8" || name == "img-get4" || name == "img-put8" || name == "img-put4";
        const int uses = !imageIndexed ? 1 : info.isPut ? 4 : 2;
        for (int palette = 0; palette < uses; ++palette) {
            double t = 0, peak = 0;
            std::string out = RunChild(argv[0], {"--one", dir, name, std::to_string(palette), runs});
            if (std::sscanf(out.c_str(), "%lf %lf", &t, &peak) != 2) {
                std::printf("%-12s failed\n", name.c_str());
                timeMet = false;
                continue;
            }
            // Pair + scratch image + one file buffer (1 MiB), plus the program
            // itself (the reference process less its pair and the two pictures
            // a reload holds for a moment).
            double scratchMiB = 64.0;
            if (name == "img-get8" || name == "img-put8") scratchMiB = 128;
            if (name == "img-get4" || name == "img-put4") scratchMiB = 256;
            if (name == "img-get24" || name == "img-put24") scratchMiB = 64.0 * 2 / 3;
            if (name.rfind("pal-", 0) == 0) scratchMiB = 0;
            double program = std::max(0.0, refPeak - 4 * 64.0);
            double bound = 128 + scratchMiB + 1 + program;
            const char* use = palette == 0 ? "clear" : palette == 1 ? "ticked" : palette == 2 ? "kept" : "kept x2";
            std::printf("%-12s %-8s %9.3f %7.2f %10.1f %10.1f\n", name.c_str(), use, t,
                        t / ref, peak, bound);
            if (t > 3 * ref) timeMet = false;
            if (peak > bound) memoryMet = false;
        }
    }
    std::printf("\nTime target, no command above 3 x the reference: %s\n", timeMet ? "met" : "NOT met");
    std::printf("Memory bound, pair + scratch image + one file buffer: %s\n", memoryMet ? "met" : "NOT met");
    return 0;
}
