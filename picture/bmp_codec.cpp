/*
 * Decodes BMP files into an Image and encodes an Image as a BMP. Accepted inputs are a 12-byte
 * core header or an information header of 40 bytes or more, 1 to 32 bits per pixel, bit fields,
 * and RLE4 or RLE8. DecodeBmp takes ReadHeaders' checked header and ReadColourTable's palette,
 * calls beforePixels, then fills a top-left part of the picture with DecodeRows (uncompressed and
 * bit fields) or DecodeRle (run-length). Both decoders read the pixel data in chunks of kChunk
 * bytes, so memory does not grow with the file. Encoding always writes a 40-byte header and
 * bottom-up rows. The offsets and size come from LayoutOf, which both EncodedBmpSize and EncodeBmp
 * use, so the two always agree.
 */
#include "bmp_codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "failure.h"
#include "little_endian.h"

// The 24- and 32-bit paths copy file bytes straight into 32-bit words, so the bytes B, G, R must
// end up as the word's low, middle and high bytes.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "pixel rows are copied as little-endian words");

namespace hueloft {

namespace {

// The values of the header's compression field that are handled here.
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;
constexpr std::size_t kChunk = 256 << 10;  // small enough to stay in cache while rows are converted

// Little-endian reads and writes in a block checked to be long enough.
constexpr auto U16 = &Le16;
constexpr auto U32 = &Le32;
constexpr auto PutU16 = &PutLe16;
constexpr auto PutU32 = &PutLe32;

// Reads exactly n bytes at offset or fails with the given reason.
void ReadExact(ByteSource& src, std::uint64_t offset, void* dst, std::size_t n, const char* reason) {
    // A short read means the file ended early. Every header read goes through this check, so later
    // code can trust the block's length.
    if (src.read(offset, dst, n) != n) throw BmpError(reason);
}

// One channel of a bit-field pixel: where it sits and how to widen it to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    // Position of the mask's lowest set bit.
    int shift = 0;
    // Width of the mask's run of set bits, from 1 to 32 once set() has succeeded.
    int bits = 0;
    std::array<std::uint8_t, 256> widen{};  // used when bits <= 8

    // False for a zero mask or one whose bits are not contiguous. 0x03E0 gives shift 5 and bits 5.
    // 0x05 gives shift 0 and bits 1, but 5 >> 1 is still 2, so it is refused.
    bool set(std::uint32_t m) {
        mask = m;
        if (m == 0) return false;
        shift = 0;
        while (!((m >> shift) & 1u)) ++shift;
        std::uint32_t v = m >> shift;
        bits = 0;
        while (bits < 32 && ((v >> bits) & 1u)) ++bits;
        if (bits < 32 && (v >> bits) != 0) return false;  // not contiguous
        // Builds a table of 8-bit values for narrow channels. For 6 bits, level 32 becomes 32 << 2
        // = 128, then the top two bits again, 32 >> 4 = 2, giving 130. A 1-bit channel becomes 0
        // or 255.
        if (bits <= 8) {
            // Bit replication: a 5-bit level v becomes v * 8 + v / 4.
            for (std::uint32_t i = 0; i < (1u << bits); ++i) {
                std::uint32_t out = 0;
                int filled = 0;
                while (filled < 8) {
                    int take = std::min(bits, 8 - filled);
                    out |= (i >> (bits - take)) << (8 - filled - take);
                    filled += take;
                }
                widen[i] = static_cast<std::uint8_t>(out);
            }
        }
        return true;
    }

