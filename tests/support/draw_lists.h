#pragma once

// Drawing lists laid into a 2 MiB RAM by hand, as a game builds them: an
// ordering table of empty packets, each pointing at the one before it (the
// first ends the list), and primitive packets linked in at its entries. The
// words follow the GPU's command formats, independently of the code under
// test.

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace hueloft::testing {

using Words = std::vector<std::uint32_t>;

inline constexpr std::size_t kRamBytes = std::size_t{2} << 20;
inline constexpr std::uint32_t kListEnd = 0xFFFFFF;

// Parameter words.
inline std::uint32_t Xy(int x, int y) { return static_cast<std::uint16_t>(x) | std::uint32_t{static_cast<std::uint16_t>(y)} << 16; }
inline std::uint32_t Uv(int u, int v, std::uint32_t top = 0) { return (u & 0xFF) | (v & 0xFF) << 8 | top << 16; }
// A CLUT id: the palette line's x / 16 and its y.
inline std::uint32_t ClutId(int x, int y) { return static_cast<std::uint32_t>(y << 6 | x / 16); }
// A texture page half-word (also 0xE1's low bits): x / 64, y / 256, depth 4, 8 or 15.
inline std::uint32_t Page(int x, int y, int depth) {
    return static_cast<std::uint32_t>(x / 64 | (y / 256) << 4 | (depth == 4 ? 0 : depth == 8 ? 1 : 2) << 7);
}
inline std::uint32_t DrawModeWord(int x, int y, int depth, bool flipX = false, bool flipY = false) {
    return 0xE1000000u | Page(x, y, depth) | (flipX ? 1u << 12 : 0) | (flipY ? 1u << 13 : 0);
}
inline std::uint32_t Command(std::uint8_t opcode, std::uint32_t colour = 0x808080) { return std::uint32_t{opcode} << 24 | colour; }

struct DrawRam {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kRamBytes, 0);

    void put(std::uint32_t address, std::uint32_t word) {
        if (address % 4 || address + 4 > kRamBytes) throw std::out_of_range("a word outside the RAM");
        for (int i = 0; i < 4; ++i) bytes[address + i] = static_cast<std::uint8_t>(word >> (8 * i));
    }
    std::uint32_t get(std::uint32_t address) const {
        return bytes[address] | bytes[address + 1] << 8 | bytes[address + 2] << 16 |
               static_cast<std::uint32_t>(bytes[address + 3]) << 24;
    }
    // A packet at `address`: its header (the words' count, `next`) and the words.
    void packet(std::uint32_t address, const Words& words, std::uint32_t next = kListEnd) {
        put(address, static_cast<std::uint32_t>(words.size()) << 24 | next);
        for (std::size_t i = 0; i < words.size(); ++i) put(address + 4 + 4 * static_cast<std::uint32_t>(i), words[i]);
    }
    std::uint32_t nextOf(std::uint32_t address) const { return get(address) & 0xFFFFFF; }
};

// An ordering table of `entries` at `table` in `ram`, primitives placed one
// after another from `primitives` on. The list starts at the last entry.
class OrderingTable {
public:
    OrderingTable(DrawRam& ram, std::uint32_t table, int entries, std::uint32_t primitives)
        : ram_(ram), table_(table), entries_(entries), free_(primitives) {
        for (int i = 0; i < entries; ++i) ram.packet(entry(i), {}, i == 0 ? kListEnd : entry(i - 1));
    }
    std::uint32_t entry(int i) const { return table_ + 4 * static_cast<std::uint32_t>(i); }
    std::uint32_t head() const { return entry(entries_ - 1); }

    // Links a packet of `words` in at entry `at`, before what the entry held
    // (so the list sends it first of that entry); returns where the packet
    // is, and `first` its first command.
    std::uint32_t add(int at, const Words& words) {
        const std::uint32_t address = free_;
        free_ += 4 * (1 + static_cast<std::uint32_t>(words.size()));
        ram_.packet(address, words, ram_.nextOf(entry(at)));
        const std::uint32_t header = ram_.get(entry(at));
        ram_.put(entry(at), (header & 0xFF000000u) | address);
        return address;
    }

private:
    DrawRam& ram_;
    std::uint32_t table_;
    int entries_;
    std::uint32_t free_;
};

}  // namespace hueloft::testing
