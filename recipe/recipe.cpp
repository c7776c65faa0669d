/*
 * Turns recipe TOML files into Recipe and RecipeRegion values, checking every key, and runs the
 * regions for extract and insert. ReadRecipe loads the bytes and hands them to ParseRecipe, which
 * reports each problem as "path:line: why" through a Reader, builds each [[region]] with
 * ReadRegion, then cross-checks the top-level keys, names and files. ExtractRegions runs each
 * region's get command, or cuts a TIM shaped by its disc source. InsertRegions runs the puts in
 * order, comparing PairWords snapshots in a WriteLedger so that two regions writing different
 * words to one position stop the run. RecipeText and StarterRecipe write recipe text, and
 * DiscWritesOfRegions turns regions that have a source into writes on a disc image.
 */
#include "recipe.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include <toml++/toml.h>

#include "answered_dialog.h"
#include "byte_io.h"
#include "find_places.h"
#include "frame_buffer.h"
#include "frame_view.h"
#include "int_syntax.h"
#include "iso9660.h"
#include "region_rows.h"
#include "savestate.h"
#include "tim_files.h"
#include "tim_placement.h"
#include "tim_replace.h"
#include "write_back.h"

namespace hueloft {

namespace {

// Each get command a recipe accepts, mapped to the put that inserts its file. Together with
// tim-put, these keys are the only commands ReadRegion allows.
const std::map<std::string, std::string>& Counterparts() {
    static const std::map<std::string, std::string> pairs = {
        {"img-get8", "img-put8"},   {"img-get4", "img-put4"}, {"img-get15", "img-put15"},
        {"img-get24", "img-put24"}, {"pal-get8", "pal-put8"}, {"pal-get4", "pal-put4"},
    };
    return pairs;
}

// Linear search of TransferCommands by name; null when no command has that name.
const TransferCommandInfo* CommandNamed(const std::string& name) {
    for (const auto& info : TransferCommands())
        if (info.name == name) return &info;
    return nullptr;
}

// Holds the recipe path so that every failure reads "path:line: why". Its accessors either return
// a value of the wanted kind or throw RecipeError; they never return a default.
class Reader {
public:
    explicit Reader(std::string path) : path_(std::move(path)) {}

    [[noreturn]] void fail(int line, const std::string& why) const {
        throw RecipeError(path_ + ":" + std::to_string(line) + ": " + why);
    }
    // The 1-based line where toml++ saw the node or key begin.
    static int LineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }
    static int LineOf(const toml::key& key) { return static_cast<int>(key.source().begin.line); }

    // Only a TOML string is accepted; a number or a boolean fails with the key's name.
    std::string text(const toml::node& node, const std::string& key) const {
        if (const auto* value = node.as_string()) return value->get();
        fail(LineOf(node), key + " must be a text in quotes");
    }

    // A number, or a text in the fields' integer syntax ("$200").
    std::int32_t integer(const toml::node& node, const std::string& key) const {
        // TOML integers are 64-bit. A value outside the int32 range, such as 3000000000, fails
        // instead of being truncated.
        if (const auto* value = node.as_integer()) {
            const std::int64_t v = value->get();
            if (v < INT32_MIN || v > INT32_MAX) fail(LineOf(node), key + " = " + std::to_string(v) + " is out of range");
            return static_cast<std::int32_t>(v);
        }
        if (const auto* value = node.as_string()) {
            // ParseInteger returns an empty optional for a text it cannot read, and that text is
            // quoted in the message.
            if (auto v = ParseInteger(value->get())) return *v;
            fail(LineOf(node), key + " = \"" + value->get() + "\" is no integer");
        }
        // Booleans, arrays, tables and floats all end here.
        fail(LineOf(node), key + " must be a number or a text such as \"$200\"");
    }

