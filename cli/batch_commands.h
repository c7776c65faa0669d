#pragma once

// The batch commands, each reading its own arguments (those after its name).
// A command returns 0 or 1 and throws cli::UsageError or cli::HelpAsked for
// the dispatcher to answer.

#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "transfer_commands.h"

namespace hueloft {
class DiscImage;
struct DiscWrite;
struct DiscChangeOut;
}

namespace hueloft::cli {

using Arguments = std::vector<std::string>;

// The twelve transfer commands: `NAME --bmp PAIR [fields] FILE`.
int RunTransferCommand(const TransferCommandInfo& command, const Arguments& args, Console& console);

// `render --bmp PAIR --mode M [fields] [--zoom N] [--drawn] OUT`: the view of a
// region saved as a picture, with --drawn the view's Drawn outlines over it.
int RunRender(const Arguments& args, Console& console);

// Recipes: `extract RECIPE`, `insert RECIPE`, `recipe new RECIPE --bmp PAIR`.
int RunExtract(const Arguments& args, Console& console);
int RunInsert(const Arguments& args, Console& console);
int RunRecipe(const Arguments& args, Console& console);

// `convert --bmp IN [--dib PATH] [--fb-width N] OUT`: loads the pair or frame
// buffer file IN and saves it in the form OUT's name asks for.
int RunConvertCommand(const Arguments& args, Console& console);

// TIM textures: `tim-put --bmp PAIR FILE.tim...` places each at its own
// coordinates; `tim-get --bmp PAIR --mode M [fields] [--palettes N] OUT.tim`
// (or `--like OLD.tim`) cuts one; `tim-info FILE.tim...` describes them;
// `tim-scan FILE [--extract DIR [--png]]` finds them in any file or in
// each file of a disc image;
// `tim-replace FILE --at OFFSET NEW.tim` writes one over another in a file,
// or `tim-replace IMAGE --at PLACE NEW.tim` in a disc image.
int RunTimPut(const Arguments& args, Console& console);
int RunTimGet(const Arguments& args, Console& console);
int RunTimInfo(const Arguments& args, Console& console);
int RunTimScan(const Arguments& args, Console& console);
int RunTimReplace(const Arguments& args, Console& console);

// `textures --bmp STATE [--json] [--png DIR] [--recipe OUT.toml]`: the
// textures the drawing lists in a savestate's RAM use.
int RunTextures(const Arguments& args, Console& console);
// `disc-ls IMAGE`: every file of a disc image (cue, raw bin, iso) with its
// first sector, size and form.
int RunDiscLs(const Arguments& args, Console& console);
// `disc-replace IMAGE PATH NEWFILE`: a file's contents replaced in place.
int RunDiscReplace(const Arguments& args, Console& console);
// Every command opens a disc image here: the line telling that a write cut
// short was undone goes to standard error.
std::unique_ptr<DiscImage> OpenDiscImage(const std::string& path, Console& console);
// `disc-get IMAGE PATH OUT`: a file's bytes as the console reads them.
int RunDiscGet(const Arguments& args, Console& console);

// Where a disc change goes: into the image (journalled), or with `--ppf
// OUT.ppf` into a PPF 3.0 patch, the image untouched (`--description TEXT`,
// `--force` to replace an existing OUT.ppf).
struct PatchOutArguments {
    std::string ppf;
    std::string description;
    bool force = false;
    bool noUndo = false;

    void addTo(CLI::App& app);
    // --description over 50 bytes or without --ppf: a UsageError.
    void finish(const CLI::App& app) const;
    // An existing OUT.ppf without --force: Failure, before anything is read.
    void refuseExisting() const;
    // Where the options send a change (patch/disc_change_out.h).
    DiscChangeOut out() const;
    // Writes the change; returns how the command's line ends: "(2 sectors
    // written)" or "into OUT.ppf (3 records, 600 bytes); the image is unchanged".
    std::string commit(DiscImage& disc, const std::vector<DiscWrite>& writes) const;
};

// PPF patches: `ppf-apply IMAGE PATCH.ppf [--undo]`, `ppf-make ORIGINAL
// CHANGED OUT.ppf [--description TEXT] [--force]`, `ppf-info PATCH.ppf [--disc IMAGE]`.
int RunPpfApply(const Arguments& args, Console& console);
int RunPpfMake(const Arguments& args, Console& console);
int RunPpfInfo(const Arguments& args, Console& console);
// `region-replace IMAGE --at PLACE --bmp FB REGION [--mode M] [--ppf OUT]`:
// the region's words as find reads them, written at a place on a disc.
int RunRegionReplace(const Arguments& args, Console& console);

// `find --bmp PAIR REGION [--mode M] WHERE...` and `find --pal ...`: where
// the region's or the palette line's words lie in files, folders and discs.
int RunFind(const Arguments& args, Console& console);

}  // namespace hueloft::cli
