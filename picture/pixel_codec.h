#pragma once

#include <array>
#include <cstdint>

#include "image.h"

namespace hueloft {

using PixelWord = std::uint16_t;

// 8-bit channel value -> 5-bit level: nearest integer to c * 31 / 255.
constexpr int ChannelToLevel(int c) { return (62 * c + 255) / 510; }
// 5-bit level -> 8-bit channel value: nearest integer to v * 255 / 31.
constexpr int LevelToChannel(int v) { return (510 * v + 31) / 62; }

struct ColourPair {
    Colour main;
    Colour state;
};

struct TrueColourPair {
    Colour a;
    Colour b;
};

struct WordTriple {
    PixelWord w0, w1, w2;
};

using Nibbles = std::array<int, 4>;

// Bits 24-31 of the colours are ignored; the state bit is set when the state
// colour, read as a signed 32-bit integer, is above 0.
PixelWord ColorToWord(Colour mainColour, Colour stateColour);
ColourPair WordToColor(PixelWord word);
Nibbles SplitNibbles(PixelWord word);
// Each nibble must be 0 to 15.
PixelWord JoinNibbles(const Nibbles& nibbles);
TrueColourPair WordsToTrueColor(PixelWord w0, PixelWord w1, PixelWord w2);
WordTriple TrueColorToWords(Colour a, Colour b);

constexpr int LowByte(PixelWord w) { return w & 0xFF; }
constexpr int HighByte(PixelWord w) { return w >> 8; }
constexpr PixelWord WordFromBytes(int lo, int hi) { return static_cast<PixelWord>(lo + hi * 256); }
constexpr Colour GreyColour(int v) {
    return static_cast<Colour>(v) + static_cast<Colour>(v) * 256u + static_cast<Colour>(v) * 65536u;
}

// The main colour WordToColor gives for ColorToWord(c, any): each channel
// brought to its 5-bit level and widened again.
Colour Quantise15(Colour c);

}  // namespace hueloft
