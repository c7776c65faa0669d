/*
 * Allocates, resizes and converts Image pixel storage, and keeps its transparency marks and
 * nearest-colour lookup. allocate() gives an image fresh pixels, a fresh revision and no marks.
 * setSize() and setFormat() rebuild the pixel vector in a local and swap it in only once
 * everything is built, and then step the revision by one. Converting to indexed goes through the
 * halftone lookup or a per-entry map. nearestIndex() searches the colour table linearly behind a
 * direct-mapped cache that the format changes clear.
 */
#include "image.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "failure.h"
#include "halftone.h"
#include "platform.h"

namespace hueloft {

namespace {

// Slot count of the nearest-index cache. The 32-bit product shifted right by 20 leaves 12 bits, so
// with 4096 slots the modulo never changes the slot.
constexpr std::size_t kCacheSize = 4096;

// Sizes of 0 or below mean no pixels and pass unchecked. Each side is tested alone before the
// product, so the product (at most 2^56) cannot overflow: 20000 x 20000 = 400,000,000 exceeds 2^28
// = 268,435,456 and fails.
void CheckSize(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) return;
    if (width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels)
        throw Failure("an image of " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels is too large");
}

// Blocks of 4 MiB or more go through AllocateLarge aligned to this 2 MiB; smaller ones use malloc.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

// The counter starts at 1, so the first fresh revision is 1 << 32 (identity 1), and the
// default-constructed image alone has identity 0. Changes add 1 to the low 32 bits.
std::uint64_t Image::FreshRevision() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1) << 32;
}

void* AllocatePixelMemory(std::size_t bytes) {
    if (bytes < 2 * kHugePage) {
        // A zero-byte request still asks for one byte, so a null result from malloc(0) is never
        // mistaken for running out of memory.
        void* p = std::malloc(bytes ? bytes : 1);
        if (!p) throw std::bad_alloc();
        return p;
    }
    void* p = AllocateLarge(bytes, kHugePage);
    if (!p) throw std::bad_alloc();
    return p;
}

void FreePixelMemory(void* p, std::size_t bytes) noexcept {
    // The size tells which of the two allocations it was.
    if (bytes < 2 * kHugePage)
        std::free(p);
    else
        FreeLarge(p);
}

