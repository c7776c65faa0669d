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
    return (stored & 0x00FFFFFFu) ? PixelWord{0x8000} : PixelWord{0};
}

// Stored main and state words of a pixel word.
inline std::uint32_t StoredMain(const WordTables& t, PixelWord word) { return t.mainWord[word & 0x7FFF]; }
inline std::uint32_t StoredState(PixelWord word) { return (word & 0x8000) ? 0x00FFFFFFu : 0u; }

}  // namespace hueloft
