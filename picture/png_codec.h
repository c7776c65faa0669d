#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "byte_io.h"
#include "image.h"

namespace hueloft {

// Why a file could not be read as a PNG; one short sentence, no file name.
class PngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PngLimits {
    std::int64_t maxSide = 32768;
    std::int64_t maxPixels = kMaxPixels;
    // Largest ancillary chunk kept in memory, and all of them together.
    std::size_t maxChunk = std::size_t{16} << 20;
    std::size_t maxChunkCache = std::size_t{64} << 20;
    // The zlib stream's own checksum over the inflated rows is checked unless
    // this is set; only the benchmark sets it, to tell what the check costs.
    bool skipAdler32 = false;
};

// Reads a whole PNG of any colour type, depth and interlacing. An empty
// source gives an empty image. An indexed PNG becomes an 8-bit indexed image
// in file format whose colour table is its PLTE (as many entries as that has)
// and whose indices are the file's, its entries of alpha 0 (tRNS) marked
// transparent; every other PNG comes out in the working format, its fully
// transparent pixels (alpha 0, or the colour tRNS names) marked transparent
// with their colours kept, and 16-bit channels cut to their high byte. Throws
// PngError for a damaged, cut-off or oversized file; `out` is only assigned
// on success. `beforePixels`, when given, runs once the size and the palette
// have passed every check, before the pixel memory is taken. Only the `keep`
// part of the image comes out (the limits still apply to the whole), and a
// file is read only as far as its last kept row: what lies beyond, damage
// included, goes unseen.
void DecodePng(ByteSource& source, Image& out, const PngLimits& limits = {},
               const std::function<void()>& beforePixels = {}, const KeptPart& keep = {});

// Writes the image in the smallest exact form: an indexed image as a palette
// PNG whose PLTE is its colour table (at 1, 2, 4 or 8 bits a pixel, as few as
// its table and indices need), a direct image whose pixels are all grey as
// 8-bit grey, any other as 8-bit RGB. An image without pixels writes nothing.
void EncodePng(const Image& image, ByteSink& sink);

}  // namespace hueloft
