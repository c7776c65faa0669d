#include "byte_pair_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace hueloft {
namespace {

std::size_t OneByOne(const std::vector<std::uint8_t>& data, std::size_t from, std::size_t last, std::uint8_t first,
                     std::size_t k, std::uint8_t other) {
    for (std::size_t p = from; p <= last; ++p)
        if (data[p] == first && data[p + k] == other) return p;
    return last + 1;
}

// Every match of a byte-by-byte search, in order, from every start: on bytes
// of few values (matches everywhere) and of many (matches rare), near both
// ends of the range and across the 64-offset steps.
TEST(BytePairSearch, AgreesWithAByteByByteSearch) {
    std::mt19937 rng(7);
    for (const unsigned values : {3u, 256u}) {
        std::vector<std::uint8_t> data(3000);
        for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(rng() % values);
        for (const std::size_t k : {std::size_t{1}, std::size_t{3}, std::size_t{17}, std::size_t{200}}) {
            for (const std::size_t last : {std::size_t{0}, std::size_t{62}, std::size_t{63}, std::size_t{64},
                                           std::size_t{127}, data.size() - k - 1}) {
                const std::uint8_t first = data[last / 2], other = data[last / 2 + k];
                for (std::size_t from = 0; from <= last; from += 1 + from / 8) {
                    ASSERT_EQ(NextBytePair(data.data(), from, last, first, k, other),
                              OneByOne(data, from, last, first, k, other))
                        << "values " << values << ", k " << k << ", from " << from << ", last " << last;
                }
            }
        }
    }
}

TEST(BytePairSearch, NoMatchGivesThePlaceAfterTheRange) {
    const std::vector<std::uint8_t> zeros(500, 0);
    EXPECT_EQ(NextBytePair(zeros.data(), 0, 400, 0x10, 3, 0), 401u);
    std::vector<std::uint8_t> data = zeros;
    data[450] = 0x10;  // beyond `last`: not seen
    EXPECT_EQ(NextBytePair(data.data(), 0, 400, 0x10, 3, 0), 401u);
    data[130] = 0x10;
    EXPECT_EQ(NextBytePair(data.data(), 0, 400, 0x10, 3, 0), 130u);
    EXPECT_EQ(NextBytePair(data.data(), 131, 400, 0x10, 3, 0), 401u);
}

}  // namespace
}  // namespace hueloft
