/*
 * Runs two commands: find searches files, folders and disc images for a region's words or a
 * palette line's words, and region-replace writes a region's words at a place on a disc image.
 * Both read the picture pair and the six fields, check the fields against the command, pick a
 * TimMode through FindModeNamed, and build a FindTarget from the loaded pair. find sends its found
 * lines to out and its failures to err. A progress line sits on a terminal err and is wiped before
 * every other output. region-replace builds its target with RegionTarget, as find does, so a place
 * that find reported takes the same words back.
 */
#include <ostream>

#include <CLI/CLI.hpp>

#include "batch_commands.h"
#include "disc_change_out.h"
#include "disc_file.h"
#include "disc_image.h"
#include "find_places.h"
#include "int_syntax.h"
#include "iso9660.h"
#include "progress_line.h"
#include "sector_patch.h"
#include "write_back.h"

namespace hueloft::cli {

namespace {

// One --mode name, the mode it selects, and whether --pal accepts it.
struct FindMode {
    const char* name;
    TimMode mode;
    bool palette;  // also a palette line's length
};

// The modes a find reads the region in, as the gets of those depths; the
// palette line has 16 words in mode 4 and 256 in mode 8.
constexpr FindMode kFindModes[] = {
    {"4", TimMode::Index4, true},
    {"8", TimMode::Index8, true},
    {"15", TimMode::Colour16, false},
    {"24", TimMode::Colour24, false},
};

// With palette set, only the entries marked palette match, so "--pal --mode 15" is a UsageError
// even though 15 is a valid region mode.
TimMode FindModeNamed(const std::string& name, bool palette) {
    for (const FindMode& mode : kFindModes)
        if (name == mode.name && (mode.palette || !palette)) return mode.mode;
    throw UsageError(palette ? "--mode with --pal must be 4 or 8, not '" + name + "'"
                             : "--mode must be 4, 8, 15 or 24, not '" + name + "'");
}

}  // namespace

int RunFind(const Arguments& args, Console& console) {
    CLI::App app{"", "find"};
    PairArguments pair;
    pair.addTo(app);
    FieldArguments fieldArguments;
    fieldArguments.addTo(app);
    std::string modeName;
    bool palette = false;
    std::vector<std::string> where;
    app.add_option("--mode", modeName, "4, 8, 15 or 24");
    app.add_flag("--pal", palette, "the palette line");
    app.add_option("WHERE", where, "files, folders or disc images")->required();
    ParseArguments(app, args);
    pair.finish(app);

    using F = RegionFields;
    auto given = [&](F::Field f) { return fieldArguments.given(app, f); };
    if (fieldArguments.usePalette) throw UsageError("find takes no --use-palette: it looks for the words themselves");
    // The fields are read here, before the --pal remapping, so typos and the empty-field rule are
    // checked first.
    TextRegionFields fields = fieldArguments.fields(app);
    if (palette) {
        if (given(F::ImgW) || given(F::ImgH)) throw UsageError("--pal looks for a palette line: give no --w or --h");
        if ((given(F::ImgX) || given(F::ImgY)) && (given(F::PalX) || given(F::PalY)))
            throw UsageError("--pal takes the line's start as --x --y or as --pal-x --pal-y, not both");
        // `find --pal --x X --y Y`: the line starts at X, Y.
        if (given(F::ImgX)) fields.setText(F::PalX, fields.text(F::ImgX));
        if (given(F::ImgY)) fields.setText(F::PalY, fields.text(F::ImgY));
    } else {
        if (given(F::PalX) || given(F::PalY)) throw UsageError("--pal-x and --pal-y go with --pal");
        // A region has no default size here: both --w and --h must be given.
        if (!given(F::ImgW) || !given(F::ImgH)) throw UsageError("find needs the region's size: --w and --h");
    }
    // Without --mode: Index4 for a palette line (16 words) and Colour16 for a region.
    const TimMode mode = app.count("--mode") ? FindModeNamed(modeName, palette)
                                             : (palette ? TimMode::Index4 : TimMode::Colour16);
    // Refused before the pair is loaded, so no file is read.
    for (const std::string& path : where)
        if (path == "-") throw UsageError("'-' names no stream here: find reads files, folders and disc images");

    try {
        Workspace images;
        pair.load(images);
        const RegionParameters p = ReadRegionParameters(fields);
        const FindTarget target = palette ? PaletteTarget(images, p, mode) : RegionTarget(images, p, mode);
        // The progress line goes to err and shows only when err is a terminal.
        ProgressLine progress(console.err, console.errIsTerminal, "searching");
        const FindReport report = FindInPaths(
            where, target,
            [&](const std::string& line) {
                // The progress text is wiped first so a found line never lands in the middle of
                // it.
                progress.wipe();
                console.out << line << "\n" << std::flush;
            },
            [&](const std::string& failure) {
                progress.wipe();
                console.err << "hueloft: " << failure << "\n";
            },
            [&](std::uint64_t done, std::uint64_t total) { progress.update(done, total); });
        progress.wipe();
        // Nothing listed while a path failed: its files may hold the words.
        if (const std::string summary = FindSummary(report, target); !summary.empty() && !(report.failed && report.places == 0))
            console.out << summary << "\n";
        // Status 0 needs at least one place and no failed path; for example, 3 places found
        // alongside one unreadable folder still give 1.
        return report.places > 0 && !report.failed ? 0 : 1;
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
}

int RunRegionReplace(const Arguments& args, Console& console) {
    CLI::App app{"", "region-replace"};
    PairArguments pair;
    pair.addTo(app);
    FieldArguments fieldArguments;
    fieldArguments.addTo(app);
    std::string image, place, modeName;
    PatchOutArguments patch;
    app.add_option("IMAGE", image, "the disc image")->required();
    app.add_option("--at", place, "where the words go on the disc")->required();
    app.add_option("--mode", modeName, "4, 8, 15 or 24");
    patch.addTo(app);
    ParseArguments(app, args);
    pair.finish(app);
    patch.finish(app);
    if (image == "-") throw UsageError("'-' names no stream here");
    using F = RegionFields;
    if (fieldArguments.usePalette) throw UsageError("region-replace takes no --use-palette: it writes the words themselves");
    // A region is written, not a palette line, so the palette fields have no meaning here.
    if (fieldArguments.given(app, F::PalX) || fieldArguments.given(app, F::PalY))
        throw UsageError("region-replace writes a region: give no --pal-x or --pal-y");
    if (!fieldArguments.given(app, F::ImgW) || !fieldArguments.given(app, F::ImgH))
        throw UsageError("region-replace needs the region's size: --w and --h");
    // Here --mode is checked as if there were no --pal, so all four modes are allowed; the default
    // is Colour16, as in find.
    const TimMode mode = app.count("--mode") ? FindModeNamed(modeName, false) : TimMode::Colour16;
    try {
        // Checked before the pair and the disc are read.
        patch.refuseExisting();
        Workspace images;
        pair.load(images);
        // The words as find looks for them, so a place find named takes them back.
        TextRegionFields fields = fieldArguments.fields(app);
        const FindTarget target = RegionTarget(images, ReadRegionParameters(fields), mode);
        const auto disc = OpenDiscImage(image, console);
        // FindDiscPlace resolves --at against the disc's listed files.
        const WordsPlace at{FindDiscPlace(*disc, ListDiscFiles(*disc), place)};
        // patch.out() decides whether the words go into the image or into OUT.ppf; WriteBackWords
        // returns the line that reports it.
        console.out << WriteBackWords(*disc, image, at, target, patch.out()) << "\n";
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace hueloft::cli
