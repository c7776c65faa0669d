// ppf-apply, ppf-make, ppf-info and --ppf on disc images vcdxbuild builds
// in the run, with patches built from the format's notes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "batch_run.h"
#include "disc_builder.h"
#include "ppf_builder.h"
#include "sector_patch.h"
#include "test_files.h"
#include "tim_fixture.h"

namespace hueloft {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Concat;
using testing::PpfBytes;
using testing::PpfLayout;
using testing::ReadBytes;
using testing::RunHueloft;
using testing::TimBlockBytes;
using testing::TimBytes;
using testing::WriteBytes;

class PatchBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The TIM starts 16 bytes before the end of its file's first sector,
        // so a change runs over the sector's checks into the next one.
        const Bytes old = TimBytes(1, TimBlockBytes{0, 480, 256, 1, 0, 3}, TimBlockBytes{320, 0, 8, 8, 0, 4});
        // new.tim differs from the old TIM only in the last field of each block (3 to 7, 4 to 8),
        // so replacing one with the other changes the image.
        WriteBytes(dir.file("new.tim"), TimBytes(1, TimBlockBytes{0, 480, 256, 1, 0, 7}, TimBlockBytes{320, 0, 8, 8, 0, 8}));
        // The old TIM sits at 2032 = 0x7F0, which is the offset every tim-replace here uses and 16
        // bytes short of 2048. README.TXT adds a second file to the disc.
        const auto built = testing::BuildDisc(dir, "game", {{"DATA/TIMS.BIN", Concat({Bytes(2032, 0x11), old, Bytes(100, 0x22)})},
                                                            {"README.TXT", Bytes(10, 'r')}});
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_FALSE(built.bin.empty()) << "vcdxbuild failed";
        cue = built.cue;
        bin = built.bin;
        original = ReadBytes(bin);
    }
    // A non-fatal status check that still returns the run, so callers can inspect its output; a
    // failed command does not stop the test.
    testing::BatchResult ok(const std::vector<std::string>& args) {
        testing::BatchResult r = RunHueloft(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }
    // What tim-replace writes in place into an image of these bytes.
    Bytes inPlace(const std::string& image, const Bytes& bytes) {
        // Computes the reference result: writes bytes, lets tim-replace change the image in place,
        // reads the result, then writes bytes back so the file is left as it was given.
        WriteBytes(image, bytes);
        ok({"tim-replace", image, "--at", "DATA/TIMS.BIN+0x7F0", dir.file("new.tim")});
        Bytes result = ReadBytes(image);
        WriteBytes(image, bytes);
        return result;
    }
    std::string patch(const std::string& name) const { return dir.file(name); }

    testing::TempDir dir;
    std::string cue, bin;
    Bytes original;
};

