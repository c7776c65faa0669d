/*
 * Tests recipes, which name a BMP pair and regions of it, each tied to a get command whose put
 * reverses it. ReadRecipe parses and checks the text, and SelectRegions picks regions in recipe
 * order. ExtractRegions writes each region to its file, and InsertRegions puts the edited files
 * back, returning the changed words per region. The tests check that a recipe matches running each
 * put on its own and that overlapping regions that disagree are refused. They also check that
 * parse errors start with "path:line: " and that palette keep, warnings and TIM files behave as
 * they should.
 */
#include "recipe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "pair_files.h"
#include "tim_files.h"
#include "transfer_fixture.h"

namespace hueloft {
namespace {

using testing::LevelColour;
using testing::MakeImage;
using testing::ReadBytes;
using testing::TempDir;

// Binary mode writes the text byte for byte, and the temporary stream is closed at the end of the
// statement, so the file is complete before anything reads it.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Edits a picture file in place, pixel by pixel, keeping its format.
void Edit(const std::string& path, const std::vector<std::tuple<int, int, Colour>>& pixels) {
    Image image;
    ReadImageFile(image, path);
    // With an empty list the file is still read and written back, so the cases below with no edit
    // also check that a plain re-save changes no word.
    for (auto [x, y, c] : pixels) image.setPixel(x, y, c);
    WriteImageFile(image, path);
}

// Each test gets its own temporary folder holding the recipe and the picture pair, written afresh
// in SetUp.
class RecipeTest : public ::testing::Test {
protected:
    TempDir dir;
    // Members are initialised in declaration order, so dir already exists when these two paths are
    // taken from it.
    std::string bmp = dir.file("vram.bmp");
    std::string recipe = dir.file("edit.toml");

    void SetUp() override {
        // 64 x 24: every region of the recipe below lies apart from the others.
        WriteImageFile(MakeImage(64, 24, LevelColour), bmp);
        WriteImageFile(MakeImage(64, 24, [](int x, int y) { return (x * 3 + y) % 5 ? kBlack : kWhite; }), bmp + ".dib");
    }

