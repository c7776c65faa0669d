/*
 * Implements the TIM commands: placing TIM files into a picture pair, cutting a region of a pair
 * out as a TIM, describing TIM files, searching a file or disc image for TIMs, and writing a new
 * TIM over one in a file or disc image. Each Run function builds a CLI::App, parses the arguments
 * and checks how the options combine, throwing UsageError before its try block. Those errors
 * therefore leave the function instead of becoming status 1. Inside the try, any exception becomes
 * one "hueloft: " line on the error stream and status 1. A disc scan hands one disc file to each
 * task through RunInOrder and prints the results in file order.
 */
#include <atomic>
#include <functional>
#include <filesystem>
#include <optional>
#include <ostream>

#include <CLI/CLI.hpp>

#include "batch_commands.h"
#include "byte_io.h"
#include "disc_file.h"
#include "disc_image.h"
#include "failure.h"
#include "file_kind.h"
#include "image_files.h"
#include "in_order.h"
#include "iso9660.h"
#include "int_syntax.h"
#include "pair_files.h"
#include "progress_line.h"
#include "tim_files.h"
#include "tim_replace.h"
#include "tim_scan.h"

namespace hueloft::cli {

namespace {

// An option's text read as the fields read numbers; a text that is no
// integer is a usage error here, since nothing falls back to a field.
std::optional<std::int64_t> IntegerOption(const CLI::App& app, const std::string& name, const std::string& text) {
    // An absent option gives no override. The text is parsed only when the option was given.
    if (app.count(name) == 0) return std::nullopt;
    // ParseInteger yields a 32-bit value, which is widened to the 64-bit result.
    const std::optional<std::int32_t> value = ParseInteger(text);
    if (!value) throw UsageError(name + " takes an integer such as 512 or $200, not '" + text + "'");
    return *value;
}

// Formats a TIM area as its place and size in words. For example, x 320, y 0, w 64, h 256 gives
// "320, 0 (64 x 256 words)".
std::string Where(const TimArea& area) {
    return std::to_string(area.x) + ", " + std::to_string(area.y) + " (" + std::to_string(area.w) + " x " +
           std::to_string(area.h) + " words)";
}

// Maps the mode text of --mode to a TimMode. "15" selects Colour16. Any other text gives nullopt,
// which the caller turns into a usage error.
std::optional<TimMode> ModeNamed(const std::string& name) {
    const std::pair<const char*, TimMode> modes[] = {
        {"4", TimMode::Index4}, {"8", TimMode::Index8}, {"15", TimMode::Colour16}, {"24", TimMode::Colour24}};
    for (const auto& [text, mode] : modes)
        if (name == text) return mode;
    return std::nullopt;
}

}  // namespace

int RunTimPut(const Arguments& args, Console& console) {
    CLI::App app{"", "tim-put"};
    PairArguments pair;
    pair.addTo(app);
    std::string texts[4], saveAs;
    // The same name array both registers the options and names them in IntegerOption's error, so
    // the two always agree.
    const char* const names[4] = {"--x", "--y", "--pal-x", "--pal-y"};
    for (int i = 0; i < 4; ++i) app.add_option(names[i], texts[i]);
    app.add_option("--save-as", saveAs, "save the pair under this name");
    std::vector<std::string> files;
    app.add_option("FILE", files, "the TIM files")->required();
    ParseArguments(app, args);
    pair.finish(app);
    // The pair is saved to a named file here, so "-" is refused.
    if (saveAs == "-") throw UsageError("'-' names no stream here");
    const TimPlaceOverrides at{IntegerOption(app, names[0], texts[0]), IntegerOption(app, names[1], texts[1]),
                               IntegerOption(app, names[2], texts[2]), IntegerOption(app, names[3], texts[3])};
    try {
        Workspace images;
        pair.load(images);
        const std::vector<PlacedTim> placed = PlaceTimFiles(images, files, at);
        // Saving comes before any report line, so a failed save prints nothing on standard output.
        SavePicturePair(images, app.count("--save-as") ? PairAt(saveAs, pair.fbWidth) : pair.location());
        for (const PlacedTim& tim : placed) {
            // A zero image width means the TIM placed only palettes.
            if (tim.image.w == 0)
                console.out << tim.path << ": palettes only";
            else
                console.out << tim.path << ": image at " << Where(tim.image);
            if (tim.palette) console.out << ", palette at " << Where(*tim.palette);
            console.out << "\n";
        }
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

int RunTimGet(const Arguments& args, Console& console) {
    CLI::App app{"", "tim-get"};
    PairArguments pair;
    pair.addTo(app);
    std::string modeName, palettesText, like, out;
    app.add_option("--mode", modeName, "4, 8, 15 or 24");
    FieldArguments fieldArguments;
    fieldArguments.addTo(app);
    app.add_option("--palettes", palettesText, "palette rows, 0 to 512");
    app.add_option("--like", like, "a TIM whose mode, places and sizes to take");
    app.add_option("OUT", out, "the TIM to write")->required();
    ParseArguments(app, args);
    pair.finish(app);

    // A TIM under another kind's name would pass for that kind.
    if (out != "-" && !IsTimFileName(out))
        throw UsageError("tim-get writes a TIM; OUT must end in .tim, not '" + out + "'");
    // --like takes mode, places and sizes from an existing TIM. Any of --mode, --palettes,
    // --use-palette or a region field alongside it is a usage error.
    const bool haveLike = app.count("--like") > 0;
    bool anyField = app.count("--use-palette") > 0 || app.count("--palettes") > 0 || app.count("--mode") > 0;
    for (int f = 0; f < RegionFields::kFieldCount; ++f)
        anyField = anyField || fieldArguments.given(app, static_cast<RegionFields::Field>(f));
    if (haveLike && anyField) throw UsageError("--like takes the mode, places and sizes from its TIM; give no others");
    std::optional<TimMode> mode;
    if (!haveLike) {
        // Without --like, --mode is required and must be one of the four names.
        if (app.count("--mode") == 0) throw UsageError("tim-get needs --mode 4, 8, 15 or 24 (or --like OLD.tim)");
        mode = ModeNamed(modeName);
        if (!mode) throw UsageError("--mode must be 4, 8, 15 or 24, not '" + modeName + "'");
    }
    std::optional<int> palettes;
    if (app.count("--palettes")) {
        const std::optional<std::int32_t> n = ParseInteger(palettesText);
        // The row count must parse and lie between 0 and kTimMaxHeight.
        if (!n || *n < 0 || *n > kTimMaxHeight)
            throw UsageError("--palettes takes 0 to 512 palette rows, not '" + palettesText + "'");
        palettes = *n;
    }

    TextRegionFields fields = fieldArguments.fields(app);
    // Turned on only after every usage check has passed. It lets OUT "-" write to standard output.
    SetDashMeansStandardStreams(true);  // OUT "-": standard output
    try {
        Workspace images;
        pair.load(images);
        if (haveLike) {
            Tim shape = ReadTimFile(like);
            WriteTimOfPair(images, std::move(shape), out);
        } else {
            // The fields read as the get commands read them.
            const RegionParameters p = ReadRegionParameters(fields);
            // A region with no width or height is a Failure, not a usage error. It is caught
            // below, gives status 1, and no file is written.
            if (p.w < 1 || p.h < 1)
                throw Failure("the region is " + std::to_string(p.w) + " x " + std::to_string(p.h) +
                              " words: no pixels to cut; nothing written");
            // Without --palettes, the palette row count is 1 when --use-palette was given and 0
            // otherwise.
            WriteRegionTim(images, {*mode, p.imgX, p.imgY, p.w, p.h, palettes.value_or(fields.usePalette() ? 1 : 0),
                                    p.palX, p.palY},
                           out);
        }
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

int RunTimInfo(const Arguments& args, Console& console) {
    CLI::App app{"", "tim-info"};
    std::vector<std::string> files;
    app.add_option("FILE", files, "the TIM files")->required();
    ParseArguments(app, args);
    // A file that cannot be described does not stop the others. The status ends as 1 if any one of
    // them failed.
    int status = 0;
    for (const std::string& file : files) {
        try {
            const std::string line = DescribeTimFile(file);
            console.out << file << ": " << line << "\n";
        } catch (const std::exception& e) {
            console.err << "hueloft: " << e.what() << "\n";
            status = 1;
        }
    }
    return status;
}

int RunTimScan(const Arguments& args, Console& console) {
    CLI::App app{"", "tim-scan"};
    std::string file, folder;
    bool png = false;
    app.add_option("FILE", file, "the file or disc image to search")->required();
    app.add_option("--extract", folder, "write each TIM into this folder");
    app.add_flag("--png", png, "extract as PNG pictures");
    ParseArguments(app, args);
    const bool extract = app.count("--extract") > 0;
    // --png only shapes extraction, so it needs --extract.
    if (png && !extract) throw UsageError("--png goes with --extract DIR");
    if (extract && folder.empty()) throw UsageError("--extract needs a folder");
    try {
        // The folder is made before scanning starts. If that fails, the filesystem_error handler
        // below reports it.
        if (extract) std::filesystem::create_directories(std::filesystem::u8path(folder));
        ProgressLine progress(console.err, console.errIsTerminal, "scanning " + file);
        // One file's TIMs: `name` is how a line names an offset, `stem` the
        // extracted file's name without extension; each line goes to `line`
        // and `done` hears how far the scan has got.
        auto scan = [&](ByteSource& source, const std::function<std::string(std::uint64_t)>& name,
                        const std::function<std::string(std::uint64_t)>& stem,
                        const std::function<void(const std::string&)>& line,
                        const std::function<void(std::uint64_t)>& done) {
            // ScanForTims calls the first callback once for each TIM it finds, and the second as
            // the scan advances. Only the done byte count is passed on.
            ScanForTims(
                source,
                [&](std::uint64_t offset, const Tim& found) {
                    std::string text = name(offset) + ": " + DescribeTim(found);
                    if (extract) {
                        const Tim tim = ReadTim(source, offset, true);
                        const std::filesystem::path target =
                            std::filesystem::u8path(folder) / std::filesystem::u8path(stem(offset) + (png ? ".png" : ".tim"));
                        // A disc file's stem carries that file's path, so the target's folder may
                        // not exist yet.
                        std::filesystem::create_directories(target.parent_path());
                        if (png)
                            WriteImageFile(TimPicture(tim), target.u8string());
                        else
                            WriteTimFile(tim, target.u8string());
                        text += " -> " + target.u8string();
                    }
                    line(text);
                },
                [&](std::uint64_t fileDone, std::uint64_t) { done(fileDone); });
        };
        // For a plain file, each line is printed as soon as it is found. The progress line is
        // wiped first so the two do not mix.
        if (!DiscImage::LooksLikeDisc(file)) {
            // Read in pieces from the file itself, never whole: a disc file is large.
            FileSource source(file);
            scan(
                source, OffsetText, OffsetText,
                [&](const std::string& line) {
                    progress.wipe();
                    console.out << line << "\n" << std::flush;
                },
                [&](std::uint64_t done) { progress.update(done, source.size()); });
            return 0;
        }
        // A disc: each file's data as the console reads it, its sectors'
        // headers and checksums left out, so no TIM is cut at a sector. Two
        // threads scan a file each; the lines come out file after file.
        const auto disc = OpenDiscImage(file, console);
        const std::vector<DiscFileEntry> files = ListDiscFiles(*disc);
        std::uint64_t total = 0;
        // The sum of all disc file sizes is the total that the progress line counts toward.
        for (const DiscFileEntry& entry : files) total += DiscFileSource(*disc, entry).size();
        struct Scanned {
            std::vector<std::string> lines;
            std::string failure;  // the line that ends the scan, if any
        };
        // Shared by every task. Each task adds only its own progress.
        std::atomic<std::uint64_t> done{0};
        int status = 0;
        RunInOrder<Scanned>(
            files.size(),
            [&](std::size_t i, const std::atomic<bool>&) {
                const DiscFileEntry& entry = files[i];
                Scanned scanned;
                // The file's last reported count, so each report adds just the new bytes. For
                // example, reports of 4096 and then 10000 add 4096 and then 5904.
                std::uint64_t counted = 0;
                try {
                    DiscFileSource source(*disc, entry);
                    scan(
                        source,
                        [&](std::uint64_t offset) {
                            return entry.path + " + " + OffsetText(offset) + " (" + source.imagePlace(offset) + ")";
                        },
                        [&](std::uint64_t offset) { return entry.path + "+" + OffsetText(offset); },
                        [&](const std::string& line) { scanned.lines.push_back(line); },
                        [&](std::uint64_t fileDone) {
                            done += fileDone - counted;
                            counted = fileDone;
                        });
                } catch (const std::filesystem::filesystem_error& e) {
                    // Inside a task, a filesystem_error comes from making the folder for an
                    // extracted file. It is kept as the failure line, not thrown.
                    scanned.failure = folder + ": cannot make the folder (" + e.code().message() + ")";
                } catch (const std::exception& e) {
                    scanned.failure = e.what();
                }
                return scanned;
            },
            [&](std::size_t, Scanned&& scanned) {
                progress.wipe();
                for (const std::string& line : scanned.lines) console.out << line << "\n";
                console.out << std::flush;
                if (scanned.failure.empty()) return true;
                console.err << "hueloft: " << scanned.failure << "\n";
                status = 1;
                return false;
            },
            [&] { progress.update(done, total); });
        return status;
    } catch (const std::filesystem::filesystem_error& e) {
        console.err << "hueloft: " << folder << ": cannot make the folder (" << e.code().message() << ")\n";
        return 1;
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

int RunTimReplace(const Arguments& args, Console& console) {
    CLI::App app{"", "tim-replace"};
    std::string file, place, fresh;
    PatchOutArguments patch;
    app.add_option("FILE", file, "the file or disc image that holds the TIM")->required();
    app.add_option("--at", place, "the TIM's offset in FILE, or its place on the disc")->required();
    app.add_option("NEW", fresh, "the TIM to write over it")->required();
    patch.addTo(app);
    ParseArguments(app, args);
    // FILE is patched and NEW is read as a file, so neither can be a stream.
    if (file == "-" || fresh == "-") throw UsageError("'-' names no stream here");
    patch.finish(app);
    const bool disc = DiscImage::LooksLikeDisc(file);
    // For a plain file, --at must be a byte offset. For a disc image, the text is passed to
    // FindDiscPlace even when it does not parse as an offset.
    const std::optional<std::uint64_t> offset = ParseOffset(place);
    if (!disc && !offset) throw UsageError("--at takes a byte offset such as 4096 or 0x1000, not '" + place + "'");
    // --ppf names a patch of a disc image, so it is refused for any other file.
    if (!disc && !patch.ppf.empty()) throw UsageError("--ppf writes a patch of a disc image; " + file + " is none");
    try {
        if (disc) {
            // Checked before the image is opened or NEW is read.
            patch.refuseExisting();
            const auto image = OpenDiscImage(file, console);
            const Tim freshTim = ReadTimFile(fresh);
            const DiscPlace at = FindDiscPlace(*image, ListDiscFiles(*image), place);
            // The single write that replaces the TIM is handed to patch.commit. The text commit
            // returns ends the report line.
            const std::vector<DiscWrite> writes = {TimReplacementOnDisc(*image, at, freshTim, fresh)};
            const std::string done = patch.commit(*image, writes);
            console.out << file << ": the TIM at " << at.file.path << "+" << OffsetText(at.offset) << " is now "
                        << fresh << " " << done << "\n";
            return 0;
        }
        // A plain file is changed directly at the given offset.
        ReplaceTimInFile(file, *offset, fresh);
        console.out << file << ": the TIM at " << OffsetText(*offset) << " is now " << fresh << "\n";
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace hueloft::cli
