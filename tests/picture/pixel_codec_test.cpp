/*
 * Checks the pixel codec: 5-bit levels against 8-bit channels, a 16-bit word holding three levels
 * plus a top bit taken from a second colour, and the byte, nibble, grey and true-colour packing
 * helpers. A colour keeps its first channel in the low byte, and that channel goes to the word's
 * low five bits. The word tests run both ways, then sweep all 65536 words to show that WordToColor
 * and ColorToWord undo each other.
 */
#include "pixel_codec.h"

#include <gtest/gtest.h>

namespace hueloft {
namespace {

TEST(PixelCodecTest, LevelTableRoundTripsAndBoundaries) {
    // Each level comes back from its channel value; the boundaries of the table.
    for (int v = 0; v < 32; ++v) EXPECT_EQ(ChannelToLevel(LevelToChannel(v)), v) << v;
    // The pairs fit rounding c * 31 / 255. For example, 4 gives 0.49 and stays 0, 5 gives 0.61 and
    // becomes 1, and 153 gives 18.6 and becomes 19.
    const std::pair<int, int> channelToLevel[] = {{0, 0},    {4, 0},    {5, 1},    {12, 1},  {13, 2},
                                                  {128, 16}, {152, 18}, {153, 19}, {250, 30}, {251, 31},
                                                  {255, 31}};
    for (auto [c, level] : channelToLevel) EXPECT_EQ(ChannelToLevel(c), level) << c;
    // These fit rounding v * 255 / 31 rather than bit repetition: 3 gives 24.7, so 25, where 3 * 8
    // + 3 / 4 would give 24.
    const std::pair<int, int> levelToChannel[] = {{0, 0}, {1, 8}, {3, 25}, {16, 132}, {19, 156}, {31, 255}};
    for (auto [v, c] : levelToChannel) EXPECT_EQ(LevelToChannel(v), c) << v;
    // Widening by bit repetition lands in range for every level.
    for (int v = 0; v < 32; ++v) EXPECT_EQ(ChannelToLevel(v * 8 + v / 4), v) << v;
}

TEST(PixelCodecTest, ColorToWordCases) {
    struct Case {
        Colour main, state;
        PixelWord word;
    };
    // Traced for 0x00336699: bytes 0x99, 0x66 and 0x33 round to levels 19, 12 and 6, which pack as
    // 19 | 12 << 5 | 6 << 10 = 0x1993. A state of 0xFFFFFFFF leaves bit 15 clear.
    const Case cases[] = {
        {0x00336699, 0, 0x1993},          {0x00336699, 0x000001, 0x9993},   {0x00FFFFFF, 0x00FFFFFF, 0xFFFF},
        {0x00FFFFFF, 0, 0x7FFF},          {0xFFFFFFFF, 0xFFFFFFFF, 0x7FFF}, {0x000000FF, 0, 0x001F},
        {0x0000FF00, 0, 0x03E0},          {0x00FF0000, 0, 0x7C00},          {0x00808080, 0x00808080, 0xC210},
        {0xAB000000, 0x7F000000, 0x8000},  // top byte ignored in main; a positive state sets the bit
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorToWord(c.main, c.state), c.word) << std::hex << c.main << " " << c.state;
}

TEST(PixelCodecTest, WordToColorCases) {
    struct Case {
        PixelWord word;
        Colour main, state;
    };
    // Decoding 0x1993 widens levels 19, 12 and 6 back to 0x9C, 0x63 and 0x31, so only levels
    // survive. Bit 15 alone decodes to a state of 0x00FFFFFF.
    const Case cases[] = {{0x1993, 0x0031639C, 0},        {0x9993, 0x0031639C, 0x00FFFFFF},
                          {0xC210, 0x00848484, 0x00FFFFFF}, {0x7FFF, 0x00FFFFFF, 0},
                          {0x8000, 0, 0x00FFFFFF},         {0, 0, 0}};
    for (const Case& c : cases) {
        ColourPair p = WordToColor(c.word);
        EXPECT_EQ(p.main, c.main) << std::hex << c.word;
        EXPECT_EQ(p.state, c.state) << std::hex << c.word;
    }
    // Every word survives the trip through the two pictures.
    for (int w = 0; w < 65536; ++w) {
        ColourPair p = WordToColor(static_cast<PixelWord>(w));
        ASSERT_EQ(ColorToWord(p.main, p.state), w);
    }
}

TEST(PixelCodecTest, BytesNibblesAndGrey) {
    EXPECT_EQ(LowByte(0x9993), 0x93);
    EXPECT_EQ(HighByte(0x9993), 0x99);
    EXPECT_EQ(WordFromBytes(0x93, 0x99), 0x9993);
    // Nibbles come lowest first: 0xA4C3 splits into 3, 12, 4 and 10.
    EXPECT_EQ(SplitNibbles(0xA4C3), (Nibbles{3, 12, 4, 10}));
    EXPECT_EQ(JoinNibbles({3, 12, 4, 10}), 0xA4C3);
    EXPECT_EQ(GreyColour(0x80), 0x00808080u);
    EXPECT_EQ(Quantise15(0x00808080), 0x00848484u);
    EXPECT_EQ(Quantise15(0xFFFFFFFF), 0x00FFFFFFu);
}

TEST(PixelCodecTest, TrueColourPacking) {
    // The 48 bits of three words fill two 24-bit colours. a holds w0 and the low byte of w1; b
    // holds the high byte of w1 and then w2.
    TrueColourPair ab = WordsToTrueColor(0x1234, 0x5678, 0x9ABC);
    EXPECT_EQ(ab.a, 0x00781234u);
    EXPECT_EQ(ab.b, 0x009ABC56u);
    // The two values of a differ only in the top byte, which the packing ignores.
    for (Colour a : {0x00781234u, 0xFF781234u}) {
        WordTriple w = TrueColorToWords(a, 0x009ABC56);
        EXPECT_EQ(w.w0, 0x1234);
        EXPECT_EQ(w.w1, 0x5678);
        EXPECT_EQ(w.w2, 0x9ABC);
    }
}

}  // namespace
}  // namespace hueloft