    std::uint32_t extract(std::uint32_t pixel) const {
        std::uint32_t v = (pixel & mask) >> shift;
        // Channels wider than 8 bits keep their top 8 bits: a 10-bit 0x3FF becomes 0xFF.
        return bits <= 8 ? widen[v] : v >> (bits - 8);
    }
};

struct Header {
    std::int64_t width = 0;
    std::int64_t height = 0;  // absolute value
    bool topDown = false;
    int bpp = 0;
    std::uint32_t compression = kRgb;
    // Where the colour table starts: right after the header and any separate masks.
    std::uint64_t tableOffset = 0;
    // After ReadHeaders, this is the number of entries read, at most 2^bpp; it is 0 for direct
    // colours.
    std::uint32_t tableEntries = 0;
    // Bytes per table entry: B, G, R and one spare byte, or only B, G, R after a core header.
    int entrySize = 4;
    // A 0 in the file is replaced by the byte right after the table, or after the header when
    // there is no table.
    std::uint64_t pixelOffset = 0;
    std::uint32_t masks[3] = {0, 0, 0};
};

Header ReadHeaders(ByteSource& src, const BmpLimits& limits) {
    std::uint8_t fh[14];
    ReadExact(src, 0, fh, sizeof fh, "file ends inside its file header");
    if (fh[0] != 'B' || fh[1] != 'M') throw BmpError("is not a BMP file (no \"BM\" signature)");
    Header h;
    // The file header's pixel-data offset, at byte 10.
    h.pixelOffset = U32(fh + 10);

    std::uint8_t sizeField[4];
    ReadExact(src, 14, sizeField, 4, "file ends inside its information header");
    std::uint32_t headerSize = U32(sizeField);
    // Sizes 13 to 39 are refused. Anything of 40 bytes or more is read as the 40-byte layout, plus
    // masks when present.
    if (headerSize != 12 && headerSize < 40)
        throw BmpError("has an unsupported information header of " + std::to_string(headerSize) + " bytes");
    if (14 + static_cast<std::uint64_t>(headerSize) > src.size())
        throw BmpError("file ends inside its information header");
    // Only the first 56 bytes are read. The zero fill leaves the masks at 0 for a 40-byte header,
    // and fields of longer headers are ignored.
    std::uint8_t ih[56] = {};
    ReadExact(src, 14, ih, std::min<std::uint32_t>(headerSize, sizeof ih),
              "file ends inside its information header");

    int planes;
    // A core header has unsigned 16-bit sizes, so it cannot be top-down.
    if (headerSize == 12) {
        h.width = U16(ih + 4);
        h.height = U16(ih + 6);
        planes = U16(ih + 8);
        h.bpp = U16(ih + 10);
        h.entrySize = 3;
        if (h.bpp == 16 || h.bpp == 32)
            throw BmpError("has a core header with an unsupported depth of " + std::to_string(h.bpp) + " bits");
    } else {
        // Signed fields. A height of 0xFFFFFF00 is -256, meaning 256 rows stored top-down. A
        // negative width is refused further down.
        h.width = static_cast<std::int32_t>(U32(ih + 4));
        std::int64_t height = static_cast<std::int32_t>(U32(ih + 8));
        h.topDown = height < 0;
        h.height = height < 0 ? -height : height;
        planes = U16(ih + 12);
        h.bpp = U16(ih + 14);
        h.compression = U32(ih + 16);
        h.tableEntries = U32(ih + 32);
        // Headers of 52 bytes or more hold the red, green and blue masks at bytes 40, 44 and 48.
        if (headerSize >= 52)
            for (int i = 0; i < 3; ++i) h.masks[i] = U32(ih + 40 + 4 * i);
    }

    if (planes != 1) throw BmpError("has " + std::to_string(planes) + " planes instead of 1");
    if (h.bpp != 1 && h.bpp != 4 && h.bpp != 8 && h.bpp != 16 && h.bpp != 24 && h.bpp != 32)
        throw BmpError("has an unsupported depth of " + std::to_string(h.bpp) + " bits per pixel");
    bool compressionFits = h.compression == kRgb || (h.compression == kRle8 && h.bpp == 8) ||
                           (h.compression == kRle4 && h.bpp == 4) ||
                           (h.compression == kBitFields && (h.bpp == 16 || h.bpp == 32));
    if (!compressionFits)
        throw BmpError("uses compression " + std::to_string(h.compression) + ", which is not supported at " +
                       std::to_string(h.bpp) + " bits per pixel");
    if (h.width <= 0 || h.height <= 0)
        throw BmpError("has a size of " + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels");
    // Each side is at most maxSide, so the product is checked in 64 bits without overflow.
    if (h.width > limits.maxSide || h.height > limits.maxSide || h.width * h.height > limits.maxPixels)
        throw BmpError("is too large (" + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels)");
    if (h.topDown && (h.compression == kRle8 || h.compression == kRle4))
        throw BmpError("is run-length encoded but stored top-down");

    std::uint64_t afterHeader = 14 + static_cast<std::uint64_t>(headerSize);
    // With a 40-byte header, bit-field masks follow the header as 12 more bytes, which moves the
    // colour table along.
    if (h.compression == kBitFields && headerSize < 52) {
        std::uint8_t m[12];
        ReadExact(src, afterHeader, m, sizeof m, "file ends inside its colour masks");
        for (int i = 0; i < 3; ++i) h.masks[i] = U32(m + 4 * i);
        afterHeader += 12;
    }

    h.tableOffset = afterHeader;
    if (h.bpp <= 8) {
        std::uint32_t full = 1u << h.bpp;
        // A count of 0 or more than 2^bpp means a full table: 16 entries for 4 bits.
        if (h.tableEntries == 0 || h.tableEntries > full) h.tableEntries = full;
        std::uint64_t tableEnd = h.tableOffset + static_cast<std::uint64_t>(h.tableEntries) * h.entrySize;
        // The whole table must lie inside the file before any of it is read.
        if (tableEnd > src.size()) throw BmpError("file ends inside its colour table");
        if (h.pixelOffset == 0) h.pixelOffset = tableEnd;
    } else {
        h.tableEntries = 0;  // a table beside direct colours is only a hint for displays
        if (h.pixelOffset == 0) h.pixelOffset = afterHeader;
    }
    return h;
}

std::vector<Colour> ReadColourTable(ByteSource& src, const Header& h) {
    std::vector<Colour> table;
    if (h.bpp > 8) return table;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(h.tableEntries) * h.entrySize);
    ReadExact(src, h.tableOffset, raw.data(), raw.size(), "file ends inside its colour table");
    table.reserve(256);
    for (std::uint32_t i = 0; i < h.tableEntries; ++i) {
        const std::uint8_t* e = raw.data() + static_cast<std::size_t>(i) * h.entrySize;
        // File entries are B, G, R. The Colour holds red in the low byte and blue in byte 2.
        table.push_back(static_cast<Colour>(e[2]) | static_cast<Colour>(e[1]) << 8 |
                        static_cast<Colour>(e[0]) << 16);
    }
    if (h.bpp == 8) table.resize(256, kBlack);  // short 8-bit tables are filled with black
    return table;
}

// Clears from column `from` to the row's end, in whichever storage the image uses.
void ZeroRow(Image& image, std::int64_t y, std::int64_t from) {
    std::int64_t n = image.width() - from;
    if (image.storage() == Image::Storage::Direct)
        std::fill_n(image.directRow(y) + from, n, 0u);
    else
        std::fill_n(image.indexRow(y) + from, n, std::uint8_t{0});
}

// Uncompressed and bit-field rows. Every pixel of the image, the kept top-left
// part of the file's, is written: from the file, or 0 where the file ends
// early. Only the kept rows are read.
void DecodeRows(ByteSource& src, const Header& h, Image& image) {
    const std::int64_t w = image.width();
    // Each row is padded to a multiple of 4 bytes. 3 pixels at 24 bits are 72 bits, which gives 12
    // bytes.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(h.width) * h.bpp + 31) / 32) * 4;
    // At least one row per chunk, even when a single row is longer than kChunk.
    const std::int64_t rowsPerChunk = std::max<std::int64_t>(1, static_cast<std::int64_t>(kChunk / stride));
    // Never more rows than the file has, so a small picture gets a small buffer.
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::int64_t>(rowsPerChunk, h.height) * stride));

    Channel ch[3];
    std::vector<std::uint32_t> lut16;
    // 16-bit pixels always go through masks (5-5-5 when there are no bit fields). 32-bit pixels
    // use them only with bit fields.
    if (h.bpp == 16 || (h.bpp == 32 && h.compression == kBitFields)) {
        std::uint32_t m[3] = {h.masks[0], h.masks[1], h.masks[2]};
        if (h.compression != kBitFields) {
            m[0] = 0x7C00;
            m[1] = 0x03E0;
            m[2] = 0x001F;
        }
        // A 16-bit pixel has no bits above 0xFFFF, so a mask reaching there is refused.
        std::uint32_t limit = h.bpp == 16 ? 0xFFFFu : 0xFFFFFFFFu;
        for (int i = 0; i < 3; ++i)
            if (!ch[i].set(m[i]) || (m[i] & ~limit) != 0) throw BmpError("has invalid colour masks");
        if ((m[0] & m[1]) || (m[0] & m[2]) || (m[1] & m[2])) throw BmpError("has overlapping colour masks");
        // One lookup per pixel: all 65536 possible 16-bit values are converted once.
        if (h.bpp == 16) {
            lut16.resize(65536);
            for (std::uint32_t p = 0; p < 65536; ++p)
                lut16[p] = ch[2].extract(p) | ch[1].extract(p) << 8 | ch[0].extract(p) << 16;
        }
    }

    // The file rows that hold the kept rows: the first ones of a top-down
    // file, the last ones of a bottom-up file.
    const std::int64_t fileRows = h.topDown ? image.height() : h.height;
    // A bottom-up file of 100 rows with 30 kept reads file rows 70 to 99. A top-down file reads
    // rows 0 to 29.
    for (std::int64_t first = h.topDown ? 0 : h.height - image.height(); first < fileRows; first += rowsPerChunk) {
        std::int64_t rows = std::min(rowsPerChunk, fileRows - first);
        std::uint64_t offset = h.pixelOffset + static_cast<std::uint64_t>(first) * stride;
        std::size_t want = static_cast<std::size_t>(rows * static_cast<std::int64_t>(stride));
        // The read may return less than asked for near the end of the file.
        std::size_t got = src.read(offset, buf.data(), want);
        for (std::int64_t r = 0; r < rows; ++r) {
            std::uint64_t rowStart = static_cast<std::uint64_t>(r) * stride;
            std::int64_t fileRow = first + r;
            if (rowStart >= got) {
                // The file ends here: the remaining rows are 0.
                for (std::int64_t rest = fileRow; rest < fileRows; ++rest)
                    ZeroRow(image, h.topDown ? rest : h.height - 1 - rest, 0);
                return;
            }
            std::uint64_t have = std::min<std::uint64_t>(stride, got - rowStart);
            // Only whole pixels inside the bytes present are taken. 10 bytes at 24 bits give 3
            // pixels; the rest of the row is zeroed.
            std::int64_t count = std::min<std::int64_t>(w, static_cast<std::int64_t>(have * 8 / h.bpp));
            const std::uint8_t* in = buf.data() + rowStart;
            // Bottom-up file row 99 of 100 becomes image row 0.
            std::int64_t y = h.topDown ? fileRow : h.height - 1 - fileRow;
            if (count < w) ZeroRow(image, y, count);
            switch (h.bpp) {
            case 1:
            case 4:
            case 8: {
                std::uint8_t* out = image.indexRow(y);
                if (h.bpp == 8) {
                    std::memcpy(out, in, static_cast<std::size_t>(count));
                } else {
                    int perByte = 8 / h.bpp;
                    std::uint8_t mask = static_cast<std::uint8_t>((1u << h.bpp) - 1);
                    for (std::int64_t x = 0; x < count; ++x) {
                        // The first pixel is in the high bits: at 4 bits, even columns shift by 4
                        // and odd columns by 0; at 1 bit, column 0 shifts by 7.
                        int shift = 8 - h.bpp * (static_cast<int>(x % perByte) + 1);
                        out[x] = static_cast<std::uint8_t>((in[x / perByte] >> shift) & mask);
                    }
                }
                break;
            }
            case 16: {
                std::uint32_t* out = image.directRow(y);
                for (std::int64_t x = 0; x < count; ++x) out[x] = lut16[U16(in + 2 * x)];
                break;
            }
            case 24: {
                std::uint32_t* out = image.directRow(y);
                std::int64_t x = 0;
                // Four-byte loads while a whole word lies inside the row's bytes.
                for (; x < count && 3 * x + 4 <= static_cast<std::int64_t>(have); ++x) {
                    std::uint32_t v;
                    std::memcpy(&v, in + 3 * x, 4);
                    out[x] = v & 0x00FFFFFFu;
                }
                for (; x < count; ++x) {
                    const std::uint8_t* p = in + 3 * x;
                    out[x] = p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16;
                }
                break;
            }
            case 32: {
                std::uint32_t* out = image.directRow(y);
                if (h.compression == kBitFields) {
                    for (std::int64_t x = 0; x < count; ++x) {
                        std::uint32_t p = U32(in + 4 * x);
                        out[x] = ch[2].extract(p) | ch[1].extract(p) << 8 | ch[0].extract(p) << 16;
                    }
                } else {
                    // Plain 32-bit pixels are B, G, R plus one more byte. They are copied as words
                    // and the top byte is cleared.
                    std::memcpy(out, in, static_cast<std::size_t>(count) * 4);
                    for (std::int64_t x = 0; x < count; ++x) out[x] &= 0x00FFFFFFu;
                }
                break;
            }
            }
        }
    }
}

