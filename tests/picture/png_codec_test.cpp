/*
 * Exercises PNG decoding and encoding through in-memory sources and sinks. Test files are built by
 * the fixture's MakePng from samples that Sample makes. Expected gives the 8-bit colour each pixel
 * should read as, while indexed files keep their palette and indices. CRC, big-endian and
 * chunk-walking helpers damage files or take them apart. With them the tests check which form is
 * written, how rows are filtered, and how a kept part shortens reading. They also check that
 * refused input leaves the target image untouched, and that file errors pass through with their
 * own messages.
 */
#include "png_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "failure.h"
#include "png_fixture.h"

namespace hueloft {
namespace {

using testing::MakePng;
using testing::PngPicture;

// Mixes position and channel so that neighbouring pixels and channels differ. 16-bit samples fold
// the upper bits in; smaller depths keep v modulo 2^depth, for example 0 to 3 at depth 2.
std::uint32_t Sample(std::uint32_t x, std::uint32_t y, int channel, int depth) {
    const std::uint32_t v = x * 7919u + y * 104729u + static_cast<std::uint32_t>(channel) * 1299709u + x * y * 31u;
    return depth == 16 ? (v ^ v >> 7) & 0xFFFF : v % (1u << depth);
}

// A fixed 24-bit palette entry for index i, so that a table of any size can be compared entry by
// entry.
std::uint32_t PaletteColour(std::size_t i) { return (static_cast<std::uint32_t>(i) * 0x030507u ^ 0x5A3C96u) & 0xFFFFFF; }

// A PNG of the given form whose samples come from Sample(); indexed forms use
// PLTE sizes below the full range too, and only indices inside them.
PngPicture Form(int colourType, int depth, bool interlaced, std::uint32_t w = 13, std::uint32_t h = 9) {
    PngPicture s;
    s.width = w;
    s.height = h;
    s.colourType = colourType;
    s.depth = depth;
    s.interlaced = interlaced;
    const bool indexed = colourType == SPNG_COLOR_TYPE_INDEXED;
    // Depths 1, 2 and 4 fill their whole range with 2, 4 or 16 entries. Depth 8 stops at 200
    // entries, below the 256 it could hold.
    const std::uint32_t entries = indexed ? (depth == 8 ? 200u : 1u << depth) : 0;
    for (std::uint32_t i = 0; i < entries; ++i) s.palette.push_back(PaletteColour(i));
    for (std::uint32_t y = 0; y < h; ++y) {
        std::vector<std::uint16_t> row;
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < testing::Channels(colourType); ++c)
                row.push_back(static_cast<std::uint16_t>(indexed ? Sample(x, y, 0, 8) % entries : Sample(x, y, c, depth)));
        s.rows.push_back(std::move(row));
    }
    return s;
}

// What a pixel of that form reads as: 8-bit channels, grey widened to 8 bits,
// 16-bit samples cut to their high byte, alpha dropped.
Colour Expected(const PngPicture& s, std::uint32_t x, std::uint32_t y) {
    const int n = testing::Channels(s.colourType);
    auto eight = [&](int c) -> std::uint32_t {
        const std::uint32_t v = s.rows[y][x * n + c];
        if (s.depth == 16) return v >> 8;
        // Low depths widen by scaling to 255: at depth 4 a sample of 3 becomes 3 * 255 / 15 = 51,
        // 0x33, and at depth 1 a sample of 1 becomes 255.
        return v * 255 / ((1u << s.depth) - 1);
    };
    if (s.colourType == SPNG_COLOR_TYPE_TRUECOLOR || s.colourType == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA)
        return eight(0) | eight(1) << 8 | eight(2) << 16;
    // Grey, with or without alpha: one level is copied into all three bytes by multiplying by
    // 0x010101.
    return eight(0) * 0x010101u;
}

// Decodes a whole buffer into a fresh image under the given limits; any PngError reaches the
// caller.
Image Decode(const std::vector<std::uint8_t>& png, const PngLimits& limits = {}) {
    MemorySource source(png.data(), png.size());
    Image image;
    DecodePng(source, image, limits);
    return image;
}

// One form to build and check: colour type, bit depth and interlacing, with a name for
// SCOPED_TRACE.
struct FormCase {
    const char* name;
    int colourType;
    int depth;
    bool interlaced;
};

TEST(PngCodecTest, ReadsEveryColourTypeDepthAndInterlacing) {
    constexpr int kGrey = SPNG_COLOR_TYPE_GRAYSCALE, kRgb = SPNG_COLOR_TYPE_TRUECOLOR,
                  kIndexed = SPNG_COLOR_TYPE_INDEXED, kGreyAlpha = SPNG_COLOR_TYPE_GRAYSCALE_ALPHA,
                  kRgba = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    // Every PNG colour type at several depths, some of them interlaced, each built at Form's
    // default 13 x 9.
    const FormCase forms[] = {
        {"grey 1", kGrey, 1, false},          {"grey 2", kGrey, 2, false},
        {"grey 4", kGrey, 4, false},          {"grey 8", kGrey, 8, false},
        {"grey 16", kGrey, 16, false},        {"grey 2 interlaced", kGrey, 2, true},
        {"grey 16 interlaced", kGrey, 16, true}, {"rgb 8", kRgb, 8, false},
        {"rgb 16", kRgb, 16, false},          {"rgb 8 interlaced", kRgb, 8, true},
        {"palette 1", kIndexed, 1, false},    {"palette 2", kIndexed, 2, false},
        {"palette 4", kIndexed, 4, false},    {"palette 8", kIndexed, 8, false},
        {"palette 1 interlaced", kIndexed, 1, true}, {"palette 4 interlaced", kIndexed, 4, true},
        {"palette 8 interlaced", kIndexed, 8, true}, {"grey+alpha 8", kGreyAlpha, 8, false},
        {"grey+alpha 16", kGreyAlpha, 16, false}, {"rgba 8", kRgba, 8, false},
        {"rgba 16", kRgba, 16, false},        {"rgba 16 interlaced", kRgba, 16, true},
    };
    for (const FormCase& f : forms) {
        SCOPED_TRACE(f.name);
        const PngPicture picture = Form(f.colourType, f.depth, f.interlaced);
        const Image image = Decode(MakePng(picture));
        ASSERT_EQ(image.width(), 13);
        ASSERT_EQ(image.height(), 9);
        // Indexed files keep one 8-bit index per pixel whatever their depth, so a 1-bit file still
        // reports 8 bits per pixel.
        if (f.colourType == kIndexed) {
            // Palette and indices exactly as in the file, like an 8-bit indexed BMP.
            EXPECT_EQ(image.storage(), Image::Storage::Indexed);
            EXPECT_EQ(image.bitsPerPixel(), 8);
            EXPECT_TRUE(image.inFileFormat());
            EXPECT_EQ(image.colourTable(), picture.palette);
            for (std::uint32_t y = 0; y < 9; ++y)
                for (std::uint32_t x = 0; x < 13; ++x)
                    ASSERT_EQ(image.indexRow(y)[x], picture.rows[y][x]) << x << "," << y;
        } else {
            // Every other form becomes direct colour and is compared pixel by pixel with Expected.
            EXPECT_TRUE(image.isWorkingFormat());
            for (std::uint32_t y = 0; y < 9; ++y)
                for (std::uint32_t x = 0; x < 13; ++x)
                    ASSERT_EQ(image.pixel(x, y), Expected(picture, x, y)) << x << "," << y;
        }
    }
}

TEST(PngCodecTest, AlphaIsDroppedAndTheColourKept) {
    PngPicture s = Form(SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, false, 2, 1);
    s.rows[0] = {10, 20, 30, 0, 200, 100, 50, 128};  // fully transparent, then half
    const Image image = Decode(MakePng(s));
    // The alpha-0 pixel keeps its colour: red 10, green 20 and blue 30 read as 0x1E140A.
    EXPECT_EQ(image.pixel(0, 0), 0x1E140Au);
    EXPECT_EQ(image.pixel(1, 0), 0x3264C8u);
}

TEST(PngCodecTest, FullyTransparentPixelsAreMarked) {
    // An alpha channel: only alpha 0 marks a pixel.
    PngPicture rgba = Form(SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, false, 3, 1);
    rgba.rows[0] = {10, 20, 30, 0, 200, 100, 50, 128, 1, 2, 3, 255};
    Image image = Decode(MakePng(rgba));
    EXPECT_TRUE(image.isTransparent(0, 0));
    EXPECT_FALSE(image.isTransparent(1, 0));
    EXPECT_FALSE(image.isTransparent(2, 0));
    EXPECT_EQ(image.pixel(0, 0), 0x1E140Au);  // the colour under it stays

    PngPicture greyAlpha = Form(SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 16, true, 2, 2);
    // Each row holds grey then alpha for each pixel: alphas 0 and 65535 in the top row, 256 and 0
    // in the bottom row.
    greyAlpha.rows[0] = {100, 0, 200, 65535};
    greyAlpha.rows[1] = {300, 256, 400, 0};
    image = Decode(MakePng(greyAlpha));
    EXPECT_TRUE(image.isTransparent(0, 0));
    EXPECT_FALSE(image.isTransparent(1, 0));
    EXPECT_FALSE(image.isTransparent(0, 1));  // 16-bit alpha keeps its high byte, here 1
    EXPECT_TRUE(image.isTransparent(1, 1));

    // tRNS: the one transparent colour of an RGB image, or grey level.
    PngPicture rgb = Form(SPNG_COLOR_TYPE_TRUECOLOR, 8, false, 2, 1);
    // The second pixel differs from the tRNS colour only in blue, 10 against 9, which is enough to
    // miss the match.
    rgb.rows[0] = {7, 8, 9, 7, 8, 10};
    rgb.haveTrns = true;
    rgb.trns.red = 7;
    rgb.trns.green = 8;
    rgb.trns.blue = 9;
    image = Decode(MakePng(rgb));
    EXPECT_TRUE(image.isTransparent(0, 0));
    EXPECT_FALSE(image.isTransparent(1, 0));

    PngPicture grey = Form(SPNG_COLOR_TYPE_GRAYSCALE, 4, false, 3, 1);
    // These are 4-bit levels. Pixels 0 and 2 equal the tRNS grey of 3, and level 3 widens to 51,
    // which gives 0x333333.
    grey.rows[0] = {3, 0, 3};
    grey.haveTrns = true;
    grey.trns.gray = 3;
    image = Decode(MakePng(grey));
    EXPECT_TRUE(image.isTransparent(0, 0));
    EXPECT_FALSE(image.isTransparent(1, 0));
    EXPECT_TRUE(image.isTransparent(2, 0));
    EXPECT_EQ(image.pixel(0, 0), 0x333333u);

    // A palette's alpha: entries of alpha 0 are marked, indices stay.
    PngPicture indexed = Form(SPNG_COLOR_TYPE_INDEXED, 8, false, 3, 1);
    indexed.rows[0] = {0, 1, 2};
    indexed.haveTrns = true;
    // Only the first two of the 200 palette entries get an alpha, so index 2 falls past them.
    indexed.trns.n_type3_entries = 2;
    indexed.trns.type3_alpha[0] = 255;
    indexed.trns.type3_alpha[1] = 0;
    image = Decode(MakePng(indexed));
    ASSERT_EQ(image.storage(), Image::Storage::Indexed);
    EXPECT_EQ(image.transparentEntries(), (std::vector<bool>{false, true}));
    EXPECT_FALSE(image.isTransparent(0, 0));
    EXPECT_TRUE(image.isTransparent(1, 0));
    EXPECT_FALSE(image.isTransparent(2, 0));  // past the tRNS entries: opaque
    EXPECT_EQ(image.indexRow(0)[1], 1);
    // Without a tRNS chunk nothing is marked.
    EXPECT_FALSE(Decode(MakePng(Form(SPNG_COLOR_TYPE_TRUECOLOR, 8, false, 2, 2))).hasTransparency());
}

// A source image with the IHDR colour type, the depth and the PLTE size that EncodePng is expected
// to choose for it.
struct WriteCase {
    const char* name;
    Image image;
    int colourType;
    int depth;
    std::size_t paletteEntries;
};

// Fills indices with (x * 3 + y * 5) modulo highestIndex + 1, then sets the last pixel to
// highestIndex. That index therefore appears even when the pattern misses it, as in a 1 x 1 image.
// highestIndex may exceed the table, which the past-the-table case relies on.
Image IndexedImage(std::size_t tableSize, std::uint8_t highestIndex, std::int64_t w = 13, std::int64_t h = 5) {
    std::vector<Colour> table;
    for (std::size_t i = 0; i < tableSize; ++i) table.push_back(PaletteColour(i));
    Image image = Image::Indexed(w, h, 8, table, false);
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x)
            image.indexRow(y)[x] = static_cast<std::uint8_t>((x * 3 + y * 5) % (highestIndex + 1));
    image.indexRow(h - 1)[w - 1] = highestIndex;
    return image;
}

