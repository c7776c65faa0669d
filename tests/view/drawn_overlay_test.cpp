#include "drawn_overlay.h"

#include <gtest/gtest.h>

#include "drawn_frame.h"

namespace hueloft {
namespace {

using drawing::WordRect;
using testing::DrawnFrame;

WordRect RectOf(const int (&r)[4]) { return {r[0], r[1], r[2], r[3]}; }

class DrawnOverlayTest : public ::testing::Test {
protected:
    DrawnFrame frame;
    DrawnOverlay overlay{drawing::DrawnLists({frame.ram.bytes.data(), frame.ram.bytes.size()})};
};

// The quad drawn through two palettes is one texture with both lines; the
// sprite inside it, of another palette and rectangle, one of its own.
TEST_F(DrawnOverlayTest, OneTexturePerDepthPageAndWordsWithItsPalettes) {
    const std::vector<DrawnTexture>& t = overlay.textures();
    ASSERT_EQ(t.size(), 4u);
    struct Expected {
        int depth, pageX, pageY;
        WordRect texels;
        std::vector<DrawnPalette> palettes;
        int primitives;
    } const expected[] = {
        {4, 640, 0, RectOf(DrawnFrame::kQuad), {{0, 490, 2}, {0, 491, 1}}, 3},
        {4, 640, 0, RectOf(DrawnFrame::kSprite), {{32, 492, 1}}, 1},
        {8, 512, 256, RectOf(DrawnFrame::kRectangle), {{16, 491, 1}}, 1},
        {15, 768, 0, RectOf(DrawnFrame::kTriangle), {}, 1},
    };
    for (std::size_t i = 0; i < t.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t[i].depth, expected[i].depth);
        EXPECT_EQ(t[i].pageX, expected[i].pageX);
        EXPECT_EQ(t[i].pageY, expected[i].pageY);
        EXPECT_EQ(t[i].texels, expected[i].texels);
        EXPECT_EQ(t[i].palettes, expected[i].palettes);
        EXPECT_EQ(t[i].primitives, expected[i].primitives);
    }
}

// 16 words for a 4-bit line, 256 for an 8-bit one, each line once.
TEST_F(DrawnOverlayTest, PaletteSpansCoverTheWordsEachDepthReads) {
    const std::vector<PaletteSpan>& s = overlay.paletteSpans();
    ASSERT_EQ(s.size(), 4u);
    const PaletteSpan expected[] = {{0, 490, 16, 4, 2}, {0, 491, 16, 4, 1}, {32, 492, 16, 4, 1}, {16, 491, 256, 8, 1}};
    for (std::size_t i = 0; i < s.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s[i].x, expected[i].x);
        EXPECT_EQ(s[i].y, expected[i].y);
        EXPECT_EQ(s[i].w, expected[i].w);
        EXPECT_EQ(s[i].depth, expected[i].depth);
        EXPECT_EQ(s[i].primitives, expected[i].primitives);
    }
}

