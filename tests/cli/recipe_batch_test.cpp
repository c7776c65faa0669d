/*
 * Runs the built hueloft program on recipes that name a source picture and regions; extract reads
 * each region out with one command, and insert writes them back. The fixture puts a 16 x 6
 * vram.bmp, its vram.bmp.dib companion and a three-region recipe in a temporary folder. Tests edit
 * the extracted pictures a pixel at a time, then check insert's per-region counts, the saved bytes
 * and the diff picture. The source is also swapped for a .pvv frame buffer file and a gzipped
 * Mednafen state, each checked against the same edit made through vram.bmp. Mistakes must report
 * one line and change no file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "pair_files.h"
#include "program_runner.h"
#include "state_builders.h"
#include "transfer_fixture.h"

namespace hueloft {
namespace {

using testing::LevelColour;
using testing::MakeImage;
using testing::ReadBytes;
using testing::TempDir;

// Binary mode keeps the text byte for byte, so the line numbers quoted in error messages match.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Three regions: an 8-bit one at 2, 1; a 15-bit one at 8, 0; and a 4-bit palette line at 0, 5 with
// no size. extract names each output after its region. Tests that swap the source keep everything
// from the first [[region]] on.
constexpr const char* kRecipe = R"(bmp = "vram.bmp"

[[region]]
name = "tiles"
command = "img-get8"
x = 2
y = 1
w = 4
h = 2

[[region]]
name = "sky"
command = "img-get15"
x = 8
y = 0
w = 4
h = 4

[[region]]
name = "palette"
command = "pal-get4"
pal-x = 0
pal-y = 5
)";

// dir is declared before bmp and recipe, so it already exists when their initialisers call
// dir.file; reordering these members would break that.
class RecipeBatchTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string bmp = dir.file("vram.bmp");
    std::string recipe = dir.file("vram.toml");
    void SetUp() override {
        WriteImageFile(MakeImage(16, 6, LevelColour), bmp);
        // The .dib picture alternates white and black columns, and insert is checked to leave it
        // byte for byte.
        WriteImageFile(MakeImage(16, 6, [](int x, int) { return x % 2 ? kWhite : kBlack; }), bmp + ".dib");
        WriteText(recipe, kRecipe);
    }
    testing::ProgramRun hueloft(std::vector<std::string> args) { return testing::RunProgram(HUELOFT_PROGRAM, args); }
    // Loads a picture from the folder, sets one pixel and saves it, so the next insert sees that
    // one position changed.
    void edit(const std::string& name, int x, int y, Colour colour) {
        Image image;
        LoadImageFile(image, dir.file(name));
        image.setPixel(x, y, colour);
        WriteImageFile(image, dir.file(name));
    }
};

// Counts are given per region and in total; the palette is never edited and reports 0.
TEST_F(RecipeBatchTest, ExtractThenInsertReportsAndSavesOnce) {
    auto extract = hueloft({"extract", recipe});
    ASSERT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(extract.outText(), "tiles: img-get8 at 2, 1, 4 x 2 -> " + dir.file("tiles.bmp") + "\n" +
                               "sky: img-get15 at 8, 0, 4 x 4 -> " + dir.file("sky.bmp") + "\n" +
                               "palette: pal-get4 at 0, 5 -> " + dir.file("palette.bmp") + "\n");
    edit("tiles.bmp", 2, 1, GreyColour(0x42));       // the low byte of one word
    // Sky pixels land in the source offset by 8, 0: (0, 0) goes to (8, 0) and (3, 3) to (11, 3).
    edit("sky.bmp", 0, 0, 0x000000FF);                // one colour, another level
    edit("sky.bmp", 3, 3, 0x00FFFFFF);
    // Snapshots of the picture and its .dib, for the dry-run and .dib checks below.
    const auto before = ReadBytes(bmp), stateBefore = ReadBytes(bmp + ".dib");

    // A dry run reports and saves nothing; --diff still shows the changes.
    auto dry = hueloft({"insert", recipe, "--dry-run", "--diff", dir.file("diff.bmp")});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.outText(), "tiles: 1 position changed\nsky: 2 positions changed\npalette: 0 positions changed\n"
                       "total: 3 positions changed\ndry run: nothing saved\n");
    EXPECT_EQ(ReadBytes(bmp), before);
    Image diff;
    LoadImageFile(diff, dir.file("diff.bmp"));
    // The diff picture spans the whole 16-wide source, not just one region.
    ASSERT_EQ(diff.width(), 16);
    EXPECT_EQ(diff.pixel(8, 0), 0x000000FFu);  // changed: in its own colour
    // Unchanged positions appear at a quarter of their 15-bit colour: shifted right by 2 and
    // masked to 6 bits per channel.
    EXPECT_EQ(diff.pixel(0, 0), (Quantise15(LevelColour(0, 0)) >> 2) & 0x003F3F3Fu);  // unchanged: faded

    auto insert = hueloft({"insert", recipe});
    ASSERT_EQ(insert.status, 0) << insert.err;
    EXPECT_EQ(insert.outText(), "tiles: 1 position changed\nsky: 2 positions changed\npalette: 0 positions changed\n"
                          "total: 3 positions changed\n");
    Image main;
    LoadImageFile(main, bmp);
    EXPECT_EQ(main.pixel(8, 0), 0x000000FFu);
    EXPECT_EQ(main.pixel(11, 3), kWhite);
    // The .dib must be non-empty, so the equality below cannot be an empty-to-empty match.
    EXPECT_NE(ReadBytes(bmp + ".dib"), std::vector<std::uint8_t>{});
    EXPECT_EQ(ReadBytes(bmp + ".dib"), stateBefore);  // the byte edit left every state bit

    // --only runs the regions named; --save-as writes elsewhere.
    edit("sky.bmp", 1, 1, 0x0000FF00);
    // Only the new (1, 1) edit differs from the saved source, so sky reports 1 change, and
    // copy.bmp gets it at 9, 1.
    auto only = hueloft({"insert", recipe, "--only", "sky", "--save-as", dir.file("copy.bmp")});
    ASSERT_EQ(only.status, 0) << only.err;
    EXPECT_EQ(only.outText(), "sky: 1 position changed\ntotal: 1 position changed\n");
    Image copy;
    LoadImageFile(copy, dir.file("copy.bmp"));
    EXPECT_EQ(copy.pixel(9, 1), 0x0000FF00u);
}

TEST_F(RecipeBatchTest, AFrameBufferFileGoesOutAndBackInItsOwnForm) {
    ASSERT_EQ(hueloft({"convert", "--bmp", bmp, dir.file("vram.pvv")}).status, 0);
    // $10 is 16, the same hex syntax by which --w takes $200 for 512; it matches the 16-word-wide
    // picture.
    WriteText(recipe, std::string("bmp = \"vram.pvv\"\nfb-width = \"$10\"\n") +
                          std::string(kRecipe).substr(std::string(kRecipe).find("[[region]]")));
    ASSERT_EQ(hueloft({"extract", recipe}).status, 0);
    edit("sky.bmp", 2, 2, 0x00FF0000);
    auto insert = hueloft({"insert", recipe});
    ASSERT_EQ(insert.status, 0) << insert.err;
    // Only the (2, 2) edit differs; the other extracted pictures match the source.
    EXPECT_NE(insert.outText().find("total: 1 position changed"), std::string::npos) << insert.out;
    // The same edit through the pair, converted: the same frame buffer bytes.
    ASSERT_EQ(hueloft({"img-put15", "--bmp", bmp, "--x", "8", dir.file("sky.bmp")}).status, 0);
    // The same edit goes through vram.bmp: sky.bmp is placed at x 8, y defaulting to 0, then
    // converted. The .pvv written by insert must equal this, and no .dib appears beside it.
    ASSERT_EQ(hueloft({"convert", "--bmp", bmp, dir.file("expected.pvv")}).status, 0);
    EXPECT_EQ(ReadBytes(dir.file("vram.pvv")), ReadBytes(dir.file("expected.pvv")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("vram.pvv.dib")));
}

// tiles.bmp holds a real change and sky.bmp cannot be read. insert fails naming the region and
// file, neither source file changes, and the folder listing stays the same, so no diff picture is
// left either.
TEST_F(RecipeBatchTest, ABadFileInTheMiddleSavesNothing) {
    ASSERT_EQ(hueloft({"extract", recipe}).status, 0);
    edit("tiles.bmp", 0, 0, GreyColour(1));
    WriteText(dir.file("sky.bmp"), "BM but not really");
    const auto before = ReadBytes(bmp), stateBefore = ReadBytes(bmp + ".dib");
    const auto listing = dir.listing();
    auto run = hueloft({"insert", recipe, "--diff", dir.file("diff.bmp")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("region \"sky\""), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("sky.bmp"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(bmp), before);
    EXPECT_EQ(ReadBytes(bmp + ".dib"), stateBefore);
    EXPECT_EQ(dir.listing(), listing);  // no diff, no leftovers
}

TEST_F(RecipeBatchTest, StarterRecipeAndMistakes) {
    std::filesystem::create_directory(dir.file("work"));
    const std::string starter = dir.file("work/new.toml");
    // recipe new writes the bmp path relative to the recipe's folder: work/new.toml gets
    // ../vram.bmp.
    auto made = hueloft({"recipe", "new", starter, "--bmp", bmp});
    ASSERT_EQ(made.status, 0) << made.err;
    std::ifstream in(starter);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("bmp = \"../vram.bmp\""), std::string::npos) << text;
    // It runs as it is: a recipe with no regions yet.
    auto empty = hueloft({"extract", starter});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "");
    // It never replaces a file.
    auto again = hueloft({"recipe", "new", starter, "--bmp", bmp});
    // A second recipe new on the same path exits 1 and says the file exists.
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("exists"), std::string::npos);

    WriteText(dir.file("bad.toml"), "bmp = \"vram.bmp\"\n\n[[region]]\nname = \"x\"\ncommand = \"img-get8\"\nwidth = 3\n");
    auto bad = hueloft({"extract", dir.file("bad.toml")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("bad.toml:6: unknown key width"), std::string::npos) << bad.err;

    auto unknown = hueloft({"insert", recipe, "--only", "clouds"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("no region named \"clouds\""), std::string::npos) << unknown.err;
    // No recipe, an unknown recipe subcommand, and recipe new without --bmp each exit with usage
    // status 2.
    for (const auto& args : {std::vector<std::string>{"extract"}, std::vector<std::string>{"recipe", "old", "x.toml"},
                             std::vector<std::string>{"recipe", "new", "x.toml"}})
        EXPECT_EQ(hueloft(args).status, 2) << args.back();
}

TEST_F(RecipeBatchTest, ExtractMakesTheFoldersARegionsFileNames) {
    // As the README's recipe has it: file = "text/font.bmp".
    WriteText(recipe, "bmp = \"vram.bmp\"\n\n[[region]]\nname = \"font\"\ncommand = \"img-get4\"\nx = \"$2\"\n"
                      "y = 1\nw = 4\nh = 2\nuse-palette = true\npal-x = 0\npal-y = 5\nfile = \"text/deeper/font.bmp\"\n");
    const auto run = hueloft({"extract", recipe});
    ASSERT_EQ(run.status, 0) << run.err;
    // make_preferred turns the separators into the platform's own, as the printed path uses them.
    EXPECT_EQ(run.outText(), "font: img-get4 at 2, 1, 4 x 2 -> " +
                                 std::filesystem::path(dir.file("text/deeper/font.bmp")).make_preferred().string() +
                                 "\n");
    Image font;
    LoadImageFile(font, dir.file("text/deeper/font.bmp"));
    // x = "$2" is 2. Four 4-bit words hold 16 pixels, so font.bmp is 16 wide; extract created
    // text/deeper first.
    EXPECT_EQ(font.width(), 16);
    // Inserting the untouched picture back changes nothing.
    const auto insert = hueloft({"insert", recipe, "--dry-run"});
    EXPECT_EQ(insert.status, 0) << insert.err;
    EXPECT_NE(insert.out.find("font: 0 positions changed"), std::string::npos) << insert.out;
}

TEST_F(RecipeBatchTest, MistakesStopTheRunWithOneLineAndChangeNoFile) {
    ASSERT_EQ(hueloft({"extract", recipe}).status, 0);
    WriteText(dir.file("negative.toml"),
              "bmp = \"vram.bmp\"\n[[region]]\nname = \"tiles\"\ncommand = \"img-get8\"\nx = 2\ny = 1\nw = -5\nh = 2\n");
    WriteText(dir.file("empty.toml"), std::string(kRecipe) + "\n[[region]]\nname = \"blank\"\ncommand = \"pal-get8\"\n"
                                                             "pal-x = 0\npal-y = 4\nfile = \"blank.png\"\n");
    WriteText(dir.file("blank.png"), "");
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"extract", dir.file("negative.toml")},
         "hueloft: " + dir.file("negative.toml") + ":7: w = -5 leaves region \"tiles\" without pixels (w and h must "
                                                   "be 1 or more)"},
        {{"insert", dir.file("empty.toml")}, "hueloft: region \"blank\": " + dir.file("blank.png") + " is empty"},
    };
    // Every file's bytes are snapshotted, so the comparison also catches extract writing tiles.bmp
    // or insert saving part of a run.
    std::map<std::string, std::vector<std::uint8_t>> before;
    for (const std::string& name : dir.listing()) before[name] = ReadBytes(dir.file(name));
    for (const auto& c : cases) {
        const auto run = hueloft(c.args);
        EXPECT_EQ(run.status, 1) << c.args[1];
        EXPECT_EQ(run.err, c.line + "\n");
        std::map<std::string, std::vector<std::uint8_t>> after;
        for (const std::string& name : dir.listing()) after[name] = ReadBytes(dir.file(name));
        EXPECT_EQ(after, before) << c.args[1];
    }
}

// WordBytes fills a frame buffer whose rows are 2048 bytes (1024 words) apart; intoCorner copies
// the source's 6 rows into its top left.
TEST_F(RecipeBatchTest, AStateGoesOutAndBackAsItCame) {
    // The pair's words in the top left corner of a Mednafen state.
    testing::Bytes vram = testing::WordBytes(512 * 1024, 51);
    // The pair's 16 x 6 words, as a dump, into the frame buffer's corner.
    auto intoCorner = [&] {
        // convert gives a 16 x 6 dump, 32 bytes a row.
        ASSERT_EQ(hueloft({"convert", "--bmp", bmp, dir.file("small.bin")}).status, 0);
        const testing::Bytes small = ReadBytes(dir.file("small.bin"));
        for (std::size_t row = 0; row < 6; ++row)
            std::copy_n(small.begin() + static_cast<std::ptrdiff_t>(row * 32), 32,
                        vram.begin() + static_cast<std::ptrdiff_t>(row * 2048));
    };
    intoCorner();
    // built.file is the gzipped state; built.data holds its uncompressed bytes and the frame
    // buffer's offset in them.
    const testing::BuiltState built = testing::GzipState(testing::MednafenData(vram));
    testing::WriteBytes(dir.file("game.mc0"), built.file);
    WriteText(recipe, std::string("bmp = \"game.mc0\"\n") + std::string(kRecipe).substr(std::string(kRecipe).find("[[region]]")));

    ASSERT_EQ(hueloft({"extract", recipe}).status, 0);
    edit("sky.bmp", 2, 2, 0x00FF0000);
    auto insert = hueloft({"insert", recipe});
    ASSERT_EQ(insert.status, 0) << insert.err;
    EXPECT_NE(insert.outText().find("total: 1 position changed"), std::string::npos) << insert.out;
    // The same edit through the pair: the same words in the state's corner; the rest as it was.
    ASSERT_EQ(hueloft({"img-put15", "--bmp", bmp, "--x", "8", dir.file("sky.bmp")}).status, 0);
    intoCorner();
    // The expected state is the uncompressed bytes with the corner updated. The saved file is
    // gunzipped before comparing, so only its contents must match.
    testing::Bytes expected = built.data.data;
    std::copy(vram.begin(), vram.end(), expected.begin() + static_cast<std::ptrdiff_t>(built.data.vram));
    EXPECT_EQ(testing::Gunzip(ReadBytes(dir.file("game.mc0"))), expected);

    // A width or a state picture beside a state is refused, naming the line.
    WriteText(recipe, "bmp = \"game.mc0\"\nfb-width = 1024\n");
    auto wide = hueloft({"extract", recipe});
    EXPECT_EQ(wide.status, 1);
    EXPECT_NE(wide.err.find("vram.toml:2: fb-width goes only with a frame buffer file, not with the savestate"), std::string::npos) << wide.err;
}

}  // namespace
}  // namespace hueloft