    // A path in the recipe's file tree: region files never land outside it.
    std::string inside(const toml::node& node, const std::string& key, const std::filesystem::path& folder) const {
        // After normalisation a path that climbs out starts with "..": for example
        // "text/../../x.bmp" becomes "../x.bmp" and is refused. Empty paths, absolute paths and
        // root names are refused as well.
        const std::filesystem::path relative = std::filesystem::path(text(node, key)).lexically_normal();
        if (relative.empty() || relative.is_absolute() || relative.has_root_name() || *relative.begin() == "..")
            fail(LineOf(node), key + " must name a file inside the recipe's folder");
        return (folder / relative).string();
    }

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Builds one region from its table and stops at the first problem, reporting the line of the key
// at fault, or the table's line for a missing key.
RecipeRegion ReadRegion(const Reader& reader, const toml::table& table, const std::filesystem::path& folder) {
    RecipeRegion region;
    region.line = Reader::LineOf(table);
    std::set<std::string> given;
    // The set of keys present, taken first so that presence checks do not depend on the order of
    // keys in the table.
    for (auto&& [key, node] : table) given.insert(std::string(key.str()));

    // The name is checked before everything else because every later message quotes it.
    if (!given.count("name")) reader.fail(region.line, "a region needs a name");
    region.name = reader.text(*table.get("name"), "name");
    const int nameLine = Reader::LineOf(*table.get("name"));
    // By default the name becomes a file name in the recipe's folder, so slashes are refused and
    // so is a leading dot, which also excludes "." and "..".
    if (region.name.empty() || region.name.find_first_of("/\\") != std::string::npos || region.name[0] == '.')
        reader.fail(nameLine, "name \"" + region.name + "\" cannot name a file (no slashes, no leading dot)");

    if (!given.count("command")) reader.fail(region.line, "region \"" + region.name + "\" needs a command");
    const std::string command = reader.text(*table.get("command"), "command");
    const auto counterpart = Counterparts().find(command);
    // tim-put is the one accepted command without a get and put pair; for it, get and put stay
    // null.
    region.timPut = command == "tim-put";
    if (counterpart == Counterparts().end() && !region.timPut)
        reader.fail(Reader::LineOf(*table.get("command")),
                    "command \"" + command + "\" is not one of img-get8, img-get4, img-get15, img-get24, pal-get8, "
                    "pal-get4, tim-put");
    if (!region.timPut) {
        region.get = CommandNamed(command);
        // counterpart is valid here, since every command other than tim-put passed the check
        // above.
        region.put = CommandNamed(counterpart->second);
    }

    // pal-get8 and pal-get4: the only commands whose region is given by pal-x and pal-y alone.
    const bool palette = command.rfind("pal-", 0) == 0;
    const bool indexed = command == "img-get8" || command == "img-get4";
    // The keys each kind of command reads; anything else is a mistake.
    std::set<std::string> allowed = {"name", "command", "file", "source"};
    std::vector<std::string> required;
    if (region.timPut) {
        // A TIM names its own places.
    } else if (palette) {
        allowed.insert({"pal-x", "pal-y"});
        required = {"pal-x", "pal-y"};
    } else {
        allowed.insert({"x", "y", "w", "h"});
        required = {"x", "y", "w", "h"};
        if (indexed) allowed.insert({"use-palette", "pal-x", "pal-y", "palette"});
    }
    // Any key outside the allowed set fails. "known" tells a real field used with the wrong
    // command apart from a misspelt key, and the message differs accordingly.
    for (auto&& [key, node] : table) {
        const std::string name(key.str());
        if (allowed.count(name)) continue;
        bool known = name == "use-palette" || name == "palette";
        for (int f = 0; f < RegionFields::kFieldCount; ++f)
            known = known || name == RegionFields::Name(static_cast<RegionFields::Field>(f));
        reader.fail(Reader::LineOf(key), known ? name + " has no meaning for " + command
                                                : "unknown key " + name + " in region \"" + region.name + "\"");
    }
    // use-palette can only be present for img-get8 and img-get4 once the loop above has passed.
    // Setting it to true makes pal-x and pal-y required.
    if (const toml::node* usePalette = table.get("use-palette")) {
        const auto* flag = usePalette->as_boolean();
        if (!flag) reader.fail(Reader::LineOf(*usePalette), "use-palette must be true or false");
        region.usePalette = flag->get();
        if (region.usePalette) required.insert(required.end(), {"pal-x", "pal-y"});
    }
    // palette is checked after use-palette, so region.usePalette already holds the flag when
    // "palette goes only with use-palette" is decided.
    if (const toml::node* paletteNode = table.get("palette")) {
        const std::string use = reader.text(*paletteNode, "palette");
        if (use != "file" && use != "keep")
            reader.fail(Reader::LineOf(*paletteNode), "palette must be \"file\" or \"keep\", not \"" + use + "\"");
        if (!region.usePalette) reader.fail(Reader::LineOf(*paletteNode), "palette goes only with use-palette = true");
        region.palette = use == "keep" ? PaletteUse::Keep : PaletteUse::File;
    }
    // Required keys are checked only now, after use-palette may have added pal-x and pal-y.
    for (const std::string& key : required)
        if (!given.count(key)) reader.fail(region.line, "region \"" + region.name + "\" needs " + key);
    for (int f = 0; f < RegionFields::kFieldCount; ++f) {
        const char* key = RegionFields::Name(static_cast<RegionFields::Field>(f));
        // Each field present is parsed to int32 and stored again as decimal text, so later code
        // sees one spelling whichever syntax the recipe used.
        if (const toml::node* node = table.get(key)) region.fields[f] = DecimalForm(reader.integer(*node, key));
    }

    // Image get commands only: their fields are parsed as the window parses them. A region without
    // pixels fails, for example w = 2 with img-get24, or h = 0. When both w and h are too small, w
    // is reported.
    if (region.get && !region.get->palette) {
        // A region without pixels would cut an empty file over its file.
        TextRegionFields fields;
        for (int f = 0; f < RegionFields::kFieldCount; ++f)
            fields.setText(static_cast<RegionFields::Field>(f), region.fields[f]);
        fields.setUsePalette(region.usePalette);
        const RegionParameters p = ReadRegionParameters(fields);
        const bool colour24 = region.get->command == TransferCommand::ImgGet24;
        const bool narrow = p.w < (colour24 ? 3 : 1);
        if (narrow || p.h < 1) {
            const char* key = narrow ? "w" : "h";
            reader.fail(Reader::LineOf(*table.get(key)),
                        std::string(key) + " = " + region.fields[narrow ? RegionFields::ImgW : RegionFields::ImgH] +
                            " leaves region \"" + region.name + "\" without pixels (" +
                            (narrow && colour24 ? "img-get24 takes a w of 3 or more" : "w and h must be 1 or more") +
                            ")");
        }
    }

    // source is optional and must not be empty; ParseRecipe later requires a disc for it.
    if (const toml::node* source = table.get("source")) {
        region.source = reader.text(*source, "source");
        if (region.source.empty()) reader.fail(Reader::LineOf(*source), "source is empty");
    }
    // Only an explicit file goes through inside(). The default is the folder, the name and .tim or
    // .bmp: for example, name "font" in "work/r.toml" gives "work/font.bmp".
    region.file = given.count("file") ? reader.inside(*table.get("file"), "file", folder)
                                      : (folder / (region.name + (region.timPut ? ".tim" : ".bmp"))).string();
    return region;
}

}  // namespace

// The name of the command that extract runs for the region: the get's own name, or the fixed text
// "tim-get" for a TIM region.
std::string RecipeRegion::getName() const { return timPut ? "tim-get" : std::string(get->name); }

Recipe ReadRecipe(const std::string& path) {
    // Read as every file is read: a regular file only, never waiting.
    const std::unique_ptr<ByteSource> source = OpenInput(path);
    // The size is checked before the string is allocated, so an oversized file is refused without
    // reading it.
    if (source->size() > (std::uint64_t{16} << 20)) throw RecipeError(path + ": a recipe of more than 16 MiB");
    std::string text(static_cast<std::size_t>(source->size()), '\0');
    // The whole file is read in one call from offset 0.
    source->read(0, text.data(), text.size());
    return ParseRecipe(text, path);
}

// The path is used only for messages and for the folder that relative paths are joined to, so the
// text may come from anywhere.
Recipe ParseRecipe(const std::string& text, const std::string& path) {
    const Reader reader(path);
    toml::table document;
    try {
        // A toml++ parse error becomes a RecipeError at the line toml++ reports.
        document = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        reader.fail(static_cast<int>(e.source().begin.line), std::string(e.description()));
    }

    Recipe recipe;
    recipe.path = path;
    // Empty for a bare file name, in which case relative paths are joined to an empty folder and
    // stay relative to the working directory.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // Unlike inside(), an absolute path is kept as given and a relative one is joined to the
    // folder without any containment check.
    auto besideRecipe = [&](const toml::node& node, const char* key) {
        const std::filesystem::path given(reader.text(node, key));
        if (given.empty()) reader.fail(Reader::LineOf(node), std::string(key) + " is empty");
        return (given.is_absolute() ? given : folder / given).string();
    };
    // Top-level keys are handled in table order; any key not listed here fails.
    for (auto&& [key, node] : document) {
        const std::string name(key.str());
        if (name == "bmp") {
            recipe.bmp = besideRecipe(node, "bmp");
        } else if (name == "dib") {
            recipe.dib = besideRecipe(node, "dib");
        } else if (name == "fb-width") {
            const std::int32_t width = reader.integer(node, "fb-width");
            if (width < 1 || width > kMaxFrameBufferWidth)
                reader.fail(Reader::LineOf(node), "fb-width must be 1 to 32768");
            recipe.fbWidth = width;
        } else if (name == "disc") {
            recipe.disc = besideRecipe(node, "disc");
        } else if (name == "ppf") {
            recipe.ppf = besideRecipe(node, "ppf");
        } else if (name == "region") {
            // [[region]] gives an array of tables, so a plain value, or an array holding anything
            // but tables, fails with the same hint.
            const toml::array* regions = node.as_array();
            if (!regions) reader.fail(Reader::LineOf(node), "regions are written [[region]]");
            for (const toml::node& entry : *regions) {
                const toml::table* table = entry.as_table();
                if (!table) reader.fail(Reader::LineOf(entry), "regions are written [[region]]");
                recipe.regions.push_back(ReadRegion(reader, *table, folder));
            }
        } else {
            reader.fail(Reader::LineOf(key), "unknown key " + name);
        }
    }
    if (recipe.bmp.empty()) reader.fail(1, "the recipe needs bmp = \"...\" (the pair or frame buffer)");
    // document.get("dib") exists here, since recipe.dib was only set from that key; the same holds
    // for the key chosen below.
    if (recipe.dib && IsFrameBufferName(recipe.bmp))
        reader.fail(Reader::LineOf(*document.get("dib")), "dib goes only with a BMP pair, not with a frame buffer file");
    if ((recipe.dib || recipe.fbWidth) && IsSavestateFile(recipe.bmp)) {
        const char* key = recipe.dib ? "dib" : "fb-width";
        reader.fail(Reader::LineOf(*document.get(key)),
                    std::string(key) + " goes only with a " + (recipe.dib ? "BMP pair" : "frame buffer file") +
                        ", not with the savestate " + recipe.bmp);
    }

    // ppf and every region source refer to the disc, so both need disc = "...".
    if (recipe.ppf && !recipe.disc)
        reader.fail(Reader::LineOf(*document.get("ppf")), "ppf names the patch of the recipe's disc: it goes with disc = \"...\"");
    for (const RecipeRegion& region : recipe.regions)
        if (!region.source.empty() && !recipe.disc)
            reader.fail(region.line, "region \"" + region.name + "\" has a source but the recipe names no disc = \"...\"");

    // Region names and file paths must each be unique. Files are compared as the joined strings,
    // so a default "font.bmp" and an explicit file = "font.bmp" clash.
    std::map<std::string, const RecipeRegion*> names, files;
    for (const RecipeRegion& region : recipe.regions) {
        // The map keeps the first region with a name, whose line the message quotes. The pointers
        // stay valid because recipe.regions is not changed after this.
        if (const auto [at, fresh] = names.emplace(region.name, &region); !fresh)
            reader.fail(region.line, "a second region named \"" + region.name + "\" (the first is on line " +
                                         std::to_string(at->second->line) + ")");
        if (const auto [at, fresh] = files.emplace(region.file, &region); !fresh)
            reader.fail(region.line, "region \"" + region.name + "\" has the file of region \"" +
                                         at->second->name + "\"");
    }
    return recipe;
}

// Every requested name must exist, or the whole call fails. The result keeps recipe order rather
// than the order of `only`, lists each region once, and holds all regions when `only` is empty.
std::vector<const RecipeRegion*> SelectRegions(const Recipe& recipe, const std::vector<std::string>& only) {
    for (const std::string& name : only) {
        const bool known = std::any_of(recipe.regions.begin(), recipe.regions.end(),
                                       [&](const RecipeRegion& r) { return r.name == name; });
        if (!known) throw RecipeError(recipe.path + ": no region named \"" + name + "\"");
    }
    std::vector<const RecipeRegion*> chosen;
    for (const RecipeRegion& region : recipe.regions)
        if (only.empty() || std::find(only.begin(), only.end(), region.name) != only.end()) chosen.push_back(&region);
    return chosen;
}

namespace {

// Runs one command of a region with its fields and file, as the window runs
// a button: the same command, answered dialogs. A tim-put region runs what
// tim-put and tim-get --like run.
void RunRegionCommand(Workspace& images, const RecipeRegion& region, bool put,
                      const std::function<void(const std::string&)>& warn = {}, StepRecorder* recorder = nullptr) {
    // For a TIM region, a put places the TIM, telling the recorder each rectangle before it is
    // written. A get reads the existing TIM at region.file and writes it anew from the pair in the
    // same shape.
    if (region.timPut) {
        try {
            if (put)
                PlaceTimFiles(images, {region.file}, {}, [&](std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
                    if (recorder) recorder->aboutToWrite({x, y, w, h});
                });
            else
                WriteTimOfPair(images, ReadTimFile(region.file), region.file);
        } catch (const std::exception& e) {
            // Any error is rethrown as Failure with the region's name in front.
            throw Failure("region \"" + region.name + "\": " + e.what());
        }
        return;
    }
    const TransferCommandInfo* command = put ? region.put : region.get;
    TextRegionFields fields;
    // The fields go in as text, just as the window's fields do, so the command parses them in the
    // same way.
    for (int f = 0; f < RegionFields::kFieldCount; ++f)
        fields.setText(static_cast<RegionFields::Field>(f), region.fields[f]);
    fields.setUsePalette(region.usePalette);
    // A put's open dialog answers with the region's file and its save dialog with nothing; a get
    // gets the reverse.
    AnsweredDialog openFile(command->isPut ? std::optional<std::string>(region.file) : std::nullopt);
    AnsweredDialog saveFile(command->isPut ? std::nullopt : std::optional<std::string>(region.file));
    CommandEnv env{images, fields, openFile, saveFile};
    env.recorder = recorder;
    env.strict = true;  // many files at once: a mistake stops the run
    // With palette = "keep", the palette question is answered Keep without asking.
    if (region.palette == PaletteUse::Keep) env.choosePalette = [](const PaletteComparison&) { return PaletteUse::Keep; };
    // Each warning is prefixed with the region's name. The lambda captures warn and region by
    // reference, which holds only while the command runs.
    if (warn) env.warn = [&](const std::string& text) { warn("region \"" + region.name + "\": " + text); };
    try {
        command->run(env);
    } catch (const std::exception& e) {
        throw Failure("region \"" + region.name + "\": " + e.what());
    }
}

}  // namespace

// True for a TIM region with a disc source whose file does not exist yet. symlink_status makes a
// dangling symlink count as present, not as not_found.
bool NeedsShapeFromDisc(const RecipeRegion& region) {
    return region.timPut && !region.source.empty() &&
           std::filesystem::symlink_status(std::filesystem::u8path(region.file)).type() ==
               std::filesystem::file_type::not_found;
}

void ExtractRegions(Workspace& images, const std::vector<const RecipeRegion*>& regions,
                    const std::function<void(const RecipeRegion&)>& done, DiscImage* disc) {
    // The disc's file list is built on first need and shared by all later regions.
    std::optional<std::vector<DiscFileEntry>> discFiles;
    for (const RecipeRegion* region : regions) {
        // A region's file may name folders of its own ("text/font.bmp").
        const std::filesystem::path folder = std::filesystem::u8path(region->file).parent_path();
        std::error_code error;
        // Existing folders are not an error; only a failure to create one stops the run.
        if (!folder.empty()) std::filesystem::create_directories(folder, error);
        if (error)
            throw Failure("region \"" + region->name + "\": " + folder.u8string() + ": cannot make the folder (" +
                          error.message() + ")");
        if (disc && NeedsShapeFromDisc(*region)) {
            // The first extract, before the TIM's file exists: its source on
            // the disc gives the shape and the places.
            try {
                if (!discFiles) discFiles = ListDiscFiles(*disc);
                WriteTimOfPair(images, ReadTimOnDisc(*disc, FindDiscPlace(*disc, *discFiles, region->source)),
                               region->file);
            } catch (const std::exception& e) {
                throw Failure("region \"" + region->name + "\": " + e.what());
            }
        } else {
            // Without a disc, every region runs its get command, including a TIM region whose file
            // is still missing.
            RunRegionCommand(images, *region, false);
        }
        // Called only after a region succeeds; the first failure stops the regions after it.
        done(*region);
    }
}

namespace {

// Who wrote each position in one insert, and what. A region whose put writes
// other words where an earlier region wrote would undo an edit made in that
// region's file (or lose its own): the run stops there.
class WriteLedger {
public:
    // writer_ holds, for each position, the index of the last region that wrote there, or -1;
    // words_ holds the word that region left.
    WriteLedger(std::int64_t width, std::size_t positions) : width_(width), writer_(positions, -1), words_(positions) {}