// The patch --ppf writes, applied, is the image the same command writes in
// place; --undo brings the original back. Mode 2 (vcdxbuild's), Mode 1 and
// an .iso of the same files.
TEST_F(PatchBatchTest, PatchIsTheInPlaceWriteAndUndoesIt) {
    // For the Mode 2 cue case the commands name the cue while bin is the file that changes; in the
    // other cases the two are the same.
    struct Case {
        const char* name;
        std::string image;  // what the commands are given
        std::string data;   // the file that changes
        Bytes bytes;
    };
    const std::string modeOne = dir.file("mode1.bin"), iso = dir.file("game.iso");
    // The Mode 1 and .iso images are derived from the same original and are written to their own
    // files by inPlace.
    const Case cases[] = {{"Mode 2 cue", cue, bin, original},
                          {"Mode 2 bin", bin, bin, original},
                          {"Mode 1", modeOne, modeOne, testing::ModeOneOf(original)},
                          {"iso", iso, iso, testing::IsoOf(original)}};
    for (const Case& c : cases) {
        // Guards against a replacement that changes nothing, which would let every later equality
        // pass trivially.
        const Bytes expected = inPlace(c.data, c.bytes);
        ASSERT_NE(expected, c.bytes) << c.name;
        // substr(0, 4) gives "Mode" for the first three cases and "iso" for the last, so three
        // cases share Mode.ppf. Removing it first avoids the "exists already" refusal.
        const std::string out = patch(std::string(c.name).substr(0, 4) + ".ppf");
        std::filesystem::remove(out);
        const auto made = ok({"tim-replace", c.image, "--at", "DATA/TIMS.BIN+0x7F0", "--ppf", out, "--description",
                              "new font", dir.file("new.tim")});
        EXPECT_NE(made.out.find(" into " + out + " ("), std::string::npos) << made.out;
        // With --ppf the image itself must stay as it was; only the patch is written.
        EXPECT_TRUE(ReadBytes(c.data) == c.bytes) << c.name << ": the image was written";
        // The header as the format lays it out: block check and undo data on.
        const Bytes ppf = ReadBytes(out);
        // Bytes 0 to 59 are the header and 60 to 1083 the block check copy; the records follow
        // from byte 1084.
        ASSERT_GT(ppf.size(), 1084u);
        // The PPF30 magic, followed by encoding byte 2, which is the PPF 3.0 value.
        EXPECT_EQ(std::string(ppf.begin(), ppf.begin() + 6), std::string("PPF30\x02", 6));
        // The 50-byte description field, padded with spaces: 8 bytes of text + 42 spaces.
        EXPECT_EQ(std::string(ppf.begin() + 6, ppf.begin() + 56), "new font" + std::string(42, ' '));
        // Image type 0, block check 1, undo data 1, then a zero byte.
        EXPECT_EQ(Bytes(ppf.begin() + 56, ppf.begin() + 60), (Bytes{0, 1, 1, 0}));
        // The block check copy is the 1024 bytes at 0x9320 of each layout's own image bytes.
        EXPECT_TRUE(Bytes(ppf.begin() + 60, ppf.begin() + 1084) == Bytes(c.bytes.begin() + 0x9320, c.bytes.begin() + 0x9720));

        // Applying the patch must give exactly the in-place result, undo must restore the image,
        // and no journal file may be left beside it.
        ok({"ppf-apply", c.image, out});
        EXPECT_TRUE(ReadBytes(c.data) == expected) << c.name;
        ok({"ppf-apply", c.image, out, "--undo"});
        EXPECT_TRUE(ReadBytes(c.data) == c.bytes) << c.name;
        EXPECT_FALSE(std::filesystem::exists(JournalPathOf(c.data))) << c.name;

        // ppf-make of the two images gives a patch of the same records.
        WriteBytes(dir.file("changed"), expected);
        // After undo, c.data holds c.bytes again, so ppf-make compares it with the changed copy.
        // With the same description, the result must match tim-replace's patch byte for byte.
        const std::string madeOut = patch("made.ppf");
        std::filesystem::remove(madeOut);
        ok({"ppf-make", c.data, dir.file("changed"), madeOut, "--description", "new font"});
        EXPECT_TRUE(ReadBytes(madeOut) == ppf) << c.name;
    }
}

