#include "tim_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tim_fixture.h"

namespace hueloft {
namespace {

using testing::TimBlockBytes;
using testing::TimBytes;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kPiece = kTimScanPiece;  // the first piece ends here; the next start 7 bytes before their end

Bytes Junk(std::size_t n, unsigned key) {
    std::mt19937 rng(key);
    Bytes bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    return bytes;
}

// A file put together from pieces; records where each TIM went.
struct Layout {
    Bytes bytes;
    std::vector<std::uint64_t> tims;
    Layout& junk(std::size_t n, unsigned key = 1) { return add(Junk(n, key)); }
    Layout& zeros(std::size_t n) { return add(Bytes(n, 0)); }
    Layout& add(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    Layout& tim(const Bytes& b) {
        tims.push_back(bytes.size());
        return add(b);
    }
    Layout& upTo(std::size_t offset) { return zeros(offset - bytes.size()); }
};

// Reads through to memory and remembers every read.
class RecordingSource final : public ByteSource {
public:
    explicit RecordingSource(const Bytes& bytes) : inner_(bytes.data(), bytes.size()) {}
    std::uint64_t size() const override { return inner_.size(); }
    std::size_t read(std::uint64_t offset, void* dst, std::size_t n) override {
        reads.push_back({offset, n});
        return inner_.read(offset, dst, n);
    }
    std::vector<std::pair<std::uint64_t, std::size_t>> reads;

private:
    MemorySource inner_;
};

std::vector<std::uint64_t> Scan(const Bytes& bytes) {
    MemorySource source(bytes.data(), bytes.size());
    std::vector<std::uint64_t> found;
    ScanForTims(source, [&](std::uint64_t offset, const Tim& tim) {
        found.push_back(offset);
        EXPECT_TRUE(tim.image.words.empty());  // headers only
        EXPECT_LE(offset + tim.size(), bytes.size());
    });
    return found;
}

TEST(TimScanTest, FindsEveryTimWhereverItLies) {
    const Bytes small = TimBytes(0, TimBlockBytes{0, 480, 16, 1}, TimBlockBytes{512, 0, 4, 4});
    const Bytes padded = TimBytes(1, TimBlockBytes{0, 481, 256, 1, 2}, TimBlockBytes{0, 0, 8, 8, 2});
    const Bytes colour = TimBytes(2, std::nullopt, TimBlockBytes{10, 10, 30, 20});
    // Its palette alone is a whole piece: the image block header lies in the next.
    const Bytes huge = TimBytes(1, TimBlockBytes{0, 0, 1024, 512}, TimBlockBytes{0, 0, 3, 3});
    // Looks like a TIM's start but is none: a header, then a block that does not fit.
    const Bytes fake = {0x10, 0, 0, 0, 0x08, 0, 0, 0, 0xFF, 0xFF, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    Bytes cutShort = small;
    cutShort.pop_back();
    // Real files' quirks: an image length that says anything, flag bits the
    // console ignores, palettes without an image, places past 1024 x 512.
    const Bytes font = TimBytes(0, TimBlockBytes{0, 480, 16, 1}, TimBlockBytes{960, 0, 32, 32, 0, 3, 28});
    const Bytes texture = TimBytes(2, std::nullopt, TimBlockBytes{640, 0, 128, 64, 0, 4, 268});
    const Bytes flagged = TimBytes(1, TimBlockBytes{0, 500, 256, 1}, TimBlockBytes{320, 0, 8, 4}, 0x0028F600);
    const Bytes palettes = TimBytes(1, TimBlockBytes{0, 480, 256, 4}, TimBlockBytes{0, 0, 0, 0});
    const Bytes past = TimBytes(2, std::nullopt, TimBlockBytes{1016, 508, 16, 8});
    // The tag, then nothing a TIM's header must hold: unknown flag bits, no
    // palette, a length that does not count the words. Chance makes these.
    const Bytes chance = {0x10, 0, 0, 0, 0x34, 0x12, 0, 0, 0x99, 0, 0, 0, 1, 0, 1, 0, 2, 0, 1, 0, 0xAA, 0xBB, 0xCC, 0xDD};
    // A TIM's words that hold another TIM: the search goes on behind the outer one.
    Bytes outer = TimBytes(2, std::nullopt, TimBlockBytes{0, 0, static_cast<std::uint16_t>(small.size() / 2), 1});
    std::copy(small.begin(), small.end(), outer.begin() + 20);

    struct Case {
        const char* name;
        Layout layout;
    };
    const Case cases[] = {
        {"empty", Layout{}},
        {"a TIM alone", Layout{}.tim(small)},
        {"between other bytes, unaligned", Layout{}.junk(1001).tim(small).junk(3, 2).tim(padded).junk(77, 3).tim(colour).junk(5)},
        {"back to back", Layout{}.tim(colour).tim(small).tim(colour)},
        {"across the piece boundary", Layout{}.junk(kPiece - 100).tim(colour).junk(10)},
        {"header in the last bytes of a piece", Layout{}.junk(kPiece - 3).tim(small).junk(10)},
        {"header just after a piece", Layout{}.junk(kPiece - 7).tim(small)},
        {"image block in the next piece", Layout{}.junk(50).tim(huge).junk(10).tim(small)},
        {"false starts", Layout{}.add(fake).add(fake).tim(small).add(fake)},
        {"cut short at the end", Layout{}.tim(small).add(cutShort)},
        {"a TIM inside another", Layout{}.tim(outer).tim(small)},
        {"zeros", Layout{}.zeros(3 * kMiB + 5).tim(small).zeros(kMiB)},
        {"real files' quirks", Layout{}.junk(333).tim(font).junk(5, 4).tim(texture).tim(flagged).junk(17, 5).tim(palettes).tim(past).junk(9, 6)},
        {"quirks across the piece boundary", Layout{}.junk(kPiece - 20).tim(font).junk(kPiece - 4, 7).tim(palettes).junk(3, 8)},
        {"chance passed over", Layout{}.add(chance).junk(40).add(chance).tim(flagged).add(chance)},
        {"several pieces", Layout{}.junk(2 * kMiB + 11).tim(padded).junk(kMiB).tim(huge).upTo(5 * kMiB).tim(small)},
    };
    for (const Case& c : cases) EXPECT_EQ(Scan(c.layout.bytes), c.layout.tims) << c.name;
}

TEST(TimScanTest, ReadsFrontToBackInBoundedPiecesAndTellsItsProgress) {
    Layout layout;
    layout.junk(3 * kMiB + 123).tim(TimBytes(2, std::nullopt, TimBlockBytes{0, 0, 8, 8})).junk(kMiB / 2);
    RecordingSource source(layout.bytes);
    std::vector<std::uint64_t> done;
    std::uint64_t totalSeen = 0;
    int found = 0;
    ScanForTims(
        source, [&](std::uint64_t, const Tim&) { ++found; },
        [&](std::uint64_t d, std::uint64_t total) {
            done.push_back(d);
            totalSeen = total;
        });
    EXPECT_EQ(found, 1);
    std::uint64_t largeReads = 0, lastStart = 0;
    for (const auto& [offset, n] : source.reads) {
        EXPECT_LE(n, kPiece);
        if (n <= kTimBlockHeaderBytes) continue;  // a header looked at out of turn
        EXPECT_GE(offset, lastStart);
        lastStart = offset;
        largeReads += n;
    }
    // Each byte is read about once (pieces overlap by 7 bytes).
    EXPECT_GE(largeReads, source.size());
    EXPECT_LE(largeReads, source.size() + 7 * source.reads.size());
    ASSERT_FALSE(done.empty());
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(done.back(), source.size());
    EXPECT_EQ(totalSeen, source.size());
}

}  // namespace
}  // namespace hueloft