// Both vectors are emptied first, so the storage not in use holds nothing and the old pixels are
// released before the new ones are sized. With zeroed false, the allocator's default construct
// leaves the elements uninitialised.
void Image::allocate(std::int64_t width, std::int64_t height, bool zeroed) {
    CheckSize(width, height);
    std::size_t n = (width > 0 && height > 0) ? static_cast<std::size_t>(width * height) : 0;
    try {
        direct_ = {};
        indices_ = {};
        if (storage_ == Storage::Direct) {
            if (zeroed)
                direct_.assign(n, 0);
            else
                direct_.resize(n);
        } else {
            if (zeroed)
                indices_.assign(n, 0);
            else
                indices_.resize(n);
        }
    } catch (const std::bad_alloc&) {
        throw Failure("not enough memory for an image of " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels");
    }
    width_ = width;
    height_ = height;
    transparentPixels_.clear();
    transparentEntries_.clear();
    revision_ = FreshRevision();
}

Image Image::Direct(std::int64_t width, std::int64_t height, int bitsPerPixel, bool fileFormat,
                    Masks masks, bool zeroed) {
    Image image;
    image.storage_ = Storage::Direct;
    image.bpp_ = bitsPerPixel;
    image.fileFormat_ = fileFormat;
    image.masks_ = masks;
    image.allocate(width, height, zeroed);
    return image;
}

Image Image::Indexed(std::int64_t width, std::int64_t height, int bitsPerPixel,
                     std::vector<Colour> table, bool fileFormat, bool zeroed) {
    Image image;
    image.storage_ = Storage::Indexed;
    image.bpp_ = bitsPerPixel;
    image.fileFormat_ = fileFormat;
    image.table_ = std::move(table);
    image.allocate(width, height, zeroed);
    return image;
}

// The entry new indexed positions take when the image grows.
std::uint8_t Image::whiteIndex() const { return nearestIndex(kWhite); }

void Image::setWidth(std::int64_t width) {
    if (width == width_) return;
    setSize(width, height_);
}

void Image::setHeight(std::int64_t height) {
    if (height == height_) return;
    setSize(width_, height);
}

// Copies the overlapping top-left rectangle row by row, reading with stride oldW and writing with
// the new width. Going from 4x3 to 2x5 keeps 2 columns of 3 rows, and rows 3 and 4 are white. The
// revision steps by one, so identity() is kept.
void Image::setSize(std::int64_t width, std::int64_t height) {
    if (width == width_ && height == height_) return;
    CheckSize(width, height);
    // Nothing is copied when there were no pixels or the new size is empty.
    bool keep = hasPixels() && width > 0 && height > 0;
    std::int64_t oldW = width_, oldH = height_;
    std::int64_t keepW = keep ? std::min(oldW, width) : 0;
    std::int64_t keepH = keep ? std::min(oldH, height) : 0;
    std::size_t n = (width > 0 && height > 0) ? static_cast<std::size_t>(width * height) : 0;
    try {
        if (storage_ == Storage::Direct) {
            decltype(direct_) next(n, ColourToWord(kWhite));
            for (std::int64_t y = 0; y < keepH; ++y)
                std::copy_n(direct_.begin() + y * oldW, keepW, next.begin() + y * width);
            direct_.swap(next);
        } else {
            decltype(indices_) next(n, whiteIndex());
            for (std::int64_t y = 0; y < keepH; ++y)
                std::copy_n(indices_.begin() + y * oldW, keepW, next.begin() + y * width);
            indices_.swap(next);
        }
        // The pixel marks are resized with the same rectangle copy, so each mark stays on its
        // pixel.
        if (!transparentPixels_.empty()) {
            // New positions are opaque, as they are white.
            std::vector<std::uint8_t> next(n, 0);
            for (std::int64_t y = 0; y < keepH; ++y)
                std::copy_n(transparentPixels_.begin() + y * oldW, keepW, next.begin() + y * width);
            transparentPixels_.swap(next);
        }
    } catch (const std::bad_alloc&) {
        throw Failure("not enough memory for an image of " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels");
    }
    width_ = width;
    height_ = height;
    if (n == 0) transparentPixels_.clear();
    ++revision_;
}

// A per-pixel mark wins first. After that, an indexed pixel is transparent when its entry is
// marked; an index past the end of the mark list is opaque.
bool Image::isTransparent(std::int64_t x, std::int64_t y) const {
    if (!inside(x, y)) return false;
    const std::size_t i = static_cast<std::size_t>(y * width_ + x);
    if (!transparentPixels_.empty() && transparentPixels_[i]) return true;
    if (storage_ == Storage::Indexed && !transparentEntries_.empty()) {
        const std::uint8_t index = indices_[i];
        return index < transparentEntries_.size() && transparentEntries_[index];
    }
    return false;
}

void Image::setTransparent(std::int64_t x, std::int64_t y, bool transparent) {
    if (!inside(x, y)) return;
    // The mark plane is made only on the first transparent mark. Clearing a mark on an image that
    // has none does nothing.
    if (transparentPixels_.empty()) {
        if (!transparent) return;
        transparentPixels_.assign(static_cast<std::size_t>(width_ * height_), 0);
    }
    transparentPixels_[static_cast<std::size_t>(y * width_ + x)] = transparent ? 1 : 0;
}

void Image::setTransparentEntries(std::vector<bool> entries) {
    // A list with no true entry is stored empty, so hasTransparency() reports no marks.
    if (std::find(entries.begin(), entries.end(), true) == entries.end()) entries.clear();
    transparentEntries_ = std::move(entries);
}

void Image::clearTransparency() {
    transparentPixels_.clear();
    transparentEntries_.clear();
}

// Direct or empty images have no indices to carry the marks, so the entry marks are simply
// dropped.
void Image::markEntriesOnPixels() {
    if (transparentEntries_.empty()) return;
    if (storage_ == Storage::Indexed && hasPixels()) {
        const std::size_t n = static_cast<std::size_t>(width_ * height_);
        if (transparentPixels_.empty()) transparentPixels_.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i)
            if (indices_[i] < transparentEntries_.size() && transparentEntries_[indices_[i]]) transparentPixels_[i] = 1;
    }
    transparentEntries_.clear();
}

void Image::setFormat(Format format) {
    if (format == Format::Working) {
        if (isWorkingFormat()) return;
        std::size_t n = hasPixels() ? static_cast<std::size_t>(width_ * height_) : 0;
        if (storage_ == Storage::Direct) {
            // A direct file image already has its fourth bytes at 0: the reader
            // and every pixel write clear them.
        } else {
            // Entry marks move to the pixels before the table goes away. Missing table entries
            // expand to word 0, black.
            markEntriesOnPixels();
            std::uint32_t words[256];
            for (int i = 0; i < 256; ++i)
                words[i] = i < static_cast<int>(table_.size()) ? ColourToWord(table_[i]) : 0;
            decltype(direct_) next(n);
            for (std::size_t i = 0; i < n; ++i) next[i] = words[indices_[i]];
            direct_.swap(next);
            indices_ = {};
            table_.clear();
        }
        storage_ = Storage::Direct;
        bpp_ = 32;
        fileFormat_ = false;
        halftone_ = false;
        masks_ = {};
        nearestCache_.clear();
        ++revision_;
        return;
    }

    // The existing table and indices are kept as they are, without requantising to the halftone
    // palette.
    if (isIndexed8()) {
        fileFormat_ = false;  // an 8-bit file keeps its colour table and indices
        ++revision_;
        return;
    }
    // The halftone palette replaces the table, and with it the marks of its entries.
    markEntriesOnPixels();
    const auto& palette = HalftonePalette();
    std::size_t n = hasPixels() ? static_cast<std::size_t>(width_ * height_) : 0;
    decltype(indices_) next(n);
    if (storage_ == Storage::Direct) {
        // Neighbouring pixels often repeat: remember the last colour looked up.
        std::uint32_t lastWord = 0;
        // lastWord starts at 0, so lastIndex must start as black's index for a leading black pixel
        // to map right.
        std::uint8_t lastIndex = NearestHalftoneIndex(0);
        for (std::size_t i = 0; i < n; ++i) {
            // The fourth byte is masked off; the word is 0x00RRGGBB, so red is bits 16-23.
            std::uint32_t w = direct_[i] & 0x00FFFFFFu;
            if (w != lastWord) {
                lastWord = w;
                lastIndex = NearestHalftoneIndexRgb((w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
            }
            next[i] = lastIndex;
        }
    } else {
        std::uint8_t map[256];
        for (int i = 0; i < 256; ++i)
            map[i] = NearestHalftoneIndex(i < static_cast<int>(table_.size()) ? table_[i] : kBlack);
        for (std::size_t i = 0; i < n; ++i) next[i] = map[indices_[i]];
    }
    indices_.swap(next);
    direct_ = {};
    table_.assign(palette.begin(), palette.end());
    storage_ = Storage::Indexed;
    bpp_ = 8;
    fileFormat_ = false;
    halftone_ = true;
    masks_ = {};
    nearestCache_.clear();
    ++revision_;
}

// Cache entries hold (colour << 8 | index) + 1, so 0 marks an empty slot even for black at index
// 0. Blue 0x00FF0000 at index 3 is stored as 0xFF00000004.
std::uint8_t Image::nearestIndex(Colour colour) const {
    colour &= 0x00FFFFFFu;
    if (halftone_) return NearestHalftoneIndex(colour);
    // An image with no table answers index 0.
    if (table_.empty()) return 0;
    if (nearestCache_.empty()) nearestCache_.assign(kCacheSize, 0);
    std::size_t slot = ((colour * 2654435761u) >> 20) % kCacheSize;
    std::uint64_t entry = nearestCache_[slot];
    if (entry != 0 && ((entry - 1) >> 8) == colour) return static_cast<std::uint8_t>((entry - 1) & 0xFF);

    int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    int best = 0;
    long bestD = -1;
    // Only the first 256 entries can be named by an 8-bit index.
    std::size_t count = std::min<std::size_t>(table_.size(), 256);
    for (std::size_t i = 0; i < count; ++i) {
        Colour t = table_[i];
        long dr = r - static_cast<int>(t & 0xFF);
        long dg = g - static_cast<int>((t >> 8) & 0xFF);
        long db = b - static_cast<int>((t >> 16) & 0xFF);
        long d = dr * dr + dg * dg + db * db;
        // Strict less-than keeps the lowest index on ties.
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = static_cast<int>(i);
        }
    }
    nearestCache_[slot] = ((static_cast<std::uint64_t>(colour) << 8) | static_cast<std::uint64_t>(best)) + 1;
    return static_cast<std::uint8_t>(best);
}

}  // namespace hueloft
