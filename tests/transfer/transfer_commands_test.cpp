/*
 * Tests the transfer commands, which move a rectangle of the word pair (main picture plus state
 * picture) to and from image, palette and TIM files. Each test builds the pair in the fixture's
 * workspace, fills the region or palette fields with setRegion/setPalette, and scripts the dialog
 * answer through saveTo, openWith or openFile.answer. It then runs a command on env and checks the
 * pair, the scratch image, the written files, the warnings or the Failure text. putWord and wordAt
 * go through WordToColor and ColorToWord, so expectations can be written as words. Later tests
 * attach a StepRecorder to check undo/redo, and set env.strict to check refusals.
 */
#include "transfer_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "failure.h"
#include "halftone.h"
#include "palette_files.h"
#include "pixel_codec.h"
#include "png_fixture.h"
#include "tim_files.h"
#include "transfer_fixture.h"

namespace hueloft {
namespace {

using testing::LevelColour;
using testing::MakeImage;
using testing::SameImage;

// Every test starts from an 8 x 4 pair: main colours from LevelColour and a checkerboard of black
// and white states.
class TransferCommandsTest : public testing::TransferFixture {
protected:
    // Several tests call SetUp again inside their loops to restore the pair between cases.
    void SetUp() override {
        images.mainPicture = MakeImage(8, 4, LevelColour);
        images.statePicture = MakeImage(8, 4, [](int x, int y) { return (x + y) % 2 ? kWhite : kBlack; });
    }
    // Sets the pair position (x, y) to hold a word.
    void putWord(int x, int y, PixelWord w) {
        // The word is split into its main colour and state colour; wordAt recombines them, so the
        // two calls are inverses.
        ColourPair c = WordToColor(w);
        images.mainPicture.setPixel(x, y, c.main);
        images.statePicture.setPixel(x, y, c.state);
    }
    PixelWord wordAt(int x, int y) {
        return ColorToWord(images.mainPicture.pixel(x, y), images.statePicture.pixel(x, y));
    }
};

// The region starts at column 6 of an 8-wide picture and is 4 wide, so file columns 2 and 3 lie
// outside the pair and come out white. Pixel (0, 0) is main (6, 1), whose channels 0x33/0x66/0x99
// become 0x31/0x63/0x9C on the 15-bit levels.
TEST_F(TransferCommandsTest, Get15QuantisesAndFillsOutsideWithWhite) {
    images.mainPicture.setPixel(6, 1, 0x00336699);
    setRegion("6", "1", "4", "2");  // two columns past the right edge
    std::string out = saveTo("g15.bmp");
    ImgGet15(env);
    Image got = Load(out);
    ASSERT_EQ(got.width(), 4);
    ASSERT_EQ(got.height(), 2);
    EXPECT_EQ(got.pixel(0, 0), 0x0031639Cu);
    // File (1, 1) maps to main (7, 2) because the region's origin is (6, 1).
    EXPECT_EQ(got.pixel(1, 1), images.mainPicture.pixel(7, 2));
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(got.pixel(2, y), kWhite);
        EXPECT_EQ(got.pixel(3, y), kWhite);
    }
}

TEST_F(TransferCommandsTest, Get15NeverReadsTheStatePicture) {
    setRegion("0", "0", "8", "4");
    std::string a = saveTo("a.bmp");
    ImgGet15(env);
    // With the state picture emptied, a second extraction must give identical bytes, so Get15
    // depends only on the main picture.
    images.statePicture = Image();
    std::string b = saveTo("b.bmp");
    ImgGet15(env);
    EXPECT_EQ(testing::ReadBytes(a), testing::ReadBytes(b));
    EXPECT_TRUE(SameImage(Load(a), images.mainPicture));  // level colours come out unchanged
}

// The region's size fields say 99 x 99, but only the 3 x 2 file area at (10, 5) changes, so a put
// takes its size from the file. Grey 0x80 lands as 0x84, a 15-bit level, and the state picture is
// not written.
TEST_F(TransferCommandsTest, Put15WritesOnlyTheImageAreaOfTheMainPicture) {
    images.mainPicture = MakeImage(16, 8, LevelColour);
    images.statePicture = MakeImage(16, 8, [](int, int) { return kWhite; });
    Image before = images.mainPicture, stateBefore = images.statePicture;
    openWith(MakeImage(3, 2, [](int, int) { return 0x00808080; }), "p15.bmp");
    setRegion("10", "5", "99", "99");
    ImgPut15(env);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            bool inside = x >= 10 && x <= 12 && y >= 5 && y <= 6;
            EXPECT_EQ(images.mainPicture.pixel(x, y), inside ? 0x00848484u : before.pixel(x, y)) << x << "," << y;
        }
    EXPECT_TRUE(SameImage(images.statePicture, stateBefore));
}

// Three words pack into two 24-bit pixels: 0x1234, 0x5678, 0x9ABC give 0x00781234 and 0x009ABC56.
// Widths 6 and 7 both give 4 pixels, because the seventh word has no full group. Width 2 gives
// none and an empty file.
TEST_F(TransferCommandsTest, Get24PacksWordGroupsAndDropsTheRemainder) {
    const PixelWord row[6] = {0x1234, 0x5678, 0x9ABC, 0x1234, 0x5678, 0x9ABC};
    for (int x = 0; x < 6; ++x) putWord(x, 0, row[x]);
    struct Case {
        const char* w;
        int width;
    };
    for (Case c : {Case{"6", 4}, Case{"7", 4}, Case{"2", 0}}) {
        setRegion("0", "0", c.w, "1");
        std::string out = saveTo(std::string("g24-") + c.w + ".bmp");
        ImgGet24(env);
        EXPECT_EQ(images.scratch.width(), c.width);
        Image got = Load(out);
        if (c.width == 0) {
            // A zero-width extraction writes a file of zero bytes rather than a bitmap.
            EXPECT_EQ(std::filesystem::file_size(out), 0u);
            continue;
        }
        const Colour expected[4] = {0x00781234, 0x009ABC56, 0x00781234, 0x009ABC56};
        for (int x = 0; x < 4; ++x) EXPECT_EQ(got.pixel(x, 0), expected[x]) << c.w << " " << x;
    }
}

// Five pixels make two whole pairs, hence six words; the fifth pixel is dropped. The state follows
// bit 15 of each word: 0x1234 leaves black, 0x9ABC white.
TEST_F(TransferCommandsTest, Put24WritesThreeWordsPerPixelPair) {
    Image img = MakeImage(5, 1, [](int x, int) { return x % 2 ? Colour{0x009ABC56} : Colour{0x00781234}; });
    openWith(img, "p24.bmp");
    // Only x and y are given; a put's size comes from the file.
    setRegion("0", "1");
    ImgPut24(env);
    const PixelWord expected[6] = {0x1234, 0x5678, 0x9ABC, 0x1234, 0x5678, 0x9ABC};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(wordAt(x, 1), expected[x]) << x;
    EXPECT_EQ(images.statePicture.pixel(0, 1), kBlack);
    EXPECT_EQ(images.statePicture.pixel(2, 1), kWhite);
}

