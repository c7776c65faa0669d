#include "palette_keep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "failure.h"
#include "pixel_codec.h"
#include "region_rows.h"
#include "transfer_fixture.h"

namespace hueloft {
namespace {

using testing::MakeImage;

constexpr int kLineY = 3;

// Line colours: entry i is a colour of its own, but entries 7 and 40 repeat
// entry 2's colour and entry 9 is black with the state bit clear.
Colour LineColour(int i) {
    if (i == 7 || i == 40) return LineColour(2);
    if (i == 9) return kBlack;
    return static_cast<Colour>(i) | static_cast<Colour>(255 - i) << 8 | static_cast<Colour>((i * 37) & 0xFF) << 16;
}

// An indexed image whose pixel (x, y) is index at(x, y) into `table`.
Image IndexedFile(int w, int h, std::vector<Colour> table, const std::function<int(int, int)>& at) {
    Image image = Image::Indexed(w, h, 8, std::move(table), false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.indexRow(y)[x] = static_cast<std::uint8_t>(at(x, y));
    return image;
}

class PaletteKeepTest : public testing::TransferFixture {
protected:
    void SetUp() override {
        images.mainPicture = MakeImage(300, 6, [](int x, int y) {
            return y == kLineY && x < 256 ? LineColour(x) : static_cast<Colour>(x * 3 + y * 1000);
        });
        // The state bit is set along the line but at entries 9 and 200.
        images.statePicture =
            MakeImage(300, 6, [](int x, int y) { return y == kLineY && x != 9 && x != 200 ? kWhite : kBlack; });
        fields.setUsePalette(true);
        setPalette("0", std::to_string(kLineY));
        setRegion("10", "0");
    }
    PaletteLine line(int entries = 256) const { return ReadPaletteLine(images, 0, kLineY, entries); }
    PixelWord wordAt(int x, int y) const {
        return ColorToWord(images.mainPicture.pixel(x, y), images.statePicture.pixel(x, y));
    }
    // The indices the put wrote in row y, two a word from X = 10 on.
    std::vector<int> putIndices(int count, int y = 0) const {
        std::vector<int> out;
        for (int c = 0; c < (count + 1) / 2; ++c) {
            out.push_back(LowByte(wordAt(10 + c, y)));
            out.push_back(HighByte(wordAt(10 + c, y)));
        }
        out.resize(static_cast<std::size_t>(count));
        return out;
    }
    void keep() {
        env.choosePalette = [this](const PaletteComparison& c) {
            compared = c;
            return std::optional<PaletteUse>(PaletteUse::Keep);
        };
    }
    PaletteComparison compared;
};

TEST_F(PaletteKeepTest, ComparisonTellsEqualReorderedAndMissing) {
    std::vector<Colour> own(256);
    for (int i = 0; i < 256; ++i) own[i] = LineColour(i);
    std::vector<Colour> reversed(own.rbegin(), own.rend());
    std::vector<Colour> shortened = {LineColour(5), LineColour(3)};
    std::vector<Colour> foreign = {LineColour(5), 0x00123456};
    struct Case {
        const char* what;
        Image file;
        bool indexed, equal;
        std::optional<std::pair<int, int>> missingAt;
    } cases[] = {
        {"the line itself", IndexedFile(4, 2, own, [](int x, int y) { return x + 4 * y; }), true, true, {}},
        {"reversed", IndexedFile(4, 2, reversed, [](int x, int) { return 255 - x; }), true, false, {}},
        {"shortened", IndexedFile(4, 2, shortened, [](int x, int) { return x % 2; }), true, false, {}},
        {"a colour the line lacks", IndexedFile(4, 2, foreign, [](int x, int y) { return x == 2 && y == 1; }), true,
         false, std::make_pair(2, 1)},
        {"colours without a table", MakeImage(3, 1, [](int x, int) { return LineColour(x + 20); }), false, false, {}},
        {"a colour without a table", MakeImage(3, 2, [](int x, int y) { return y ? 0x00010203u : LineColour(x); }),
         false, false, std::make_pair(0, 1)},
    };
    for (const Case& c : cases) {
        const PaletteComparison result = ComparePalette(c.file, line());
        EXPECT_EQ(result.indexed, c.indexed) << c.what;
        EXPECT_EQ(result.equal, c.equal) << c.what;
        ASSERT_EQ(result.missing.has_value(), c.missingAt.has_value()) << c.what;
        if (c.missingAt) {
            EXPECT_EQ(result.missing->x, c.missingAt->first) << c.what;
            EXPECT_EQ(result.missing->y, c.missingAt->second) << c.what;
        }
    }
}

TEST_F(PaletteKeepTest, ARenumberedFilePutsTheSameColoursAsTheLineHasThem) {
    // An optimiser's file: the same pixels, the palette reversed and the
    // indices with it.
    std::vector<Colour> reversed(256);
    for (int i = 0; i < 256; ++i) reversed[i] = LineColour(255 - i);
    const int pixels[] = {1, 2, 9, 100, 255, 0};
    openWith(IndexedFile(6, 1, reversed, [&](int x, int) { return 255 - pixels[x]; }), "renumbered.png");
    keep();
    ImgPut8(env);
    EXPECT_FALSE(compared.equal);
    EXPECT_FALSE(compared.missing);
    // Entry 2 stands first for its colour, whichever of 2, 7, 40 the file used.
    EXPECT_EQ(putIndices(6), (std::vector<int>{1, 2, 9, 100, 255, 0}));
    // The line is as it was.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(images.mainPicture.pixel(i, kLineY), LineColour(i)) << i;
}

TEST_F(PaletteKeepTest, AnIndexThatNamesItsColourInTheLineStays) {
    // The line's own palette, pixels using the duplicates 7 and 40: a round
    // trip keeps them, where the first entry of the colour would be 2.
    std::vector<Colour> own(256);
    for (int i = 0; i < 256; ++i) own[i] = LineColour(i);
    const int pixels[] = {7, 40, 2, 3};
    openWith(IndexedFile(4, 1, own, [&](int x, int) { return pixels[x]; }), "own.bmp");
    keep();
    ImgPut8(env);
    EXPECT_TRUE(compared.equal);
    EXPECT_EQ(putIndices(4), (std::vector<int>{7, 40, 2, 3}));
    // Colours without indices take the first entry of their colour.
    setRegion("10", "1");
    openWith(MakeImage(4, 1, [&](int x, int) { return LineColour(pixels[x]); }), "colours.png");
    ImgPut8(env);
    EXPECT_FALSE(compared.indexed);
    EXPECT_EQ(putIndices(4, 1), (std::vector<int>{2, 2, 2, 3}));
}

TEST_F(PaletteKeepTest, AMissingColourRefusesTheWholePutNamingItsPixel) {
    std::vector<Colour> table = {LineColour(1), 0x00402010};
    openWith(IndexedFile(4, 3, table, [](int x, int y) { return x == 3 && y == 2; }), "foreign.png");
    keep();
    const Image mainBefore = images.mainPicture, stateBefore = images.statePicture;
    try {
        ImgPut8(env);
        FAIL() << "no failure";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()),
                  dir.file("foreign.png") + ": the colour #102040 of pixel 3, 2 is not in the palette line; nothing put");
    }
    EXPECT_TRUE(testing::SameImage(images.mainPicture, mainBefore));
    EXPECT_TRUE(testing::SameImage(images.statePicture, stateBefore));
}

TEST_F(PaletteKeepTest, FourBitKeepsToTheFirstSixteenEntries) {
    // Entry 40 repeats entry 2 but lies past the 16 a 4-bit line holds.
    std::vector<Colour> table = {LineColour(40), LineColour(15), LineColour(0), LineColour(9)};
    openWith(IndexedFile(8, 1, table, [](int x, int) { return x % 4; }), "four.png");
    keep();
    ImgPut4(env);
    const Nibbles first = SplitNibbles(wordAt(10, 0)), second = SplitNibbles(wordAt(11, 0));
    EXPECT_EQ(first, (Nibbles{2, 15, 0, 9}));
    EXPECT_EQ(second, (Nibbles{2, 15, 0, 9}));
    // A colour only past entry 15 is missing for a 4-bit put.
    openWith(IndexedFile(4, 1, {LineColour(100)}, [](int, int) { return 0; }), "far.png");
    EXPECT_THROW(ImgPut4(env), Failure);
}

TEST_F(PaletteKeepTest, AnOddWidthTakesTheEntryNearestWhite) {
    // Entry 0 is (0, 255, 0): nearest to white of all line colours is the one
    // with the most light; whichever it is, the file's palette put pads with
    // the same entry when the palettes are equal.
    std::vector<Colour> own(256);
    for (int i = 0; i < 256; ++i) own[i] = LineColour(i);
    openWith(IndexedFile(3, 1, own, [](int x, int) { return x + 1; }), "odd.bmp");
    keep();
    ImgPut8(env);
    const std::vector<int> kept = putIndices(4);
    setRegion("10", "1");
    env.choosePalette = {};
    openWith(IndexedFile(3, 1, own, [](int x, int) { return x + 1; }), "odd2.bmp");
    ImgPut8(env);
    EXPECT_EQ(kept, putIndices(4, 1));
    EXPECT_EQ((std::vector<int>(kept.begin(), kept.begin() + 3)), (std::vector<int>{1, 2, 3}));
}

TEST_F(PaletteKeepTest, TransparentPixelsTakeTheFirstEntryWhoseWordIsZero) {
    // Entry 9 is black with the state bit clear: word 0x0000.
    ASSERT_EQ(wordAt(9, kLineY), 0);
    Image file = MakeImage(4, 1, [](int x, int) { return LineColour(x + 1); });
    file.setTransparent(1, 0, true);
    file.setTransparent(3, 0, true);
    env.image = &file;
    env.imageName = "the pasted image";
    keep();
    ImgPut8(env);
    EXPECT_EQ(putIndices(4), (std::vector<int>{1, 9, 3, 9}));
    // Without such an entry the put is refused and names the pixel.
    images.statePicture.setPixel(9, kLineY, kWhite);
    try {
        ImgPut8(env);
        FAIL() << "no failure";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()), "the pasted image: pixel 1, 0 is transparent and the palette line has no "
                                         "entry whose word is $0000; nothing put");
    }
}

