#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace hueloft {

// A colour value: 0x00BBGGRR, red in the low byte.
using Colour = std::uint32_t;
inline constexpr Colour kInvalidColour = 0xFFFFFFFFu;
inline constexpr Colour kWhite = 0x00FFFFFFu;
inline constexpr Colour kBlack = 0u;

// The formats a caller can ask for. An image just read from a file is in
// neither until one is set: it keeps the file's depth and colour table.
enum class Format { Working, Indexed8 };

// Largest image the facility will hold (1 GiB of working-format pixels).
inline constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

// The top-left part of an image that a reader keeps: at most this many
// columns and rows (at least 1 each). A caller that uses no more spares the
// memory, and where the file allows the time, of the rest.
struct KeptPart {
    std::int64_t columns = kMaxPixels;
    std::int64_t rows = kMaxPixels;
};

// Leaves new elements uninitialised where the caller writes every one anyway
// (a decoded picture), so large images are not filled twice.
// Big blocks are aligned for transparent huge pages: fewer page faults when a
// large picture is first written.
void* AllocatePixelMemory(std::size_t bytes);
void FreePixelMemory(void* p, std::size_t bytes) noexcept;

template <class T>
struct UninitialisedAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocatePixelMemory(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreePixelMemory(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const UninitialisedAllocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const UninitialisedAllocator<U>&) const noexcept { return false; }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Channel masks of a 16-bit file image, kept so that it writes back in its
// own form.
struct ChannelMasks {
    std::uint32_t red = 0, green = 0, blue = 0;
};

// Stand-in for the platform bitmap: a size, a format, its pixels and, when
// indexed, a colour table. Pixels outside the image read as kInvalidColour and
// ignore writes. Working-format pixels are stored as the 32-bit words of a BMP
// row (blue, green, red, 0 in memory), top row first.
class Image {
public:
    // How the pixels are held.
    enum class Storage { Direct, Indexed };

    Image() = default;

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    bool hasPixels() const { return width_ > 0 && height_ > 0; }

    // New positions are white; the top-left corner stays put. A size of 0 or
    // below leaves no pixels (and no failure). Throws Failure when the new size
    // cannot be held.
    void setWidth(std::int64_t width);
    void setHeight(std::int64_t height);
    // Same result as setWidth(width) followed by setHeight(height), without
    // the intermediate image.
    void setSize(std::int64_t width, std::int64_t height);

    void setFormat(Format format);
    bool isWorkingFormat() const { return storage_ == Storage::Direct && bpp_ == 32 && !fileFormat_; }
    bool isIndexed8() const { return storage_ == Storage::Indexed && bpp_ == 8; }
    // True while the image keeps the form of the file it was read from.
    bool inFileFormat() const { return fileFormat_; }
    Storage storage() const { return storage_; }
    int bitsPerPixel() const { return bpp_; }
    const std::vector<Colour>& colourTable() const { return table_; }

    Colour pixel(std::int64_t x, std::int64_t y) const {
        if (!inside(x, y)) return kInvalidColour;
        std::size_t i = static_cast<std::size_t>(y * width_ + x);
        if (storage_ == Storage::Direct) return WordToColour(direct_[i]);
        std::uint8_t index = indices_[i];
        return index < table_.size() ? table_[index] : kBlack;
    }

    void setPixel(std::int64_t x, std::int64_t y, Colour colour) {
        if (!inside(x, y)) return;
        ++revision_;
        if (colour == kInvalidColour) colour = kBlack;
        std::size_t i = static_cast<std::size_t>(y * width_ + x);
        if (storage_ == Storage::Direct)
            direct_[i] = ColourToWord(colour & 0x00FFFFFFu);
        else
            indices_[i] = nearestIndex(colour & 0x00FFFFFFu);
    }

    bool inside(std::int64_t x, std::int64_t y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_;
    }

    // Raw rows for the codec and fast loops. Direct storage: one BMP word per
    // pixel (0x00RRGGBB as a little-endian integer). Indexed: one index a pixel.
    // The writable forms count as a change (see revision()).
    std::uint32_t* directRow(std::int64_t y) {
        ++revision_;
        return direct_.data() + y * width_;
    }
    const std::uint32_t* directRow(std::int64_t y) const { return direct_.data() + y * width_; }
    std::uint8_t* indexRow(std::int64_t y) {
        ++revision_;
        return indices_.data() + y * width_;
    }
    const std::uint8_t* indexRow(std::int64_t y) const { return indices_.data() + y * width_; }

    // Changes whenever the image may have changed: a new size, format or
    // content, a pixel written or a row handed out for writing. Two images
    // made apart never share a revision, so a holder can tell "still the
    // picture I saved" from anything else by comparing one number.
    std::uint64_t revision() const { return revision_; }
    // Which picture this is: kept while its pixels change, new for an image
    // made or sized anew (as every load makes its pictures).
    std::uint64_t identity() const { return revision_ >> 32; }

    // Fully transparent pixels, as a PNG's alpha channel or transparency
    // chunk marks them; an image has none until some are set. An indexed
    // image may mark colour table entries instead: its pixels of those
    // entries are transparent. Sizes and formats carry the marks along; the
    // colours underneath stay as they are.
    bool hasTransparency() const { return !transparentPixels_.empty() || !transparentEntries_.empty(); }
    bool isTransparent(std::int64_t x, std::int64_t y) const;
    void setTransparent(std::int64_t x, std::int64_t y, bool transparent);
    const std::vector<bool>& transparentEntries() const { return transparentEntries_; }
    void setTransparentEntries(std::vector<bool> entries);
    void clearTransparency();

    using Masks = ChannelMasks;
    const Masks& masks() const { return masks_; }

    // Builders for the BMP reader and the transfer steps: an image of the given
    // size whose pixels are all zero. Throws Failure when it cannot be held.
    // With zeroed false the pixels start undefined and the caller writes them all.
    static Image Direct(std::int64_t width, std::int64_t height, int bitsPerPixel = 32,
                        bool fileFormat = false, Masks masks = {}, bool zeroed = true);
    static Image Indexed(std::int64_t width, std::int64_t height, int bitsPerPixel,
                         std::vector<Colour> table, bool fileFormat, bool zeroed = true);

    // Index of the table entry nearest to a colour (least squared distance,
    // ties to the lowest index).
    std::uint8_t nearestIndex(Colour colour) const;

    static std::uint32_t ColourToWord(Colour c) {
        return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
    }
    static Colour WordToColour(std::uint32_t w) {
        return ((w & 0xFFu) << 16) | (w & 0xFF00u) | ((w >> 16) & 0xFFu);
    }

private:
    void allocate(std::int64_t width, std::int64_t height, bool zeroed);
    // A revision no other image has had: fresh values step by 2^32, changes
    // count up from there.
    static std::uint64_t FreshRevision();
    std::uint8_t whiteIndex() const;
    // The entries' marks become marks of the pixels that use them.
    void markEntriesOnPixels();

    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    Storage storage_ = Storage::Direct;
    int bpp_ = 32;
    bool fileFormat_ = false;
    bool halftone_ = false;  // table_ is the halftone palette
    Masks masks_;
    std::vector<std::uint32_t, UninitialisedAllocator<std::uint32_t>> direct_;
    std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>> indices_;
    std::vector<Colour> table_;
    mutable std::vector<std::uint64_t> nearestCache_;
    std::vector<std::uint8_t> transparentPixels_;  // one a pixel, 1 = transparent; empty: none
    std::vector<bool> transparentEntries_;         // one a table entry; empty: none
    std::uint64_t revision_ = 0;  // the empty image made by the default constructor  // direct mapped: (colour << 8 | index) + 1
};

}  // namespace hueloft
