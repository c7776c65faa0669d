/*
 * Converts between colours and 16-bit pixel words. Red, green and blue take 5 bits each in bits
 * 0-14, and bit 15 is a state bit; the scaling helpers come from pixel_codec.h. A word can also be
 * split into four nibbles, and three words can carry two full 24-bit colours byte for byte.
 * Colours keep red in the low byte.
 */
#include "pixel_codec.h"

namespace hueloft {

namespace {

constexpr int Red(Colour c) { return static_cast<int>(c & 0xFFu); }
constexpr int Green(Colour c) { return static_cast<int>((c >> 8) & 0xFFu); }
constexpr int Blue(Colour c) { return static_cast<int>((c >> 16) & 0xFFu); }

constexpr Colour Rgb(int r, int g, int b) {
    return static_cast<Colour>(r) + static_cast<Colour>(g) * 256u + static_cast<Colour>(b) * 65536u;
}

}  // namespace

PixelWord ColorToWord(Colour mainColour, Colour stateColour) {
    // E.g. red 255 gives level (62*255+255)/510 = 31, so pure red makes the word 31 and pure blue
    // makes 31*1024 = 0x7C00.
    int word = ChannelToLevel(Red(mainColour)) + ChannelToLevel(Green(mainColour)) * 32 +
               ChannelToLevel(Blue(mainColour)) * 1024;
    // Any colour but black sets the state bit; the invalid colour is negative and does not.
    if (static_cast<std::int32_t>(stateColour) > 0) word |= 0x8000;
    return static_cast<PixelWord>(word);
}

ColourPair WordToColor(PixelWord word) {
    int r = LevelToChannel(word & 31);
    int g = LevelToChannel((word >> 5) & 31);
    int b = LevelToChannel((word >> 10) & 31);
    // The state comes back only as white or black, whatever colour set it.
    return {Rgb(r, g, b), (word & 0x8000) ? kWhite : kBlack};
}

Nibbles SplitNibbles(PixelWord word) {
    return {word & 15, (word >> 4) & 15, (word >> 8) & 15, (word >> 12) & 15};
}

PixelWord JoinNibbles(const Nibbles& n) {
    return static_cast<PixelWord>(n[0] + n[1] * 16 + n[2] * 256 + n[3] * 4096);
}

TrueColourPair WordsToTrueColor(PixelWord w0, PixelWord w1, PixelWord w2) {
    // Bytes run R, G, B of `a`, then R, G, B of `b`, low byte first in each word; TrueColorToWords
    // does the reverse.
    return {Rgb(LowByte(w0), HighByte(w0), LowByte(w1)), Rgb(HighByte(w1), LowByte(w2), HighByte(w2))};
}

WordTriple TrueColorToWords(Colour a, Colour b) {
    return {WordFromBytes(Red(a), Green(a)), WordFromBytes(Blue(a), Red(b)),
            WordFromBytes(Green(b), Blue(b))};
}

Colour Quantise15(Colour c) {
    return Rgb(LevelToChannel(ChannelToLevel(Red(c))), LevelToChannel(ChannelToLevel(Green(c))),
               LevelToChannel(ChannelToLevel(Blue(c))));
}

}  // namespace hueloft
