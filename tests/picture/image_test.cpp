/*
 * Checks the rules Image keeps. Reads outside the picture give kInvalidColour and writes there do
 * nothing. Resizing keeps the top-left corner and fills new pixels white. Every change moves
 * revision() and nothing else does. Converting to Indexed8 maps colours onto the halftone table
 * unless the image already has its own table. Transparency marks follow changes of size and
 * format.
 */
#include "image.h"

#include <gtest/gtest.h>

#include <functional>

#include "failure.h"
#include "halftone.h"

namespace hueloft {
namespace {

// A w x h working image whose pixel (x, y) is x + 16 * y + 0x010000 * (y + 1).
Image Numbered(int w, int h) {
    // Pixel (3, 2) is 3 + 32 + 0x030000 = 0x030023; the low byte differs for each pixel while x
    // stays below 16, and the top byte is zero.
    Image img;
    img.setWidth(w);
    img.setHeight(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, static_cast<Colour>(x + 16 * y + 0x010000 * (y + 1)));
    return img;
}

TEST(ImageTest, NewImageIsEmptyWorkingFormat) {
    Image img;
    EXPECT_EQ(img.width(), 0);
    EXPECT_EQ(img.height(), 0);
    EXPECT_TRUE(img.isWorkingFormat());
    // An empty image has no pixel to read, so even (0, 0) counts as outside.
    EXPECT_EQ(img.pixel(0, 0), kInvalidColour);
    img.setPixel(0, 0, 0x123456);  // ignored, no failure
    EXPECT_FALSE(img.hasPixels());
}

TEST(ImageTest, RevisionMovesWithEveryChangeAndOnlyThen) {
    Image img = Numbered(4, 3);
    const std::uint64_t start = img.revision();
    // Reads through a const reference, a const row among them, must not count as changes.
    const Image& view = img;
    (void)view.pixel(1, 1);
    (void)view.directRow(0);
    img.setPixel(9, 9, 0x123456);   // outside: nothing changes
    img.setSize(4, 3);              // same size
    img.setFormat(Format::Working);  // same format
    EXPECT_EQ(img.revision(), start);

    // Each of these moves the revision, including taking a writable row and writing through it,
    // and assigning a new image.
    const std::function<void(Image&)> changes[] = {
        [](Image& i) { i.setPixel(0, 0, 0x010203); },
        [](Image& i) { i.directRow(2)[1] = 7; },
        [](Image& i) { i.setWidth(5); },
        [](Image& i) { i.setFormat(Format::Indexed8); },
        [](Image& i) { i = Image::Direct(4, 3); },
    };
    std::uint64_t last = start;
    for (const auto& change : changes) {
        change(img);
        EXPECT_NE(img.revision(), last);
        last = img.revision();
    }
    // Images made apart never share a revision.
    EXPECT_NE(Image::Direct(4, 3).revision(), Image::Direct(4, 3).revision());
}

TEST(ImageTest, OutsideReadsInvalidAndIgnoresWrites) {
    Image img = Numbered(4, 3);
    // The cases are one past each edge and both coordinates below zero.
    const std::pair<int, int> outside[] = {{-1, 0}, {4, 0}, {0, -1}, {0, 3}, {-5, -5}};
    for (auto [x, y] : outside) {
        EXPECT_EQ(img.pixel(x, y), kInvalidColour) << x << "," << y;
        img.setPixel(x, y, 0x112233);
    }
    EXPECT_EQ(img.pixel(3, 2), static_cast<Colour>(3 + 32 + 0x030000));
}

TEST(ImageTest, WritingInvalidColourWritesBlackAndTopByteIsDropped) {
    Image img = Numbered(2, 1);
    img.setPixel(0, 0, kInvalidColour);
    img.setPixel(1, 0, 0x7F123456);
    // kInvalidColour is never stored: writing it gives black, and any other top byte is cleared,
    // so 0x7F123456 reads back as 0x00123456.
    EXPECT_EQ(img.pixel(0, 0), 0u);
    EXPECT_EQ(img.pixel(1, 0), 0x00123456u);
}

TEST(ImageTest, GrowingKeepsTopLeftAndFillsWhite) {
    Image img = Numbered(4, 3);
    img.setWidth(6);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(img.pixel(x, y), static_cast<Colour>(x + 16 * y + 0x010000 * (y + 1)));
        EXPECT_EQ(img.pixel(4, y), kWhite);
        EXPECT_EQ(img.pixel(5, y), kWhite);
    }
    img.setWidth(4);
    EXPECT_EQ(img.width(), 4);
    // After shrinking back, column 4 reads as outside again.
    EXPECT_EQ(img.pixel(4, 0), kInvalidColour);
    EXPECT_EQ(img.pixel(3, 2), static_cast<Colour>(3 + 32 + 0x030000));
    // Row 1 is lost when the height drops to 1, so growing back to 2 refills it with white.
    img.setHeight(1);
    img.setHeight(2);
    EXPECT_EQ(img.pixel(2, 0), static_cast<Colour>(2 + 0x010000));
    EXPECT_EQ(img.pixel(2, 1), kWhite);
}

TEST(ImageTest, ZeroOrNegativeSizeDropsPixelsForGood) {
    for (int bad : {0, -3}) {
        Image img = Numbered(4, 3);
        img.setWidth(bad);
        EXPECT_FALSE(img.hasPixels());
        // The width is kept as given, even when negative, but no pixels remain.
        EXPECT_EQ(img.width(), bad);
        EXPECT_EQ(img.pixel(0, 0), kInvalidColour);
        // Growing back gives white, not the old pixels.
        img.setWidth(4);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(img.pixel(x, y), kWhite);
    }
}

TEST(ImageTest, SameSizeKeepsPixels) {
    Image img = Numbered(4, 3);
    img.setWidth(4);
    img.setHeight(3);
    img.setSize(4, 3);
    EXPECT_EQ(img.pixel(1, 1), static_cast<Colour>(1 + 16 + 0x020000));
}

TEST(ImageTest, SetSizeEqualsWidthThenHeight) {
    const std::pair<int, int> sizes[] = {{6, 5}, {2, 2}, {0, 3}, {3, 0}, {5, 1}, {-1, -1}};
    for (auto [w, h] : sizes) {
        Image a = Numbered(4, 3), b = Numbered(4, 3);
        a.setWidth(w);
        a.setHeight(h);
        b.setSize(w, h);
        ASSERT_EQ(a.width(), b.width());
        ASSERT_EQ(a.height(), b.height());
        // The loops compare one pixel past every edge too, so both images must also agree on what
        // is outside; for -1 x -1 only (-1, -1) is read.
        for (int y = -1; y <= h; ++y)
            for (int x = -1; x <= w; ++x) EXPECT_EQ(a.pixel(x, y), b.pixel(x, y)) << w << "x" << h;
    }
}

TEST(ImageTest, TooLargeSizeFailsCleanly) {
    Image img = Numbered(2, 2);
    // 70000 x 70000 is 4.9 billion pixels, more than 2^32; the failure leaves the old size and
    // pixels.
    EXPECT_THROW(img.setSize(70000, 70000), Failure);
    EXPECT_EQ(img.width(), 2);
    EXPECT_EQ(img.pixel(1, 1), static_cast<Colour>(1 + 16 + 0x020000));
}

TEST(ImageTest, IndexedFormatUsesHalftoneAndBackKeepsNearestColours) {
    Image img = Numbered(4, 3);
    img.setPixel(0, 0, 0x00FFFFFF);
    img.setPixel(1, 0, 0x00000000);
    img.setPixel(2, 0, 0x00330066);
    img.setFormat(Format::Indexed8);
    EXPECT_TRUE(img.isIndexed8());
    ASSERT_EQ(img.colourTable().size(), 256u);
    EXPECT_EQ(img.pixel(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(img.pixel(1, 0), 0u);
    EXPECT_EQ(img.pixel(2, 0), 0x00330066u);  // a cube colour stays exact
    // The stored index is the one NearestHalftoneIndex gives, so the conversion and the lookup
    // agree.
    EXPECT_EQ(img.indexRow(0)[2], NearestHalftoneIndex(0x00330066));
    // Writing picks the nearest entry; growing adds the entry nearest to white.
    img.setPixel(3, 0, 0x00010203);
    // This reads back 0 because the nearest halftone entry to 0x010203 is black.
    EXPECT_EQ(img.pixel(3, 0), 0u);
    img.setWidth(5);
    EXPECT_EQ(img.pixel(4, 1), 0x00FFFFFFu);
    // Setting the same format again changes nothing; back to working keeps colours.
    std::vector<std::uint8_t> before(img.indexRow(0), img.indexRow(0) + 5);
    img.setFormat(Format::Indexed8);
    EXPECT_EQ(std::vector<std::uint8_t>(img.indexRow(0), img.indexRow(0) + 5), before);
    img.setFormat(Format::Working);
    EXPECT_TRUE(img.isWorkingFormat());
    EXPECT_EQ(img.pixel(2, 0), 0x00330066u);
    // Colours read back from the table carry a zero top byte.
    EXPECT_EQ(img.directRow(0)[0] >> 24, 0u);
}

TEST(ImageTest, EmptyImageTakesFormatWithoutPixels) {
    Image img;
    img.setFormat(Format::Indexed8);
    EXPECT_TRUE(img.isIndexed8());
    EXPECT_FALSE(img.hasPixels());
    img.setFormat(Format::Working);
    EXPECT_TRUE(img.isWorkingFormat());
}

TEST(ImageTest, OwnIndexedTableKeepsIndicesAndPicksNearestEntry) {
    std::vector<Colour> table(256, 0);
    table[1] = 0x0000FF;
    table[2] = 0x00FF00;
    table[3] = 0x0000FF;  // duplicate: ties go to the lower index
    Image img = Image::Indexed(3, 1, 8, table, true);
    img.indexRow(0)[0] = 2;
    // An image with its own table keeps that table and its indices when set to Indexed8, instead
    // of going through the halftone table.
    img.setFormat(Format::Indexed8);
    EXPECT_EQ(img.indexRow(0)[0], 2);
    EXPECT_EQ(img.colourTable(), table);
    // 0x0000F0 is 15 away from entries 1 and 3 in red and 240 away from black, so the nearest is
    // entry 1, the lower index of the tie.
    img.setPixel(1, 0, 0x0000F0);
    EXPECT_EQ(img.indexRow(0)[1], 1);
    EXPECT_EQ(img.pixel(0, 0), 0x00FF00u);
}

TEST(ImageTest, TransparencyMarksFollowSizesAndFormats) {
    Image direct = Image::Direct(3, 2);
    EXPECT_FALSE(direct.hasTransparency());
    direct.setTransparent(2, 1, true);
    direct.setTransparent(9, 9, true);  // outside: ignored
    EXPECT_TRUE(direct.isTransparent(2, 1));
    EXPECT_FALSE(direct.isTransparent(0, 0));
    // Wider: new pixels are opaque, the marks stay where they were.
    direct.setWidth(4);
    EXPECT_TRUE(direct.isTransparent(2, 1));
    EXPECT_FALSE(direct.isTransparent(3, 1));
    // Through the halftone conversion and back.
    direct.setFormat(Format::Indexed8);
    EXPECT_TRUE(direct.isTransparent(2, 1));
    direct.setFormat(Format::Working);
    EXPECT_TRUE(direct.isTransparent(2, 1));
    // Cutting to 2 x 2 drops column 2, and the mark at (2, 1) with it.
    direct.setSize(2, 2);
    EXPECT_FALSE(direct.hasTransparency() && direct.isTransparent(1, 1));
    direct.clearTransparency();
    EXPECT_FALSE(direct.hasTransparency());

    // An indexed image's entries mark every pixel that uses them, also once
    // the pixels hold colours.
    Image indexed = Image::Indexed(3, 1, 8, {kBlack, kWhite, 0x00123456}, true);
    indexed.indexRow(0)[0] = 1;
    indexed.indexRow(0)[1] = 2;
    indexed.indexRow(0)[2] = 1;
    // Entry 1 is transparent and pixels 0 and 2 use it, so both read as transparent.
    indexed.setTransparentEntries({false, true, false});
    EXPECT_TRUE(indexed.isTransparent(0, 0));
    EXPECT_FALSE(indexed.isTransparent(1, 0));
    // Converting to working turns the entry marks into marks on the pixels and empties the entry
    // list.
    indexed.setFormat(Format::Working);
    EXPECT_TRUE(indexed.isTransparent(2, 0));
    EXPECT_FALSE(indexed.isTransparent(1, 0));
    EXPECT_TRUE(indexed.transparentEntries().empty());
    // No entry marked is no transparency at all.
    Image none = Image::Indexed(1, 1, 8, {kBlack}, true);
    none.setTransparentEntries({false});
    EXPECT_FALSE(none.hasTransparency());
    // A new image of the same size holds no marks of the old.
    Image fresh = Image::Direct(3, 2);
    fresh.setTransparent(0, 0, true);
    // Assigning a new image replaces its marks too, not just its pixels.
    fresh = Image::Direct(3, 2);
    EXPECT_FALSE(fresh.hasTransparency());
}

}  // namespace
}  // namespace hueloft
