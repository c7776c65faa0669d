#include "palette_patch.h"

#include <gtest/gtest.h>

#include "bmp_fixture.h"
#include "halftone.h"
#include "pixel_codec.h"
#include "transfer_fixture.h"

namespace hueloft {
namespace {

using testing::LevelColour;
using testing::MakeImage;
using testing::ReadBytes;
using testing::ReadU32;
using testing::SameImage;

class PalettePatchTest : public testing::TransferFixture {
protected:
    void SetUp() override {
        images.mainPicture = MakeImage(300, 6, [](int x, int y) { 
            // Row 4 also holds colours no 5-bit level widens to: palette lines move them unchanged.
            return LevelColour(x, y) ^ static_cast<Colour>(y == 4 ? x & 1 : 0);
        });
        images.statePicture = MakeImage(300, 6, [](int x, int y) { return (x * y) % 3 ? kWhite : kBlack; });
        fields.setUsePalette(true);
    }
    PixelWord wordAt(int x, int y) {
        return ColorToWord(images.mainPicture.pixel(x, y), images.statePicture.pixel(x, y));
    }
    // The table entry bytes of a colour: blue, green, red, 0.
    static std::uint32_t Entry(Colour c) { return Image::ColourToWord(c & 0xFFFFFF); }
};

TEST_F(PalettePatchTest, Extract8BitTwoByTwoByteForByte) {
    setPalette("3", "5");
    setRegion("20", "1", "2", "2");
    std::string n = saveTo("n.bmp");
    ImgGet8(env);
    auto b = ReadBytes(n);
    ASSERT_EQ(b.size(), 1086u);
    const std::pair<std::size_t, std::uint32_t> header[] = {{2, 1086}, {10, 1078}, {14, 40}, {18, 4}, {22, 2},
                                                            {30, 0},   {34, 8},    {46, 256}};
    for (auto [at, v] : header) EXPECT_EQ(ReadU32(b, at), v) << at;
    EXPECT_EQ(b[28], 8);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(ReadU32(b, 54 + 4 * i), Entry(images.mainPicture.pixel(3 + i, 5))) << i;
    // Bottom row first: region row 1, then region row 0; low byte before high byte.
    const int rows[] = {2, 1};
    std::size_t at = 1078;
    for (int y : rows)
        for (int x = 20; x < 22; ++x) {
            PixelWord w = wordAt(x, y);
            EXPECT_EQ(b[at++], LowByte(w));
            EXPECT_EQ(b[at++], HighByte(w));
        }
    // The scratch image still holds the grey image.
    EXPECT_EQ(images.scratch.pixel(0, 0), GreyColour(LowByte(wordAt(20, 1))));
    EXPECT_TRUE(images.scratch.isWorkingFormat());
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"n.bmp"});
}

TEST_F(PalettePatchTest, Extract4BitZeroesTheRestOfTheTable) {
    setPalette("290", "0");  // entries 10..15 lie past the right edge
    setRegion("0", "0", "3", "2");  // W becomes 4 with the box ticked
    std::string n = saveTo("n4.bmp");
    ImgGet4(env);
    auto b = ReadBytes(n);
    ASSERT_EQ(b.size(), 1078u + 16 * 2);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ReadU32(b, 54 + 4 * i), Entry(images.mainPicture.pixel(290 + i, 0)));
    for (int i = 10; i < 16; ++i) EXPECT_EQ(ReadU32(b, 54 + 4 * i), 0x00FFFFFFu) << i;  // 255, 255, 255, 0
    for (int i = 16; i < 256; ++i) ASSERT_EQ(ReadU32(b, 54 + 4 * i), 0u) << i;
    for (std::size_t i = 1078; i < b.size(); ++i) EXPECT_LE(b[i], 15);
}

TEST_F(PalettePatchTest, PaletteEntryBytesAndBack) {
    images.mainPicture.setPixel(0, 0, 200 + 100 * 256 + 50 * 65536);
    setRegion("0", "0", "2", "1");
    std::string n = saveTo("e.bmp");
    ImgGet8(env);
    auto b = ReadBytes(n);
    EXPECT_EQ(b[54], 50);
    EXPECT_EQ(b[55], 100);
    EXPECT_EQ(b[56], 200);
    EXPECT_EQ(b[57], 0);
    images.mainPicture.setPixel(0, 0, 0);
    openFile.answer(n);
    setRegion("0", "3");  // the region lies away from the palette line
    ImgPut8(env);
    EXPECT_EQ(images.mainPicture.pixel(0, 0), 0x3264C8u);
}

TEST_F(PalettePatchTest, ExtractThenImportLeavesPairAndPaletteLine) {
    using Command = void (*)(CommandEnv&);
    for (auto [get, put] : {std::pair<Command, Command>{ImgGet8, ImgPut8}, std::pair<Command, Command>{ImgGet4, ImgPut4}}) {
        SetUp();
        Image main = images.mainPicture, state = images.statePicture;
        setPalette("7", "4");
        setRegion("30", "1", "6", "3");
        std::string n = saveTo("trip.bmp");
        get(env);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 300; ++x) images.mainPicture.setPixel(x, y, 0x00010203);
        openFile.answer(n);
        put(env);
        // The palette line and the region come back; nothing else is written.
        int entries = get == ImgGet8 ? 256 : 16;
        for (int i = 0; i < entries; ++i) EXPECT_EQ(images.mainPicture.pixel(7 + i, 4), main.pixel(7 + i, 4)) << i;
        for (int y = 1; y < 4; ++y)
            for (int x = 30; x < 36; ++x) EXPECT_EQ(images.mainPicture.pixel(x, y), main.pixel(x, y)) << x << "," << y;
        EXPECT_EQ(images.mainPicture.pixel(36, 1), 0x00010203u);
        EXPECT_TRUE(SameImage(images.statePicture, state));
        EXPECT_EQ(dir.listing(), std::vector<std::string>{"trip.bmp"});
    }
}

