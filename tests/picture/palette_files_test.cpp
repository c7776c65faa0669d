/*
 * Checks the three palette file forms: JASC, GIMP and Adobe colour tables. DecodePalette reads
 * them from memory, including the variations editors write. Bad input throws PaletteFileError,
 * whose text gives the reason and often the line. EncodePalette writes each form in a fixed layout
 * that decodes back to the same colours. ReadPaletteFile and WritePaletteFile choose the form by
 * file name and put the path in front of any failure.
 */
#include "palette_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure.h"
#include "test_files.h"

namespace hueloft {
namespace {

using Colours = std::vector<Colour>;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Colours keep red in the low byte, green next and blue above it, so Rgb(7, 8, 9) is 0x090807.
Colour Rgb(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// An Adobe table: `count` colours, then zeros up to 256; 772 bytes when a
// count (and transparent index) is given.
std::vector<std::uint8_t> Act(const Colours& colours, int countField = -1, unsigned transparent = 0xFFFF) {
    // Colours fill three bytes each from the start and the rest stay zero; with a count, the four
    // extra bytes hold the count and the transparent index as big-endian 16-bit values, e.g.
    // countField 16 gives 0x00 0x10 and the default 0xFFFF gives 0xFF 0xFF.
    std::vector<std::uint8_t> b(countField < 0 ? 768 : 772, 0);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        b[3 * i] = colours[i] & 0xFF;
        b[3 * i + 1] = (colours[i] >> 8) & 0xFF;
        b[3 * i + 2] = (colours[i] >> 16) & 0xFF;
    }
    if (countField >= 0) {
        b[768] = static_cast<std::uint8_t>(countField >> 8);
        b[769] = static_cast<std::uint8_t>(countField);
        b[770] = static_cast<std::uint8_t>(transparent >> 8);
        b[771] = static_cast<std::uint8_t>(transparent);
    }
    return b;
}

Colours Ramp(int n) {
    Colours c;
    // Since red is i, each colour differs from the others for n up to 256, so a colour out of
    // order shows.
    for (int i = 0; i < n; ++i) c.push_back(Rgb(i, 255 - i, (i * 37) & 0xFF));
    return c;
}

Colours Decode(FileKind kind, const std::vector<std::uint8_t>& bytes) {
    // Reads straight from the bytes in memory, with no file involved.
    MemorySource source(bytes.data(), bytes.size());
    return DecodePalette(kind, source);
}

struct ReadCase {
    const char* name;
    FileKind kind;
    std::vector<std::uint8_t> bytes;
    Colours colours;
};

TEST(PaletteFilesTest, ReadsTheFormsEditorsWrite) {
    const Colours three = {Rgb(255, 0, 0), Rgb(0, 128, 255), Rgb(7, 8, 9)};
    // Each case gives the bytes and the colours they must decode to; alpha values and colour names
    // are read past and dropped.
    const ReadCase cases[] = {
        {"JASC as Paint Shop Pro writes it (CRLF)", FileKind::JascPalette,
         Bytes("JASC-PAL\r\n0100\r\n3\r\n255 0 0\r\n0 128 255\r\n7 8 9\r\n"), three},
        {"JASC with LF and no last line end", FileKind::JascPalette,
         Bytes("JASC-PAL\n0100\n3\n255 0 0\n0 128 255\n7 8 9"), three},
        {"JASC with an alpha value after blue", FileKind::JascPalette,
         Bytes("JASC-PAL\r\n0100\r\n3\r\n255 0 0 255\r\n0 128 255 0\r\n7 8 9 128\r\n"), three},
        {"JASC with a byte order mark, blanks and blank lines", FileKind::JascPalette,
         Bytes("\xEF\xBB\xBFJASC-PAL  \r\n0100\r\n3\r\n255  0 0 \r\n\t0 128 255\r\n7 8 9\r\n\r\n\r\n"), three},
        {"JASC with more lines than its count", FileKind::JascPalette,
         Bytes("JASC-PAL\r\n0100\r\n2\r\n255 0 0\r\n0 128 255\r\n7 8 9\r\n"), {three[0], three[1]}},
        {"GIMP as GIMP writes it", FileKind::GimpPalette,
         Bytes("GIMP Palette\nName: Tiles\nColumns: 16\n#\n255   0   0\tRed\n  0 128 255\tUntitled\n  7   8   9\t"
               "Dark grey blue\n"),
         three},
        {"GIMP without name or columns, comments between, CRLF", FileKind::GimpPalette,
         Bytes("GIMP Palette\r\n# made by hand\r\n255 0 0\r\n\r\n# sky\r\n0 128 255 sky blue\r\n7 8 9\r\n"), three},
        {"GIMP with blanks before the numbers and no names", FileKind::GimpPalette,
         Bytes("GIMP Palette\nName: x\n#\n 255 0 0\n   0 128 255\n   7   8   9\n"), three},
        {"GIMP with alpha, as Aseprite writes it", FileKind::GimpPalette,
         Bytes("GIMP Palette\nChannels: RGBA\n#\n255   0   0 255 Red\n  0 128 255   0 Clear\n  7   8   9 128\n"),
         three},
        {"GIMP header lines in another order, without blanks, RGB channels", FileKind::GimpPalette,
         Bytes("GIMP Palette v2\nColumns:8\nChannels: RGB\nName:Tiles\n255 0 0\n0 128 255 7\n7 8 9\n"), three},
        {"Adobe, 768 bytes", FileKind::AdobePalette, Act(Ramp(256)), Ramp(256)},
        {"Adobe as Photoshop writes 16 colours (count, no transparent colour)", FileKind::AdobePalette,
         Act(Ramp(16), 16), Ramp(16)},
        {"Adobe, 772 bytes, 256 colours, transparent index 5", FileKind::AdobePalette, Act(Ramp(256), 256, 5),
         Ramp(256)},
        {"Adobe, one colour", FileKind::AdobePalette, Act(Ramp(1), 1), Ramp(1)},
    };
    // A 768-byte Adobe table holds 256 colours; the count in a 772-byte table limits how many are
    // returned, and a transparent index does not change them.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.kind, c.bytes), c.colours);
    }
}

struct BadCase {
    const char* name;
    FileKind kind;
    std::vector<std::uint8_t> bytes;
    const char* message;
};

TEST(PaletteFilesTest, BadFilesAreRefusedWithTheReason) {
    const std::string head = "JASC-PAL\r\n0100\r\n";
    const BadCase cases[] = {
        {"JASC empty", FileKind::JascPalette, {}, "is not a JASC palette"},
        {"JASC other header", FileKind::JascPalette, Bytes("JASC-PAL2\r\n0100\r\n1\r\n1 2 3\r\n"),
         "is not a JASC palette"},
        {"JASC other version", FileKind::JascPalette, Bytes("JASC-PAL\r\n0200\r\n1\r\n1 2 3\r\n"), "version 0100"},
        {"JASC no count", FileKind::JascPalette, Bytes(head), "line 3 is not a colour count"},
        {"JASC count not a number", FileKind::JascPalette, Bytes(head + "16 colours\r\n"),
         "line 3 is not a colour count"},
        {"JASC count 0", FileKind::JascPalette, Bytes(head + "0\r\n"), "holds no colours"},
        {"JASC fewer lines than its count", FileKind::JascPalette, Bytes(head + "4\r\n1 2 3\r\n4 5 6\r\n7 8 9\r\n"),
         "ends before its 4 colours"},
        {"JASC value above 255", FileKind::JascPalette, Bytes(head + "2\r\n1 2 3\r\n1 256 3\r\n"),
         "line 5 is not a colour"},
        {"JASC two values", FileKind::JascPalette, Bytes(head + "1\r\n1 2\r\n"), "line 4 is not a colour"},
        {"JASC five values", FileKind::JascPalette, Bytes(head + "1\r\n1 2 3 4 5\r\n"), "line 4 is not a colour"},
        {"JASC negative value", FileKind::JascPalette, Bytes(head + "1\r\n-1 2 3\r\n"), "line 4 is not a colour"},
        {"JASC letters", FileKind::JascPalette, Bytes(head + "1\r\n1 2 3x\r\n"), "line 4 is not a colour"},
        {"GIMP empty", FileKind::GimpPalette, {}, "is not a GIMP palette"},
        {"GIMP other header", FileKind::GimpPalette, Bytes("GIMP palette\n1 2 3\n"), "is not a GIMP palette"},
        {"GIMP header only", FileKind::GimpPalette, Bytes("GIMP Palette\nName: x\nColumns: 4\n#\n"),
         "holds no colours"},
        {"GIMP value above 255", FileKind::GimpPalette, Bytes("GIMP Palette\n1 2 3\n300 0 0 big\n"),
         "line 3 is not a colour"},
        {"GIMP name where blue should be", FileKind::GimpPalette, Bytes("GIMP Palette\n1 2 red\n"),
         "line 2 is not a colour"},
        {"GIMP other channels", FileKind::GimpPalette, Bytes("GIMP Palette\nChannels: CMYK\n1 2 3 4\n"),
         "line 2 names the channels \"CMYK\" (RGB or RGBA expected)"},
        {"GIMP alpha missing", FileKind::GimpPalette, Bytes("GIMP Palette\nChannels: RGBA\n1 2 3 4\n5 6 7\n"),
         "line 4 is not a colour (\"R G B A name\""},
        {"GIMP alpha above 255", FileKind::GimpPalette, Bytes("GIMP Palette\nChannels: RGBA\n1 2 3 256\n"),
         "line 3 is not a colour"},
        {"GIMP channels after the first colour", FileKind::GimpPalette,
         Bytes("GIMP Palette\n1 2 3\nChannels: RGBA\n"), "line 3 is not a colour"},
        {"Adobe empty", FileKind::AdobePalette, {}, "is not an Adobe colour table (768 or 772 bytes, not 0)"},
        {"Adobe 767 bytes", FileKind::AdobePalette, std::vector<std::uint8_t>(767), "not 767"},
        {"Adobe 1024 bytes", FileKind::AdobePalette, std::vector<std::uint8_t>(1024), "not 1024"},
        {"Adobe count 0", FileKind::AdobePalette, Act(Ramp(4), 0), "has a colour count of 0"},
        {"Adobe count 257", FileKind::AdobePalette, Act(Ramp(4), 257), "has a colour count of 257"},
        {"too large", FileKind::GimpPalette,
         Bytes("GIMP Palette\n" + std::string(kMaxPaletteFileSize, '#')), "is too large for a palette file"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Decode(c.kind, c.bytes);
            ADD_FAILURE() << "no error";
        } catch (const PaletteFileError& e) {
            // Only PaletteFileError is caught, so any other exception fails the test.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Encodes into a memory sink and returns the bytes as a string for exact comparison; name goes to
// the encoder, and the GIMP form writes it on its Name line.
std::string Encode(FileKind kind, const Colours& colours, const std::string& name = "vram") {
    MemorySink sink;
    EncodePalette(kind, colours, name, sink);
    return {sink.bytes().begin(), sink.bytes().end()};
}

TEST(PaletteFilesTest, WritesEachFormAndReadsItBack) {
    const Colours three = {Rgb(255, 0, 0), Rgb(0, 128, 255), Rgb(7, 8, 9)};
    // JASC lines end in CRLF; GIMP lines end in LF, with each value right-aligned in three places
    // and a tab before an "Index n" name.
    EXPECT_EQ(Encode(FileKind::JascPalette, three), "JASC-PAL\r\n0100\r\n3\r\n255 0 0\r\n0 128 255\r\n7 8 9\r\n");
    EXPECT_EQ(Encode(FileKind::GimpPalette, three),
              "GIMP Palette\nName: vram\nColumns: 16\n#\n255   0   0\tIndex 0\n  0 128 255\tIndex 1\n"
              "  7   8   9\tIndex 2\n");

    const std::string act16 = Encode(FileKind::AdobePalette, Ramp(16));
    ASSERT_EQ(act16.size(), 772u);
    // Sixteen colours need the 772-byte form: bytes 0 to 47 hold the colours, zeros follow up to
    // byte 768, then come count 0x0010 and transparent index 0xFFFF.
    EXPECT_EQ(act16.substr(768), std::string("\x00\x10\xFF\xFF", 4));  // 16 colours, none transparent
    EXPECT_EQ(act16.substr(48, 720), std::string(720, '\0'));
    // With all 256 colours the count is left out, and the file is the plain 768 bytes.
    EXPECT_EQ(Encode(FileKind::AdobePalette, Ramp(256)).size(), 768u);

    for (FileKind kind : {FileKind::JascPalette, FileKind::GimpPalette, FileKind::AdobePalette})
        for (int n : {1, 16, 255, 256}) {
            const std::string bytes = Encode(kind, Ramp(n));
            EXPECT_EQ(Decode(kind, {bytes.begin(), bytes.end()}), Ramp(n)) << static_cast<int>(kind) << " " << n;
        }
}

TEST(PaletteFilesTest, FilesGoByNameAndFailuresNameTheFile) {
    TempDir dir;
    const Colours three = Ramp(3);
    // The GIMP Name line takes the file name without its folder and extension, spaces kept.
    WritePaletteFile(dir.file("Sky Tiles.gpl"), three);
    const std::vector<std::uint8_t> gpl = ReadBytes(dir.file("Sky Tiles.gpl"));
    EXPECT_NE(std::string(gpl.begin(), gpl.end()).find("\nName: Sky Tiles\n"), std::string::npos);
    EXPECT_EQ(ReadPaletteFile(dir.file("Sky Tiles.gpl")), three);
    WritePaletteFile(dir.file("UPPER.ACT"), three);
    // Three colours under an upper-case .ACT name are written in the Adobe form with its count,
    // 772 bytes.
    EXPECT_EQ(ReadBytes(dir.file("UPPER.ACT")).size(), 772u);
    EXPECT_EQ(ReadPaletteFile(dir.file("UPPER.ACT")), three);

    WriteBytes(dir.file("bad.pal"), Bytes("JASC-PAL\r\n0100\r\n"));
    try {
        ReadPaletteFile(dir.file("bad.pal"));
        ADD_FAILURE() << "no error";
    } catch (const Failure& e) {
        // The text is the path, a colon and a space, then the decoder's reason.
        EXPECT_EQ(std::string(e.what()), dir.file("bad.pal") + ": line 3 is not a colour count");
    }
    EXPECT_THROW(ReadPaletteFile(dir.file("missing.pal")), Failure);
    // Image names are refused for palettes both ways, on read and on write.
    EXPECT_THROW(ReadPaletteFile(dir.file("image.bmp")), Failure);
    EXPECT_THROW(WritePaletteFile(dir.file("image.png"), three), Failure);

    // A write that cannot be done leaves the file as it was.
    WriteBytes(dir.file("kept.act"), Act(Ramp(4), 4));
    // 300 colours are more than an Adobe table holds; the listing after this shows that no
    // temporary file is left either.
    EXPECT_THROW(WritePaletteFile(dir.file("kept.act"), Ramp(300)), Failure);
    EXPECT_EQ(ReadBytes(dir.file("kept.act")), Act(Ramp(4), 4));
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"Sky Tiles.gpl", "UPPER.ACT", "bad.pal", "kept.act"}));
}

}  // namespace
}  // namespace hueloft
