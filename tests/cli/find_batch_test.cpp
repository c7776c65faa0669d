// `hueloft find` as a script runs it: places, statuses, usage errors, and
// a disc image refused where a frame buffer is wanted.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "batch_run.h"
#include "disc_builder.h"
#include "int_syntax.h"
#include "test_files.h"
#include "tim_fixture.h"

namespace hueloft {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Noise;
using testing::Concat;
using testing::RunHueloft;
using testing::TimBlockBytes;
using testing::TimBytes;
using testing::WriteBytes;

// Width and height of the random dump in 16-bit words. The find helper passes kWidth as
// --fb-width, and the usage test's edge message quotes 320 x 32, so changing either changes
// expected text.
constexpr int kWidth = 320, kHeight = 32;

// Each test starts from a fresh vram.bin in its own temporary folder. Search files are built from
// slices of that dump, so the finder has known places to report.
class FindBatchTest : public ::testing::Test {
protected:
    // Two bytes per word: 2 x 320 x 32 = 20480 bytes of noise, written to vram.bin before any test
    // body runs.
    void SetUp() override {
        // A frame buffer file of 320 x 32 random words.
        dump = Noise(2 * kWidth * kHeight, 1);
        fb = dir.file("vram.bin");
        WriteBytes(fb, dump);
    }
    // The dump's w x h words at (x, y), row after row.
    Bytes Words(int x, int y, int w, int h) const {
        // Word (x, y) sits at byte 2 * (y * kWidth + x): for (120, 5) that is 2 * 1720 = 3440.
        // There is no bounds check, so the callers here keep x + w within 320 and y + h within 32.
        Bytes out(std::size_t(2 * w * h));
        // Row r of the region lands at byte 2 * r * w of out, so the rows are packed back to back
        // with no stride gap.
        for (int r = 0; r < h; ++r)
            std::memcpy(out.data() + 2 * r * w, dump.data() + 2 * ((y + r) * kWidth + x), std::size_t(2 * w));
        return out;
    }
    // Prepends the subcommand and the frame buffer options, so each case lists only its region
    // options and paths. args is taken by value and changed only locally.
    testing::BatchResult find(std::vector<std::string> args) {
        args.insert(args.begin(), {"find", "--bmp", fb, "--fb-width", std::to_string(kWidth)});
        return RunHueloft(args);
    }

