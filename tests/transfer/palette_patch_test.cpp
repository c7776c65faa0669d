/*
 * Tests the 8-bit and 4-bit get and put commands, which move a region of pixel words and a palette
 * line between the picture pair and an indexed BMP or PNG file. Tests set a palette line and a
 * region through the fixture and point the save or open dialog at a file. They then run ImgGet8,
 * ImgGet4, ImgPut8 or ImgPut4 through the shared env and inspect the file bytes, the main and
 * state pictures, the scratch image or the directory listing. A get splits each word into two
 * bytes or four nibbles, low part first, and a put packs them back the same way. The 4-bit
 * commands use only sixteen table entries.
 */
#include "palette_patch.h"

#include <gtest/gtest.h>

#include "bmp_fixture.h"
#include "failure.h"
#include "halftone.h"
#include "pixel_codec.h"
#include "png_fixture.h"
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
        // The state picture is white where (x*y)%3 is nonzero, so rows 1 and up mix words with and
        // without the state bit, while row 0 and column 0 are all black.
        images.statePicture = MakeImage(300, 6, [](int x, int y) { return (x * y) % 3 ? kWhite : kBlack; });
        fields.setUsePalette(true);
    }
    // The word a command reads or writes at (x, y), built from the main colour and the state pixel
    // at the same place; tests compare file bytes against it.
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
    // 54 header bytes, 1024 for the 256 four-byte table entries, and two rows of four bytes: each
    // 2-wide row holds two words as four 8-bit pixels, already a multiple of four, so no padding.
    ASSERT_EQ(b.size(), 1086u);
    // File size, pixel data offset 1078 = 54 + 1024, info header size, width 4 pixels (2 words × 2
    // bytes), height 2, no compression, pixel data size 8, colours used 256.
    const std::pair<std::size_t, std::uint32_t> header[] = {{2, 1086}, {10, 1078}, {14, 40}, {18, 4}, {22, 2},
                                                            {30, 0},   {34, 8},    {46, 256}};
    for (auto [at, v] : header) EXPECT_EQ(ReadU32(b, at), v) << at;
    // Bits per pixel is a 16-bit field at offset 28.
    EXPECT_EQ(b[28], 8);
    // The table is the 256 main-picture pixels from (3, 5) to the right, each stored as blue,
    // green, red, zero.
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
    // The get leaves no file beside the chosen one.
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"n.bmp"});
}

TEST_F(PalettePatchTest, Extract4BitZeroesTheRestOfTheTable) {
    setPalette("290", "0");  // entries 10..15 lie past the right edge
    setRegion("0", "0", "3", "2");  // W becomes 4 with the box ticked
    std::string n = saveTo("n4.bmp");
    ImgGet4(env);
    auto b = ReadBytes(n);
    // The 4-bit get still writes one byte a pixel: the 4-wide region gives 16 nibbles a row, so
    // two rows add 32 bytes to the 1078.
    ASSERT_EQ(b.size(), 1078u + 16 * 2);
    // Only x = 290..299 exist in the 300-wide picture, so just ten entries come from the line.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ReadU32(b, 54 + 4 * i), Entry(images.mainPicture.pixel(290 + i, 0)));
    for (int i = 10; i < 16; ++i) EXPECT_EQ(ReadU32(b, 54 + 4 * i), 0x00FFFFFFu) << i;  // 255, 255, 255, 0
    // Past the sixteen entries a 4-bit line holds, the table is zero.
    for (int i = 16; i < 256; ++i) ASSERT_EQ(ReadU32(b, 54 + 4 * i), 0u) << i;
    // Each pixel byte is one nibble, so none exceeds 15.
    for (std::size_t i = 1078; i < b.size(); ++i) EXPECT_LE(b[i], 15);
}