// A get followed by a put of the same file must restore the region exactly. For 15 bit only the
// main picture is compared, since that format carries no state.
TEST_F(TransferCommandsTest, ExtractThenImportLeavesThePairUnchanged) {
    struct Trip {
        void (*get)(CommandEnv&);
        void (*put)(CommandEnv&);
        const char* name;
    };
    for (Trip t : {Trip{ImgGet24, ImgPut24, "24"}, Trip{ImgGet8, ImgPut8, "8"}, Trip{ImgGet4, ImgPut4, "4"},
                   Trip{ImgGet15, ImgPut15, "15"}}) {
        SetUp();
        Image main = images.mainPicture, state = images.statePicture;
        setRegion("1", "1", "6", "3");
        std::string file = saveTo(std::string("trip") + t.name + ".bmp");
        t.get(env);
        // Scribble over the region, then put the file back.
        for (int y = 1; y < 4; ++y)
            for (int x = 1; x < 7; ++x) putWord(x, y, 0x4321);
        openFile.answer(file);
        t.put(env);
        EXPECT_TRUE(SameImage(images.mainPicture, main)) << t.name;
        if (t.put != ImgPut15) {
            EXPECT_TRUE(SameImage(images.statePicture, state)) << t.name;
        }
    }
}

// Get8 spreads each word into two grey pixels, low byte first (0x801F gives 31 and 128), so 3
// words make 6 pixels. Get4 spreads each word into four nibbles, low first (15, 1, 0, 8), so 3
// words make 12 pixels.
TEST_F(TransferCommandsTest, GetIndexedSpreadsWordsAsGreys) {
    putWord(0, 0, 0x801F);  // pure red, white state
    putWord(1, 0, 0x0000);
    setRegion("0", "0", "3", "2");
    std::string f8 = saveTo("g8.bmp");
    ImgGet8(env);
    std::string f4 = saveTo("g4.bmp");
    ImgGet4(env);
    Image g8 = Load(f8), g4 = Load(f4);
    EXPECT_EQ(g8.width(), 6);
    EXPECT_EQ(g4.width(), 12);
    EXPECT_EQ(g8.height(), 2);
    const int bytes[] = {31, 128, 0, 0};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(g8.pixel(x, 0), GreyColour(bytes[x])) << x;
    const int nibbles[] = {15, 1, 0, 8, 0, 0, 0, 0};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(g4.pixel(x, 0), GreyColour(nibbles[x])) << x;

    // Column 8 is past the 8-wide pair, which reads as 0x7FFF: bytes 255 and 127, or nibbles 15,
    // 15, 15, 7.
    setRegion("8", "0", "1", "1");  // outside the pair: word 0x7FFF
    std::string o8 = saveTo("o8.bmp");
    ImgGet8(env);
    std::string o4 = saveTo("o4.bmp");
    ImgGet4(env);
    EXPECT_EQ(Load(o8).pixel(0, 0), GreyColour(255));
    EXPECT_EQ(Load(o8).pixel(1, 0), GreyColour(127));
    const int outside4[] = {15, 15, 15, 7};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Load(o4).pixel(x, 0), GreyColour(outside4[x]));
}

// Indexed puts read each pixel's low byte, the red channel: two bytes per word for 8 bit, four
// nibbles for 4 bit, low first. The odd fifth pixel, and the three pixels after the first group of
// four, are dropped. For 4 bit a value above 15 gives nibble 0, so 200, 16, 15, 255 make 0x0F00.
TEST_F(TransferCommandsTest, PutIndexedReadsRedChannelsInGroups) {
    struct Case {
        const char* name;
        void (*put)(CommandEnv&);
        std::vector<Colour> pixels;
        std::vector<PixelWord> words;  // written from x = 0 on
    };
    const Case cases[] = {
        {"8-bit 5 wide", ImgPut8, {31, 128, 0x00C81E0A, 0x000000FF, 0x7}, {0x801F, 0xFF0A}},
        {"4-bit 7 wide", ImgPut4, {15, 1, 0, 8, 9, 9, 9}, {0x801F}},
        {"4-bit above 15", ImgPut4, {200, 16, 15, 255}, {0x0F00}},
    };
    for (const Case& c : cases) {
        SetUp();
        // The word just past the written ones must stay as it was, proving that no partial group
        // is written.
        PixelWord untouched = wordAt(static_cast<int>(c.words.size()), 2);
        Image img = MakeImage(static_cast<int>(c.pixels.size()), 1, [&](int x, int) { return c.pixels[x]; });
        openWith(img, "in.bmp");
        setRegion("0", "2");
        c.put(env);
        for (std::size_t x = 0; x < c.words.size(); ++x)
            EXPECT_EQ(wordAt(static_cast<int>(x), 2), c.words[x]) << c.name << " " << x;
        EXPECT_EQ(wordAt(static_cast<int>(c.words.size()), 2), untouched) << c.name;
    }
    // Too narrow for one word: nothing is written.
    SetUp();
    Image main = images.mainPicture;
    openWith(MakeImage(3, 1, [](int, int) { return kWhite; }), "narrow.bmp");
    ImgPut4(env);
    EXPECT_TRUE(SameImage(images.mainPicture, main));
}

