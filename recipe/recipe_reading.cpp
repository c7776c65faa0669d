/*
 * Turns a recipe's TOML text into a Recipe. ReadRecipe loads the bytes, ParseRecipe walks the
 * top-level keys, and ReadRegion checks each [[region]] table against the keys its command allows.
 * Every mistake is thrown as a RecipeError through Reader::fail, so the first mistake found ends
 * the parse. Rules that tie keys together are checked once all keys are read: bmp is required,
 * dib, fb-width, ppf and source each need their partner, and names and files must be unique.
 * SelectRegions then picks the regions a run works on.
 */
#include "recipe.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include <toml++/toml.h>

#include "frame_buffer.h"
#include "int_syntax.h"
#include "savestate.h"

// Reading a recipe: every key checked, one sentence per mistake naming its line.

namespace hueloft {

namespace {

// Maps each get command a recipe may name to the put that reverses it. Its keys are also the list
// of accepted commands in ReadRegion; tim-put is accepted apart from this table.
const std::map<std::string, std::string>& Counterparts() {
    static const std::map<std::string, std::string> pairs = {
        {"img-get8", "img-put8"},   {"img-get4", "img-put4"}, {"img-get15", "img-put15"},
        {"img-get24", "img-put24"}, {"pal-get8", "pal-put8"}, {"pal-get4", "pal-put4"},
    };
    return pairs;
}

// A linear search by name that returns null when no command matches.
const TransferCommandInfo* CommandNamed(const std::string& name) {
    for (const auto& info : TransferCommands())
        if (info.name == name) return &info;
    return nullptr;
}

// Keeps the recipe's path so every message can start with it. Each checked accessor either returns
// a value or throws.
class Reader {
public:
    explicit Reader(std::string path) : path_(std::move(path)) {}

    // Messages read "path:line: why", so the user can go straight to the offending line.
    [[noreturn]] void fail(int line, const std::string& why) const {
        throw RecipeError(path_ + ":" + std::to_string(line) + ": " + why);
    }
    // There are two overloads so an error can point at a key (such as an unknown one) or at its
    // value (such as a bad number).
    static int LineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }
    static int LineOf(const toml::key& key) { return static_cast<int>(key.source().begin.line); }

    // Control never falls off the end, because fail is [[noreturn]].
    std::string text(const toml::node& node, const std::string& key) const {
        if (const auto* value = node.as_string()) return value->get();
        fail(LineOf(node), key + " must be a text in quotes");
    }

    // A number, or a text in the fields' integer syntax ("$200").
    std::int32_t integer(const toml::node& node, const std::string& key) const {
        // TOML integers are 64-bit, so values outside int32 are refused rather than narrowed:
        // 3000000000 fails as "out of range".
        if (const auto* value = node.as_integer()) {
            const std::int64_t v = value->get();
            if (v < INT32_MIN || v > INT32_MAX) fail(LineOf(node), key + " = " + std::to_string(v) + " is out of range");
            return static_cast<std::int32_t>(v);
        }
        // A string that ParseInteger rejects is quoted in the message; any other value type gets
        // the general message below.
        if (const auto* value = node.as_string()) {
            if (auto v = ParseInteger(value->get())) return *v;
            fail(LineOf(node), key + " = \"" + value->get() + "\" is no integer");
        }
        fail(LineOf(node), key + " must be a number or a text such as \"$200\"");
    }

