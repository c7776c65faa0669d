/*
 * Checks the TIM reader and writer against byte images built by TimBytes. Read wraps a buffer in a
 * MemorySource and calls ReadTim, Written runs WriteTim into a MemorySink, and most tests require
 * that reading and then writing gives back the very same bytes. Malformed input must raise a
 * TimError whose message names the field, and IsTimAt, the scan's check, must refuse the same
 * bytes without a message. Quirky real-world layouts are read the way the console reads them and
 * are reported by TimQuirks. DescribeTim, TimPixelWidth and the mode names are checked against
 * fixed strings.
 */
#include "tim_file.h"

#include <gtest/gtest.h>

#include "tim_fixture.h"

namespace hueloft {
namespace {

using testing::TimBlockBytes;
using testing::TimBytes;
using Bytes = std::vector<std::uint8_t>;

// With withWords false only the headers are read: the tests expect the same size and block
// dimensions, but an empty word list.
Tim Read(const Bytes& bytes, std::uint64_t offset = 0, bool withWords = true) {
    MemorySource source(bytes.data(), bytes.size());
    return ReadTim(source, offset, withWords);
}

// Drops the last n bytes, used to end a file inside a block or before its padding; n must be no
// more than the size.
Bytes WithoutLast(Bytes bytes, std::size_t n) {
    bytes.resize(bytes.size() - n);
    return bytes;
}

// Serialises a Tim into memory so the result can be compared with the bytes that were read.
Bytes Written(const Tim& tim) {
    MemorySink sink;
    WriteTim(tim, sink);
    return sink.bytes();
}

TEST(TimFileTest, ReadsTheFieldsWhereTheFormatPutsThem) {
    // 4-bit, palette of 16 x 2 words at (0, 480), image 3 x 2 words at (512, 17).
    const Bytes bytes = TimBytes(0, TimBlockBytes{0, 480, 16, 2, 0, 5}, TimBlockBytes{512, 17, 3, 2, 0, 0});
    // The file is 8 header bytes, a palette block of 12 + 16 x 2 words x 2 bytes = 76, and an
    // image block of 12 + 3 x 2 words x 2 bytes = 24, which makes 108 bytes.
    ASSERT_EQ(bytes.size(), 8u + 12 + 64 + 12 + 12);
    // The block lengths count their 12-byte headers.
    EXPECT_EQ(bytes[8], 12 + 64);
    // The image block starts at 8 + 76 = 84, so the low byte of its length sits there and reads 12
    // + 12 = 24.
    EXPECT_EQ(bytes[8 + 76], 12 + 12);
    const Tim tim = Read(bytes);
    EXPECT_EQ(tim.mode, TimMode::Index4);
    ASSERT_TRUE(tim.palette);
    EXPECT_EQ(tim.palette->x, 0);
    EXPECT_EQ(tim.palette->y, 480);
    EXPECT_EQ(tim.palette->w, 16);
    EXPECT_EQ(tim.palette->h, 2);
    EXPECT_EQ(tim.palette->words, testing::KeyWords(32, 5));
    EXPECT_EQ(tim.image.x, 512);
    EXPECT_EQ(tim.image.y, 17);
    EXPECT_EQ(tim.image.w, 3);
    EXPECT_EQ(tim.image.h, 2);
    EXPECT_EQ(tim.image.words, (std::vector<PixelWord>{0, 1, 2, 3, 4, 5}));
    // size() must cover every byte read, here all 108.
    EXPECT_EQ(tim.size(), bytes.size());
}

TEST(TimFileTest, WhatItReadsWritesBackByteForByte) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The cases cover every mode, with and without a palette block, the +2 padding on one or both
    // blocks, and coordinates at and beyond the 1024 x 512 frame buffer; each case must write back
    // unchanged.
    const Case cases[] = {
        {"4-bit with a palette", TimBytes(0, TimBlockBytes{0, 480, 16, 1}, TimBlockBytes{640, 0, 16, 64})},
        {"4-bit, no palette", TimBytes(0, std::nullopt, TimBlockBytes{1, 2, 3, 4})},
        {"8-bit, 16 palettes", TimBytes(1, TimBlockBytes{0, 500, 256, 16}, TimBlockBytes{320, 256, 64, 32})},
        {"8-bit, palette 16 wide", TimBytes(1, TimBlockBytes{16, 1, 16, 1}, TimBlockBytes{0, 0, 5, 5})},
        {"16-bit", TimBytes(2, std::nullopt, TimBlockBytes{1023, 511, 1, 1})},
        {"16-bit with a palette", TimBytes(2, TimBlockBytes{0, 0, 256, 1}, TimBlockBytes{0, 0, 7, 3})},
        {"24-bit", TimBytes(3, std::nullopt, TimBlockBytes{0, 0, 9, 2})},
        {"both blocks +2", TimBytes(0, TimBlockBytes{0, 0, 16, 1, 2}, TimBlockBytes{0, 0, 4, 4, 2})},
        {"image block +2", TimBytes(1, TimBlockBytes{0, 0, 256, 1}, TimBlockBytes{0, 0, 4, 4, 2})},
        {"the whole frame buffer", TimBytes(2, std::nullopt, TimBlockBytes{0, 0, 1024, 512})},
        {"coordinates past the frame buffer", TimBytes(2, std::nullopt, TimBlockBytes{65535, 65535, 2, 2})},
    };
    for (const Case& c : cases) {
        const Tim tim = Read(c.bytes);
        EXPECT_EQ(Written(tim), c.bytes) << c.name;
        EXPECT_EQ(tim.size(), c.bytes.size()) << c.name;
        // The headers alone: the same fields, no words.
        const Tim headers = Read(c.bytes, 0, false);
        // Reading only the headers must still report the full byte size, even though the words
        // were skipped.
        EXPECT_EQ(headers.size(), tim.size()) << c.name;
        EXPECT_TRUE(headers.image.words.empty()) << c.name;
        EXPECT_EQ(headers.image.w, tim.image.w) << c.name;
        EXPECT_EQ(headers.palette.has_value(), tim.palette.has_value()) << c.name;
    }
}

TEST(TimFileTest, ThePlusTwoQuirkKeepsItsBytes) {
    // Only the palette block carries the two extra bytes, so its length is 12 + 16 x 2 + 2 = 46,
    // while the image block has none.
    const Bytes bytes = TimBytes(0, TimBlockBytes{0, 0, 16, 1, 2}, TimBlockBytes{0, 0, 2, 2});
    const Tim tim = Read(bytes);
    ASSERT_TRUE(tim.palette);
    EXPECT_TRUE(tim.palette->padded);
    // The two extra bytes are kept exactly as they were read, so writing can put them back.
    EXPECT_EQ(tim.palette->padding, (std::array<std::uint8_t, 2>{0xA0, 0xA1}));
    EXPECT_FALSE(tim.image.padded);
    EXPECT_EQ(tim.palette->length(), 12u + 32 + 2);
}

TEST(TimFileTest, ATimInsideOtherBytesIsReadAtItsOffset) {
    // Five filler bytes come before the TIM and nine come after it. Reading at offset 5 must give
    // back the TIM's bytes alone, and reading at offset 0 finds filler where the tag should be.
    Bytes bytes(5, 0xEE);
    const Bytes tim = TimBytes(2, std::nullopt, TimBlockBytes{3, 4, 2, 2});
    bytes.insert(bytes.end(), tim.begin(), tim.end());
    bytes.insert(bytes.end(), 9, 0x10);  // whatever follows is not read
    EXPECT_EQ(Written(Read(bytes, 5)), tim);
    EXPECT_THROW(Read(bytes, 0), TimError);
}

TEST(TimFileTest, BadInputNamesTheField) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
    };
    // With these blocks good is 80 bytes: 8 for the header, 12 + 32 = 44 for the palette block and
    // 12 + 4 x 2 x 2 = 28 for the image block.
    const TimBlockBytes palette{0, 480, 16, 1};
    const TimBlockBytes image{0, 0, 4, 2};
    auto cut = [](Bytes b, std::size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    const Bytes good = TimBytes(0, palette, image);
    // Worked lengths: cutting 64 bytes leaves 16, which is 8 of the 12-byte palette header; 8 + 44
    // stops right after the palette block; 8 + 44 + 11 is one byte short of the image header; the
    // padded image block needs 30 bytes and 27 remain; a palette length of 45 or 48 matches
    // neither 44 nor the padded 46; 1025 and 513 are each one past the largest width and height.
    const Case cases[] = {
        {"empty", {}, "ends inside its header (8 bytes)"},
        {"short header", Bytes{0x10, 0, 0, 0, 8, 0, 0}, "ends inside its header (8 bytes)"},
        {"a BMP", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, "tag 0x00004D42 is not 0x00000010: no TIM"},
        {"version byte", [&] { Bytes b = good; b[1] = 1; return b; }(), "tag 0x00000110 is not 0x00000010: no TIM"},
        {"palette header cut", cut(TimBytes(0, palette, image), 8 + 32 + 24), "ends inside its palette block header"},
        {"no image header", Bytes(good.begin(), good.begin() + 8 + 44), "ends inside its image block header"},
        {"image header cut", Bytes(good.begin(), good.begin() + 8 + 44 + 11), "ends inside its image block header"},
        {"image words cut", cut(good, 1), "ends inside its image block (28 bytes, 27 left)"},
        {"palette words cut", Bytes(good.begin(), good.begin() + 8 + 40), "ends inside its palette block (44 bytes, 40 left)"},
        // Without its two extra bytes the block is read (see below); not without a word of it.
        {"+2 bytes and a word missing", cut(TimBytes(0, std::nullopt, TimBlockBytes{0, 0, 4, 2, 2}), 3),
         "ends inside its image block (30 bytes, 27 left)"},
        {"palette length +1", TimBytes(0, TimBlockBytes{0, 0, 16, 1, 0, 1, 45}, image),
         "palette block length 45 does not match 16 x 1 words (44 bytes, or 46)"},
        {"palette length +4", TimBytes(0, TimBlockBytes{0, 0, 16, 1, 0, 1, 48}, image),
         "palette block length 48 does not match 16 x 1 words (44 bytes, or 46)"},
        {"width 0", TimBytes(2, std::nullopt, TimBlockBytes{0, 0, 0, 2}), "image block width is 0"},
        {"height 0", TimBytes(2, std::nullopt, TimBlockBytes{0, 0, 2, 0}), "image block height is 0"},
        {"palette width 0", TimBytes(0, TimBlockBytes{0, 0, 0, 1}, image), "palette block width is 0"},
        {"width 1025", TimBytes(2, std::nullopt, TimBlockBytes{0, 0, 1025, 1}), "image block width 1025 is over 1024 words"},
        {"height 513", TimBytes(2, std::nullopt, TimBlockBytes{0, 0, 1, 513}), "image block height 513 is over 512 rows"},
        {"palette height 600", TimBytes(1, TimBlockBytes{0, 0, 256, 600}, image),
         "palette block height 600 is over 512 rows"},
        // Palettes only need the palette block: no image without one.
        {"image 0 x 0 without a palette", TimBytes(2, std::nullopt, TimBlockBytes{0, 0, 0, 0}), "image block width is 0"},
        {"image 0 x 3 behind a palette", TimBytes(0, palette, TimBlockBytes{0, 0, 0, 3}), "image block width is 0"},
        {"image 3 x 0 behind a palette", TimBytes(0, palette, TimBlockBytes{0, 0, 3, 0}), "image block height is 0"},
        {"palette 0 x 0", TimBytes(0, TimBlockBytes{0, 0, 0, 0}, TimBlockBytes{0, 0, 0, 0}), "palette block width is 0"},
        // An odd image length still wants its words in the file.
        {"odd length, words cut", cut(TimBytes(1, std::nullopt, TimBlockBytes{0, 0, 4, 2, 0, 1, 12}), 1),
         "ends inside its image block (28 bytes, 27 left)"},
    };
    // Each case must throw a TimError with exactly this message; reaching ADD_FAILURE means the
    // reader accepted bad bytes.
    for (const Case& c : cases) {
        try {
            Read(c.bytes);
            ADD_FAILURE() << "no failure for " << c.name;
        } catch (const TimError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
        // The scan's check says no to the same bytes, without a message.
        MemorySource source(c.bytes.data(), c.bytes.size());
        Tim tim;
        EXPECT_FALSE(IsTimAt(source, 0, tim)) << c.name;
    }
}

// Real files the console reads although they break the format's rules, each
// made small with just its quirk: the reader takes them as the console does,
// tim-info names the quirk, and writing gives back the very bytes.
TEST(TimFileTest, RealFileQuirksAreReadAsTheConsoleReadsThem) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::string> quirks;
        bool scanFinds;  // the scan's guard against chance takes it
    };
    // A 16 x 1 palette block. The paired cases below show that with this block in front, the scan
    // accepts image lengths and flag bits that it passes over without one.
    const TimBlockBytes clut{0, 480, 16, 1};
    // Worked extents: 32 x 32 words are 2048 bytes, plus 12 makes 2060. 128 x 64 words are 16384
    // bytes, plus 12 makes 16396, and 268 is 12 plus one 128-word row. A 4 x 2 block is 16 + 12 =
    // 28 bytes, so 20 is its header plus one row. The blocks that run past end at 1016 + 16 - 1 =
    // 1031, 508 + 8 - 1 = 515 and at 896 + 256 - 1 = 1151, 511 + 2 - 1 = 512. A 16 x 8 block at
    // 1008, 504 ends at 1023, 511 and is no quirk.
    const Case cases[] = {
        // An SDK's debug font: 28 for a block of 2060 bytes.
        {"image length 28 for 2060", TimBytes(0, clut, TimBlockBytes{960, 0, 32, 32, 0, 3, 28}),
         {"image block length 28 for 2060 bytes"}, true},
        // A sample texture: 268 for 16396.
        {"image length 268 for 16396", TimBytes(2, std::nullopt, TimBlockBytes{640, 0, 128, 64, 0, 4, 268}),
         {"image block length 268 for 16396 bytes"}, true},
        // One row of 4 words, or one of 8.
        {"image length of one row", TimBytes(0, std::nullopt, TimBlockBytes{0, 0, 4, 2, 0, 1, 20}),
         {"image block length 20 for 28 bytes"}, true},
        {"image length of an eighth", TimBytes(0, std::nullopt, TimBlockBytes{0, 0, 4, 2, 0, 1, 14}),
         {"image block length 14 for 28 bytes"}, true},
        {"image length 2 short", TimBytes(0, std::nullopt, TimBlockBytes{0, 0, 4, 2, 0, 1, 26}),
         {"image block length 26 for 28 bytes"}, false},
        {"image length of the header", TimBytes(0, std::nullopt, TimBlockBytes{0, 0, 4, 2, 0, 1, 12}),
         {"image block length 12 for 28 bytes"}, false},
        // Read when named; lengths as chance makes them, so passed over by the scan.
        {"image length 0", TimBytes(0, std::nullopt, TimBlockBytes{0, 0, 4, 2, 0, 1, 0}),
         {"image block length 0 for 28 bytes"}, false},
        {"image length far too long", TimBytes(3, std::nullopt, TimBlockBytes{0, 0, 3, 1, 0, 1, 0xFFFFFFFF}),
         {"image block length 4294967295 for 18 bytes"}, false},
        {"image length odd", TimBytes(2, std::nullopt, TimBlockBytes{0, 0, 3, 3, 0, 1, 25}),
         {"image block length 25 for 30 bytes"}, false},
        {"image length a little long", TimBytes(2, std::nullopt, TimBlockBytes{0, 0, 3, 3, 0, 1, 34}),
         {"image block length 34 for 30 bytes"}, false},
        {"image length long behind a palette", TimBytes(0, clut, TimBlockBytes{0, 0, 4, 2, 0, 1, 1000}),
         {"image block length 1000 for 28 bytes"}, true},
        // A sample's flags: mode 1 with a palette, and bits the console ignores.
        {"flags 0x0028F609", TimBytes(1, TimBlockBytes{0, 500, 256, 1}, TimBlockBytes{320, 0, 8, 4}, 0x0028F600),
         {"unknown flag bits 0x0028F600"}, true},
        {"flag bit 2", TimBytes(0, std::nullopt, TimBlockBytes{0, 0, 4, 2}, 4), {"unknown flag bits 0x00000004"}, true},
        {"high flag bits", TimBytes(1, std::nullopt, TimBlockBytes{0, 0, 4, 2}, 0x80000000),
         {"unknown flag bits 0x80000000"}, true},
        {"odd flags and length behind a palette", TimBytes(0, clut, TimBlockBytes{0, 0, 4, 2, 0, 1, 99}, 0x10),
         {"image block length 99 for 28 bytes", "unknown flag bits 0x00000010"}, true},
        // Nothing in the file confirms a TIM here: read when named, passed over by the scan.
        {"odd flags and length, no palette", TimBytes(2, std::nullopt, TimBlockBytes{0, 0, 4, 2, 0, 1, 99}, 0x10),
         {"image block length 99 for 28 bytes", "unknown flag bits 0x00000010"}, false},
        {"palettes only", TimBytes(1, TimBlockBytes{0, 480, 256, 4}, TimBlockBytes{0, 0, 0, 0}), {}, true},
        {"palettes only, 4-bit", TimBytes(0, TimBlockBytes{16, 500, 16, 8}, TimBlockBytes{7, 9, 0, 0}), {}, true},
        {"image past 1024 x 512", TimBytes(2, std::nullopt, TimBlockBytes{1016, 508, 16, 8}),
         {"image block runs past 1024 x 512 words (its last word at 1031, 515)"}, true},
        {"palette past 1024 x 512", TimBytes(1, TimBlockBytes{896, 511, 256, 2}, TimBlockBytes{0, 0, 2, 2}),
         {"palette block runs past 1024 x 512 words (its last word at 1151, 512)"}, true},
        {"just inside", TimBytes(2, std::nullopt, TimBlockBytes{1008, 504, 16, 8}), {}, true},
        // An image length of +2 where the file ends after the words: the
        // console reads the w x h words, which are all there.
        {"image +2 past the file's end", WithoutLast(TimBytes(0, std::nullopt, TimBlockBytes{0, 0, 4, 2, 2}), 2),
         {"image block length +2, and the file ends before those 2 bytes"}, true},
        {"image +2 past the end behind a palette", WithoutLast(TimBytes(0, clut, TimBlockBytes{0, 0, 4, 2, 2}), 2),
         {"image block length +2, and the file ends before those 2 bytes"}, true},
    };
    // Every quirk file must still round-trip byte for byte, so the wrong lengths and stray flag
    // bits are written back as they were read, not corrected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tim tim = Read(c.bytes);
        EXPECT_EQ(Written(tim), c.bytes);
        EXPECT_EQ(tim.size(), c.bytes.size());
        EXPECT_EQ(TimQuirks(tim), c.quirks);
        // The words are those the block holds, whatever its length says.
        EXPECT_EQ(tim.image.words.size(), std::size_t{tim.image.w} * tim.image.h);
        MemorySource source(c.bytes.data(), c.bytes.size());
        Tim found;
        // When the scan accepts a case, it must measure the same size as a read by name, even
        // where the stated length is smaller or larger than the block.
        EXPECT_EQ(IsTimAt(source, 0, found), c.scanFinds);
        if (c.scanFinds) {
            EXPECT_EQ(found.size(), tim.size());
        }
    }
    // cases[0] is the debug-font case: it has all 32 x 32 words, length() keeps the stated 28, and
    // extent() gives the 2060 bytes the block really spans.
    const Tim font = Read(cases[0].bytes);
    EXPECT_EQ(font.image.words, testing::KeyWords(32 * 32, 3));
    EXPECT_EQ(font.image.length(), 28u);
    EXPECT_EQ(font.image.extent(), 2060u);
    // cases[11] is the flags case: otherFlags keeps only 0x0028F600, the bits of 0x0028F609 that
    // remain once mode 1 and the palette flag are set aside.
    EXPECT_EQ(Read(cases[11].bytes).otherFlags, 0x0028F600u);
    EXPECT_EQ(Read(cases[11].bytes).mode, TimMode::Index8);
    // cases[16] is the 256 x 4 palettes-only file, which is described together with its 0 x 0
    // image.
    EXPECT_EQ(DescribeTim(Read(cases[16].bytes)),
              "8-bit (mode 1), palettes only (image 0 x 0 words at 0, 0); 4 palettes of 256 colours at 0, 480");
}

