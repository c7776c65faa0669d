#pragma once

#include <cstdint>
#include <vector>

#include "image.h"
#include "pixel_codec.h"

namespace hueloft {

// Row-at-a-time access to the picture pair and the scratch image for the
// transfer loops: the same results as reading and writing pixel by pixel
// (outside positions read as the invalid colour and ignore writes), without
// the per-pixel cost on big regions.

// Words of region row r: out[c] = ColorToWord(main(x0 + c, y), state(x0 + c, y)).
void ReadRegionWords(const Image& main, const Image& state, std::int64_t x0, std::int64_t y, std::int64_t count,
                     std::vector<PixelWord>& out);

// Main colours of row y brought to 15-bit precision: out[c] = Quantise15(main(x0 + c, y)).
void ReadQuantisedRow(const Image& main, std::int64_t x0, std::int64_t y, std::int64_t count,
                      std::vector<Colour>& out);

// Writes WordToColor(words[c]) to main and state at (x0 + c, y).
void WriteRegionWords(Image& main, Image& state, std::int64_t x0, std::int64_t y, const PixelWord* words,
                      std::int64_t count);

// Writes colours[c] to image at (x0 + c, y).
void WriteColourRow(Image& image, std::int64_t x0, std::int64_t y, const Colour* colours, std::int64_t count);

// Colours of row y of an image, columns 0 .. count - 1.
void ReadColourRow(const Image& image, std::int64_t y, std::int64_t count, std::vector<Colour>& out);

}  // namespace hueloft
