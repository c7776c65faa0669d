#include "png_codec.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "failure.h"

namespace hueloft {

namespace {

using Context = std::unique_ptr<spng_ctx, void (*)(spng_ctx*)>;

Context NewContext(int flags) {
    Context ctx(spng_ctx_new(flags), spng_ctx_free);
    if (!ctx) throw std::bad_alloc();
    return ctx;
}

constexpr std::size_t kReadAhead = 256 << 10;

// Feeds libspng from a ByteSource in large blocks: it asks for a few bytes at
// a time (chunk headers, CRCs), which would otherwise be one system call each.
// A failure of the source itself is kept and thrown again once libspng has
// returned, never through it.
struct Reader {
    ByteSource& source;
    std::uint64_t next = 0;  // file offset of buffer[0] + filled
    std::vector<std::uint8_t> buffer;
    std::size_t at = 0, filled = 0;
    std::uint64_t consumed = 0;
    // Set once a read found the end of the file: a complete file is read
    // exactly, up to the CRC of its IEND chunk, and never past it.
    bool ranOut = false;
    std::exception_ptr error;

    explicit Reader(ByteSource& s) : source(s), buffer(kReadAhead) {}

    bool take(std::uint8_t* dst, std::size_t n) {
        while (n > 0) {
            if (at == filled) {
                at = 0;
                filled = next < source.size() ? source.read(next, buffer.data(), buffer.size()) : 0;
                next += filled;
                if (filled == 0) {
                    ranOut = true;
                    return false;
                }
            }
            std::size_t piece = std::min(n, filled - at);
            std::memcpy(dst, buffer.data() + at, piece);
            at += piece;
            dst += piece;
            n -= piece;
            consumed += piece;
        }
        return true;
    }

    static int Read(spng_ctx*, void* user, void* dst, std::size_t n) {
        auto& self = *static_cast<Reader*>(user);
        try {
            return self.take(static_cast<std::uint8_t*>(dst), n) ? 0 : SPNG_IO_EOF;
        } catch (...) {
            self.error = std::current_exception();
            return SPNG_IO_ERROR;
        }
    }
};

bool HasPngSignature(ByteSource& source) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint8_t start[8] = {};
    try {
        if (source.size() < 8 || source.read(0, start, 8) != 8) return false;
    } catch (const std::exception&) {
        return false;
    }
    return std::memcmp(start, kSignature, 8) == 0;
}

[[noreturn]] void Fail(int err, const Reader& reader, const PngLimits& limits) {
    if (reader.error) std::rethrow_exception(reader.error);
    switch (err) {
    case SPNG_ESIGNATURE:
        throw PngError("is not a PNG file (no PNG signature)");
    case SPNG_IO_EOF:
    case SPNG_EIDAT_TOO_SHORT:
        // libspng asks for the signature and the header at once, so a short
        // file of anything ends "before its image" unless its start is read.
        if (!HasPngSignature(reader.source)) throw PngError("is not a PNG file (no PNG signature)");
        throw PngError("file ends before its image is complete");
    case SPNG_EIDAT_STREAM:
        throw PngError("is a damaged PNG file (its image data does not inflate or fails its checksum)");
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT:
        throw PngError("is too large (more than " + std::to_string(limits.maxSide) + " pixels " +
                       (err == SPNG_EUSER_WIDTH ? "wide)" : "high)"));
    case SPNG_ECHUNK_LIMITS:
        throw PngError("has more chunk data besides its image than is accepted");
    case SPNG_EMEM:
        throw std::bad_alloc();
    default:
        throw PngError(std::string("is a damaged PNG file (") + spng_strerror(err) + ")");
    }
}

// Unpacks a row of 1-, 2- or 4-bit indices, leftmost pixel in the high bits.
void UnpackIndices(const std::uint8_t* in, std::uint8_t* out, std::int64_t width, int depth) {
    if (depth == 8) {
        std::memcpy(out, in, static_cast<std::size_t>(width));
        return;
    }
    // Whole bytes first, a byte's pixels at a time; then the last, partial one.
    const int perByte = 8 / depth;
    const unsigned mask = (1u << depth) - 1;
    const std::int64_t whole = width / perByte;
    for (std::int64_t i = 0; i < whole; ++i) {
        const unsigned b = in[i];
        for (int k = 0; k < perByte; ++k)
            out[i * perByte + k] = static_cast<std::uint8_t>((b >> (8 - depth * (k + 1))) & mask);
    }
    for (std::int64_t x = whole * perByte; x < width; ++x) {
        const int shift = 8 - depth * (static_cast<int>(x % perByte) + 1);
        out[x] = static_cast<std::uint8_t>((in[x / perByte] >> shift) & mask);
    }
}

enum class Decoded { Indices, Grey, Rgb, Rgba };

// Stores the image's width of pixels from the start of a decoded row.
void StoreRow(Decoded kind, int depth, const std::uint8_t* in, Image& image, std::int64_t y) {
    const std::int64_t w = image.width();
    switch (kind) {
    case Decoded::Indices:
        UnpackIndices(in, image.indexRow(y), w, depth);
        break;
    case Decoded::Grey: {
        std::uint32_t* out = image.directRow(y);
        for (std::int64_t x = 0; x < w; ++x) out[x] = in[x] * 0x010101u;
        break;
    }
    case Decoded::Rgb: {
        std::uint32_t* out = image.directRow(y);
        for (std::int64_t x = 0; x < w; ++x, in += 3)
            out[x] = static_cast<std::uint32_t>(in[0]) << 16 | static_cast<std::uint32_t>(in[1]) << 8 | in[2];
        break;
    }
    case Decoded::Rgba: {
        // The colour is kept under any alpha; only full transparency is marked.
        std::uint32_t* out = image.directRow(y);
        for (std::int64_t x = 0; x < w; ++x, in += 4) {
            out[x] = static_cast<std::uint32_t>(in[0]) << 16 | static_cast<std::uint32_t>(in[1]) << 8 | in[2];
            if (in[3] == 0) image.setTransparent(x, y, true);
        }
        break;
    }
    }
}

}  // namespace

