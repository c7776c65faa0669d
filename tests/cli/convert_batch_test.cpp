// `hueloft convert`, run as the built program.

#include <gtest/gtest.h>

#include "batch_run.h"
#include "frame_buffer_files.h"
#include "pair_files.h"
#include "program_runner.h"
#include "state_builders.h"
#include "transfer_fixture.h"

namespace hueloft {
namespace {

using testing::Bytes;
using testing::ProgramRun;
using testing::ReadBytes;
using testing::RunProgram;
using testing::SpacedBytes;
using testing::WriteBytes;

// Runs the built program with "convert" put first, so each test passes only convert's own
// arguments.
class ConvertTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    ProgramRun hueloft(std::vector<std::string> args) {
        args.insert(args.begin(), "convert");
        return RunProgram(HUELOFT_PROGRAM, args);
    }
};

TEST_F(ConvertTest, ConvertsBetweenEveryFormAndBackExactly) {
    const Bytes plain = testing::WordBytes(65536);  // every word once, 64 rows of 1024
    WriteBytes(dir.file("vram.pvv"), SpacedBytes(plain));
    // spaced -> pair -> plain -> spaced, each step by OUT's name.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"vram.pvv", "pair.bmp"}, {"pair.bmp", "copy.BIN"}, {"copy.BIN", "copy.pvv"}, {"copy.pvv", "copy.raw"}};
    // Each step reads the previous step's output, so a failed step stops the chain through ASSERT.
    for (const auto& [in, out] : steps) {
        ProgramRun run = hueloft({"--bmp", dir.file(in), dir.file(out)});
        ASSERT_EQ(run.status, 0) << in << " -> " << out << "\n" << run.err;
        // A successful convert prints nothing on either stream.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
    }
    // The upper-case .BIN and the .raw outputs are both taken as plain dumps, and .pvv as the
    // spaced form.
    EXPECT_EQ(ReadBytes(dir.file("copy.BIN")), plain);
    EXPECT_EQ(ReadBytes(dir.file("copy.raw")), plain);
    EXPECT_EQ(ReadBytes(dir.file("copy.pvv")), SpacedBytes(plain));
    // The pair is the main picture and OUT.dib, both 32-bit BMP files.
    Workspace pair;
    LoadPicturePair(pair, PairAt(dir.file("pair.bmp")));
    EXPECT_EQ(pair.mainPicture.width(), 1024);
    EXPECT_EQ(pair.mainPicture.height(), 64);
    // Word 0x1F of row 0 is checked against the colour of word 0x001F; at 1024 words a row, row 32
    // starts at word 32 x 1024 = 0x8000, the first word with its top bit set.
    EXPECT_EQ(pair.mainPicture.pixel(0x1F, 0), WordToColor(0x001F).main);
    EXPECT_EQ(pair.statePicture.pixel(0, 32), kWhite);  // word 0x8000
    // Byte 28 of a BMP is the header's bits-per-pixel field.
    EXPECT_EQ(ReadBytes(dir.file("pair.bmp.dib"))[28], 32);
}

TEST_F(ConvertTest, WidthAndStatePathAreTaken) {
    // 3072 words at --fb-width 512 give 6 rows.
    const Bytes plain = testing::WordBytes(512 * 6, 3);
    WriteBytes(dir.file("vram.bin"), plain);
    ASSERT_EQ(hueloft({"--bmp", dir.file("vram.bin"), "--fb-width", "512", dir.file("wide.bmp")}).status, 0);
    Image main;
    LoadImageFile(main, dir.file("wide.bmp"));
    EXPECT_EQ(main.width(), 512);
    EXPECT_EQ(main.height(), 6);

    // A pair with its state picture elsewhere, given by --dib.
    std::filesystem::rename(dir.file("wide.bmp.dib"), dir.file("state.dib"));
    ProgramRun run = hueloft({"--bmp", dir.file("wide.bmp"), "--dib", dir.file("state.dib"), dir.file("back.bin")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir.file("back.bin")), plain);
}

// The cases cover: no OUT, "-" or empty OUT, two OUTs, --dib beside a dump IN, a zero width, "-"
// as IN, no --bmp, and --x, which convert does not take.
TEST_F(ConvertTest, WrongArgumentsAreUsageErrors) {
    WriteBytes(dir.file("vram.bin"), testing::WordBytes(1024));
    const std::vector<std::vector<std::string>> wrong = {
        {"--bmp", dir.file("vram.bin")},
        {"--bmp", dir.file("vram.bin"), "-"},
        {"--bmp", dir.file("vram.bin"), ""},
        {"--bmp", dir.file("vram.bin"), dir.file("a.bmp"), dir.file("b.bmp")},
        {"--bmp", dir.file("vram.bin"), "--dib", dir.file("x.dib"), dir.file("a.bmp")},
        {"--bmp", dir.file("vram.bin"), "--fb-width", "0", dir.file("a.bmp")},
        {"--bmp", "-", dir.file("a.bmp")},
        {dir.file("a.bmp")},
        {"--bmp", dir.file("vram.bin"), "--x", "3", dir.file("a.bmp")},
    };
    for (const auto& args : wrong) {
        ProgramRun run = hueloft(args);
        // The message carries the argument count and the last argument to tell the cases apart.
        EXPECT_EQ(run.status, 2) << args.size() << " " << args.back() << "\n" << run.err;
        EXPECT_TRUE(testing::IsUsageError(run)) << run.err;
    }
    // No usage error creates any file.
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"vram.bin"});

    // Top-level --help, without "convert", lists convert's synopsis and its --fb-width option.
    ProgramRun help = RunProgram(HUELOFT_PROGRAM, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("hueloft convert --bmp IN [--dib PATH] [--fb-width N] OUT"), std::string::npos);
    EXPECT_NE(help.out.find("--fb-width N"), std::string::npos);
}