// A put reads a file only as far as its pixels can land in the pair: what
// lies past the pair's right and bottom edges makes no difference, and the
// last column and row that land still do.
TEST_F(TransferCommandsTest, PutsOfLargerImagesTakeJustThePartThatLands) {
    // pixels/words is the group ratio: 2 pixels per 8-bit word, 4 per 4-bit word, 1 per 15-bit
    // word, and 2 pixels per 3 words for 24 bit.
    struct Command {
        const char* name;
        void (*put)(CommandEnv&);
        bool palette;
        int pixels, words;  // `pixels` pixels make `words` words
    };
    const Command commands[] = {
        {"img-put8", ImgPut8, false, 2, 1}, {"img-put4", ImgPut4, false, 4, 1},
        {"img-put8 palette", ImgPut8, true, 2, 1}, {"img-put4 palette", ImgPut4, true, 4, 1},
        {"img-put15", ImgPut15, false, 1, 1}, {"img-put24", ImgPut24, false, 2, 3},
    };
    // A 41 x 7 image is larger than the 8 x 4 pair, and its width 41 is odd, which exercises the
    // dropped remainder.
    const int kW = 41, kH = 7;  // the pair is 8 x 4 words
    std::vector<Colour> table;
    for (int i = 0; i < 16; ++i) table.push_back(LevelColour(i, 3));
    auto pairWords = [&] {
        std::vector<PixelWord> words;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) words.push_back(wordAt(x, y));
        return words;
    };
    for (const Command& c : commands)
        for (const std::pair<int, int>& at : {std::pair{0, 0}, std::pair{5, 2}, std::pair{-3, -1}})
            for (const char* ext : {".png", ".bmp"}) {
                const int x0 = at.first, y0 = at.second;
                SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(x0) + "," + std::to_string(y0) + " " + ext);
                // Only whole groups of pixels make words; a palette put first
                // widens an odd image by a column.
                const int groups = (c.palette ? (kW + 1) / 2 * 2 : kW) / c.pixels;
                // A pixel lands if its row falls on pair rows 0..3, its group is a whole one, and
                // at least one word of its group falls on columns 0..7. For example, with 24 bit
                // at x0 = 5, group 0 covers words 5..7 and lands, while group 1 covers 8..10 and
                // does not.
                auto lands = [&](int col, int row) {
                    if (y0 + row < 0 || y0 + row >= 4 || col / c.pixels >= groups) return false;
                    for (int k = 0; k < c.words; ++k) {
                        const int word = x0 + col / c.pixels * c.words + k;
                        if (word >= 0 && word < 8) return true;
                    }
                    return false;
                };
                // Index images for the palette puts, colours (red below 16) otherwise;
                // `altered` pixels take other values.
                auto image = [&](const std::function<bool(int, int)>& altered) {
                    Image img = c.palette ? Image::Indexed(kW, kH, 8, table, false) : MakeImage(kW, kH, LevelColour);
                    for (int y = 0; y < kH; ++y)
                        for (int x = 0; x < kW; ++x) {
                            // v stays in 0..15; an altered pixel flips bit 3, so it differs but is
                            // still a valid 4-bit value.
                            const int v = (x * 5 + y * 3) % 16 ^ (altered(x, y) ? 8 : 0);
                            if (c.palette)
                                img.indexRow(y)[x] = static_cast<std::uint8_t>(v);
                            else
                                img.setPixel(x, y, (img.pixel(x, y) & 0xFFFF00u) | static_cast<Colour>(v));
                        }
                    return img;
                };
                auto putOf = [&](const Image& img) {
                    SetUp();
                    fields.setUsePalette(c.palette);
                    openWith(img, std::string("in") + ext);
                    setRegion(std::to_string(x0), std::to_string(y0));
                    c.put(env);
                    return pairWords();
                };
                // Altering only pixels that do not land must give the same words. Altering the
                // last landing column or row must change them, which proves the put reads that far
                // and no further.
                const std::vector<PixelWord> whole = putOf(image([](int, int) { return false; }));
                EXPECT_EQ(putOf(image([&](int x, int y) { return !lands(x, y); })), whole);
                int lastColumn = -1, lastRow = -1;
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x)
                        if (lands(x, y)) lastColumn = std::max(lastColumn, x), lastRow = std::max(lastRow, y);
                ASSERT_GE(lastColumn, 0);
                EXPECT_NE(putOf(image([&](int x, int y) { return x == lastColumn && lands(x, y); })), whole);
                EXPECT_NE(putOf(image([&](int x, int y) { return y == lastRow && lands(x, y); })), whole);
            }
}

TEST_F(TransferCommandsTest, PaletteGetAndPutMoveColoursUnchanged) {
    // The 300 x 3 picture has a different colour at each x, so a shifted line would show up.
    images.mainPicture = MakeImage(300, 3, [](int x, int y) { return static_cast<Colour>(x * 0x010203 + y * 7) & 0xFFFFFF; });
    images.statePicture = MakeImage(300, 3, [](int, int) { return kBlack; });
    Image main = images.mainPicture;
    setPalette("10", "1");
    std::string f8 = saveTo("pal8.bmp");
    PalGet8(env);
    Image p8 = Load(f8);
    ASSERT_EQ(p8.width(), 256);
    ASSERT_EQ(p8.height(), 1);
    // PalGet8 writes the 256 colours from (10, 1) as a 256 x 1 image. PalGet4 keeps the same width
    // but fills entries 16..255 with black.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(p8.pixel(i, 0), main.pixel(10 + i, 1));
    std::string f4 = saveTo("pal4.bmp");
    PalGet4(env);
    Image p4 = Load(f4);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(p4.pixel(i, 0), i < 16 ? main.pixel(10 + i, 1) : kBlack) << i;

    // A put of the saved palettes leaves the picture as it was, colour for colour.
    images.mainPicture = MakeImage(300, 3, [](int, int) { return 0x00010101; });
    openFile.answer(f8);
    PalPut8(env);
    // PalPut8 writes exactly 256 colours on row 1: x = 266 (10 + 256) and row 2 keep the fill
    // colour.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(images.mainPicture.pixel(10 + i, 1), main.pixel(10 + i, 1));
    EXPECT_EQ(images.mainPicture.pixel(266, 1), 0x00010101u);
    EXPECT_EQ(images.mainPicture.pixel(10, 2), 0x00010101u);
    openFile.answer(f4);
    images.mainPicture.setPixel(26, 1, 0x00ABCDEF);
    PalPut4(env);
    // x = 26 is 10 + 16, the first position past the 16 colours PalPut4 writes.
    EXPECT_EQ(images.mainPicture.pixel(26, 1), 0x00ABCDEFu);  // the black remainder is never written back
}

TEST_F(TransferCommandsTest, PaletteLinePastTheEdge) {
    // From x = 4 the line covers 4..7 inside the pair; entry 4 onwards reads x >= 8.
    setPalette("4", "0");  // 8-wide main picture: positions 4..7 inside
    std::string f = saveTo("edge.bmp");
    PalGet8(env);
    Image p = Load(f);
    EXPECT_EQ(p.pixel(3, 0), images.mainPicture.pixel(7, 0));
    EXPECT_EQ(p.pixel(4, 0), kBlack);  // read outside: invalid colour, written as black

    // A put narrower than 256: the line beyond the image turns black; row 1 untouched.
    Image main = images.mainPicture;
    // Row 0 of the 2 x 2 file holds 0x0000FF and 0x000100. Row 1 holds another colour that must
    // not reach row 1 of the pair.
    openWith(MakeImage(2, 2, [](int x, int y) { return y ? 0x00FF0000u : 0x000000FFu + x; }), "narrow.bmp");
    setPalette("1", "0");
    PalPut8(env);
    // A put at x = 1 writes file entries at x = 1 and 2 and black from x = 3, while x = 0 and pair
    // row 1 keep their colours.
    EXPECT_EQ(images.mainPicture.pixel(1, 0), 0x000000FFu);
    EXPECT_EQ(images.mainPicture.pixel(2, 0), 0x00000100u);
    EXPECT_EQ(images.mainPicture.pixel(3, 0), kBlack);
    EXPECT_EQ(images.mainPicture.pixel(0, 0), main.pixel(0, 0));
    for (int x = 0; x < 8; ++x) EXPECT_EQ(images.mainPicture.pixel(x, 1), main.pixel(x, 1));
}

