/*
 * Checks DrawnLists, which finds the drawing lists in a RAM image and gives each textured
 * primitive with its kind, colour depth, texture page, palette position and the rectangle of
 * frame-buffer words its texels cover, and TexturesOf, which merges one list's primitives into
 * textures. The fixture lays one ordering table whose packets run from entry 15 down, so their
 * list order is their order of adding, and records beside each primitive the values worked out by
 * hand. Rectangles carry no page of their own: they take the one the last draw mode word or
 * textured polygon set, which the fixture's order tests.
 */
#include "textures.h"

#include <gtest/gtest.h>

#include "draw_lists.h"
#include "list_find.h"

namespace hueloft::drawing {
namespace {

using namespace testing;

ConstBytes Of(const DrawRam& ram) { return {ram.bytes.data(), ram.bytes.size()}; }

// What one textured primitive must report; clutX and clutY are compared only when hasClut is set,
// and address is that of the command word, past any draw mode word before it.
struct Expected {
    int command;
    TexturedKind kind;
    int depth;
    int pageX, pageY;
    bool hasClut;
    int clutX, clutY;
    WordRect texels;
    std::uint32_t address;
};

// One list of every textured kind, depth and rectangle size, with its
// primitives' pages, palettes and texels worked out by hand.
class TexturesTest : public ::testing::Test {
protected:
    DrawRam ram;
    OrderingTable table{ram, 0x10000, 16, 0x20000};
    std::vector<Expected> expected;
    int entry = 15;  // sent first

    // A packet at the next entry down.
    std::uint32_t add(const Words& words) { return table.add(entry--, words); }

    void SetUp() override {
        std::uint32_t at = add({Command(0x2C), Xy(0, 0), Uv(0, 0, ClutId(0, 490)), Xy(64, 0), Uv(63, 0, Page(640, 0, 4)),
                                Xy(0, 64), Uv(0, 63), Xy(64, 64), Uv(63, 63)});
        // 4-bit texels go four to a word: u 0..63 spans 16 words from x 640.
        expected.push_back({0x2C, TexturedKind::Polygon4, 4, 640, 0, true, 0, 490, {640, 0, 16, 64}, at + 4});
        at = add({Command(0x24), Xy(0, 0), Uv(10, 20, ClutId(16, 491)), Xy(20, 0), Uv(30, 20, Page(512, 256, 8)), Xy(0, 21),
                  Uv(10, 41)});
        // 8-bit texels go two to a word: u 10..30 covers words 5..15, so x 517 and width 11; v
        // 20..41 gives y 276 and height 22.
        expected.push_back({0x24, TexturedKind::Polygon3, 8, 512, 256, true, 16, 491, {517, 276, 11, 22}, at + 4});
        at = add({Command(0x34), Xy(0, 0), Uv(0, 0, ClutId(0, 500)), Command(0, 0x10), Xy(8, 0), Uv(7, 0, Page(768, 0, 15)),
                  Command(0, 0x20), Xy(0, 4), Uv(0, 3)});
        // 15-bit texels take no palette, so hasClut is false though a ClutId word is given; each
        // Command(0, ...) is a shading colour before its vertex.
        expected.push_back({0x34, TexturedKind::Polygon3, 15, 768, 0, false, 0, 0, {768, 0, 8, 4}, at + 4});
        at = add({Command(0x3C), Xy(0, 0), Uv(4, 8, ClutId(0, 491)), Command(0), Xy(8, 0), Uv(11, 8, Page(640, 0, 4)),
                  Command(0), Xy(0, 8), Uv(4, 15), Command(0), Xy(8, 8), Uv(11, 15)});
        // u 4..11 at 4 bits is words 1..2: x 641, width 2.
        expected.push_back({0x3C, TexturedKind::Polygon4, 4, 640, 0, true, 0, 491, {641, 8, 2, 8}, at + 4});
        // Rectangles take the page of the draw mode before them.
        at = add({DrawModeWord(896, 256, 8), Command(0x64), Xy(100, 100), Uv(16, 32, ClutId(32, 480)), Xy(20, 10)});
        // The draw mode word comes first, so the command is at at + 8; 20 x 10 texels from u 16 at
        // 8 bits are words 8..17: x 904, width 10.
        expected.push_back({0x64, TexturedKind::Rectangle, 8, 896, 256, true, 32, 480, {904, 288, 10, 10}, at + 8});
        at = add({DrawModeWord(0, 0, 15), Command(0x74), Xy(0, 0), Uv(8, 8, ClutId(0, 480))});
        expected.push_back({0x74, TexturedKind::Rectangle, 15, 0, 0, false, 0, 0, {8, 8, 8, 8}, at + 8});
        at = add({Command(0x6C), Xy(0, 0), Uv(5, 6, ClutId(48, 480))});
        // With no draw mode word of its own, this 1 x 1 rectangle keeps the 15-bit page at 0, 0
        // set just before, and its command is at at + 4.
        expected.push_back({0x6C, TexturedKind::Rectangle, 15, 0, 0, false, 0, 0, {5, 6, 1, 1}, at + 4});
        // Flipped: the coordinates run back from u.
        at = add({DrawModeWord(640, 0, 4, true), Command(0x7C), Xy(0, 0), Uv(31, 0, ClutId(0, 490))});
        // The 16 texels run back from u 31 to 16, 4-bit words 4..7: x 644, width 4.
        expected.push_back({0x7C, TexturedKind::Rectangle, 4, 640, 0, true, 0, 490, {644, 0, 4, 16}, at + 8});
        // A textured polygon sets the page the rectangle after it takes (the
        // draw mode first ends the flip, which a polygon leaves as it is).
        at = add({DrawModeWord(0, 0, 4), Command(0x2C), Xy(0, 0), Uv(0, 0, ClutId(0, 495)), Xy(4, 0), Uv(3, 0, Page(128, 0, 8)), Xy(0, 4), Uv(0, 3),
                  Xy(4, 4), Uv(3, 3), Command(0x74), Xy(50, 50), Uv(0, 0, ClutId(0, 495))});
        expected.push_back({0x2C, TexturedKind::Polygon4, 8, 128, 0, true, 0, 495, {128, 0, 2, 4}, at + 8});
        // The 0x74 follows the polygon's 9 words, at + 8 + 36, and reads 8 x 8 texels of the
        // polygon's 8-bit page as 4 words by 8 lines.
        expected.push_back({0x74, TexturedKind::Rectangle, 8, 128, 0, true, 0, 495, {128, 0, 4, 8}, at + 8 + 36});
        // Untextured primitives take no texture.
        add({Command(0x20), Xy(0, 0), Xy(1, 0), Xy(0, 1), Command(0x60), Xy(0, 0), Xy(4, 4), Command(0x40), Xy(0, 0),
             Xy(9, 9), Command(0x02), Xy(0, 0), Xy(16, 16)});
    }
};

// There must be exactly one list, starting at the table's head, whose primitives match the
// expected ones field by field in order; the untextured packet adds none.
TEST_F(TexturesTest, EachTexturedPrimitiveInListOrder) {
    const std::vector<DrawnList> lists = DrawnLists(Of(ram));
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].start, table.head());
    const std::vector<TexturedPrimitive>& got = lists[0].primitives;
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        EXPECT_EQ(got[i].command, e.command);
        EXPECT_EQ(got[i].kind, e.kind);
        EXPECT_EQ(got[i].depth, e.depth);
        EXPECT_EQ(got[i].pageX, e.pageX);
        EXPECT_EQ(got[i].pageY, e.pageY);
        EXPECT_EQ(got[i].hasClut, e.hasClut);
        if (e.hasClut) {
            EXPECT_EQ(got[i].clutX, e.clutX);
            EXPECT_EQ(got[i].clutY, e.clutY);
        }
        EXPECT_EQ(got[i].texels, e.texels);
        EXPECT_EQ(got[i].address, e.address);
    }
}

