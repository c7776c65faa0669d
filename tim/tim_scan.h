#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "byte_io.h"
#include "tim_file.h"

namespace hueloft {

// The size of the pieces the scan reads (128 KiB: a piece stays in the
// processor's cache between its copy and its search).
inline constexpr std::size_t kTimScanPiece = std::size_t{1} << 17;

// Finds every well-formed TIM inside any file (an archive, a disc file): at
// every byte offset, a TIM that ReadTim accepts there. The source is read
// once from front to back in pieces of a fixed size, so memory stays small
// whatever the file's size; the search goes on behind each TIM found.
// `found` hears of each TIM in order of offset, with its headers (no words);
// `progress`, when given, hears after each piece how many bytes are done.
// Throws Failure when the source cannot be read.
void ScanForTims(ByteSource& source, const std::function<void(std::uint64_t offset, const Tim& tim)>& found,
                 const std::function<void(std::uint64_t done, std::uint64_t total)>& progress = {});

// One piece of that scan, for a caller that reads the source itself and
// looks at each piece for other things too: `data` holds bytes [pos, pos + n)
// of `source` (`total` bytes long). Looks for TIMs at offsets pos + from to
// pos + end (end at most n - 7 unless the piece is the source's last) and
// returns the offset at which the scan goes on: pos + end, or the end of a
// TIM found that reaches past it. Headers beyond the piece are read from
// `source`.
std::uint64_t ScanTimPiece(ByteSource& source, std::uint64_t total, const std::uint8_t* data, std::uint64_t pos,
                           std::size_t n, std::size_t from, std::size_t end,
                           const std::function<void(std::uint64_t offset, const Tim& tim)>& found);

}  // namespace hueloft
