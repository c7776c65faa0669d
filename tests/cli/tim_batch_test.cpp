/*
 * Runs the TIM commands tim-get, tim-put, tim-info, tim-scan and tim-replace against a frame
 * buffer file of 64 x 32 random words that SetUp writes before each test. run adds --bmp and
 * --fb-width 64 to tim-get, tim-put and every img- command so they all read that file, and ok also
 * expects status 0. Tests cut TIMs, compare them with the image gets and put them back. Others
 * concatenate TIM bytes with filler into archives to check the scanner's offsets, extraction and
 * PNG output. Quirky files built byte by byte check that odd lengths, flags and out-of-range
 * blocks are named, placed and written back unchanged.
 */
#include "batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "batch_run.h"
#include "frame_buffer_files.h"
#include "program_runner.h"
#include "test_files.h"
#include "tim_files.h"
#include "tim_fixture.h"
#include "tim_replace.h"

namespace hueloft {
namespace {

using testing::Concat;
using testing::ReadBytes;
using testing::TempDir;
using testing::WordBytes;
using testing::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

using Result = testing::BatchResult;
using testing::RunHueloft;

// A frame buffer file of random words, 64 words a row and 32 rows, state bits
// included: every command below reads it with --fb-width 64.
class TimBatchTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string vram = dir.file("vram.bin");
    // 64 * 32 words make 4096 bytes. Tests compare the file against these to show what was or was
    // not written.
    const Bytes words = WordBytes(64 * 32, 7);
    void SetUp() override { WriteBytes(vram, words); }

