// SearchWordRows over files built by hand: rows back to back, inside TIMs
// made from the format's notes, across the search's pieces.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "test_files.h"
#include "tim_fixture.h"
#include "word_search.h"

namespace hueloft {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Noise;
using testing::Concat;
using testing::KeyWords;
using testing::TimBlockBytes;
using testing::TimBytes;

// The w x h words at (x, y) of a block of KeyWords(bw * bh, key), as the
// fixture's TIM blocks hold them.
WordRows PartOf(unsigned key, int bw, int bh, int x, int y, int w, int h) {
    const std::vector<std::uint16_t> words = KeyWords(std::size_t(bw) * bh, key);
    WordRows rows{w, h, {}};
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const std::uint16_t word = words[std::size_t(y + r) * bw + x + c];
            rows.bytes.push_back(static_cast<std::uint8_t>(word));
            rows.bytes.push_back(static_cast<std::uint8_t>(word >> 8));
        }
    return rows;
}

struct Seen {
    std::uint64_t offset;
    bool inTim;
    std::uint64_t timOffset;
    bool palette;
    std::int64_t x, y;
    bool operator==(const Seen& o) const {
        return offset == o.offset && inTim == o.inTim && timOffset == o.timOffset && palette == o.palette && x == o.x &&
               y == o.y;
    }
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{" << s.offset << (s.inTim ? " tim " + std::to_string(s.timOffset) : std::string()) << " "
               << (s.palette ? "palette " : "") << s.x << ", " << s.y << "}";
}

Seen BackToBack(std::uint64_t offset) { return {offset, false, 0, false, 0, 0}; }

// A place in the TIM at `tim` whose palette block (when `palette`, else its
// image block) starts `blockAt` bytes in and is bw words wide.
Seen InTim(std::uint64_t tim, std::uint64_t blockAt, int bw, bool palette, int x, int y) {
    return {tim + blockAt + 12 + 2 * (std::uint64_t(y) * bw + x), true, tim, palette, x, y};
}

// Counts what is read, to see the search read the source once.
class CountingSource final : public ByteSource {
public:
    explicit CountingSource(const Bytes& bytes) : memory_(bytes.data(), bytes.size()) {}
    std::uint64_t size() const override { return memory_.size(); }
    std::size_t read(std::uint64_t offset, void* dst, std::size_t n) override {
        const std::size_t got = memory_.read(offset, dst, n);
        read_ += got;
        return got;
    }
    std::uint64_t bytesRead() const { return read_; }

private:
    MemorySource memory_;
    std::uint64_t read_ = 0;
};

std::vector<Seen> Find(const Bytes& file, const WordRows& rows, std::size_t limit = 100, bool* more = nullptr) {
    MemorySource source(file.data(), file.size());
    std::vector<Seen> seen;
    const bool left = SearchWordRows(source, rows, limit, [&](const WordPlace& p) {
        if (p.tim)
            seen.push_back({p.offset, true, p.tim->offset, p.tim->palette, p.tim->x, p.tim->y});
        else
            seen.push_back(BackToBack(p.offset));
    });
    if (more) *more = left;
    return seen;
}

TEST(WordSearch, FindsRowsBackToBackAndInsideTims) {
    const std::size_t piece = kWordSearchPiece;
    // A 16-bit TIM of 40 x 30 words; a 12 x 6 part of it at 5, 7.
    const Bytes tim40 = TimBytes(2, std::nullopt, TimBlockBytes{0, 0, 40, 30, 0, 9});
    const WordRows part = PartOf(9, 40, 30, 5, 7, 12, 6);
    WordRows changed = part;
    changed.bytes[2 * (3 * 12 + 4)] ^= 1;
    // The block's words without a TIM header: rows at a stride of 40 words.
    const Bytes bare(tim40.begin() + 20, tim40.end());
    // A TIM as wide as the rows: back to back and inside it, one place.
    const Bytes tim12 = TimBytes(2, std::nullopt, TimBlockBytes{100, 0, 12, 10, 0, 11});
    // A 4-bit TIM with 4 palettes of 16 words; its third row.
    const Bytes clut = TimBytes(0, TimBlockBytes{0, 480, 16, 4, 0, 13}, TimBlockBytes{0, 0, 8, 8, 0, 14});
    // A TIM over several pieces; a part near its end.
    const Bytes wide = TimBytes(2, std::nullopt, TimBlockBytes{0, 0, 1024, 200, 0, 15});
    const WordRows rows16 = PartOf(7, 16, 8, 0, 0, 16, 8);
    const Bytes rows16Bytes = rows16.bytes;

    const struct Case {
        const char* name;
        Bytes file;
        WordRows rows;
        std::vector<Seen> places;
    } cases[] = {
        {"back to back at an odd offset", Concat({Noise(1001, 1), rows16Bytes, Noise(500, 2)}), rows16,
         {BackToBack(1001)}},
        {"inside a TIM's image block", Concat({Noise(333, 3), tim40, Noise(77, 4)}), part,
         {InTim(333, 8, 40, false, 5, 7)}},
        {"a word differs", Concat({Noise(333, 3), tim40, Noise(77, 4)}), changed, {}},
        {"at another stride with no TIM around", Concat({Noise(333, 3), bare}), part, {}},
        {"a TIM as wide as the rows", Concat({Noise(64, 5), tim12}), PartOf(11, 12, 10, 0, 2, 12, 5),
         {InTim(64, 8, 12, false, 0, 2)}},
        {"a palette row", Concat({Noise(10, 6), clut}), PartOf(13, 16, 4, 0, 2, 16, 1),
         {InTim(10, 8, 16, true, 0, 2)}},
        {"across two pieces", Concat({Noise(piece - 5, 7), rows16Bytes, Noise(10, 8)}), rows16,
         {BackToBack(piece - 5)}},
        {"near the end of a TIM over several pieces", Concat({Noise(100000, 9), wide, Noise(3000, 10)}),
         PartOf(15, 1024, 200, 1000, 190, 20, 8), {InTim(100000, 8, 1024, false, 1000, 190)}},
        {"twice, in order", Concat({rows16Bytes, Noise(3, 11), tim40, rows16Bytes}), rows16,
         {BackToBack(0), BackToBack(256 + 3 + tim40.size())}},
    };
    for (const Case& c : cases) EXPECT_EQ(Find(c.file, c.rows), c.places) << c.name;
}

TEST(WordSearch, AgreesWithAByteByByteSearch) {
    // Rows planted at random offsets (odd ones, overlapping ones, ones across
    // the pieces) in bytes that hold their first and last bytes often.
    std::mt19937 rng(41);
    const WordRows rows{3, 2, {7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 7, 0}};
    Bytes file(3 * kWordSearchPiece + 777);
    for (std::uint8_t& b : file) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? 7 : rng() % 2 ? 0 : rng());
    for (int i = 0; i < 300; ++i) {
        const std::size_t at = i < 6 ? kWordSearchPiece * (1 + i / 2) - 1 - i % 2 * 5 : rng() % (file.size() - 12);
        std::copy(rows.bytes.begin(), rows.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    }
    std::vector<Seen> expected;
    for (std::size_t at = 0; at + rows.bytes.size() <= file.size(); ++at)
        if (std::equal(rows.bytes.begin(), rows.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at)))
            expected.push_back(BackToBack(at));
    ASSERT_GT(expected.size(), 200u);
    EXPECT_EQ(Find(file, rows, 1000), expected);
}

