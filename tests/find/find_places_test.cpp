// What a find looks for in the pair, and the lines it prints for files,
// folders and (on Linux, where vcdxbuild makes them) disc images.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "failure.h"
#include "find_places.h"
#include "int_syntax.h"
#include "test_files.h"
#include "tim_fixture.h"
#if !defined(_WIN32)
#include "disc_builder.h"
#include "disc_image.h"
#include "iso9660.h"
#endif

namespace hueloft {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Noise;
using testing::Concat;
using testing::KeyWords;
using testing::PairOfWords;
using testing::TimBlockBytes;
using testing::TimBytes;
using testing::WriteBytes;

// The key from which both PairOfWords and KeyWords derive the pair's words. PairBytes recomputes
// the expected bytes with this key and the same 320 x 32 size, so the two must stay in step.
constexpr unsigned kKey = 5;
constexpr int kPairW = 320, kPairH = 32;

// The pair's w x h words at (x, y), little-endian, row after row.
Bytes PairBytes(int x, int y, int w, int h) {
    // Rebuilds every word of the pair on each call and then picks the region. For example, the
    // word at (10, 4) is index 4 * 320 + 10 = 1290. There is no bounds check, so callers keep x +
    // w <= 320 and y + h <= 32.
    const std::vector<std::uint16_t> words = KeyWords(std::size_t(kPairW) * kPairH, kKey);
    Bytes out;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            out.push_back(static_cast<std::uint8_t>(words[std::size_t(y + r) * kPairW + x + c]));
            out.push_back(static_cast<std::uint8_t>(words[std::size_t(y + r) * kPairW + x + c] >> 8));
        }
    return out;
}

// palX and palY default to 0 and matter only to PaletteTarget; region targets take imgX, imgY, w
// and h.
RegionParameters Region(int x, int y, int w, int h, int palX = 0, int palY = 0) {
    RegionParameters p;
    p.imgX = x, p.imgY = y, p.w = w, p.h = h, p.palX = palX, p.palY = palY;
    return p;
}

// In the 24-bit case, a region 8 words wide comes back as 6 words, the largest whole number of
// 3-word groups. The palette cases ignore the region's 1 x 1 size: the mode alone sets the line's
// length, 16 words for 4-bit and 256 for 8-bit.
TEST(FindPlaces, TargetsTakeTheWordsAsTheGetsDo) {
    const Workspace images = PairOfWords(kPairW, kPairH, kKey);
    const struct {
        TimMode mode;
        bool palette;
        RegionParameters p;
        Bytes bytes;
        std::int64_t w, h;
        std::string what;
    } cases[] = {
        {TimMode::Index4, false, Region(10, 4, 16, 8), PairBytes(10, 4, 16, 8), 16, 8, "the 16 x 8 words at 10, 4"},
        {TimMode::Index8, false, Region(0, 0, 5, 3), PairBytes(0, 0, 5, 3), 5, 3, "the 5 x 3 words at 0, 0"},
        {TimMode::Colour16, false, Region(300, 30, 20, 2), PairBytes(300, 30, 20, 2), 20, 2,
         "the 20 x 2 words at 300, 30"},
        // 24 bit: whole groups of three words, as img-get24 reads them.
        {TimMode::Colour24, false, Region(3, 1, 8, 2), PairBytes(3, 1, 6, 2), 6, 2, "the 6 x 2 words at 3, 1"},
        {TimMode::Index4, true, Region(0, 0, 1, 1, 7, 9), PairBytes(7, 9, 16, 1), 16, 1,
         "the palette line's 16 words at 7, 9"},
        {TimMode::Index8, true, Region(0, 0, 1, 1, 64, 31), PairBytes(64, 31, 256, 1), 256, 1,
         "the palette line's 256 words at 64, 31"},
    };
    // Each case checks the bytes, width and height of the target's rows, and the exact text it
    // names itself by.
    for (const auto& c : cases) {
        const FindTarget t = c.palette ? PaletteTarget(images, c.p, c.mode) : RegionTarget(images, c.p, c.mode);
        EXPECT_EQ(t.rows.bytes, c.bytes) << c.what;
        EXPECT_EQ(t.rows.width, c.w) << c.what;
        EXPECT_EQ(t.rows.height, c.h) << c.what;
        EXPECT_EQ(t.what, c.what);
    }

    // Each case exceeds one limit. 310 + 11 = 321 passes the 320-word edge, and -1 lies before it.
    // A width of 2 holds no whole 24-bit group. A height of 0 is empty. 100 + 256 = 356 runs a
    // 256-word palette line past the edge.
    const struct {
        TimMode mode;
        bool palette;
        RegionParameters p;
        std::string why;
    } refused[] = {
        {TimMode::Colour16, false, Region(310, 0, 11, 2),
         "the 11 x 2 words at 310, 0 reach past the pair's edges (320 x 32 words): nothing to look for"},
        {TimMode::Colour16, false, Region(-1, 0, 2, 2),
         "the 2 x 2 words at -1, 0 reach past the pair's edges (320 x 32 words): nothing to look for"},
        {TimMode::Colour24, false, Region(0, 0, 2, 4),
         "the region is 2 x 4 words (24 bit takes 3 words a group): nothing to look for"},
        {TimMode::Index4, false, Region(0, 0, 3, 0), "the region is 3 x 0 words: nothing to look for"},
        {TimMode::Index8, true, Region(0, 0, 1, 1, 100, 0),
         "the palette line's 256 words at 100, 0 reach past the pair's edges (320 x 32 words): nothing to look for"},
    };
    for (const auto& c : refused) {
        try {
            // The target must throw Failure. If it returns, the case fails as "taken", and the
            // message must match the expected text exactly.
            c.palette ? PaletteTarget(images, c.p, c.mode) : RegionTarget(images, c.p, c.mode);
            ADD_FAILURE() << "taken: " << c.why;
        } catch (const Failure& e) {
            EXPECT_EQ(std::string(e.what()), c.why);
        }
    }
}

