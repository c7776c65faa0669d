#pragma once

// The view of the frame buffer: a region of the picture pair shown in one of
// the interpretations the transfer commands know, pixel for pixel as the get
// commands write them. The window draws it and `hueloft render` saves it.

#include <cstdint>
#include <optional>
#include <string_view>

#include "image.h"

namespace hueloft {

enum class ViewMode { Colour15, Index8, Index4, Packed24, State };

// "15", "8", "4", "24", "state".
std::optional<ViewMode> ParseViewMode(std::string_view name);
std::string_view ViewModeName(ViewMode mode);

// How view columns and frame-buffer positions line up: `viewPixels` view
// columns show `words` positions (15 and state: 1 to 1, 8: 2 to 1, 4: 4 to 1,
// 24: 2 to 3).
struct ModeStep {
    int viewPixels;
    int words;
};
ModeStep StepOf(ViewMode mode);

// View width of a region W positions wide: W, 2W, 4W, 2 (W div 3) or W; none
// for a W of 0 or below.
std::int64_t ViewWidthOf(ViewMode mode, std::int64_t w);

// Region of the frame buffer, in positions.
struct ViewRegion {
    std::int64_t x = 0, y = 0, w = 0, h = 0;
};

// Index colours: grey i (mode 8) or 17 i (mode 4), or with Use Palette the
// main picture's colour at (x + i, y) unchanged (white outside the picture).
struct ViewPalette {
    bool use = false;
    std::int64_t x = 0, y = 0;
};

class FrameView {
public:
    FrameView(const Image& main, const Image& state, ViewMode mode, ViewRegion region, ViewPalette palette = {});

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    ViewMode mode() const { return mode_; }
    const ViewRegion& region() const { return region_; }

    // Marks the pixels the console takes as transparent, as the gets with
    // alpha mark them: in mode 15 those whose word is 0x0000, in modes 8 and
    // 4 with the palette line's colours those of an entry whose word is
    // 0x0000, in mode 24 those of three zero bytes. Nothing in mode State, or
    // in modes 8 and 4 in grey.
    void markTransparent(bool on) { transparent_ = on; }

    // View pixels [x0, x0 + w) x [y0, y0 + h) as 0xFFRRGGBB words (opaque
    // ARGB, as Qt's RGB32 images hold them; with markTransparent, alpha 0
    // where transparent), rows `stride` words apart. The part must lie inside
    // the view.
    void render(std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h, std::uint32_t* out,
                std::ptrdiff_t stride) const;

    // The position (relative to the region) whose word view column vx shows:
    // the first of the three words for mode 24.
    std::int64_t positionOfColumn(std::int64_t vx) const;

private:
    void StateRow(std::int64_t x0, std::int64_t y, std::int64_t count, std::uint32_t* row) const;
    std::uint32_t indexColour(int index) const {
        return transparent_ && indexClear_[index] ? indexColours_[index] & 0x00FFFFFFu : indexColours_[index];
    }

    const Image& main_;
    const Image& state_;
    ViewMode mode_;
    ViewRegion region_;
    std::int64_t width_ = 0, height_ = 0;
    std::uint32_t indexColours_[256];  // 0xFFRRGGBB of each index in modes 8 and 4
    bool indexClear_[256] = {};        // the palette line's word of the index is 0x0000
    bool transparent_ = false;
};

}  // namespace hueloft
