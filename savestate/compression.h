#pragma once

// The compression methods savestates come in, chosen here and nowhere else:
// each is one unit (gzip and zlib share zlib's), and a new one is one line in
// the table of compression.cpp.

#include <cstdint>

#include "byte_io.h"
#include "state_bytes.h"

namespace hueloft::savestate {

enum class Compression { None, Gzip, Zlib, Zstd, Xz, Rzip };

// What a compressed stream keeps besides its data, so that it is written
// again as it came: the same method and these.
struct PackedForm {
    Compression method = Compression::None;
    Bytes gzipHeader;             // gzip: the first member's header, kept byte for byte
    std::uint32_t rzipChunk = 0;  // RZIP: bytes of data a chunk
    bool zstdChecksum = false;    // zstd: whether frames end with a checksum
    int xzCheck = 0;              // xz: the integrity check's id
};

struct Codec {
    Compression method;
    const char* name;  // as a message names it: "gzip"
    // Whether a whole file in this form starts so (null: never a whole file).
    bool (*recognises)(ByteView start);
    // All the data, at most `limit` bytes (more is refused before it is all
    // unpacked); `expected` is the size something around the data states, a
    // first guess (0: none). Throws StateError for damaged or cut data.
    Bytes (*unpack)(ByteView packed, std::uint64_t limit, std::uint64_t expected, PackedForm& form);
    // The data packed again in the form it came in.
    void (*pack)(const PackedForm& form, ByteView data, ByteSink& out);
    // Up to n bytes from the data's start, for telling what a file holds
    // without unpacking it; fewer (never an error) where the data is damaged.
    Bytes (*peek)(ByteView packed, std::size_t n);
};

const Codec& CodecOf(Compression method);
// The codec whose whole-file form starts so; None's when no other's does.
const Codec& CodecOfFile(ByteView start);

// The units, each in its own file.
extern const Codec kStoredCodec;
extern const Codec kGzipCodec;
extern const Codec kZlibCodec;
extern const Codec kZstdCodec;
extern const Codec kXzCodec;
extern const Codec kRzipCodec;

// A growing output buffer for the unpackers, refusing to pass `limit`.
class Unpacked {
public:
    Unpacked(std::uint64_t limit, std::uint64_t expected);
    // Room for more bytes (at least one); `available` says how many.
    std::uint8_t* room(std::size_t& available);
    // Takes n of them; throws StateError once the data passes the limit.
    void used(std::size_t n);
    std::size_t size() const { return size_; }
    Bytes finish();

private:
    Bytes bytes_;
    std::size_t size_ = 0;
    std::uint64_t limit_;
};

std::string TooLarge(std::uint64_t limit);

}  // namespace hueloft::savestate