    // A path in the recipe's file tree: region files never land outside it.
    std::string inside(const toml::node& node, const std::string& key, const std::filesystem::path& folder) const {
        // lexically_normal folds inner ".." first, so a path that climbs out through a later ".."
        // is still caught: "a/../../x" becomes "../x", whose first element is "..".
        const std::filesystem::path relative = std::filesystem::path(text(node, key)).lexically_normal();
        // Refuses empty paths, absolute paths, paths with a root name such as "C:x" (not absolute,
        // yet tied to a drive), and paths that start by climbing.
        if (relative.empty() || relative.is_absolute() || relative.has_root_name() || *relative.begin() == "..")
            fail(LineOf(node), key + " must name a file inside the recipe's folder");
        // Joined to the recipe's folder, so the result is relative to the working directory
        // whenever the recipe path is.
        return (folder / relative).string();
    }

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Reads a region in a fixed order. The name comes first so later messages can quote it. The
// command comes next because it decides which keys are allowed and which are required. Then come
// use-palette and palette (which can add required keys), the required-key check, the fields, the
// pixel check, source, and file.
RecipeRegion ReadRegion(const Reader& reader, const toml::table& table, const std::filesystem::path& folder) {
    RecipeRegion region;
    region.line = Reader::LineOf(table);
    // Every key present is collected once, so each presence check below is a set lookup.
    std::set<std::string> given;
    for (auto&& [key, node] : table) given.insert(std::string(key.str()));

    if (!given.count("name")) reader.fail(region.line, "a region needs a name");
    region.name = reader.text(*table.get("name"), "name");
    const int nameLine = Reader::LineOf(*table.get("name"));
    // The name becomes the default file name. Slashes would create folders, and a leading dot
    // would give a hidden file or "..".
    if (region.name.empty() || region.name.find_first_of("/\\") != std::string::npos || region.name[0] == '.')
        reader.fail(nameLine, "name \"" + region.name + "\" cannot name a file (no slashes, no leading dot)");

    if (!given.count("command")) reader.fail(region.line, "region \"" + region.name + "\" needs a command");
    const std::string command = reader.text(*table.get("command"), "command");
    const auto counterpart = Counterparts().find(command);
    // A tim-put region leaves get and put unset here. getName and RunRegionCommand branch on
    // timPut instead.
    region.timPut = command == "tim-put";
    if (counterpart == Counterparts().end() && !region.timPut)
        reader.fail(Reader::LineOf(*table.get("command")),
                    "command \"" + command + "\" is not one of img-get8, img-get4, img-get15, img-get24, pal-get8, "
                    "pal-get4, tim-put");
    // counterpart is valid here: the check above fails every command that is neither in
    // Counterparts nor tim-put.
    if (!region.timPut) {
        region.get = CommandNamed(command);
        region.put = CommandNamed(counterpart->second);
    }

    // rfind with position 0 can only match at the start, so this is a starts-with test.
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
    // Any key outside allowed fails. A field name, use-palette or palette is reported as not
    // fitting this command, and anything else as unknown. For example, use-palette on an img-get15
    // region gives "use-palette has no meaning for img-get15".
    for (auto&& [key, node] : table) {
        const std::string name(key.str());
        if (allowed.count(name)) continue;
        bool known = name == "use-palette" || name == "palette";
        for (int f = 0; f < RegionFields::kFieldCount; ++f)
            known = known || name == RegionFields::Name(static_cast<RegionFields::Field>(f));
        reader.fail(Reader::LineOf(key), known ? name + " has no meaning for " + command
                                                : "unknown key " + name + " in region \"" + region.name + "\"");
    }
    // The loop above already refused use-palette for non-indexed commands. Setting it to true
    // makes pal-x and pal-y required.
    if (const toml::node* usePalette = table.get("use-palette")) {
        const auto* flag = usePalette->as_boolean();
        if (!flag) reader.fail(Reader::LineOf(*usePalette), "use-palette must be true or false");
        region.usePalette = flag->get();
        if (region.usePalette) required.insert(required.end(), {"pal-x", "pal-y"});
    }
    // use-palette is looked up directly, so its place in the table does not matter. palette is
    // refused unless use-palette is true.
    if (const toml::node* paletteNode = table.get("palette")) {
        const std::string use = reader.text(*paletteNode, "palette");
        if (use != "file" && use != "keep")
            reader.fail(Reader::LineOf(*paletteNode), "palette must be \"file\" or \"keep\", not \"" + use + "\"");
        if (!region.usePalette) reader.fail(Reader::LineOf(*paletteNode), "palette goes only with use-palette = true");
        region.palette = use == "keep" ? PaletteUse::Keep : PaletteUse::File;
    }
    // A missing key has no line of its own, so it is reported at the table's line.
    for (const std::string& key : required)
        if (!given.count(key)) reader.fail(region.line, "region \"" + region.name + "\" needs " + key);
    for (int f = 0; f < RegionFields::kFieldCount; ++f) {
        const char* key = RegionFields::Name(static_cast<RegionFields::Field>(f));
        // Each field that is present must parse as an integer. The stored text is what DecimalForm
        // makes of the value, not the text as written; absent fields keep their default.
        if (const toml::node* node = table.get(key)) region.fields[f] = DecimalForm(reader.integer(*node, key));
    }

    // Pixel gets only: the fields are parsed as the command itself would parse them, then w and h
    // are checked. For img-get24, w = 2 fails because that command needs at least 3.
    if (region.get && !region.get->palette) {
        // A region without pixels would cut an empty file over its file.
        TextRegionFields fields;
        for (int f = 0; f < RegionFields::kFieldCount; ++f)
            fields.setText(static_cast<RegionFields::Field>(f), region.fields[f]);
        fields.setUsePalette(region.usePalette);
        const RegionParameters p = ReadRegionParameters(fields);
        const bool colour24 = region.get->command == TransferCommand::ImgGet24;
        const bool narrow = p.w < (colour24 ? 3 : 1);
        // w is reported before h, so a region with w = 0 and h = 0 names only w. Both keys are
        // present here, since they are required for pixel gets.
        if (narrow || p.h < 1) {
            const char* key = narrow ? "w" : "h";
            reader.fail(Reader::LineOf(*table.get(key)),
                        std::string(key) + " = " + region.fields[narrow ? RegionFields::ImgW : RegionFields::ImgH] +
                            " leaves region \"" + region.name + "\" without pixels (" +
                            (narrow && colour24 ? "img-get24 takes a w of 3 or more" : "w and h must be 1 or more") +
                            ")");
        }
    }

    // An absent source leaves the string empty, which ExtractRegions takes to mean there is no
    // disc source. An explicit empty source is refused instead.
    if (const toml::node* source = table.get("source")) {
        region.source = reader.text(*source, "source");
        if (region.source.empty()) reader.fail(Reader::LineOf(*source), "source is empty");
    }
    // Without a file key, the file is the name plus .tim (tim-put) or .bmp, in the recipe's
    // folder: a region named "font" gives folder/font.bmp.
    region.file = given.count("file") ? reader.inside(*table.get("file"), "file", folder)
                                      : (folder / (region.name + (region.timPut ? ".tim" : ".bmp"))).string();
    return region;
}

}  // namespace

// tim-put regions are named "tim-get"; every other region is named by its get command.
std::string RecipeRegion::getName() const { return timPut ? "tim-get" : std::string(get->name); }

Recipe ReadRecipe(const std::string& path) {
    // Read as every file is read: a regular file only, never waiting.
    const std::unique_ptr<ByteSource> source = OpenInput(path);
    // The size is capped before the string is allocated: 16 << 20 is 16777216 bytes.
    if (source->size() > (std::uint64_t{16} << 20)) throw RecipeError(path + ": a recipe of more than 16 MiB");
    std::string text(static_cast<std::size_t>(source->size()), '\0');
    source->read(0, text.data(), text.size());
    return ParseRecipe(text, path);
}

// toml++ parse errors become RecipeErrors at their own line. Top-level keys are then handled one
// at a time, and any unknown key fails.
Recipe ParseRecipe(const std::string& text, const std::string& path) {
    const Reader reader(path);
    toml::table document;
    try {
        document = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        reader.fail(static_cast<int>(e.source().begin.line), std::string(e.description()));
    }

    Recipe recipe;
    recipe.path = path;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // Relative paths resolve against the recipe's folder and absolute ones are kept. Unlike
    // Reader::inside, these paths may point anywhere.
    auto besideRecipe = [&](const toml::node& node, const char* key) {
        const std::filesystem::path given(reader.text(node, key));
        if (given.empty()) reader.fail(Reader::LineOf(node), std::string(key) + " is empty");
        return (given.is_absolute() ? given : folder / given).string();
    };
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
            // Only [[region]] arrays of tables are accepted. region = 1, or a single [region]
            // table, fails with the same message.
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
    if (recipe.dib && IsFrameBufferName(recipe.bmp))
        reader.fail(Reader::LineOf(*document.get("dib")), "dib goes only with a BMP pair, not with a frame buffer file");
    // A savestate takes neither dib nor fb-width; when both are given, only dib is named.
    if ((recipe.dib || recipe.fbWidth) && IsSavestateFile(recipe.bmp)) {
        const char* key = recipe.dib ? "dib" : "fb-width";
        reader.fail(Reader::LineOf(*document.get(key)),
                    std::string(key) + " goes only with a " + (recipe.dib ? "BMP pair" : "frame buffer file") +
                        ", not with the savestate " + recipe.bmp);
    }

    if (recipe.ppf && !recipe.disc)
        reader.fail(Reader::LineOf(*document.get("ppf")), "ppf names the patch of the recipe's disc: it goes with disc = \"...\"");
    for (const RecipeRegion& region : recipe.regions)
        if (!region.source.empty() && !recipe.disc)
            reader.fail(region.line, "region \"" + region.name + "\" has a source but the recipe names no disc = \"...\"");

    // Duplicates are found by emplace: the second region with the same name or file fails and
    // quotes the first. Files compare as joined strings, so a region "font" with no file clashes
    // with another region whose file = "font.bmp".
    std::map<std::string, const RecipeRegion*> names, files;
    for (const RecipeRegion& region : recipe.regions) {
        if (const auto [at, fresh] = names.emplace(region.name, &region); !fresh)
            reader.fail(region.line, "a second region named \"" + region.name + "\" (the first is on line " +
                                         std::to_string(at->second->line) + ")");
        if (const auto [at, fresh] = files.emplace(region.file, &region); !fresh)
            reader.fail(region.line, "region \"" + region.name + "\" has the file of region \"" +
                                         at->second->name + "\"");
    }
    return recipe;
}

// Every requested name must exist. The result follows recipe order, not request order; an empty
// list selects every region, and repeated names add nothing extra.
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

}  // namespace hueloft
