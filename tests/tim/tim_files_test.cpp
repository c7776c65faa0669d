/*
 * Checks the file-level TIM commands against a word workspace built by PairOfWords and against
 * files in a TempDir. PlaceTimFiles copies each file's image and palette blocks into the workspace
 * and returns PlacedTim records, which PlacedTimAt searches by position. PutTimAt places a single
 * file at chosen coordinates, while WriteRegionTim, WriteTimFile and DescribeTimFile go from the
 * workspace or a Tim to a file or a line of text. Failures arrive as Failure exceptions whose
 * message starts with the path, and a failing call must leave the workspace or the target file as
 * it was. TimPicture turns a Tim into an Image.
 */
#include "tim_files.h"

#include <functional>

#include <gtest/gtest.h>

#include "failure.h"
#include "test_files.h"
#include "tim_fixture.h"

namespace hueloft {
namespace {

using testing::KeyWords;
using testing::PairOfWords;
using testing::ReadBytes;
using testing::TempDir;
using testing::TimBlockBytes;
using testing::TimBytes;
using testing::WordsOf;
using testing::WriteBytes;

// Runs the work and returns the Failure message, or the marker string if nothing was thrown; other
// exceptions pass straight through.
std::string FailureOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const Failure& e) {
        return e.what();
    }
    return "(no failure)";
}

// The words of a w-wide pair in the rectangle, row by row.
std::vector<std::uint16_t> Rect(const std::vector<std::uint16_t>& all, int pairWidth, int x, int y, int w, int h) {
    // Row r, column c of the rectangle is all[(y + r) * pairWidth + x + c], so with pairWidth 16
    // the point 9, 8 is index 137; the rectangle must lie inside all.
    std::vector<std::uint16_t> out;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) out.push_back(all[static_cast<std::size_t>((y + r) * pairWidth + x + c)]);
    return out;
}

class TimFilesTest : public ::testing::Test {
protected:
    TempDir dir;
    // Writes the bytes to a file under dir and returns that file's path.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        WriteBytes(dir.file(name), bytes);
        return dir.file(name);
    }
};

TEST_F(TimFilesTest, PlacingFilesIsAllOrNone) {
    // a holds a 2 x 2 image at 1, 1 and a 16 x 2 palette at 0, 14, while b holds a 2 x 2 image at
    // 3, 3. The checks below expect KeyWords with each block's sixth field.
    const std::string a = write("a.tim", TimBytes(0, TimBlockBytes{0, 14, 16, 2, 0, 7}, TimBlockBytes{1, 1, 2, 2, 0, 8}));
    const std::string b = write("b.tim", TimBytes(2, std::nullopt, TimBlockBytes{3, 3, 2, 2, 0, 9}));
    // The console finds the image block by the palette block's length: a
    // wrong one is no TIM.
    const std::string bad = write("bad.tim", TimBytes(0, TimBlockBytes{0, 0, 16, 1, 0, 1, 99}, TimBlockBytes{0, 0, 2, 2}));
    Workspace pair = PairOfWords(16, 16, 1);
    // These are all 16 x 16 words before placing, so the failing calls can be shown to change
    // nothing, even though a comes before the bad file.
    const std::vector<std::uint16_t> before = WordsOf(pair);
    EXPECT_EQ(FailureOf([&] { PlaceTimFiles(pair, {a, b, bad}); }),
              bad + ": palette block length 99 does not match 16 x 1 words (44 bytes, or 46)");
    // A missing file fails with a message that starts with its path and a colon; the rest of the
    // text is not pinned.
    EXPECT_EQ(FailureOf([&] { PlaceTimFiles(pair, {a, dir.file("none.tim")}); }).rfind(dir.file("none.tim") + ": ", 0),
              0u);
    EXPECT_EQ(WordsOf(pair), before);

    const std::vector<PlacedTim> placed = PlaceTimFiles(pair, {a, b});
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].path, a);
    EXPECT_EQ(placed[0].mode, TimMode::Index4);
    EXPECT_EQ((std::vector<std::int64_t>{placed[0].image.x, placed[0].image.y, placed[0].image.w, placed[0].image.h}),
              (std::vector<std::int64_t>{1, 1, 2, 2}));
    ASSERT_TRUE(placed[0].palette);
    EXPECT_EQ((std::vector<std::int64_t>{placed[0].palette->x, placed[0].palette->y, placed[0].palette->w,
                                         placed[0].palette->h}),
              (std::vector<std::int64_t>{0, 14, 16, 2}));
    EXPECT_FALSE(placed[1].palette);
    const std::vector<std::uint16_t> after = WordsOf(pair);
    // Image words land at each file's own coordinates, in a workspace 16 words wide.
    EXPECT_EQ(Rect(after, 16, 1, 1, 2, 2), KeyWords(4, 8));
    EXPECT_EQ(Rect(after, 16, 3, 3, 2, 2), KeyWords(4, 9));
    EXPECT_EQ(Rect(after, 16, 0, 14, 16, 2), KeyWords(32, 7));  // every palette row
}

