/*
 * Builds BMP files in memory. MakeBmp lays a BmpLayout out as the 14-byte file header, the info
 * header, masks, colour table and pixel bytes, writing fields little-endian through Put, which
 * grows the buffer as needed; ReadU32 reads such fields back.
 */
#pragma once

// Builds BMP files byte by byte, so tests can make every header form, depth
// and compression, and break them on purpose.

#include <cstdint>
#include <string>
#include <vector>

namespace hueloft::testing {

struct BmpLayout {
    // 12 selects the core header with 16-bit sizes, and 52 or more puts the masks inside the
    // header.
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;  // negative: top-down
    std::uint16_t planes = 1;
    std::uint16_t bpp = 24;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::vector<std::uint32_t> table;  // 0x00RRGGBB entries, written blue, green, red(, 0)
    std::vector<std::uint32_t> masks;  // red, green, blue: in the header (>= 52) or after it
    std::vector<std::uint8_t> pixels;  // pixel data as stored
    std::int64_t pixelOffset = -1;     // -1: right after the table
};

// Writes the low n bytes of v little-endian at `at`, zero-filling first when the buffer is
// shorter, so Put(b, b.size(), ...) appends.
inline void Put(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int n) {
    if (b.size() < at + n) b.resize(at + n, 0);
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::vector<std::uint8_t> MakeBmp(const BmpLayout& s) {
    std::vector<std::uint8_t> b(14 + s.headerSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put(b, 14, s.headerSize, 4);
    if (s.headerSize == 12) {
        Put(b, 18, static_cast<std::uint32_t>(s.width), 2);
        Put(b, 20, static_cast<std::uint32_t>(s.height), 2);
        Put(b, 22, s.planes, 2);
        Put(b, 24, s.bpp, 2);
    } else {
        Put(b, 18, static_cast<std::uint32_t>(s.width), 4);
        Put(b, 22, static_cast<std::uint32_t>(s.height), 4);
        Put(b, 26, s.planes, 2);
        Put(b, 28, s.bpp, 2);
        Put(b, 30, s.compression, 4);
        Put(b, 46, s.coloursUsed, 4);
        // Masks start at 54, just past the 40-byte header's fields; any beyond the third are
        // dropped.
        if (s.headerSize >= 52)
            for (std::size_t i = 0; i < s.masks.size() && i < 3; ++i) Put(b, 54 + 4 * i, s.masks[i], 4);
    }
    // Smaller headers get every mask appended right after the header.
    if (s.headerSize < 52)
        for (std::uint32_t m : s.masks) Put(b, b.size(), m, 4);
    for (std::uint32_t c : s.table) {
        b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
        b.push_back(static_cast<std::uint8_t>(c >> 16));
        if (s.headerSize != 12) b.push_back(0);
    }
    // With the defaults, 14 + 40 = 54 bytes precede the pixels, so the offset is 54; an offset
    // inside what is written inserts the pixels there.
    std::size_t offset = s.pixelOffset >= 0 ? static_cast<std::size_t>(s.pixelOffset) : b.size();
    if (b.size() < offset) b.resize(offset, 0);
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(offset), s.pixels.begin(), s.pixels.end());
    Put(b, 10, static_cast<std::uint32_t>(offset), 4);
    Put(b, 2, static_cast<std::uint32_t>(b.size()), 4);
    return b;
}

inline std::uint32_t ReadU32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The top byte is cast first, as b[at + 3] << 24 would otherwise be done in int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace hueloft::testing
