#include "frame_view.h"

#include <algorithm>
#include <vector>

#include "pixel_codec.h"
#include "region_rows.h"

namespace hueloft {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// A colour value (0x00BBGGRR) as an opaque 0xFFRRGGBB word.
std::uint32_t Argb(Colour c) { return kOpaque | Image::ColourToWord(c & 0x00FFFFFFu); }

}  // namespace

std::optional<ViewMode> ParseViewMode(std::string_view name) {
    for (ViewMode mode : {ViewMode::Colour15, ViewMode::Index8, ViewMode::Index4, ViewMode::Packed24, ViewMode::State})
        if (ViewModeName(mode) == name) return mode;
    return std::nullopt;
}

std::string_view ViewModeName(ViewMode mode) {
    switch (mode) {
        case ViewMode::Colour15: return "15";
        case ViewMode::Index8: return "8";
        case ViewMode::Index4: return "4";
        case ViewMode::Packed24: return "24";
        case ViewMode::State: return "state";
    }
    return "15";
}

ModeStep StepOf(ViewMode mode) {
    switch (mode) {
        case ViewMode::Index8: return {2, 1};
        case ViewMode::Index4: return {4, 1};
        case ViewMode::Packed24: return {2, 3};
        case ViewMode::Colour15:
        case ViewMode::State: break;
    }
    return {1, 1};
}

std::int64_t ViewWidthOf(ViewMode mode, std::int64_t w) {
    if (w <= 0) return 0;
    const ModeStep step = StepOf(mode);
    return w / step.words * step.viewPixels;  // 24: whole groups of three only
}

FrameView::FrameView(const Image& main, const Image& state, ViewMode mode, ViewRegion region, ViewPalette palette)
    : main_(main), state_(state), mode_(mode), region_(region) {
    width_ = ViewWidthOf(mode, region.w);
    height_ = std::max<std::int64_t>(region.h, 0);
    const int greyStep = mode == ViewMode::Index4 ? 17 : 1;
    for (int i = 0; i < 256; ++i) {
        // The colour table of the extracted file takes the main picture's
        // colour unchanged; outside the picture it reads as white.
        indexColours_[i] = palette.use ? Argb(main.pixel(palette.x + i, palette.y))
                                       : Argb(GreyColour(std::min(i * greyStep, 255)));
    }
}

std::int64_t FrameView::positionOfColumn(std::int64_t vx) const {
    const ModeStep step = StepOf(mode_);
    return vx / step.viewPixels * step.words;
}

void FrameView::render(std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h, std::uint32_t* out,
                       std::ptrdiff_t stride) const {
    if (w <= 0 || h <= 0) return;
    const ModeStep step = StepOf(mode_);
    // The positions this part of a row shows: whole words (or groups of three).
    const std::int64_t firstUnit = x0 / step.viewPixels;
    const std::int64_t lastUnit = (x0 + w - 1) / step.viewPixels;
    const std::int64_t firstPosition = region_.x + firstUnit * step.words;
    const std::int64_t positions = (lastUnit - firstUnit + 1) * step.words;
    std::vector<PixelWord> words;
    std::vector<Colour> colours;
    for (std::int64_t r = 0; r < h; ++r) {
        std::uint32_t* row = out + r * stride;
        const std::int64_t y = region_.y + y0 + r;
        if (mode_ == ViewMode::Colour15) {
            ReadQuantisedRow(main_, firstPosition, y, positions, colours);
            for (std::int64_t c = 0; c < w; ++c) row[c] = Argb(colours[static_cast<std::size_t>(c)]);
            continue;
        }
        ReadRegionWords(main_, state_, firstPosition, y, positions, words);
        switch (mode_) {
            case ViewMode::State:
                for (std::int64_t c = 0; c < w; ++c) row[c] = words[c] & 0x8000 ? 0xFFFFFFFFu : kOpaque;
                break;
            case ViewMode::Index8:
                for (std::int64_t c = 0; c < w; ++c) {
                    const std::int64_t vx = x0 + c;
                    const PixelWord word = words[static_cast<std::size_t>(vx / 2 - firstUnit)];
                    // The low byte lands in the left pixel.
                    row[c] = indexColours_[vx % 2 ? HighByte(word) : LowByte(word)];
                }
                break;
            case ViewMode::Index4:
                for (std::int64_t c = 0; c < w; ++c) {
                    const std::int64_t vx = x0 + c;
                    const PixelWord word = words[static_cast<std::size_t>(vx / 4 - firstUnit)];
                    row[c] = indexColours_[(word >> (4 * (vx % 4))) & 15];
                }
                break;
            case ViewMode::Packed24:
                for (std::int64_t c = 0; c < w; ++c) {
                    const std::int64_t vx = x0 + c;
                    const std::size_t g = static_cast<std::size_t>(3 * (vx / 2 - firstUnit));
                    const TrueColourPair ab = WordsToTrueColor(words[g], words[g + 1], words[g + 2]);
                    row[c] = Argb(vx % 2 ? ab.b : ab.a);
                }
                break;
            case ViewMode::Colour15:
                break;
        }
    }
}

}  // namespace hueloft
