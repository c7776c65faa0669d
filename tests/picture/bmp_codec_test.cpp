/*
 * Tests the BMP codec from both ends: the writer's header fields and row layout are checked byte
 * by byte, and the reader is fed files built by the MakeBmp fixture in every uncompressed form, in
 * RLE4 and RLE8, cut short and malformed. Decode and Encode run the codec on memory buffers, so
 * each test builds bytes, decodes them into an Image and compares pixels, or encodes and reads
 * fields back with ReadU32. File colours are 0x00RRGGBB words while Image colours are 0x00BBGGRR,
 * so expectations pass through FromRgb. The last tests read the public BMP suite from disk through
 * ReadImageFile: good files must decode and agree across forms, partial reads must match the
 * whole, and questionable or bad files may only fail with a message naming the file.
 */
#include "bmp_codec.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <climits>
#include <filesystem>
#include <fstream>

#include "bmp_fixture.h"
#include "failure.h"
#include "image_files.h"

namespace hueloft {
namespace {

using testing::BmpLayout;
using testing::MakeBmp;
using testing::ReadU32;

// Decodes a whole byte buffer into a fresh Image through a MemorySource.
Image Decode(const std::vector<std::uint8_t>& bytes) {
    MemorySource src(bytes.data(), bytes.size());
    Image img;
    DecodeBmp(src, img);
    return img;
}

// Encodes an Image into a MemorySink and returns the bytes written.
std::vector<std::uint8_t> Encode(const Image& img) {
    MemorySink sink;
    EncodeBmp(img, sink);
    return sink.bytes();
}

// 0x00RRGGBB (file order) to a colour value 0x00BBGGRR.
Colour FromRgb(std::uint32_t rgb) { return Image::WordToColour(rgb); }

// A 3 x 2 working-format image is written as 32 bits per pixel with no padding, so the file is the
// 54-byte headers plus 24 pixel bytes.
TEST(BmpWriterTest, WorkingFormatLayout) {
    Image img;
    img.setSize(3, 2);
    img.setPixel(0, 0, 0x00030201);  // top-left: red 1, green 2, blue 3
    img.setPixel(2, 1, 0x00FFEEDD);  // bottom-right
    auto b = Encode(img);
    ASSERT_EQ(b.size(), 54u + 3 * 2 * 4);
    // File size 78, reserved 0, pixel offset 54, info header 40, width 3, height 2 (positive, so
    // rows run bottom-up), no compression, 24 image bytes, then resolution and colour counts all
    // 0.
    const std::pair<std::size_t, std::uint32_t> fields[] = {
        {2, 78}, {6, 0}, {10, 54}, {14, 40}, {18, 3}, {22, 2}, {30, 0}, {34, 24}, {38, 0}, {42, 0}, {46, 0}, {50, 0}};
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    for (auto [at, v] : fields) EXPECT_EQ(ReadU32(b, at), v) << "offset " << at;
    EXPECT_EQ(b[26] | b[27] << 8, 1);
    EXPECT_EQ(b[28] | b[29] << 8, 32);
    // Bottom row first: its last pixel is blue DD... stored blue, green, red, 0.
    EXPECT_EQ(ReadU32(b, 54 + 2 * 4), 0x00DDEEFFu);
    // Byte 54 + 12 starts the second stored row, the top one; red 1, green 2, blue 3 stored blue
    // first reads back as the word 0x00010203.
    EXPECT_EQ(ReadU32(b, 54 + 12), 0x00010203u);  // top row's first pixel
    // The pixel next to it was never set and is expected as 0x00FFFFFF, white.
    EXPECT_EQ(ReadU32(b, 54 + 12 + 4), 0x00FFFFFFu);
}

// Eight-bit output always holds a 256-entry table: 54 + 256 x 4 = 1078 before the pixels, and
// 5-byte rows padded to 8, so 16 image bytes.
TEST(BmpWriterTest, IndexedFormatLayoutHasFullTableAndPaddedRows) {
    Image img;
    img.setSize(5, 2);
    img.setFormat(Format::Indexed8);
    auto b = Encode(img);
    ASSERT_EQ(b.size(), 1078u + 8 * 2);
    EXPECT_EQ(ReadU32(b, 10), 1078u);
    EXPECT_EQ(ReadU32(b, 34), 16u);
    EXPECT_EQ(ReadU32(b, 46), 256u);
    EXPECT_EQ(b[28], 8);
    EXPECT_EQ(b[54 + 4 * 215], 255);  // white entry of the halftone palette
    EXPECT_EQ(b[54 + 4 * 215 + 3], 0);
    EXPECT_EQ(b[1078], 215);          // white pixels
    EXPECT_EQ(b[1078 + 5], 0);        // row padding
}

// A short 8-bit table is padded to 256 entries rather than written as 16.
TEST(BmpWriterTest, ShortEightBitTableIsWrittenWholeWithZerosAfter) {
    // A 16-colour table (as the palette steps and indexed PNGs make) keeps
    // the 1078-byte layout.
    std::vector<Colour> table;
    for (Colour i = 0; i < 16; ++i) table.push_back(0x00102030u + i);
    Image img = Image::Indexed(4, 1, 8, table, false);
    img.indexRow(0)[3] = 15;
    auto b = Encode(img);
    ASSERT_EQ(b.size(), 1078u + 4);
    EXPECT_EQ(ReadU32(b, 10), 1078u);
    EXPECT_EQ(ReadU32(b, 46), 256u);
    // Entry 15 is colour 0x0010203F (red 0x3F, green 0x20, blue 0x10); stored blue, green, red, 0
    // it reads as 0x003F2010.
    EXPECT_EQ(ReadU32(b, 54 + 4 * 15), 0x00302010u + (15u << 16));  // blue, green, red, 0
    for (int i = 16; i < 256; ++i) ASSERT_EQ(ReadU32(b, 54 + 4 * i), 0u) << i;
    EXPECT_EQ(b[1078 + 3], 15);
}

// An image with no pixels, including one sized with a negative width, encodes to no bytes at all.
TEST(BmpWriterTest, EmptyImageWritesNothing) {
    Image img;
    EXPECT_TRUE(Encode(img).empty());
    img.setSize(-2, 5);
    EXPECT_TRUE(Encode(img).empty());
}

// Decoding an empty source does not throw: it leaves the image empty, dropping its former 2 x 2
// pixels.
TEST(BmpReaderTest, EmptySourceGivesEmptyImage) {
    Image img;
    img.setSize(2, 2);
    MemorySource src(nullptr, 0);
    DecodeBmp(src, img);
    EXPECT_FALSE(img.hasPixels());
    EXPECT_EQ(img.width(), 0);
}

// A 3 x 2 picture in every uncompressed form: colours chosen so that every
// depth can hold them exactly.
struct Form {
    // Label for failure messages.
    const char* name;
    // Info header length: 12 is the core header without a colour count; 40, 52, 56, 108 and 124
    // are the longer ones.
    std::uint32_t headerSize;
    std::uint16_t bpp;
    // 0 for plain pixels, 3 for bit-fields, where masks gives red, green and blue.
    std::uint32_t compression;
    std::vector<std::uint32_t> masks;
    bool topDown;
};

// Runs DecodesPixels once for each Form listed in the instantiation below.
class UncompressedFormsTest : public ::testing::TestWithParam<Form> {};

TEST_P(UncompressedFormsTest, DecodesPixels) {
    const Form& f = GetParam();
    // Top row then bottom row, as 0x00RRGGBB. 5-bit-exact values for 16-bit forms.
    const std::uint32_t picture[2][3] = {{0x000000, 0xFFFFFF, 0x0000FF}, {0xFF0000, 0x00FF00, 0x084210}};
    // One-bit forms can hold only black and white, so they get their own picture.
    const std::uint32_t mono[2][3] = {{0x000000, 0xFFFFFF, 0xFFFFFF}, {0xFFFFFF, 0x000000, 0x000000}};
    const auto& want = f.bpp == 1 ? mono : picture;

    BmpLayout s;
    s.headerSize = f.headerSize;
    s.width = 3;
    s.height = f.topDown ? -2 : 2;
    s.bpp = f.bpp;
    s.compression = f.compression;
    s.masks = f.masks;
    if (f.bpp <= 8) {
        // Six-entry table for 4- and 8-bit forms; each pixel is stored as the index of its colour.
        s.table = f.bpp == 1 ? std::vector<std::uint32_t>{0x000000, 0xFFFFFF}
                             : std::vector<std::uint32_t>{0x000000, 0xFFFFFF, 0x0000FF, 0xFF0000, 0x00FF00, 0x084210};
        // Four-bit forms get all 16 entries, the filler never used by a pixel.
        if (f.bpp == 4) s.table.resize(16, 0x123456);
        // Core headers have no count field, so the table must fill all 2^bpp entries; other
        // headers state the count instead.
        if (f.headerSize == 12) s.table.resize(std::size_t{1} << f.bpp, 0x654321);  // no count field
        else s.coloursUsed = static_cast<std::uint32_t>(s.table.size());
    }
    // Table index of a colour, or 0 when it is missing from the table.
    auto indexOf = [&](std::uint32_t rgb) {
        for (std::size_t i = 0; i < s.table.size(); ++i)
            if (s.table[i] == rgb) return static_cast<std::uint32_t>(i);
        return 0u;
    };
    // Rows are padded to whole 4-byte words: 3 pixels at 4 bits is 12 bits, (12 + 31) / 32 = 1
    // word, 4 bytes; at 24 bits it is 72 bits, 3 words, 12 bytes.
    std::size_t stride = ((3 * f.bpp + 31) / 32) * 4;
    for (int fileRow = 0; fileRow < 2; ++fileRow) {
        // Bottom-up files store the bottom row first, so file row 0 holds picture row 1 unless the
        // form is top-down.
        int y = f.topDown ? fileRow : 1 - fileRow;
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < 3; ++x) {
            std::uint32_t rgb = want[y][x];
            std::uint32_t r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
            switch (f.bpp) {
            // The first pixel takes the byte's highest bit.
            case 1: row[0] |= static_cast<std::uint8_t>(indexOf(rgb) << (7 - x)); break;
            // Even pixels take the high nibble, odd ones the low.
            case 4: row[x / 2] |= static_cast<std::uint8_t>(indexOf(rgb) << (x % 2 ? 0 : 4)); break;
            case 8: row[x] = static_cast<std::uint8_t>(indexOf(rgb)); break;
            case 24: row[3 * x] = b; row[3 * x + 1] = g; row[3 * x + 2] = r; break;
            case 16: {
                bool is565 = !f.masks.empty() && f.masks[1] == 0x07E0;
                // Keeps the top 5 (or 6 for green in 565) bits of each channel; 0x084210 in 555
                // gives 1 << 10 | 8 << 5 | 2 = 0x0502.
                std::uint32_t v = is565 ? (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3) : (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
                row[2 * x] = v & 0xFF;
                row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                break;
            }
            case 32: {
                // Plain 32-bit words put 0xAB in the unused top byte, which the reader must
                // ignore; bit-fields words put red in the top byte and 0x7F in the unused low one.
                std::uint32_t v = f.masks.empty() ? (0xAB000000u | rgb) : (r << 24 | g << 16 | b << 8 | 0x7F);
                testing::Put(row, 4 * x, v, 4);
                break;
            }
            }
        }
        s.pixels.insert(s.pixels.end(), row.begin(), row.end());
    }

    Image img = Decode(MakeBmp(s));
    ASSERT_EQ(img.width(), 3);
    ASSERT_EQ(img.height(), 2);
    // A decoded uncompressed file stays in its own depth rather than the working format.
    EXPECT_TRUE(img.inFileFormat());
    EXPECT_EQ(img.bitsPerPixel(), f.bpp);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            Colour expected = FromRgb(want[y][x]);
            if (f.bpp == 16) {
                // Each channel narrowed to its mask and widened again by bit replication.
                bool is565 = !f.masks.empty() && f.masks[1] == 0x07E0;
                // Repeats a channel's top bits into the low ones: with 5 bits, 0x42 keeps 8 and
                // gives 8 << 3 | 8 >> 2 = 0x42; with 6 bits, 0xFF keeps 63 and gives 252 | 3 =
                // 255.
                auto widen = [](std::uint32_t v, int bits) {
                    std::uint32_t top = v >> (8 - bits);
                    return (top << (8 - bits) | top >> (2 * bits - 8)) & 0xFF;
                };
                std::uint32_t rgb = want[y][x];
                expected = widen(rgb >> 16, 5) | widen((rgb >> 8) & 0xFF, is565 ? 6 : 5) << 8 | widen(rgb & 0xFF, 5) << 16;
            }
            EXPECT_EQ(img.pixel(x, y), expected) << f.name << " at " << x << "," << y;
        }
    img.setFormat(Format::Working);
    EXPECT_TRUE(img.isWorkingFormat());
    // After conversion to the working format the top byte is 0, even for the 32-bit form whose
    // file had 0xAB there.
    EXPECT_EQ(img.directRow(0)[0] >> 24, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, UncompressedFormsTest,
    ::testing::Values(Form{"core 1 bit", 12, 1, 0, {}, false}, Form{"core 8 bit", 12, 8, 0, {}, false},
                      Form{"core 24 bit", 12, 24, 0, {}, false}, Form{"1 bit", 40, 1, 0, {}, false},
                      Form{"4 bit", 40, 4, 0, {}, false}, Form{"8 bit", 40, 8, 0, {}, false},
                      Form{"8 bit top-down", 40, 8, 0, {}, true}, Form{"8 bit v4", 108, 8, 0, {}, false},
                      Form{"8 bit v5", 124, 8, 0, {}, false}, Form{"16 bit 555", 40, 16, 0, {}, false},
                      Form{"16 bit 565", 40, 16, 3, {0xF800, 0x07E0, 0x001F}, false},
                      Form{"16 bit 565 in v3 header", 56, 16, 3, {0xF800, 0x07E0, 0x001F}, false},
                      Form{"24 bit", 40, 24, 0, {}, false}, Form{"24 bit top-down", 52, 24, 0, {}, true},
                      Form{"32 bit", 40, 32, 0, {}, false},
                      Form{"32 bit bit-fields", 40, 32, 3, {0xFF000000, 0x00FF0000, 0x0000FF00}, false},
                      Form{"32 bit bit-fields v5", 124, 32, 3, {0xFF000000, 0x00FF0000, 0x0000FF00}, true}));

// A 2 x 1 image by default, so the pixel row is 2 bytes padded to 4.
TEST(BmpReaderTest, ColourTableSizes) {
    // An 8-bit file that declares 2 entries gets 254 black ones; a 4-bit file
    // that declares none gets all 16 from the file.
    BmpLayout s;
    s.bpp = 8;
    s.coloursUsed = 2;
    s.table = {0x112233, 0x445566};
    s.pixels = {1, 0, 0, 0};
    Image img = Decode(MakeBmp(s));
    // The table is padded to 256 entries, the missing ones black.
    ASSERT_EQ(img.colourTable().size(), 256u);
    EXPECT_EQ(img.colourTable()[1], FromRgb(0x445566));
    EXPECT_EQ(img.colourTable()[255], 0u);
    EXPECT_EQ(img.pixel(0, 0), FromRgb(0x445566));

    BmpLayout f = s;
    f.bpp = 4;
    f.coloursUsed = 0;
    f.table.assign(16, 0x010203);
    f.pixels = {0xF0, 0, 0, 0};
    Image four = Decode(MakeBmp(f));
    // Index 15 is read from the high nibble 0xF of the first byte.
    EXPECT_EQ(four.colourTable().size(), 16u);
    EXPECT_EQ(four.indexRow(0)[0], 15);
}

TEST(BmpReaderTest, IndexedFileSetToIndexedKeepsTableAndWritesItAt54) {
    BmpLayout s;
    s.bpp = 8;
    s.width = 2;
    s.coloursUsed = 16;
    for (std::uint32_t i = 0; i < 16; ++i) s.table.push_back(i * 0x0F0E0D);
    // Two pixels padded to a 4-byte row.
    s.pixels = {7, 15, 0, 0};
    Image img = Decode(MakeBmp(s));
    img.setFormat(Format::Indexed8);
    EXPECT_EQ(img.indexRow(0)[0], 7);
    EXPECT_EQ(img.indexRow(0)[1], 15);
    auto b = Encode(img);
    EXPECT_EQ(ReadU32(b, 10), 1078u);
    // The table words from the file come back unchanged at their places, and entries past the 16
    // are 0.
    EXPECT_EQ(ReadU32(b, 54 + 4 * 7), 7 * 0x0F0E0Du);
    EXPECT_EQ(ReadU32(b, 54 + 4 * 16), 0u);
    EXPECT_EQ(b[1078], 7);
    EXPECT_EQ(b[1079], 15);
}

TEST(BmpReaderTest, CutOffPixelRowsReadAsFarAsTheyGo) {
    // 2 x 3 bottom-up 24-bit: stride 8; keep the bottom row and half of the middle one.
    BmpLayout s;
    s.width = 2;
    s.height = 3;
    s.pixels.assign(8 * 3, 0xFF);
    auto bytes = MakeBmp(s);
    // The 54 header bytes, the whole 8-byte bottom row, and 4 bytes of the middle row: pixel 0's 3
    // bytes and one byte of pixel 1; everything missing reads as black.
    bytes.resize(54 + 8 + 4);
    Image img = Decode(bytes);
    EXPECT_EQ(img.pixel(0, 2), kWhite);
    EXPECT_EQ(img.pixel(1, 2), kWhite);
    EXPECT_EQ(img.pixel(0, 1), kWhite);  // its 3 bytes are there
    EXPECT_EQ(img.pixel(1, 1), 0u);      // only one byte of it is
    EXPECT_EQ(img.pixel(0, 0), 0u);

    // Pixel data offset past the end: all black.
    BmpLayout far = s;
    far.pixels.clear();
    auto farBytes = MakeBmp(far);
    // Byte 10 is the pixel data offset; 5000 lies past the end of the file.
    testing::Put(farBytes, 10, 5000, 4);
    Image none = Decode(farBytes);
    EXPECT_EQ(none.pixel(1, 1), 0u);
}

TEST(BmpReaderTest, Rle8StateMachine) {
    // 4 x 3, bottom-up. Row 0 (bottom): run of 5 of index 1 clipped to the row,
    // EOL; row 1: absolute 3 pixels (2,3,2) + pad, delta (0, 1); row 2: index 3 at x=3, EOB.
    BmpLayout s;
    s.width = 4;
    s.height = 3;
    s.bpp = 8;
    s.compression = 1;
    s.coloursUsed = 4;
    s.table = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    // Tokens: 5,1 run; 0,0 end of line; 0,3,2,3,2,0 absolute run with a pad byte to keep the word;
    // 0,2,0,1 delta; 1,3 one pixel; 0,1 end of bitmap.
    s.pixels = {5, 1, 0, 0, 0, 3, 2, 3, 2, 0, 0, 2, 0, 1, 1, 3, 0, 1};
    Image img = Decode(MakeBmp(s));
    // RLE files decode into the working format, unlike the uncompressed forms.
    EXPECT_TRUE(img.isWorkingFormat());
    for (int x = 0; x < 4; ++x) EXPECT_EQ(img.pixel(x, 2), FromRgb(0x0000FF)) << x;
    EXPECT_EQ(img.pixel(0, 1), FromRgb(0x00FF00));
    EXPECT_EQ(img.pixel(1, 1), FromRgb(0xFF0000));
    EXPECT_EQ(img.pixel(2, 1), FromRgb(0x00FF00));
    EXPECT_EQ(img.pixel(3, 1), 0u);  // skipped by the delta
    EXPECT_EQ(img.pixel(3, 0), FromRgb(0xFF0000));
    EXPECT_EQ(img.pixel(0, 0), 0u);
}

TEST(BmpReaderTest, Rle4StateMachineAndCutOffData) {
    // 5 x 2: bottom row: run of 5 alternating 1,2; EOL; top row: absolute 3 nibbles 3,1,3 then data ends.
    BmpLayout s;
    s.width = 5;
    s.height = 2;
    s.bpp = 4;
    s.compression = 2;
    s.table = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    s.coloursUsed = 4;
    // Tokens: 5,0x12 a run whose nibbles alternate 1 and 2; 0,0 end of line; 0,3 absolute with
    // nibbles 3,1,3 in 0x31 0x30, after which the data ends.
    s.pixels = {5, 0x12, 0, 0, 0, 3, 0x31, 0x30};
    Image img = Decode(MakeBmp(s));
    const Colour blue = FromRgb(0x0000FF), green = FromRgb(0x00FF00), red = FromRgb(0xFF0000);
    const Colour bottom[] = {blue, green, blue, green, blue};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(img.pixel(x, 1), bottom[x]) << x;
    EXPECT_EQ(img.pixel(0, 0), red);
    EXPECT_EQ(img.pixel(1, 0), blue);
    EXPECT_EQ(img.pixel(2, 0), red);
    // The pixel after the cut-off absolute run stays black.
    EXPECT_EQ(img.pixel(3, 0), 0u);
}

TEST(BmpReaderTest, RleDeltaAndRunsPastTheImageAreClipped) {
    BmpLayout s;
    s.width = 2;
    s.height = 2;
    s.bpp = 8;
    s.compression = 1;
    s.table = {0x000000, 0xFFFFFF};
    s.coloursUsed = 2;
    // delta far right and far up, then a long run: nothing lands, nothing breaks.
    s.pixels = {0, 2, 255, 0, 255, 1, 0, 2, 0, 200, 255, 1, 0, 0, 0, 1};
    Image img = Decode(MakeBmp(s));
    EXPECT_EQ(img.pixel(0, 0), 0u);
    EXPECT_EQ(img.pixel(1, 1), 0u);
}

struct BadCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

// Each case starts from a valid 2 x 2 24-bit file (two 8-byte rows) and breaks one thing in it.
std::vector<BadCase> BadCases() {
    BmpLayout ok;
    ok.width = 2;
    ok.height = 2;
    ok.pixels.assign(16, 0);
    auto with = [&](auto change) {
        BmpLayout s = ok;
        change(s);
        return MakeBmp(s);
    };
    auto good = MakeBmp(ok);
    std::vector<BadCase> cases;
    cases.push_back({"no signature", [&] { auto b = good; b[0] = 'X'; return b; }()});
    // Ten bytes end inside the 14-byte file header.
    cases.push_back({"ends in file header", std::vector<std::uint8_t>(good.begin(), good.begin() + 10)});
    // Thirty bytes end inside the 40-byte info header.
    cases.push_back({"ends in info header", std::vector<std::uint8_t>(good.begin(), good.begin() + 30)});
    cases.push_back({"header of 16 bytes", with([](BmpLayout& s) { s.headerSize = 16; })});
    // Byte 14 is the info header length, set far beyond the file.
    cases.push_back({"header past the end", [&] { auto b = good; testing::Put(b, 14, 0xFFFFFFF0u, 4); return b; }()});
    cases.push_back({"two planes", with([](BmpLayout& s) { s.planes = 2; })});
    cases.push_back({"depth 3", with([](BmpLayout& s) { s.bpp = 3; })});
    cases.push_back({"depth 0", with([](BmpLayout& s) { s.bpp = 0; })});
    cases.push_back({"jpeg", with([](BmpLayout& s) { s.compression = 4; })});
    cases.push_back({"rle8 at 24 bits", with([](BmpLayout& s) { s.compression = 1; })});
    cases.push_back({"width 0", with([](BmpLayout& s) { s.width = 0; })});
    cases.push_back({"negative width", with([](BmpLayout& s) { s.width = -2; })});
    cases.push_back({"height 0", with([](BmpLayout& s) { s.height = 0; })});
    cases.push_back({"height INT_MIN", with([](BmpLayout& s) { s.height = INT_MIN; })});
    cases.push_back({"width above 32768", with([](BmpLayout& s) { s.width = 32769; })});
    // 32768 x 8193 is one row more than 32768 x 8192 = 2^28 pixels.
    cases.push_back({"above 2^28 pixels", with([](BmpLayout& s) { s.width = 32768; s.height = 8193; })});
    cases.push_back({"rle top-down", with([](BmpLayout& s) { s.bpp = 8; s.compression = 1; s.height = -2; s.table = {0}; })});
    // The header promises 256 table entries but the file holds 2 and nothing after them.
    cases.push_back({"table past the end", [&] {
        BmpLayout s = ok;
        s.bpp = 8;
        s.coloursUsed = 256;
        s.table = {0, 0};
        s.pixels.clear();
        return MakeBmp(s);
    }()});
    // Sixty bytes keep only 6 of the 12 mask bytes after the 54-byte headers.
    cases.push_back({"masks missing", [&] { BmpLayout s = ok; s.bpp = 16; s.compression = 3; s.pixels.clear(); auto b = MakeBmp(s); b.resize(60); return b; }()});
    cases.push_back({"zero mask", with([](BmpLayout& s) { s.bpp = 16; s.compression = 3; s.masks = {0xF800, 0, 0x1F}; })});
    cases.push_back({"overlapping masks", with([](BmpLayout& s) { s.bpp = 32; s.compression = 3; s.masks = {0xFF00, 0xFF0, 0xF}; })});
    cases.push_back({"split mask", with([](BmpLayout& s) { s.bpp = 16; s.compression = 3; s.masks = {0xF001, 0x7E0, 0x1E}; })});
    cases.push_back({"mask above 16 bits", with([](BmpLayout& s) { s.bpp = 16; s.compression = 3; s.masks = {0xF8000, 0x7E0, 0x1F}; })});
    cases.push_back({"core header at 32 bits", with([](BmpLayout& s) { s.headerSize = 12; s.bpp = 32; })});
    return cases;
}

// A refused file must throw BmpError and leave the image's size and pixel as they were.
TEST(BmpReaderTest, MalformedFilesFailAndLeaveTheImageAlone) {
    for (const BadCase& c : BadCases()) {
        Image img;
        img.setSize(1, 1);
        img.setPixel(0, 0, 0x00ABCDEF);
        MemorySource src(c.bytes.data(), c.bytes.size());
        EXPECT_THROW(DecodeBmp(src, img), BmpError) << c.name;
        EXPECT_EQ(img.width(), 1) << c.name;
        EXPECT_EQ(img.pixel(0, 0), 0x00ABCDEFu) << c.name;
    }
}

TEST(BmpRoundTripTest, EveryFormWritesBackAndReadsTheSame) {
    // Written in its own form and read again, an image keeps its pixels.
    BmpLayout s;
    s.width = 3;
    s.height = 2;
    s.bpp = 16;
    s.compression = 3;
    s.masks = {0xF800, 0x07E0, 0x001F};
    // Three 565 pixels per row, 6 bytes padded to 8, two rows.
    s.pixels = {0x1F, 0, 0xE0, 0x07, 0, 0xF8, 0, 0, 0xFF, 0xFF, 0x21, 0x08, 0x00, 0x00, 0, 0};
    Image img = Decode(MakeBmp(s));
    Image again = Decode(Encode(img));
    EXPECT_EQ(again.bitsPerPixel(), 16);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(again.pixel(x, y), img.pixel(x, y));

    BmpLayout f;
    f.width = 5;
    f.height = 1;
    f.bpp = 4;
    f.table.assign(16, 0);
    f.table[9] = 0x808080;
    // Nibbles 9,0,0,9,9 (then padding) put the gray entry 9 at x = 0, 3 and 4.
    f.pixels = {0x90, 0x09, 0x90, 0, 0, 0, 0, 0};
    Image four = Decode(MakeBmp(f));
    Image fourAgain = Decode(Encode(four));
    for (int x = 0; x < 5; ++x) EXPECT_EQ(fourAgain.pixel(x, 0), four.pixel(x, 0)) << x;
}

// The public BMP test corpus, kept in the repository.
std::filesystem::path Corpus() { return std::filesystem::path(HUELOFT_BMPSUITE_DIR); }

// Converting to the working format lets files of different depths be compared pixel by pixel.
Image ReadCorpus(const std::string& name) {
    Image img;
    ReadImageFile(img, (Corpus() / name).string());
    img.setFormat(Format::Working);
    return img;
}

// Equal only when both sizes match and every pixel colour is the same.
bool SamePixels(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (std::int64_t y = 0; y < a.height(); ++y)
        for (std::int64_t x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

// Every file in the corpus's good directory must read without throwing and hold pixels.
TEST(BmpSuiteTest, GoodFilesDecodeAndAgree) {
    ASSERT_TRUE(std::filesystem::exists(Corpus() / "g")) << "corpus missing at " << Corpus();
    for (const auto& entry : std::filesystem::directory_iterator(Corpus() / "g")) {
        Image img;
        EXPECT_NO_THROW(ReadImageFile(img, entry.path().string())) << entry.path();
        EXPECT_TRUE(img.hasPixels()) << entry.path();
    }
    // Files that hold the same picture in other forms decode to the same pixels.
    const std::vector<std::vector<std::string>> groups = {
        {"g/rgb24.bmp", "g/rgb32.bmp", "g/rgb32bf.bmp", "g/rgb32bfdef.bmp", "g/rgb24pal.bmp"},
        {"g/pal8.bmp", "g/pal8topdown.bmp", "g/pal8rle.bmp", "g/pal8os2.bmp", "g/pal8v4.bmp", "g/pal8v5.bmp",
         "g/pal8-0.bmp"},
        {"g/pal4.bmp", "g/pal4rle.bmp"},
        {"g/rgb16.bmp", "g/rgb16bfdef.bmp"},
    };
    // The first file of each group is the reference the others must match.
    for (const auto& group : groups) {
        Image first = ReadCorpus(group[0]);
        for (std::size_t i = 1; i < group.size(); ++i)
            EXPECT_TRUE(SamePixels(first, ReadCorpus(group[i]))) << group[0] << " vs " << group[i];
    }
}

// Every good file, read in part: the kept top-left corner is the same as in
// the whole image, whatever the form (rows top-down or bottom-up, RLE, any depth).
TEST(BmpSuiteTest, AKeptPartIsTheCornerOfTheWhole) {
    for (const auto& entry : std::filesystem::directory_iterator(Corpus() / "g")) {
        SCOPED_TRACE(entry.path().string());
        Image whole;
        ReadImageFile(whole, entry.path().string());
        // Part sizes around the middle, the single corner pixel, wider than the image, and zero or
        // negative, which the part size clamps to between 1 and the whole.
        for (const KeptPart keep : {KeptPart{whole.width() / 2 + 1, whole.height() / 3 + 1}, KeptPart{1, 1},
                                    KeptPart{whole.width() + 9, 2}, KeptPart{0, -4}}) {
            Image part;
            ReadImageFile(part, entry.path().string(), {}, keep);
            ASSERT_EQ(part.width(), std::clamp<std::int64_t>(keep.columns, 1, whole.width()));
            ASSERT_EQ(part.height(), std::clamp<std::int64_t>(keep.rows, 1, whole.height()));
            EXPECT_EQ(part.bitsPerPixel(), whole.bitsPerPixel());
            // A part keeps the depth and the whole colour table, not only the pixels.
            EXPECT_EQ(part.colourTable(), whole.colourTable());
            for (std::int64_t y = 0; y < part.height(); ++y)
                for (std::int64_t x = 0; x < part.width(); ++x)
                    ASSERT_EQ(part.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
        }
    }
}

// Files in the questionable and bad directories may read or be refused, but conversion to both
// working and 8-bit indexed must also survive.
TEST(BmpSuiteTest, QuestionableAndBadFilesNeverBreakTheReader) {
    ASSERT_TRUE(std::filesystem::exists(Corpus() / "b")) << "corpus missing at " << Corpus();
    for (const char* dir : {"q", "b"}) {
        for (const auto& entry : std::filesystem::directory_iterator(Corpus() / dir)) {
            Image img;
            try {
                ReadImageFile(img, entry.path().string());
                img.setFormat(Format::Working);
                img.setFormat(Format::Indexed8);
            } catch (const Failure& e) {
                // A refusal names the file and says why.
                EXPECT_NE(std::string(e.what()).find(entry.path().filename().string()), std::string::npos);
            }
        }
    }
}

}  // namespace
}  // namespace hueloft
