/*
 * Runs the recipe commands. extract cuts a recipe's regions out of a picture pair into files.
 * insert puts the edited files back into the pair and, for regions with a source, into the disc or
 * into a PPF patch. recipe new writes a starter recipe. extract and insert both read the recipe,
 * narrow its regions with --only through SelectRegions, and load the pair that RecipePair names.
 * insert orders its steps so that everything that can fail for the disc is tried before the pair
 * is saved; once the pair is saved, any later failure message says so.
 */
#include <algorithm>
#include <filesystem>
#include <ostream>

#include <CLI/CLI.hpp>

#include "batch_commands.h"
#include "byte_io.h"
#include "disc_image.h"
#include "image_files.h"
#include "pair_files.h"
#include "ppf_image.h"
#include "recipe.h"
#include "sector_patch.h"

namespace hueloft::cli {

namespace {

// Positions(1) gives "1 position"; every other count, including 0, takes the plural.
std::string Positions(std::int64_t n) { return std::to_string(n) + (n == 1 ? " position" : " positions"); }

PairLocation RecipePair(const Recipe& recipe) {
    // When the recipe leaves them out, the dib path falls back to StatePathFor(bmp) and the width
    // to kDefaultFrameBufferWidth.
    return {recipe.bmp, recipe.dib.value_or(StatePathFor(recipe.bmp)), recipe.fbWidth.value_or(kDefaultFrameBufferWidth)};
}

// Where a region reads from: "512, 0, 64 x 256" or the palette line's start.
std::string Place(const RecipeRegion& region) {
    const auto& f = region.fields;
    if (region.timPut) return "its TIM's own places";
    // A get whose name starts with "pal-" reads a palette line, so only its x and y are shown;
    // rfind at position 0 is a prefix test.
    if (region.get->name.rfind("pal-", 0) == 0) return f[RegionFields::PalX] + ", " + f[RegionFields::PalY];
    return f[RegionFields::ImgX] + ", " + f[RegionFields::ImgY] + ", " + f[RegionFields::ImgW] + " x " +
           f[RegionFields::ImgH];
}

}  // namespace

int RunExtract(const Arguments& args, Console& console) {
    CLI::App app{"", "extract"};
    std::string recipePath;
    std::vector<std::string> only;
    app.add_option("RECIPE", recipePath, "the recipe")->required();
    app.add_option("--only", only, "run only these regions");
    ParseArguments(app, args);
    try {
        const Recipe recipe = ReadRecipe(recipePath);
        const auto regions = SelectRegions(recipe, only);
        Workspace images;
        LoadPicturePair(images, RecipePair(recipe));
        // Opened only for a TIM read from the disc, as the recipe's first extract does.
        std::unique_ptr<DiscImage> disc;
        // The disc is opened only when a selected region needs its shape from the disc; otherwise
        // disc stays null and ExtractRegions gets a null pointer.
        if (std::any_of(regions.begin(), regions.end(), [](const RecipeRegion* r) { return NeedsShapeFromDisc(*r); }))
            disc = OpenDiscImage(*recipe.disc, console);
        ExtractRegions(
            images, regions,
            [&](const RecipeRegion& region) {
                // Prints one line for each region, as ExtractRegions handles it.
                console.out << region.name << ": " << region.getName() << " at " << Place(region) << " -> "
                            << region.file << "\n";
            },
            disc.get());
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

int RunInsert(const Arguments& args, Console& console) {
    CLI::App app{"", "insert"};
    std::string recipePath, saveAs, diff;
    std::vector<std::string> only;
    bool dryRun = false;
    app.add_option("RECIPE", recipePath, "the recipe")->required();
    app.add_option("--only", only, "run only these regions");
    app.add_option("--save-as", saveAs, "save the pair under this name");
    app.add_flag("--dry-run", dryRun, "save nothing");
    app.add_option("--diff", diff, "a picture of the changed positions");
    ParseArguments(app, args);
    if (saveAs == "-" || diff == "-") throw UsageError("'-' names no stream here");
    try {
        const Recipe recipe = ReadRecipe(recipePath);
        const auto regions = SelectRegions(recipe, only);
        // The disc has no copy to write to: with --save-as it would still be
        // written in place, apart from the pair it goes with (a patch leaves
        // it alone).
        const auto sourced = std::find_if(regions.begin(), regions.end(), [](const RecipeRegion* r) { return !r->source.empty(); });
        // Refused only for in-place writes; with a patch named, --save-as is allowed.
        if (app.count("--save-as") && !recipe.ppf && sourced != regions.end())
            throw Failure(recipePath + ": region \"" + (*sourced)->name + "\" would write " + *recipe.disc +
                          " in place, and --save-as leaves the disc alone; nothing saved (drop --save-as, name a "
                          "patch with ppf = \"NAME.ppf\" beside disc, or leave the regions with a source out with --only)");
        Workspace images;
        LoadPicturePair(images, RecipePair(recipe));
        // A snapshot of the pair's words before any insert, used for the total and for the --diff
        // picture.
        const std::vector<std::uint16_t> original = PairWords(images);
        // The counts come back in the same order as regions, which the loop below relies on.
        const std::vector<std::int64_t> changed = InsertRegions(
            images, regions, [&](const std::string& text) { console.err << "hueloft: warning: " << text << "\n"; });
        for (std::size_t i = 0; i < regions.size(); ++i)
            console.out << regions[i]->name << ": " << Positions(changed[i]) << " changed\n";
        // Counts positions that differ between the snapshot and the final pair, so a word changed
        // by two regions counts once.
        console.out << "total: " << Positions(CountChanged(original, PairWords(images))) << " changed\n";
        // Written before the dry-run check, so --diff still writes its picture with --dry-run.
        if (!diff.empty()) WriteImageFile(ChangePicture(images, original), diff);
        // The disc's TIMs are cut and checked before the pair is saved, so a
        // source that cannot take them saves nothing.
        std::unique_ptr<DiscImage> disc;
        std::vector<DiscWrite> discWrites;
        std::vector<std::string> discLines;
        if (sourced != regions.end()) {
            disc = OpenDiscImage(*recipe.disc, console);
            // Refused before the pair is saved, so nothing is half done.
            if (!recipe.ppf && !disc->inPlaceRefusal().empty())
                throw Failure(*recipe.disc + ": is a CHD image, which Hueloft does not change in place: name a patch "
                                             "with ppf = \"NAME.ppf\" beside disc in the recipe");
            // The lines are gathered here but printed only after the disc or the patch has been
            // written.
            discWrites = DiscWritesOfRegions(*disc, images, regions, [&](const RecipeRegion& region, const std::string& at) {
                discLines.push_back(region.name + ": " + at + " on " + *recipe.disc);
            });
        }
        // A disc whose regions already hold these words gets no patch (an
        // empty one is no patch); known before the pair is saved.
        DiscChanges changes;
        // Points into changes, which must stay alive while it is used. It stays null without a
        // patch, and also when nothing would change.
        const BlockChanges* discChanges = nullptr;
        if (disc && recipe.ppf) {
            changes = ChangesOfWrites(*disc, discWrites);
            discChanges = &FirstFileChanges(*disc, changes);
            if (!ChangesAnyByte(*discChanges)) discChanges = nullptr;
        }
        // Returns after every check and the --diff picture, with nothing saved.
        if (dryRun) {
            console.out << "dry run: nothing saved\n";
            return 0;
        }
        // With --save-as, the recipe's frame-buffer width is kept.
        const PairLocation target = app.count("--save-as") ? PairAt(saveAs, RecipePair(recipe).fbWidth) : RecipePair(recipe);
        // Asked for before saving so that the messages below can name what was saved; with more
        // than one target, the first and the last are named.
        const std::vector<std::string> saved = SaveTargets(images, target);
        SavePicturePair(images, target);
        // The pair is saved by now: a failure says so, and what became of the disc.
        const std::string pair = "the pair was saved (" + saved.front() + (saved.size() > 1 ? " and " + saved.back() : "") + ")";
        if (disc && recipe.ppf && !discChanges) {
            console.out << *recipe.ppf << ": the disc already holds every region's words; no patch written\n";
        } else if (disc && recipe.ppf) {
            // Made from the untouched disc; the recipe's own patch is replaced.
            PpfWritten written;
            try {
                // Written with an empty description. If it fails, the message says that the pair
                // is already saved and no patch was written.
                written = WritePpfOfChanges(*discChanges, *recipe.ppf, "");
            } catch (const std::exception& e) {
                throw Failure(std::string(e.what()) + "; " + pair + ", " + *recipe.ppf + " was not written");
            }
            for (const std::string& line : discLines) console.out << line << " written into " << *recipe.ppf << "\n";
            console.out << *recipe.ppf << ": " << written.records << (written.records == 1 ? " record, " : " records, ")
                        << written.bytes << " bytes changed; the disc is unchanged\n";
        } else if (disc) {
            try {
                PatchDiscImage(*disc, discWrites);
            } catch (const PatchLeftJournal& e) {
                throw Failure(std::string(e.what()) + "; " + pair + ", " + *recipe.disc + " is half written until then");
            } catch (const std::exception& e) {
                throw Failure(std::string(e.what()) + "; " + pair + ", " + *recipe.disc + " was not changed");
            }
            for (const std::string& line : discLines) console.out << line << " written\n";
        }
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

// Checked by hand, because CLI11 would only say that a subcommand is required. "--help" is let
// through to the parser.
int RunRecipe(const Arguments& args, Console& console) {
    // CLI11 would only say that a subcommand is required.
    if (args.empty() || (args[0] != "new" && args[0] != "--help"))
        throw UsageError(std::string("recipe takes the subcommand new (recipe new RECIPE --bmp PAIR)") +
                         (args.empty() ? "" : ", not '" + args[0] + "'"));
    CLI::App app{"", "recipe"};
    app.require_subcommand(1);
    CLI::App* create = app.add_subcommand("new", "write a starter recipe");
    std::string recipePath, bmp;
    create->add_option("RECIPE", recipePath, "the recipe to write")->required();
    create->add_option("--bmp", bmp, "the pair or frame buffer")->required();
    ParseArguments(app, args);
    if (recipePath == "-" || bmp == "-") throw UsageError("'-' names no stream here");
    try {
        // The pair as seen from the recipe's folder, so that the recipe moves
        // with its files.
        const std::filesystem::path folder = std::filesystem::absolute(recipePath).parent_path();
        // The pair's path relative to the recipe's folder, with forward slashes. For a recipe at
        // /a/r.toml and a pair at /a/img/x.bmp, it gives "img/x.bmp".
        const std::string written = std::filesystem::absolute(bmp).lexically_proximate(folder).generic_string();
        // symlink_status also counts a dangling symlink as existing, so nothing at the path is
        // replaced.
        if (std::filesystem::symlink_status(recipePath).type() != std::filesystem::file_type::not_found)
            throw Failure(recipePath + ": exists already; a starter recipe never replaces a file");
        const std::string text = StarterRecipe(written);
        const std::unique_ptr<OutputFile> out = CreateOutput(recipePath);
        out->write(text.data(), text.size());
        // The success line is printed only after commit returns.
        out->commit();
        console.out << "wrote " << recipePath << "\n";
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace hueloft::cli
