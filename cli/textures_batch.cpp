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
using drawing::WordRect;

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
        const std::size_t n = list.primitives.size();
        if (n == 0)
            out << "list at " << Hex(list.start) << ": no textured primitives\n";
        else if (grouped)
            out << "list at " << Hex(list.start) << ": " << n << (n == 1 ? " textured primitive\n" : " textured primitives\n");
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

std::string NameOf(const TextureUse& t) {
    std::string name = "t" + std::to_string(t.depth) + "_" + std::to_string(t.pageX) + "_" + std::to_string(t.pageY);
    if (t.hasClut) name += "_p" + std::to_string(t.clutX) + "_" + std::to_string(t.clutY);
    return name;
}

// The words a texture takes inside the frame buffer; empty for none.
WordRect Inside(const WordRect& r) {
    const int x0 = std::clamp(r.x, 0, kVramWidth), y0 = std::clamp(r.y, 0, kVramHeight);
    const int x1 = std::clamp(r.x + r.w, 0, kVramWidth), y1 = std::clamp(r.y + r.h, 0, kVramHeight);
    return x1 <= x0 || y1 <= y0 ? WordRect{} : WordRect{x0, y0, x1 - x0, y1 - y0};
}

bool Overlap(const WordRect& a, const WordRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

WordRect Union(const WordRect& a, const WordRect& b) {
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x + a.w, b.x + b.w) - x0, std::max(a.y + a.h, b.y + b.h) - y0};
}

// A region of the get of the texture's depth over `words`, through its
// palette line, its file NAME.png.
RecipeRegion RegionOf(const TextureUse& t, const WordRect& words) {
    RecipeRegion region;
    region.name = NameOf(t);
    const TransferCommand get = t.depth == 4 ? TransferCommand::ImgGet4 : t.depth == 8 ? TransferCommand::ImgGet8 : TransferCommand::ImgGet15;
    const TransferCommand put = t.depth == 4 ? TransferCommand::ImgPut4 : t.depth == 8 ? TransferCommand::ImgPut8 : TransferCommand::ImgPut15;
    region.get = &InfoOf(get);
    region.put = &InfoOf(put);
    region.usePalette = t.hasClut;
    const int values[RegionFields::kFieldCount] = {t.clutX, t.clutY, words.x, words.y, words.w, words.h};
    for (int f = 0; f < RegionFields::kFieldCount; ++f) region.fields[f] = std::to_string(values[f]);
    region.file = region.name + ".png";
    return region;
}

// Every texture of every list once (double-buffered lists draw the same
// ones), through each palette line it was drawn with: what --png writes.
std::vector<TextureUse> AllTextures(const std::vector<DrawnList>& lists) {
    DrawnList all;
    for (const DrawnList& list : lists) all.primitives.insert(all.primitives.end(), list.primitives.begin(), list.primitives.end());
    std::vector<TextureUse> uses;
    for (TextureUse t : TexturesOf(all)) {
        t.texels = Inside(t.texels);
        if (t.texels.w > 0) uses.push_back(t);
    }
    return uses;
}

std::vector<RecipeRegion> PngRegions(const std::vector<DrawnList>& lists) {
    std::vector<RecipeRegion> regions;
    for (const TextureUse& t : AllTextures(lists)) regions.push_back(RegionOf(t, t.texels));
    return regions;
}

// The recipe's regions never overlap: a put of one would write its words
// over an edit made in the other's file. Textures of one depth whose words
// overlap (one texture through several palette lines, or pages that share
// words) become one region around all of them, through the palette line
// drawn most; a texture of another depth on words a region already holds is
// left out. The comments above each region name what it stands for.
std::vector<RecipeRegion> RecipeRegions(const std::vector<DrawnList>& lists) {
    struct Group {
        std::vector<TextureUse> members;  // in order of first use
        WordRect words;
        std::vector<TextureUse> leftOut;
    };
    // With Use Palette the get and the put take an odd width one word wider.
    const auto taken = [](const TextureUse& t) {
        WordRect r = t.texels;
        if (t.hasClut && r.w % 2 != 0 && r.x + r.w < kVramWidth) ++r.w;
        return r;
    };
    std::vector<Group> groups;
    for (const TextureUse& t : AllTextures(lists)) groups.push_back({{t}, taken(t), {}});
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < groups.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < groups.size() && !merged; ++j) {
                if (groups[i].members[0].depth != groups[j].members[0].depth || !Overlap(groups[i].words, groups[j].words))
                    continue;
                groups[i].words = Union(groups[i].words, groups[j].words);
                groups[i].members.insert(groups[i].members.end(), groups[j].members.begin(), groups[j].members.end());
                groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
            }
    }
    std::vector<Group> kept;
    for (Group& g : groups) {
        auto holder = std::find_if(kept.begin(), kept.end(), [&](const Group& k) { return Overlap(k.words, g.words); });
        if (holder == kept.end())
            kept.push_back(std::move(g));
        else
            holder->leftOut.insert(holder->leftOut.end(), g.members.begin(), g.members.end());
    }
    std::vector<RecipeRegion> regions;
    for (const Group& g : kept) {
        const auto chosen = std::max_element(g.members.begin(), g.members.end(), [](const TextureUse& a, const TextureUse& b) {
            return a.primitives < b.primitives;  // the first of the most drawn
        });
        RecipeRegion region = RegionOf(*chosen, g.words);
        if (g.members.size() > 1) {
            region.note = "# One region for these textures, whose words overlap; its file shows them\n"
                          "# through the palette line drawn most, and insert writes only that line:\n";
            for (const TextureUse& t : g.members) region.note += "#   " + NameOf(t) + ": " + Line(t) + "\n";
        }
        if (!g.leftOut.empty()) {
            region.note += "# Left out, as their words lie in this region (a region of their own would\n"
                           "# write over an edit made in this one):\n";
            for (const TextureUse& t : g.leftOut) region.note += "#   " + NameOf(t) + ": " + Line(t) + "\n";
        }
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
    // Made as --png makes its folder: extract writes the files beside the recipe.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw Failure(folder.u8string() + ": cannot make the folder (" + error.message() + ")");
    const std::string written = std::filesystem::absolute(std::filesystem::u8path(bmp)).lexically_proximate(folder).generic_u8string();
    const std::string text = RecipeText(
        "# Hueloft recipe: the textures the frame drew, one region each (textures whose\n"
        "# words overlap share one), written by\n"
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
        if (!recipePath.empty()) WriteRecipe(RecipeRegions(lists), pair.bmp, recipePath);
        if (!pngDir.empty()) WritePngs(images, PngRegions(lists), pngDir);
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace hueloft::cli