    // Inserts the frame buffer options right after the command name. A bare {"tim-put"} has size 1
    // and is left untouched, so its missing-file usage error is still tested. Commands that need a
    // --bmp of their own call RunHueloft directly.
    Result run(std::vector<std::string> args) {
        // Pair commands read the 64-word frame buffer.
        if (args.size() > 1 && (args[0] == "tim-put" || args[0] == "tim-get" || args[0].rfind("img-", 0) == 0)) {
            args.insert(args.begin() + 1, {"--bmp", vram, "--fb-width", "64"});
        }
        return RunHueloft(args);
    }
    // Fails the test with standard error on any non-zero status, then returns the run for its
    // output.
    Result ok(std::vector<std::string> args) {
        Result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }
    std::string file(const std::string& name) const { return dir.file(name); }
};

TEST_F(TimBatchTest, ArgumentMistakesPrintTheUsage) {
    // Each must exit with status 2. The cases cover missing or bad modes and palette counts (513
    // is refused), --like combined with a place or a mode, --save-as to standard output, commands
    // with no file, --png without --extract, and --at that is missing, negative or has a suffix.
    const std::vector<std::vector<std::string>> wrong = {
        {"tim-get", file("a.tim")},                                   // no mode
        {"tim-get", "--mode", "16", file("a.tim")},                   // 15, not 16
        {"tim-get", "--mode", "4", "--palettes", "513", file("a.tim")},
        {"tim-get", "--mode", "4", "--palettes", "x", file("a.tim")},
        {"tim-get", "--like", file("a.tim"), "--x", "3", file("b.tim")},
        {"tim-get", "--like", file("a.tim"), "--mode", "4", file("b.tim")},
        {"tim-put"},                                                  // no file
        {"tim-put", "--x", "abc", file("a.tim")},
        {"tim-put", "--save-as", "-", file("a.tim")},
        {"tim-info"},
        {"tim-scan", vram, "--png"},                                  // --png without --extract
        {"tim-scan"},
        {"tim-replace", vram, file("a.tim")},                         // no --at
        {"tim-replace", vram, "--at", "-4", file("a.tim")},
        {"tim-replace", vram, "--at", "12k", file("a.tim")},
    };
    for (const auto& args : wrong) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << args[0] << " " << args.size() << ": " << r.err;
        EXPECT_TRUE(testing::IsUsageError(r));
    }
    // No argument mistake wrote a file or changed the frame buffer.
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"vram.bin"});
    EXPECT_EQ(ReadBytes(vram), words);
    // The program's top-level help must list every TIM command.
    const Result help = RunHueloft({"--help"});
    for (const char* command : {"tim-put", "tim-get", "tim-info", "tim-scan", "tim-replace"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
}

TEST_F(TimBatchTest, TimGetAndTimInfoAgreeAndTheImageGetsWriteTheSameTim) {
    // Each info line follows from the words. In mode 4, 4 words at 4 pixels give 16 pixels. "$10"
    // is hexadecimal 16, and in mode 8, 6 words at 2 pixels give 12. Mode 15 is one pixel per
    // word, and --use-palette there gives a 256-colour palette named as a quirk. In mode 24, 9
    // words at 3 words per 2 pixels give 6.
    const struct {
        std::vector<std::string> args;
        const char* imageGet;  // the image get that writes the same TIM
        std::string info;
    } cases[] = {
        {{"--mode", "4", "--x", "8", "--y", "2", "--w", "4", "--h", "5", "--use-palette", "--pal-x", "0", "--pal-y", "30"},
         "img-get4",
         "4-bit (mode 0), 16 x 5 pixels; image 4 x 5 words at 8, 2; 1 palette of 16 colours at 0, 30"},
        {{"--mode", "8", "--x", "$10", "--w", "6", "--h", "3"},
         "img-get8",
         "8-bit (mode 1), 12 x 3 pixels; image 6 x 3 words at 16, 0; no palette"},
        {{"--mode", "15", "--x", "1", "--y", "1", "--w", "7", "--h", "2", "--use-palette"},
         "img-get15",
         "16-bit (mode 2), 8 x 2 pixels; image 8 x 2 words at 1, 1; 1 palette of 256 colours at 0, 0; quirks: a "
         "palette in a 16-bit TIM"},
        {{"--mode", "24", "--w", "9", "--h", "4"},
         "img-get24",
         "24-bit (mode 3), 6 x 4 pixels; image 9 x 4 words at 0, 0; no palette"},
        {{"--mode", "4", "--w", "2", "--palettes", "16", "--pal-y", "16"}, nullptr,
         "4-bit (mode 0), 8 x 1 pixels; image 2 x 1 words at 0, 0; 16 palettes of 16 colours at 0, 16"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"tim-get"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(file("got.tim"));
        ok(args);
        // tim-info prints the path, a colon and the description.
        EXPECT_EQ(ok({"tim-info", file("got.tim")}).out, file("got.tim") + ": " + c.info + "\n");
        // The --palettes case has no image get counterpart, so only its info is checked.
        if (!c.imageGet) continue;
        std::vector<std::string> same = {c.imageGet};
        // begin() + 2 drops "--mode" and its value, because the image get's name carries the
        // depth. The remaining options must produce the same TIM bytes.
        same.insert(same.end(), c.args.begin() + 2, c.args.end());
        same.push_back(file("same.tim"));
        ok(same);
        EXPECT_EQ(ReadBytes(file("same.tim")), ReadBytes(file("got.tim"))) << c.imageGet;
    }
    // tim-info goes on after a bad file and fails at the end.
    WriteBytes(file("bad.tim"), {0x10, 0, 0, 0, 2, 0, 0, 0, 20, 0, 0, 0});
    // A twelve-byte file that ends inside its image block header comes first. Its error goes to
    // standard error, yet the good file after it is still described, and the status is 1.
    const Result mixed = run({"tim-info", file("bad.tim"), file("got.tim")});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(mixed.err, "hueloft: " + file("bad.tim") + ": ends inside its image block header\n");
    EXPECT_EQ(mixed.out.rfind(file("got.tim") + ": 4-bit", 0), 0u);
}

TEST_F(TimBatchTest, CutsPutBackLeaveTheFrameBufferByteIdentical) {
    // Three cuts: 4-bit with one palette at 0, 31; 8-bit with three 256-colour palettes at 32, 0;
    // and 24-bit with no palette.
    ok({"tim-get", "--mode", "4", "--x", "3", "--y", "4", "--w", "10", "--h", "6", "--use-palette", "--pal-y", "31",
        file("a.tim")});
    ok({"tim-get", "--mode", "8", "--x", "50", "--y", "20", "--w", "14", "--h", "12", "--palettes", "3", "--pal-x",
        "32", "--pal-y", "0", file("b.tim")});
    ok({"tim-get", "--mode", "24", "--x", "20", "--y", "0", "--w", "12", "--h", "30", file("c.tim")});
    // Every word at their places changed, state bits too...
    for (const char* name : {"a", "b", "c"}) {
        Tim tim = ReadTimFile(file(std::string(name) + ".tim"));
        // Inverting a word flips all 16 bits, so the state bit changes along with the colour.
        for (PixelWord& w : tim.image.words) w = static_cast<PixelWord>(~w);
        if (tim.palette)
            for (PixelWord& w : tim.palette->words) w = static_cast<PixelWord>(~w);
        WriteTimFile(tim, file(std::string(name) + "-other.tim"));
    }
    ok({"tim-put", file("a-other.tim"), file("b-other.tim"), file("c-other.tim")});
    EXPECT_NE(ReadBytes(vram), words);
    // ...and the cuts back: the frame buffer as it was.
    const Result back = ok({"tim-put", file("a.tim"), file("b.tim"), file("c.tim")});
    EXPECT_EQ(ReadBytes(vram), words);
    // Palette sizes are given in words: one 16-colour line is 16 x 1, and three 256-colour lines
    // are 256 x 3.
    EXPECT_EQ(back.out, file("a.tim") + ": image at 3, 4 (10 x 6 words), palette at 0, 31 (16 x 1 words)\n" +
                            file("b.tim") + ": image at 50, 20 (14 x 12 words), palette at 32, 0 (256 x 3 words)\n" +
                            file("c.tim") + ": image at 20, 0 (12 x 30 words)\n");
}

TEST_F(TimBatchTest, TimPutPlacesAllOrNoneAndClipsAtTheEdges) {
    // An 8 x 8 word 15-bit cut from the origin, put at the edge later.
    ok({"tim-get", "--mode", "15", "--x", "0", "--y", "0", "--w", "8", "--h", "8", file("a.tim")});
    // A 16-bit TIM whose image block is 1025 words wide.
    WriteBytes(file("bad.tim"), testing::TimBytes(2, std::nullopt, testing::TimBlockBytes(0, 0, 1025, 1)));
    // Putting a good file together with the bad one writes neither. The error names the bad file,
    // and the frame buffer stays as it was.
    const Result refused = run({"tim-put", file("a.tim"), file("bad.tim")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "hueloft: " + file("bad.tim") + ": image block width 1025 is over 1024 words\n");
    EXPECT_EQ(ReadBytes(vram), words);

    // Past the right and bottom edges: only what lies inside is written.
    ok({"tim-put", "--x", "60", "--y", "28", file("a.tim")});
    // At 60, 28, only 4 x 4 of the 8 x 8 words lie inside the 64 x 32 buffer.
    const Bytes after = ReadBytes(vram);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::size_t at = 2 * static_cast<std::size_t>(y * 64 + x);
            const bool inside = x >= 60 && y >= 28;
            // a.tim was cut at 0, 0 of these same words, so an inside pixel at x, y must hold the
            // word first found at x - 60, y - 28. Outside pixels keep their own word.
            const std::size_t from = inside ? 2 * static_cast<std::size_t>((y - 28) * 64 + x - 60) : at;
            ASSERT_EQ(after[at], words[from]) << x << "," << y;
            ASSERT_EQ(after[at + 1], words[from + 1]) << x << "," << y;
        }
    // --save-as leaves the frame buffer as it is.
    ok({"tim-put", "--x", "1", "--save-as", file("copy.bin"), file("a.tim")});
    // With --save-as, the result goes to copy.bin, a whole frame buffer of the same size, while
    // vram.bin keeps the clipped put.
    EXPECT_EQ(ReadBytes(vram), after);
    EXPECT_EQ(ReadBytes(file("copy.bin")).size(), words.size());
}

TEST_F(TimBatchTest, ScanFindsExtractsAndConvertsEveryTim) {
    ok({"tim-get", "--mode", "4", "--x", "8", "--w", "4", "--h", "4", "--use-palette", "--pal-y", "30", file("a.tim")});
    ok({"tim-get", "--mode", "15", "--y", "9", "--w", "3", "--h", "2", file("b.tim")});
    const Bytes a = ReadBytes(file("a.tim")), b = ReadBytes(file("b.tim"));
    // 1001 filler bytes put a at offset 1001, printed 0x000003E9, and 3 zero bytes separate it
    // from b.
    const Bytes archive = Concat({Bytes(1001, 0xCC), a, Bytes(3, 0), b, Bytes(200, 0x10)});
    WriteBytes(file("game.dat"), archive);
    const std::string aLine = "4-bit (mode 0), 16 x 4 pixels; image 4 x 4 words at 8, 0; 1 palette of 16 colours at 0, 30";
    const std::string bLine = "16-bit (mode 2), 3 x 2 pixels; image 3 x 2 words at 0, 9; no palette";
    // b's offset follows from the filler and a's length.
    const std::uint64_t bOffset = 1001 + a.size() + 3;
    EXPECT_EQ(ok({"tim-scan", file("game.dat")}).out,
              "0x000003E9: " + aLine + "\n" + OffsetText(bOffset) + ": " + bLine + "\n");

    const std::string out = file("out/tims");
    // The output folder is two levels deep and is created by the scan, with each file named after
    // its offset.
    const Result extracted = ok({"tim-scan", file("game.dat"), "--extract", out});
    const std::string aFile = (std::filesystem::path(out) / "0x000003E9.tim").string();
    const std::string bFile = (std::filesystem::path(out) / (OffsetText(bOffset) + ".tim")).string();
    EXPECT_EQ(extracted.out, "0x000003E9: " + aLine + " -> " + aFile + "\n" + OffsetText(bOffset) + ": " + bLine +
                                 " -> " + bFile + "\n");
    EXPECT_EQ(ReadBytes(aFile), a);
    EXPECT_EQ(ReadBytes(bFile), b);

    // As pictures: the same PNG the image get writes of the placed TIM.
    ok({"tim-scan", file("game.dat"), "--extract", out, "--png"});
    // With --png the scan writes each TIM as a picture. For a, it must equal img-get4 of the place
    // the TIM names, read through its palette at 0, 30.
    ok({"img-get4", "--x", "8", "--w", "4", "--h", "4", "--use-palette", "--pal-y", "30", file("a.png")});
    EXPECT_EQ(ReadBytes((std::filesystem::path(out) / "0x000003E9.png").string()), ReadBytes(file("a.png")));

    // A missing archive fails with a message that starts with its path.
    const Result missing = run({"tim-scan", file("none.dat")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.rfind("hueloft: " + file("none.dat") + ": ", 0), 0u) << missing.err;
    // The fixture's random words hold no TIM, so the scan succeeds and prints nothing.
    EXPECT_EQ(ok({"tim-scan", vram}).out, "");  // random words hold no TIM
}

// Small files with the quirks of real ones: an image block length that says
// anything, flag bits the console ignores, palettes without an image, a
// block past 1024 x 512.
TEST_F(TimBatchTest, RealFileQuirksAreNamedFoundPlacedAndKept) {
    using testing::TimBlockBytes;
    using testing::TimBytes;
    // font.tim's 4 x 4 words are 32 bytes, or 44 with the block's 12-byte header, yet its length
    // says 28. flags.tim sets flag bits besides the mode. clut.tim has a 0 x 0 image after three
    // palettes. edge.tim's 8 x 8 block at 1020, 508 ends at 1027, 515.
    const struct {
        const char* name;
        Bytes bytes;
        std::string line;    // DescribeTim, as tim-scan prints it
        std::string quirks;  // what tim-info adds
        std::string placed;  // tim-put's line after the path
    } tims[] = {
        {"font.tim", TimBytes(0, TimBlockBytes{0, 30, 16, 1, 0, 3}, TimBlockBytes{8, 2, 4, 4, 0, 4, 28}),
         "4-bit (mode 0), 16 x 4 pixels; image 4 x 4 words at 8, 2; 1 palette of 16 colours at 0, 30",
         "; quirks: image block length 28 for 44 bytes",
         "image at 8, 2 (4 x 4 words), palette at 0, 30 (16 x 1 words)"},
        {"flags.tim", TimBytes(1, TimBlockBytes{32, 31, 16, 1, 0, 5}, TimBlockBytes{20, 10, 6, 3, 0, 6}, 0x0028F600),
         "8-bit (mode 1), 12 x 3 pixels; image 6 x 3 words at 20, 10; 1 palette of 16 colours at 32, 31",
         "; quirks: unknown flag bits 0x0028F600",
         "image at 20, 10 (6 x 3 words), palette at 32, 31 (16 x 1 words)"},
        {"clut.tim", TimBytes(0, TimBlockBytes{0, 20, 16, 3, 0, 7}, TimBlockBytes{0, 0, 0, 0}),
         "4-bit (mode 0), palettes only (image 0 x 0 words at 0, 0); 3 palettes of 16 colours at 0, 20", "",
         "palettes only, palette at 0, 20 (16 x 3 words)"},
        {"edge.tim", TimBytes(2, std::nullopt, TimBlockBytes{1020, 508, 8, 8, 0, 8}),
         "16-bit (mode 2), 8 x 8 pixels; image 8 x 8 words at 1020, 508; no palette",
         "; quirks: image block runs past 1024 x 512 words (its last word at 1027, 515)",
         "image at 1020, 508 (8 x 8 words)"},
    };
    // Chance bytes that begin with the tag: unknown flags, no palette, a
    // length that does not count the words. The scan passes them over.
    const Bytes chance = {0x10, 0, 0, 0, 0x34, 0x12, 0, 0, 0x99, 0, 0, 0, 1, 0, 1, 0, 2, 0, 1, 0, 0xAA, 0xBB, 0xCC, 0xDD};
    // 100 filler bytes come first, and each TIM follows a copy of the chance bytes.
    Bytes archive(100, 0xCC);
    std::string scanned;
    for (const auto& t : tims) {
        WriteBytes(file(t.name), t.bytes);
        EXPECT_EQ(ok({"tim-info", file(t.name)}).out, file(t.name) + ": " + t.line + t.quirks + "\n");
        archive.insert(archive.end(), chance.begin(), chance.end());
        // The offset is taken after the chance bytes and before the TIM, so each line must name
        // where the TIM starts, and no line names the chance bytes.
        scanned += OffsetText(archive.size()) + ": " + t.line + "\n";
        archive.insert(archive.end(), t.bytes.begin(), t.bytes.end());
    }
    WriteBytes(file("game.dat"), archive);
    EXPECT_EQ(ok({"tim-scan", file("game.dat")}).out, scanned);
    // Extracted, each is the very file.
    ok({"tim-scan", file("game.dat"), "--extract", file("out")});
    // Recomputes the same offsets as above to find each extracted file.
    std::uint64_t at = 100;
    for (const auto& t : tims) {
        at += chance.size();
        EXPECT_EQ(ReadBytes((std::filesystem::path(file("out")) / (OffsetText(at) + ".tim")).string()), t.bytes) << t.name;
        at += t.bytes.size();
    }

    // Placed into the 64 x 32 frame buffer and cut again with --like: the
    // same bytes, odd length and flags included.
    for (const auto& t : tims) {
        // edge.tim lies past the 64 x 32 buffer, so it is placed in a full-size buffer below.
        if (std::string(t.name) == "edge.tim") continue;
        EXPECT_EQ(ok({"tim-put", file(t.name)}).out, file(t.name) + ": " + t.placed + "\n");
        // --like cuts the place, depth and palettes that the file names. The bytes must come back
        // whole, including the recorded length and flag bits.
        ok({"tim-get", "--like", file(t.name), file("again.tim")});
        EXPECT_EQ(ReadBytes(file("again.tim")), t.bytes) << t.name;
    }
    // Past 1024 x 512: clipped at the console's frame buffer.
    const std::string console = file("console.bin");
    // 1024 * 512 zero words at two bytes each. RunHueloft is called directly, so the fixture's
    // --fb-width 64 is not added.
    WriteBytes(console, Bytes(1024 * 512 * 2, 0));
    EXPECT_EQ(RunHueloft({"tim-put", "--bmp", console, file("edge.tim")}).out,
              file("edge.tim") + ": " + tims[3].placed + "\n");
    const Bytes after = ReadBytes(console);
    // The 64 words the fixture wrote into edge.tim, 8 to a row.
    const std::vector<std::uint16_t> edgeWords = testing::KeyWords(64, 8);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; ++x) {
            const bool inside = x >= 1020 && y >= 508;
            // Inside the corner 1020 to 1023 by 508 to 511, the word is edgeWords at row y - 508
            // and column x - 1020 of the 8-wide block. Every other word stays 0.
            const std::uint16_t want = inside ? edgeWords[static_cast<std::size_t>((y - 508) * 8 + x - 1020)] : 0;
            const std::size_t i = 2 * static_cast<std::size_t>(y * 1024 + x);
            // Words are little-endian, so the low byte comes first.
            ASSERT_EQ(after[i] | after[i + 1] << 8, want) << x << ", " << y;
        }
}

// An image block length of +2 in a file that ends right after the words:
// read, placed, found and written back as it is, the quirk named.
TEST_F(TimBatchTest, AnImageLengthPastTheFilesEndIsReadAsTheConsoleReadsIt) {
    // Built with an image block length 2 more than its words need, then cut by 2 bytes so that the
    // file ends right after the words.
    Bytes bytes = testing::TimBytes(0, testing::TimBlockBytes{0, 30, 16, 1, 0, 3}, testing::TimBlockBytes{8, 2, 4, 4, 2, 4});
    bytes.resize(bytes.size() - 2);
    WriteBytes(file("short.tim"), bytes);
    const std::string line = "4-bit (mode 0), 16 x 4 pixels; image 4 x 4 words at 8, 2; 1 palette of 16 colours at 0, 30";
    EXPECT_EQ(ok({"tim-info", file("short.tim")}).out,
              file("short.tim") + ": " + line + "; quirks: image block length +2, and the file ends before those 2 bytes\n");
    EXPECT_EQ(ok({"tim-put", file("short.tim")}).out,
              file("short.tim") + ": image at 8, 2 (4 x 4 words), palette at 0, 30 (16 x 1 words)\n");
    ok({"tim-get", "--like", file("short.tim"), file("again.tim")});
    // --like writes back the same bytes, including the +2 length, with nothing added.
    EXPECT_EQ(ReadBytes(file("again.tim")), bytes);
    // tim-scan finds it at offset 0 even though its length points past the end.
    EXPECT_EQ(ok({"tim-scan", file("short.tim")}).out, "0x00000000: " + line + "\n");
    // One byte of its words missing as well: refused as before.
    bytes.pop_back();
    // Dropping one more byte cuts into the words: the block claims 46 bytes, 44 plus 2, and only
    // 43 remain.
    WriteBytes(file("cut.tim"), bytes);
    const auto cut = RunHueloft({"tim-info", file("cut.tim")});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err, "hueloft: " + file("cut.tim") + ": ends inside its image block (46 bytes, 43 left)\n");
}

TEST_F(TimBatchTest, AnIndexedPngOfATimComesBackWithEveryIndexAndThePalette) {
    for (const char* mode : {"4", "8"}) {
        SCOPED_TRACE(std::string("mode ") + mode);
        // SetUp runs again on each pass to rewrite vram.bin with the starting words before the
        // next mode.
        SetUp();
        const std::string get = std::string("img-get") + mode, put = std::string("img-put") + mode;
        ok({"tim-get", "--mode", mode, "--x", "5", "--y", "3", "--w", "6", "--h", "7", "--use-palette", "--pal-x", "0",
            "--pal-y", "29", file("orig.tim")});
        // 77 filler bytes put the TIM at 0x4D, which names the extracted PNG.
        WriteBytes(file("game.dat"), Concat({Bytes(77, 1), ReadBytes(file("orig.tim")), Bytes(5, 2)}));
        ok({"tim-scan", file("game.dat"), "--extract", file("png"), "--png"});
        const std::string png = (std::filesystem::path(file("png")) / "0x0000004D.png").string();
        // Other words at the TIM's places, then the PNG back in with its palette.
        Tim scrambled = ReadTimFile(file("orig.tim"));
        // XOR with 0x7FFF changes every colour bit of the image and palette words and leaves the
        // top bit as it is.
        for (PixelWord& w : scrambled.image.words) w = static_cast<PixelWord>(w ^ 0x7FFF);
        for (PixelWord& w : scrambled.palette->words) w = static_cast<PixelWord>(w ^ 0x7FFF);
        WriteTimFile(scrambled, file("scrambled.tim"));
        // The scrambled words go into the frame buffer at the TIM's places.
        ok({"tim-put", file("scrambled.tim")});
        // The PNG's indices and palette must restore both the image words and the palette words.
        ok({put, "--x", "5", "--y", "3", "--use-palette", "--pal-x", "0", "--pal-y", "29", png});
        ok({"tim-get", "--like", file("orig.tim"), file("back.tim")});
        // A fresh cut like the original must equal it byte for byte, and the whole frame buffer
        // must equal the starting words.
        EXPECT_EQ(ReadBytes(file("back.tim")), ReadBytes(file("orig.tim")));
        EXPECT_EQ(ReadBytes(vram), words);
    }
}

TEST_F(TimBatchTest, ReplaceWritesOnlyAMatchingTimIntoAFile) {
    // Three 8-bit TIMs. old and new share a 4 x 4 size but differ in place and palette row, and
    // taller is 4 x 5.
    ok({"tim-get", "--mode", "8", "--x", "2", "--w", "4", "--h", "4", "--use-palette", "--pal-y", "31", file("old.tim")});
    ok({"tim-get", "--mode", "8", "--x", "9", "--y", "9", "--w", "4", "--h", "4", "--use-palette", "--pal-y", "30",
        file("new.tim")});
    ok({"tim-get", "--mode", "8", "--w", "4", "--h", "5", "--use-palette", file("taller.tim")});
    const Bytes old = ReadBytes(file("old.tim")), fresh = ReadBytes(file("new.tim"));
    // 4096 bytes of filler put old at offset 0x1000.
    const Bytes game = Concat({Bytes(4096, 9), old, Bytes(100, 8)});
    WriteBytes(file("game.dat"), game);

    // "$1000" is the same offset in hexadecimal. A 4 x 5 block cannot replace the 4 x 4 one there,
    // so the file is left as it was.
    const Result taller = run({"tim-replace", file("game.dat"), "--at", "$1000", file("taller.tim")});
    EXPECT_EQ(taller.status, 1);
    EXPECT_EQ(taller.err, "hueloft: " + file("taller.tim") +
                              ": has an image block of 4 x 5 words, the TIM it replaces 4 x 4 words at 0x00001000 in " +
                              file("game.dat") + "\n");
    EXPECT_EQ(ReadBytes(file("game.dat")), game);

    // The sizes match, so new's bytes overwrite old at 0x1000 even though its place and palette
    // row differ, and nothing around them moves.
    const Result done = ok({"tim-replace", file("game.dat"), "--at", "0x1000", file("new.tim")});
    EXPECT_EQ(done.out, file("game.dat") + ": the TIM at 0x00001000 is now " + file("new.tim") + "\n");
    EXPECT_EQ(ReadBytes(file("game.dat")), Concat({Bytes(4096, 9), fresh, Bytes(100, 8)}));

    // Sectors of 2352 bytes that open with the sync pattern are read as a
    // disc image, which this one, without a file system, is not.
    Bytes disc(2352 * 3, 0);
    // Three sectors, each opening with a zero byte followed by ten 0xFF bytes.
    for (std::size_t s = 0; s < disc.size(); s += 2352) std::fill(disc.begin() + s + 1, disc.begin() + s + 11, 0xFF);
    // old sits 24 bytes into the second sector, at offset 2376.
    std::copy(old.begin(), old.end(), disc.begin() + 2352 + 24);
    WriteBytes(file("disc.bin"), disc);
    const Result raw = run({"tim-replace", file("disc.bin"), "--at", std::to_string(2352 + 24), file("new.tim")});
    EXPECT_EQ(raw.status, 1);
    // Read as a disc, the file has no sector 16, so the replace fails and the file stays
    // unchanged.
    EXPECT_EQ(raw.err, "hueloft: " + file("disc.bin") + ": is too short for ISO 9660 (no sector 16)\n");
    EXPECT_EQ(ReadBytes(file("disc.bin")), disc);
}

#ifndef _WIN32
TEST_F(TimBatchTest, ScanProgressShowsOnATerminalOnly) {
    // 3 << 19 words of two bytes each make 3 MiB, the total that the progress line reports.
    Bytes big = WordBytes(3 << 19, 5);  // 3 MiB
    WriteBytes(file("big.dat"), big);
    // When standard error is a pipe, the scan prints no progress.
    const testing::ProgramRun piped = testing::RunProgram(HUELOFT_PROGRAM, {"tim-scan", file("big.dat")});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "needs script (util-linux) for a terminal";
    // Under script, standard error is a terminal.
    const testing::ProgramRun terminal = testing::RunProgram(
        "/usr/bin/script", {"-qfec", std::string("'") + HUELOFT_PROGRAM + "' tim-scan '" + file("big.dat") + "'", "/dev/null"});
    EXPECT_EQ(terminal.status, 0) << terminal.err;
    EXPECT_NE(terminal.out.find("scanning " + file("big.dat") + ": "), std::string::npos) << terminal.out;
    // The progress line names the file and gives its total as 3 MiB.
    EXPECT_NE(terminal.out.find(" of 3 MiB)"), std::string::npos) << terminal.out;
}
#endif

}  // namespace
}  // namespace hueloft