TEST_F(TimFilesTest, TheTimUnderAPositionIsTheLatestPlacedThere) {
    const std::string a = write("a.tim", TimBytes(0, TimBlockBytes{0, 10, 16, 3}, TimBlockBytes{0, 0, 4, 4}));
    const std::string b = write("b.tim", TimBytes(2, std::nullopt, TimBlockBytes{2, 2, 4, 4}));
    Workspace pair = PairOfWords(16, 16, 1);
    std::vector<PlacedTim> placed = PlaceTimFiles(pair, {a, b});
    // a is placed a second time with only the fourth override given, 13; the cases show its
    // palette then answering at rows 13 to 15.
    const auto moved = PlaceTimFiles(pair, {a}, {std::nullopt, std::nullopt, std::nullopt, 13});
    placed.insert(placed.end(), moved.begin(), moved.end());
    // Worked cases: 1, 1 lies only in a's 4 x 4 image, and 4, 4 and 5, 5 lie only in b's image at
    // 2, 2. Rows 10 to 12 hold a's first palette, so 15, 12 is palette 3, and rows 13 to 15 hold
    // the moved copy. -1, 0 and 16, 10 fall outside every block.
    const struct {
        std::int64_t x, y;
        const char* name;
    } cases[] = {
        {0, 0, "a.tim"}, {1, 1, "a.tim"},           {4, 4, "b.tim"},           {5, 5, "b.tim"},
        {6, 6, ""},      {0, 10, "a.tim, palette 1"}, {15, 12, "a.tim, palette 3"}, {0, 13, "a.tim, palette 1"},
        {15, 15, "a.tim, palette 3"}, {-1, 0, ""},  {16, 10, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PlacedTimAt(placed, c.x, c.y), c.name) << c.x << "," << c.y;
    // An empty list names nothing.
    EXPECT_EQ(PlacedTimAt({}, 0, 0), "");
}

TEST_F(TimFilesTest, APutTakesOnlyItsModeAndWithUsePaletteTheFirstPaletteRow) {
    // An 8-bit file with a 4 x 3 palette and a 2 x 2 image, and another 8-bit file with no palette
    // block.
    const std::string eight = write("eight.tim", TimBytes(1, TimBlockBytes{0, 0, 4, 3, 0, 5}, TimBlockBytes{0, 0, 2, 2, 0, 6}));
    const std::string bare = write("bare.tim", TimBytes(1, std::nullopt, TimBlockBytes{0, 0, 2, 2}));
    Workspace pair = PairOfWords(16, 16, 1);
    const std::vector<std::uint16_t> before = WordsOf(pair);
    const struct {
        TimMode mode;
        const char* message;
    } wrong[] = {
        {TimMode::Index4, ": is an 8-bit TIM (mode 1); this put takes a 4-bit TIM (mode 0)"},
        {TimMode::Colour16, ": is an 8-bit TIM (mode 1); this put takes a 16-bit TIM (mode 2)"},
        {TimMode::Colour24, ": is an 8-bit TIM (mode 1); this put takes a 24-bit TIM (mode 3)"},
    };
    // Each wrong mode is refused, and the message names both the file's mode and the mode the put
    // takes.
    for (const auto& w : wrong)
        EXPECT_EQ(FailureOf([&] { PutTimAt(pair, eight, w.mode, 0, 0, std::nullopt); }), eight + w.message);
    EXPECT_EQ(FailureOf([&] { PutTimAt(pair, bare, TimMode::Index8, 0, 0, PalettePosition{0, 0}); }),
              bare + ": has no palette block for Use Palette");
    EXPECT_EQ(WordsOf(pair), before);

    // At X, Y and the palette line, not at the file's own places; one row only.
    PutTimAt(pair, eight, TimMode::Index8, 9, 8, PalettePosition{5, 12});
    // Image word i goes to row 8 + i / 2, column 9 + i % 2. Only the first 4 of the 12 palette
    // words go to row 12, at columns 5 to 8.
    std::vector<std::uint16_t> expected = before;
    const std::vector<std::uint16_t> image = KeyWords(4, 6), palette = KeyWords(12, 5);
    for (int i = 0; i < 4; ++i) expected[(8 + i / 2) * 16 + 9 + i % 2] = image[i];
    for (int i = 0; i < 4; ++i) expected[12 * 16 + 5 + i] = palette[i];
    EXPECT_EQ(WordsOf(pair), expected);
    // Without Use Palette the palette stays out.
    PutTimAt(pair, eight, TimMode::Index8, 0, 0, std::nullopt);
    // The second put overwrites 0, 0 to 1, 1 and keeps the row 12 palette words from the first
    // put.
    for (int i = 0; i < 4; ++i) expected[(i / 2) * 16 + i % 2] = image[i];
    EXPECT_EQ(WordsOf(pair), expected);
}

TEST_F(TimFilesTest, ARegionGetWritesWhatTheShapeSaysOrNothing) {
    // A 32 x 16 workspace. The region fields are mode, image x, y, w, h and then palette h, x, y,
    // as the failure messages below name them.
    const Workspace pair = PairOfWords(32, 16, 3);
    const std::string out = dir.file("out.tim");
    // A 5 x 4 image at 2, 3 and two 16-wide palette rows at 0, 10.
    WriteRegionTim(pair, {TimMode::Index4, 2, 3, 5, 4, 2, 0, 10}, out);
    const Tim tim = ReadTimFile(out);
    EXPECT_EQ(tim.mode, TimMode::Index4);
    EXPECT_EQ(tim.image.words, Rect(WordsOf(pair), 32, 2, 3, 5, 4));
    ASSERT_TRUE(tim.palette);
    EXPECT_EQ(tim.palette->w, 16);  // mode 0: 16 colours a row
    EXPECT_EQ(tim.palette->words, Rect(WordsOf(pair), 32, 0, 10, 16, 2));
    // A 24-bit region with one palette row still gets a palette 256 wide.
    WriteRegionTim(pair, {TimMode::Colour24, 0, 0, 3, 1, 1, 0, 0}, dir.file("wide.tim"));
    EXPECT_EQ(ReadTimFile(dir.file("wide.tim")).palette->w, 256);  // the others: 256

    const struct {
        TimRegion region;
        const char* message;
    } bad[] = {
        {{TimMode::Index8, -2, 0, 4, 4, 0, 0, 0}, ": image x = -2 is no TIM coordinate (0 to 65535)"},
        {{TimMode::Index8, 0, 0, 2000, 4, 0, 0, 0}, ": image w = 2000 is outside the TIM sizes (1 to 1024 words)"},
        {{TimMode::Index8, 0, 0, 4, 4, 513, 0, 0}, ": palette h = 513 is outside the TIM sizes (1 to 512 rows)"},
        {{TimMode::Index8, 0, 0, 4, 4, 1, 0, 70000}, ": palette y = 70000 is no TIM coordinate (0 to 65535)"},
    };
    // Each bad field is reported after the target path.
    for (const auto& b : bad)
        EXPECT_EQ(FailureOf([&] { WriteRegionTim(pair, b.region, dir.file("bad.tim")); }), dir.file("bad.tim") + b.message);
    // Only the two good files exist, so a refused region leaves no file behind.
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"out.tim", "wide.tim"}));
}