TEST_F(PalettePatchTest, PaletteEntryBytesAndBack) {
    // 200 + 100·256 + 50·65536 is 0x3264C8; its low byte is red, so the table entry reads 50, 100,
    // 200, 0.
    images.mainPicture.setPixel(0, 0, 200 + 100 * 256 + 50 * 65536);
    setRegion("0", "0", "2", "1");
    std::string n = saveTo("e.bmp");
    ImgGet8(env);
    auto b = ReadBytes(n);
    EXPECT_EQ(b[54], 50);
    EXPECT_EQ(b[55], 100);
    EXPECT_EQ(b[56], 200);
    EXPECT_EQ(b[57], 0);
    // The first table entry came from (0, 0), so after clearing the pixel only the put can bring
    // 0x3264C8 back.
    images.mainPicture.setPixel(0, 0, 0);
    openFile.answer(n);
    setRegion("0", "3");  // the region lies away from the palette line
    ImgPut8(env);
    EXPECT_EQ(images.mainPicture.pixel(0, 0), 0x3264C8u);
}

TEST_F(PalettePatchTest, ExtractThenImportLeavesPairAndPaletteLine) {
    using Command = void (*)(CommandEnv&);
    // Runs the 8-bit and then the 4-bit pair of commands; SetUp restores the fixture pictures
    // between them.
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
        // (36, 1) lies just right of the 6-wide region and keeps the filler.
        EXPECT_EQ(images.mainPicture.pixel(36, 1), 0x00010203u);
        // The put writes back the same words it got, so the state bits match the untouched copy.
        EXPECT_TRUE(SameImage(images.statePicture, state));
        EXPECT_EQ(dir.listing(), std::vector<std::string>{"trip.bmp"});
    }
}

TEST_F(PalettePatchTest, Import8BitFileTakesItsTableAndIndices) {
    testing::BmpLayout s;
    s.bpp = 8;
    s.width = 5;  // odd: widened by one column
    s.height = 1;
    for (std::uint32_t i = 0; i < 256; ++i) s.table.push_back(i << 16 | (i ^ 0x55) << 8 | 7);
    s.table[255] = 0xFFFFFF;  // nearest to white for the added column
    s.coloursUsed = 256;
    // Five index bytes padded to eight, as BMP rows are multiples of four bytes.
    s.pixels = {1, 2, 3, 4, 5, 0, 0, 0};
    testing::WriteBytes(dir.file("idx.bmp"), testing::MakeBmp(s));
    auto before = ReadBytes(dir.file("idx.bmp"));
    openFile.answer(dir.file("idx.bmp"));
    setPalette("0", "5");
    setRegion("0", "0");
    ImgPut8(env);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(images.mainPicture.pixel(i, 5), Image::WordToColour(s.table[i])) << i;
    // Indices pair up low byte first: pixels 1 and 2 make word 0x0201.
    EXPECT_EQ(wordAt(0, 0), 0x0201);
    EXPECT_EQ(wordAt(1, 0), 0x0403);
    EXPECT_EQ(wordAt(2, 0), 0xFF05);  // the added column holds the entry nearest to white
    // The scratch image is the file widened to six columns, holding grey levels of the indices.
    EXPECT_EQ(images.scratch.width(), 6);
    EXPECT_EQ(images.scratch.pixel(4, 0), GreyColour(5));
    EXPECT_EQ(ReadBytes(dir.file("idx.bmp")), before);  // the chosen file is only read
}

TEST_F(PalettePatchTest, Import4BitUsesSixteenEntriesAndDropsHighIndices) {
    testing::BmpLayout s;
    s.bpp = 8;
    s.width = 4;
    s.height = 1;
    for (std::uint32_t i = 0; i < 256; ++i) s.table.push_back(i * 0x000101);
    s.coloursUsed = 256;
    // Index 200 lies past the sixteen a 4-bit put uses.
    s.pixels = {15, 1, 200, 8};
    testing::WriteBytes(dir.file("idx4.bmp"), testing::MakeBmp(s));
    // x = 16 lies past the sixteen entries a 4-bit put writes, so it must keep its colour.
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
    // A file without a table brings the fixed halftone palette into the line, and each pixel
    // becomes the index of its nearest halftone colour.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(images.mainPicture.pixel(i, 3), HalftonePalette()[i]) << i;
    EXPECT_EQ(wordAt(0, 0), WordFromBytes(NearestHalftoneIndex(0x00330066), NearestHalftoneIndex(0x00FFFFFF)));
}

