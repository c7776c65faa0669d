#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "byte_io.h"
#include "tim_file.h"

namespace hueloft {

// Frame buffer words to look for: `height` rows of `width` words, each word
// little-endian as files and the frame buffer hold it, row after row.
struct WordRows {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> bytes;  // 2 x width x height
};

// A TIM that holds the rows in one of its blocks, at the block's own width:
// row r at word (x, y + r) of the block.
struct TimSpot {
    std::uint64_t offset = 0;  // the TIM's first byte
    Tim tim;                   // its headers, no words
    bool palette = false;      // in the palette block; else the image block
    std::int64_t x = 0, y = 0;
};

// Where the rows lie: `offset` is their first byte's. Without a TIM the
// rows lie back to back.
struct WordPlace {
    std::uint64_t offset = 0;
    std::optional<TimSpot> tim;
};

// The size of the pieces a search reads (the rows' length comes on top, as
// the overlap with the piece before).
inline constexpr std::size_t kWordSearchPiece = std::size_t{1} << 18;

// Finds the rows in `source`, reading it once from front to back in pieces
// (memory stays flat whatever its size): at every byte offset where they lie
// back to back, and inside every TIM that ScanForTims finds there whose
// palette or image block is large enough, at every word where the block's
// rows hold them. A place of both kinds (a TIM as wide as the rows) is heard
// once, with its TIM. `found` hears the first `limit` places in order of
// offset; the search then ends and returns true when there are more.
// `progress` hears after each piece how many bytes are done. Throws Failure
// when the source cannot be read.
bool SearchWordRows(ByteSource& source, const WordRows& rows, std::size_t limit,
                    const std::function<void(const WordPlace&)>& found,
                    const std::function<void(std::uint64_t done, std::uint64_t total)>& progress = {});

}  // namespace hueloft
