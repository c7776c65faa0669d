/*
 * Fills both tables in the constructor from ChannelToLevel and WordToColor, covering every channel
 * value and every 15-bit word.
 */
#include "word_tables.h"

namespace hueloft {

WordTables::WordTables() {
    for (int c = 0; c < 256; ++c) level[c] = static_cast<std::uint16_t>(ChannelToLevel(c));
    for (int w = 0; w < 32768; ++w) mainWord[w] = Image::ColourToWord(WordToColor(static_cast<PixelWord>(w)).main);
}

const WordTables& PixelWordTables() {
    static const WordTables tables;
    return tables;
}

}  // namespace hueloft
