#include "tim_placement.h"

#include <vector>

#include "region_rows.h"

namespace hueloft {

namespace {

void PlaceBlock(Image& main, Image& state, const TimBlock& block, std::int64_t x, std::int64_t y) {
    for (std::int64_t r = 0; r < block.h; ++r)
        WriteRegionWords(main, state, x, y + r, block.words.data() + r * block.w, block.w);
}

void CutBlock(const Image& main, const Image& state, TimBlock& block) {
    block.words.resize(std::size_t{block.w} * block.h);
    std::vector<PixelWord> row;
    for (std::int64_t r = 0; r < block.h; ++r) {
        ReadRegionWords(main, state, block.x, block.y + r, block.w, row);
        std::copy(row.begin(), row.end(), block.words.begin() + r * block.w);
    }
}

}  // namespace

TimBlock TimBlockAt(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, const char* block) {
    const std::string name(block);
    auto coordinate = [&](std::int64_t v, const char* field) {
        if (v < 0 || v > 0xFFFF)
            throw TimError(name + " " + field + " = " + std::to_string(v) + " is no TIM coordinate (0 to 65535)");
        return static_cast<std::uint16_t>(v);
    };
    auto extent = [&](std::int64_t v, const char* field, std::int64_t most, const char* unit) {
        if (v < 1 || v > most)
            throw TimError(name + " " + field + " = " + std::to_string(v) + " is outside the TIM sizes (1 to " +
                           std::to_string(most) + " " + unit + ")");
        return static_cast<std::uint16_t>(v);
    };
    TimBlock result;
    result.x = coordinate(x, "x");
    result.y = coordinate(y, "y");
    result.w = extent(w, "w", kTimMaxWidth, "words");
    result.h = extent(h, "h", kTimMaxHeight, "rows");
    return result;
}

void PlaceTim(Image& main, Image& state, const Tim& tim, const TimPlaceOverrides& at, const BeforeBlock& before) {
    auto place = [&](const TimBlock& block, std::int64_t x, std::int64_t y) {
        if (block.w == 0) return;  // the image of a TIM of palettes only
        if (before) before(x, y, block.w, block.h);
        PlaceBlock(main, state, block, x, y);
    };
    place(tim.image, at.x.value_or(tim.image.x), at.y.value_or(tim.image.y));
    if (tim.palette) place(*tim.palette, at.palX.value_or(tim.palette->x), at.palY.value_or(tim.palette->y));
}

void CutTim(const Image& main, const Image& state, Tim& shape) {
    CutBlock(main, state, shape.image);
    if (shape.palette) CutBlock(main, state, *shape.palette);
}

}  // namespace hueloft
