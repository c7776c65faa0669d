#pragma once

// What the savestate readers share: their one error, the limits, and a view of
// bytes whose every read is checked against its end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console_memory.h"
#include "little_endian.h"

namespace hueloft::savestate {

using Bytes = std::vector<std::uint8_t>;

// Why bytes are no savestate this program can read or write: one short
// sentence without the file name.
class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No emulator's state comes near this; a larger one is refused before it is
// all unpacked (a few bytes of compressed data can claim gigabytes).
inline constexpr std::uint64_t kMaxStateBytes = std::uint64_t{64} << 20;

// The frame buffer: 1024 x 512 words of 16 bits.
inline constexpr int kFrameBufferWidth = 1024;
inline constexpr int kFrameBufferHeight = 512;
inline constexpr std::size_t kFrameBufferBytes = std::size_t{2} * kFrameBufferWidth * kFrameBufferHeight;

std::string Hex(std::uint64_t value);
std::string ByteCount(std::uint64_t n);  // "1 byte", "12 bytes"

// Bytes in memory, read only at checked positions. Positions and lengths are
// 64-bit so that a header's sum of offset and size cannot wrap.
class ByteView {
public:
    ByteView() = default;
    ByteView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit ByteView(const Bytes& bytes) : data_(bytes.data()), size_(bytes.size()) {}

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool has(std::uint64_t at, std::uint64_t n) const { return at <= size_ && n <= size_ - at; }

    // Throws StateError "<what> runs past the end of the data" unless [at, at + n) lies inside.
    void need(std::uint64_t at, std::uint64_t n, const std::string& what) const {
        if (!has(at, n))
            throw StateError(what + " runs past the end of the data (" + ByteCount(size_) + ")");
    }
    std::uint8_t u8(std::uint64_t at, const std::string& what) const {
        need(at, 1, what);
        return data_[at];
    }
    std::uint32_t u32(std::uint64_t at, const std::string& what) const {
        need(at, 4, what);
        return Le32(data_ + at);
    }
    std::uint64_t u64(std::uint64_t at, const std::string& what) const {
        need(at, 8, what);
        return Le32(data_ + at) | std::uint64_t{Le32(data_ + at + 4)} << 32;
    }
    ByteView sub(std::uint64_t at, std::uint64_t n, const std::string& what) const {
        need(at, n, what);
        return ByteView(data_ + at, static_cast<std::size_t>(n));
    }
    // Bytes from `at` to the end (none when `at` lies past it).
    ByteView from(std::uint64_t at) const { return at >= size_ ? ByteView() : ByteView(data_ + at, size_ - at); }
    bool startsWith(std::string_view text, std::uint64_t at = 0) const {
        return has(at, text.size()) && std::memcmp(data_ + at, text.data(), text.size()) == 0;
    }
    // Printable text of up to n bytes at `at`, for messages.
    std::string text(std::uint64_t at, std::size_t n) const;

    static std::uint32_t Le32(const std::uint8_t* p) { return hueloft::Le32(p); }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace hueloft::savestate
