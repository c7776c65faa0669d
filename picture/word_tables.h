#pragma once

#include <array>
#include <cstdint>

#include "image.h"
#include "pixel_codec.h"

namespace hueloft {

// Lookup tables for loops over whole rows of the picture pair: the same
// results as ColorToWord and WordToColor on the stored words of the working
// format (0x00RRGGBB as little-endian integers), without the arithmetic.
struct WordTables {
    std::array<std::uint16_t, 256> level{};       // channel value -> 5-bit level
    std::array<std::uint32_t, 32768> mainWord{};  // 15-bit colour -> stored main word
    WordTables();
};

// Built once, on first use.
const WordTables& PixelWordTables();

// The word of a stored main word, without the state bit.
inline PixelWord MainPart(const WordTables& t, std::uint32_t stored) {
    return static_cast<PixelWord>(t.level[(stored >> 16) & 0xFF] | t.level[(stored >> 8) & 0xFF] << 5 |
                                  t.level[stored & 0xFF] << 10);
}

// The state bit of a stored state word: any colour but black sets it.
inline PixelWord StatePart(std::uint32_t stored) {
    return static_cast<PixelWord>(((stored & 0x00FFFFFFu) != 0) << 15);
}

// ChannelToLevel and LevelToChannel as a multiply, an add and a shift in 16
// bits, which loops over whole rows turn into vector code; equal to them for
// every channel value and level.
inline std::uint16_t LevelOfChannel(std::uint16_t channel) {
    const auto scaled = static_cast<std::uint16_t>(channel * std::uint16_t{249} + std::uint16_t{1014});
    return static_cast<std::uint16_t>(scaled >> 11);
}
inline std::uint16_t ChannelOfLevel(std::uint16_t level) {
    const auto scaled = static_cast<std::uint16_t>(level * std::uint16_t{527} + std::uint16_t{23});
    return static_cast<std::uint16_t>(scaled >> 6);
}

// MainPart and StoredMain by that arithmetic, without the tables.
inline PixelWord NarrowedMain(std::uint32_t stored) {
    return static_cast<PixelWord>(LevelOfChannel(static_cast<std::uint16_t>((stored >> 16) & 0xFF)) |
                                  LevelOfChannel(static_cast<std::uint16_t>((stored >> 8) & 0xFF)) << 5 |
                                  LevelOfChannel(static_cast<std::uint16_t>(stored & 0xFF)) << 10);
}
inline std::uint32_t WidenedMain(PixelWord word) {
    return static_cast<std::uint32_t>(ChannelOfLevel(word & 31)) << 16 |
           static_cast<std::uint32_t>(ChannelOfLevel((word >> 5) & 31)) << 8 | ChannelOfLevel((word >> 10) & 31);
}

// Stored main and state words of a pixel word.
inline std::uint32_t StoredMain(const WordTables& t, PixelWord word) { return t.mainWord[word & 0x7FFF]; }
// Without a branch: a picture's state bits are as good as random.
inline std::uint32_t StoredState(PixelWord word) {
    return (0u - (static_cast<std::uint32_t>(word) >> 15)) & 0x00FFFFFFu;
}

}  // namespace hueloft