TEST_F(ConvertTest, FailuresNameTheFileAndWriteNothing) {
    WriteBytes(dir.file("short.pvv"), Bytes(2048 + 1000, 0));
    WriteImageFile(testing::MakeImage(4, 2, testing::LevelColour), dir.file("uneven.bmp"));
    WriteImageFile(testing::MakeImage(4, 3, testing::LevelColour), dir.file("uneven.bmp.dib"));
    WriteBytes(dir.file("kept.pvv"), SpacedBytes(testing::WordBytes(8, 1)));
    const auto before = dir.listing();
    // names is the path the error must mention; for the uneven pair it is OUT, not IN.
    struct Case {
        std::string in, out, names, reason;
    };
    const Case cases[] = {
        {"short.pvv", "out.bmp", "short.pvv", "ends inside a null space"},
        {"missing.bin", "out.bin", "missing.bin", "cannot open"},
        {"uneven.bmp", "out.bin", "out.bin", "4 x 2 and the state picture 4 x 3"},
        {"uneven.bmp", "kept.pvv", "kept.pvv", "nothing saved"},
        {"kept.pvv", "nowhere/out.bmp", "out.bmp", "cannot create"},
    };
    for (const Case& c : cases) {
        // Every case passes --fb-width 8, so the width never decides the outcome.
        ProgramRun run = hueloft({"--bmp", dir.file(c.in), "--fb-width", "8", dir.file(c.out)});
        EXPECT_EQ(run.status, 1) << c.in << " -> " << c.out;
        // rfind with position 0 returns 0 only if the message starts with the prefix.
        EXPECT_EQ(run.err.rfind("hueloft: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.names), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // No case creates or removes a file, not even a partial OUT.
    EXPECT_EQ(dir.listing(), before);
    EXPECT_EQ(ReadBytes(dir.file("kept.pvv")), SpacedBytes(testing::WordBytes(8, 1)));
}

TEST_F(ConvertTest, StatesConvertBothWays) {
    // 524288 words make a 1024 x 512 frame buffer, the only size a state takes.
    const Bytes vram = testing::WordBytes(512 * 1024, 31);
    // built.file holds the gzipped state, built.data.data its uncompressed bytes, and
    // built.data.vram the offset of the frame buffer within them.
    const testing::BuiltState built = testing::GzipState(testing::PcsxData(testing::Pcsx::Reloaded, vram));
    const std::string state = dir.file("game.000");
    WriteBytes(state, built.file);
    // Out of the state: its frame buffer as a dump, and as a pair.
    ASSERT_EQ(hueloft({"--bmp", state, dir.file("vram.bin")}).status, 0);
    EXPECT_EQ(ReadBytes(dir.file("vram.bin")), vram);
    ASSERT_EQ(hueloft({"--bmp", state, dir.file("pair.bmp")}).status, 0);
    Workspace pair;
    LoadPicturePair(pair, PairAt(dir.file("pair.bmp")));
    EXPECT_EQ(pair.mainPicture.width(), 1024);

    // Into the state: other words, every other byte kept.
    const Bytes other = testing::WordBytes(512 * 1024, 32);
    WriteBytes(dir.file("other.bin"), other);
    ProgramRun into = hueloft({"--bmp", dir.file("other.bin"), state});
    ASSERT_EQ(into.status, 0) << into.err;
    Bytes expected = built.data.data;
    // The expected state is the old uncompressed bytes with only the frame-buffer range replaced
    // by the new words.
    std::copy(other.begin(), other.end(), expected.begin() + static_cast<std::ptrdiff_t>(built.data.vram));
    // The comparison is made after gunzip, so only the uncompressed content has to match.
    EXPECT_EQ(testing::Gunzip(ReadBytes(state)), expected);

    // A state to a new name: a copy of it.
    ASSERT_EQ(hueloft({"--bmp", state, dir.file("copy.001")}).status, 0);
    EXPECT_EQ(testing::Gunzip(ReadBytes(dir.file("copy.001"))), expected);
    // A dump to a new name that asks for nothing: a mistyped state's name
    // perhaps, so no BMP pair under it.
    const ProgramRun plain = hueloft({"--bmp", dir.file("other.bin"), dir.file("plain")});
    EXPECT_TRUE(testing::IsUsageError(plain));
    EXPECT_FALSE(std::filesystem::exists(dir.file("plain")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("plain.dib")));
    ASSERT_EQ(hueloft({"--bmp", dir.file("other.bin"), dir.file("plain.bmp")}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("plain.bmp.dib")));
    // A dump of another size does not go into a state.
    WriteBytes(dir.file("small.bin"), testing::WordBytes(1024 * 8, 33));
    ProgramRun small = hueloft({"--bmp", dir.file("small.bin"), state});
    EXPECT_EQ(small.status, 1);
    EXPECT_EQ(small.err, "hueloft: " + state + ": the pictures are 1024 x 8; a savestate's frame buffer is 1024 x 512; nothing saved\n");
    // The refused write leaves the state's content as it was.
    EXPECT_EQ(testing::Gunzip(ReadBytes(state)), expected);
}

}  // namespace
}  // namespace hueloft