TEST_F(TimFilesTest, TheFileLineAddsItsQuirks) {
    // A 16-bit TIM with a palette, +2 on the image block and 6 trailing bytes: three quirks, in
    // the order the line lists them.
    std::vector<std::uint8_t> bytes = TimBytes(2, TimBlockBytes{0, 0, 16, 1}, TimBlockBytes{4, 5, 3, 2, 2});
    bytes.insert(bytes.end(), 6, 0);
    const std::string path = write("q.tim", bytes);
    EXPECT_EQ(DescribeTimFile(path),
              "16-bit (mode 2), 3 x 2 pixels; image 3 x 2 words at 4, 5; 1 palette of 16 colours at 0, 0; quirks: "
              "image block length +2, a palette in a 16-bit TIM, 6 bytes after the TIM");
    const std::string plain = write("p.tim", TimBytes(0, std::nullopt, TimBlockBytes{0, 0, 1, 1}));
    EXPECT_EQ(DescribeTimFile(plain), "4-bit (mode 0), 4 x 1 pixels; image 1 x 1 words at 0, 0; no palette");
    // Unknown flag bits are a quirk; the file is refused for what is missing.
    const std::string bad = write("bad.tim", {0x10, 0, 0, 0, 0x40, 0, 0, 0});
    EXPECT_EQ(FailureOf([&] { DescribeTimFile(bad); }), bad + ": ends inside its image block header");
    // 8 x 2 words at 1020, 0 take 32 + 12 = 44 bytes against the stated 28, and the last word at
    // 1027, 1 lies past the frame buffer; 8-bit gives 16 pixels.
    const std::string odd = write("odd.tim", TimBytes(1, std::nullopt, TimBlockBytes{1020, 0, 8, 2, 0, 1, 28}, 0x40));
    EXPECT_EQ(DescribeTimFile(odd),
              "8-bit (mode 1), 16 x 2 pixels; image 8 x 2 words at 1020, 0; no palette; quirks: image block length "
              "28 for 44 bytes, unknown flag bits 0x00000040, image block runs past 1024 x 512 words (its last word "
              "at 1027, 1)");
}

