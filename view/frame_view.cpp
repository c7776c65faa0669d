/*
 * Turns a region of the main and state pictures into rows of 0xFFRRGGBB view pixels, read in one
 * of five ways. StepOf fixes how many view columns each group of positions covers. ViewWidthOf,
 * positionOfColumn and render all take their arithmetic from it, so a new mode needs a case in
 * each switch. The constructor fills the 256-entry index colour table and, with a palette in modes
 * 8 and 4, the table of indices whose palette word is zero. markTransparent then decides, at
 * render time, whether those entries and zero words lose their alpha.
 */
#include "frame_view.h"

#include <algorithm>
#include <vector>

#include "pixel_codec.h"
#include "region_rows.h"

namespace hueloft {

namespace {

// The alpha byte ORed into every shown colour; a pixel marked transparent has it cleared, so it
// reads as 0x00RRGGBB.
constexpr std::uint32_t kOpaque = 0xFF000000u;

// A colour value (0x00BBGGRR) as an opaque 0xFFRRGGBB word.
std::uint32_t Argb(Colour c) { return kOpaque | Image::ColourToWord(c & 0x00FFFFFFu); }

}  // namespace

// Tries each mode's name in turn, so only the exact strings ViewModeName returns are accepted;
// anything else, including another letter case, gives nullopt.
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
    // Reached only by a value outside the enumerators, which falls back to the mode 15 name.
    return "15";
}

ModeStep StepOf(ViewMode mode) {
    switch (mode) {
        case ViewMode::Index8: return {2, 1};
        case ViewMode::Index4: return {4, 1};
        case ViewMode::Packed24: return {2, 3};
        // Colour15 and State leave the switch and share the one-to-one step below.
        case ViewMode::Colour15:
        case ViewMode::State: break;
    }
    return {1, 1};
}

std::int64_t ViewWidthOf(ViewMode mode, std::int64_t w) {
    if (w <= 0) return 0;
    const ModeStep step = StepOf(mode);
    // Example: mode 24 with w = 10 gives 10 / 3 * 2 = 6 columns, the tenth position dropped; mode
    // 4 with w = 10 gives 40.
    return w / step.words * step.viewPixels;  // 24: whole groups of three only
}

FrameView::FrameView(const Image& main, const Image& state, ViewMode mode, ViewRegion region, ViewPalette palette)
    : main_(main), state_(state), mode_(mode), region_(region) {
    width_ = ViewWidthOf(mode, region.w);
    height_ = std::max<std::int64_t>(region.h, 0);
    // In mode 4 a step of 17 spreads the 16 indices over the whole grey range (index 15 gives
    // 255); the min only caps indices 16 to 255, which a 4-bit value never produces.
    const int greyStep = mode == ViewMode::Index4 ? 17 : 1;
    for (int i = 0; i < 256; ++i) {
        // The colour table of the extracted file takes the main picture's
        // colour unchanged; outside the picture it reads as white.
        indexColours_[i] = palette.use ? Argb(main.pixel(palette.x + i, palette.y))
                                       : Argb(GreyColour(std::min(i * greyStep, 255)));
    }
    // The clear flags are read only in modes 8 and 4, so they are filled only there; elsewhere
    // they keep their false initial values.
    if (palette.use && (mode == ViewMode::Index8 || mode == ViewMode::Index4)) {
        std::vector<PixelWord> line;
        ReadRegionWords(main, state, palette.x, palette.y, 256, line);
        // The whole 256-word line is read even in mode 4, where only the first 16 entries are ever
        // looked up.
        for (int i = 0; i < 256; ++i) indexClear_[i] = line[static_cast<std::size_t>(i)] == 0;
    }
}

// Example: mode 24 with vx = 5 gives 5 / 2 * 3 = 6, the first word of the third group; mode 4 with
// vx = 7 gives position 1.
std::int64_t FrameView::positionOfColumn(std::int64_t vx) const {
    const ModeStep step = StepOf(mode_);
    return vx / step.viewPixels * step.words;
}

void FrameView::StateRow(std::int64_t x0, std::int64_t y, std::int64_t count, std::uint32_t* row) const {
    // Only the state picture decides: any colour but black sets the bit, and
    // outside the picture it is clear.
    std::fill_n(row, count, kOpaque);
    if (y < 0 || y >= state_.height()) return;
    // Clips the columns to the picture: with x0 = -3, lo is 3 and columns 0 to 2 stay black.
    const std::int64_t lo = std::max<std::int64_t>(0, -x0), hi = std::min(count, state_.width() - x0);
    // Images not held as direct rows go pixel by pixel through pixel(); direct storage reads the
    // row words at once.
    if (state_.storage() != Image::Storage::Direct) {
        for (std::int64_t c = lo; c < hi; ++c)
            if (state_.pixel(x0 + c, y) & 0x00FFFFFFu) row[c] = 0xFFFFFFFFu;
        return;
    }
    // The pointer is indexed only from lo to hi, so only words inside the row are read.
    const std::uint32_t* in = state_.directRow(y) + x0;
    for (std::int64_t c = lo; c < hi; ++c) row[c] = (in[c] & 0x00FFFFFFu) ? 0xFFFFFFFFu : kOpaque;
}