TEST_F(PalettePatchTest, Import8BitFileTakesItsTableAndIndices) {
    testing::BmpSpec s;
    s.bpp = 8;
    s.width = 5;  // odd: widened by one column
    s.height = 1;
    for (std::uint32_t i = 0; i < 256; ++i) s.table.push_back(i << 16 | (i ^ 0x55) << 8 | 7);
    s.table[255] = 0xFFFFFF;  // nearest to white for the added column
    s.coloursUsed = 256;
    s.pixels = {1, 2, 3, 4, 5, 0, 0, 0};
    testing::WriteBytes(dir.file("idx.bmp"), testing::MakeBmp(s));
    auto before = ReadBytes(dir.file("idx.bmp"));
    openFile.answer(dir.file("idx.bmp"));
    setPalette("0", "5");
    setRegion("0", "0");
    ImgPut8(env);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(images.mainPicture.pixel(i, 5), Image::WordToColour(s.table[i])) << i;
    EXPECT_EQ(wordAt(0, 0), 0x0201);
    EXPECT_EQ(wordAt(1, 0), 0x0403);
    EXPECT_EQ(wordAt(2, 0), 0xFF05);  // the added column holds the entry nearest to white
    EXPECT_EQ(images.scratch.width(), 6);
    EXPECT_EQ(images.scratch.pixel(4, 0), GreyColour(5));
    EXPECT_EQ(ReadBytes(dir.file("idx.bmp")), before);  // the chosen file is only read
}

TEST_F(PalettePatchTest, Import4BitUsesSixteenEntriesAndDropsHighIndices) {
    testing::BmpSpec s;
    s.bpp = 8;
    s.width = 4;
    s.height = 1;
    for (std::uint32_t i = 0; i < 256; ++i) s.table.push_back(i * 0x000101);
    s.coloursUsed = 256;
    s.pixels = {15, 1, 200, 8};
    testing::WriteBytes(dir.file("idx4.bmp"), testing::MakeBmp(s));
    Colour beyond = images.mainPicture.pixel(16, 5);
    openFile.answer(dir.file("idx4.bmp"));
    setPalette("0", "5");
    ImgPut4(env);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(images.mainPicture.pixel(i, 5), Image::WordToColour(s.table[i]));
    EXPECT_EQ(images.mainPicture.pixel(16, 5), beyond);
    // Nibbles 15, 1, 0 (200 counts as 0), 8; the palette line was written first.
    EXPECT_EQ(wordAt(0, 0), 0x801F);
}

TEST_F(PalettePatchTest, ImportOfDirectColourFileGetsTheHalftonePalette) {
    Image img = MakeImage(2, 1, [](int x, int) { return x ? 0x00FFFFFFu : 0x00330066u; });
    openWith(img, "rgb.bmp");
    setPalette("0", "3");
    ImgPut8(env);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(images.mainPicture.pixel(i, 3), HalftonePalette()[i]) << i;
    EXPECT_EQ(wordAt(0, 0), WordFromBytes(NearestHalftoneIndex(0x00330066), NearestHalftoneIndex(0x00FFFFFF)));
}

TEST_F(PalettePatchTest, ResetWidthGivesTwoByOneFile) {
    setRegion("4", "2", "wide", "9");  // W and H fall back to 1
    std::string n = saveTo("one.bmp");
    ImgGet8(env);
    auto b = ReadBytes(n);
    ASSERT_EQ(b.size(), 1082u);
    EXPECT_EQ(ReadU32(b, 18), 2u);
    EXPECT_EQ(b[1078], LowByte(wordAt(4, 2)));
    EXPECT_EQ(b[1079], HighByte(wordAt(4, 2)));
    EXPECT_EQ(b[1080], 0);
    EXPECT_EQ(b[1081], 0);
}

TEST_F(PalettePatchTest, EmptyRegionLeavesAnEmptyFile) {
    for (const char* w : {"0", "-2"}) {
        setRegion("0", "0", w, "3");
        std::string n = saveTo("empty.bmp");
        ImgGet8(env);
        EXPECT_EQ(std::filesystem::file_size(n), 0u) << w;
    }
}

TEST_F(PalettePatchTest, FilesNamedLikeTheTemporaryFileAreLeftAlone) {
    testing::WriteBytes(dir.file("mine.bmp.tmp"), {'k', 'e', 'e', 'p'});
    setRegion("0", "0", "2", "1");
    std::string n = saveTo("mine.bmp");
    ImgGet8(env);
    openFile.answer(n);
    ImgPut8(env);
    EXPECT_EQ(ReadBytes(dir.file("mine.bmp.tmp")), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"mine.bmp", "mine.bmp.tmp"}));
}

}  // namespace
}  // namespace hueloft