TEST_F(PalettePatchTest, ResetWidthGivesTwoByOneFile) {
    setRegion("4", "2", "wide", "9");  // W and H fall back to 1
    std::string n = saveTo("one.bmp");
    ImgGet8(env);
    auto b = ReadBytes(n);
    // One word is two 8-bit pixels, and the row pads from two to four bytes: 1078 + 4 bytes, the
    // last two zero.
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
        // A width of zero or below writes no data, yet the chosen file is left in place, zero
        // bytes long.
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
    // Neither command removes or overwrites the file named with the added .tmp.
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"mine.bmp", "mine.bmp.tmp"}));
}

TEST_F(PalettePatchTest, ExtractToPngHoldsExactlyThePaletteLine) {
    // "8 bit get" gives 256 PLTE entries, "4 bit get" 16 at 4 bits a pixel:
    // no filler entries; the indices are the extracted bytes or nibbles.
    using Command = void (*)(CommandEnv&);
    const struct {
        Command get;
        int entries, depth, perWord;
    } cases[] = {{ImgGet8, 256, 8, 2}, {ImgGet4, 16, 4, 4}};
    for (const auto& c : cases) {
        setPalette("9", "4");
        setRegion("17", "1", "6", "3");
        const std::string n = saveTo(c.entries == 256 ? "n8.png" : "n4.png");
        c.get(env);
        const auto bytes = ReadBytes(n);
        const testing::PngHeader header = testing::ReadPngHeader(bytes);
        EXPECT_EQ(header.ihdr.color_type, SPNG_COLOR_TYPE_INDEXED);
        EXPECT_EQ(header.ihdr.bit_depth, c.depth);
        ASSERT_EQ(header.palette.size(), static_cast<std::size_t>(c.entries));
        for (int i = 0; i < c.entries; ++i) EXPECT_EQ(header.palette[i], images.mainPicture.pixel(9 + i, 4)) << i;
        Image file;
        ReadImageFile(file, n);
        // Width counts pixels: each word yields perWord indices, so six words give 12 or 24.
        ASSERT_EQ(file.width(), 6 * c.perWord);
        ASSERT_EQ(file.height(), 3);
        for (int r = 0; r < 3; ++r)
            for (int x = 0; x < 6; ++x) {
                const PixelWord w = wordAt(17 + x, 1 + r);
                for (int k = 0; k < c.perWord; ++k) {
                    // Index k of a word is its k-th byte or nibble from the low end: word 0x1234
                    // gives bytes 0x34, 0x12, or nibbles 4, 3, 2, 1.
                    const int expected = c.perWord == 2 ? (w >> (8 * k)) & 0xFF : (w >> (4 * k)) & 15;
                    ASSERT_EQ(file.indexRow(r)[c.perWord * x + k], expected) << x << "," << r;
                }
            }
        EXPECT_TRUE(images.scratch.isWorkingFormat());
    }
    // The sorted listing holds only the two chosen PNGs.
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"n4.png", "n8.png"}));
}

// Pillow edits the extracted PNG as a palette editor would: the palette is
// shuffled (the pixels follow their colours), entry 1 becomes a copy of entry
// 0, and two pixels are repainted with those duplicate and the last indices.
// It writes the file and, beside it, the indices and palette it saved.
const char* const kPillowEdit = R"(
import random, sys
from PIL import Image
src, out, expect = sys.argv[1:4]
im = Image.open(src)
assert im.mode == 'P', im.mode
pal = im.getpalette()
n = len(pal) // 3
order = list(range(n))
random.Random(7).shuffle(order)
new_pal = []
for j in range(n):
    new_pal += pal[3 * order[j]:3 * order[j] + 3]
