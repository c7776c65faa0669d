#pragma once

// TIM files made by hand, byte by byte, independently of the reader and
// writer under test, and picture pairs of known words.

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "region_rows.h"
#include "workspace.h"

namespace hueloft::testing {

// One block as the file holds it: its header numbers and its words.
struct TimBlockBytes {
    TimBlockBytes(std::uint16_t x_, std::uint16_t y_, std::uint16_t w_, std::uint16_t h_, int extra_ = 0,
                  unsigned key_ = 1, std::optional<std::uint32_t> length_ = std::nullopt)
        : x(x_), y(y_), w(w_), h(h_), extra(extra_), key(key_), length(length_) {}
    std::uint16_t x, y, w, h;
    int extra;                            // bytes the length counts beyond 12 + 2 w h
    unsigned key;                         // words: random for a key, 0, 1, 2, ... for key 0
    std::optional<std::uint32_t> length;  // a length that does not match, when given
};

inline void PutLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline std::vector<std::uint16_t> KeyWords(std::size_t count, unsigned key) {
    std::mt19937 rng(key);
    std::vector<std::uint16_t> words(count);
    for (std::size_t i = 0; i < count; ++i) words[i] = static_cast<std::uint16_t>(key ? rng() : i);
    return words;
}

inline void AppendBlock(std::vector<std::uint8_t>& out, const TimBlockBytes& b) {
    const std::uint32_t exact = 12u + 2u * b.w * b.h;
    PutLe(out, b.length.value_or(exact + static_cast<std::uint32_t>(b.extra)), 4);
    for (std::uint16_t v : {b.x, b.y, b.w, b.h}) PutLe(out, v, 2);
    for (std::uint16_t word : KeyWords(std::size_t{b.w} * b.h, b.key)) PutLe(out, word, 2);
    for (int i = 0; i < b.extra; ++i) out.push_back(static_cast<std::uint8_t>(0xA0 + i));
}

// tag, flags (mode | 8 with a palette | otherFlags), the palette block, the
// image block.
inline std::vector<std::uint8_t> TimBytes(int mode, const std::optional<TimBlockBytes>& palette,
                                          const TimBlockBytes& image, std::uint32_t otherFlags = 0) {
    std::vector<std::uint8_t> out;
    PutLe(out, 0x10, 4);
    PutLe(out, static_cast<std::uint32_t>(mode) | (palette ? 8u : 0u) | otherFlags, 4);
    if (palette) AppendBlock(out, *palette);
    AppendBlock(out, image);
    return out;
}

// A pair of w x h positions whose words are KeyWords(w * h, key), row by row
// (state bits included).
inline Workspace PairOfWords(std::int64_t w, std::int64_t h, unsigned key) {
    Workspace images;
    images.mainPicture = Image::Direct(w, h);
    images.statePicture = Image::Direct(w, h);
    const std::vector<std::uint16_t> words = KeyWords(static_cast<std::size_t>(w * h), key);
    for (std::int64_t y = 0; y < h; ++y)
        WriteRegionWords(images.mainPicture, images.statePicture, 0, y, words.data() + y * w, w);
    return images;
}

// Every word of the pair, row by row.
inline std::vector<std::uint16_t> WordsOf(const Workspace& images) {
    const std::int64_t w = images.mainPicture.width(), h = images.mainPicture.height();
    std::vector<std::uint16_t> all, row;
    for (std::int64_t y = 0; y < h; ++y) {
        ReadRegionWords(images.mainPicture, images.statePicture, 0, y, w, row);
        all.insert(all.end(), row.begin(), row.end());
    }
    return all;
}

}  // namespace hueloft::testing
