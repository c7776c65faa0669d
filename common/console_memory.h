#pragma once

// The console's main RAM as a savestate holds it, and a borrowed read-only
// view of bytes: what the savestates hand out and the drawing lists read.

#include <cstddef>
#include <cstdint>

namespace hueloft {

// Main RAM: 2 MiB; the bus mirrors it through the first 8 MiB.
inline constexpr std::size_t kMainRamBytes = std::size_t{2} << 20;

// Bytes owned elsewhere, read only; empty when there are none.
struct ConstBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool empty() const { return size == 0; }
};

}  // namespace hueloft
