#pragma once

// Frame buffer file contents made by hand, independently of the reader and
// writer under test.

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace hueloft::testing {

using Bytes = std::vector<std::uint8_t>;

// `count` pixel words, little-endian: random ones for a key, or 0, 1, 2, ... for key 0.
inline Bytes WordBytes(std::size_t count, unsigned key = 0) {
    std::mt19937 rng(key);
    Bytes bytes;
    bytes.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto word = static_cast<std::uint16_t>(key ? rng() : i);
        bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return bytes;
}

// The spaced layout with a space of 1024: 1024 zero bytes before each block of
// 1024 bytes, the last block as long as what is left.
inline Bytes SpacedBytes(const Bytes& plain) {
    Bytes spaced;
    for (std::size_t at = 0; at < plain.size(); at += 1024) {
        spaced.insert(spaced.end(), 1024, 0);
        spaced.insert(spaced.end(), plain.begin() + static_cast<std::ptrdiff_t>(at),
                      plain.begin() + static_cast<std::ptrdiff_t>(std::min(plain.size(), at + 1024)));
    }
    return spaced;
}

}  // namespace hueloft::testing