// With no answer scripted the dialog is cancelled. Each put still normalises the fields (" 1" to
// "1", "$2" to "2") but leaves all three images alone. Each get keeps its extraction in scratch
// and creates no file.
TEST_F(TransferCommandsTest, CancelledDialogsChangeNothingButTheFields) {
    Image main = images.mainPicture, state = images.statePicture;
    images.scratch = MakeImage(2, 2, [](int, int) { return 0x00123456; });
    Image scratch = images.scratch;
    for (const auto& info : TransferCommands()) {
        if (!info.isPut) continue;
        // Two arguments set only x and y, so the width and height already in the fields stay.
        setRegion(" 1", "$2");
        info.run(env);  // no answer scripted: the dialog is cancelled
        EXPECT_EQ(fields.text(RegionFields::ImgX), "1") << info.name;
        EXPECT_EQ(fields.text(RegionFields::ImgY), "2") << info.name;
        EXPECT_TRUE(SameImage(images.mainPicture, main)) << info.name;
        EXPECT_TRUE(SameImage(images.statePicture, state)) << info.name;
        EXPECT_TRUE(SameImage(images.scratch, scratch)) << info.name;
    }
    for (const auto& info : TransferCommands()) {
        if (info.isPut) continue;
        setRegion("0", "0", "6", "2");
        info.run(env);
        EXPECT_TRUE(images.scratch.hasPixels()) << std::string(info.name);  // the extracted image stays
    }
    EXPECT_TRUE(dir.listing().empty());
}

TEST_F(TransferCommandsTest, FailuresSurfaceAndKeepWhatWasWritten) {
    // A chosen file that is no bitmap: the put fails before writing anything.
    testing::WriteBytes(dir.file("junk.bmp"), {'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p', '!', '!', '!', '!', '!'});
    Image main = images.mainPicture;
    // The bytes are not a bitmap, so reading fails with Failure before any write, whether the
    // command is a 15-bit, an indexed or a palette put.
    for (auto put : {ImgPut8, ImgPut15, PalPut8}) {
        openFile.answer(dir.file("junk.bmp"));
        EXPECT_THROW(put(env), Failure);
        EXPECT_TRUE(SameImage(images.mainPicture, main));
    }
    // A save into a missing folder fails; the scratch image keeps the extraction.
    saveFile.answer(dir.file("missing/out.bmp"));
    setRegion("0", "0", "2", "2");
    // Saving into a folder that does not exist throws, yet the scratch image still holds the
    // 2-wide extraction.
    EXPECT_THROW(ImgGet15(env), Failure);
    EXPECT_EQ(images.scratch.width(), 2);
}

TEST_F(TransferCommandsTest, PngCarriesWhatBmpCarries) {
    // Each get writes the same pixels to a PNG as to a BMP, in the smallest
    // exact form; each put of that PNG restores the pair.
    struct Trip {
        void (*get)(CommandEnv&);
        void (*put)(CommandEnv&);
        const char* name;
        int colourType;
    };
    // The expected PNG colour type is grey for the indexed gets and true colour for 24 bit, 15 bit
    // and the palette line, always at 8 bits per channel.
    for (Trip t : {Trip{ImgGet24, ImgPut24, "24", SPNG_COLOR_TYPE_TRUECOLOR},
                   Trip{ImgGet8, ImgPut8, "8", SPNG_COLOR_TYPE_GRAYSCALE},
                   Trip{ImgGet4, ImgPut4, "4", SPNG_COLOR_TYPE_GRAYSCALE},
                   Trip{ImgGet15, ImgPut15, "15", SPNG_COLOR_TYPE_TRUECOLOR},
                   Trip{PalGet8, PalPut8, "pal8", SPNG_COLOR_TYPE_TRUECOLOR}}) {
        SCOPED_TRACE(t.name);
        SetUp();
        Image main = images.mainPicture, state = images.statePicture;
        setRegion("1", "1", "6", "3");
        const std::string bmp = saveTo(std::string("trip") + t.name + ".bmp");
        t.get(env);
        // The upper-case ".PNG" name is still written as a PNG, as the header checks below show.
        const std::string png = saveTo(std::string("trip") + t.name + ".PNG");
        t.get(env);
        EXPECT_EQ(testing::ReadPngHeader(testing::ReadBytes(png)).ihdr.color_type, t.colourType);
        EXPECT_EQ(testing::ReadPngHeader(testing::ReadBytes(png)).ihdr.bit_depth, 8);
        EXPECT_TRUE(SameImage(Load(png), Load(bmp)));
        // Scribble over what the command moved (the palette get: row 0), then put the PNG back.
        const bool line = t.get == PalGet8;
        for (int y = line ? 0 : 1; y < (line ? 1 : 4); ++y)
            for (int x = line ? 0 : 1; x < (line ? 8 : 7); ++x) putWord(x, y, 0x4321);
        openFile.answer(png);
        t.put(env);
        EXPECT_TRUE(SameImage(images.mainPicture, main));
        // Only these puts carry the state bits, so only they are checked against the saved state
        // picture.
        if (t.put == ImgPut8 || t.put == ImgPut4 || t.put == ImgPut24) {
            EXPECT_TRUE(SameImage(images.statePicture, state));
        }
    }
}

// The palette line needs a picture at least 256 wide, so this fixture replaces the 8 x 4 pair with
// 300 x 3.
class PaletteFileCommandsTest : public TransferCommandsTest {
protected:
    void SetUp() override {
        images.mainPicture = MakeImage(300, 3, [](int x, int y) { return static_cast<Colour>(x * 0x010203 + y * 7) & 0xFFFFFF; });
        images.statePicture = MakeImage(300, 3, [](int, int) { return kBlack; });
    }
    // Returns n main colours along row y starting at x.
    std::vector<Colour> lineAt(int x, int y, int n) {
        std::vector<Colour> line;
        for (int i = 0; i < n; ++i) line.push_back(images.mainPicture.pixel(x + i, y));
        return line;
    }
};