// Sequential bytes of the compressed pixel data, read in chunks.
class ChunkedInput {
public:
    ChunkedInput(ByteSource& src, std::uint64_t offset) : src_(src), next_(offset) {}

    // False at the end of the data.
    bool byte(std::uint8_t& out) {
        // Refills only when the buffer is used up. A short or empty read marks the end, so the
        // file is not read again after that.
        if (pos_ == len_) {
            if (ended_) return false;
            buf_.resize(kChunk);
            // Never reads at or past the file's end; that counts as 0 bytes.
            len_ = next_ < src_.size() ? src_.read(next_, buf_.data(), kChunk) : 0;
            next_ += len_;
            pos_ = 0;
            if (len_ < kChunk) ended_ = true;
            if (len_ == 0) return false;
        }
        out = buf_[pos_++];
        return true;
    }

private:
    ByteSource& src_;
    std::uint64_t next_;
    std::vector<std::uint8_t> buf_;
    std::size_t len_ = 0, pos_ = 0;
    bool ended_ = false;
};

// RLE4 / RLE8 into working-format words. Runs and deltas that leave the row or
// the image are clipped; pixels the data never reaches stay black.
void DecodeRle(ByteSource& src, const Header& h, const std::vector<Colour>& table, Image& image) {
    std::uint32_t words[256];
    for (int i = 0; i < 256; ++i)
        words[i] = i < static_cast<int>(table.size()) ? Image::ColourToWord(table[i]) : 0;
    const bool four = h.compression == kRle4;
    const std::int64_t w = h.width;
    std::int64_t x = 0, row = 0;  // row counts up from the bottom of the image
    // Pixels outside the kept part of the image are passed over.
    const std::int64_t keptW = image.width(), skippedRows = h.height - image.height();
    auto put = [&](int index) {
        // Pixels outside the kept part are not written, but x still moves, so later pixels land in
        // the right column.
        if (x < keptW && row >= skippedRows && row < h.height) image.directRow(h.height - 1 - row)[x] = words[index];
        ++x;
    };

    ChunkedInput in(src, h.pixelOffset);
    enum class State { Command, Done } state = State::Command;
    std::uint8_t a, b;
    // Stops when rows run past the picture, including after a delta that jumps beyond it.
    while (state == State::Command && row < h.height) {
        if (!in.byte(a) || !in.byte(b)) break;  // cut off: keep what was decoded
        if (a > 0) {
            // Encoded run: a pixels of one index (RLE4: two alternating nibbles).
            for (int i = 0; i < a; ++i) put(four ? ((i & 1) ? (b & 15) : (b >> 4)) : b);
            // A run longer than the row does not wrap to the next row: x stops at the width.
            x = std::min<std::int64_t>(x, w);
            continue;
        }
        switch (b) {
        case 0:  // end of line
            x = 0;
            ++row;
            break;
        case 1:  // end of bitmap
            state = State::Done;
            break;
        case 2: {  // delta
            std::uint8_t dx, dy;
            if (!in.byte(dx) || !in.byte(dy)) {
                state = State::Done;
                break;
            }
            // The column is clamped to the width, but the row is not. An upward jump past the top
            // ends the loop.
            x = std::min<std::int64_t>(x + dx, w);
            row += dy;
            break;
        }
        default: {  // absolute run of b pixels, padded to a 16-bit boundary
            // RLE4 holds two pixels per byte: b = 5 reads 3 bytes, and the sixth nibble is dropped
            // by the `emitted` count.
            std::int64_t bytes = four ? (b + 1) / 2 : b;
            std::int64_t emitted = 0;
            for (std::int64_t i = 0; i < bytes; ++i) {
                std::uint8_t v;
                if (!in.byte(v)) {
                    state = State::Done;
                    break;
                }
                if (four) {
                    if (emitted++ < b) put(v >> 4);
                    if (emitted++ < b) put(v & 15);
                } else {
                    put(v);
                    ++emitted;
                }
            }
            x = std::min<std::int64_t>(x, w);
            // The data bytes of an absolute run are padded to an even count. RLE8 with b = 3 is
            // followed by one pad byte.
            if (state == State::Command && (bytes & 1)) {
                std::uint8_t pad;
                if (!in.byte(pad)) state = State::Done;
            }
            break;
        }
        }
    }
}

}  // namespace

