// The words of a find written back where it found them, on disc images
// vcdxbuild builds in the run (Linux): rows back to back, and rows inside a
// TIM block wider than they are; into the image and into a patch that puts
// the same bytes there.

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <set>

#include "disc_builder.h"
#include "disc_image.h"
#include "failure.h"
#include "int_syntax.h"
#include "iso9660.h"
#include "ppf_image.h"
#include "test_files.h"
#include "tim_fixture.h"
#include "write_back.h"
#endif

namespace hueloft {
namespace {

#if !defined(_WIN32)
using Bytes = std::vector<std::uint8_t>;
using testing::Concat;
using testing::Noise;
using testing::PairOfWords;
using testing::PutLe;
using testing::ReadBytes;
using testing::WriteBytes;

constexpr int kPairW = 64, kPairH = 8;

RegionParameters Region(int x, int y, int w, int h) {
    RegionParameters p;
    p.imgX = x, p.imgY = y, p.w = w, p.h = h;
    return p;
}

// A 15-bit TIM of one image block, `w` x `h` words of noise with the rows
// at word (x, y): the header as the format notes lay it out.
Bytes TimHolding(const WordRows& rows, int w, int h, int x, int y) {
    Bytes out;
    PutLe(out, 0x10, 4);
    PutLe(out, 2, 4);
    PutLe(out, static_cast<std::uint32_t>(12 + 2 * w * h), 4);
    for (int v : {320, 0, w, h}) PutLe(out, static_cast<std::uint32_t>(v), 2);
    Bytes words = Noise(static_cast<std::size_t>(2 * w * h), 8);
    for (std::int64_t r = 0; r < rows.height; ++r)
        std::copy_n(rows.bytes.begin() + 2 * r * rows.width, 2 * rows.width,
                    words.begin() + 2 * ((y + r) * w + x));
    out.insert(out.end(), words.begin(), words.end());
    return out;
}

// The file as the console reads it off the disc.
Bytes FileOnDisc(const std::string& image, const std::string& path) {
    const std::unique_ptr<DiscImage> disc = DiscImage::Open(image);
    const std::vector<DiscFileEntry> files = ListDiscFiles(*disc);
    DiscFileSource source(*disc, FindDiscFile(*disc, files, path));
    Bytes out(static_cast<std::size_t>(source.size()));
    source.read(0, out.data(), out.size());
    return out;
}

TEST(WriteBack, TheWordsGoWhereTheFindFoundThemIntoTheImageOrAPatch) {
    testing::TempDir dir;
    const Workspace found = PairOfWords(kPairW, kPairH, 5);
    const Workspace edited = PairOfWords(kPairW, kPairH, 9);
    const FindTarget before = RegionTarget(found, Region(10, 2, 4, 3), TimMode::Colour16);
    const FindTarget after = RegionTarget(edited, Region(10, 2, 4, 3), TimMode::Colour16);
    // The rows back to back across the end of the file's first sector, then
    // inside a TIM 8 words wide at word 2 of its rows 1 to 3.
    const Bytes tim = TimHolding(before.rows, 8, 4, 2, 1);
    const Bytes file = Concat({Noise(2030, 1), before.rows.bytes, Noise(100, 2), tim, Noise(50, 3)});
    const std::uint64_t timAt = 2030 + 24 + 100;
    const auto image = testing::BuildDisc(dir, "game", {{"DATA/TEX.BIN", file}, {"README.TXT", Bytes(10, 'r')}});
    ASSERT_FALSE(image.bin.empty()) << "vcdxbuild failed";
    const Bytes bin = ReadBytes(image.bin);

    std::vector<FoundSpot> spots;
    FindInPaths({image.cue}, before, [](const std::string&) {}, [](const std::string& f) { ADD_FAILURE() << f; }, {},
                [&](const FoundSpot& spot) { spots.push_back(spot); });
    ASSERT_EQ(spots.size(), 2u);
    const struct {
        std::uint64_t offset, stride;
    } places[] = {{2030, 0}, {timAt + 20 + 2 * (8 + 2), 16}};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(spots[i].file, "DATA/TEX.BIN");
        EXPECT_EQ(spots[i].offset, places[i].offset);
        EXPECT_EQ(spots[i].rowStride, places[i].stride);
    }

    for (std::size_t i = 0; i < 2; ++i) {
        const std::uint64_t at = places[i].offset, stride = places[i].stride ? places[i].stride : 8;
        Bytes expected = file;
        std::set<std::uint64_t> sectors;
        for (std::int64_t r = 0; r < 3; ++r)
            for (std::size_t b = 0; b < 8; ++b) {
                expected[at + r * stride + b] = after.rows.bytes[r * 8 + b];
                sectors.insert((at + r * stride + b) / 2048);
            }
        WriteBytes(image.bin, bin);
        std::unique_ptr<DiscImage> disc = DiscImage::Open(image.cue);
        const std::string line = WriteBackWords(*disc, image.cue, WordsPlaceOf(*disc, spots[i]), after, {});
        EXPECT_EQ(line, image.cue + ": the 4 x 3 words at 10, 2 (24 bytes) now at DATA/TEX.BIN+" + OffsetText(at) +
                            " (" + std::to_string(sectors.size()) + (sectors.size() == 1 ? " sector" : " sectors") +
                            " written)");
        EXPECT_EQ(FileOnDisc(image.cue, "DATA/TEX.BIN"), expected) << i;
        const Bytes written = ReadBytes(image.bin);

        // A patch of the same change leaves the image alone and, applied,
        // gives the same bytes.
        WriteBytes(image.bin, bin);
        disc = DiscImage::Open(image.cue);
        const std::string ppf = dir.file("rows" + std::to_string(i) + ".ppf");
        const std::string patched =
            WriteBackWords(*disc, image.cue, WordsPlaceOf(*disc, spots[i]), after, {ppf, "rows", true});
        EXPECT_EQ(patched.rfind(image.cue + ": the 4 x 3 words at 10, 2 (24 bytes) now at DATA/TEX.BIN+" +
                                    OffsetText(at) + " into " + ppf + " (",
                                0),
                  0u)
            << patched;
        EXPECT_TRUE(ReadBytes(image.bin) == bin);
        disc.reset();
        ApplyPpf(image.bin, 2352, ppf, false, [](const std::string& w) { ADD_FAILURE() << w; });
        EXPECT_TRUE(ReadBytes(image.bin) == written) << i;
    }

    // Rows that would run past the file's end are refused, nothing written.
    WriteBytes(image.bin, bin);
    const std::unique_ptr<DiscImage> disc = DiscImage::Open(image.cue);
    const FoundSpot end{"README.TXT", 2, 0};
    try {
        WriteBackWords(*disc, image.cue, WordsPlaceOf(*disc, end), after, {});
        ADD_FAILURE() << "written past the end";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()),
                  image.cue + ": 24 bytes at 0x00000002 go past the end of README.TXT (10 bytes)");
    }
    EXPECT_TRUE(ReadBytes(image.bin) == bin);
}
#endif

}  // namespace
}  // namespace hueloft
