#pragma once

// TIMs into and out of the picture pair: a block's words go to, and come
// from, the positions its header names, exactly as words (the state bit
// included), so that a TIM cut and put back leaves the pair as it was.

#include <cstdint>
#include <functional>
#include <optional>

#include "image.h"
#include "tim_file.h"

namespace hueloft {

// Where to put a TIM instead of its own coordinates; each number only when given.
struct TimPlaceOverrides {
    std::optional<std::int64_t> x, y;        // the image block
    std::optional<std::int64_t> palX, palY;  // the first palette row
};

// A block at (x, y) of w x h words, without words yet. Throws TimError naming
// the field when a TIM cannot hold it: a coordinate outside 0 to 65535, a size
// outside 1 to 1024 words by 1 to 512 rows.
TimBlock TimBlockAt(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, const char* block);

// Hears where a block goes (x, y, w, h in words) just before it is written
// there: an undo history keeps what was there.
using BeforeBlock = std::function<void(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h)>;

// Writes the image block at its coordinates (or the overrides) and every
// palette row below the first. Positions outside the pair are left out, as
// every put leaves them.
void PlaceTim(Image& main, Image& state, const Tim& tim, const TimPlaceOverrides& at = {},
              const BeforeBlock& before = {});

// Fills every block of `shape` with the pair's words at the block's
// coordinates, read as every get reads them (outside the pair: 0x7FFF).
void CutTim(const Image& main, const Image& state, Tim& shape);

}  // namespace hueloft