TEST_F(PaletteKeepTest, NothingChosenPutsNothing) {
    std::vector<Colour> table = {LineColour(1), LineColour(2)};
    openWith(IndexedFile(4, 1, table, [](int x, int) { return x % 2; }), "two.png");
    int asked = 0;
    env.choosePalette = [&](const PaletteComparison&) {
        ++asked;
        return std::optional<PaletteUse>();
    };
    const Image mainBefore = images.mainPicture, stateBefore = images.statePicture;
    ImgPut8(env);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(testing::SameImage(images.mainPicture, mainBefore));
    EXPECT_TRUE(testing::SameImage(images.statePicture, stateBefore));
}

TEST_F(PaletteKeepTest, AColourWidenedAnotherWayFindsTheWordOfItsLevels) {
    // Entry 20: the 5-bit colour (1, 0, 3) as this program widens it; 21:
    // white; 22 a red the line shows as #F80000 (its word is level 30, as
    // #F8 narrows); 23: level 31 red; 24: level 4 red.
    const Colour special[] = {0x190008, 0xFFFFFF, 0x0000F8, 0x0000FF, 0x000021};
    for (int i = 0; i < 5; ++i) images.mainPicture.setPixel(20 + i, kLineY, special[i]);
    ASSERT_EQ(wordAt(20, kLineY) & 0x7FFF, 1 | 3 << 10);
    ASSERT_EQ(wordAt(22, kLineY) & 0x7FFF, 30);
    const struct {
        const char* what;
        Colour colour;
        int entry;
    } found[] = {
        {"(1, 0, 3) shifted, blue with its top bits repeated: #080018", 0x180008, 20},
        {"level 4 red shifted alone: #200000", 0x000020, 24},
        {"(1, 0, 3) as the line shows it", 0x190008, 20},
        {"white shifted: #F8F8F8", 0xF8F8F8, 21},
        {"white with the top bits repeated", 0xFFFFFF, 21},
        {"#F80000 is shown by entry 22 itself", 0x0000F8, 22},
        {"level 31 red", 0x0000FF, 23},
        {"level 16 red rounded, green and blue 0: no such word", 0x000084, -1},
        {"#070000: no widening gives 7", 0x000007, -1},
        {"#FA0000: none gives 250", 0x0000FA, -1},
    };
    for (const auto& c : found) {
        SCOPED_TRACE(c.what);
        openWith(MakeImage(1, 1, [&](int, int) { return c.colour; }), "one.png");
        keep();
        if (c.entry < 0) {
            try {
                ImgPut8(env);
                ADD_FAILURE() << "no failure";
            } catch (const Failure& e) {
                EXPECT_EQ(std::string(e.what()), dir.file("one.png") + ": the colour " + ColourText(c.colour) +
                                                     " of pixel 0, 0 is not in the palette line; nothing put");
            }
            EXPECT_TRUE(compared.missing);
            continue;
        }
        EXPECT_FALSE(compared.missing);
        ImgPut8(env);
        EXPECT_EQ(putIndices(1)[0], c.entry);
    }
    // In an indexed file the same: a palette of shifted colours.
    openWith(IndexedFile(4, 1, {0xF8F8F8, 0x180008, 0x0000F8, 0x0000FF}, [](int x, int) { return x; }), "shifted.png");
    keep();
    ImgPut8(env);
    EXPECT_EQ(putIndices(4), (std::vector<int>{21, 20, 22, 23}));
}

