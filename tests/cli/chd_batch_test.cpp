// disc-ls, tim-scan, find, tim-replace and disc-replace on CHDs that chdman
// makes in the run: what they print for the cue/bin the CHD was made from,
// and writes refused in one line that names the patch.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "batch_run.h"
#include "chd_builder.h"
#include "test_files.h"
#include "tim_fixture.h"

namespace hueloft {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Concat;
using testing::ReadBytes;
using testing::RunHueloft;
using testing::TimBlockBytes;
using testing::TimBytes;
using testing::WriteBytes;

// Replaces each occurrence of from with to, left to right, resuming the search just past the
// inserted text so that a to containing from is not searched again; for example, Replaced("a.cue:
// x", "a.cue", "b.chd") gives "b.chd: x".
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// Each test gets a fresh temporary directory holding a cue/bin disc with DATA/TIMS.BIN and
// README.TXT, which the tests turn into CHDs.
class ChdBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A 15-bit TIM that starts near the end of the file's first sector.
        fifteen = TimBytes(2, std::nullopt, TimBlockBytes{64, 64, 4, 2, 0, 5});
        // After 2040 bytes of noise, the 15-bit TIM starts at file offset 2040 = 0x7F8, 8 bytes
        // before the first 2048-byte sector ends, so its words run into the second sector; the
        // tests address it as DATA/TIMS.BIN+0x7F8.
        tims = Concat({testing::Noise(2040, 3), fifteen, testing::Noise(5000, 4),
                       TimBytes(1, TimBlockBytes{0, 480, 256, 1, 0, 3}, TimBlockBytes{320, 0, 8, 8, 0, 4})});
        image = testing::BuildDisc(dir, "game", {{"DATA/TIMS.BIN", tims}, {"README.TXT", Bytes(10, 'r')}});
        // An empty bin path means the disc was not built; an ASSERT in SetUp ends the test before
        // its body runs.
        ASSERT_FALSE(image.bin.empty()) << "vcdxbuild failed";
        testing::NameBinByItsName(image.cue);
    }
    // A non-zero status is recorded as a failure with its stderr, but the result is still returned
    // so the caller can compare the output.
    testing::BatchResult ok(const std::vector<std::string>& args) {
        testing::BatchResult r = RunHueloft(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }

    testing::TempDir dir;
    Bytes fifteen, tims;
    testing::DiscImageFiles image;
};

TEST_F(ChdBatchTest, CommandsPrintWhatTheyPrintForTheCueBin) {
    // A frame buffer of 16 x 2 words holding the 15-bit TIM's image block.
    Bytes vram(2 * 16 * 2, 0);
    // The 4 x 2-word image starts at byte 20 of the TIM, after the 8-byte TIM header and the
    // 12-byte block header; row 0 goes to byte 0, and row 1 (TIM bytes 28..35) to byte 32, where
    // row 1 of a 16-word-wide buffer begins.
    std::memcpy(&vram[0], &fifteen[20], 8);
    std::memcpy(&vram[32], &fifteen[28], 8);
    WriteBytes(dir.file("vram.bin"), vram);
    const std::vector<std::string> find = {"find", "--bmp", dir.file("vram.bin"), "--fb-width", "16", "--x", "0",
                                           "--y", "0", "--w", "4", "--h", "2"};
    // Appends the disc to the fixed find arguments and returns stdout, so the same region search
    // runs on the cue and on each CHD.
    auto findIn = [&](const std::string& disc) {
        std::vector<std::string> args = find;
        args.push_back(disc);
        return ok(args).out;
    };
    const std::string listing = ok({"disc-ls", image.cue}).out;
    const std::string scan = ok({"tim-scan", image.cue}).out;
    const std::string found = findIn(image.cue);
    ASSERT_NE(scan.find("DATA/TIMS.BIN + 0x000007F8 (image 0x"), std::string::npos) << scan;
    // 0x80C = 2060 = 2040 + 20, where the image words begin after the TIM's headers; each line
    // begins with the disc path, which the CHD comparison swaps out.
    ASSERT_NE(found.find(image.cue + ": DATA/TIMS.BIN + 0x0000080C (image 0x"), std::string::npos) << found;
    // The files extracted from the cue/bin are the reference for each CHD's extraction.
    ok({"tim-scan", image.cue, "--extract", dir.file("from-cue")});
    // An empty codec choice is named "default" in the CHD's file name.
    for (const std::string& codecs : testing::ChdCodecChoices()) {
        const std::string chd = dir.file("game-" + (codecs.empty() ? std::string("default") : codecs) + ".chd");
        ASSERT_TRUE(testing::MakeChd(image.cue, chd, codecs)) << codecs;
        EXPECT_EQ(ok({"disc-ls", chd}).out, listing) << codecs;
        EXPECT_EQ(ok({"tim-scan", chd}).out, scan) << codecs;
        EXPECT_EQ(findIn(chd), Replaced(found, image.cue, chd)) << codecs;
        const std::string out = dir.file("from-" + codecs);
        ok({"tim-scan", chd, "--extract", out});
        // Only the cue's tree is walked, so every file extracted from the cue must exist under the
        // CHD's directory at the same relative path with the same bytes.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.file("from-cue"))) {
            if (!entry.is_regular_file()) continue;
            const std::string relative = std::filesystem::relative(entry.path(), dir.file("from-cue")).string();
            EXPECT_EQ(ReadBytes(out + "/" + relative), ReadBytes(entry.path().string())) << codecs << " " << relative;
        }
    }
}

