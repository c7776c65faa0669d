#pragma once

// zlib's deflate streams as the gzip, zlib and RZIP units use them.

#include <cstdint>

#include "compression.h"

namespace hueloft::savestate {

// zlib's window bits for each wrapping of a deflate stream.
inline constexpr int kZlibWrapped = 15;
inline constexpr int kGzipWrapped = 16 + 15;
inline constexpr int kRawDeflate = -15;

// The level gzip, zlib's compress2 and RetroArch use by default.
inline constexpr int kDeflateLevel = 6;

// Inflates one stream from the start of `in` into `out`; returns how many
// bytes of `in` it took. Throws StateError naming `method` for damaged or
// cut data.
std::size_t InflateStream(ByteView in, int windowBits, Unpacked& out, const char* method);

// Deflates `data` at kDeflateLevel into `out`, a piece at a time; a raw
// stream, or a zlib stream (header and trailer) for kZlibWrapped.
void DeflateStream(ByteView data, int windowBits, ByteSink& out);

// Up to n bytes of what the stream at the start of `in` inflates to.
Bytes InflatePeek(ByteView in, int windowBits, std::size_t n);

}  // namespace hueloft::savestate
