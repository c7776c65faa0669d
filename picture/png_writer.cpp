// The PNG writer: rows are filtered into one buffer and compressed whole by
// libdeflate, which is several times faster than zlib's streaming deflate at
// the same or a better ratio; the chunks around the image data are written
// here. Reading stays with libspng (png_codec.cpp).

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "png_codec.h"

namespace hueloft {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kGrey = 0, kRgb = 2, kIndexed = 3, kGreyAlpha = 4, kRgba = 6;
// Chosen on 4096 x 4096 regions and the sample frame buffer against Pillow,
// ImageMagick and optipng (bench/png_bench.sh): level 6 is within a few per
// cent of level 9 in size at half its time.
constexpr int kLevel = 6;
// Image data goes out in chunks of at most this many bytes.
constexpr std::size_t kIdatPiece = std::size_t{1} << 20;

void PutU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// One chunk: length, type, data and the CRC-32 of type and data.
void WriteChunk(ByteSink& sink, const char (&type)[5], const std::uint8_t* data, std::size_t n) {
    std::uint8_t head[8], tail[4];
    PutU32(head, static_cast<std::uint32_t>(n));
    std::memcpy(head + 4, type, 4);
    std::uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (n > 0) crc = libdeflate_crc32(crc, data, n);  // a null buffer would start the sum again
    PutU32(tail, crc);
    const ByteBlock blocks[] = {{head, 8}, {data, n}, {tail, 4}};
    sink.writeBlocks(blocks, 3);
}

// Left uninitialised (every byte used is written first) and, when large, in
// huge pages as pictures are: the buffers here are as large as the image.
using Buffer = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// Load-time choice needs the ELF loader's indirect functions (not on Windows).
#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__)
#define WIDER_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define WIDER_VECTORS
#endif

// Sum of the filtered bytes as signed values, without sign: the usual measure
// of how well a filter flattens a row (the least sum usually compresses best).
WIDER_VECTORS std::uint32_t Cost(const std::uint8_t* row, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<std::uint32_t>(std::abs(static_cast<std::int8_t>(row[i])));
    return sum;
}

WIDER_VECTORS void Sub(const std::uint8_t* __restrict row, std::size_t n, std::size_t bpp,
                       std::uint8_t* __restrict out) {
    std::memcpy(out, row, std::min(bpp, n));
    for (std::size_t i = bpp; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
}

WIDER_VECTORS void Up(const std::uint8_t* __restrict row, const std::uint8_t* __restrict above, std::size_t n,
                      std::uint8_t* __restrict out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
}

// Filters one row into out (its filter type byte, then the row): none, sub
// or up, whichever gives the least cost; `above` is null for the first row,
// where up is none. Average and Paeth would win a few per cent more on
// photographs at a third more time; frame buffer content gains nothing from
// them. `trials` holds two rows.
void FilterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t n, std::size_t bpp, std::uint8_t* out,
               std::uint8_t* trials) {
    const std::uint8_t* best = row;
    std::uint8_t* spare = trials;
    std::uint8_t* other = trials + n;
    std::uint8_t type = 0;
    std::uint32_t least = Cost(row, n);
    Sub(row, n, bpp, spare);
    if (const std::uint32_t cost = Cost(spare, n); cost < least) {
        least = cost;
        type = 1;
        best = spare;
        std::swap(spare, other);
    }
    if (above) {
        Up(row, above, n, spare);
        if (Cost(spare, n) < least) {
            type = 2;
            best = spare;
        }
    }
    out[0] = type;
    std::memcpy(out + 1, best, n);
}

bool AllGrey(const Image& image) {
    for (std::int64_t y = 0; y < image.height(); ++y) {
        const std::uint32_t* row = image.directRow(y);
        for (std::int64_t x = 0; x < image.width(); ++x)
            if ((row[x] & 0xFFFFu) != ((row[x] >> 8) & 0xFFFFu)) return false;  // red, green and blue alike
    }
    return true;
}

// Row y of the image as the file holds it, before filtering: in `out`, or
// the image's own row where that is the same bytes.
const std::uint8_t* PackRow(const Image& image, std::int64_t y, int colourType, int depth, std::uint8_t* out,
                            std::size_t rowBytes) {
    const std::int64_t w = image.width();
    if (colourType == kIndexed) {
        const std::uint8_t* in = image.indexRow(y);
        if (depth == 8) return in;
        // A byte at a time, leftmost pixel in the high bits; the last byte of a
        // row is padded with zero bits.
        const int perByte = 8 / depth;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            unsigned b = 0;
            for (int k = 0; k < perByte; ++k) {
                const std::int64_t x = static_cast<std::int64_t>(i) * perByte + k;
                b = b << depth | (x < w ? in[x] : 0u);
            }
            out[i] = static_cast<std::uint8_t>(b);
        }
        return out;
    }
    const std::uint32_t* in = image.directRow(y);
    if (colourType == kGrey) {
        for (std::int64_t x = 0; x < w; ++x) out[x] = static_cast<std::uint8_t>(in[x]);
        return out;
    }
    if (colourType == kRgb) {
        for (std::int64_t x = 0; x < w; ++x) {
            out[3 * x] = static_cast<std::uint8_t>(in[x] >> 16);
            out[3 * x + 1] = static_cast<std::uint8_t>(in[x] >> 8);
            out[3 * x + 2] = static_cast<std::uint8_t>(in[x]);
        }
        return out;
    }
    // With alpha: 0 for the pixels marked transparent, the colour kept under it.
    std::uint8_t* o = out;
    for (std::int64_t x = 0; x < w; ++x) {
        if (colourType == kRgba) {
            *o++ = static_cast<std::uint8_t>(in[x] >> 16);
            *o++ = static_cast<std::uint8_t>(in[x] >> 8);
        }
        *o++ = static_cast<std::uint8_t>(in[x]);
        *o++ = image.isTransparent(x, y) ? 0 : 255;
    }
    return out;
}

}  // namespace