// A patch without undo data is what a reader that ignores the undo flag
// (DuckStation's) applies right: read as records of offset, length and new
// bytes alone, it gives the in-place write; ppf-make makes the same one.
TEST_F(PatchBatchTest, WithoutUndoDataTheRecordsHoldOnlyTheNewBytes) {
    // The image is left at original, and expected holds the in-place result.
    const Bytes expected = inPlace(bin, original);
    const std::string out = patch("plain.ppf");
    ok({"tim-replace", cue, "--at", "DATA/TIMS.BIN+0x7F0", "--ppf", out, "--no-undo", dir.file("new.tim")});
    const Bytes ppf = ReadBytes(out);
    ASSERT_GT(ppf.size(), 1084u);
    // Block check still on, undo data off.
    EXPECT_EQ(Bytes(ppf.begin() + 56, ppf.begin() + 60), (Bytes{0, 1, 0, 0}));
    // Applies the records by hand, as a reader that ignores undo would: each record is an 8-byte
    // little-endian offset, a length byte, and that many new bytes, with no old bytes after them.
    Bytes applied = original;
    std::size_t at = 1084, records = 0;
    while (at + 9 <= ppf.size()) {
        std::uint64_t offset = 0;
        // Little-endian: the bytes 00 00 02 00 00 00 00 00 give 0x20000.
        for (int i = 7; i >= 0; --i) offset = offset << 8 | ppf[at + i];
        const std::size_t n = ppf[at + 8];
        // A zero length, a record cut short or a write past the image stops the test before
        // anything is copied.
        ASSERT_GT(n, 0u);
        ASSERT_LE(at + 9 + n, ppf.size());
        ASSERT_LE(offset + n, applied.size());
        std::copy(ppf.begin() + at + 9, ppf.begin() + at + 9 + n, applied.begin() + offset);
        at += 9 + n;
        ++records;
    }
    // The last record must end exactly at the file's end, with no stray bytes.
    EXPECT_EQ(at, ppf.size());
    EXPECT_GT(records, 0u);
    EXPECT_TRUE(applied == expected);

    ok({"ppf-apply", cue, out});
    EXPECT_TRUE(ReadBytes(bin) == expected);
    // Undo of a patch with no old bytes fails with status 1 and leaves the image patched.
    const auto undo = RunHueloft({"ppf-apply", cue, out, "--undo"});
    EXPECT_EQ(undo.status, 1);
    EXPECT_TRUE(ReadBytes(bin) == expected);
    WriteBytes(dir.file("changed"), expected);
    // bin is put back to original because ppf-apply left it patched. Neither run gives a
    // description, so the two patches can match.
    WriteBytes(bin, original);
    ok({"ppf-make", bin, dir.file("changed"), patch("made.ppf"), "--no-undo"});
    EXPECT_TRUE(ReadBytes(patch("made.ppf")) == ppf);

    // Without --ppf there is no patch to leave the old bytes out of.
    const auto usage = RunHueloft({"tim-replace", cue, "--at", "DATA/TIMS.BIN+0x7F0", "--no-undo", dir.file("new.tim")});
    // --no-undo without --ppf is a usage error, status 2, and the image is left alone.
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err.rfind("hueloft: --description, --force and --no-undo go with --ppf OUT.ppf\n", 0), 0u) << usage.err;
    EXPECT_TRUE(ReadBytes(bin) == original);
}

// PPF 1.0 and 2.0 (with a file_id.diz) and a 3.0 without block check, built
// byte by byte, change the image as their records say.
TEST_F(PatchBatchTest, AppliesEveryVersion) {
    // The image's own block check bytes; only the 2.0 layout is given them.
    const Bytes block(original.begin() + 0x9320, original.begin() + 0x9720);
    // The records overlap at 0x20001: 1, 2, 3 and then 9, so the image ends up holding 1, 9, 3.
    const std::vector<testing::PpfRecordBytes> records = {{0x20000, {1, 2, 3}, {}}, {0x20001, {9}, {}}};
    Bytes expected = original;
    expected[0x20000] = 1;
    expected[0x20001] = 9;  // the later record wins
    expected[0x20002] = 3;
    // Version 1; version 2 with the image's true size and a file_id.diz; and version 3 without
    // block check. All three carry the same records.
    const PpfLayout layouts[] = {{1, "one", {}, false, 0, records, ""},
                                 {2, "two", block, false, static_cast<std::uint32_t>(original.size()), records, "A\r\nB"},
                                 {3, "three", {}, false, 0, records, ""}};
    for (const PpfLayout& layout : layouts) {
        // bin is reset each pass, so every version is applied to the original.
        WriteBytes(bin, original);
        WriteBytes(patch("v.ppf"), PpfBytes(layout));
        const auto r = ok({"ppf-apply", cue, patch("v.ppf")});
        // The 4 bytes count each record's length, 3 + 1, overlap included. 0x20000 to 0x20002 lie
        // in one sector, so one sector is written.
        EXPECT_EQ(r.out, cue + ": " + patch("v.ppf") + " applied (2 records, 4 bytes, 1 sector written)\n");
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(ReadBytes(bin) == expected) << layout.version;
    }
    // A PPF 2.0 made for an image of another size: a warning, and it applies.
    WriteBytes(bin, original);
    // 1234 is not the image's size: this gives a warning on standard error, but status 0 and the
    // same bytes.
    WriteBytes(patch("v.ppf"), PpfBytes({2, "two", block, false, 1234, records, ""}));
    const auto sized = ok({"ppf-apply", bin, patch("v.ppf")});
    EXPECT_EQ(sized.err, "hueloft: warning: " + bin + ": has " + std::to_string(original.size()) + " bytes, the image " +
                             patch("v.ppf") + " was made for 1234 bytes\n");
    EXPECT_TRUE(ReadBytes(bin) == expected);

    // ppf-info tells what the patch holds and where on the disc it lands.
    WriteBytes(patch("v.ppf"), PpfBytes({2, "two", block, false, 1234, records, "A\r\nB"}));
    // The comparison stops before the first record line, which starts 0x00020000. The block check
    // is checked against bin, the image the cue names.
    const auto info = ok({"ppf-info", patch("v.ppf"), "--disc", cue});
    EXPECT_EQ(info.out.substr(0, info.out.find("0x00020000")),
              patch("v.ppf") + ": PPF 2.0\ndescription: two\nimage size: 1234 bytes\n"
                               "block check: yes (the 1024 bytes at 0x00009320 of the image)\nundo data: no\n"
                               "records: 2, bytes changed: 4\nfile_id.diz:\nA\r\nB\nblock check: matches " + bin + "\n");
}