TEST_F(PaletteFileCommandsTest, GetsWriteTheLineAndPutsTakeWhatTheFileHolds) {
    // .pal, .gpl and .act names make the palette commands write and read palette files rather than
    // bitmaps.
    for (const char* ext : {".pal", ".gpl", ".act"}) {
        SCOPED_TRACE(ext);
        SetUp();
        setPalette("10", "1");
        const std::string f8 = saveTo(std::string("line8") + ext), f4 = saveTo(std::string("line4") + ext);
        PalGet8(env);
        // The scratch image is still the 256 x 1 palette image even when the file is a palette
        // file.
        EXPECT_EQ(images.scratch.width(), 256);  // the palette image, as for a bitmap
        PalGet4(env);
        EXPECT_EQ(ReadPaletteFile(f8), lineAt(10, 1, 256));
        EXPECT_EQ(ReadPaletteFile(f4), lineAt(10, 1, 16));

        // Past the right edge the line reads as black, as in the palette image.
        setPalette("280", "2");
        const std::string edge = saveTo(std::string("edge") + ext);
        PalGet4(env);
        std::vector<Colour> expected = lineAt(280, 2, 16);
        for (int i = 0; i < 16; ++i)
            if (280 + i >= 300) expected[i] = kBlack;
        EXPECT_EQ(ReadPaletteFile(edge), expected);

        // A put writes as many colours as the file holds, up to 256 or 16.
        const Image before = images.mainPicture;
        const std::vector<Colour> line8 = ReadPaletteFile(f8), line4 = ReadPaletteFile(f4);
        setPalette("0", "0");
        openFile.answer(f4);
        // A 16-colour file put with PalPut8 writes just 16 colours and leaves x >= 16 alone. The
        // scratch line is still 256 wide, with black from entry 16.
        PalPut8(env);
        EXPECT_EQ(lineAt(0, 0, 16), line4);
        for (int x = 16; x < 300; ++x) ASSERT_EQ(images.mainPicture.pixel(x, 0), before.pixel(x, 0)) << x;
        EXPECT_EQ(images.scratch.width(), 256);
        EXPECT_EQ(images.scratch.pixel(15, 0), line4[15]);
        EXPECT_EQ(images.scratch.pixel(16, 0), kBlack);

        setPalette("20", "2");
        openFile.answer(f8);
        // PalPut4 writes only the first 16 of a 256-colour file's colours, so x = 36 (20 + 16) is
        // unchanged.
        PalPut4(env);
        EXPECT_EQ(lineAt(20, 2, 16), std::vector<Colour>(line8.begin(), line8.begin() + 16));
        EXPECT_EQ(images.mainPicture.pixel(36, 2), before.pixel(36, 2));

        setPalette("0", "1");
        openFile.answer(f8);
        PalPut8(env);
        EXPECT_EQ(lineAt(0, 1, 256), line8);
    }
}

TEST_F(PaletteFileCommandsTest, BadPaletteFilesChangeNothing) {
    // Each file is malformed for its format: a short colour list, a non-number, a wrong size, and
    // no content.
    const std::pair<const char*, std::string> bad[] = {
        {"short.pal", "JASC-PAL\r\n0100\r\n16\r\n1 2 3\r\n"},
        {"wrong.gpl", "GIMP Palette\n1 2 three\n"},
        {"size.act", std::string(700, '\0')},
        {"empty.pal", ""},
    };
    const Image main = images.mainPicture;
    const Image scratch = images.scratch = MakeImage(3, 1, [](int, int) { return 0x00123456; });
    for (const auto& [name, content] : bad) {
        testing::WriteBytes(dir.file(name), std::vector<std::uint8_t>(content.begin(), content.end()));
        for (auto put : {PalPut8, PalPut4}) {
            openFile.answer(dir.file(name));
            try {
                put(env);
                ADD_FAILURE() << name;
            } catch (const Failure& e) {
                // The message must begin with the file's path and ": ".
                EXPECT_EQ(std::string(e.what()).rfind(dir.file(name) + ": ", 0), 0u) << e.what();
            }
        }
        EXPECT_TRUE(SameImage(images.mainPicture, main)) << name;
        EXPECT_TRUE(SameImage(images.scratch, scratch)) << name;
    }
    openFile.answer(dir.file("missing.act"));
    // A file that does not exist also fails.
    EXPECT_THROW(PalPut8(env), Failure);
}

TEST_F(TransferCommandsTest, ImageCommandsRefusePaletteFileNames) {
    const Image main = images.mainPicture, state = images.statePicture;
    testing::WriteBytes(dir.file("kept.gpl"), {'G', 'I', 'M', 'P'});
    for (bool usePalette : {false, true}) {
        fields.setUsePalette(usePalette);
        for (const auto& info : TransferCommands()) {
            // Only commands whose names begin with "img-" are checked.
            if (std::string(info.name).rfind("img-", 0) != 0) continue;
            SCOPED_TRACE(std::string(info.name) + (usePalette ? " with Use Palette" : ""));
            setRegion("0", "0", "2", "1");
            if (info.isPut)
                openFile.answer(dir.file("kept.gpl"));
            else
                saveFile.answer(dir.file("new.pal"));
            // Image gets and puts throw on palette file names, with or without Use Palette. No
            // file is created, and the existing .gpl is neither read into the pair nor
            // overwritten.
            EXPECT_THROW(info.run(env), Failure);
        }
    }
    EXPECT_TRUE(SameImage(images.mainPicture, main));
    EXPECT_TRUE(SameImage(images.statePicture, state));
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"kept.gpl"});
    EXPECT_EQ(testing::ReadBytes(dir.file("kept.gpl")), (std::vector<std::uint8_t>{'G', 'I', 'M', 'P'}));
}

// With Use Palette a width of 5 becomes 6 and is shown as "6". Get15 then writes 6 pixels, and
// Get24 turns the 6 words into 4 pixels.
TEST_F(TransferCommandsTest, EvenWidthRuleShapesTheExtraction) {
    fields.setUsePalette(true);
    setRegion("0", "0", "5", "1");
    saveTo("a.bmp");
    ImgGet15(env);
    EXPECT_EQ(images.scratch.width(), 6);
    saveTo("b.bmp");
    ImgGet24(env);
    EXPECT_EQ(images.scratch.width(), 4);
    EXPECT_EQ(fields.text(RegionFields::ImgW), "6");
}

// A negative width leaves the scratch image without pixels, and each get writes a zero-byte file.
TEST_F(TransferCommandsTest, NegativeSizesGiveEmptyFiles) {
    setRegion("0", "0", "-4", "3");
    for (auto get : {ImgGet15, ImgGet24, ImgGet8, ImgGet4}) {
        std::string out = saveTo("neg.bmp");
        get(env);
        EXPECT_FALSE(images.scratch.hasPixels());
        EXPECT_EQ(std::filesystem::file_size(out), 0u);
    }
}