void DecodeBmp(ByteSource& source, Image& out, const BmpLimits& limits, const std::function<void()>& beforePixels,
               const KeptPart& keep) {
    // An empty source gives an empty Image, not an error.
    if (source.size() == 0) {
        out = Image();
        return;
    }
    Header h = ReadHeaders(source, limits);
    std::vector<Colour> table = ReadColourTable(source, h);
    // Called once the headers and table are accepted, before any pixel is decoded.
    if (beforePixels) beforePixels();
    // Kept sizes are clamped to at least 1 and at most the file's size.
    const std::int64_t keptW = std::clamp<std::int64_t>(keep.columns, 1, h.width);
    const std::int64_t keptH = std::clamp<std::int64_t>(keep.rows, 1, h.height);
    Image image;
    if (h.compression == kRle8 || h.compression == kRle4) {
        // RLE pictures always become direct words through the table, whatever their depth.
        image = Image::Direct(keptW, keptH);
        DecodeRle(source, h, table, image);
    } else if (h.bpp <= 8) {
        image = Image::Indexed(keptW, keptH, h.bpp, std::move(table), true, false);
        DecodeRows(source, h, image);
    } else {
        Image::Masks masks;
        if (h.bpp == 16) {
            masks = h.compression == kBitFields ? Image::Masks{h.masks[0], h.masks[1], h.masks[2]}
                                                : Image::Masks{0x7C00, 0x03E0, 0x001F};
        }
        image = Image::Direct(keptW, keptH, h.bpp, true, masks, false);
        DecodeRows(source, h, image);
    }
    // `out` is assigned only at the end, so an exception leaves it as it was.
    out = std::move(image);
}

