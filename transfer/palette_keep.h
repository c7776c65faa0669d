#pragma once

// Palette-safe puts. An editor or an optimiser often saves an indexed image
// again with its palette reordered, shortened or changed; its pixels keep
// their colours, only the numbering changes. A put that keeps the palette
// line takes each pixel to the line's entry of its colour instead of writing
// the file's palette into the line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image.h"
#include "pixel_codec.h"
#include "workspace.h"

namespace hueloft {

// How an indexed put with Use Palette treats the palette line: it writes the
// file's palette there (File, the put as it always was), or keeps the line
// and maps each pixel to the entry of its colour (Keep).
enum class PaletteUse { File, Keep };

// The palette line as the puts see it: the main picture's colours at
// (x + i, y), 24 bits (white outside the picture, as the gets write them),
// and the words there.
struct PaletteLine {
    std::vector<Colour> colours;
    std::vector<PixelWord> words;
};
PaletteLine ReadPaletteLine(const Workspace& images, std::int64_t x, std::int64_t y, int entries);

// A pixel of a file whose colour the palette line lacks.
struct MissingColour {
    std::int64_t x = 0, y = 0;
    Colour colour = 0;
    bool transparent = false;  // it needs an entry whose word is 0x0000
};

// What a file's palette is to the line, for the choice between the two uses.
struct PaletteComparison {
    // The file keeps indices and a colour table of its own (an 8-bit indexed
    // image); any other is put with the halftone palette.
    bool indexed = false;
    // The put that writes the file's palette would write the line's own
    // colours: the first `entries` colours of its table (or of the halftone
    // palette) are the line's.
    bool equal = false;
    // The first pixel, row by row, whose colour the line lacks.
    std::optional<MissingColour> missing;
};
PaletteComparison ComparePalette(const Image& file, const PaletteLine& line);

// Where a put lands: its first word in the pair and the indices a word holds
// (2 or 4).
struct PutPlace {
    const Workspace* images = nullptr;
    std::int64_t x = 0, y = 0;
    int indicesPerWord = 2;
};

// The index image of a put that keeps the line: each pixel the grey of the
// line index of its colour. A colour is the line's colour of an entry at 8
// bits a channel, or else the 5-bit levels of an entry's word widened by
// rounding, shifting or shifting with the top bits repeated. Where the line
// holds that colour more than once, a pixel keeps the index the pair holds
// at its place (`place`) when that entry has its colour, else its own index
// in an indexed file when that one has it, else takes the first entry. A
// fully transparent pixel goes likewise among the entries whose word is
// 0x0000. Throws Failure naming `name`, the colour and the pixel when the
// line lacks a colour.
Image KeepLineIndexImage(const Image& file, const PaletteLine& line, const std::string& name,
                         const std::optional<PutPlace>& place = std::nullopt);

// The message for a colour the line lacks.
std::string MissingColourMessage(const std::string& name, const MissingColour& missing);

// "#1F2E3D" for a colour 0x003D2E1F.
std::string ColourText(Colour colour);

}  // namespace hueloft