void EncodePng(const Image& image, ByteSink& sink) {
    if (!image.hasPixels()) return;
    const std::int64_t w = image.width(), h = image.height();
    const bool indexed = image.storage() == Image::Storage::Indexed;

    int colourType = kRgb, depth = 8;
    std::vector<std::uint8_t> plte, trns;
    if (indexed) {
        // The table as it is, longer only where an index lies past its end
        // (those pixels read as black).
        int highest = 0;
        for (std::int64_t y = 0; y < h; ++y) {
            const std::uint8_t* row = image.indexRow(y);
            highest = std::max<int>(highest, *std::max_element(row, row + w));
        }
        const auto& table = image.colourTable();
        const std::size_t entries =
            std::max<std::size_t>(std::min<std::size_t>(table.size(), 256), static_cast<std::size_t>(highest) + 1);
        for (std::size_t i = 0; i < entries; ++i) {
            const Colour c = i < table.size() ? table[i] : kBlack;
            plte.insert(plte.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                                     static_cast<std::uint8_t>(c >> 16)});
        }
        colourType = kIndexed;
        depth = entries <= 2 ? 1 : entries <= 4 ? 2 : entries <= 16 ? 4 : 8;
        // Entries marked transparent: alpha 0 up to the last of them.
        const std::vector<bool>& clear = image.transparentEntries();
        for (std::size_t i = 0; i < std::min(clear.size(), entries); ++i)
            if (clear[i]) {
                trns.resize(i + 1, 255);
                trns[i] = 0;
            }
    } else {
        // Pixels marked transparent take an alpha channel.
        const bool alpha = image.hasTransparency();
        colourType = AllGrey(image) ? (alpha ? kGreyAlpha : kGrey) : (alpha ? kRgba : kRgb);
    }
    const std::size_t channels = colourType == kRgba ? 4 : colourType == kRgb ? 3 : colourType == kGreyAlpha ? 2 : 1;
    const std::size_t rowBytes = (static_cast<std::size_t>(w) * channels * static_cast<std::size_t>(depth) + 7) / 8;
    // Filters work on whole bytes: a pixel's, or one for depths below 8.
    const std::size_t bpp = channels;

    // The filtered rows, each led by its filter type, as the zlib stream holds them.
    const std::size_t filteredBytes = static_cast<std::size_t>(h) * (rowBytes + 1);
    Buffer filtered(filteredBytes);
    {
        Buffer rows(4 * rowBytes);  // two packed rows (this one and the one above), two trial filters
        std::uint8_t* spare = rows.data() + rowBytes;
        const std::uint8_t* above = nullptr;
        for (std::int64_t y = 0; y < h; ++y) {
            std::uint8_t* const into = above == rows.data() ? spare : rows.data();
            const std::uint8_t* row = PackRow(image, y, colourType, depth, into, rowBytes);
            FilterRow(row, above, rowBytes, bpp, filtered.data() + static_cast<std::size_t>(y) * (rowBytes + 1),
                      rows.data() + 2 * rowBytes);
            above = row;
        }
    }

    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(kLevel), libdeflate_free_compressor);
    if (!compressor) throw std::bad_alloc();
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filteredBytes);
    Buffer stream(bound);
    const std::size_t streamBytes =
        libdeflate_zlib_compress(compressor.get(), filtered.data(), filteredBytes, stream.data(), bound);
    Buffer().swap(filtered);  // before the writes, which may take a while

    sink.write(kSignature, sizeof kSignature);
    std::uint8_t ihdr[13];
    PutU32(ihdr, static_cast<std::uint32_t>(w));
    PutU32(ihdr + 4, static_cast<std::uint32_t>(h));
    ihdr[8] = static_cast<std::uint8_t>(depth);
    ihdr[9] = static_cast<std::uint8_t>(colourType);
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filtering, no interlacing
    WriteChunk(sink, "IHDR", ihdr, sizeof ihdr);
    if (indexed) WriteChunk(sink, "PLTE", plte.data(), plte.size());
    if (!trns.empty()) WriteChunk(sink, "tRNS", trns.data(), trns.size());
    for (std::size_t at = 0; at < streamBytes; at += kIdatPiece)
        WriteChunk(sink, "IDAT", stream.data() + at, std::min(kIdatPiece, streamBytes - at));
    WriteChunk(sink, "IEND", nullptr, 0);
}

}  // namespace hueloft