namespace {

struct Layout {
    int bpp;
    std::uint32_t tableEntries;
    bool writeMasks;
    std::uint64_t stride;
    std::uint64_t pixelOffset;
    std::uint64_t fileSize;
};

Layout LayoutOf(const Image& image) {
    Layout l{};
    l.bpp = image.bitsPerPixel();
    l.tableEntries = image.storage() == Image::Storage::Indexed
                         ? static_cast<std::uint32_t>(image.colourTable().size())
                         : 0;
    // An 8-bit table is always whole, zeros after a shorter one: the palette
    // steps find the pixel rows at byte 1078.
    if (image.storage() == Image::Storage::Indexed && l.bpp == 8) l.tableEntries = 256;
    const auto& m = image.masks();
    // Masks are written only for 16-bit pictures whose masks are not 5-5-5, which a BMP reader
    // assumes by default.
    l.writeMasks = l.bpp == 16 && !(m.red == 0x7C00 && m.green == 0x03E0 && m.blue == 0x001F);
    l.stride = ((static_cast<std::uint64_t>(image.width()) * l.bpp + 31) / 32) * 4;
    // The 14-byte file header plus the 40-byte information header, 12 bytes of masks, and 4 bytes
    // per table entry. A full 8-bit table gives 54 + 1024 = 1078.
    l.pixelOffset = 54 + (l.writeMasks ? 12 : 0) + 4ull * l.tableEntries;
    // 10 × 10 at 24 bits is 32 bytes per row, so 54 + 320 = 374 bytes.
    l.fileSize = l.pixelOffset + l.stride * static_cast<std::uint64_t>(image.height());
    return l;
}

// Narrows an 8-bit channel value into a mask's bits.
std::uint32_t Narrow(std::uint32_t value, std::uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1u)) ++shift;
    int bits = 0;
    while (bits < 32 && ((mask >> (shift + bits)) & 1u)) ++bits;
    // 255 into 0xF800 (5 bits at 11) is 255 >> 3 = 31, giving 0xF800. A 10-bit mask shifts left by
    // 2 instead.
    std::uint32_t v = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
    return (v << shift) & mask;
}

}  // namespace