TEST_F(DrawnOverlayTest, StatusNamesWhatLiesUnderAPosition) {
    const struct {
        std::int64_t x, y;
        const char* text;
    } cases[] = {
        {640, 0, "texture 4-bit page (640, 0) palettes (0, 490), (0, 491), 3 primitives"},
        {655, 63, "texture 4-bit page (640, 0) palettes (0, 490), (0, 491), 3 primitives"},
        // The sprite lies inside the quad: every line drawn on that texel is named.
        {643, 15, "texture 4-bit page (640, 0) palettes (0, 490), (0, 491), (32, 492), 4 primitives"},
        {527, 271, "texture 8-bit page (512, 256) palette (16, 491), 1 primitive"},
        {775, 3, "texture 15-bit page (768, 0), 1 primitive"},
        // Where the 4-bit line ends, the 8-bit one begins.
        {15, 491, "palette (0, 491) of 4-bit textures, 1 primitive"},
        {16, 491, "palette (16, 491) of 8-bit textures, 1 primitive"},
        {271, 491, "palette (16, 491) of 8-bit textures, 1 primitive"},
        {272, 491, ""},
        {656, 0, ""},
        {640, 64, ""},
        {-1, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(overlay.describeAt(c.x, c.y), c.text);
    }
}

// Double-buffered lists draw the same textures: each count is given by list,
// in the order and with the numbers `textures` prints for each list.
TEST(DrawnOverlayLists, CountsAreGivenByListWhereSeveralDrew) {
    testing::DrawRam ram;
    testing::OrderingTable first(ram, 0x40000, 16, 0x50000), second(ram, 0x60000, 16, 0x70000);
    const testing::Words quad = {testing::Command(0x2C), testing::Xy(0, 0),
                                 testing::Uv(0, 0, testing::ClutId(0, 490)), testing::Xy(64, 0),
                                 testing::Uv(63, 0, testing::Page(640, 0, 4)), testing::Xy(0, 64),
                                 testing::Uv(0, 63), testing::Xy(64, 64), testing::Uv(63, 63)};
    first.add(3, quad);
    second.add(3, quad);
    second.add(5, quad);
    const std::vector<drawing::DrawnList> lists = drawing::DrawnLists({ram.bytes.data(), ram.bytes.size()});
    ASSERT_EQ(lists.size(), 2u);
    ListCounts printed;
    for (const drawing::DrawnList& list : lists) printed.push_back(drawing::TexturesOf(list).at(0).primitives);
    ASSERT_EQ(printed, (ListCounts{2, 1}));  // the longer list first

    const DrawnOverlay overlay(lists);
    ASSERT_EQ(overlay.textures().size(), 1u);
    EXPECT_EQ(overlay.textures()[0].byList, printed);
    EXPECT_EQ(overlay.textures()[0].palettes, (std::vector<DrawnPalette>{{0, 490, 3, printed}}));
    EXPECT_EQ(overlay.palettesWithin({650, 30, 1, 1}, 4), (std::vector<DrawnPalette>{{0, 490, 3, printed}}));
    EXPECT_EQ(overlay.describeAt(650, 30), "texture 4-bit page (640, 0) palette (0, 490), 2 + 1 primitives");
    EXPECT_EQ(overlay.describeAt(5, 490), "palette (0, 490) of 4-bit textures, 2 + 1 primitives");
    EXPECT_EQ(PrimitivesText(1, {}), "1 primitive");
}

TEST_F(DrawnOverlayTest, AClickOffersEveryLineDrawnOnTheTexel) {
    // Textures 0 to 3: the quad (lines 490, 491), the sprite (492), the
    // rectangle, the triangle.
    const struct {
        std::int64_t x, y;
        std::vector<DrawnPick> picks;
    } cases[] = {
        {650, 30, {{0, 0, {0, 490, 2}}, {0, 1, {0, 491, 1}}}},
        // On the sprite, the quad's lines too, each with its own rectangle.
        {643, 15, {{0, 0, {0, 490, 2}}, {0, 1, {0, 491, 1}}, {1, 0, {32, 492, 1}}}},
        {527, 271, {{2, 0, {16, 491, 1}}}},
        {775, 3, {{3, 0, {}}}},
        {656, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(overlay.picksAt(c.x, c.y), c.picks);
    }
}

TEST_F(DrawnOverlayTest, WhichPaletteCountsThePrimitivesOnTexelsInsideARegion) {
    const struct {
        WordRect region;
        int depth;
        std::vector<DrawnPalette> lines;
    } cases[] = {
        // Most used first; the sprite's line since it overlaps too.
        {{640, 0, 4, 16}, 4, {{0, 490, 2}, {0, 491, 1}, {32, 492, 1}}},
        {{648, 0, 8, 8}, 4, {{0, 490, 2}, {0, 491, 1}}},
        {{643, 15, 1, 1}, 4, {{0, 490, 2}, {0, 491, 1}, {32, 492, 1}}},
        // Another depth there, or words next to the texture: none.
        {{640, 0, 4, 16}, 8, {}},
        {{656, 0, 8, 8}, 4, {}},
        {{500, 250, 40, 10}, 8, {{16, 491, 1}}},
        {{640, 0, 0, 16}, 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.region.x) + ", " + std::to_string(c.region.y) + " at " + std::to_string(c.depth));
        EXPECT_EQ(overlay.palettesWithin(c.region, c.depth), c.lines);
    }
}

TEST_F(DrawnOverlayTest, ChoiceSetsRegionDepthAndPaletteInsideTheFrameBuffer) {
    const std::vector<DrawnTexture>& t = overlay.textures();
    const std::optional<DrawnChoice> second = ChoiceOf(t[0], 1, 1024, 512);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->depth, 4);
    EXPECT_EQ(second->region, RectOf(DrawnFrame::kQuad));
    EXPECT_TRUE(second->usePalette);
    EXPECT_EQ(second->palX, 0);
    EXPECT_EQ(second->palY, 491);
    const std::optional<DrawnChoice> direct = ChoiceOf(t[3], 0, 1024, 512);
    ASSERT_TRUE(direct);
    EXPECT_FALSE(direct->usePalette);
    EXPECT_EQ(direct->depth, 15);

    // A page at the right edge sampled past it: cut at the frame buffer's edge, or nothing left.
    DrawnTexture wide{15, 960, 0, {960, 500, 256, 20}, {}, 1};
    const std::optional<DrawnChoice> cut = ChoiceOf(wide, 0, 1024, 512);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->region, (WordRect{960, 500, 64, 12}));
    wide.texels = {1024, 0, 8, 8};
    EXPECT_FALSE(ChoiceOf(wide, 0, 1024, 512));
}

