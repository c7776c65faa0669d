#pragma once
// The search under tim-scan and find: the next offset where two given bytes
// stand a given distance apart. Most offsets of a file fail on these two
// bytes, so the searches compare them 64 offsets a step and look closer only
// where both match.
#include <cstddef>
#include <cstdint>

namespace hueloft {

// The first p in [from, last] with data[p] == first and data[p + k] == other;
// last + 1 when there is none. `data` holds at least last + k + 1 bytes.
std::size_t NextBytePair(const std::uint8_t* data, std::size_t from, std::size_t last, std::uint8_t first,
                         std::size_t k, std::uint8_t other);

}  // namespace hueloft
