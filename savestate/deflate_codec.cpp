// gzip (PCSX, ePSXe, Mednafen, PCSX-Redux) and zlib (DuckStation's
// "deflate", RetroArch's RZIP chunks): both deflate streams, through zlib.

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <memory>
#include <thread>

#include "zlib_streams.h"

namespace hueloft::savestate {

namespace {

constexpr std::size_t kOutPiece = 256 << 10;
// Data from this size on is packed in two halves at once.
constexpr std::size_t kHalvesFrom = 1 << 20;
// Deflate's window: how far back a match reaches.
constexpr std::size_t kWindow = 32 << 10;

struct InflateEnd {
    void operator()(z_stream* z) const { inflateEnd(z); }
};
struct DeflateEnd {
    void operator()(z_stream* z) const { deflateEnd(z); }
};

uInt Clamp(std::size_t n) { return static_cast<uInt>(std::min<std::size_t>(n, UINT_MAX)); }

// The header of the gzip member at the start of `in`: its length in bytes.
std::size_t GzipHeaderLength(ByteView in) {
    if (!in.has(0, 10) || in.data()[0] != 0x1F || in.data()[1] != 0x8B) throw StateError("it is no gzip data");
    if (in.data()[2] != 8) throw StateError("its gzip data uses method " + std::to_string(in.data()[2]) + ", not deflate");
    const std::uint8_t flags = in.data()[3];
    if (flags & 0xE0) throw StateError("its gzip header has reserved flags set");
    std::uint64_t at = 10;
    if (flags & 4) {  // extra field
        in.need(at, 2, "the gzip header's extra field");
        at += 2 + (in.data()[at] | in.data()[at + 1] << 8);
    }
    for (const std::uint8_t text : {8, 16}) {  // name, comment: zero-terminated
        if (!(flags & text)) continue;
        while (in.u8(at, "the gzip header") != 0) ++at;
        ++at;
    }
    if (flags & 2) at += 2;  // header CRC
    in.need(0, at, "the gzip header");
    return static_cast<std::size_t>(at);
}

bool GzipRecognises(ByteView start) {
    return start.has(0, 3) && start.data()[0] == 0x1F && start.data()[1] == 0x8B && start.data()[2] == 8;
}

Bytes GzipUnpack(ByteView packed, std::uint64_t limit, std::uint64_t, PackedForm& form) {
    const std::size_t headerLength = GzipHeaderLength(packed);
    // The last member's length field says how long the data is (modulo 4 GiB):
    // taken as a first guess for the buffer, never trusted.
    // Deflate packs at most 1032 bytes into one, which bounds the guess.
    const std::uint64_t stated = packed.size() >= 18 ? ByteView::Le32(packed.data() + packed.size() - 4) : 0;
    Unpacked out(limit, std::min<std::uint64_t>(stated, std::uint64_t{packed.size()} * 1032));
    std::size_t at = 0;
    do {
        at += InflateStream(packed.from(at), kGzipWrapped, out, "gzip");
        // Members may follow one another; anything else may not.
    } while (at < packed.size() && GzipRecognises(packed.from(at)));
    if (at < packed.size()) {
        const ByteView rest = packed.from(at);
        if (!std::all_of(rest.data(), rest.data() + rest.size(), [](std::uint8_t b) { return b == 0; }))
            throw StateError(ByteCount(rest.size()) + " that are no gzip data follow the gzip data");
    }
    form.method = Compression::Gzip;
    form.gzipHeader.assign(packed.data(), packed.data() + headerLength);
    return out.finish();
}

void GzipPack(const PackedForm& form, ByteView data, ByteSink& out) {
    // The header as it came (name, time, system), then one raw deflate
    // stream and the trailer: the data's CRC-32 and length.
    out.write(form.gzipHeader.data(), form.gzipHeader.size());
    DeflateStream(data, kRawDeflate, out);
    uLong crc = crc32(0, Z_NULL, 0);
    for (std::size_t at = 0; at < data.size(); at += 1 << 30)
        crc = crc32(crc, data.data() + at, Clamp(std::min<std::size_t>(data.size() - at, 1 << 30)));
    std::uint8_t trailer[8];
    PutLe32(trailer, static_cast<std::uint32_t>(crc));
    PutLe32(trailer + 4, static_cast<std::uint32_t>(data.size()));
    out.write(trailer, sizeof trailer);
}

Bytes GzipPeek(ByteView packed, std::size_t n) { return InflatePeek(packed, kGzipWrapped, n); }

Bytes ZlibUnpack(ByteView packed, std::uint64_t limit, std::uint64_t expected, PackedForm& form) {
    Unpacked out(limit, expected);
    const std::size_t used = InflateStream(packed, kZlibWrapped, out, "zlib");
    if (used != packed.size())
        throw StateError(ByteCount(packed.size() - used) + " that are no zlib data follow the zlib data");
    form.method = Compression::Zlib;
    return out.finish();
}

void ZlibPack(const PackedForm&, ByteView data, ByteSink& out) { DeflateStream(data, kZlibWrapped, out); }

Bytes ZlibPeek(ByteView packed, std::size_t n) { return InflatePeek(packed, kZlibWrapped, n); }

}  // namespace

const Codec kGzipCodec{Compression::Gzip, "gzip", &GzipRecognises, &GzipUnpack, &GzipPack, &GzipPeek};
// A zlib stream has no magic strong enough to tell a whole file by.
const Codec kZlibCodec{Compression::Zlib, "zlib", nullptr, &ZlibUnpack, &ZlibPack, &ZlibPeek};

std::size_t InflateStream(ByteView in, int windowBits, Unpacked& out, const char* method) {
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) throw StateError(std::string("zlib cannot unpack ") + method + " data");
    const std::unique_ptr<z_stream, InflateEnd> end(&stream);
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = Clamp(in.size());
    for (;;) {
        std::size_t available = 0;
        stream.next_out = out.room(available);
        stream.avail_out = Clamp(available);
        const uInt before = stream.avail_out;
        const int result = inflate(&stream, Z_NO_FLUSH);
        out.used(before - stream.avail_out);
        if (result == Z_STREAM_END) return in.size() - stream.avail_in;
        if (result == Z_OK) continue;
        if (result == Z_BUF_ERROR && stream.avail_out == 0) continue;
        if (result == Z_BUF_ERROR) throw StateError(std::string("its ") + method + " data ends early (the file is cut short)");
        throw StateError(std::string("its ") + method + " data is damaged (" +
                         (stream.msg ? stream.msg : "zlib error " + std::to_string(result)) + ")");
    }
}

