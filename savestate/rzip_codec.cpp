// RZIP, RetroArch's compressed files: "#RZIPv", version 1, "#", the chunk
// size (u32) and the data's size (u64), then chunk after chunk a u32 size and
// a zlib stream of up to a chunk's bytes of data. Little-endian throughout.

#include <algorithm>
#include <cstring>
#include <memory>

#include "zlib_streams.h"

namespace hueloft::savestate {

namespace {

// The eight magic bytes include the version byte 1. kHeaderSize covers them, the u32 chunk size at
// byte 8 and the u64 data size at byte 12: 8 + 4 + 8 = 20.
constexpr char kMagic[] = "#RZIPv\x01#";
constexpr std::size_t kHeaderSize = 20;
constexpr std::uint32_t kMaxChunk = 64u << 20;

bool RzipRecognises(ByteView start) { return start.startsWith(std::string_view(kMagic, 8)); }

Bytes RzipUnpack(ByteView packed, std::uint64_t limit, std::uint64_t, PackedForm& form) {
    const std::uint32_t chunk = packed.u32(8, "the RZIP header");
    const std::uint64_t total = packed.u64(12, "the RZIP header");
    if (chunk == 0 || chunk > kMaxChunk) throw StateError("its RZIP header gives a chunk size of " + ByteCount(chunk));
    // The header's size is checked before anything is unpacked.
    if (total > limit) throw StateError(TooLarge(limit));
    Unpacked out(limit, total);
    std::uint64_t at = kHeaderSize;
    // Each chunk's zlib stream must be used up exactly and must yield a full chunk, except the
    // last, which yields the remainder. With a chunk of 131072 and a total of 300000, the chunks
    // give 131072, 131072 and 37856. A chunk that yields nothing is refused, which also keeps the
    // loop from going round without progress.
    while (out.size() < total) {
        const std::uint32_t size = packed.u32(at, "an RZIP chunk's size");
        const ByteView stream = packed.sub(at + 4, size, "an RZIP chunk");
        const std::size_t before = out.size();
        const std::size_t used = InflateStream(stream, kZlibWrapped, out, "RZIP");
        const std::size_t made = out.size() - before;
        if (used != size || made > chunk || (made < chunk && out.size() != total) || made == 0)
            throw StateError("an RZIP chunk at byte " + std::to_string(at) + " does not hold " + ByteCount(chunk) +
                             " of data in " + ByteCount(size));
        at += 4 + size;
    }
    if (out.size() != total)
        throw StateError("its RZIP chunks hold " + ByteCount(out.size()) + ", not the " + ByteCount(total) +
                         " its header gives");
    if (at != packed.size()) throw StateError(ByteCount(packed.size() - at) + " follow the last RZIP chunk");
    form.method = Compression::Rzip;
    form.rzipChunk = chunk;
    return out.finish();
}

void RzipPack(const PackedForm& form, ByteView data, ByteSink& out) {
    std::uint8_t header[kHeaderSize];
    std::memcpy(header, kMagic, 8);
    PutLe32(header + 8, form.rzipChunk);
    // The 64-bit data size goes out as two little-endian halves, low first, matching the reader's
    // u64 at byte 12.
    PutLe32(header + 12, static_cast<std::uint32_t>(data.size()));
    PutLe32(header + 16, static_cast<std::uint32_t>(std::uint64_t{data.size()} >> 32));
    out.write(header, sizeof header);
    // The data is cut into chunks of the size recorded at unpack. Each chunk is deflated on its
    // own into memory, so that its compressed size can be written before it.
    for (std::size_t at = 0; at < data.size(); at += form.rzipChunk) {
        MemorySink chunk;
        DeflateStream(data.sub(at, std::min<std::size_t>(form.rzipChunk, data.size() - at), "an RZIP chunk"),
                      kZlibWrapped, chunk);
        std::uint8_t size[4];
        PutLe32(size, static_cast<std::uint32_t>(chunk.bytes().size()));
        out.write(size, 4);
        out.write(chunk.bytes().data(), chunk.bytes().size());
    }
}

// Inflates only the start of the first chunk, skipping the header and that chunk's size word; a
// file too short for these gives nothing.
Bytes RzipPeek(ByteView packed, std::size_t n) {
    if (!packed.has(kHeaderSize, 4)) return {};
    return InflatePeek(packed.from(kHeaderSize + 4), kZlibWrapped, n);
}

}  // namespace

const Codec kRzipCodec{Compression::Rzip, "RZIP", &RzipRecognises, &RzipUnpack, &RzipPack, &RzipPeek};

}  // namespace hueloft::savestate