TEST_F(TimFilesTest, TheWriterReplacesAFileOnlyWhenTheTimIsWhole) {
    const std::string path = write("keep.tim", {1, 2, 3});
    // broken has 2 x 2 dimensions but no words, so writing must fail and keep.tim must keep its
    // three bytes.
    Tim broken;
    broken.image.w = 2;
    broken.image.h = 2;
    EXPECT_EQ(FailureOf([&] { WriteTimFile(broken, path); }), path + ": image block holds 0 words, not 2 x 2");
    EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(TimPictureTest, IndexedTimsKeepTheirIndicesAndPalette) {
    // 4-bit: four indices a word, the lowest bits leftmost.
    Tim four;
    four.mode = TimMode::Index4;
    four.image = TimBlockAt(0, 0, 2, 1, "image");
    // Two words of four indices each make the 8-pixel row, and the colour table takes the 16 words
    // of one palette row.
    four.image.words = {0x3210, 0xFEDC};
    four.palette = TimBlockAt(0, 0, 16, 2, "palette");
    four.palette->words = KeyWords(32, 4);
    const Image picture = TimPicture(four);
    ASSERT_EQ(picture.width(), 8);
    ASSERT_TRUE(picture.isIndexed8());
    const std::uint8_t indices[8] = {0, 1, 2, 3, 0xC, 0xD, 0xE, 0xF};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(picture.indexRow(0)[x], indices[x]) << x;
    ASSERT_EQ(picture.colourTable().size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(picture.colourTable()[i], WordToColor(four.palette->words[i]).main) << i;

    // 8-bit with a palette row shorter than 256: black after it.
    Tim eight;
    eight.mode = TimMode::Index8;
    eight.image = TimBlockAt(0, 0, 1, 2, "image");
    // 0x01FF gives 0xFF and then 0x01, the low byte leftmost; 0x8040 gives 0x40 and then 0x80.
    eight.image.words = {0x01FF, 0x8040};
    eight.palette = TimBlockAt(0, 0, 16, 1, "palette");
    eight.palette->words = KeyWords(16, 5);
    const Image indexed = TimPicture(eight);
    // The table has 256 entries even though the palette row has only 16.
    ASSERT_EQ(indexed.colourTable().size(), 256u);
    EXPECT_EQ(indexed.colourTable()[15], WordToColor(eight.palette->words[15]).main);
    EXPECT_EQ(indexed.colourTable()[16], kBlack);
    EXPECT_EQ((std::vector<int>{indexed.indexRow(0)[0], indexed.indexRow(0)[1], indexed.indexRow(1)[0],
                                indexed.indexRow(1)[1]}),
              (std::vector<int>{0xFF, 0x01, 0x40, 0x80}));

    // Without a palette: the grey index image the gets write.
    eight.palette.reset();
    // With no palette the index values become grey levels in a full-colour image.
    const Image grey = TimPicture(eight);
    EXPECT_FALSE(grey.isIndexed8());
    EXPECT_EQ(grey.pixel(0, 0), GreyColour(0xFF));
    EXPECT_EQ(grey.pixel(1, 1), GreyColour(0x80));
}

TEST_F(TimFilesTest, APalettesOnlyTimPlacesItsPalettes) {
    // A 64 x 32 workspace, and a palettes-only file with a 16 x 3 palette at 16, 20 and a 0 x 0
    // image at 5, 5.
    Workspace pair = PairOfWords(64, 32, 3);
    std::vector<std::uint16_t> expected = WordsOf(pair);
    const std::string path = write("clut.tim", TimBytes(0, TimBlockBytes{16, 20, 16, 3, 0, 9}, TimBlockBytes{5, 5, 0, 0}));
    const std::vector<PlacedTim> placed = PlaceTimFiles(pair, {path});
    const std::vector<std::uint16_t> rows = KeyWords(48, 9);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 16; ++c) expected[static_cast<std::size_t>((20 + r) * 64 + 16 + c)] = rows[r * 16 + c];
    EXPECT_EQ(WordsOf(pair), expected);
    ASSERT_EQ(placed.size(), 1u);
    // The 0 x 0 image claims no position, while 20, 22 is in the third palette row.
    EXPECT_EQ(PlacedTimAt(placed, 5, 5), "");
    EXPECT_EQ(PlacedTimAt(placed, 20, 22), "clut.tim, palette 3");
    // As a picture: the colours of its rows.
    const Image picture = TimPicture(ReadTimFile(path));
    ASSERT_EQ(picture.width(), 16);
    ASSERT_EQ(picture.height(), 3);
    // Pixel 4, 2 is palette row 2, column 4, which is rows[2 * 16 + 4], that is rows[36].
    EXPECT_EQ(picture.pixel(4, 2), WordToColor(rows[36]).main);
}

TEST(TimPictureTest, ColourTimsGiveTheirColours) {
    Tim sixteen;
    sixteen.mode = TimMode::Colour16;
    sixteen.image = TimBlockAt(0, 0, 2, 1, "image");
    // 0x801F has the top bit and the five low bits set; 0x7C00 has the five bits below the top bit
    // set.
    sixteen.image.words = {0x801F, 0x7C00};
    const Image colours = TimPicture(sixteen);
    EXPECT_EQ(colours.pixel(0, 0), 0x0000FFu);  // red, the state bit not shown
    EXPECT_EQ(colours.pixel(1, 0), 0xFF0000u);  // blue

    Tim packed;
    packed.mode = TimMode::Colour24;
    packed.image = TimBlockAt(0, 0, 4, 1, "image");  // one whole pair of pixels, one word over
    packed.image.words = {0x2211, 0x1133, 0x3322, 0xFFFF};
    const Image pairs = TimPicture(packed);
    ASSERT_EQ(pairs.width(), 2);
    // Three words carry both 24-bit pixels, the fourth word is ignored, and the width is 2.
    const TrueColourPair ab = WordsToTrueColor(0x2211, 0x1133, 0x3322);
    EXPECT_EQ(pairs.pixel(0, 0), ab.a);
    EXPECT_EQ(pairs.pixel(1, 0), ab.b);
}

}  // namespace
}  // namespace hueloft
