#pragma once

#include <array>
#include <cstdint>

#include "image.h"

namespace hueloft {

// The 256 colours an image gets when it is set to the 8-bit indexed format:
// a 6x6x6 colour cube (levels 0, 51, ..., 255; entry 0 black, entry 215 white)
// followed by 40 greys between the cube's grey levels.
const std::array<Colour, 256>& HalftonePalette();

// Index of the halftone entry nearest to a colour by squared RGB distance, ties
// to the lowest index. Constant time: the cube is searched channel by channel
// and the greys through a table over r + g + b.
std::uint8_t NearestHalftoneIndex(Colour colour);
std::uint8_t NearestHalftoneIndexRgb(unsigned red, unsigned green, unsigned blue);

}  // namespace hueloft