// The stored values of a picture, fourth bytes included.
std::vector<std::uint32_t> Stored(const Image& image) {
    std::vector<std::uint32_t> values;
    for (std::int64_t y = 0; y < image.height(); ++y)
        values.insert(values.end(), image.directRow(y), image.directRow(y) + image.width());
    return values;
}

// For each put, the StepRecorder in env must capture enough that undo restores both pictures'
// stored values exactly and redo reapplies the put.
TEST_F(TransferCommandsTest, EveryPutAnnouncesWhatItWritesSoUndoGivesThePairBack) {
    struct Case {
        void (*put)(CommandEnv&);
        bool usePalette;
        const char* what;
    } cases[] = {
        {ImgPut8, false, "8"},        {ImgPut8, true, "8 palette"},   {ImgPut4, false, "4"},
        {ImgPut4, true, "4 palette"}, {ImgPut15, false, "15"},        {ImgPut24, false, "24"},
        {PalPut8, false, "palette 8"}, {PalPut4, false, "palette 4"},
    };
    for (const Case& c : cases) {
        // Stored values that are no 15-bit levels and fourth bytes that are
        // not zero: a BMP pair may hold them, and undo must give them back.
        images.mainPicture =
            MakeImage(300, 12, [](int x, int y) { return static_cast<Colour>(x * 0x010305 + y * 0x0B0701) & kWhite; });
        images.statePicture = MakeImage(300, 12, [](int x, int y) { return (x + y) % 3 ? Colour{0x00102030} : kBlack; });
        // A non-zero fourth byte at (6, 5) checks that undo restores more than the colour.
        images.mainPicture.directRow(5)[6] |= 0xAB000000u;
        const auto main0 = Stored(images.mainPicture), state0 = Stored(images.statePicture);
        fields.setUsePalette(c.usePalette);
        setPalette("3", "5");
        setRegion("4", "4");
        Image file =
            MakeImage(17, 5, [](int x, int y) { return static_cast<Colour>((x * 40 + y * 9) * 0x00010101) & kWhite; });
        openWith(file, std::string("put") + c.what + ".bmp");

        // The recorder watches both pictures; the command reports each rectangle it is about to
        // write, and finish gathers them into one EditStep.
        StepRecorder recorder(images.mainPicture, images.statePicture);
        env.recorder = &recorder;
        c.put(env);
        env.recorder = nullptr;
        const auto main1 = Stored(images.mainPicture), state1 = Stored(images.statePicture);
        ASSERT_NE(main1, main0) << c.what;
        const EditStep step = recorder.finish(c.what);
        step.undo(images.mainPicture, images.statePicture);
        EXPECT_EQ(Stored(images.mainPicture), main0) << c.what;
        EXPECT_EQ(Stored(images.statePicture), state0) << c.what;
        step.redo(images.mainPicture, images.statePicture);
        EXPECT_EQ(Stored(images.mainPicture), main1) << c.what;
        EXPECT_EQ(Stored(images.statePicture), state1) << c.what;
        // Only the rectangles written are kept: far less than the pair.
        EXPECT_LT(step.bytes(), main0.size() * 4u / 2) << c.what;
    }
}

TEST_F(TransferCommandsTest, ATimPutAnnouncesItsBlocks) {
    // A TIM of the region with one palette row, made from other words.
    images.mainPicture = MakeImage(40, 6, LevelColour);
    images.statePicture = MakeImage(40, 6, [](int x, int) { return x % 2 ? kWhite : kBlack; });
    // The TIM is written from a second workspace, so its words differ from this pair's and the put
    // has something to change.
    Workspace other;
    other.mainPicture = MakeImage(40, 6, [](int x, int y) { return LevelColour(y, x); });
    other.statePicture = MakeImage(40, 6, [](int, int) { return kWhite; });
    WriteRegionTim(other, {TimMode::Index4, 2, 1, 3, 2, 1, 8, 5}, dir.file("t.tim"));
    const auto main0 = Stored(images.mainPicture), state0 = Stored(images.statePicture);
    // With Use Palette the put also writes the TIM's palette row, so undo must restore both
    // blocks.
    fields.setUsePalette(true);
    setPalette("8", "5");
    setRegion("2", "1");
    openFile.answer(dir.file("t.tim"));
    StepRecorder recorder(images.mainPicture, images.statePicture);
    env.recorder = &recorder;
    ImgPut4(env);
    ASSERT_NE(Stored(images.mainPicture), main0);
    recorder.finish("tim").undo(images.mainPicture, images.statePicture);
    EXPECT_EQ(Stored(images.mainPicture), main0);
    EXPECT_EQ(Stored(images.statePicture), state0);
}

// Each case is run twice. Non-strict, the command runs, reports one warning, writes an empty file
// for a get, and clears the line for PalPut8. Strict, it throws a Failure whose text starts with
// the same words, leaving the pair, the old output file and the warning list untouched.
TEST_F(TransferCommandsTest, EmptyFilesAndEmptyRegionsWarnOrFailWhenStrict) {
    // The window runs these as ever and says what happened; a strict caller
    // (the batch mode, recipes) refuses them before anything is written.
    std::vector<std::string> warnings;
    env.warn = [&](const std::string& text) { warnings.push_back(text); };
    const std::string empty = dir.file("empty.bmp"), emptyPng = dir.file("empty.png");
    testing::WriteBytes(empty, {});
    testing::WriteBytes(emptyPng, {});
    const std::string out = dir.file("out.bmp");
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    struct Case {
        void (*command)(CommandEnv&);
        std::string file;   // opened by a put; empty for a get, which saves to out
        std::string w, h;
        bool usePalette;
        std::string says;   // the warning; strict: the failure
    } cases[] = {
        {PalPut8, empty, "1", "1", false, empty + " is empty"},
        {PalPut4, emptyPng, "1", "1", false, emptyPng + " is empty"},
        {ImgPut8, empty, "1", "1", true, empty + " is empty"},
        {ImgPut15, emptyPng, "1", "1", false, emptyPng + " is empty"},
        {ImgPut24, empty, "1", "1", false, empty + " is empty"},
        {ImgGet15, "", "0", "2", false, "the region is 0 x 2 words"},
        {ImgGet8, "", "-5", "2", false, "the region is -5 x 2 words"},
        {ImgGet4, "", "2", "0", true, "the region is 2 x 0 words"},
        {ImgGet24, "", "2", "2", false, "the region is 2 x 2 words (24 bit takes 3 words a group)"},
    };
    for (const Case& c : cases) {
        for (const bool strict : {false, true}) {
            SetUp();
            // Fresh dialogs keep an answer a refused command never asked for from leaking into the
            // next case.
            openFile = testing::ScriptedDialog();  // a refused get leaves its answer unasked
            saveFile = testing::ScriptedDialog();
            Workspace before;
            before.mainPicture = images.mainPicture;
            before.statePicture = images.statePicture;
            // "old" in the output file shows whether a refused get wrote anything.
            testing::WriteBytes(out, old);
            warnings.clear();
            env.strict = strict;
            setRegion("1", "1", c.w, c.h);
            setPalette("0", "1");
            fields.setUsePalette(c.usePalette);
            if (c.file.empty())
                saveFile.answer(out);
            else
                openFile.answer(c.file);
            const std::string what = c.says + (strict ? " strict" : "");
            if (strict) {
                try {
                    c.command(env);
                    ADD_FAILURE() << what << ": ran";
                } catch (const Failure& e) {
                    EXPECT_EQ(std::string(e.what()).rfind(c.says, 0), 0u) << e.what();
                }
                EXPECT_TRUE(SameImage(images.mainPicture, before.mainPicture)) << what;
                EXPECT_TRUE(SameImage(images.statePicture, before.statePicture)) << what;
                EXPECT_EQ(testing::ReadBytes(out), old) << what;
                EXPECT_TRUE(warnings.empty()) << what;
                continue;
            }
            c.command(env);
            // First this warning; an indexed put with Use Palette adds that
            // it wrote the halftone palette.
            ASSERT_EQ(warnings.size(), c.command == ImgPut8 ? 2u : 1u) << what;
            const std::string expected = c.file.empty() ? "empty file written: " + c.says + " (" + out + ")"
                                                        : c.says + " (read as an image without pixels)";
            EXPECT_EQ(warnings[0], expected);
            // As specified: a get writes the file empty; a palette put of an
            // image without pixels clears the line.
            if (c.file.empty()) {
                EXPECT_TRUE(testing::ReadBytes(out).empty()) << what;
            }
            if (c.command == PalPut8) {
                EXPECT_EQ(images.mainPicture.pixel(0, 1), kBlack);
            }
        }
    }
}