new_pal[3:6] = new_pal[0:3]
where = {old: new for new, old in enumerate(order)}
idx = bytearray(where[v] for v in im.tobytes())
idx[0] = 1
idx[1] = n - 1
edited = Image.frombytes('P', im.size, bytes(idx))
edited.putpalette(new_pal)
edited.save(out)
check = Image.open(out)
open(expect, 'wb').write(check.tobytes() + bytes(check.getpalette()))
)";

TEST_F(PalettePatchTest, PngEditedByAnEditorGoesBackIndexExact) {
    if (!testing::kHavePillow) GTEST_SKIP() << testing::kNoPillow;
    using Command = void (*)(CommandEnv&);
    const struct {
        Command get, put;
        int entries, perWord;
    } cases[] = {{ImgGet8, ImgPut8, 256, 2}, {ImgGet4, ImgPut4, 16, 4}};
    for (const auto& c : cases) {
        SetUp();
        setPalette("40", "5");
        setRegion("3", "0", "10", "4");
        const std::string n = saveTo("tiles.png");
        c.get(env);
        const std::string edited = dir.file("edited.png"), expect = dir.file("expect.bin");
        const testing::ProgramRun run = testing::RunPython(kPillowEdit, {n, edited, expect});
        ASSERT_EQ(run.status, 0) << run.err << "(Pillow comes with python3-pil, see scripts/install-deps.sh)";
        // The script's check file holds w·h index bytes read back from the edited PNG, then its
        // palette as red, green, blue triples.
        const std::vector<std::uint8_t> saved = ReadBytes(expect);
        const int w = 10 * c.perWord, h = 4;
        ASSERT_EQ(saved.size(), static_cast<std::size_t>(w * h + 3 * c.entries));
        EXPECT_EQ(testing::ReadPngHeader(ReadBytes(edited)).palette.size(), static_cast<std::size_t>(c.entries));

        openFile.answer(edited);
        // Putting at (100, 1), away from the extracted region at (3, 0), makes every matching word
        // come from the file.
        setRegion("100", "1");
        c.put(env);
        // The palette line takes the shuffled palette, duplicates included.
        const std::uint8_t* pal = saved.data() + w * h;
        for (int i = 0; i < c.entries; ++i)
            ASSERT_EQ(images.mainPicture.pixel(40 + i, 5), Colour{pal[3 * i]} | pal[3 * i + 1] << 8 | pal[3 * i + 2] << 16)
                << i;
        // Entries 0 and 1 share a colour after the edit, and the put writes both rather than
        // merging them.
        EXPECT_EQ(images.mainPicture.pixel(40, 5), images.mainPicture.pixel(41, 5));
        // Every index lands in the pair as it stands in the file.
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < 10; ++x) {
                PixelWord expected = 0;
                for (int k = 0; k < c.perWord; ++k)
                    expected |= static_cast<PixelWord>(saved[r * w + c.perWord * x + k] << ((c.perWord == 2 ? 8 : 4) * k));
                ASSERT_EQ(wordAt(100 + x, 1 + r), expected) << x << "," << r;
            }
        // The script set the first two indices to 1 and n − 1: word 0xFF01 with 256 entries, low
        // byte 0xF1 with 16.
        EXPECT_EQ(wordAt(100, 1) & (c.perWord == 2 ? 0xFFFF : 0xFF), c.perWord == 2 ? 0xFF01 : 0xF1);
    }
}

TEST_F(PalettePatchTest, PaletteFileNameIsRefusedBeforeAnythingIsWritten) {
    setRegion("0", "0", "2", "1");
    Image main = images.mainPicture;
    // Names with these palette-file extensions make both commands throw.
    for (const char* name : {"line.pal", "line.gpl", "line.act"}) {
        const std::string path = saveTo(name);
        EXPECT_THROW(ImgGet8(env), Failure) << name;
        openFile.answer(path);
        EXPECT_THROW(ImgPut4(env), Failure) << name;
    }
    EXPECT_TRUE(testing::SameImage(images.mainPicture, main));
    // The failed gets created no file and the failed puts changed no pixel.
    EXPECT_TRUE(dir.listing().empty());
}

}  // namespace
}  // namespace hueloft