TEST_F(PaletteKeepTest, WhereTheLineHoldsAColourTwiceThePairsOwnIndexStays) {
    // Entries 2, 7 and 40 share a colour, and so do 9 and 50 (both the word
    // 0x0000). The pair holds these indices at 10, 0 on.
    images.mainPicture.setPixel(50, kLineY, kBlack);
    images.statePicture.setPixel(50, kLineY, kBlack);
    const auto colourOf = [](int entry) { return entry == 50 ? kBlack : LineColour(entry); };
    const std::vector<int> held = {7, 40, 2, 7, 40, 2, 5, 3, 50, 9};
    const auto writeHeld = [&] {
        std::vector<PixelWord> words;
        for (std::size_t i = 0; i < held.size(); i += 2) words.push_back(WordFromBytes(held[i], held[i + 1]));
        WriteRegionWords(images.mainPicture, images.statePicture, 10, 0, words.data(), static_cast<std::int64_t>(words.size()));
    };
    std::vector<Colour> reversed(256);
    for (int i = 0; i < 256; ++i) reversed[i] = colourOf(255 - i);
    const struct {
        const char* what;
        std::vector<int> entries;  // the line entry whose colour each pixel has; -1 transparent
        bool indexed;              // renumbered as an optimiser does: own index 255 - entry
        std::vector<int> expected;
    } cases[] = {
        {"unedited colours", {7, 40, 2, 7, 40, 2, 5, 3, 50, 9}, false, {7, 40, 2, 7, 40, 2, 5, 3, 50, 9}},
        {"unedited, renumbered", {7, 40, 2, 7, 40, 2, 5, 3, 50, 9}, true, {7, 40, 2, 7, 40, 2, 5, 3, 50, 9}},
        {"transparent where the pair holds a zero word", {7, 40, 2, 7, 40, 2, 5, 3, -1, -1}, false,
         {7, 40, 2, 7, 40, 2, 5, 3, 50, 9}},
        // Edited pixels: the pair's index has another colour there, so the
        // first entry of the colour.
        {"edited pixels take the first entry", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, false, {7, 40, 2, 7, 40, 2, 2, 2, 2, 2}},
        {"edited, renumbered", {40, 3, 7, 7, 7, 7, 40, 7, 7, 7}, true, {7, 3, 2, 7, 40, 2, 2, 2, 2, 2}},
        {"transparent over another word: the first zero entry", {-1, 5, 2, 7, 40, 2, -1, 3, 50, 9}, false,
         {9, 5, 2, 7, 40, 2, 9, 3, 50, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeHeld();
        const int n = static_cast<int>(c.entries.size());
        Image file = c.indexed ? IndexedFile(n, 1, reversed, [&](int x, int) { return 255 - std::max(c.entries[x], 0); })
                               : MakeImage(n, 1, [&](int x, int) { return colourOf(std::max(c.entries[x], 0)); });
        for (int x = 0; x < n; ++x)
            if (c.entries[x] < 0) file.setTransparent(x, 0, true);
        env.image = &file;
        env.imageName = "the pasted image";
        keep();
        ImgPut8(env);
        EXPECT_EQ(putIndices(n), c.expected);
    }
}

TEST_F(PaletteKeepTest, ColourText) {
    EXPECT_EQ(ColourText(0x003D2E1F), "#1F2E3D");
    EXPECT_EQ(ColourText(0), "#000000");
}

}  // namespace
}  // namespace hueloft
