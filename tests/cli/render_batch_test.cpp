/*
 * Runs the program's render command as a child process and checks what it writes. Before each
 * test, SetUp puts a 9 x 4 word pair into a fresh temporary folder: a main picture and a
 * black-and-white picture beside it. Tests read written pictures back through Picture and compare
 * sizes, pixels and PNG headers, or they compare exit status and standard error. Status 0 means
 * the output was written, 1 means a failure reported in one sentence, and 2 means a usage error.
 * The savestate tests build their own state files in the same folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "batch.h"
#include "drawn_frame.h"
#include "drawn_overlay.h"
#include "pair_files.h"
#include "png_fixture.h"
#include "program_runner.h"
#include "state_builders.h"
#include "transfer_fixture.h"

namespace hueloft {
namespace {

using testing::LevelColour;
using testing::MakeImage;
using testing::ReadBytes;
using testing::TempDir;

class RenderBatchTest : public ::testing::Test {
protected:
    // Must stay declared before bmp: members are initialised in declaration order, and bmp's
    // initialiser already calls dir.file.
    TempDir dir;
    std::string bmp = dir.file("vram.bmp");
    void SetUp() override {
        WriteImageFile(MakeImage(9, 4, LevelColour), bmp);
        // The pair's second file is named by appending ".dib" to the main path. A pixel is black
        // where (x + y) is a multiple of 3 and white elsewhere.
        WriteImageFile(MakeImage(9, 4, [](int x, int y) { return (x + y) % 3 ? kWhite : kBlack; }), bmp + ".dib");
    }
    // Runs the built program with these arguments and optional standard input, and returns its
    // status and both output streams.
    testing::ProgramRun hueloft(std::vector<std::string> args, const std::string& input = {}) {
        return testing::RunProgram(HUELOFT_PROGRAM, args, input);
    }
    // Reads a written BMP or PNG back into a fresh Image for pixel comparisons.
    static Image Picture(const std::string& path) {
        Image image;
        ReadImageFile(image, path);
        return image;
    }
};

TEST_F(RenderBatchTest, WritesTheViewAsA24BitPicture) {
    // The 8-bit view of a region is the grey image "8 bit get" cuts there.
    ASSERT_EQ(hueloft({"img-get8", "--bmp", bmp, "--x", "1", "--y", "$1", "--w", "3", "--h", "2", dir.file("get.bmp")}).status, 0);
    auto run = hueloft({"render", "--bmp", bmp, "--mode", "8", "--x", "1", "--y", "$1", "--w", "3", "--h", "2",
                        dir.file("view.bmp")});
    ASSERT_EQ(run.status, 0) << run.err;
    const Image view = Picture(dir.file("view.bmp"));
    // The view is written at 24 bits per pixel even though it is grey.
    EXPECT_EQ(view.bitsPerPixel(), 24);
    EXPECT_TRUE(testing::SameImage(view, Picture(dir.file("get.bmp"))));

    // Zoom: each view pixel an N x N block.
    ASSERT_EQ(hueloft({"render", "--bmp", bmp, "--mode", "8", "--x", "1", "--y", "1", "--w", "3", "--h", "2", "--zoom",
                       "3", dir.file("zoom.bmp")}).status, 0);
    const Image zoomed = Picture(dir.file("zoom.bmp"));
    // Three words of two 8-bit pixels each make 6 view pixels, and zoom 3 gives 18. The 2 rows
    // give 6.
    ASSERT_EQ(zoomed.width(), 18);
    ASSERT_EQ(zoomed.height(), 6);
    // Each output pixel (x, y) must equal view pixel (x / 3, y / 3), so every 3 x 3 block is one
    // view pixel.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 18; ++x) ASSERT_EQ(zoomed.pixel(x, y), view.pixel(x / 3, y / 3)) << x << "," << y;
}

TEST_F(RenderBatchTest, PngsAreGreyWhereTheViewIsGreyAsTheHelpSays) {
    const struct {
        const char* mode;
        // These are the values of the PNG IHDR colour type field.
        int colourType;  // 0 grey, 2 RGB
    } cases[] = {{"state", 0}, {"8", 0}, {"4", 0}, {"15", 2}, {"24", 2}};
    for (const auto& c : cases) {
        const std::string out = dir.file(std::string("view") + c.mode + ".png");
        // With no region options, the view covers the whole pair.
        const auto run = hueloft({"render", "--bmp", bmp, "--mode", c.mode, out});
        ASSERT_EQ(run.status, 0) << run.err;
        const testing::PngHeader header = testing::ReadPngHeader(ReadBytes(out));
        EXPECT_EQ(header.ihdr.color_type, c.colourType) << c.mode;
        EXPECT_EQ(header.ihdr.bit_depth, 8) << c.mode;
    }
    const auto help = hueloft({"render", "--help"});
    // The help text must state the same grey-or-RGB rule that the loop above checks.
    EXPECT_NE(help.outText().find("8-bit\ngrey where every pixel is grey (modes 4 and 8 without --use-palette, state),\nRGB "
                            "otherwise"),
              std::string::npos)
        << help.out;
}

TEST_F(RenderBatchTest, WithoutASizeTheViewReachesThePairsEdges) {
    struct Case {
        std::vector<std::string> options;
        std::int64_t width, height;
    };
    // Widths in view pixels from the 9 x 4 word pair. Mode 15 gives one pixel per word, so 9. Mode
    // 4 from x 2 has 7 words of 4 pixels, so 28, and 3 rows from y 1. Mode 24 from x 1 has 8
    // words, and only the 6 words of two 3-word groups become 4 pixels. State mode with --w 3
    // keeps 3 words.
    const Case cases[] = {
        {{"--mode", "15"}, 9, 4},
        {{"--mode", "4", "--x", "2", "--y", "1"}, 28, 3},
        {{"--mode", "24", "--x", "1"}, 4, 4},  // 8 positions: two whole groups
        {{"--mode", "state", "--w", "3"}, 3, 4},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"render", "--bmp", bmp};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir.file("out.bmp"));
        auto run = hueloft(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Image out = Picture(dir.file("out.bmp"));
        // The hasPixels check lets an empty picture compare as width and height 0.
        EXPECT_EQ(out.hasPixels() ? out.width() : 0, c.width) << c.options[1];
        EXPECT_EQ(out.hasPixels() ? out.height() : 0, c.height) << c.options[1];
    }
    // Nothing left of the pair: refused, where it wrote an empty file over OUT.
    const auto before = ReadBytes(dir.file("out.bmp"));
    // x 20 lies past the 9-word width, so the region shrinks to 0 x 1 words. The call must fail
    // without touching the out.bmp written above.
    const auto nothing = hueloft({"render", "--bmp", bmp, "--mode", "8", "--h", "1", "--x", "20", dir.file("out.bmp")});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.err, "hueloft: the region is 0 x 1 words: nothing to render; nothing written\n");
    EXPECT_EQ(ReadBytes(dir.file("out.bmp")), before);
    // The 15-bit view of the whole pair is the main picture itself here.
    ASSERT_EQ(hueloft({"render", "--bmp", bmp, "--mode", "15", dir.file("all.bmp")}).status, 0);
    // Mode 15 maps each word to one pixel, so the whole-pair view equals the picture SetUp wrote.
    EXPECT_TRUE(testing::SameImage(Picture(dir.file("all.bmp")), MakeImage(9, 4, LevelColour)));
}

TEST_F(RenderBatchTest, APngNameGivesTheSamePixelsAsAPng) {
    // The same view is written once to a BMP name and once to an upper-case PNG name, so the
    // extension is matched regardless of case.
    for (const char* out : {"view.bmp", "view.PNG"})
        ASSERT_EQ(hueloft({"render", "--bmp", bmp, "--mode", "24", "--zoom", "2", dir.file(out)}).status, 0) << out;
    const auto png = ReadBytes(dir.file("view.PNG"));
    ASSERT_GE(png.size(), 8u);
    // Bytes 1 to 3 of the PNG signature spell PNG, which shows the format was chosen from the
    // name.
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    EXPECT_TRUE(testing::SameImage(Picture(dir.file("view.PNG")), Picture(dir.file("view.bmp"))));
}

TEST_F(RenderBatchTest, StreamsToStandardOutput) {
    ASSERT_EQ(hueloft({"render", "--bmp", bmp, "--mode", "4", "--use-palette", dir.file("file.bmp")}).status, 0);
    // An output of "-" sends the file to standard output, and it must equal, byte for byte, the
    // file written by name.
    auto run = hueloft({"render", "--bmp", bmp, "--mode", "4", "--use-palette", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto expected = ReadBytes(dir.file("file.bmp"));
    EXPECT_EQ(run.out, std::string(expected.begin(), expected.end()));
}

TEST_F(RenderBatchTest, BadModeOrZoomIsAUsageErrorAndFailuresSayWhy) {
    // Each of these is a usage error: no mode, mode 16, zoom 0, zoom 33, a zoom that is not a
    // number, and no --bmp.
    const std::vector<std::vector<std::string>> usage = {
        {"render", "--bmp", bmp, "out.bmp"},
        {"render", "--bmp", bmp, "--mode", "16", "out.bmp"},
        {"render", "--bmp", bmp, "--mode", "8", "--zoom", "0", "out.bmp"},
        {"render", "--bmp", bmp, "--mode", "8", "--zoom", "33", "out.bmp"},
        {"render", "--bmp", bmp, "--mode", "8", "--zoom", "two", "out.bmp"},
        {"render", "--mode", "8", "out.bmp"},
    };
    for (const auto& args : usage) {
        auto run = hueloft(args);
        // args[size - 2] is the argument before the output path, which identifies the case in a
        // failure message.
        EXPECT_EQ(run.status, 2) << args[args.size() - 2];
        // rfind from position 0 tests that the message starts with the program prefix.
        EXPECT_EQ(run.err.rfind("hueloft: ", 0), 0u) << run.err;
    }
    auto missing = hueloft({"render", "--bmp", dir.file("none.bmp"), "--mode", "15", dir.file("out.bmp")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.bmp"), std::string::npos) << missing.err;
    // The failed run leaves the folder holding only the fixture pair.
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"vram.bmp", "vram.bmp.dib"}));
}

TEST_F(RenderBatchTest, RendersAStateAsItsFrameBuffer) {
    // 512 * 1024 words make a whole 1024 x 512 frame buffer. It is written once as a raw dump and
    // once inside a savestate built by the fixture helpers.
    const testing::Bytes vram = testing::WordBytes(512 * 1024, 41);
    testing::WriteBytes(dir.file("vram.bin"), vram);
    testing::WriteBytes(dir.file("slot.state"), testing::Rzip(testing::RastateData(testing::BeetleData(vram)).data));
    for (const char* source : {"vram.bin", "slot.state"}) {
        // With no size given, the view runs from 1000, 500 to the 1024 x 512 edges. That is 24 x
        // 12 words, with one pixel per word in state mode.
        auto run = hueloft({"render", "--bmp", dir.file(source), "--mode", "state", "--x", "1000", "--y", "500",
                            dir.file(std::string(source) + ".bmp")});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const Image fromState = Picture(dir.file("slot.state.bmp"));
    EXPECT_EQ(fromState.width(), 24);
    EXPECT_EQ(fromState.height(), 12);
    // A raw dump and a savestate holding the same words must render the same.
    EXPECT_TRUE(testing::SameImage(fromState, Picture(dir.file("vram.bin.bmp"))));
}

// --drawn outlines the textures as the view's Drawn does, in 4-bit view
// pixels at zoom 2 here: the quad from words 640 on lies from pixel
// (640 - 636) * 4 * 2 = 32 on; its cyan frame one pixel left of it, dark one
// further. Everything else is the plain render.
TEST_F(RenderBatchTest, DrawnOutlinesTheTexturesOfAState) {
    const testing::DrawnFrame frame;
    const testing::Bytes vram = testing::WordBytes(512 * 1024, 43);
    testing::WriteBytes(dir.file("drawn.000"), testing::StateKinds()[0].build(vram, frame.ram.bytes).file);
    // 24 words at 4 pixels each with zoom 2 give 192 pixels, and 70 rows with zoom 2 give 140.
    const std::vector<std::string> region{"--bmp", dir.file("drawn.000"), "--mode", "4", "--x", "636", "--y", "0",
                                          "--w", "24", "--h", "70", "--zoom", "2"};
    std::vector<std::string> plain{"render"}, drawn{"render", "--drawn"};
    plain.insert(plain.end(), region.begin(), region.end());
    drawn.insert(drawn.end(), region.begin(), region.end());
    plain.push_back(dir.file("plain.bmp"));
    drawn.push_back(dir.file("drawn.bmp"));
    ASSERT_EQ(hueloft(plain).status, 0);
    const auto run = hueloft(drawn);
    ASSERT_EQ(run.status, 0) << run.err;
    const Image without = Picture(dir.file("plain.bmp")), with = Picture(dir.file("drawn.bmp"));
    ASSERT_EQ(with.width(), 24 * 4 * 2);
    ASSERT_EQ(with.height(), 140);
    const Colour cyan = Image::WordToColour(DrawnColour(4)), dark = Image::WordToColour(kDrawnDark);
    // Rows 0 to 127 are the quad's 64 rows at zoom 2, and every 7th row is sampled.
    for (int y = 0; y < 128; y += 7) {
        SCOPED_TRACE(y);
        EXPECT_EQ(with.pixel(31, y), cyan);
        EXPECT_EQ(with.pixel(30, y), dark);
        EXPECT_EQ(with.pixel(32 + 16 * 8, y), cyan);  // the right edge, just past 16 words
        EXPECT_EQ(with.pixel(32 + 16 * 8 + 1, y), dark);
        // Pixels 29 and 40 lie outside the two-pixel outline and must match the plain render.
        EXPECT_EQ(with.pixel(29, y), without.pixel(29, y));
        EXPECT_EQ(with.pixel(40, y), without.pixel(40, y));
    }
    // Row 128 is the first row below the quad's 64 rows at zoom 2. The bottom edge's cyan line
    // lies there, with dark at 129 and the plain render from 130.
    EXPECT_EQ(with.pixel(31, 128), cyan);  // the bottom edge, below 64 rows
    EXPECT_EQ(with.pixel(100, 128), cyan);
    EXPECT_EQ(with.pixel(100, 129), dark);
    EXPECT_EQ(with.pixel(100, 130), without.pixel(100, 130));

    // A pair holds no lists: one sentence, status 1, nothing written.
    auto pair = hueloft({"render", "--drawn", "--bmp", bmp, "--mode", "15", dir.file("pair.bmp")});
    EXPECT_EQ(pair.status, 1);
    EXPECT_EQ(pair.err, "hueloft: " + bmp + ": holds no drawing list: only a savestate holds the console's memory\n");
    // The refusal creates no output file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("pair.bmp")));
}

}  // namespace
}  // namespace hueloft