// A 13 x 5 image of grey levels (x * 19 + y * 41) & 0xFF. With grey false, one pixel gets a colour
// with only bit 16 set, so the image is no longer all grey.
Image DirectImage(bool grey) {
    Image image = Image::Direct(13, 5);
    for (std::int64_t y = 0; y < 5; ++y)
        for (std::int64_t x = 0; x < 13; ++x) {
            const std::uint32_t v = static_cast<std::uint32_t>(x * 19 + y * 41) & 0xFF;
            image.setPixel(x, y, v * 0x010101u);
        }
    if (!grey) image.setPixel(12, 4, 0x00010000u);  // one pixel whose blue differs
    return image;
}

TEST(PngCodecTest, WritesTheSmallestExactForm) {
    // Marked transparent: a pixel of a direct image, an entry of an indexed one.
    Image clearGrey = DirectImage(true), clearColour = DirectImage(false), clearEntry = IndexedImage(3, 2);
    clearGrey.setTransparent(0, 0, true);
    clearColour.setTransparent(0, 0, true);
    // Entry 1 is transparent, so the pixels using index 1 are the marked ones.
    clearEntry.setTransparentEntries({false, true});
    // The expected depth follows the table size, not the indices used: 2 entries give 1 bit, 3
    // give 2 bits, and 16 give 4 bits even when only index 0 appears; 17 need 8 bits. A marked
    // pixel adds an alpha channel to a direct image, while an indexed image stays indexed.
    WriteCase cases[] = {
        {"all grey, a pixel transparent", clearGrey, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, 0},
        {"colours, a pixel transparent", clearColour, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, 0},
        {"3 colours, an entry transparent", clearEntry, SPNG_COLOR_TYPE_INDEXED, 2, 3},
        {"all grey", DirectImage(true), SPNG_COLOR_TYPE_GRAYSCALE, 8, 0},
        {"one colour pixel", DirectImage(false), SPNG_COLOR_TYPE_TRUECOLOR, 8, 0},
        {"2 colours", IndexedImage(2, 1), SPNG_COLOR_TYPE_INDEXED, 1, 2},
        {"3 colours", IndexedImage(3, 2), SPNG_COLOR_TYPE_INDEXED, 2, 3},
        {"16 colours", IndexedImage(16, 15), SPNG_COLOR_TYPE_INDEXED, 4, 16},
        {"16 colours, 1 used", IndexedImage(16, 0), SPNG_COLOR_TYPE_INDEXED, 4, 16},
        {"17 colours", IndexedImage(17, 16), SPNG_COLOR_TYPE_INDEXED, 8, 17},
        {"256 colours", IndexedImage(256, 255), SPNG_COLOR_TYPE_INDEXED, 8, 256},
        // An index past the table reads as black; the PLTE grows to hold it.
        {"index past the table", IndexedImage(16, 20), SPNG_COLOR_TYPE_INDEXED, 8, 21},
        {"1 x 1", IndexedImage(16, 3, 1, 1), SPNG_COLOR_TYPE_INDEXED, 4, 16},
    };
    for (WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySink sink;
        EncodePng(c.image, sink);
        const testing::PngHeader header = testing::ReadPngHeader(sink.bytes());
        EXPECT_EQ(header.ihdr.color_type, c.colourType);
        EXPECT_EQ(header.ihdr.bit_depth, c.depth);
        EXPECT_EQ(header.ihdr.interlace_method, 0);
        ASSERT_EQ(header.palette.size(), c.paletteEntries);
        for (std::size_t i = 0; i < c.paletteEntries; ++i)
            EXPECT_EQ(header.palette[i], i < c.image.colourTable().size() ? c.image.colourTable()[i] : kBlack) << i;

        // Reading the file back must give the same colours and marks, and for indexed files the
        // same indices.
        const Image back = Decode(sink.bytes());
        ASSERT_EQ(back.width(), c.image.width());
        ASSERT_EQ(back.height(), c.image.height());
        for (std::int64_t y = 0; y < back.height(); ++y)
            for (std::int64_t x = 0; x < back.width(); ++x) {
                ASSERT_EQ(back.pixel(x, y), c.image.pixel(x, y)) << x << "," << y;
                ASSERT_EQ(back.isTransparent(x, y), c.image.isTransparent(x, y)) << x << "," << y;
                if (c.colourType == SPNG_COLOR_TYPE_INDEXED) {
                    ASSERT_EQ(back.indexRow(y)[x], c.image.indexRow(y)[x]);
                }
            }
    }
}