// An indexed or 24-bit put warns when the file's width leaves pixels outside whole groups, naming
// how many are dropped. For example, 7 pixels with Put 4 bit drops 3. With Use Palette, a file
// that is not 8-bit indexed also gets the halftone warning. Put15 has no groups, so it never warns
// of columns.
TEST_F(TransferCommandsTest, PutsWarnOfColumnsLeftOutAndOfTheHalftonePalette) {
    std::vector<std::string> warnings;
    const std::string p = dir.file("p.bmp");
    env.warn = [&](const std::string& text) { warnings.push_back(text); };
    struct Case {
        void (*put)(CommandEnv&);
        int width;
        bool usePalette;
        std::vector<std::string> says;
    } cases[] = {
        {ImgPut8, 5, false, {p + ": 5 pixels wide; the last column is not put (Put 8 bit takes 2 pixels a word)"}},
        {ImgPut8, 6, false, {}},
        // With Use Palette an odd width takes a column more: nothing is left out.
        {ImgPut8, 5, true,
         {p + ": not an 8-bit indexed image; Use Palette wrote the halftone palette into the palette line"}},
        {ImgPut4, 7, false, {p + ": 7 pixels wide; the last 3 columns are not put (Put 4 bit takes 4 pixels a word)"}},
        {ImgPut4, 6, true,
         {p + ": not an 8-bit indexed image; Use Palette wrote the halftone palette into the palette line",
          p + ": 6 pixels wide; the last 2 columns are not put (Put 4 bit takes 4 pixels a word)"}},
        {ImgPut24, 3, false, {p + ": 3 pixels wide; the last column is not put (Put 24 bit takes 2 pixels a word)"}},
        {ImgPut15, 3, false, {}},
    };
    for (const Case& c : cases) {
        warnings.clear();
        fields.setUsePalette(c.usePalette);
        openWith(MakeImage(c.width, 1, [](int, int) { return Colour{0x00102030}; }), "p.bmp");
        c.put(env);
        EXPECT_EQ(warnings, c.says) << c.width;
    }
    // An 8-bit indexed file with Use Palette keeps its table: no warning.
    warnings.clear();
    fields.setUsePalette(true);
    Image indexed = Image::Indexed(4, 1, 8, {kBlack, kWhite}, false);
    openWith(indexed, "i.bmp");
    ImgPut8(env);
    EXPECT_TRUE(warnings.empty());
}

// Transparent file pixels become the word 0: with 15 bit the state bit clears too, and with 24 bit
// the transparent pixel's three bytes are zero.
TEST_F(TransferCommandsTest, TransparentPixelsAreTheWordZero) {
    images.mainPicture = MakeImage(8, 4, [](int, int) { return kWhite; });
    images.statePicture = MakeImage(8, 4, [](int, int) { return kWhite; });
    Image file = MakeImage(4, 1, [](int, int) { return Colour{0x00FF8040}; });
    file.setTransparent(1, 0, true);
    // Setting env.image gives the put an image directly, without the open dialog.
    env.image = &file;
    env.imageName = "pasted";
    // 15 bit: the transparent pixel clears the state bit too.
    ImgPut15(env);
    EXPECT_EQ(wordAt(0, 0), ColorToWord(0x00FF8040, kWhite));
    EXPECT_EQ(wordAt(1, 0), 0);
    EXPECT_EQ(wordAt(2, 0), ColorToWord(0x00FF8040, kWhite));
    // 24 bit: the transparent pixel packs as three zero bytes.
    setRegion("0", "1");
    ImgPut24(env);
    const TrueColourPair ab = WordsToTrueColor(wordAt(0, 1), wordAt(1, 1), wordAt(2, 1));
    EXPECT_EQ(ab.a, 0x00FF8040u);
    EXPECT_EQ(ab.b, kBlack);
    // 4 bit with Use Palette, a file without indices: the halftone palette
    // goes into the line, and the transparent pixel takes its first entry
    // whose word is 0x0000 there (entry 0, black, where the state bit is
    // clear); the others the nearest halftone entry of their colour.
    images.statePicture.setPixel(0, 3, kBlack);
    fields.setUsePalette(true);
    setPalette("0", "3");
    setRegion("4", "2");
    const Colour five = HalftonePalette()[5];
    Image quad = MakeImage(4, 1, [&](int, int) { return five; });
    quad.setTransparent(2, 0, true);
    env.image = &quad;
    ImgPut4(env);
    // The other three pixels hold halftone colour 5 and map to index 5, in nibble order low first.
    EXPECT_EQ(SplitNibbles(wordAt(4, 2)), (Nibbles{5, 5, 0, 5}));
    // Without such an entry the put is refused before anything is written.
    images.statePicture.setPixel(0, 3, kWhite);
    const Image before = images.mainPicture;
    setRegion("5", "2");
    EXPECT_THROW(ImgPut4(env), Failure);
    EXPECT_TRUE(SameImage(images.mainPicture, before));
}