struct Found {
    std::vector<std::string> lines, failures;
    FindReport report;
};

// Both callbacks append in call order, so a test can compare the printed lines and the failures as
// sequences.
Found FindIn(const std::vector<std::string>& paths, const FindTarget& target) {
    Found f;
    f.report = FindInPaths(
        paths, target, [&](const std::string& line) { f.lines.push_back(line); },
        [&](const std::string& failure) { f.failures.push_back(failure); });
    return f;
}

TEST(FindPlaces, FilesAndFoldersLineByLine) {
    testing::TempDir dir;
    const Workspace images = PairOfWords(kPairW, kPairH, kKey);
    const FindTarget target = RegionTarget(images, Region(10, 4, 16, 8), TimMode::Index4);
    // The rows back to back; a TIM of the pair's first 64 columns holds them
    // at word 10, row 4 of its image block.
    const Bytes rows = PairBytes(10, 4, 16, 8);
    Bytes block;
    // A 4-bit TIM with a 16 x 1 palette block and a 64 x 32 image block. Its bytes are the 8-byte
    // file header, then the palette block (12-byte header plus 32 bytes), then the 12-byte image
    // block header, which is 8 + 44 + 12 bytes before the image words.
    const Bytes tim = TimBytes(0, TimBlockBytes{0, 480, 16, 1, 0, 3}, TimBlockBytes{0, 0, 64, 32, 0, 0});
    // TimBlockBytes with key 0 holds 0, 1, 2 ...; the pair's words go in instead.
    Bytes timOfPair(tim.begin(), tim.begin() + 8 + 44 + 12);
    const Bytes pairWords = PairBytes(0, 0, 64, 32);
    timOfPair.insert(timOfPair.end(), pairWords.begin(), pairWords.end());
    // 777 noise bytes put the rows at offset 777, which is 0x309 in the first expected line.
    WriteBytes(dir.file("rows.dat"), Concat({Noise(777, 1), rows}));
    std::filesystem::create_directories(dir.path() / "tree" / "sub");
    // The TIM starts 10 bytes in. Word (10, 4) of its 64-wide block lies at 10 + 64 + 2 * (4 * 64
    // + 10) = 606.
    WriteBytes(dir.file("tree/sub/b.tim"), Concat({Noise(10, 2), timOfPair}));
    WriteBytes(dir.file("tree/a.dat"), Noise(5000, 3));
    // The two copies of the 256-byte rows give places at 0 and 0x100.
    WriteBytes(dir.file("tree/c.dat"), Concat({rows, rows}));

    // The missing path gives one failure and sets report.failed, yet the other paths are still
    // searched. files counts the four files read (rows.dat, a.dat, b.tim and c.dat), not the
    // missing one.
    const Found f = FindIn({dir.file("rows.dat"), dir.file("missing.dat"), dir.file("tree")}, target);
    // A folder's files as the walk names them, with the system's separators.
    const std::filesystem::path tree = std::filesystem::u8path(dir.file("tree"));
    const std::string b = (tree / "sub" / "b.tim").u8string(), c = (tree / "c.dat").u8string();
    const std::string timAt = OffsetText(10);
    EXPECT_EQ(f.lines, (std::vector<std::string>{
                           dir.file("rows.dat") + " + 0x00000309: rows of 16 words back to back",
                           c + " + 0x00000000: rows of 16 words back to back",
                           c + " + 0x00000100: rows of 16 words back to back",
                           b + " + " + OffsetText(10 + 8 + 44 + 12 + 2 * (4 * 64 + 10)) + ": in the 4-bit TIM at " + b +
                               " + " + timAt + ", word 10, row 4 of its image block (64 x 32 words at 0, 0)",
                       }));
    ASSERT_EQ(f.failures.size(), 1u);
    EXPECT_EQ(f.failures[0].rfind(dir.file("missing.dat") + ": ", 0), 0u) << f.failures[0];
    EXPECT_TRUE(f.report.failed);
    EXPECT_EQ(f.report.places, 4u);
    EXPECT_EQ(f.report.files, 4u);
    EXPECT_EQ(FindSummary(f.report, target), "");

    // Not found: one line naming what and how much was searched.
    const FindTarget palette = PaletteTarget(images, Region(0, 0, 1, 1, 100, 20), TimMode::Index4);
    // The summary's byte total is the sum of the two files' sizes: 5000 + 777 + 256.
    const Found none = FindIn({dir.file("tree/a.dat"), dir.file("rows.dat")}, palette);
    EXPECT_TRUE(none.lines.empty());
    EXPECT_FALSE(none.report.failed);
    EXPECT_EQ(FindSummary(none.report, palette),
              "not found: no file searched holds the palette line's 16 words at 100, 20 (2 files, " +
                  std::to_string(5000 + 777 + rows.size()) + " bytes)");

    // Past the limit, one line says there are more.
    Bytes many;
    // One more copy than the limit, so exactly kMaxFoundPlaces lines print and report.more is set.
    // The summary text expects that limit to be 100.
    for (std::size_t i = 0; i <= kMaxFoundPlaces; ++i) many = Concat({many, rows});
    WriteBytes(dir.file("many.dat"), many);
    const Found lots = FindIn({dir.file("many.dat")}, target);
    EXPECT_EQ(lots.lines.size(), kMaxFoundPlaces);
    EXPECT_TRUE(lots.report.more);
    EXPECT_EQ(FindSummary(lots.report, target), "more places than these 100: a larger region tells them apart");
}

