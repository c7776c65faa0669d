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

}  // namespace hueloft
