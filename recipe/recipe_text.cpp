/*
 * Produces recipe text that ParseRecipe reads back. StarterRecipe returns a commented template
 * with only bmp set. RecipeText writes a heading, the bmp line, and one [[region]] table per
 * region, each preceded by the region's note. Strings go through Quoted, so quotes and backslashes
 * in names and paths survive the round trip.
 */
#include "recipe.h"

// Writing a recipe: the starter and the text of a list of regions.

namespace hueloft {

namespace {

// A TOML basic string.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // Only '"' and '\\' get a backslash: a\b"c becomes "a\\b\"c".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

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

// The heading is placed first as given, so it must already be valid TOML, such as comment lines.
std::string RecipeText(const std::string& heading, const std::string& bmpAsWritten,
                       const std::vector<RecipeRegion>& regions) {
    std::string text = heading + "\nbmp = " + Quoted(bmpAsWritten) + "\n";
    for (const RecipeRegion& region : regions) {
        text += "\n" + region.note + "[[region]]\nname = " + Quoted(region.name) + "\ncommand = " + Quoted(region.getName()) + "\n";
        const bool palette = region.get && region.get->palette;
        for (int f = 0; f < RegionFields::kFieldCount; ++f) {
            const auto field = static_cast<RegionFields::Field>(f);
            const bool palField = field == RegionFields::PalX || field == RegionFields::PalY;
            // The choice of fields mirrors the keys ReadRegion allows. tim-put gets no fields,
            // palette gets only pal-x and pal-y, and image gets their pixel fields, plus pal-x and
            // pal-y when use-palette is set. Writing any other key would make the text fail to
            // parse.
            if (region.timPut || (palField && !palette && !region.usePalette) || (!palField && palette)) continue;
            text += std::string(RegionFields::Name(field)) + " = " + region.fields[f] + "\n";
        }
        if (region.usePalette) text += "use-palette = true\n";
        // Only keep is written; any other palette value leaves the key out.
        if (region.palette == PaletteUse::Keep) text += "palette = \"keep\"\n";
        text += "file = " + Quoted(region.file) + "\n";
    }
    return text;
}

}  // namespace hueloft