// An empty image writes no bytes. Decoding an empty source does not throw, yet it leaves the 2 x 2
// target without pixels, whereas five signature bytes are refused.
TEST(PngCodecTest, EmptyImageAndEmptySource) {
    MemorySink sink;
    EncodePng(Image(), sink);
    EXPECT_TRUE(sink.bytes().empty());
    Image image = Image::Direct(2, 2);
    MemorySource empty(nullptr, 0);
    DecodePng(empty, image);
    EXPECT_FALSE(image.hasPixels());
}

// Bitwise CRC-32 with the reflected polynomial 0xEDB88320, the check that PNG chunks carry. 0u -
// (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is XORed in
// only then.
std::uint32_t Crc(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Writes v big-endian into b[at] to b[at + 3]; the vector must already hold those bytes.
void PutBE(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Recomputes the CRC of the chunk at `at` after its data was changed.
void FixCrc(std::vector<std::uint8_t>& b, std::size_t at) {
    // A chunk is a 4-byte length n, a 4-byte type, n data bytes and a CRC over type and data. The
    // CRC therefore sits at at + 8 + n and covers the 4 + n bytes from at + 4.
    const std::uint32_t n = static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
    PutBE(b, at + 8 + n, Crc(b.data() + at + 4, 4 + n));
}

std::vector<std::uint8_t> WithSize(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> png = MakePng(Form(SPNG_COLOR_TYPE_TRUECOLOR, 8, false, 4, 4));
    // IHDR begins at 8, right after the signature, so its width sits at 16 and its height at 20.
    // The CRC is redone so that only the size is wrong.
    PutBE(png, 16, w);
    PutBE(png, 20, h);
    FixCrc(png, 8);
    return png;
}

// A 64 x 64 RGB file of Form's samples, which most of the damage cases below start from.
std::vector<std::uint8_t> Small() { return MakePng(Form(SPNG_COLOR_TYPE_TRUECOLOR, 8, false, 64, 64)); }

// Noise over many IDAT chunks, so that damage in the last one is found only
// once the rows are being decoded.
std::vector<std::uint8_t> Large() {
    PngPicture s = Form(SPNG_COLOR_TYPE_TRUECOLOR, 8, false, 256, 256);
    std::uint32_t v = 1;
    for (auto& row : s.rows)
        for (auto& sample : row) sample = (v = v * 1103515245u + 12345u) >> 24;
    return MakePng(s);
}

std::size_t LastIdat(const std::vector<std::uint8_t>& b) {
    // Walks the chunks from the first IDAT, each 12 + n bytes long, and remembers the last one
    // whose type is IDAT. If FindChunk gives npos, the loop never runs and npos is returned.
    std::size_t last = testing::FindChunk(b, "IDAT"), at = last;
    while (at != std::string::npos && at + 8 < b.size()) {
        const std::uint32_t n = static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
        if (std::string(b.begin() + static_cast<std::ptrdiff_t>(at) + 4, b.begin() + static_cast<std::ptrdiff_t>(at) + 8) ==
            "IDAT")
            last = at;
        at += 12 + n;
    }
    return last;
}

// A text chunk of `size` bytes ("keyword", 0, text), inserted after IHDR `count` times.
std::vector<std::uint8_t> WithText(std::vector<std::uint8_t> b, std::uint32_t size, int count) {
    // The chunk starts as all 'a', then gets a length, the type tEXt, a zero at data byte 7 that
    // ends a seven-letter keyword, and a CRC. size must be at least 8.
    std::vector<std::uint8_t> chunk(12 + size, 'a');
    PutBE(chunk, 0, size);
    chunk[4] = 't', chunk[5] = 'E', chunk[6] = 'X', chunk[7] = 't';
    chunk[8 + 7] = 0;
    PutBE(chunk, 8 + size, Crc(chunk.data() + 4, 4 + size));
    // Offset 33 is just past IHDR: 8 signature bytes plus 12 + 13 for IHDR.
    for (int i = 0; i < count; ++i) b.insert(b.begin() + 33, chunk.begin(), chunk.end());
    return b;
}

// One chunk's type and data, with its length and CRC stripped.
struct Chunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

// The chunks after the signature, each checked against its CRC here (not by
// the library under test).
std::vector<Chunk> ChunksOf(const std::vector<std::uint8_t>& png) {
    std::vector<Chunk> chunks;
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(png.size() >= 8 && std::equal(signature, signature + 8, png.begin()));
    for (std::size_t at = 8; at < png.size();) {
        if (png.size() - at < 12) {
            ADD_FAILURE() << "cut-off chunk at " << at;
            break;
        }
        const std::uint32_t n =
            static_cast<std::uint32_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        // The size is checked by subtraction, which the check above keeps from going below zero,
        // so a huge length cannot make at + 12 + n wrap.
        if (png.size() - at - 12 < n) {
            ADD_FAILURE() << "cut-off chunk at " << at;
            break;
        }
        Chunk c{std::string(png.begin() + static_cast<std::ptrdiff_t>(at) + 4, png.begin() + static_cast<std::ptrdiff_t>(at) + 8),
                std::vector<std::uint8_t>(png.begin() + static_cast<std::ptrdiff_t>(at) + 8,
                                          png.begin() + static_cast<std::ptrdiff_t>(at + 8 + n))};
        const std::size_t crcAt = at + 8 + n;
        const std::uint32_t crc = static_cast<std::uint32_t>(png[crcAt]) << 24 | png[crcAt + 1] << 16 |
                                  png[crcAt + 2] << 8 | png[crcAt + 3];
        // A CRC mismatch is recorded as a failure, but the walk goes on.
        EXPECT_EQ(crc, Crc(png.data() + at + 4, 4 + n)) << c.type << " at " << at;
        chunks.push_back(std::move(c));
        at = crcAt + 4;
    }
    return chunks;
}

// The filtered rows the image data holds, inflated by zlib, which also checks its Adler-32.
std::vector<std::uint8_t> Inflated(const std::vector<Chunk>& chunks, std::size_t expected) {
    std::vector<std::uint8_t> stream;
    for (const Chunk& c : chunks)
        if (c.type == "IDAT") stream.insert(stream.end(), c.data.begin(), c.data.end());
    // One spare byte: a stream that inflates to exactly one byte too many shows up as got
    // differing from expected. Anything longer makes uncompress fail with a buffer error.
    std::vector<std::uint8_t> rows(expected + 1);
    uLongf got = static_cast<uLongf>(rows.size());
    EXPECT_EQ(uncompress(rows.data(), &got, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
    EXPECT_EQ(got, expected);
    rows.resize(got);
    return rows;
}

// Writes raw 24-bit values from a linear congruential step straight into the rows.
Image Noise(std::int64_t w, std::int64_t h) {
    Image image = Image::Direct(w, h);
    std::uint32_t v = 7;
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) image.directRow(y)[x] = (v = v * 1103515245u + 12345u) >> 8;
    return image;
}

// Row bytes are the packed size of one 13-pixel row: 13 * 3 = 39 for colour, ceil(13 / 8) = 2 at 1
// bit and ceil(13 / 2) = 7 at 4 bits. Each inflated row also carries a filter byte, hence height *
// (rowBytes + 1).
TEST(PngCodecTest, WrittenFilesHoldWholeChecksummedChunks) {
    const struct {
        const char* name;
        Image image;
        std::size_t rowBytes;
        std::size_t idatChunks;
    } cases[] = {
        {"grey", DirectImage(true), 13, 1},
        {"colour", DirectImage(false), 39, 1},
        {"1-bit indices", IndexedImage(2, 1), 2, 1},
        {"4-bit indices", IndexedImage(16, 15), 7, 1},
        {"8-bit indices", IndexedImage(256, 255), 13, 1},
        // Noise does not compress: its image data spans two IDAT chunks.
        {"colour noise", Noise(1000, 400), 3000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySink sink;
        EncodePng(c.image, sink);
        const std::vector<Chunk> chunks = ChunksOf(sink.bytes());
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks.front().type, "IHDR");
        EXPECT_EQ(chunks.back().type, "IEND");
        EXPECT_TRUE(chunks.back().data.empty());
        std::size_t idat = 0;
        for (const Chunk& chunk : chunks) idat += chunk.type == "IDAT";
        EXPECT_EQ(idat, c.idatChunks);
        const std::vector<std::uint8_t> rows =
            Inflated(chunks, static_cast<std::size_t>(c.image.height()) * (c.rowBytes + 1));
        // The first byte of each row is its filter type, which PNG limits to 0 to 4.
        for (std::size_t at = 0; at < rows.size(); at += c.rowBytes + 1) EXPECT_LE(rows[at], 4) << "filter type";
    }
}

// Each row takes the filter that flattens it most: none, sub (the byte one
// pixel to the left) or up (the byte above), indexed rows as well as others.
TEST(PngCodecTest, RowsTakeTheFilterThatFlattensThem) {
    // 64 x 4 images with one byte per pixel in both kinds, so each inflated row is 1 filter byte
    // plus 64.
    auto indexed = [](auto index) {
        Image image = Image::Indexed(64, 4, 8, std::vector<Colour>(256, kBlack), false);
        for (std::int64_t y = 0; y < 4; ++y)
            for (std::int64_t x = 0; x < 64; ++x) image.indexRow(y)[x] = static_cast<std::uint8_t>(index(x, y));
        return image;
    };
    auto grey = [](auto level) {
        Image image = Image::Direct(64, 4);
        for (std::int64_t y = 0; y < 4; ++y)
            for (std::int64_t x = 0; x < 64; ++x) image.directRow(y)[x] = static_cast<std::uint32_t>(level(x, y)) * 0x010101u;
        return image;
    };
    const std::uint8_t kNone = 0, kSub = 1, kUp = 2;
    // A ramp rises by 1 per pixel, so sub turns each row into ones; as uint8 it wraps past 255. (x
    // * 73) % 251 jumps about within a row but repeats on every row, so up turns each row after
    // the first into zeros.
    const struct {
        const char* name;
        Image image;
        std::vector<std::uint8_t> filters;
    } cases[] = {
        {"flat indices", indexed([](auto, auto) { return 0; }), {kNone, kNone, kNone, kNone}},
        {"index ramps", indexed([](auto x, auto y) { return 100 + x + 64 * y; }), {kSub, kSub, kSub, kSub}},
        // Scattered but alike rows: the first has nothing above it.
        {"repeated rows", indexed([](auto x, auto) { return (x * 73) % 251; }), {kNone, kUp, kUp, kUp}},
        {"grey ramps", grey([](auto x, auto y) { return (100 + x + 64 * y) & 0xFF; }), {kSub, kSub, kSub, kSub}},
        {"repeated grey rows", grey([](auto x, auto) { return (x * 73) % 251; }), {kNone, kUp, kUp, kUp}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySink sink;
        EncodePng(c.image, sink);
        const std::vector<std::uint8_t> rows = Inflated(ChunksOf(sink.bytes()), 4 * 65);
        ASSERT_EQ(rows.size(), 4u * 65);
        // Byte 65 * y is the filter type of row y.
        for (std::size_t y = 0; y < 4; ++y) EXPECT_EQ(rows[y * 65], c.filters[y]) << "row " << y;
        const Image back = Decode(sink.bytes());
        for (std::int64_t y = 0; y < 4; ++y)
            for (std::int64_t x = 0; x < 64; ++x) ASSERT_EQ(back.pixel(x, y), c.image.pixel(x, y));
    }
}

// A kept part of every form is the corner of the whole image; only the rows
// up to the last kept one are read, so damage past them goes unseen.
TEST(PngCodecTest, AKeptPartIsTheCornerOfTheWholeAndEndsTheReading) {
    const FormCase forms[] = {
        {"grey 1", SPNG_COLOR_TYPE_GRAYSCALE, 1, false},   {"rgb 8", SPNG_COLOR_TYPE_TRUECOLOR, 8, false},
        {"rgb 16", SPNG_COLOR_TYPE_TRUECOLOR, 16, true},   {"palette 1", SPNG_COLOR_TYPE_INDEXED, 1, false},
        {"palette 4", SPNG_COLOR_TYPE_INDEXED, 4, true},   {"palette 8", SPNG_COLOR_TYPE_INDEXED, 8, false},
        {"palette 8 interlaced", SPNG_COLOR_TYPE_INDEXED, 8, true},
    };
    for (const FormCase& f : forms) {
        SCOPED_TRACE(f.name);
        // A 40 x 30 picture in each form, decoded whole as the reference.
        const std::vector<std::uint8_t> png = MakePng(Form(f.colourType, f.depth, f.interlaced, 40, 30));
        const Image whole = Decode(png);
        // Parts are clamped to the image: 99 x 99 yields the whole 40 x 30, while 40 x 1 and 1 x
        // 30 keep a single row or column.
        for (const KeptPart keep : {KeptPart{17, 11}, KeptPart{40, 1}, KeptPart{1, 30}, KeptPart{99, 99}}) {
            MemorySource source(png.data(), png.size());
            Image part;
            // Default limits and no callback, then the part to keep.
            DecodePng(source, part, {}, {}, keep);
            ASSERT_EQ(part.width(), std::min<std::int64_t>(keep.columns, 40));
            ASSERT_EQ(part.height(), std::min<std::int64_t>(keep.rows, 30));
            EXPECT_EQ(part.storage(), whole.storage());
            EXPECT_EQ(part.colourTable(), whole.colourTable());
            for (std::int64_t y = 0; y < part.height(); ++y)
                for (std::int64_t x = 0; x < part.width(); ++x) {
                    ASSERT_EQ(part.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
                    if (whole.storage() == Image::Storage::Indexed) {
                        ASSERT_EQ(part.indexRow(y)[x], whole.indexRow(y)[x]);
                    }
                }
        }
    }
    // Noise over many IDAT chunks, the last one cut short: refused whole, read
    // in part as far as the first rows.
    std::vector<std::uint8_t> cut = Large();
    cut.resize(cut.size() - 300);
    EXPECT_THROW(Decode(cut), PngError);
    MemorySource source(cut.data(), cut.size());
    Image top;
    // Only the first 8 rows are kept, so this read of the cut file throws nothing.
    DecodePng(source, top, {}, {}, KeptPart{256, 8});
    const Image whole = Decode(Large());
    for (std::int64_t y = 0; y < 8; ++y)
        for (std::int64_t x = 0; x < 256; ++x) ASSERT_EQ(top.pixel(x, y), whole.pixel(x, y));
}

// How a bad case relates to the decode callback. Either accepts both outcomes, for damage that may
// be found at header time or at row time.
enum class Hook { Never, Runs, Either };

struct BadCase {
    const char* name;
    std::function<std::vector<std::uint8_t>()> bytes;
    const char* message;
    Hook hook;  // Never: refused before any pixel memory; Runs: found while the rows are decoded
    PngLimits limits = {};
};

TEST(PngCodecTest, BadFilesAreRefusedAndChangeNothing) {
    // tiny allows 100 pixels, so an 11 x 10 file of 110 is over it. littleText caps one chunk at 8
    // KiB and all chunk data besides the image at 16 KiB; ten 4096-byte text chunks stay under the
    // first limit but pass the second.
    PngLimits tiny;
    tiny.maxPixels = 100;
    PngLimits littleText;
    littleText.maxChunk = 8 << 10;
    littleText.maxChunkCache = 16 << 10;
    const BadCase cases[] = {
        {"a BMP", [] { return testing::MakeBmp({}); }, "is not a PNG file (no PNG signature)", Hook::Never},
        {"five bytes", [] { return std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r'}; },
         "is not a PNG file (no PNG signature)", Hook::Never},
        {"cut inside IHDR", [] { auto b = Small(); b.resize(20); return b; }, "file ends before its image is complete",
         Hook::Never},
        {"header CRC wrong",
         [] {
             auto b = Small();
             // Byte 30 lies in IHDR's CRC, which runs from 29 to 32 after 13 data bytes starting
             // at 16.
             b[30] ^= 1;
             return b;
         },
         "is a damaged PNG file", Hook::Never},
        {"indexed without PLTE",
         [] {
             // A grey PNG relabelled as indexed: IHDR says colour type 3.
             auto b = MakePng(Form(SPNG_COLOR_TYPE_GRAYSCALE, 8, false, 4, 4));
             // Byte 25 is IHDR's colour type: the data starts at 16, with width, height and bit
             // depth before it.
             b[25] = SPNG_COLOR_TYPE_INDEXED;
             FixCrc(b, 8);
             return b;
         },
         "is a damaged PNG file (missing PLTE for indexed image)", Hook::Never},
        {"wider than 32768", [] { return WithSize(40000, 1); }, "is too large (more than 32768 pixels wide)",
         Hook::Never},
        {"higher than 32768", [] { return WithSize(1, 32769); }, "is too large (more than 32768 pixels high)",
         Hook::Never},
        {"more pixels than the image limit", [] { return WithSize(20000, 20000); },
         "is too large (20000 x 20000 pixels)", Hook::Never},
        {"over a smaller limit", [] { return MakePng(Form(SPNG_COLOR_TYPE_GRAYSCALE, 8, false, 11, 10)); },
         "is too large (11 x 10 pixels)", Hook::Never, tiny},
        {"more text than the chunk data limit", [] { return WithText(Small(), 4096, 10); },
         "has more chunk data besides its image than is accepted", Hook::Never, littleText},
        {"cut inside the first image data chunk",
         [] {
             auto b = Small();
             // The file ends 200 bytes after the start of the first IDAT. Whether that is noticed
             // before the rows are decoded is left open.
             b.resize(testing::FindChunk(b, "IDAT") + 200);
             return b;
         },
         "file ends before its image is complete", Hook::Either},
        {"cut inside the last image data chunk",
         [] {
             auto b = Large();
             // Keeps 100 bytes of the last IDAT, so the earlier IDAT chunks are whole and the cut
             // is met only while rows are decoded.
             b.resize(LastIdat(b) + 100);
             return b;
         },
         "file ends before its image is complete", Hook::Runs},
        {"cut before IEND",
         [] {
             auto b = Small();
             // Drops the 12-byte IEND chunk and leaves the image data whole.
             b.resize(b.size() - 12);
             return b;
         },
         "file ends before its image is complete", Hook::Runs},
        {"zlib checksum wrong",
         [] {
             // One IDAT chunk: its data ends with the zlib stream's Adler-32.
             auto b = Small();
             const std::size_t iend = testing::FindChunk(b, "IEND");
             // Bytes iend - 4 to iend - 1 are the IDAT's CRC, so iend - 5 is its last data byte,
             // the low byte of the Adler-32. The chunk CRC is then redone, so only the zlib check
             // fails.
             b[iend - 5] ^= 0x01;
             FixCrc(b, testing::FindChunk(b, "IDAT"));
             return b;
         },
         "is a damaged PNG file (its image data does not inflate or fails its checksum)", Hook::Runs},
        {"IEND's CRC cut short", [] { auto b = Small(); b.resize(b.size() - 1); return b; },
         "file ends inside its last chunk", Hook::Runs},
        {"IEND without its CRC", [] { auto b = Small(); b.resize(b.size() - 4); return b; },
         "file ends inside its last chunk", Hook::Runs},
        {"image data CRC wrong",
         [] {
             auto b = Large();
             // Flips a data bit without redoing the CRC, so the chunk check fails, and only in the
             // last IDAT.
             b[LastIdat(b) + 40] ^= 0x10;
             return b;
         },
         "is a damaged PNG file", Hook::Runs},
        {"image data not a zlib stream",
         [] {
             auto b = Small();
             // The first two data bytes of the first IDAT are the zlib header. 0xFF 0xFF fails
             // zlib's header checks, and the chunk CRC is redone.
             const std::size_t at = testing::FindChunk(b, "IDAT");
             b[at + 8] = 0xFF;  // zlib header
             b[at + 9] = 0xFF;
             FixCrc(b, at);
             return b;
         },
         "is a damaged PNG file", Hook::Either},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = c.bytes();
        MemorySource source(bytes.data(), bytes.size());
        // A 3 x 2 target with one known pixel and its revision, to show that a refused file
        // changes nothing.
        Image image = Image::Direct(3, 2);
        image.setPixel(1, 1, 0x123456);
        const std::uint64_t revision = image.revision();
        bool hookRan = false;
        try {
            // The callback only records that DecodePng reached it; each case's Hook says whether
            // it should.
            DecodePng(source, image, c.limits, [&] { hookRan = true; });
            ADD_FAILURE() << "no error";
        } catch (const PngError& e) {
            // Messages are matched as substrings, so extra text around them is allowed.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        if (c.hook != Hook::Either) {
            EXPECT_EQ(hookRan, c.hook == Hook::Runs);
        }
        EXPECT_EQ(image.revision(), revision);
        EXPECT_EQ(image.pixel(1, 1), 0x123456u);
    }
}

TEST(PngCodecTest, TextChunksWithinTheLimitsAreReadPast) {
    // Three 4096-byte text chunks under the default limits are skipped, and the 64-pixel width
    // still comes back.
    const Image image = Decode(WithText(Small(), 4096, 3));
    EXPECT_EQ(image.width(), 64);
}

// A source that fails as a file read fails, part way through.
class FailingSource final : public ByteSource {
public:
    // Holds a reference to bytes, which must outlive the source. A read reaching past failAt
    // throws; with failAt 0, any read of at least one byte fails, so the first read DecodePng
    // makes throws.
    FailingSource(const std::vector<std::uint8_t>& bytes, std::uint64_t failAt) : bytes_(bytes), failAt_(failAt) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read(std::uint64_t offset, void* dst, std::size_t n) override {
        if (offset + n > failAt_) throw Failure("wall.png: cannot read the file (Input/output error)");
        MemorySource inner(bytes_.data(), bytes_.size());
        return inner.read(offset, dst, n);
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::uint64_t failAt_;
};

// Counts bytes without keeping them and throws once more than 100 have been written in total,
// counting the write that crosses that line.
class FailingSink final : public ByteSink {
public:
    void write(const void*, std::size_t n) override {
        written_ += n;
        if (written_ > 100) throw Failure("out.png: cannot write the file (No space left on device)");
    }

private:
    std::size_t written_ = 0;
};

// The exact Failure messages come back, so neither decoding nor encoding wraps them in PngError or
// adds text to them.
TEST(PngCodecTest, FileErrorsPassThroughTheLibraryUnchanged) {
    const std::vector<std::uint8_t> png = Small();
    FailingSource source(png, 0);
    Image image;
    try {
        DecodePng(source, image);
        ADD_FAILURE() << "no error";
    } catch (const Failure& e) {
        EXPECT_STREQ(e.what(), "wall.png: cannot read the file (Input/output error)");
    }
    FailingSink sink;
    try {
        EncodePng(Decode(png), sink);  // 64 x 64 colours: well over 100 bytes
        ADD_FAILURE() << "no error";
    } catch (const Failure& e) {
        EXPECT_STREQ(e.what(), "out.png: cannot write the file (No space left on device)");
    }
}

}  // namespace
}  // namespace hueloft