// Each mode's view pixels: 4 a word at 4 bits, 2 at 8, 2 for 3 words at 24.
TEST_F(DrawnOverlayTest, MarksLieInViewPixelsOfTheMode) {
    const struct {
        ViewMode mode;
        double quadX, quadW;
    } cases[] = {{ViewMode::Colour15, 640, 16}, {ViewMode::Index8, 1280, 32}, {ViewMode::Index4, 2560, 64},
                 {ViewMode::Packed24, 640 * 2 / 3.0, 16 * 2 / 3.0}};
    for (const auto& c : cases) {
        const std::vector<DrawnMark> marks = DrawnMarks(overlay, c.mode);
        ASSERT_EQ(marks.size(), overlay.textures().size() + overlay.paletteSpans().size());
        EXPECT_DOUBLE_EQ(marks[0].x, c.quadX);
        EXPECT_DOUBLE_EQ(marks[0].w, c.quadW);
        EXPECT_DOUBLE_EQ(marks[0].y, 0);
        EXPECT_DOUBLE_EQ(marks[0].h, 64);
        EXPECT_EQ(marks[0].rgb, DrawnColour(4));
        // Palette lines are one row high.
        EXPECT_DOUBLE_EQ(marks.back().h, 1);
    }
    const std::vector<DrawnMark> marks = DrawnMarks(overlay, ViewMode::Index4);
    EXPECT_EQ(marks[2].rgb, DrawnColour(8));
    EXPECT_EQ(marks[3].rgb, DrawnColour(15));
    EXPECT_NE(DrawnColour(4), DrawnColour(8));
    EXPECT_NE(DrawnColour(8), DrawnColour(15));
}

// A mark frames its pixels from just outside: its colour one pixel out, dark
// one further; nothing inside, and nothing outside the buffer is written.
TEST(DrawnMarksDrawing, FramesLieJustOutside) {
    constexpr int kW = 12, kH = 9;
    std::vector<std::uint32_t> pixels(kW * kH, 0x123456);
    // View pixels (2, 1) to (3, 2) at zoom 2, the buffer showing from (0, 0): pixels 4..7 x 2..5.
    DrawMarks({{2, 1, 2, 2, 0xABCDEF}}, 2, 0, 0, pixels.data(), kW, kH, kW);
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * kW + x)]; };
    const struct {
        int x, y;
        std::uint32_t rgb;
    } cases[] = {
        {3, 1, 0xABCDEF}, {8, 1, 0xABCDEF}, {3, 6, 0xABCDEF}, {8, 6, 0xABCDEF}, {5, 1, 0xABCDEF}, {3, 4, 0xABCDEF},
        {2, 0, kDrawnDark}, {9, 7, kDrawnDark}, {6, 0, kDrawnDark}, {9, 3, kDrawnDark},
        {4, 2, 0x123456},   {7, 5, 0x123456},   {1, 1, 0x123456},   {10, 8, 0x123456},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(at(c.x, c.y), c.rgb);
    }
    // Shown from (8, 4) on, only the frames' bottom-right corners are left.
    std::fill(pixels.begin(), pixels.end(), 0x123456);
    DrawMarks({{2, 1, 2, 2, 0xABCDEF}}, 2, 8, 4, pixels.data(), kW, kH, kW);
    EXPECT_EQ(at(0, 0), 0xABCDEFu);
    EXPECT_EQ(at(0, 2), 0xABCDEFu);
    EXPECT_EQ(at(1, 0), kDrawnDark);
    EXPECT_EQ(at(1, 3), kDrawnDark);
    EXPECT_EQ(at(2, 0), 0x123456u);
    EXPECT_EQ(at(0, 4), 0x123456u);
}

TEST(DrawnOverlay, NoListsNoTextures) {
    const DrawnOverlay none(drawing::DrawnLists({}));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.describeAt(640, 0), "");
    EXPECT_TRUE(none.palettesWithin({0, 0, 1024, 512}, 4).empty());
}

}  // namespace
}  // namespace hueloft
