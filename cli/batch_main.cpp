// The hueloft program (hueloft.com on Windows): the batch mode, without Qt's
// libraries, so that a command starts at once. A start that asks for the
// window (no arguments, or --view) runs the window program in its place, when
// the build has one; without it, that start prints the usage.

#include <iostream>
#include <optional>
#include <string>

#include "batch.h"
#include "platform.h"

namespace {

#ifdef HUELOFT_WINDOW_PROGRAM
#ifdef _WIN32
constexpr const char* kPathSeparators = "\\/";
#else
constexpr const char* kPathSeparators = "/";
#endif

// The window program lies at HUELOFT_WINDOW_PROGRAM from this program's
// folder, in the build tree as where it is installed. It gets the arguments
// and argv[0] exactly as given, so the window (its name and class included)
// and the exit status are what a user of the window program alone would see.
int StartWindow(char** argv) {
    const std::optional<std::string> self = hueloft::OwnProgramPath();
    if (!self) {
        std::cerr << "hueloft: cannot start the window: this program's own path is unknown\n";
        return 1;
    }
    const std::string program = self->substr(0, self->find_last_of(kPathSeparators) + 1) + HUELOFT_WINDOW_PROGRAM;
    hueloft::RunInstead(program, argv);
    const int error = hueloft::LastOsError();
    std::cerr << "hueloft: cannot start the window program " << program << ": " << hueloft::OsErrorText(error)
              << "\n";
    return 1;
}
#endif

}  // namespace

int main(int argc, char* argv[]) {
    hueloft::Utf8Argv args(argc, argv);
    if (!hueloft::WantsBatch(args.argc(), args.argv())) {
#ifdef HUELOFT_WINDOW_PROGRAM
        return StartWindow(argv);
#else
        std::cerr << "hueloft: this build has no window; the commands run as below.\n";
        hueloft::PrintBatchUsage(std::cerr);
        return 2;
#endif
    }
    return hueloft::RunBatch(args.argc(), args.argv(), std::cout, std::cerr);
}