// Each refusal is one line, status 1 (2 for a usage error), and nothing changes.
TEST_F(PatchBatchTest, RefusalsChangeNothing) {
    // otherBlock differs from the image's check block in one bit, for the another-image case.
    const Bytes block(original.begin() + 0x9320, original.begin() + 0x9720);
    Bytes otherBlock = block;
    otherBlock[0] ^= 1;
    // v3 builds a PPF 3.0 described as x, with undo data on by default and no block check unless
    // one is given.
    auto v3 = [&](std::vector<testing::PpfRecordBytes> records, bool undo = true, Bytes check = {}) {
        return PpfBytes({3, "x", check, undo, 0, std::move(records), ""});
    };
    // One record with undo needs 8 + 1 + 2 + 2 = 13 bytes. Dropping the last byte leaves 3 after
    // the offset and length, as the message says.
    Bytes cut = v3({{0x20000, {1, 2}, {3, 4}}});
    cut.pop_back();
    const std::string p = patch("bad.ppf");
    WriteBytes(dir.file("existing.ppf"), Bytes{1, 2, 3});
    // The last byte's offset in the message's 0x%08X form; the record placed there wants 2 bytes,
    // one past the end.
    const std::string offsetText = [&] {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(original.size() - 1));
        return std::string(text);
    }();
    struct Case {
        const char* name;
        Bytes ppf;  // written to bad.ppf
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // With no block check, records start at 60 = 0x3C. The second record follows a 1-byte record
    // with undo, at 60 + 8 + 1 + 1 + 1 = 71 = 0x47. In the never-applied case the new byte is the
    // original flipped, so the image still holds the old byte and undo is refused.
    const Case cases[] = {
        {"no PPF", Bytes(100, 'x'), {"ppf-apply", cue, p}, 1,
         "hueloft: " + p + ": is no PPF patch (it does not start with PPF10, PPF20 or PPF30)\n"},
        {"cut short", cut, {"ppf-apply", cue, p}, 1,
         "hueloft: " + p + ": record 1 (at byte 0x0000003C) is cut short: it holds 2 bytes and as many old ones, "
                           "3 bytes are left; nothing changed\n"},
        {"zero length", v3({{0x20000, {}, {}}}), {"ppf-apply", cue, p}, 1,
         "hueloft: " + p + ": record 1 (at byte 0x0000003C) changes 0 bytes; nothing changed\n"},
        {"past the end", v3({{0x20000, {1}, {2}}, {original.size() - 1, {1, 2}, {3, 4}}}), {"ppf-apply", cue, p}, 1,
         "hueloft: " + p + ": record 2 (at byte 0x00000047) changes 2 bytes at " + offsetText +
             ", past the end of the image (" + std::to_string(original.size()) + " bytes); nothing changed\n"},
        {"another image", v3({{0x20000, {1}, {2}}}, true, otherBlock), {"ppf-apply", cue, p}, 1,
         "hueloft: " + p + ": was made for another image (its block check differs from the 1024 bytes at 0x00009320 of " +
             bin + "); nothing changed\n"},
        {"undo without undo data", v3({{0x20000, {1}, {}}}, false), {"ppf-apply", cue, p, "--undo"}, 1,
         "hueloft: " + p + ": holds no undo data (a PPF 3.0 made without it); --undo cannot take it out; nothing changed\n"},
        {"undo of a patch never applied", v3({{0x20000, {static_cast<std::uint8_t>(original[0x20000] ^ 0xFF)}, {original[0x20000]}}}), {"ppf-apply", cue, p, "--undo"}, 1,
         "hueloft: " + bin + ": does not hold the bytes of " + p + "'s record 1 at 0x00020000: it was not patched with it; "
                             "nothing changed\n"},
        {"existing patch", {}, {"tim-replace", cue, "--at", "DATA/TIMS.BIN+0x7F0", "--ppf", dir.file("existing.ppf"),
                                dir.file("new.tim")}, 1,
         "hueloft: " + dir.file("existing.ppf") + ": exists already; --force replaces it\n"},
        {"existing patch, ppf-make", {}, {"ppf-make", bin, bin, dir.file("existing.ppf")}, 1,
         "hueloft: " + dir.file("existing.ppf") + ": exists already; --force replaces it\n"},
        {"description too long", {}, {"disc-replace", cue, "README.TXT", "--ppf", dir.file("long.ppf"), "--description",
                                      std::string(51, 'd'), dir.file("new.tim")}, 2,
         "hueloft: --description takes at most 50 bytes, not 51\nRun 'hueloft disc-replace --help' for its usage and options.\n"},
        {"sizes differ", {}, {"ppf-make", bin, dir.file("new.tim"), dir.file("sizes.ppf")}, 1,
         "hueloft: " + dir.file("new.tim") + ": has " + std::to_string(ReadBytes(dir.file("new.tim")).size()) + " bytes, " +
             bin + " " + std::to_string(original.size()) + " bytes: a patch is made between images of one size; nothing written\n"},
        {"the same bytes", {}, {"ppf-make", bin, bin, dir.file("same.ppf")}, 1,
         "hueloft: " + bin + " and " + bin + " hold the same bytes; no patch written\n"},
    };
    // bin is reset before each case. Cases with no ppf bytes leave bad.ppf as an earlier case
    // wrote it, and their commands do not name it.
    for (const Case& c : cases) {
        WriteBytes(bin, original);
        if (!c.ppf.empty()) WriteBytes(p, c.ppf);
        const auto r = RunHueloft(c.args);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_TRUE(ReadBytes(bin) == original) << c.name;
        EXPECT_FALSE(std::filesystem::exists(JournalPathOf(bin))) << c.name;
    }
    // The refused commands left existing.ppf as written and created none of the patch files they
    // named.
    EXPECT_EQ(ReadBytes(dir.file("existing.ppf")), (Bytes{1, 2, 3}));
    for (const char* name : {"long.ppf", "sizes.ppf", "same.ppf"}) EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    // --force replaces the patch.
    ok({"tim-replace", cue, "--at", "DATA/TIMS.BIN+0x7F0", "--ppf", dir.file("existing.ppf"), "--force", dir.file("new.tim")});
    // With --force the patch is replaced; its byte 3 is '3' from the PPF30 magic.
    EXPECT_EQ(ReadBytes(dir.file("existing.ppf"))[3], '3');
}

}  // namespace
}  // namespace hueloft