void FrameView::render(std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h, std::uint32_t* out,
                       std::ptrdiff_t stride) const {
    // An empty request draws nothing and leaves `out` untouched.
    if (w <= 0 || h <= 0) return;
    const ModeStep step = StepOf(mode_);
    // Whole units (a word, or a group of three in mode 24) are rendered into
    // one row and the part asked for is copied out, so the loops below never
    // divide per pixel.
    const std::int64_t firstUnit = x0 / step.viewPixels;
    // Example: mode 4 with x0 = 6 and w = 5 gives firstUnit 1, last unit 10 / 4 = 2, so units 2,
    // positions 2 and skip 2; eight pixels are rendered and five are copied out.
    const std::int64_t units = (x0 + w - 1) / step.viewPixels - firstUnit + 1;
    // The region's origin is added here, so the words are read at frame buffer positions while x0
    // and y0 stay relative to the view.
    const std::int64_t firstPosition = region_.x + firstUnit * step.words;
    const std::int64_t positions = units * step.words;
    const std::int64_t skip = x0 - firstUnit * step.viewPixels;
    std::vector<PixelWord> words;
    std::vector<Colour> colours;
    // Sized once for the widest row and reused for every row.
    std::vector<std::uint32_t> whole(static_cast<std::size_t>(units * step.viewPixels));
    for (std::int64_t r = 0; r < h; ++r) {
        const std::int64_t y = region_.y + y0 + r;
        std::uint32_t* row = whole.data();
        switch (mode_) {
            case ViewMode::Colour15:
                // Transparency needs the state bit, so the words come through ReadRegionWords;
                // otherwise ReadQuantisedRow gives the main colours alone.
                if (transparent_) {
                    // The word tells: its colour and a clear state bit.
                    ReadRegionWords(main_, state_, firstPosition, y, positions, words);
                    for (std::int64_t c = 0; c < positions; ++c) {
                        const PixelWord word = words[static_cast<std::size_t>(c)];
                        // A zero word becomes 0, black with alpha 0.
                        row[c] = word == 0 ? 0u : Argb(WordToColor(word).main);
                    }
                    break;
                }
                ReadQuantisedRow(main_, firstPosition, y, positions, colours);
                for (std::int64_t c = 0; c < positions; ++c) row[c] = Argb(colours[static_cast<std::size_t>(c)]);
                break;
            case ViewMode::State:
                StateRow(firstPosition, y, positions, row);
                break;
            case ViewMode::Index8:
                ReadRegionWords(main_, state_, firstPosition, y, positions, words);
                // The low byte lands in the left pixel.
                for (std::int64_t u = 0; u < units; ++u) {
                    const PixelWord word = words[static_cast<std::size_t>(u)];
                    row[2 * u] = indexColour(LowByte(word));
                    row[2 * u + 1] = indexColour(HighByte(word));
                }
                break;
            case ViewMode::Index4:
                ReadRegionWords(main_, state_, firstPosition, y, positions, words);
                for (std::int64_t u = 0; u < units; ++u) {
                    const PixelWord word = words[static_cast<std::size_t>(u)];
                    // Bits 0 to 3 give the leftmost pixel, bits 12 to 15 the rightmost.
                    for (int k = 0; k < 4; ++k) row[4 * u + k] = indexColour((word >> (4 * k)) & 15);
                }
                break;
            case ViewMode::Packed24:
                ReadRegionWords(main_, state_, firstPosition, y, positions, words);
                // Six bytes, two colours of red, green and blue each.
                for (std::int64_t u = 0; u < units; ++u) {
                    // Example: words 0x2211, 0x4433 and 0x6655 give pixel colours 0x112233 and
                    // 0x445566.
                    const PixelWord* g = words.data() + 3 * u;
                    const std::uint32_t w0 = g[0], w1 = g[1], w2 = g[2];
                    row[2 * u] = kOpaque | (w0 & 0xFF) << 16 | (w0 >> 8) << 8 | (w1 & 0xFF);
                    row[2 * u + 1] = kOpaque | (w1 >> 8) << 16 | (w2 & 0xFF) << 8 | (w2 >> 8);
                }
                // Only three zero bytes make exactly kOpaque, so only those pixels lose their
                // alpha.
                if (transparent_)
                    for (std::int64_t c = 0; c < 2 * units; ++c)
                        if (row[c] == kOpaque) row[c] = 0;
                break;
        }
        // The skip drops the leading pixels of the first unit that lie left of x0.
        std::copy_n(row + skip, w, out + r * stride);
    }
}

}  // namespace hueloft