TEST_F(TransferCommandsTest, AGivenImageIsPutWithoutADialog) {
    Image file = MakeImage(2, 1, [](int x, int) { return x ? Colour{0x00000080} : Colour{0x00000031}; });
    env.image = &file;
    env.imageName = "the clipboard image";
    setRegion("3", "2");
    ImgPut8(env);
    // Low bytes 0x31 and 0x80 form the word 0x8031, and the dialog is never shown.
    EXPECT_EQ(wordAt(3, 2), 0x8031);
    EXPECT_EQ(openFile.shown(), 0);
}

// Image commands name the step after the image position; palette commands after the palette
// position.
TEST_F(TransferCommandsTest, StepNamesSayCommandAndPlace) {
    RegionParameters p;
    p.imgX = 512;
    p.imgY = 80;
    p.palX = 0;
    p.palY = 480;
    EXPECT_EQ(StepName(InfoOf(TransferCommand::ImgPut8), p), "Put 8 bit at 512, 80");
    EXPECT_EQ(StepName(InfoOf(TransferCommand::PalPut4), p), "Put palette 4 bit at 0, 480");
}

// The image commands with ".tim" names: the region's words as a TIM of the
// command's depth, and back.
TEST_F(TransferCommandsTest, TimNamesCarryTheRegionsWordsBothWays) {
    const struct {
        void (*get)(CommandEnv&);
        void (*put)(CommandEnv&);
        TimMode mode;
        std::uint16_t paletteWidth;
    } commands[] = {
        {ImgGet4, ImgPut4, TimMode::Index4, 16},
        {ImgGet8, ImgPut8, TimMode::Index8, 256},
        {ImgGet15, ImgPut15, TimMode::Colour16, 256},
        {ImgGet24, ImgPut24, TimMode::Colour24, 256},
    };
    for (bool usePalette : {false, true}) {
        for (const auto& c : commands) {
            SCOPED_TRACE(std::string(TimModeName(c.mode)) + (usePalette ? " with Use Palette" : ""));
            SetUp();
            fields.setUsePalette(usePalette);
            // With Use Palette the odd width 5 becomes 6, which the TIM's width must reflect.
            setRegion("1", "1", "5", "2");  // an even 6 with Use Palette
            setPalette("2", "3");
            const std::string out = saveTo("cut.tim");
            c.get(env);
            const Tim tim = ReadTimFile(out);
            const std::uint16_t w = usePalette ? 6 : 5;
            EXPECT_EQ(tim.mode, c.mode);
            EXPECT_EQ((std::vector<int>{tim.image.x, tim.image.y, tim.image.w, tim.image.h}),
                      (std::vector<int>{1, 1, w, 2}));
            for (int r = 0; r < 2; ++r)
                for (int k = 0; k < w; ++k) EXPECT_EQ(tim.image.words[r * w + k], wordAt(1 + k, 1 + r)) << r << "," << k;
            ASSERT_EQ(tim.palette.has_value(), usePalette);
            if (usePalette) {
                EXPECT_EQ((std::vector<int>{tim.palette->x, tim.palette->y, tim.palette->w, tim.palette->h}),
                          (std::vector<int>{2, 3, c.paletteWidth, 1}));
                EXPECT_EQ(tim.palette->words[5], wordAt(7, 3));
                // Palette entry 6 sits at x = 8, past the 8-wide pair, and reads 0x7FFF.
                EXPECT_EQ(tim.palette->words[6], 0x7FFF);  // past the pair's edge, as every get reads it
            }

            // Other words everywhere, then the TIM back: the region (and with
            // Use Palette the palette line) holds the words it had, state bits
            // included, and nothing else changes.
            std::vector<PixelWord> expected(32), original(32);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 8; ++x) {
                    original[y * 8 + x] = wordAt(x, y);
                    // Each filler word has bit 15 set and a value differing per position, so every
                    // restored word is visibly the TIM's.
                    expected[y * 8 + x] = static_cast<PixelWord>(0x8000 | (x * 7 + y));
                    putWord(x, y, expected[y * 8 + x]);
                }
            // Only the region, and with Use Palette the palette line from x = 2 on row 3, should
            // return to the original words.
            for (int y = 1; y < 3; ++y)
                for (int x = 1; x < 1 + w; ++x) expected[y * 8 + x] = original[y * 8 + x];
            if (usePalette)
                for (int x = 2; x < 8; ++x) expected[3 * 8 + x] = original[3 * 8 + x];
            openFile.answer(out);
            c.put(env);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 8; ++x) EXPECT_EQ(wordAt(x, y), expected[y * 8 + x]) << x << "," << y;
        }
    }
}

// A put of a TIM in another mode must name the TIM's mode in its Failure. An 8-bit TIM saved
// without Use Palette has no palette block, so ImgPut8 with Use Palette refuses it. The palette
// commands refuse ".tim" names in both directions. None of these writes the pair or a file.
TEST_F(TransferCommandsTest, TimPutsRefuseOtherModesAndPaletteCommandsRefuseTims) {
    setRegion("0", "0", "4", "2");
    const std::string eight = saveTo("eight.tim");
    ImgGet8(env);
    const Image main = images.mainPicture, state = images.statePicture;
    for (auto put : {ImgPut4, ImgPut15, ImgPut24}) {
        openFile.answer(eight);
        try {
            put(env);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind(eight + ": is an 8-bit TIM (mode 1); this put takes a ", 0), 0u) << message;
        }
    }
    fields.setUsePalette(true);
    openFile.answer(eight);
    try {
        ImgPut8(env);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()), eight + ": has no palette block for Use Palette");
    }
    for (auto palette : {PalPut8, PalPut4}) {
        openFile.answer(eight);
        EXPECT_THROW(palette(env), Failure);
    }
    for (auto palette : {PalGet8, PalGet4}) {
        saveTo("line.tim");
        EXPECT_THROW(palette(env), Failure);
    }
    EXPECT_TRUE(SameImage(images.mainPicture, main));
    EXPECT_TRUE(SameImage(images.statePicture, state));
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"eight.tim"});

    // A region no TIM can hold writes no file.
    fields.setUsePalette(false);
    // x = -1 cannot be a TIM coordinate, so ImgGet4 throws, naming the field and its range, and
    // creates no file.
    setRegion("-1", "0", "4", "2");
    saveTo("neg.tim");
    try {
        ImgGet4(env);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()), dir.file("neg.tim") + ": image x = -1 is no TIM coordinate (0 to 65535)");
    }
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"eight.tim"});
}

}  // namespace
}  // namespace hueloft
