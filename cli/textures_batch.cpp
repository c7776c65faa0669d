// `textures --bmp STATE`: the textures the frame drew, read from the drawing
// lists in a savestate's main RAM.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include <CLI/CLI.hpp>

#include "batch_commands.h"
#include "byte_io.h"
#include "failure.h"
#include "recipe.h"
#include "savestate.h"
#include "textures.h"

namespace hueloft::cli {

namespace {

using drawing::DrawnList;
using drawing::TextureUse;

constexpr int kVramWidth = 1024, kVramHeight = 512;

std::string Hex(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(address));
    return text;
}

std::string Pair(int a, int b) { return std::to_string(a) + ", " + std::to_string(b); }

// "4-bit page 640, 0, palette 0, 490: 16 x 64 words at 640, 0; 2 primitives"
std::string Line(const TextureUse& t) {
    std::string line = std::to_string(t.depth) + "-bit page " + Pair(t.pageX, t.pageY);
    if (t.hasClut) line += ", palette " + Pair(t.clutX, t.clutY);
    return line + ": " + std::to_string(t.texels.w) + " x " + std::to_string(t.texels.h) + " words at " +
           Pair(t.texels.x, t.texels.y) + "; " + std::to_string(t.primitives) +
           (t.primitives == 1 ? " primitive" : " primitives");
}

void PrintLines(const std::vector<DrawnList>& lists, std::ostream& out) {
    const bool grouped = lists.size() > 1;
    for (const DrawnList& list : lists) {
        const std::vector<TextureUse> uses = TexturesOf(list);
        if (grouped)
            out << "list at " << Hex(list.start) << ": " << list.primitives.size()
                << (list.primitives.size() == 1 ? " textured primitive\n" : " textured primitives\n");
        if (uses.empty() && !grouped) out << "list at " << Hex(list.start) << ": no textured primitives\n";
        for (const TextureUse& t : uses) out << (grouped ? "  " : "") << Line(t) << "\n";
    }
}

std::string JsonPair(int a, int b) { return "[" + Pair(a, b) + "]"; }

void PrintJson(const std::vector<DrawnList>& lists, std::ostream& out) {
    out << "{\"lists\": [";
    for (std::size_t l = 0; l < lists.size(); ++l) {
        out << (l ? ",\n  " : "\n  ") << "{\"start\": " << lists[l].start << ", \"primitives\": [";
        const auto& primitives = lists[l].primitives;
        for (std::size_t i = 0; i < primitives.size(); ++i) {
            const drawing::TexturedPrimitive& p = primitives[i];
            out << (i ? ",\n    " : "\n    ") << "{\"command\": " << int{p.command} << ", \"kind\": \"" << NameOf(p.kind)
                << "\", \"depth\": " << p.depth << ", \"page\": " << JsonPair(p.pageX, p.pageY)
                << ", \"clut\": " << (p.hasClut ? JsonPair(p.clutX, p.clutY) : "null") << ", \"texels\": ["
                << p.texels.x << ", " << p.texels.y << ", " << p.texels.w << ", " << p.texels.h
                << "], \"address\": " << p.address << "}";
        }
        out << (primitives.empty() ? "]}" : "\n  ]}");
    }
    out << (lists.empty() ? "]}\n" : "\n]}\n");
}

// Every texture of every list once (double-buffered lists draw the same
// ones), each a region of the get of its depth over the words it takes inside
// the frame buffer, its file NAME.png.
std::vector<RecipeRegion> Regions(const std::vector<DrawnList>& lists) {
    DrawnList all;
    for (const DrawnList& list : lists) all.primitives.insert(all.primitives.end(), list.primitives.begin(), list.primitives.end());
    std::vector<RecipeRegion> regions;
    for (const TextureUse& t : TexturesOf(all)) {
        const int x0 = std::clamp(t.texels.x, 0, kVramWidth), y0 = std::clamp(t.texels.y, 0, kVramHeight);
        const int x1 = std::clamp(t.texels.x + t.texels.w, 0, kVramWidth), y1 = std::clamp(t.texels.y + t.texels.h, 0, kVramHeight);
        if (x1 <= x0 || y1 <= y0) continue;
        RecipeRegion region;
        region.name = "t" + std::to_string(t.depth) + "_" + std::to_string(t.pageX) + "_" + std::to_string(t.pageY);
        if (t.hasClut) region.name += "_p" + std::to_string(t.clutX) + "_" + std::to_string(t.clutY);
        const TransferCommand get = t.depth == 4 ? TransferCommand::ImgGet4 : t.depth == 8 ? TransferCommand::ImgGet8 : TransferCommand::ImgGet15;
        const TransferCommand put = t.depth == 4 ? TransferCommand::ImgPut4 : t.depth == 8 ? TransferCommand::ImgPut8 : TransferCommand::ImgPut15;
        region.get = &InfoOf(get);
        region.put = &InfoOf(put);
        region.usePalette = t.hasClut;
        const int values[RegionFields::kFieldCount] = {t.clutX, t.clutY, x0, y0, x1 - x0, y1 - y0};
        for (int f = 0; f < RegionFields::kFieldCount; ++f) region.fields[f] = std::to_string(values[f]);
        region.file = region.name + ".png";
        regions.push_back(region);
    }
    return regions;
}

void WritePngs(Workspace& images, std::vector<RecipeRegion> regions, const std::string& dir) {
    std::filesystem::create_directories(std::filesystem::u8path(dir));
    std::vector<const RecipeRegion*> selected;
    for (RecipeRegion& region : regions) {
        region.file = (std::filesystem::u8path(dir) / std::filesystem::u8path(region.file)).u8string();
        selected.push_back(&region);
    }
    ExtractRegions(images, selected, [](const RecipeRegion&) {});
}

void WriteRecipe(const std::vector<RecipeRegion>& regions, const std::string& bmp, const std::string& recipePath) {
    // The state as seen from the recipe's folder, so that the recipe moves with it.
    const std::filesystem::path folder = std::filesystem::absolute(std::filesystem::u8path(recipePath)).parent_path();
    const std::string written = std::filesystem::absolute(std::filesystem::u8path(bmp)).lexically_proximate(folder).generic_u8string();
    const std::string text = RecipeText(
        "# Hueloft recipe: the textures the frame drew, one region each, written by\n"
        "#   hueloft textures --recipe\n"
        "# Cut them out with `hueloft extract THIS.toml`, put them back with\n"
        "# `hueloft insert THIS.toml`.\n",
        written, regions);
    ParseRecipe(text, recipePath);  // what insert and extract will read
    const std::unique_ptr<OutputFile> out = CreateOutput(recipePath);
    out->write(text.data(), text.size());
    out->commit();
}

}  // namespace

int RunTextures(const Arguments& args, Console& console) {
    CLI::App app{"", "textures"};
    PairArguments pair;
    pair.addTo(app);
    bool json = false;
    std::string pngDir, recipePath;
    app.add_flag("--json", json, "every textured primitive as JSON");
    app.add_option("--png", pngDir, "write each texture into this folder as a PNG");
    app.add_option("--recipe", recipePath, "write a recipe with a region for each texture");
    ParseArguments(app, args);
    pair.finish(app);
    if (pngDir == "-" || recipePath == "-") throw UsageError("'-' names no stream here");
    try {
        Workspace images;
        pair.load(images);
        const std::vector<DrawnList> lists =
            drawing::DrawnLists(images.origin ? images.origin->ram() : ConstBytes{});
        if (lists.empty())
            throw Failure(pair.bmp + ": holds no drawing list: only a savestate holds the console's memory");
        if (json)
            PrintJson(lists, console.out);
        else
            PrintLines(lists, console.out);
        const std::vector<RecipeRegion> regions = Regions(lists);
        if (!recipePath.empty()) WriteRecipe(regions, pair.bmp, recipePath);
        if (!pngDir.empty()) WritePngs(images, regions, pngDir);
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace hueloft::cli
