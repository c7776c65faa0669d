#pragma once

// What the frame drew, laid over the view of the frame buffer: each texture
// the drawing lists took (a depth, a page and the words its primitives
// sample) with the palette lines drawn through it, the palette lines' words,
// what lies under a position, and which palette lines were used on a
// rectangle. Positions are frame buffer words, as the region fields hold them.
// No Qt: the window draws these rectangles and its tests check them here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame_view.h"
#include "textures.h"

namespace hueloft {

// How many primitives of each list drew something, in the order of the
// lists, where more than one list did (empty where one list drew them all):
// `textures` counts by list, so the window shows the counts as it does.
using ListCounts = std::vector<int>;

// "3 primitives", or by list "340 + 315 primitives".
std::string PrimitivesText(int primitives, const ListCounts& byList);

// A palette line and how many primitives were drawn through it.
struct DrawnPalette {
    int x = 0, y = 0;
    int primitives = 0;
    ListCounts byList = {};
    bool operator==(const DrawnPalette& o) const {
        return x == o.x && y == o.y && primitives == o.primitives && byList == o.byList;
    }
};

// One texture of the frame: primitives of one depth and page that sampled
// the same words, with every palette line they went through in order of
// first use (none at 15 bits).
struct DrawnTexture {
    int depth = 4;
    int pageX = 0, pageY = 0;
    drawing::WordRect texels;  // as drawn: it may reach past the frame buffer
    std::vector<DrawnPalette> palettes;
    int primitives = 0;
    ListCounts byList = {};
};

// The words of a palette line a depth reads: 16 at 4 bits, 256 at 8.
struct PaletteSpan {
    int x = 0, y = 0, w = 0;
    int depth = 4;
    int primitives = 0;
    ListCounts byList = {};
};

// A texture and one of its palette lines (an index into its palettes), and
// that line with the primitives drawn through it on the texel picked.
struct DrawnPick {
    std::size_t texture = 0;
    std::size_t palette = 0;
    DrawnPalette line;
    bool operator==(const DrawnPick& o) const { return texture == o.texture && palette == o.palette && line == o.line; }
};

// What selecting a texture through one of its palettes writes: the region
// (the texture's words inside the frame buffer), the depth that reads it and
// the palette line (usePalette false at 15 bits).
struct DrawnChoice {
    int depth = 4;
    drawing::WordRect region;
    bool usePalette = false;
    int palX = 0, palY = 0;
};

class DrawnOverlay {
public:
    DrawnOverlay() = default;
    // The textures of every list together: double-buffered lists draw the
    // same ones, which then count once per list.
    explicit DrawnOverlay(const std::vector<drawing::DrawnList>& lists);

    bool empty() const { return textures_.empty(); }
    const std::vector<DrawnTexture>& textures() const { return textures_; }
    const std::vector<PaletteSpan>& paletteSpans() const { return spans_; }

    // The texture whose words hold position (x, y); of several, the smallest
    // (the one a pointer can reach nowhere else).
    std::optional<std::size_t> textureAt(std::int64_t x, std::int64_t y) const;
    // The palette line whose words hold position (x, y).
    std::optional<std::size_t> paletteAt(std::int64_t x, std::int64_t y) const;

    // What a click at position (x, y) may select: for each palette line
    // any primitive of the depth of textureAt(x, y) used on that texel (as
    // palettesWithin gives them for it), the smallest texture holding the
    // texel drawn through that line; the texture alone where it has no
    // palette. Empty where the frame drew nothing.
    std::vector<DrawnPick> picksAt(std::int64_t x, std::int64_t y) const;
    // Those lines.
    std::vector<DrawnPalette> palettesAt(std::int64_t x, std::int64_t y) const;

    // The palette lines the primitives of `depth` (4 or 8) used on texels
    // overlapping `region`, most used first (then in order of first use).
    std::vector<DrawnPalette> palettesWithin(const drawing::WordRect& region, int depth) const;

    // The status line's words for position (x, y): "texture 4-bit page
    // (640, 0) palette (0, 490), 12 primitives" naming every line of
    // palettesAt, with the primitives drawn on that texel; or the palette
    // line there; empty where the frame drew nothing.
    std::string describeAt(std::int64_t x, std::int64_t y) const;

private:
    // The primitives of `depth` with a palette line on texels overlapping
    // `region`, by line in order of first use, counted in every list.
    std::vector<DrawnPalette> linesOn(const drawing::WordRect& region, int depth) const;

    std::vector<drawing::TexturedPrimitive> primitives_;
    std::vector<std::size_t> listOf_;  // the list each primitive came from
    std::size_t lists_ = 0;
    std::vector<DrawnTexture> textures_;
    std::vector<PaletteSpan> spans_;
};

// The choice of texture `t` through its palette `palette` (ignored at 15
// bits), the region cut to a frame buffer `width` x `height` words; none
// where no word of it lies inside.
std::optional<DrawnChoice> ChoiceOf(const DrawnTexture& t, std::size_t palette, std::int64_t width,
                                    std::int64_t height);

// The overlay drawn: a frame of one pixel in the depth's colour just outside
// each texture and each palette line's words, and a dark one outside that,
// so that one of the two stands out on any picture. The window and `render`
// draw the same frames.
struct DrawnMark {
    double x = 0, y = 0, w = 0, h = 0;  // view pixels of the whole frame buffer
    std::uint32_t rgb = 0;              // 0xRRGGBB
};
std::vector<DrawnMark> DrawnMarks(const DrawnOverlay& overlay, ViewMode mode);
// 4 bits cyan, 8 bits green, 15 bits orange; 0xRRGGBB.
std::uint32_t DrawnColour(int depth);
inline constexpr std::uint32_t kDrawnDark = 0x181818;

// The screen pixels a mark frames at `zoom`, the view shown from pixel
// (left, top) of the zoomed frame buffer on.
struct PixelRect {
    std::int64_t x = 0, y = 0, w = 0, h = 0;
};
PixelRect ZoomedRect(const DrawnMark& mark, int zoom, std::int64_t left, std::int64_t top);

// Draws the marks' frames into `width` x `height` pixels (0xRRGGBB words,
// rows `stride` words apart) showing the zoomed view from (left, top) on.
void DrawMarks(const std::vector<DrawnMark>& marks, int zoom, std::int64_t left, std::int64_t top,
               std::uint32_t* pixels, std::int64_t width, std::int64_t height, std::ptrdiff_t stride);

// "4-bit page (640, 0)" and "palette (0, 490)".
std::string TextureName(const DrawnTexture& t);
std::string PaletteName(int x, int y);

}  // namespace hueloft
