#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "byte_io.h"
#include "image.h"

namespace hueloft {

// Why a file could not be read as a BMP; one short sentence, no file name.
class BmpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BmpLimits {
    std::int64_t maxSide = 32768;
    std::int64_t maxPixels = kMaxPixels;
};

// Reads a whole BMP. An empty source gives an empty image. Uncompressed and
// bit-field files keep their depth and colour table (file format); RLE files
// come out in the working format. Pixel rows cut off by the end of the file
// leave their pixels at 0. Throws BmpError for anything else; `out` is only
// assigned on success. `beforePixels`, when given, runs once the headers and
// the colour table have passed every check, before the pixel memory is taken
// (a caller can free what the new image replaces). Only the `keep` part of
// the image comes out (the limits still apply to the whole); of uncompressed
// rows only the kept ones are read.
void DecodeBmp(ByteSource& source, Image& out, const BmpLimits& limits = {},
               const std::function<void()>& beforePixels = {}, const KeptPart& keep = {});

// Writes the image in its current format with a 40-byte information header.
// An image without pixels writes nothing.
void EncodeBmp(const Image& image, ByteSink& sink);

// Bytes EncodeBmp writes for the image.
std::uint64_t EncodedBmpSize(const Image& image);

}  // namespace hueloft
