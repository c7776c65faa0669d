/*
 * Turns a found place into disc writes: WordsPlaceOf finds the spot's file again by its path and
 * offset, WordsWrites splits the rows into file writes, and WriteBackWords hands them to
 * WriteDiscChange and builds the line that reports them.
 */
#include "write_back.h"

#include "int_syntax.h"

namespace hueloft {

WordsPlace WordsPlaceOf(DiscImage& disc, const FoundSpot& spot) {
    return {FindDiscPlace(disc, ListDiscFiles(disc), spot.file + "+" + OffsetText(spot.offset)), spot.rowStride};
}

std::vector<DiscWrite> WordsWrites(const DiscImage& disc, const WordsPlace& place, const WordRows& rows) {
    const std::size_t row = static_cast<std::size_t>(2 * rows.width);
    // One write covers the rows when they lie back to back: stride 0, a stride equal to a row's
    // bytes, or a single row.
    if (place.rowStride == 0 || place.rowStride == row || rows.height <= 1)
        return {FileWrite(disc, place.at.file, place.at.offset, rows.bytes)};
    std::vector<DiscWrite> writes;
    // Otherwise there is one write a row: 4 x 2 words at stride 128 give two 8-byte writes, at
    // offset and at offset + 128.
    for (std::int64_t r = 0; r < rows.height; ++r) {
        const auto first = rows.bytes.begin() + static_cast<std::ptrdiff_t>(r * row);
        writes.push_back(FileWrite(disc, place.at.file, place.at.offset + static_cast<std::uint64_t>(r) * place.rowStride,
                                   std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(row))));
    }
    return writes;
}

std::string WriteBackWords(DiscImage& disc, const std::string& image, const WordsPlace& place,
                           const FindTarget& target, const DiscChangeOut& out) {
    const std::string done = WriteDiscChange(disc, WordsWrites(disc, place, target.rows), out);
    return image + ": " + target.what + " (" + std::to_string(target.rows.bytes.size()) + " bytes) now at " +
           place.at.file.path + "+" + OffsetText(place.at.offset) + " " + done;
}

}  // namespace hueloft