// One texture per depth, page and palette line, its rectangle the union of
// its primitives', in order of first use; one texture drawn with two palettes
// is two.
TEST_F(TexturesTest, TexturesGroupByDepthPageAndPalette) {
    const std::vector<DrawnList> lists = DrawnLists(Of(ram));
    ASSERT_EQ(lists.size(), 1u);
    const std::vector<TextureUse> uses = TexturesOf(lists[0]);
    // Ten primitives make seven textures: the polygon and the flipped rectangle merge at 4-bit
    // page 640 with palette 490, the rectangle's words 644..647 lying inside 640..655; the two
    // 15-bit rectangles at page 0, 0 merge though their ClutId words differ, into x 5..15 and y
    // 6..15, {5, 6, 11, 10}; the 8-bit polygon and rectangle at page 128 merge into {128, 0, 4,
    // 8}.
    const struct {
        int depth, pageX, pageY;
        bool hasClut;
        int clutX, clutY;
        WordRect texels;
        int primitives;
    } wanted[] = {
        {4, 640, 0, true, 0, 490, {640, 0, 16, 64}, 2},  {8, 512, 256, true, 16, 491, {517, 276, 11, 22}, 1},
        {15, 768, 0, false, 0, 0, {768, 0, 8, 4}, 1},     {4, 640, 0, true, 0, 491, {641, 8, 2, 8}, 1},
        {8, 896, 256, true, 32, 480, {904, 288, 10, 10}, 1}, {15, 0, 0, false, 0, 0, {5, 6, 11, 10}, 2},
        {8, 128, 0, true, 0, 495, {128, 0, 4, 8}, 2},
    };
    // The count and order must match too, since textures come in order of first use.
    ASSERT_EQ(uses.size(), std::size(wanted));
    for (std::size_t i = 0; i < uses.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(uses[i].depth, wanted[i].depth);
        EXPECT_EQ(uses[i].pageX, wanted[i].pageX);
        EXPECT_EQ(uses[i].pageY, wanted[i].pageY);
        EXPECT_EQ(uses[i].hasClut, wanted[i].hasClut);
        EXPECT_EQ(uses[i].clutX, wanted[i].clutX);
        EXPECT_EQ(uses[i].clutY, wanted[i].clutY);
        EXPECT_EQ(uses[i].texels, wanted[i].texels);
        EXPECT_EQ(uses[i].primitives, wanted[i].primitives);
    }
}

TEST(Textures, NoRamHoldsNoLists) {
    // Neither an empty span nor a RAM of zeros holds a list.
    EXPECT_TRUE(DrawnLists({}).empty());
    const DrawRam zeros;
    EXPECT_TRUE(DrawnLists(Of(zeros)).empty());
}

TEST(Textures, KindNames) {
    EXPECT_STREQ(NameOf(TexturedKind::Polygon3), "polygon3");
    EXPECT_STREQ(NameOf(TexturedKind::Polygon4), "polygon4");
    EXPECT_STREQ(NameOf(TexturedKind::Rectangle), "rectangle");
}

}  // namespace
}  // namespace hueloft::drawing
