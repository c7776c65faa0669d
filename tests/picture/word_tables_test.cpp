/*
 * Checks that the table-driven pixel word helpers agree with the picture codec for every input.
 * LevelOfChannel and ChannelOfLevel are compared with ChannelToLevel and LevelToChannel over their
 * whole ranges. Each of the 65536 words must widen to the same main and state colours as
 * WordToColor and narrow back to itself. Sampled colours must narrow as ColorToWord does.
 */
#include "word_tables.h"

#include <gtest/gtest.h>

namespace hueloft {
namespace {

TEST(WordTablesTest, ArithmeticMatchesTheCodecForEveryInput) {
    // Each 8-bit channel value maps to a level; the reverse loop covers all 32 levels, so the two
    // directions are checked on every input, not on samples.
    for (int c = 0; c < 256; ++c) EXPECT_EQ(LevelOfChannel(static_cast<std::uint16_t>(c)), ChannelToLevel(c)) << c;
    for (int v = 0; v < 32; ++v) EXPECT_EQ(ChannelOfLevel(static_cast<std::uint16_t>(v)), LevelToChannel(v)) << v;
}

TEST(WordTablesTest, EveryWordWidensAndNarrowsAsTheCodecDoes) {
    const WordTables& t = PixelWordTables();
    for (int w = 0; w < 65536; ++w) {
        const auto word = static_cast<PixelWord>(w);
        const ColourPair colours = WordToColor(word);
        // The word's main colour and its state colour are widened separately here; the asserts
        // then compare each against what ColourToWord stores for the codec's colour pair.
        const std::uint32_t main = WidenedMain(word), state = StoredState(word);
        ASSERT_EQ(main, Image::ColourToWord(colours.main)) << w;
        ASSERT_EQ(main, StoredMain(t, word)) << w;
        ASSERT_EQ(state, Image::ColourToWord(colours.state)) << w;
        // The main half and the state half must recombine into exactly the original word, so
        // splitting and joining never loses or moves a bit.
        ASSERT_EQ(NarrowedMain(main) | StatePart(state), w) << w;
    }
}

TEST(WordTablesTest, AnyStoredColourNarrowsAsColorToWord) {
    // Channels off the widened levels too, and state colours of every kind.
    const Colour states[] = {kBlack, kWhite, 0x00000001, 0x00010000, 0x00808080};
    for (std::uint32_t i = 0; i < (1u << 16); ++i) {
        // This gives 65536 scattered 24-bit main colours, most of them off the widened levels,
        // while the five state colours are cycled by i % 5.
        const Colour main = (i * 2654435761u) & 0x00FFFFFFu;
        const Colour state = states[i % 5];
        const std::uint32_t storedMain = Image::ColourToWord(main), storedState = Image::ColourToWord(state);
        ASSERT_EQ(NarrowedMain(storedMain) | StatePart(storedState), ColorToWord(main, state)) << std::hex << main;
        ASSERT_EQ(MainPart(PixelWordTables(), storedMain), NarrowedMain(storedMain)) << std::hex << main;
    }
}

}  // namespace
}  // namespace hueloft