    // Six regions, one for each get command. w and pal-x are given as texts to show that numbers
    // in other notations are read too. Only the logo names its own file, in a subfolder, and the
    // others take their name plus .bmp, as the existence checks below show.
    static constexpr const char* kMixed = R"(bmp = "vram.bmp"

[[region]]
name = "font"
command = "img-get4"
x = 0
y = 0
w = "$8"
h = 4
use-palette = true
pal-x = 40
pal-y = 20

[[region]]
name = "logo"
command = "img-get8"
x = 10
y = 0
w = 6
h = 3
file = "art/logo.bmp"

[[region]]
name = "screen"
command = "img-get15"
x = 20
y = 5
w = 10
h = 10

[[region]]
name = "photo"
command = "img-get24"
x = 33
y = 0
w = 12
h = 2

[[region]]
name = "colours"
command = "pal-get8"
pal-x = 0
pal-y = 22

[[region]]
name = "small"
command = "pal-get4"
pal-x = "0x30"
pal-y = 23
)";
};

TEST_F(RecipeTest, MixedRegionsGoOutAndComeBackWithExactlyTheEdits) {
    // The logo's file lies under art/, so that folder is made before anything is extracted.
    std::filesystem::create_directory(dir.file("art"));
    WriteText(recipe, kMixed);
    const Recipe r = ReadRecipe(recipe);
    ASSERT_EQ(r.regions.size(), 6u);
    Workspace images;
    LoadPicturePair(images, bmp, bmp + ".dib");
    std::vector<std::string> written;
    // An empty name list selects every region. The callback runs once per region, and the
    // collected names show that extraction keeps the recipe's order.
    ExtractRegions(images, SelectRegions(r, {}), [&](const RecipeRegion& region) { written.push_back(region.name); });
    EXPECT_EQ(written, (std::vector<std::string>{"font", "logo", "screen", "photo", "colours", "small"}));
    for (const char* file : {"font.bmp", "art/logo.bmp", "screen.bmp", "photo.bmp", "colours.bmp", "small.bmp"})
        EXPECT_TRUE(std::filesystem::exists(dir.file(file))) << file;

    // The edits, each changing a known number of words: one nibble (an index
    // of the palette), two bytes of two words, three colours to other levels,
    // the red of a packed colour (one word), one palette colour each.
    {
        Image font;
        ReadImageFile(font, dir.file("font.bmp"));
        // The font file is indexed, so its index is edited directly. Adding 1 modulo 16 keeps the
        // index inside a 4-bit palette: 15 becomes 0.
        ASSERT_TRUE(font.isIndexed8());
        Image edited = font;
        edited.indexRow(1)[5] = static_cast<std::uint8_t>((font.indexRow(1)[5] + 1) % 16);
        WriteImageFile(edited, dir.file("font.bmp"));
    }
    // In an 8-bit region a word holds 2 pixels, so the 6-pixel rows are 3 words wide. (0, 0) and
    // (5, 2) lie in different words, so each edit changes one word.
    Edit(dir.file("art/logo.bmp"), {{0, 0, GreyColour(7)}, {5, 2, GreyColour(200)}});
    // Each pixel of a 15-bit region is a word of its own, so these three pixels are three words.
    Edit(dir.file("screen.bmp"), {{0, 0, 0x000000FF}, {9, 9, 0x0000FF00}, {4, 4, 0x00FF0000}});
    {
        Image photo;
        LoadImageFile(photo, dir.file("photo.bmp"));
        // Adds 1 to the low byte alone and keeps the upper 16 bits: 0x1234FF becomes 0x123400, not
        // 0x123500.
        photo.setPixel(2, 1, (photo.pixel(2, 1) & 0xFFFF00u) | ((photo.pixel(2, 1) + 1) & 0xFF));
        WriteImageFile(photo, dir.file("photo.bmp"));
    }
    // Each palette region gets one colour changed, at index 3 here and at index 15, the last of
    // the 16-colour palette, below.
    Edit(dir.file("colours.bmp"), {{3, 0, 0x00123456}});
    Edit(dir.file("small.bmp"), {{15, 0, 0x00FEDCBA}});

    // What each put does on its own, one by one through the commands...
    Workspace expected;
    LoadPicturePair(expected, bmp, bmp + ".dib");
    const std::vector<std::uint16_t> original = PairWords(expected);
    for (const RecipeRegion* region : SelectRegions(r, {})) {
        TextRegionFields fields;
        // The texts are copied as written, such as "$8" and "0x30", so each command parses them
        // itself.
        for (int f = 0; f < RegionFields::kFieldCount; ++f)
            fields.setText(static_cast<RegionFields::Field>(f), region->fields[f]);
        fields.setUsePalette(region->usePalette);
        testing::ScriptedDialog open, save;
        open.answer(region->file);
        CommandEnv env{expected, fields, open, save};
        region->put->run(env);
    }
    // The reference pair is saved beside the original so the two outputs can be compared byte for
    // byte.
    SavePicturePair(expected, dir.file("expected.bmp"), dir.file("expected.bmp.dib"));

    // ...is what the recipe does, saved once.
    Workspace pair;
    LoadPicturePair(pair, bmp, bmp + ".dib");
    // The counts follow the edits region by region: 1 nibble, 2 words, 3 pixels, 1 packed colour
    // and 1 colour each for the two palettes. They add up to 9 because no two regions overlap.
    const std::vector<std::int64_t> changed = InsertRegions(pair, SelectRegions(r, {}));
    EXPECT_EQ(changed, (std::vector<std::int64_t>{1, 2, 3, 1, 1, 1}));
    EXPECT_EQ(CountChanged(original, PairWords(pair)), 9);
    SavePicturePair(pair, bmp, bmp + ".dib");
    // Equal bytes in both files show that one recipe insert, saved once, matches the six puts run
    // one by one.
    EXPECT_EQ(ReadBytes(bmp), ReadBytes(dir.file("expected.bmp")));
    EXPECT_EQ(ReadBytes(bmp + ".dib"), ReadBytes(dir.file("expected.bmp.dib")));
}

TEST_F(RecipeTest, AFailingRegionNamesItselfAndLeavesThePairToTheCaller) {
    WriteText(recipe, kMixed);
    std::filesystem::create_directory(dir.file("art"));
    const Recipe r = ReadRecipe(recipe);
    Workspace images;
    LoadPicturePair(images, bmp, bmp + ".dib");
    // Extraction runs first so every region file exists; only screen.bmp is then spoiled, and the
    // error must name both the region and its file.
    ExtractRegions(images, SelectRegions(r, {}), [](const RecipeRegion&) {});
    WriteText(dir.file("screen.bmp"), "this is not a picture");
    try {
        InsertRegions(images, SelectRegions(r, {}));
        FAIL() << "no failure";
    } catch (const Failure& e) {
        EXPECT_NE(std::string(e.what()).find("region \"screen\""), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("screen.bmp"), std::string::npos) << e.what();
    }
}

// Two regions over the same words: an edit in either file alone would be
// undone by the other's put (or undo it), so insert stops at the second and
// names both; files that agree there go through.
TEST_F(RecipeTest, OverlappingRegionsThatWriteDifferentWordsAreRefused) {
    // inner covers x 4 to 11 and y 0 to 3, all inside big. A pixel at (1, 1) in inner's file is
    // therefore the word at (5, 1) in big's.
    WriteText(recipe, R"(bmp = "vram.bmp"

[[region]]
name = "big"
command = "img-get15"
x = 0
y = 0
w = 16
h = 8

[[region]]
name = "inner"
command = "img-get15"
x = 4
y = 0
w = 8
h = 4
)");
    const Recipe r = ReadRecipe(recipe);
    const Colour edit = LevelColour(31, 3);
    const struct {
        const char* name;
        // big's (5, 1) and (6, 2) lie in the overlap, and inner's (1, 1) and (2, 2) are the same
        // two positions. "both alike" writes one colour at one shared word. big's (15, 7) lies
        // outside inner.
        std::vector<std::tuple<int, int, Colour>> big, inner;  // pixels edited in each file
        bool refused;
    } cases[] = {
        {"no edit", {}, {}, false},
        {"the outer file", {{5, 1, edit}, {6, 2, edit}}, {}, true},
        {"the inner file", {}, {{1, 1, edit}, {2, 2, edit}}, true},
        {"both alike", {{5, 1, edit}}, {{1, 1, edit}}, false},
        {"outside the overlap", {{15, 7, edit}}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the saved pair, and re-extracting overwrites both files, so no
        // edit carries over from an earlier case.
        Workspace images;
        LoadPicturePair(images, bmp, bmp + ".dib");
        ExtractRegions(images, SelectRegions(r, {}), [](const RecipeRegion&) {});
        Edit(dir.file("big.bmp"), c.big);
        Edit(dir.file("inner.bmp"), c.inner);
        const std::vector<std::uint16_t> original = PairWords(images);
        try {
            InsertRegions(images, SelectRegions(r, {}));
            EXPECT_FALSE(c.refused);
            // An accepted case with any edit changes exactly one word: the shared word in "both
            // alike" and the word at (15, 7) outside the overlap.
            EXPECT_EQ(CountChanged(original, PairWords(images)), c.big.empty() && c.inner.empty() ? 0 : 1);
        } catch (const Failure& e) {
            EXPECT_TRUE(c.refused) << e.what();
            EXPECT_EQ(std::string(e.what()),
                      "regions \"big\" and \"inner\" write different words to 2 positions (the first at 5, 1): one "
                      "would undo an edit made in the other's file");
            // The clashing put is taken back; the one before it stays.
            Workspace bigOnly;
            LoadPicturePair(bigOnly, bmp, bmp + ".dib");
            InsertRegions(bigOnly, SelectRegions(r, {"big"}));
            EXPECT_EQ(PairWords(images), PairWords(bigOnly));
        }
    }
}

TEST_F(RecipeTest, OnlyChoosesRegionsInTheRecipesOrder) {
    WriteText(recipe, kMixed);
    const Recipe r = ReadRecipe(recipe);
    std::vector<std::string> names;
    // The names are asked for in reverse order, but they come back in the recipe's order. A name
    // that is not in the recipe throws.
    for (const RecipeRegion* region : SelectRegions(r, {"small", "font"})) names.push_back(region->name);
    EXPECT_EQ(names, (std::vector<std::string>{"font", "small"}));
    EXPECT_THROW(SelectRegions(r, {"fonts"}), RecipeError);
}

TEST_F(RecipeTest, BadRecipesNameTheLine) {
    // Each case gives a recipe text, the line the error must report and a part of its message. An
    // empty part checks only the line.
    struct Case {
        const char* text;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"bmp = \"a.bmp\"\ncolour = 3\n", 2, "unknown key colour"},
        {"# no pair\n[[region]]\nname = \"a\"\ncommand = \"pal-get8\"\npal-x = 0\npal-y = 0\n", 1, "needs bmp"},
        {"bmp = \"a.bmp\"\n\n[[region]]\nname = \"a\"\ncommand = \"img-get9\"\n", 5, "img-get9"},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"img-get8\"\nx = \"12a\"\ny = 0\nw = 1\nh = 1\n", 5,
         "no integer"},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"img-get8\"\nx = 3000000000\ny = 0\nw = 1\nh = 1\n", 5,
         "out of range"},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"img-get8\"\nx = 1\ny = 0\nh = 1\n", 2, "needs w"},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"pal-get4\"\npal-x = 0\npal-y = 0\nw = 4\n", 7,
         "w has no meaning for pal-get4"},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"img-get15\"\nx = 0\ny = 0\nw = 1\nh = 1\n"
         "use-palette = true\n", 9, "use-palette has no meaning"},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"img-get4\"\nx = 0\ny = 0\nw = 2\nh = 1\n"
         "use-palette = true\n", 2, "needs pal-x"},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"pal-get8\"\npal-x = 0\npal-y = 0\n"
         "[[region]]\nname = \"a\"\ncommand = \"pal-get4\"\npal-x = 0\npal-y = 1\n", 7, "second region named \"a\""},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"pal-get8\"\npal-x = 0\npal-y = 0\nfile = \"../x.bmp\"\n",
         7, "inside the recipe's folder"},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"../up\"\ncommand = \"pal-get8\"\npal-x = 0\npal-y = 0\n", 3,
         "cannot name a file"},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"pal-get8\"\npal-x = 0\npal-y = 0\nfile = \"b.bmp\"\n"
         "[[region]]\nname = \"b\"\ncommand = \"pal-get4\"\npal-x = 0\npal-y = 1\n", 8, "has the file of region"},
        {"bmp = \"a.bmp\"\nfb-width = 0\n", 2, "fb-width must be 1 to 32768"},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"pal-get8\"\npal-x = 0\npal-y = \n", 6, ""},
        {"bmp = 7\n", 1, "must be a text"},
        {"bmp = \"a.pvv\"\ndib = \"a.dib\"\n", 2, "dib goes only with a BMP pair"},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"img-get8\"\nx = 0\ny = 0\nw = 2\nh = 1\n"
         "palette = \"keep\"\n", 9, "palette goes only with use-palette = true"},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"img-get8\"\nx = 0\ny = 0\nw = 2\nh = 1\n"
         "use-palette = true\npal-x = 0\npal-y = 0\npalette = \"mine\"\n", 12, "palette must be \"file\" or \"keep\""},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"pal-get8\"\npal-x = 0\npal-y = 0\npalette = \"keep\"\n",
         7, "palette has no meaning for pal-get8"},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"tim-put\"\nx = 4\n", 5,
         "x has no meaning for tim-put"},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"tim-put\"\nuse-palette = true\n", 5,
         "use-palette has no meaning for tim-put"},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"tim-get\"\n", 4, "pal-get4, tim-put"},
        // Regions without pixels would cut empty files over their files.
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"img-get8\"\nx = 0\ny = 0\nw = -5\nh = 1\n", 7,
         "w = -5 leaves region \"a\" without pixels (w and h must be 1 or more)"},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"img-get15\"\nx = 0\ny = 0\nw = 2\nh = 0\n", 8,
         "h = 0 leaves region \"a\" without pixels"},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"img-get24\"\nx = 0\ny = 0\nw = 2\nh = 1\n", 7,
         "w = 2 leaves region \"a\" without pixels (img-get24 takes a w of 3 or more)"},
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"img-get4\"\nx = 0\ny = 0\nw = -1\nh = 1\n"
         "use-palette = true\npal-x = 0\npal-y = 0\n", 7, "w = -1 leaves region"},
        // A region's TIM on a disc needs the disc.
        {"bmp = \"a.bmp\"\n[[region]]\nname = \"a\"\ncommand = \"tim-put\"\nsource = \"DATA/A.TIM\"\n", 2,
         "region \"a\" has a source but the recipe names no disc"},
        {"bmp = \"a.bmp\"\ndisc = \"game.cue\"\n[[region]]\nname = \"a\"\ncommand = \"tim-put\"\nsource = \"\"\n", 6,
         "source is empty"},
        {"bmp = \"a.bmp\"\ndisc = 3\n", 2, "disc must be a text"},
    };
    for (const Case& c : cases) {
        WriteText(recipe, c.text);
        try {
            ReadRecipe(recipe);
            // ADD_FAILURE, unlike FAIL, does not return from the test, so the remaining cases
            // still run.
            ADD_FAILURE() << "accepted:\n" << c.text;
        } catch (const RecipeError& e) {
            const std::string what = e.what();
            // rfind from position 0 tests for a prefix: the message must start with the recipe's
            // path, the line and ": ".
            EXPECT_EQ(what.rfind(recipe + ":" + std::to_string(c.line) + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
    }
}

TEST_F(RecipeTest, StarterRecipeReadsBackWithItsPair) {
    WriteText(recipe, StarterRecipe("vram.bmp"));
    const Recipe r = ReadRecipe(recipe);
    // The pair's name in the recipe comes back as a path in the recipe's folder.
    EXPECT_EQ(r.bmp, bmp);
    EXPECT_TRUE(r.regions.empty());
    // Its commented example, uncommented, is a valid region.
    std::string text = StarterRecipe("vram.bmp");
    const std::size_t example = text.find("# [[region]]");
    ASSERT_NE(example, std::string::npos);
    std::istringstream lines(text.substr(example));
    std::string tail;
    // From the example on, every line that starts with "# " loses those two characters. Lines
    // before it, and lines without the prefix, stay as they are.
    for (std::string line; std::getline(lines, line);) tail += (line.rfind("# ", 0) == 0 ? line.substr(2) : line) + "\n";
    WriteText(recipe, text.substr(0, example) + tail);
    const Recipe uncommented = ReadRecipe(recipe);
    ASSERT_EQ(uncommented.regions.size(), 1u);
    EXPECT_EQ(uncommented.regions[0].name, "font");
}

TEST_F(RecipeTest, PaletteKeepPutsByColourAndWarningsNameTheRegion) {
    // The palette line in row 20 from x = 40 on, 16 colours.
    WriteText(recipe, R"(bmp = "vram.bmp"

[[region]]
name = "kept"
command = "img-get4"
x = 0
y = 0
w = 2
h = 1
use-palette = true
pal-x = 40
pal-y = 20
palette = "keep"
file = "kept.png"

[[region]]
name = "odd"
command = "img-get8"
x = 0
y = 5
w = 1
h = 1
file = "odd.bmp"
)");
    const Recipe r = ReadRecipe(recipe);
    ASSERT_EQ(r.regions.size(), 2u);
    EXPECT_EQ(r.regions[0].palette, PaletteUse::Keep);
    EXPECT_EQ(r.regions[1].palette, PaletteUse::File);
    Workspace images;
    LoadPicturePair(images, bmp, bmp + ".dib");
    ExtractRegions(images, SelectRegions(r, {}), [](const RecipeRegion&) {});
    // The extracted file saved again with its 16 colours in reverse order.
    Image file;
    ReadImageFile(file, dir.file("kept.png"));
    // The palette is reversed and each index i becomes 15 - i, so every pixel keeps its colour.
    // Index 2 becomes 13, and reversed[13] is the original colour 2.
    std::vector<Colour> reversed(file.colourTable().rbegin(), file.colourTable().rend());
    Image renumbered = Image::Indexed(file.width(), 1, 8, reversed, false);
    for (std::int64_t x = 0; x < file.width(); ++x) renumbered.indexRow(0)[x] = static_cast<std::uint8_t>(15 - file.indexRow(0)[x]);
    WriteImageFile(renumbered, dir.file("kept.png"));
    // A 3-pixel image for an 8-bit put: one column left out.
    WriteImageFile(MakeImage(3, 1, [](int, int) { return kBlack; }), dir.file("odd.bmp"));

    const std::vector<std::uint16_t> before = PairWords(images);
    std::vector<std::string> warnings;
    const std::vector<std::int64_t> changed =
        InsertRegions(images, SelectRegions(r, {}), [&](const std::string& text) { warnings.push_back(text); });
    // With palette = "keep" the pixels are matched by colour to the palette line already in the
    // pair. The renumbered file therefore writes the same words, and the palette line is not
    // rewritten.
    EXPECT_EQ(changed[0], 0);  // kept: the same words, the same line
    EXPECT_EQ(PairWords(images)[0], before[0]);
    // Only "odd" warns; the kept region's renumbering raises no warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "region \"odd\": " + dir.file("odd.bmp") +
                               ": 3 pixels wide; the last column is not put (Put 8 bit takes 2 pixels a word)");
}

TEST_F(RecipeTest, TimFilesGoLikeAnyFileAndTimPutPlacesATimAtItsOwnPlaces) {
    WriteText(recipe, R"(bmp = "vram.bmp"

[[region]]
name = "tiles"
command = "img-get8"
x = 2
y = 1
w = 4
h = 3
use-palette = true
pal-x = 0
pal-y = 20
file = "tiles.tim"

[[region]]
name = "font"
command = "tim-put"
)");
    const Recipe r = ReadRecipe(recipe);
    ASSERT_EQ(r.regions.size(), 2u);
    EXPECT_TRUE(r.regions[1].timPut);
    // A tim-put region with no file takes its name plus .tim in the recipe's folder, and it is
    // reported under the get name tim-get.
    EXPECT_EQ(r.regions[1].file, dir.file("font.tim"));  // the name with .tim
    EXPECT_EQ(r.regions[1].getName(), "tim-get");
    EXPECT_EQ(r.regions[0].getName(), "img-get8");

    // The font TIM lies at its own places in a file of its own.
    Workspace pair;
    LoadPicturePair(pair, bmp, bmp + ".dib");
    WriteRegionTim(pair, {TimMode::Index4, 40, 10, 3, 2, 1, 16, 22}, dir.file("font.tim"));
    const std::vector<std::uint8_t> fontBefore = ReadBytes(dir.file("font.tim"));

    // Extract: the tiles as a TIM, the font cut anew in the same shape.
    std::vector<std::string> done;
    ExtractRegions(pair, SelectRegions(r, {}), [&](const RecipeRegion& region) { done.push_back(region.name); });
    EXPECT_EQ(done, (std::vector<std::string>{"tiles", "font"}));
    const Tim tiles = ReadTimFile(dir.file("tiles.tim"));
    EXPECT_EQ(tiles.mode, TimMode::Index8);
    EXPECT_EQ(tiles.image.x, 2);
    EXPECT_EQ(tiles.palette->y, 20);
    // Extracting a tim-put region cuts the TIM again at the places it already records, so the file
    // comes out byte for byte the same.
    EXPECT_EQ(ReadBytes(dir.file("font.tim")), fontBefore);

    // Insert: the font TIM, changed elsewhere, lands at its own places.
    Tim font = ReadTimFile(dir.file("font.tim"));
    // XOR with a nonzero constant changes every word, so the 6 in the changed counts below is the
    // number of words in the font's image.
    for (PixelWord& word : font.image.words) word = static_cast<PixelWord>(word ^ 0x8421);
    WriteTimFile(font, dir.file("font.tim"));
    const std::vector<std::int64_t> changed = InsertRegions(pair, SelectRegions(r, {}));
    // The tiles file is unedited, so its put changes 0 words, and the font's put changes all 6 of
    // its words.
    EXPECT_EQ(changed, (std::vector<std::int64_t>{0, 6}));
    Tim again;
    again.mode = TimMode::Index4;
    again.image = font.image;
    again.palette = font.palette;
    // Cutting the TIM back from the pair at the file's own places shows that the put landed there.
    CutTim(pair.mainPicture, pair.statePicture, again);
    EXPECT_EQ(again.image.words, font.image.words);

    // A TIM file that is not there names the region.
    std::filesystem::remove(dir.file("font.tim"));
    try {
        InsertRegions(pair, SelectRegions(r, {"font"}));
        ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()).rfind("region \"font\": " + dir.file("font.tim"), 0), 0u) << e.what();
    }
}

}  // namespace
}  // namespace hueloft