    // Takes region `index`'s rectangles and the pair's words after its put;
    // throws naming both regions where they differ from an earlier region's.
    void take(const std::vector<const RecipeRegion*>& regions, int index, const std::vector<PairRect>& rects,
              const std::vector<std::uint16_t>& after) {
        // Every clash is counted, but only the first one found gives the other region and the
        // position in the message.
        std::int64_t clashes = 0, firstX = 0, firstY = 0;
        int other = -1;
        for (const PairRect& r : rects)
            for (std::int64_t y = r.y; y < r.y + r.h; ++y)
                for (std::int64_t x = r.x; x < r.x + r.w; ++x) {
                    // Positions run row by row. For example, with a width of 1024, (3, 2) is 2 *
                    // 1024 + 3 = 2051. Positions past the pair's words are skipped.
                    const std::size_t p = static_cast<std::size_t>(y * width_ + x);
                    if (p >= after.size()) continue;
                    // A clash needs an earlier, different region and a different word. A region
                    // rewriting its own positions, or writing the same word again, passes.
                    if (writer_[p] >= 0 && writer_[p] != index && words_[p] != after[p] && clashes++ == 0) {
                        other = writer_[p];
                        firstX = x;
                        firstY = y;
                    }
                    // Recorded even when clashing; the ledger is dropped once the failure
                    // propagates.
                    writer_[p] = index;
                    words_[p] = after[p];
                }
        if (clashes == 0) return;
        throw Failure("regions \"" + regions[static_cast<std::size_t>(other)]->name + "\" and \"" +
                      regions[static_cast<std::size_t>(index)]->name + "\" write different words to " +
                      std::to_string(clashes) + (clashes == 1 ? " position" : " positions") + " (the first at " +
                      std::to_string(firstX) + ", " + std::to_string(firstY) +
                      "): one would undo an edit made in the other's file");
    }

private:
    std::int64_t width_;
    std::vector<int> writer_;
    std::vector<std::uint16_t> words_;
};

}  // namespace

std::vector<std::int64_t> InsertRegions(Workspace& images, const std::vector<const RecipeRegion*>& regions,
                                        const std::function<void(const std::string&)>& warn, StepRecorder* recorder) {
    std::vector<std::int64_t> changed;
    // A snapshot before the first put; each later region compares against the words the previous
    // put left.
    std::vector<std::uint16_t> before = PairWords(images);
    // The recorder tells the rectangles each put writes.
    StepRecorder own(images.mainPicture, images.statePicture);
    StepRecorder& writes = recorder ? *recorder : own;
    // A width of 0 goes with an empty snapshot, so no position is ever taken.
    WriteLedger ledger(images.mainPicture.hasPixels() ? images.mainPicture.width() : 0, before.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const std::size_t earlier = writes.announcedRects().size();
        RunRegionCommand(images, *regions[i], true, warn, &writes);
        std::vector<std::uint16_t> after = PairWords(images);
        std::vector<PairRect> rects = writes.announcedRects();
        rects.erase(rects.begin(), rects.begin() + static_cast<std::ptrdiff_t>(earlier));
        try {
            ledger.take(regions, static_cast<int>(i), rects, after);
        } catch (const Failure&) {
            // The clashing put is taken back; the regions before it stay, as
            // with any region that fails.
            const std::int64_t width = images.mainPicture.width();
            // Every position that differs from the snapshot is written back one word at a time,
            // with the index split into column and row by the width.
            for (std::size_t p = 0; p < before.size(); ++p)
                if (before[p] != after[p]) {
                    const PixelWord word = before[p];
                    WriteRegionWords(images.mainPicture, images.statePicture, static_cast<std::int64_t>(p) % width,
                                     static_cast<std::int64_t>(p) / width, &word, 1);
                }
            throw;
        }
        // The number of positions this region's put changed, one entry per region in order.
        changed.push_back(CountChanged(before, after));
        // Swapped rather than copied: the next region's before is this one's after.
        before.swap(after);
    }
    return changed;
}

// One 16-bit word per main-picture position, row by row. State bits come from the state picture,
// and positions outside it have the bit clear. An empty main picture gives an empty vector.
std::vector<std::uint16_t> PairWords(const Workspace& images) {
    const Image& main = images.mainPicture;
    const std::int64_t w = main.hasPixels() ? main.width() : 0, h = main.hasPixels() ? main.height() : 0;
    std::vector<std::uint16_t> words(static_cast<std::size_t>(w * h));
    std::vector<PixelWord> row;
    for (std::int64_t y = 0; y < h; ++y) {
        ReadRegionWords(main, images.statePicture, 0, y, w, row);
        std::copy(row.begin(), row.end(), words.begin() + y * w);
    }
    return words;
}

// Positions beyond the shorter vector count as changed. For example, 10 and 12 words with one
// difference give 1 + 2 = 3.
std::int64_t CountChanged(const std::vector<std::uint16_t>& before, const std::vector<std::uint16_t>& after) {
    std::int64_t count = 0;
    const std::size_t n = std::min(before.size(), after.size());
    for (std::size_t i = 0; i < n; ++i) count += before[i] != after[i];
    return count + static_cast<std::int64_t>(std::max(before.size(), after.size()) - n);
}

// The pair is rendered as 15-bit colour, and positions whose word did not change are dimmed.
Image ChangePicture(const Workspace& images, const std::vector<std::uint16_t>& before) {
    const Image& main = images.mainPicture;
    const FrameView view(main, images.statePicture, ViewMode::Colour15, {0, 0, main.width(), main.height()});
    Image picture = Image::Direct(view.width(), view.height(), 24, true, {}, false);
    const std::vector<std::uint16_t> after = PairWords(images);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(view.width()));
    for (std::int64_t y = 0; y < view.height(); ++y) {
        view.render(0, y, view.width(), 1, row.data(), 0);
        std::uint32_t* out = picture.directRow(y);
        for (std::int64_t x = 0; x < view.width(); ++x) {
            const std::size_t i = static_cast<std::size_t>(y * view.width() + x);
            const std::uint32_t c = row[static_cast<std::size_t>(x)] & 0x00FFFFFFu;
            // A position past the end of the before snapshot counts as changed.
            const bool changedHere = i >= before.size() || before[i] != after[i];
            // Unchanged positions fade to a quarter of their brightness, so
            // whatever an edit touched stands out in its own colours.
            out[x] = changedHere ? c : (c >> 2) & 0x003F3F3Fu;
        }
    }
    return picture;
}