void DecodePng(ByteSource& source, Image& out, const PngLimits& limits, const std::function<void()>& beforePixels,
               const KeptPart& keep) {
    if (source.size() == 0) {
        out = Image();
        return;
    }
    Reader reader(source);
    // The chunks' CRCs guard the bytes as stored, the zlib stream's Adler-32
    // what they inflate to: a file whose checksum does not match is damaged.
    Context ctx = NewContext(limits.skipAdler32 ? SPNG_CTX_IGNORE_ADLER32 : 0);
    spng_set_png_stream(ctx.get(), &Reader::Read, &reader);
    const auto side = static_cast<std::uint32_t>(std::min<std::int64_t>(limits.maxSide, 0x7FFFFFFF));
    spng_set_image_limits(ctx.get(), side, side);
    spng_set_chunk_limits(ctx.get(), limits.maxChunk, limits.maxChunkCache);

    spng_ihdr ihdr{};
    if (int err = spng_get_ihdr(ctx.get(), &ihdr)) Fail(err, reader, limits);
    const std::int64_t w = ihdr.width, h = ihdr.height;
    // Checked before libspng or we take any memory for the pixels.
    if (w > limits.maxSide || h > limits.maxSide || w * h > limits.maxPixels)
        throw PngError("is too large (" + std::to_string(w) + " x " + std::to_string(h) + " pixels)");

    // Transparency: an alpha channel, or a tRNS chunk (alpha for palette
    // entries, or one colour of a grey or colour image).
    spng_trns trns{};
    const int trnsErr = spng_get_trns(ctx.get(), &trns);
    if (trnsErr != 0 && trnsErr != SPNG_ECHUNKAVAIL) Fail(trnsErr, reader, limits);
    const bool haveTrns = trnsErr == 0;
    const bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                       ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;

    Decoded kind;
    int fmt;
    int flags = SPNG_DECODE_PROGRESSIVE;
    if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
        kind = Decoded::Indices;  // the file's own indices, untouched
        fmt = SPNG_FMT_PNG;
    } else if (alpha || haveTrns) {
        // No gamma applied: the colour is kept and fully transparent pixels
        // are marked; 16-bit samples keep their high byte.
        kind = Decoded::Rgba;
        fmt = SPNG_FMT_RGBA8;
        flags |= SPNG_DECODE_TRNS;
    } else if (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE && ihdr.bit_depth <= 8) {
        kind = Decoded::Grey;
        fmt = SPNG_FMT_G8;
    } else {
        kind = Decoded::Rgb;
        fmt = SPNG_FMT_RGB8;
    }
    // Reads every chunk before the image data and checks them.
    if (int err = spng_decode_image(ctx.get(), nullptr, 0, fmt, flags)) Fail(err, reader, limits);

    std::vector<Colour> table;
    if (kind == Decoded::Indices) {
        spng_plte plte{};
        if (int err = spng_get_plte(ctx.get(), &plte)) {
            if (err == SPNG_ECHUNKAVAIL) throw PngError("is an indexed PNG without a palette");
            Fail(err, reader, limits);
        }
        table.reserve(plte.n_entries);
        for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
            const spng_plte_entry& e = plte.entries[i];
            table.push_back(static_cast<Colour>(e.red) | static_cast<Colour>(e.green) << 8 |
                            static_cast<Colour>(e.blue) << 16);
        }
    }
    std::size_t imageBytes = 0;
    if (int err = spng_decoded_image_size(ctx.get(), fmt, &imageBytes)) Fail(err, reader, limits);
    const std::size_t rowBytes = imageBytes / static_cast<std::size_t>(h);

    if (beforePixels) beforePixels();
    const std::int64_t keptW = std::clamp<std::int64_t>(keep.columns, 1, w);
    const std::int64_t keptH = std::clamp<std::int64_t>(keep.rows, 1, h);
    Image image = kind == Decoded::Indices ? Image::Indexed(keptW, keptH, 8, std::move(table), true, false)
                                           : Image::Direct(keptW, keptH, 32, false, {}, false);
    if (kind == Decoded::Indices && haveTrns) {
        std::vector<bool> clear(std::min<std::size_t>(trns.n_type3_entries, 256));
        for (std::size_t i = 0; i < clear.size(); ++i) clear[i] = trns.type3_alpha[i] == 0;
        image.setTransparentEntries(std::move(clear));
    }
    // Interlaced rows arrive in seven passes, each adding pixels to rows seen
    // before, so the kept ones are gathered whole first (the others pass
    // through one spare row); plain rows go straight in.
    const bool interlaced = ihdr.interlace_method != SPNG_INTERLACE_NONE;
    std::unique_ptr<std::uint8_t[]> rows;
    try {
        // libspng adds the pixels of each interlace pass below 8 bits to what
        // the buffer holds, so it must start at zero.
        if (interlaced)
            rows.reset(new std::uint8_t[(static_cast<std::size_t>(keptH) + 1) * rowBytes]());
        else
            rows.reset(new std::uint8_t[rowBytes]);
    } catch (const std::bad_alloc&) {
        throw Failure("not enough memory for an image of " + std::to_string(w) + " x " + std::to_string(h) +
                      " pixels");
    }
    // 8-bit indices need no unpacking: whole plain rows go straight into the image.
    const bool inPlace = !interlaced && kind == Decoded::Indices && ihdr.bit_depth == 8 && keptW == w;
    int err = 0;
    for (;;) {
        spng_row_info info{};
        if ((err = spng_get_row_info(ctx.get(), &info))) break;
        const std::int64_t y = info.row_num;
        std::uint8_t* row = inPlace      ? image.indexRow(y)
                            : interlaced ? rows.get() + static_cast<std::size_t>(std::min(y, keptH)) * rowBytes
                                         : rows.get();
        // The last row comes with SPNG_EOI.
        err = spng_decode_row(ctx.get(), row, rowBytes);
        if (err != 0 && err != SPNG_EOI) break;
        if (!interlaced && !inPlace) StoreRow(kind, ihdr.bit_depth, row, image, y);
        if (err == SPNG_EOI) break;
        if (!interlaced && y + 1 == keptH) {
            err = SPNG_EOI;  // the last kept row: the rest is not read
            break;
        }
    }
    if (err != SPNG_EOI) Fail(err, reader, limits);
    if (interlaced)
        for (std::int64_t y = 0; y < keptH; ++y)
            StoreRow(kind, ihdr.bit_depth, rows.get() + static_cast<std::size_t>(y) * rowBytes, image, y);
    // The chunks after the image data, up to IEND: a file cut off there is
    // refused like one cut off anywhere else. libspng takes an IEND whose CRC
    // is cut short for a whole one, so running out of bytes is checked here.
    // A kept part that ends above the last row reads no further.
    if (keptH == h) {
        if ((err = spng_decode_chunks(ctx.get()))) Fail(err, reader, limits);
        if (reader.ranOut) throw PngError("file ends inside its last chunk");
    }
    out = std::move(image);
}

}  // namespace hueloft
