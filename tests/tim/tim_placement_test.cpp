/*
 * Tests cutting a TIM's image and palette words out of a main and state picture pair, and placing
 * them back. CutTim fills each block's words from the pair at the block's own coordinates, and
 * PlaceTim writes them back there or wherever the overrides say. Words that fall outside the pair
 * are skipped on a place and read as 0x7FFF on a cut. The last test checks TimBlockAt's range
 * checks and the field-named messages its TimError carries.
 */
#include "tim_placement.h"

#include <gtest/gtest.h>

#include "tim_fixture.h"

namespace hueloft {
namespace {

using testing::KeyWords;
using testing::PairOfWords;
using testing::WordsOf;

// Builds a w × h block at (x, y) whose words come from KeyWords, so a different key gives
// different words to place; the count is multiplied as std::size_t.
TimBlock Block(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h, unsigned key) {
    TimBlock b = TimBlockAt(x, y, w, h, "image");
    b.words = KeyWords(std::size_t{w} * h, key);
    return b;
}

TEST(TimPlacementTest, ACutPutBackLeavesThePairAsItWas) {
    // Every word, state bits included, for every mode and with palette rows.
    for (TimMode mode : {TimMode::Index4, TimMode::Index8, TimMode::Colour16, TimMode::Colour24}) {
        Workspace pair = PairOfWords(64, 32, 11);
        const std::vector<std::uint16_t> before = WordsOf(pair);
        Tim tim;
        tim.mode = mode;
        tim.image = TimBlockAt(5, 3, 20, 9, "image");
        tim.palette = TimBlockAt(0, 30, 16, 2, "palette");
        // The cut runs for each of the four modes, yet each block is expected to hold one pair
        // word per block word, read row by row from its coordinates.
        CutTim(pair.mainPicture, pair.statePicture, tim);
        // 20 × 9 = 180 words; word 0 comes from row 3, column 5 of the 64-wide pair, which is
        // before[3 * 64 + 5].
        ASSERT_EQ(tim.image.words.size(), 180u);
        EXPECT_EQ(tim.image.words[0], before[3 * 64 + 5]);
        // Palette word 16 + 15 is row 1, column 15 of the 16-wide palette at (0, 30), so it comes
        // from pair row 31, column 15.
        EXPECT_EQ(tim.palette->words[16 + 15], before[31 * 64 + 15]);
        // Over other words first, so that the put really writes them.
        Workspace other = PairOfWords(64, 32, 12);
        PlaceTim(other.mainPicture, other.statePicture, tim);
        PlaceTim(pair.mainPicture, pair.statePicture, tim);
        // Although the same TIM was placed into another pair first, placing it back restores every
        // word of this pair, so a place writes the cut words unchanged.
        EXPECT_EQ(WordsOf(pair), before) << TimModeName(mode);
        const std::vector<std::uint16_t> placed = WordsOf(other);
        // Only the image's 20 × 9 region of the other pair is compared, since the rest of that
        // pair keeps its own words.
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 20; ++c)
                EXPECT_EQ(placed[(3 + r) * 64 + 5 + c], before[(3 + r) * 64 + 5 + c]) << r << "," << c;
    }
}

TEST(TimPlacementTest, PlacesAtItsOwnCoordinatesOrTheOverrides) {
    Tim tim;
    tim.image = Block(2, 1, 3, 2, 1);
    tim.palette = Block(4, 5, 4, 3, 2);
    struct Case {
        const char* name;
        TimPlaceOverrides at;
        std::int64_t x, y, palX, palY;
    };
    // Each override replaces only its own coordinate, and unset ones fall back to the block's: "x
    // only" moves the image to x 7 and keeps its y of 1.
    const Case cases[] = {
        {"own", {}, 2, 1, 4, 5},
        {"x and y", {10, 0, std::nullopt, std::nullopt}, 10, 0, 4, 5},
        {"x only", {7, std::nullopt, std::nullopt, std::nullopt}, 7, 1, 4, 5},
        {"palette only", {std::nullopt, std::nullopt, 0, 12}, 2, 1, 0, 12},
        {"all", {12, 13, 1, 0}, 12, 13, 1, 0},
    };
    for (const Case& c : cases) {
        Workspace pair = PairOfWords(16, 16, 0);
        std::vector<std::uint16_t> expected = WordsOf(pair);
        // The expected words are the untouched pair with the image written row by row at (c.x,
        // c.y) and the palette at (c.palX, c.palY), so any stray write elsewhere also fails the
        // comparison.
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 3; ++k) expected[(c.y + r) * 16 + c.x + k] = tim.image.words[r * 3 + k];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k) expected[(c.palY + r) * 16 + c.palX + k] = tim.palette->words[r * 4 + k];
        PlaceTim(pair.mainPicture, pair.statePicture, tim, c.at);
        EXPECT_EQ(WordsOf(pair), expected) << c.name;
    }
}

