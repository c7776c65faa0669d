#include "spaced_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace hueloft {
namespace {

// The parts a cursor walks through for a spaced file of `length` bytes, one
// letter a byte ('n' null space, 'b' block), taking `step` bytes at a time.
std::string Walk(std::int64_t space, std::int64_t length, std::int64_t step, bool* mayEnd) {
    SpacedCursor at(space);
    std::string parts;
    while (at.offset() < length) {
        const std::int64_t n = std::min({step, at.left(), length - at.offset()});
        EXPECT_GE(at.left(), 1);
        EXPECT_LE(at.left(), space);
        parts.append(static_cast<std::size_t>(n), at.inNullSpace() ? 'n' : 'b');
        at.advance(n);
    }
    *mayEnd = at.mayEndHere();
    return parts;
}

TEST(SpacedLayoutTest, CursorWalksNullSpacesBeforeBlocks) {
    // 2500 plain bytes with S = 1024: zeros at 0-1023, 2048-3071 and 4096-5119.
    ASSERT_EQ(SpacedSizeOf(2500, 1024), 5572);
    std::string expected;
    for (auto [part, count] : {std::pair{'n', 1024}, {'b', 1024}, {'n', 1024}, {'b', 1024}, {'n', 1024}, {'b', 452}})
        expected.append(count, part);
    for (std::int64_t step : {1, 7, 1024, 5000}) {
        bool mayEnd = false;
        EXPECT_EQ(Walk(1024, 5572, step, &mayEnd), expected) << step;
        EXPECT_TRUE(mayEnd) << step;
    }
    bool mayEnd = true;
    EXPECT_EQ(Walk(1, 4, 3, &mayEnd), "nbnb");
    EXPECT_TRUE(mayEnd);
}

TEST(SpacedLayoutTest, PlainSizeOfEachSpacedLength) {
    struct Case {
        std::int64_t space, spaced;
        std::optional<std::int64_t> plain;
    };
    const Case cases[] = {
        {1024, 0, std::nullopt},    {1024, 1, std::nullopt},    {1024, 1024, std::nullopt},
        {1024, 1025, 1},            {1024, 2048, 1024},         {1024, 2049, std::nullopt},
        {1024, 3072, std::nullopt}, {1024, 3077, 1029},         {1024, 4096, 2048},
        {1024, 5572, 2500},         {1, 1, std::nullopt},       {1, 2, 1},
        {1, 3, std::nullopt},       {3, 5, 2},                  {3, 6, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(PlainSizeOf(c.spaced, c.space), c.plain) << c.space << " " << c.spaced;
}

TEST(SpacedLayoutTest, SizesAgreeWithTheCursor) {
    // A length is a spaced file exactly where a walk of it may end, and then
    // holds as many plain bytes as the walk saw in blocks.
    for (std::int64_t space : {1, 2, 5}) {
        for (std::int64_t length = 0; length <= 60; ++length) {
            bool mayEnd = false;
            const std::string parts = Walk(space, length, 4, &mayEnd);
            const std::optional<std::int64_t> plain = PlainSizeOf(length, space);
            EXPECT_EQ(plain.has_value(), mayEnd) << space << " " << length;
            if (!plain) continue;
            EXPECT_EQ(*plain, static_cast<std::int64_t>(std::count(parts.begin(), parts.end(), 'b')));
            EXPECT_EQ(SpacedSizeOf(*plain, space), length);
        }
    }
}

}  // namespace
}  // namespace hueloft