    testing::TempDir dir;
    Bytes dump;
    std::string fb;
};

// One file holds the region twice: once as packed rows and once inside a TIM's image block, whose
// rows are 64 words apart.
TEST_F(FindBatchTest, PrintsEachPlaceAndTellsByItsStatus) {
    // A 16-bit TIM whose image block is the dump's columns 100 to 163.
    Bytes tim = TimBytes(2, std::nullopt, TimBlockBytes{100, 0, 64, 32, 0, 0});
    // Keeps the 8-byte TIM header and the 12-byte image block header and drops whatever followed
    // them. The dump's own words are then appended, so the block holds real frame buffer contents
    // at 100, 0.
    tim.resize(8 + 12);
    const Bytes block = Words(100, 0, 64, 32);
    tim.insert(tim.end(), block.begin(), block.end());
    const std::string file = dir.file("tex.dat");
    // Layout: 101 noise bytes; the 9 x 4 region as 72 bytes of packed rows, at 0x65 = 101; 3 noise
    // bytes; the TIM; then the 16-word line from 40, 7 as 32 bytes.
    WriteBytes(file, Concat({Noise(101, 2), Words(120, 5, 9, 4), Noise(3, 3), tim, Words(40, 7, 16, 1)}));
    // 176, where the TIM starts. The region's first row inside it is at timAt + 20 + 2 * (5 * 64 +
    // 20) = 176 + 20 + 680 = 876: the header bytes, then word 20 of row 5 at a 64-word stride.
    const std::uint64_t timAt = 101 + 72 + 3;
    // Each case gives find's extra arguments, the exit status and the whole expected standard
    // output. With --pal and no --mode, find looks for 16 words, the same as mode 4; mode 8 wants
    // 256 words, which the file lacks. In the not-found message the byte count is the file's full
    // size, timAt + tim.size() + 32.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{"--x", "120", "--y", "5", "--w", "9", "--h", "4", file},
         0,
         file + " + 0x00000065: rows of 9 words back to back\n" + file + " + " +
             OffsetText(timAt + 20 + 2 * (5 * 64 + 20)) + ": in the 16-bit TIM at " + file + " + " + OffsetText(timAt) +
             ", word 20, row 5 of its image block (64 x 32 words at 100, 0)\n"},
        // Mode 24 takes the whole groups of three: 9 words of 11.
        {{"--x", "120", "--y", "5", "--w", "11", "--h", "1", "--mode", "24", file},
         0,
         file + " + 0x00000065: a row of 9 words\n" + file + " + " + OffsetText(timAt + 20 + 2 * (5 * 64 + 20)) +
             ": in the 16-bit TIM at " + file + " + " + OffsetText(timAt) +
             ", word 20, row 5 of its image block (64 x 32 words at 100, 0)\n"},
        // The palette line of 16 words from 40, 7, given as --x --y or as --pal-x --pal-y.
        {{"--pal", "--x", "40", "--y", "7", file},
         0,
         file + " + " + OffsetText(timAt + tim.size()) + ": a row of 16 words\n"},
        {{"--pal", "--pal-x", "40", "--pal-y", "7", "--mode", "4", file},
         0,
         file + " + " + OffsetText(timAt + tim.size()) + ": a row of 16 words\n"},
        {{"--pal", "--x", "40", "--y", "7", "--mode", "8", file},
         1,
         "not found: no file searched holds the palette line's 256 words at 40, 7 (1 file, " +
             std::to_string(timAt + tim.size() + 32) + " bytes)\n"},
        {{"--x", "0", "--y", "0", "--w", "4", "--h", "4", file},
         1,
         "not found: no file searched holds the 4 x 4 words at 0, 0 (1 file, " +
             std::to_string(timAt + tim.size() + 32) + " bytes)\n"},
    };
    // Standard error must stay empty in every case, misses included, since a miss is reported on
    // standard output.
    for (const auto& c : cases) {
        const testing::BatchResult r = find(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }

    // A path that cannot be read: its line on standard error, the others searched, status 1.
    const testing::BatchResult r = find({"--x", "120", "--y", "5", "--w", "9", "--h", "4", dir.file("none.dat"), file});
    // none.dat is never written. find reports it, keeps going with file, and still exits 1 even
    // though it found both places.
    EXPECT_EQ(r.status, 1);
    // rfind(..., 0) == 0 is a starts-with test, which leaves the reason text after the path
    // unchecked.
    EXPECT_EQ(r.err.rfind("hueloft: " + dir.file("none.dat") + ": ", 0), 0u) << r.err;
    // Two lines: the packed rows and the TIM place, as in the first case.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
}

