#include <CLI/CLI.hpp>

#include "batch_commands.h"
#include "file_kind.h"
#include "pair_files.h"
#include "savestate.h"

namespace hueloft::cli {

int RunConvertCommand(const Arguments& args, Console& console) {
    CLI::App app{"", "convert"};
    PairArguments pair;
    pair.addTo(app);
    std::string target;
    app.add_option("OUT", target, "the pair or frame buffer file to write")->required();
    ParseArguments(app, args);
    pair.finish(app);
    // OUT is one or two files that are replaced whole, never a stream.
    if (target == "-") throw UsageError("convert writes files; '-' is no stream here (name a file called '-' as ./-)");
    if (target.empty()) throw UsageError("OUT needs a path");
    // Any other name is a savestate to write into: a typo in a state's name
    // must not become a BMP pair under that name.
    if (!IsFrameBufferName(target) && !IsPictureFileName(target) && !IsSavestateFile(pair.bmp) &&
        !IsSavestateFile(target))
        throw UsageError(target + " is no savestate; convert writes a frame buffer file (.pvv, .bin, .raw), a pair "
                         "(.bmp, .dib, .png) or into an existing savestate");

    try {
        Workspace images;
        pair.load(images);
        SavePicturePair(images, PairAt(target, pair.fbWidth));
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace hueloft::cli
