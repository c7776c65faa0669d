/*
 * Runs the textures command on savestates whose RAM holds drawing lists built by the fixture. It
 * checks the text report, the JSON, the PNG files written per texture, and the recipe whose
 * extract and insert round-trip edited textures. SetUp fills one ordering table with three
 * textured primitives and an untextured triangle, then writes a state from the random frame buffer
 * words and that RAM. A test that adds primitives or tables must write the state again. Json
 * rebuilds the expected JSON from the table head and the addresses SetUp records, so it must stay
 * in step with the primitives added there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "batch_run.h"
#include "draw_lists.h"
#include "frame_buffer_files.h"
#include "state_builders.h"
#include "test_files.h"

namespace hueloft {
namespace {

using namespace testing;

// Returns a whole file as a string, for searching the written recipe.
std::string ReadText(const std::string& path) {
    const Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Writes a string as bytes, for the hand-made recipe below.
void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, Bytes(text.begin(), text.end())); }

// A frame drawn through an ordering table in a state's RAM: a 4-bit quad, an
// 8-bit 16 x 16 rectangle after its draw mode, a 15-bit gouraud triangle and
// an untextured triangle; the frame buffer random words.
class TexturesBatchTest : public ::testing::Test {
protected:
    TempDir dir;
    // The table writes its entries and primitives into this RAM image. ram must stay declared
    // before table, because table takes it in its initialiser.
    DrawRam ram;
    // The report prints this list at 0x10001C, which is the base 0x100000 plus 7 * 4 for these 8
    // entries.
    OrderingTable table{ram, 0x100000, 8, 0x100400};
    // Addresses of the three textured primitives as the JSON reports them, filled in by SetUp.
    std::uint32_t quad = 0, rectangle = 0, triangle = 0;
    // Random words filling a state's whole frame buffer, kStateVramBytes / 2 words in all.
    const Bytes vram = WordBytes(kStateVramBytes / 2, 21);
    // Declared after dir, whose file function its initialiser calls.
    std::string state = dir.file("slot1.000");

    void SetUp() override {
        // A 4-bit quad in slot 7 whose UVs run from 0 to 63. Its 64 texels at 4 per word make 16
        // words from x 640, by 64 rows, through palette 0, 490.
        quad = table.add(7, {Command(0x2C), Xy(0, 0), Uv(0, 0, ClutId(0, 490)), Xy(64, 0), Uv(63, 0, Page(640, 0, 4)),
                             Xy(0, 64), Uv(0, 63), Xy(64, 64), Uv(63, 63)}) + 4;
        // An 8-bit rectangle placed after its draw mode word, so its address is add's result plus
        // 8, one word past the others' plus 4. Its u starts at 16, which at 2 texels per word is 8
        // words into page 512, and its 16 texels span 8 words.
        rectangle = table.add(5, {DrawModeWord(512, 256, 8), Command(0x7C), Xy(10, 10), Uv(16, 0, ClutId(16, 491))}) + 8;
        // A 15-bit gouraud triangle with u 0 to 7 and v 0 to 3, so 8 x 4 words at 768, 0 with no
        // palette.
        triangle = table.add(2, {Command(0x34), Xy(0, 0), Uv(0, 0), Command(0), Xy(8, 0), Uv(7, 0, Page(768, 0, 15)),
                                 Command(0), Xy(0, 4), Uv(0, 3)}) + 4;
        // Untextured, so neither report lists it.
        table.add(1, {Command(0x20), Xy(0, 0), Xy(1, 0), Xy(0, 1)});
        // StateKinds()[0] builds the first state format from the frame buffer words and this RAM.
        WriteBytes(state, StateKinds()[0].build(vram, ram.bytes).file);
    }

    // Commands appear in decimal: 44 is 0x2C, 124 is 0x7C and 52 is 0x34. The 15-bit triangle's
    // clut is null, and the primitives come in slot order 7, 5, 2.
    std::string Json() const {
        return "{\"lists\": [\n"
               "  {\"start\": " + std::to_string(table.head()) + ", \"primitives\": [\n"
               "    {\"command\": 44, \"kind\": \"polygon4\", \"depth\": 4, \"page\": [640, 0], \"clut\": [0, 490], "
               "\"texels\": [640, 0, 16, 64], \"address\": " + std::to_string(quad) + "},\n"
               "    {\"command\": 124, \"kind\": \"rectangle\", \"depth\": 8, \"page\": [512, 256], \"clut\": [16, 491], "
               "\"texels\": [520, 256, 8, 16], \"address\": " + std::to_string(rectangle) + "},\n"
               "    {\"command\": 52, \"kind\": \"polygon3\", \"depth\": 15, \"page\": [768, 0], \"clut\": null, "
               "\"texels\": [768, 0, 8, 4], \"address\": " + std::to_string(triangle) + "}\n"
               "  ]}\n"
               "]}\n";
    }
};

// With a single list the report has no list header, just one line per texture with its primitive
// count.
TEST_F(TexturesBatchTest, PrintsEachTextureOnce) {
    const BatchResult r = RunHueloft({"textures", "--bmp", state});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "4-bit page 640, 0, palette 0, 490: 16 x 64 words at 640, 0; 1 primitive\n"
              "8-bit page 512, 256, palette 16, 491: 8 x 16 words at 520, 256; 1 primitive\n"
              "15-bit page 768, 0: 8 x 4 words at 768, 0; 1 primitive\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(TexturesBatchTest, JsonGivesEveryTexturedPrimitiveInListOrder) {
    const BatchResult r = RunHueloft({"textures", "--bmp", state, "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Json());
}

// Every format whose RAM Hueloft finds gives the same list.
TEST_F(TexturesBatchTest, EveryStateFormatGivesTheSameList) {
    for (const StateKind& kind : StateKinds()) {
        SCOPED_TRACE(kind.label);
        const std::string path = dir.file(std::string("state-") + kind.label);
        // Each kind writes its own file, so the fixture's state stays as SetUp built it.
        WriteBytes(path, kind.build(vram, ram.bytes).file);
        const BatchResult r = RunHueloft({"textures", "--bmp", path, "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, Json());
    }
}

// Two ordering tables (double buffering): grouped by list.
TEST_F(TexturesBatchTest, SeveralListsAreGrouped) {
    // A second table at another base, in the same RAM as the first.
    OrderingTable second(ram, 0x180000, 4, 0x180100);
    // A 4-bit quad with u and v from 0 to 7. Its 8 texels at 4 per word make 2 x 8 words at 640,
    // 0. It shares the first quad's page and palette but is reported in its own group.
    const std::uint32_t other = second.add(2, {Command(0x2C), Xy(0, 0), Uv(0, 0, ClutId(0, 490)), Xy(4, 0),
                                               Uv(7, 0, Page(640, 0, 4)), Xy(0, 4), Uv(0, 7), Xy(4, 4), Uv(7, 7)}) + 4;
    // The state must be built again, because SetUp wrote it before this table existed.
    WriteBytes(state, StateKinds()[0].build(vram, ram.bytes).file);
    BatchResult r = RunHueloft({"textures", "--bmp", state});
    EXPECT_EQ(r.status, 0) << r.err;
    // With two lists, each gets a header with its start address and count, and its textures are
    // indented below. A count of 1 takes the singular "primitive".
    EXPECT_EQ(r.out,
              "list at 0x10001C: 3 textured primitives\n"
              "  4-bit page 640, 0, palette 0, 490: 16 x 64 words at 640, 0; 1 primitive\n"
              "  8-bit page 512, 256, palette 16, 491: 8 x 16 words at 520, 256; 1 primitive\n"
              "  15-bit page 768, 0: 8 x 4 words at 768, 0; 1 primitive\n"
              "list at 0x18000C: 1 textured primitive\n"
              "  4-bit page 640, 0, palette 0, 490: 2 x 8 words at 640, 0; 1 primitive\n");
    r = RunHueloft({"textures", "--bmp", state, "--json"});
    EXPECT_NE(r.out.find("{\"start\": " + std::to_string(second.head()) + ", \"primitives\": [\n    {\"command\": 44, "
                         "\"kind\": \"polygon4\", \"depth\": 4, \"page\": [640, 0], \"clut\": [0, 490], \"texels\": [640, 0, "
                         "2, 8], \"address\": " + std::to_string(other) + "}\n  ]}"),
              std::string::npos)
        << r.out;
}

// Dumps and pairs hold no RAM; a state whose RAM holds no list neither.
TEST_F(TexturesBatchTest, NoListIsOneLineAndStatus1) {
    // A raw dump, a pair converted from it, and a state whose RAM is zero-filled: none of them
    // holds a list.
    const std::string dump = dir.file("vram.bin"), pair = dir.file("vram.bmp"), empty = dir.file("empty.000");
    WriteBytes(dump, vram);
    ASSERT_EQ(RunHueloft({"convert", "--bmp", dump, pair}).status, 0);
    // Bytes(kStateRamBytes) is zero-filled, so this state has a frame buffer but no table.
    WriteBytes(empty, StateKinds()[0].build(vram, Bytes(kStateRamBytes)).file);
    for (const std::string& path : {dump, pair, empty}) {
        const BatchResult r = RunHueloft({"textures", "--bmp", path, "--json"});
        EXPECT_EQ(r.status, 1);
        // A failure prints nothing to standard output, even with --json.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "hueloft: " + path + ": holds no drawing list: only a savestate holds the console's memory\n");
    }
    // No --bmp is a usage error with status 2, and so is --png to standard output.
    EXPECT_EQ(RunHueloft({"textures"}).status, 2);
    EXPECT_EQ(RunHueloft({"textures", "--bmp", state, "--png", "-"}).status, 2);
}

// --png writes what the get of each texture's depth writes through its
// palette line; --recipe a recipe whose extract writes the same files and
// whose insert puts an edited one back into the state.
TEST_F(TexturesBatchTest, PngsAndRecipeRoundTrip) {
    // The PNGs go into their own folder, and the recipe goes into work, which is created first.
    const std::string png = dir.file("png"), recipe = dir.file("work/frame.toml");
    std::filesystem::create_directories(dir.file("work"));
    const BatchResult r = RunHueloft({"textures", "--bmp", state, "--png", png, "--recipe", recipe});
    ASSERT_EQ(r.status, 0) << r.err;
    const struct {
        const char* name;
        std::vector<std::string> get;
    } files[] = {
        {"t4_640_0_p0_490.png", {"img-get4", "--use-palette", "--pal-x", "0", "--pal-y", "490", "--x", "640", "--y", "0", "--w", "16", "--h", "64"}},
        {"t8_512_256_p16_491.png", {"img-get8", "--use-palette", "--pal-x", "16", "--pal-y", "491", "--x", "520", "--y", "256", "--w", "8", "--h", "16"}},
        {"t15_768_0.png", {"img-get15", "--x", "768", "--y", "0", "--w", "8", "--h", "4"}},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        std::vector<std::string> args = f.get;
        // The source goes right after the command name.
        args.insert(args.begin() + 1, {"--bmp", state});
        args.push_back(dir.file(std::string("get-") + f.name));
        ASSERT_EQ(RunHueloft(args).status, 0);
        // Each PNG that textures wrote must equal what the image get of its depth writes for the
        // same region and palette line.
        EXPECT_EQ(ReadBytes(png + "/" + f.name), ReadBytes(dir.file(std::string("get-") + f.name)));
    }
    // Exactly three files are written, one per texture and none for the untextured triangle.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(png), std::filesystem::directory_iterator()), 3);

    const BatchResult extract = RunHueloft({"extract", recipe});
    ASSERT_EQ(extract.status, 0) << extract.err;
    // Extract writes the same files as --png, beside the recipe in work.
    for (const auto& f : files) EXPECT_EQ(ReadBytes(dir.file(std::string("work/") + f.name)), ReadBytes(png + "/" + f.name));

    // An edit: the 4-bit texture replaced by other words in the same palette.
    ASSERT_EQ(RunHueloft({"img-get4", "--bmp", state, "--use-palette", "--pal-y", "490", "--x", "0", "--y", "100", "--w",
                          "16", "--h", "64", dir.file("work/t4_640_0_p0_490.png")})
                  .status,
              0);
    const BatchResult insert = RunHueloft({"insert", recipe});
    ASSERT_EQ(insert.status, 0) << insert.err;
    // Reading the words at 640, 0 and at 0, 100 as 15-bit bypasses any palette. Equal files mean
    // insert wrote the edited words over the texture.
    ASSERT_EQ(RunHueloft({"img-get15", "--bmp", state, "--x", "640", "--w", "16", "--h", "64", dir.file("after.bmp")}).status, 0);
    ASSERT_EQ(RunHueloft({"img-get15", "--bmp", state, "--x", "0", "--y", "100", "--w", "16", "--h", "64", dir.file("source.bmp")}).status, 0);
    EXPECT_EQ(ReadBytes(dir.file("after.bmp")), ReadBytes(dir.file("source.bmp")));
}

// One texture drawn through two palette lines, the second use reaching
// fewer words (16 x 64 at 640, 0 and 12 x 40 at 644, 0): the recipe holds one
// region, through the line drawn most, naming the other in a comment, so an
// edit of its file goes in whole. A recipe with a region for each line is
// refused by insert where only one file was edited, and nothing is saved.
TEST_F(TexturesBatchTest, ATextureThroughTwoPalettesIsOneRegion) {
    // Two quads through palette 16, 490 with u 16 to 63 and v 0 to 39. Their 48 texels at 4 per
    // word make 12 words from 640 + 16 / 4 = 644, by 40 rows. Drawn twice, this palette line
    // outnumbers the fixture quad's palette 0 line.
    table.add(6, {Command(0x2C), Xy(0, 0), Uv(16, 0, ClutId(16, 490)), Xy(48, 0), Uv(63, 0, Page(640, 0, 4)),
                  Xy(0, 40), Uv(16, 39), Xy(48, 40), Uv(63, 39)});
    table.add(4, {Command(0x2C), Xy(0, 0), Uv(16, 0, ClutId(16, 490)), Xy(48, 0), Uv(63, 0, Page(640, 0, 4)),
                  Xy(0, 40), Uv(16, 39), Xy(48, 40), Uv(63, 39)});
    WriteBytes(state, StateKinds()[0].build(vram, ram.bytes).file);
    const std::string recipe = dir.file("frame/textures.toml");  // its folder made as --png makes one
    const BatchResult r = RunHueloft({"textures", "--bmp", state, "--recipe", recipe});
    ASSERT_EQ(r.status, 0) << r.err;
    // The report keeps one line per palette line, and this one counts both new quads.
    EXPECT_NE(r.out.find("4-bit page 640, 0, palette 16, 490: 12 x 40 words at 644, 0; 2 primitives\n"), std::string::npos);
    const std::string text(ReadText(recipe));
    // The single region spans the union, 16 x 64 words at 640, 0, names the palette line drawn
    // most, and lists both lines in its comment.
    EXPECT_NE(text.find("# One region for these textures, whose words overlap; its file shows them\n"
                        "# through the palette line drawn most, and insert writes only that line:\n"
                        "#   t4_640_0_p0_490: 4-bit page 640, 0, palette 0, 490: 16 x 64 words at 640, 0; 1 primitive\n"
                        "#   t4_640_0_p16_490: 4-bit page 640, 0, palette 16, 490: 12 x 40 words at 644, 0; 2 primitives\n"
                        "[[region]]\n"
                        "name = \"t4_640_0_p16_490\"\n"
                        "command = \"img-get4\"\n"
                        "pal-x = 16\npal-y = 490\nx = 640\ny = 0\nw = 16\nh = 64\n"),
              std::string::npos)
        << text;
    // There is no second region for the palette 0 line.
    EXPECT_EQ(text.find("name = \"t4_640_0_p0_490\""), std::string::npos) << text;

    const BatchResult extract = RunHueloft({"extract", recipe});
    ASSERT_EQ(extract.status, 0) << extract.err;
    // The path as the system writes it: its own separators.
    const std::string printed = std::filesystem::path(dir.file("frame/t4_640_0_p16_490.png")).make_preferred().string();
    EXPECT_NE(extract.out.find("-> " + printed + "\n"), std::string::npos) << extract.out;
    // The edit: other indices over the whole texture, the overlap included.
    const std::string png = dir.file("frame/t4_640_0_p16_490.png");
    // The edit covers all 16 x 64 words through palette 16, 490, including the 12 x 40 words that
    // both lines share.
    ASSERT_EQ(RunHueloft({"img-get4", "--bmp", state, "--use-palette", "--pal-x", "16", "--pal-y", "490", "--x", "0",
                          "--y", "100", "--w", "16", "--h", "64", png})
                  .status,
              0);
    const BatchResult insert = RunHueloft({"insert", recipe});
    ASSERT_EQ(insert.status, 0) << insert.err;
    // As before, 15-bit reads of the texture and of the source must match after insert.
    ASSERT_EQ(RunHueloft({"img-get15", "--bmp", state, "--x", "640", "--w", "16", "--h", "64", dir.file("after.bmp")}).status, 0);
    ASSERT_EQ(RunHueloft({"img-get15", "--bmp", state, "--x", "0", "--y", "100", "--w", "16", "--h", "64", dir.file("source.bmp")}).status, 0);
    EXPECT_EQ(ReadBytes(dir.file("after.bmp")), ReadBytes(dir.file("source.bmp")));

    // A region for each line, as the recipe once had them: only the first file edited.
    WriteText(dir.file("frame/two.toml"),
              "bmp = \"../slot1.000\"\n"
              "[[region]]\nname = \"wide\"\ncommand = \"img-get4\"\nx = 640\ny = 0\nw = 16\nh = 64\n"
              "use-palette = true\npal-x = 0\npal-y = 490\nfile = \"wide.png\"\n"
              "[[region]]\nname = \"narrow\"\ncommand = \"img-get4\"\nx = 644\ny = 0\nw = 12\nh = 40\n"
              "use-palette = true\npal-x = 16\npal-y = 490\nfile = \"narrow.png\"\n");
    // In two.toml, bmp is relative to the recipe's folder, so "../slot1.000" is the fixture state.
    // Its two regions overlap from 644, 0.
    ASSERT_EQ(RunHueloft({"extract", dir.file("frame/two.toml")}).status, 0);
    // Only wide.png changes, taking words from 0, 200. narrow.png keeps the state's words, so the
    // two regions now disagree where they overlap.
    ASSERT_EQ(RunHueloft({"img-get4", "--bmp", state, "--use-palette", "--pal-y", "490", "--x", "0", "--y", "200",
                          "--w", "16", "--h", "64", dir.file("frame/wide.png")})
                  .status,
              0);
    // Kept to show that insert saves nothing when it refuses.
    const Bytes before = ReadBytes(state);
    const BatchResult refused = RunHueloft({"insert", dir.file("frame/two.toml")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind("hueloft: regions \"wide\" and \"narrow\" write different words to ", 0), 0u) << refused.err;
    // The refusal is a single line.
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1);
    EXPECT_EQ(ReadBytes(state), before);
}

// A list that draws nothing textured says so, also among several lists.
TEST_F(TexturesBatchTest, AListWithoutTexturesSaysSo) {
    // A second table holding only an untextured triangle.
    OrderingTable flat(ram, 0x180000, 4, 0x180100);
    flat.add(2, {Command(0x20), Xy(0, 0), Xy(1, 0), Xy(0, 1)});
    WriteBytes(state, StateKinds()[0].build(vram, ram.bytes).file);
    const BatchResult r = RunHueloft({"textures", "--bmp", state});
    EXPECT_EQ(r.status, 0) << r.err;
    // A list with no textured primitives says so in words rather than with a count of 0.
    EXPECT_NE(r.out.find("list at 0x18000C: no textured primitives\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("0 textured"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace hueloft