#if !defined(_WIN32)
TEST(FindPlaces, ADiscIsSearchedFileByFileAsTheConsoleReadsIt) {
    testing::TempDir dir;
    const Workspace images = PairOfWords(kPairW, kPairH, kKey);
    const FindTarget target = RegionTarget(images, Region(10, 4, 16, 8), TimMode::Colour16);
    const Bytes rows = PairBytes(10, 4, 16, 8);
    // The rows start 40 bytes before the end of the file's first sector:
    // on the image, a sector's checks and the next one's header cut them.
    const Bytes file = Concat({Noise(2008, 4), rows, Noise(300, 5)});
    const auto image = testing::BuildDisc(dir, "game", {{"DATA/TEX.BIN", file}, {"README.TXT", Bytes(10, 'r')}});
    // BuildDisc leaves bin empty when vcdxbuild fails.
    ASSERT_FALSE(image.bin.empty()) << "vcdxbuild failed";
    std::uint32_t first = 0;
    for (const DiscFileEntry& e : ListDiscFiles(*DiscImage::Open(image.cue)))
        if (e.path == "DATA/TEX.BIN") first = e.firstSector;
    // A first sector of 0 means the listing had no DATA/TEX.BIN.
    ASSERT_NE(first, 0u);
    // Each raw sector is 2352 bytes, and its 2048 data bytes begin 24 bytes in, after the sync,
    // header and subheader. The rows are 2008 data bytes into the file's first sector.
    const std::uint64_t place = std::uint64_t{first} * 2352 + 24 + 2008;
    // Opening the cue sheet or the bin directly must give the same line. It carries the offset
    // within the file (0x7D8 = 2008) and the offset in the image.
    for (const std::string& path : {image.cue, image.bin}) {
        const Found f = FindIn({path}, target);
        EXPECT_EQ(f.lines, std::vector<std::string>{path + ": DATA/TEX.BIN + 0x000007D8 (image " + OffsetText(place) +
                                                    "): rows of 16 words back to back"});
        EXPECT_TRUE(f.failures.empty());
    }
    // In the image's bytes themselves the rows are cut apart.
    const Bytes bin = testing::ReadBytes(image.bin);
    // The raw bytes hold no unbroken copy of the rows, so the match above can only come from
    // reading the file's data sector by sector.
    EXPECT_EQ(std::search(bin.begin(), bin.end(), rows.begin(), rows.end()), bin.end());
}
#endif

}  // namespace
}  // namespace hueloft