// Each case must fail as a usage error before any search: nothing on standard output. Only the
// first line of standard error is compared; later lines are left unchecked.
TEST_F(FindBatchTest, UsageErrors) {
    const std::string file = dir.file("tex.dat");
    // 100 noise bytes; no case gets as far as searching it.
    WriteBytes(file, Noise(100, 4));
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--x", "1", file}, "hueloft: find needs the region's size: --w and --h"},
        {{"--x", "1", "--w", "2", "--h", "2"}, "hueloft: WHERE is required"},
        {{"--w", "2", "--h", "2", "--mode", "16", file}, "hueloft: --mode must be 4, 8, 15 or 24, not '16'"},
        {{"--pal", "--mode", "15", file}, "hueloft: --mode with --pal must be 4 or 8, not '15'"},
        {{"--pal", "--w", "16", file}, "hueloft: --pal looks for a palette line: give no --w or --h"},
        {{"--pal", "--x", "1", "--pal-y", "2", file},
         "hueloft: --pal takes the line's start as --x --y or as --pal-x --pal-y, not both"},
        {{"--pal-x", "1", "--w", "2", "--h", "2", file}, "hueloft: --pal-x and --pal-y go with --pal"},
        {{"--w", "2", "--h", "2", "--use-palette", file},
         "hueloft: find takes no --use-palette: it looks for the words themselves"},
        {{"--w", "2x", "--h", "2", file}, "hueloft: --w takes an integer such as 512 or $200, not '2x'"},
        {{"--w", "2", "--h", "2", "-"}, "hueloft: '-' names no stream here: find reads files, folders and disc images"},
    };
    for (const auto& c : cases) {
        const testing::BatchResult r = find(c.args);
        EXPECT_TRUE(testing::IsUsageError(r)) << c.line;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.line);
        EXPECT_EQ(r.out, "");
    }
    // A region that reaches past the pair is a failure of the run, status 1.
    const testing::BatchResult past = find({"--x", "310", "--w", "11", "--h", "1", file});
    // 310 + 11 = 321 words passes the 320-word width, and --y defaults to 0 as the message shows.
    // This is a run failure with status 1, not a usage error.
    EXPECT_EQ(past.status, 1);
    EXPECT_EQ(past.err,
              "hueloft: the 11 x 1 words at 310, 0 reach past the pair's edges (320 x 32 words): nothing to look for\n");
}

#if !defined(_WIN32)
// Needs vcdxbuild to make a disc image, and is compiled only off Windows.
TEST_F(FindBatchTest, FindsOnADiscAndADiscIsNoFrameBuffer) {
    // The rows cross the file's first sector boundary on the image.
    const Bytes rows = Words(200, 10, 12, 3);
    // 12 x 3 words = 72 bytes after 2040 noise bytes. The rows start at 0x7F8 and, after 8 bytes,
    // cross into the file's next 2048-byte sector.
    const auto image = testing::BuildDisc(dir, "game", {{"DATA/TEX.BIN", Concat({Noise(2040, 5), rows})}});
    // An empty bin path means the image could not be built, and the ASSERT stops the test there.
    ASSERT_FALSE(image.bin.empty()) << "vcdxbuild failed";
    const testing::BatchResult r = find({"--x", "200", "--y", "10", "--w", "12", "--h", "3", image.cue});
    EXPECT_EQ(r.status, 0) << r.err;
    // The place is given within the named file on the disc, then as an offset on the image; that
    // image offset is left unchecked.
    EXPECT_EQ(r.out.rfind(image.cue + ": DATA/TEX.BIN + 0x000007F8 (image 0x", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("): rows of 12 words back to back\n"), std::string::npos) << r.out;

    // The image given where a frame buffer goes: one line, nothing written.
    const Bytes before = testing::ReadBytes(image.bin);
    const std::string refusal = " is a disc image, not a frame buffer: list its files with disc-ls, its TIMs with "
                                "tim-scan, or find where the region's words lie on it with find (Find on disc, "
                                "Ctrl+F, in the window)\n";
    // The .bin and the .cue are each refused with the same text after the path given.
    for (const std::string& disc : {image.bin, image.cue}) {
        const testing::BatchResult get =
            RunHueloft({"img-get15", "--bmp", disc, "--w", "4", "--h", "4", dir.file("out.bmp")});
        EXPECT_EQ(get.status, 1);
        EXPECT_EQ(get.err, "hueloft: " + disc + refusal);
    }
    // Saving over it as a frame buffer file is refused too.
    const testing::BatchResult save = RunHueloft({"convert", "--bmp", fb, "--fb-width", "320", image.bin});
    // Here the image is convert's output path. Comparing its bytes with the copy taken before
    // shows nothing was written.
    EXPECT_EQ(save.status, 1);
    EXPECT_EQ(save.err, "hueloft: " + image.bin + " is a disc image: a save would replace it; nothing saved\n");
    EXPECT_EQ(testing::ReadBytes(image.bin), before);
}
#endif

}  // namespace
}  // namespace hueloft