TEST(WordSearch, HearsTheFirstPlacesUpToTheLimit) {
    const WordRows rows = PartOf(21, 4, 2, 0, 0, 4, 2);
    Bytes file;
    for (unsigned i = 0; i < 5; ++i) file = Concat({file, Noise(17, i), rows.bytes});
    bool more = false;
    const std::vector<Seen> three = Find(file, rows, 3, &more);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_TRUE(more);
    EXPECT_EQ(three[2], BackToBack(3 * 17 + 2 * 16));
    EXPECT_EQ(Find(file, rows, 5, &more).size(), 5u);
    EXPECT_FALSE(more);
    // Words that are all one value, in a file of that value: the limit ends
    // it at once.
    const WordRows zeros{8, 8, Bytes(128, 0)};
    EXPECT_EQ(Find(Bytes(3 << 20, 0), zeros, 10, &more).size(), 10u);
    EXPECT_TRUE(more);
}

TEST(WordSearch, ReadsTheSourceOnceFrontToBack) {
    const WordRows rows = PartOf(31, 64, 64, 0, 0, 64, 64);  // 8 KiB of rows
    const Bytes file = Concat({Noise(5 << 20, 32), rows.bytes, Noise(12345, 33)});
    CountingSource source(file);
    std::uint64_t lastDone = 0, total = 0;
    std::size_t found = 0;
    SearchWordRows(source, rows, 100, [&](const WordPlace& p) { found += p.offset == (5u << 20); },
                   [&](std::uint64_t done, std::uint64_t all) {
                       EXPECT_GE(done, lastDone);
                       lastDone = done;
                       total = all;
                   });
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(lastDone, file.size());
    EXPECT_EQ(total, file.size());
    // The overlap of the pieces is kept, not read again.
    EXPECT_EQ(source.bytesRead(), file.size());
}

}  // namespace
}  // namespace hueloft