TEST(TimPlacementTest, WhatLiesOutsideThePairIsLeftOutAndReadsAsEveryGetReadsIt) {
    Tim tim;
    tim.mode = TimMode::Colour16;
    tim.image = Block(14, 14, 4, 4, 3);
    Workspace pair = PairOfWords(16, 16, 4);
    std::vector<std::uint16_t> expected = WordsOf(pair);
    // The 4 × 4 image at (14, 14) in a 16 × 16 pair has only rows 14 and 15, columns 14 and 15
    // inside: the top-left 2 × 2 of its words.
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 2; ++k) expected[(14 + r) * 16 + 14 + k] = tim.image.words[r * 4 + k];
    PlaceTim(pair.mainPicture, pair.statePicture, tim);
    EXPECT_EQ(WordsOf(pair), expected);
    // Left of and above the pair, through the overrides.
    PlaceTim(pair.mainPicture, pair.statePicture, tim, {-3, -3, std::nullopt, std::nullopt});
    // Moved to (-3, -3), only the block's row 3, column 3, word 15, lands inside, on pair word 0;
    // the earlier placement stays.
    expected[0] = tim.image.words[3 * 4 + 3];
    EXPECT_EQ(WordsOf(pair), expected);

    Tim cut;
    cut.image = TimBlockAt(15, 15, 2, 2, "image");
    CutTim(pair.mainPicture, pair.statePicture, cut);
    // Cut at (15, 15), only the first of the 2 × 2 words lies inside the pair; the other three
    // read as 0x7FFF.
    EXPECT_EQ(cut.image.words, (std::vector<PixelWord>{expected[255], 0x7FFF, 0x7FFF, 0x7FFF}));
}

TEST(TimPlacementTest, BlocksATimCannotHoldAreRefusedByField) {
    const struct {
        std::int64_t x, y, w, h;
        const char* message;
    } cases[] = {
        {-1, 0, 1, 1, "image x = -1 is no TIM coordinate (0 to 65535)"},
        {0, 65536, 1, 1, "image y = 65536 is no TIM coordinate (0 to 65535)"},
        {0, 0, 0, 1, "image w = 0 is outside the TIM sizes (1 to 1024 words)"},
        {0, 0, 1025, 1, "image w = 1025 is outside the TIM sizes (1 to 1024 words)"},
        {0, 0, 1, 513, "image h = 513 is outside the TIM sizes (1 to 512 rows)"},
        {0, 0, 1, -4, "image h = -4 is outside the TIM sizes (1 to 512 rows)"},
    };
    // Each case must throw a TimError whose message names the field, its value and the allowed
    // range; reaching ADD_FAILURE means a bad value got through.
    for (const auto& c : cases) {
        try {
            TimBlockAt(c.x, c.y, c.w, c.h, "image");
            ADD_FAILURE() << "no failure: " << c.message;
        } catch (const TimError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The expected length of the largest block is 12 bytes plus 2 per word: 12 + 2 × 1024 × 512 =
    // 1048588.
    const TimBlock largest = TimBlockAt(65535, 65535, 1024, 512, "image");
    EXPECT_EQ(largest.length(), 12u + 2 * 1024 * 512);
}

}  // namespace
}  // namespace hueloft
