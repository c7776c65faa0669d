#pragma once

// The console's main RAM as the GPU's DMA sees it: 32-bit little-endian words
// at addresses taken modulo 2 MiB, so no address read from the RAM itself can
// reach outside it.

#include <cstdint>
#include <stdexcept>

#include "console_memory.h"
#include "little_endian.h"

namespace hueloft::drawing {

class RamView {
public:
    // `ram` must be the 2 MiB of main RAM (std::invalid_argument otherwise).
    explicit RamView(ConstBytes ram) : bytes_(ram.data) {
        if (ram.size != kMainRamBytes || !ram.data) throw std::invalid_argument("main RAM is 2 MiB");
    }

    // Word addresses: the low two bits and everything from 2 MiB up dropped.
    static constexpr std::uint32_t kAddressMask = static_cast<std::uint32_t>(kMainRamBytes) - 4;
    static constexpr std::uint32_t kWords = static_cast<std::uint32_t>(kMainRamBytes / 4);

    static std::uint32_t Masked(std::uint32_t address) { return address & kAddressMask; }

    std::uint32_t word(std::uint32_t address) const { return Le32(bytes_ + Masked(address)); }

private:
    const std::uint8_t* bytes_;
};

}  // namespace hueloft::drawing
