#pragma once

// What the batch commands share: reading their arguments with CLI11 and the
// options that name the picture pair.

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace CLI {
class App;
}

#include "pair_files.h"
#include "region_parameters.h"
#include "workspace.h"

namespace hueloft::cli {

// A complaint about the arguments: the batch prints it, names the command's
// help and ends with status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The two streams a command talks to.
struct Console {
    std::ostream& out;
    std::ostream& err;
    // `err` is the program's standard error and that is a terminal: progress
    // lines go there, never into a file or a pipe.
    bool errIsTerminal = false;
};

// Parses the arguments after the command name. An option that takes a value
// takes the next argument whatever it looks like ("--x -x10" is -16, as the
// fields read it), and a repeated option keeps its last value. An option that
// neither the command nor its subcommands know is a UsageError naming it, as
// every CLI11 complaint becomes one; "--help" throws HelpAsked.
void ParseArguments(CLI::App& app, const std::vector<std::string>& args);

struct HelpAsked {};

// Where the picture pair lives: `--bmp` (required), `--dib` (by default the
// `--bmp` path with ".dib" appended; refused beside a frame buffer file or a
// savestate) and `--fb-width` (words a row of a frame buffer file, 1 to 32768,
// default 1024; refused beside a savestate).
struct PairArguments {
    std::string bmp;
    std::string dib;
    int fbWidth = kDefaultFrameBufferWidth;

    void addTo(CLI::App& app);
    // Fills the defaults and checks what CLI11 cannot; throws UsageError.
    void finish(const CLI::App& app);
    PairLocation location() const { return {bmp, dib, fbWidth}; }
    // Loads the pair as "OK" does; throws Failure.
    void load(Workspace& images) const;

private:
    std::string fbWidthText_;
};

// The six fields as `--pal-x`, `--pal-y`, `--x`, `--y`, `--w`, `--h`, texts
// read as the window's fields read them, and `--use-palette`.
struct FieldArguments {
    std::string texts[RegionFields::kFieldCount];
    bool usePalette = false;

    void addTo(CLI::App& app);
    // The fields given, the others at their start values. A text that is
    // neither empty nor an integer is a UsageError.
    TextRegionFields fields(const CLI::App& app) const;
    bool given(const CLI::App& app, RegionFields::Field field) const;
};

}  // namespace hueloft::cli