namespace {

// Deflates `data` as a piece of one stream: begun with `dictionary` (the
// bytes before it) in the window, ended by `flush` (Z_FINISH for the last
// piece, Z_SYNC_FLUSH for one that others follow). Returns zlib's code.
int DeflatePiece(ByteView data, ByteView dictionary, int windowBits, int flush, ByteSink& out) {
    z_stream stream{};
    if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return Z_MEM_ERROR;
    const std::unique_ptr<z_stream, DeflateEnd> end(&stream);
    if (dictionary.size() && deflateSetDictionary(&stream, dictionary.data(), Clamp(dictionary.size())) != Z_OK)
        return Z_STREAM_ERROR;
    std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[kOutPiece]);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = Clamp(data.size());
    const int done = flush == Z_FINISH ? Z_STREAM_END : Z_OK;
    int result = Z_OK;
    do {
        stream.next_out = piece.get();
        stream.avail_out = kOutPiece;
        result = deflate(&stream, flush);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return result;
        out.write(piece.get(), kOutPiece - stream.avail_out);
    } while (flush == Z_FINISH ? result != Z_STREAM_END : stream.avail_out == 0);
    return done;
}

}  // namespace

void DeflateStream(ByteView data, int windowBits, ByteSink& out) {
    // Large data is packed in two halves side by side, as one stream: the
    // second half is begun with the window the first leaves (its last 32
    // KiB), so it packs as well, in half the time on two cores.
    const bool halves = data.size() >= kHalvesFrom && std::thread::hardware_concurrency() >= 2;
    if (!halves) {
        if (DeflatePiece(data, ByteView(), windowBits, Z_FINISH, out) != Z_STREAM_END)
            throw StateError("zlib failed while packing the data");
        return;
    }
    const std::size_t split = data.size() / 2;
    const ByteView first = data.sub(0, split, "the data"), second = data.from(split);
    const ByteView window = data.sub(split - kWindow, kWindow, "the data");
    MemorySink secondPacked;
    int secondResult = Z_OK;
    std::exception_ptr secondFailure;
    std::thread worker([&] {
        try {
            secondPacked.bytes().reserve(split / 2);
            secondResult = DeflatePiece(second, window, kRawDeflate, Z_FINISH, secondPacked);
        } catch (...) {
            secondFailure = std::current_exception();
        }
    });
    int firstResult = Z_OK;
    try {
        firstResult = DeflatePiece(first, ByteView(), windowBits, Z_SYNC_FLUSH, out);
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();
    if (secondFailure) std::rethrow_exception(secondFailure);
    if (firstResult != Z_OK || secondResult != Z_STREAM_END) throw StateError("zlib failed while packing the data");
    out.write(secondPacked.bytes().data(), secondPacked.bytes().size());
    if (windowBits == kZlibWrapped) {
        // The zlib stream's trailer: the whole data's Adler-32, high byte first.
        uLong sum = adler32(0, Z_NULL, 0);
        for (std::size_t at = 0; at < data.size(); at += 1 << 30)
            sum = adler32(sum, data.data() + at, Clamp(std::min<std::size_t>(data.size() - at, 1 << 30)));
        const std::uint8_t trailer[4] = {static_cast<std::uint8_t>(sum >> 24), static_cast<std::uint8_t>(sum >> 16),
                                         static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)};
        out.write(trailer, sizeof trailer);
    }
}

Bytes InflatePeek(ByteView in, int windowBits, std::size_t n) {
    Bytes start(n);
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) return {};
    const std::unique_ptr<z_stream, InflateEnd> end(&stream);
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = Clamp(in.size());
    stream.next_out = start.data();
    stream.avail_out = Clamp(n);
    inflate(&stream, Z_SYNC_FLUSH);
    start.resize(n - stream.avail_out);
    return start;
}

}  // namespace hueloft::savestate