std::uint64_t EncodedBmpSize(const Image& image) {
    return image.hasPixels() ? LayoutOf(image).fileSize : 0;
}

void EncodeBmp(const Image& image, ByteSink& sink) {
    if (!image.hasPixels()) return;
    const Layout l = LayoutOf(image);
    const std::int64_t w = image.width(), hgt = image.height();

    // Zero-filled, so fields not set below (resolution and important colours) are written as 0.
    std::vector<std::uint8_t> head(static_cast<std::size_t>(l.pixelOffset), 0);
    std::uint8_t* p = head.data();
    p[0] = 'B';
    p[1] = 'M';
    PutU32(p + 2, static_cast<std::uint32_t>(l.fileSize));
    PutU32(p + 10, static_cast<std::uint32_t>(l.pixelOffset));
    PutU32(p + 14, 40);
    PutU32(p + 18, static_cast<std::uint32_t>(w));
    // A positive height marks the file as bottom-up, so rows are written from the last row first.
    PutU32(p + 22, static_cast<std::uint32_t>(hgt));
    PutU16(p + 26, 1);
    PutU16(p + 28, static_cast<std::uint32_t>(l.bpp));
    PutU32(p + 30, l.writeMasks ? kBitFields : kRgb);
    PutU32(p + 34, static_cast<std::uint32_t>(l.stride * static_cast<std::uint64_t>(hgt)));
    PutU32(p + 46, l.tableEntries);
    std::size_t at = 54;
    if (l.writeMasks) {
        PutU32(p + 54, image.masks().red);
        PutU32(p + 58, image.masks().green);
        PutU32(p + 62, image.masks().blue);
        at += 12;
    }
    const auto& table = image.colourTable();
    // Each entry is written as B, G, R, 0. Entries past the image's table stay zero, which fills
    // an 8-bit table up to 256.
    for (std::uint32_t i = 0; i < l.tableEntries && i < table.size(); ++i) {
        const Colour c = table[i];
        p[at++] = static_cast<std::uint8_t>(c >> 16);
        p[at++] = static_cast<std::uint8_t>(c >> 8);
        p[at++] = static_cast<std::uint8_t>(c);
        p[at++] = 0;
    }
    sink.write(head.data(), head.size());

    // 32-bit rows are already a multiple of 4 bytes, so they need no padding and the words go out
    // as they are, all four bytes included.
    if (image.storage() == Image::Storage::Direct && l.bpp == 32) {
        // Rows go out straight from the image, bottom row first.
        std::vector<ByteBlock> rows;
        rows.reserve(static_cast<std::size_t>(hgt));
        for (std::int64_t y = hgt - 1; y >= 0; --y)
            rows.push_back({image.directRow(y), static_cast<std::size_t>(w) * 4});
        sink.writeBlocks(rows.data(), rows.size());
        return;
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(l.stride));
    for (std::int64_t y = hgt - 1; y >= 0; --y) {
        // Starts from zeros because pixels are ORed into bytes and the padding must be 0.
        std::fill(row.begin(), row.end(), 0);
        if (image.storage() == Image::Storage::Indexed) {
            const std::uint8_t* in = image.indexRow(y);
            if (l.bpp == 8) {
                std::memcpy(row.data(), in, static_cast<std::size_t>(w));
            } else {
                int perByte = 8 / l.bpp;
                std::uint8_t mask = static_cast<std::uint8_t>((1u << l.bpp) - 1);
                for (std::int64_t x = 0; x < w; ++x) {
                    int shift = 8 - l.bpp * (static_cast<int>(x % perByte) + 1);
                    // The same bit order as when reading: at 4 bits the even columns go into the
                    // high nibble.
                    row[static_cast<std::size_t>(x / perByte)] |= static_cast<std::uint8_t>((in[x] & mask) << shift);
                }
            }
        } else {
            const std::uint32_t* in = image.directRow(y);
            for (std::int64_t x = 0; x < w; ++x) {
                std::uint32_t word = in[x];
                if (l.bpp == 24) {
                    row[3 * x] = static_cast<std::uint8_t>(word);
                    row[3 * x + 1] = static_cast<std::uint8_t>(word >> 8);
                    row[3 * x + 2] = static_cast<std::uint8_t>(word >> 16);
                } else {
                    const auto& m = image.masks();
                    // The only direct depth that reaches this branch is 16. Each 8-bit channel is
                    // narrowed into its mask's bits.
                    std::uint32_t v = Narrow((word >> 16) & 0xFF, m.red) | Narrow((word >> 8) & 0xFF, m.green) |
                                      Narrow(word & 0xFF, m.blue);
                    PutU16(row.data() + 2 * x, v);
                }
            }
        }
        sink.write(row.data(), row.size());
    }
}

}  // namespace hueloft