TEST(TimFileTest, AnOffsetPastTheEndIsNoTim) {
    // The offset lies ten bytes past the end: the check returns false and the reader throws.
    const Bytes bytes = TimBytes(2, std::nullopt, TimBlockBytes{0, 0, 1, 1});
    MemorySource source(bytes.data(), bytes.size());
    Tim tim;
    EXPECT_FALSE(IsTimAt(source, bytes.size() + 10, tim));
    EXPECT_THROW(ReadTim(source, bytes.size() + 10), TimError);
}

TEST(TimFileTest, TheWriterRefusesBlocksItsWordsDoNotFill) {
    Tim tim;
    // 3 x 2 needs six words, but only five are given.
    tim.image.w = 3;
    tim.image.h = 2;
    tim.image.words.assign(5, 0);
    MemorySink sink;
    try {
        WriteTim(tim, sink);
        ADD_FAILURE() << "no failure";
    } catch (const TimError& e) {
        EXPECT_EQ(std::string(e.what()), "image block holds 5 words, not 3 x 2");
    }
    // The sink stays empty, so the word count is checked before any byte is written.
    EXPECT_TRUE(sink.bytes().empty());
}

TEST(TimFileTest, ModesPixelWidthsAndDescriptions) {
    // Pixels per row: 4 per word at 4 bits, 2 at 8 bits, 1 at 16 bits, and 2 per 3 words at 24
    // bits, rounded down to whole pairs. So 15 words and 16 words both give 10 pixels.
    const struct {
        TimMode mode;
        std::int64_t words, pixels;
        const char* name;
        const char* description;
    } modes[] = {
        {TimMode::Index4, 16, 64, "4-bit", "a 4-bit TIM (mode 0)"},
        {TimMode::Index8, 16, 32, "8-bit", "an 8-bit TIM (mode 1)"},
        {TimMode::Colour16, 16, 16, "16-bit", "a 16-bit TIM (mode 2)"},
        {TimMode::Colour24, 15, 10, "24-bit", "a 24-bit TIM (mode 3)"},
        {TimMode::Colour24, 16, 10, "24-bit", "a 24-bit TIM (mode 3)"},  // whole pixel pairs only
    };
    for (const auto& m : modes) {
        EXPECT_EQ(TimPixelWidth(m.mode, m.words), m.pixels) << m.name;
        EXPECT_STREQ(TimModeName(m.mode), m.name);
        EXPECT_EQ(TimModeDescription(m.mode), m.description);
    }

    // Worked description lines: 64 words of 8-bit give 128 pixels, and 6 words a row of 24-bit
    // give 4 pixels. A palette in a colour mode is listed as a quirk, and so is padding.
    const struct {
        Bytes bytes;
        std::string line;
        std::vector<std::string> quirks;
    } tims[] = {
        {TimBytes(0, TimBlockBytes{0, 480, 16, 1}, TimBlockBytes{512, 0, 16, 32}),
         "4-bit (mode 0), 64 x 32 pixels; image 16 x 32 words at 512, 0; 1 palette of 16 colours at 0, 480",
         {}},
        {TimBytes(1, TimBlockBytes{0, 496, 256, 16, 2}, TimBlockBytes{320, 256, 64, 32}),
         "8-bit (mode 1), 128 x 32 pixels; image 64 x 32 words at 320, 256; 16 palettes of 256 colours at 0, 496",
         {"palette block length +2"}},
        {TimBytes(2, std::nullopt, TimBlockBytes{0, 0, 1, 1, 2}),
         "16-bit (mode 2), 1 x 1 pixels; image 1 x 1 words at 0, 0; no palette", {"image block length +2"}},
        {TimBytes(3, TimBlockBytes{0, 0, 1, 1}, TimBlockBytes{0, 0, 6, 2}),
         "24-bit (mode 3), 4 x 2 pixels; image 6 x 2 words at 0, 0; 1 palette of 1 colour at 0, 0",
         {"a palette in a 24-bit TIM"}},
    };
    for (const auto& t : tims) {
        const Tim tim = Read(t.bytes);
        EXPECT_EQ(DescribeTim(tim), t.line);
        EXPECT_EQ(TimQuirks(tim), t.quirks) << t.line;
    }
}

}  // namespace
}  // namespace hueloft