TEST_F(ChdBatchTest, WritesAreRefusedNamingThePatch) {
    const std::string chd = dir.file("game.chd");
    ASSERT_TRUE(testing::MakeChd(image.cue, chd, ""));
    const Bytes before = ReadBytes(chd);
    WriteBytes(dir.file("new.tim"), fifteen);
    WriteBytes(dir.file("readme.txt"), Bytes(10, 'n'));
    const std::string refusal =
        "hueloft: " + chd + ": is a CHD image, which Hueloft does not change in place: make a patch with --ppf\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"tim-replace", chd, "--at", "DATA/TIMS.BIN+0x7F8", dir.file("new.tim")},
          std::vector<std::string>{"disc-replace", chd, "README.TXT", dir.file("readme.txt")}}) {
        const testing::BatchResult r = RunHueloft(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, refusal) << args[0];
    }
    EXPECT_TRUE(ReadBytes(chd) == before);
    // The sorted listing must hold only what existed before the loop: no journal, patch or other
    // file left by the refused writes.
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"game-tree", "game.bin", "game.chd", "game.cue", "new.tim",
                                                       "readme.txt"}));
}

TEST_F(ChdBatchTest, APatchMadeOnTheChdGivesTheInPlaceWriteOnItsCueBin) {
    // Same block geometry as the fixture's 15-bit TIM, with a different last block argument, so it
    // fits the same place with other words.
    WriteBytes(dir.file("new.tim"), TimBytes(2, std::nullopt, TimBlockBytes{64, 64, 4, 2, 0, 9}));
    const Bytes original = ReadBytes(image.bin);
    // The in-place result, on a copy of the cue/bin.
    std::filesystem::copy_file(image.bin, dir.file("before.bin"));
    ok({"tim-replace", image.cue, "--at", "DATA/TIMS.BIN+0x7F8", dir.file("new.tim")});
    const Bytes inPlace = ReadBytes(image.bin);
    // Without a change, the later comparisons against inPlace and original could not tell a patch
    // from none.
    ASSERT_NE(inPlace, original);
    std::filesystem::remove(image.bin);
    std::filesystem::rename(dir.file("before.bin"), image.bin);
    for (const std::string& codecs : testing::ChdCodecChoices()) {
        const std::string chd = dir.file("patched-" + (codecs.empty() ? std::string("default") : codecs) + ".chd");
        ASSERT_TRUE(testing::MakeChd(image.cue, chd, codecs)) << codecs;
        const Bytes chdBefore = ReadBytes(chd);
        const std::string ppf = chd + ".ppf";
        ok({"tim-replace", chd, "--at", "DATA/TIMS.BIN+0x7F8", dir.file("new.tim"), "--ppf", ppf});
        // With --ppf the CHD itself stays byte for byte as made.
        EXPECT_TRUE(ReadBytes(chd) == chdBefore) << codecs;
        // Applied where a CHD is read, never into the CHD itself.
        const testing::BatchResult refused = RunHueloft({"ppf-apply", chd, ppf});
        EXPECT_EQ(refused.status, 1) << codecs;
        EXPECT_NE(refused.err.find("is a CHD image"), std::string::npos) << refused.err;
        EXPECT_TRUE(ReadBytes(chd) == chdBefore) << codecs;
        ok({"ppf-apply", image.cue, ppf});
        EXPECT_TRUE(ReadBytes(image.bin) == inPlace) << codecs;
        // The undo puts the bin back to the original, which the next codec's MakeChd reads from
        // image.cue.
        ok({"ppf-apply", image.cue, ppf, "--undo"});
        EXPECT_TRUE(ReadBytes(image.bin) == original) << codecs;
    }
}

}  // namespace
}  // namespace hueloft
