#pragma once

// Recipes: a TOML file that names the regions of one frame buffer once, so
// that all of them are cut out, or put back, in one command.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "disc_image.h"
#include "failure.h"
#include "sector_patch.h"
#include "transfer_commands.h"
#include "workspace.h"

namespace hueloft {

// A recipe that cannot be used: "RECIPE:LINE: reason". Nothing has run.
class RecipeError : public Failure {
public:
    using Failure::Failure;
};

struct RecipeRegion {
    std::string name;
    const TransferCommandInfo* get = nullptr;  // a get command
    const TransferCommandInfo* put = nullptr;  // its counterpart
    // `command = "tim-put"`: no get or put command and no fields; insert
    // places the TIM file at its own coordinates, extract cuts it anew from
    // the pair in the shape and at the places its file names.
    bool timPut = false;
    // The six fields as decimal texts ("0" where the recipe leaves one out)
    // and Use Palette, as the command reads them.
    std::string fields[RegionFields::kFieldCount] = {"0", "0", "0", "0", "1", "1"};
    bool usePalette = false;
    // With Use Palette, how the put treats the palette line (`palette = "keep"`).
    PaletteUse palette = PaletteUse::File;
    std::string file;  // the region's file, resolved against the recipe's folder
    // `source = "DATA/FONT.TIM"` (or "PATH+OFFSET"): the TIM on the recipe's
    // disc that insert writes anew from the pair; empty for none.
    std::string source;

    // Comment lines ("# ...\n") RecipeText writes above its table; never read.
    std::string note;

    // "img-get8", "tim-get": what extract runs.
    std::string getName() const;
    int line = 0;      // where its table starts
};

struct Recipe {
    std::string path;
    std::string bmp;               // resolved against the recipe's folder
    std::optional<std::string> dib;
    std::optional<int> fbWidth;
    // `disc = "game.cue"`: the disc image the regions' sources lie on.
    std::optional<std::string> disc;
    // `ppf = "name.ppf"` beside disc: insert writes the disc changes into
    // this patch (replacing it) and leaves the disc as it is.
    std::optional<std::string> ppf;
    std::vector<RecipeRegion> regions;
};

// Reads and checks the whole recipe; throws RecipeError naming the line.
Recipe ReadRecipe(const std::string& path);
// The same for a recipe's text, as if it stood in the file `path` (which
// names it in messages and is where its relative paths start).
Recipe ParseRecipe(const std::string& text, const std::string& path);

// The regions named (in the recipe's order), or all of them for none;
// throws RecipeError for a name the recipe does not have.
std::vector<const RecipeRegion*> SelectRegions(const Recipe& recipe, const std::vector<std::string>& only);

// Runs each region's get on the pair, writing its file (and making the
// folders its path names); `done` hears of each
// region once its file is written. A failure (thrown as Failure naming the
// region) ends the run; the files written before it stay. A tim-put region
// whose file does not exist yet takes its TIM's shape from its source on
// `disc` (NeedsShapeFromDisc).
void ExtractRegions(Workspace& images, const std::vector<const RecipeRegion*>& regions,
                    const std::function<void(const RecipeRegion&)>& done, DiscImage* disc = nullptr);
// A tim-put region with a source whose file does not exist.
bool NeedsShapeFromDisc(const RecipeRegion& region);

// Runs each region's put on the pair, in order, through the same commands as
// the window's buttons. Returns for each region the number of positions whose
// word it changed. A failure is thrown as Failure naming the region; the pair
// may then hold part of the work and must not be saved. `warn` hears each
// put's warnings, naming the region; `recorder` each rectangle a put is about
// to write.
std::vector<std::int64_t> InsertRegions(Workspace& images, const std::vector<const RecipeRegion*>& regions,
                                        const std::function<void(const std::string&)>& warn = {},
                                        StepRecorder* recorder = nullptr);

// The writes that put each region's source TIM back onto the disc: the TIM
// at its source, cut anew from the pair at its own places in its own shape
// (as tim-get --like does), so it takes the region's new words. A source
// that holds no TIM takes the region's words as find reads them, rows back
// to back (as region-replace writes them); a tim-put region's must hold one. Each is
// checked before any is returned; a failure is thrown as Failure naming the
// region, and nothing is written. `placed` hears each region's source as
// "its TIM at PATH+OFFSET" or "its rows at PATH+OFFSET".
std::vector<DiscWrite> DiscWritesOfRegions(DiscImage& disc, const Workspace& images,
                                           const std::vector<const RecipeRegion*>& regions,
                                           const std::function<void(const RecipeRegion&, const std::string&)>& placed);

// The pixel words of the pair, one per position of the main picture, row by row.
std::vector<std::uint16_t> PairWords(const Workspace& images);

// Positions whose words differ (the main picture's size is the same).
std::int64_t CountChanged(const std::vector<std::uint16_t>& before, const std::vector<std::uint16_t>& after);

// The 15-bit view of the pair with the positions whose word changed since
// `before` in full colour and every other position dimmed.
Image ChangePicture(const Workspace& images, const std::vector<std::uint16_t>& before);

// A starter recipe for the pair at `bmp` (written as the recipe names it).
std::string StarterRecipe(const std::string& bmpAsWritten);

// A recipe's text: `heading` (comment lines), the pair at `bmpAsWritten`
// and a table for each region, its fields as decimal texts and its file as
// written (relative to the recipe's folder). ParseRecipe reads it back.
std::string RecipeText(const std::string& heading, const std::string& bmpAsWritten,
                       const std::vector<RecipeRegion>& regions);

}  // namespace hueloft
