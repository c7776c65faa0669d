/*
 * Checks the fixed 256-colour halftone table and that NearestHalftoneIndex returns the same entry
 * as a plain search over every entry.
 */
#include "halftone.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace hueloft {
namespace {

// Gives the reference answer as the squared RGB distance to each of the 256 entries, with red in
// the low byte; the strict less-than keeps the lowest index on a tie, so the lookup under test
// must break ties the same way.
int BruteNearest(Colour c) {
    const auto& pal = HalftonePalette();
    int best = 0;
    long bestD = -1;
    for (int i = 0; i < 256; ++i) {
        long dr = static_cast<long>(c & 0xFF) - (pal[i] & 0xFF);
        long dg = static_cast<long>((c >> 8) & 0xFF) - ((pal[i] >> 8) & 0xFF);
        long db = static_cast<long>((c >> 16) & 0xFF) - ((pal[i] >> 16) & 0xFF);
        long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

TEST(HalftoneTest, PaletteHoldsBlackWhiteAndDistinctColours) {
    const auto& pal = HalftonePalette();
    EXPECT_EQ(pal[0], 0x000000u);
    EXPECT_EQ(pal[215], 0xFFFFFFu);
    std::set<Colour> distinct(pal.begin(), pal.end());
    EXPECT_EQ(distinct.size(), 256u);
    for (Colour c : pal) EXPECT_EQ(c >> 24, 0u);
}

TEST(HalftoneTest, NearestMatchesExhaustiveSearch) {
    // Every grey, every palette colour, and many random colours.
    for (int v = 0; v < 256; ++v) {
        // Multiplying by 0x010101 copies v into all three channels, e.g. v = 0x40 gives 0x404040.
        Colour g = static_cast<Colour>(v) * 0x010101u;
        ASSERT_EQ(NearestHalftoneIndex(g), BruteNearest(g)) << v;
    }
    for (Colour c : HalftonePalette()) ASSERT_EQ(HalftonePalette()[NearestHalftoneIndex(c)], c);
    // The seed is fixed, so a failing colour comes back on every run.
    std::mt19937 rng(12345);
    for (int i = 0; i < 200000; ++i) {
        Colour c = rng() & 0xFFFFFFu;
        ASSERT_EQ(NearestHalftoneIndex(c), BruteNearest(c)) << std::hex << c;
    }
}

}  // namespace
}  // namespace hueloft