namespace {

// A TOML basic string.
std::string Quoted(const std::string& s) {
    // Only quote and backslash are escaped, each with a backslash: a"b becomes "a\"b".
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

// Only bmp is an active key; everything else is commented out as a template.
std::string StarterRecipe(const std::string& bmpAsWritten) {
    const auto quoted = &Quoted;
    return "# Hueloft recipe: the regions of one frame buffer, cut out with\n"
           "#   hueloft extract THIS.toml      and put back with     hueloft insert THIS.toml\n"
           "# Paths are relative to this file's folder. Numbers may also be texts in the\n"
           "# fields' syntax, such as \"$200\".\n"
           "\n"
           "bmp = " + quoted(bmpAsWritten) + "\n"
           "# dib = \"other.dib\"      # the state picture, when not the bmp path with .dib appended\n"
           "# fb-width = 1024          # words a row, for a frame buffer file (.pvv, .bin, .raw)\n"
           "\n"
           "# One table a region; every get command can be used, its put is the way back:\n"
           "#   img-get8, img-get4 (x, y, w, h; with use-palette = true also pal-x, pal-y),\n"
           "#   img-get15, img-get24 (x, y, w, h), pal-get8, pal-get4 (pal-x, pal-y);\n"
           "#   tim-put (no fields) places a TIM at its own coordinates, and extract\n"
           "#   cuts it anew in the same shape.\n"
           "#\n"
           "# [[region]]\n"
           "# name = \"font\"            # unique; names the file unless `file` is given\n"
           "# command = \"img-get4\"\n"
           "# x = 512\n"
           "# y = 0\n"
           "# w = 64\n"
           "# h = 256\n"
           "# use-palette = true\n"
           "# pal-x = 0\n"
           "# pal-y = 480\n"
           "# palette = \"keep\"        # insert keeps the palette line, each pixel by its colour\n"
           "# file = \"font.bmp\"        # default: the name with .bmp\n";
}

// The heading, bmp, then one table per region, with the region's note placed before its [[region]]
// line.
std::string RecipeText(const std::string& heading, const std::string& bmpAsWritten,
                       const std::vector<RecipeRegion>& regions) {
    std::string text = heading + "\nbmp = " + Quoted(bmpAsWritten) + "\n";
    for (const RecipeRegion& region : regions) {
        text += "\n" + region.note + "[[region]]\nname = " + Quoted(region.name) + "\ncommand = " + Quoted(region.getName()) + "\n";
        const bool palette = region.get && region.get->palette;
        for (int f = 0; f < RegionFields::kFieldCount; ++f) {
            const auto field = static_cast<RegionFields::Field>(f);
            const bool palField = field == RegionFields::PalX || field == RegionFields::PalY;
            // TIM regions write no fields, palette commands write only pal-x and pal-y, and image
            // commands write pal-x and pal-y only with use-palette.
            if (region.timPut || (palField && !palette && !region.usePalette) || (!palField && palette)) continue;
            text += std::string(RegionFields::Name(field)) + " = " + region.fields[f] + "\n";
        }
        if (region.usePalette) text += "use-palette = true\n";
        // Only "keep" is written; a region without it omits the palette key.
        if (region.palette == PaletteUse::Keep) text += "palette = \"keep\"\n";
        // The file is written as the region holds it, already joined to the recipe's folder.
        text += "file = " + Quoted(region.file) + "\n";
    }
    return text;
}

namespace {

// The region's words as find reads them for its get command.
FindTarget RegionWords(const Workspace& images, const RecipeRegion& region) {
    // The fields are parsed as for the get command; use-palette is not passed here.
    TextRegionFields fields;
    for (int f = 0; f < RegionFields::kFieldCount; ++f)
        fields.setText(static_cast<RegionFields::Field>(f), region.fields[f]);
    const RegionParameters p = ReadRegionParameters(fields);
    using T = TransferCommand;
    const TransferCommand command = region.get->command;
    // 8-bit commands map to Index8 and 4-bit commands to Index4, img-get24 maps to Colour24, and
    // the remaining command, img-get15, maps to Colour16.
    const TimMode mode = command == T::ImgGet8 || command == T::PalGet8   ? TimMode::Index8
                         : command == T::ImgGet4 || command == T::PalGet4 ? TimMode::Index4
                         : command == T::ImgGet24                         ? TimMode::Colour24
                                                                          : TimMode::Colour16;
    return region.get->palette ? PaletteTarget(images, p, mode) : RegionTarget(images, p, mode);
}

}  // namespace

std::vector<DiscWrite> DiscWritesOfRegions(DiscImage& disc, const Workspace& images,
                                           const std::vector<const RecipeRegion*>& regions,
                                           const std::function<void(const RecipeRegion&, const std::string&)>& placed) {
    std::vector<DiscWrite> writes;
    std::optional<std::vector<DiscFileEntry>> files;
    for (const RecipeRegion* region : regions) {
        // Regions without a source make no disc writes.
        if (region->source.empty()) continue;
        try {
            if (!files) files = ListDiscFiles(disc);
            const DiscPlace place = FindDiscPlace(disc, *files, region->source);
            // "path+offset" of the place, used only in the messages passed to placed.
            const std::string at = place.file.path + "+" + OffsetText(place.offset);
            std::optional<Tim> tim;
            // A place that does not hold a readable TIM is still usable for an image or palette
            // region, whose raw words are written there instead; a TIM region needs a TIM and
            // rethrows.
            try {
                tim = ReadTimOnDisc(disc, place);
            } catch (const Failure&) {
                if (region->timPut) throw;
            }
            if (tim) {
                // The TIM's pixels are cut from the pair before its replacement is built, so the
                // disc receives the pair's current content in the TIM's own shape.
                CutTim(images.mainPicture, images.statePicture, *tim);
                writes.push_back(TimReplacementOnDisc(disc, place, *tim, "the TIM cut from the pair"));
                if (placed) placed(*region, "its TIM at " + at);
            } else {
                for (DiscWrite& write : WordsWrites(disc, WordsPlace{place}, RegionWords(images, *region).rows))
                    writes.push_back(std::move(write));
                if (placed) placed(*region, "its rows at " + at);
            }
        } catch (const Failure& e) {
            // Any failure names the region and stops the whole list, so no writes are returned.
            throw Failure("region \"" + region->name + "\": " + e.what());
        }
    }
    return writes;
}

}  // namespace hueloft
