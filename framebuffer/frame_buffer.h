#pragma once

// Frame buffer files: 16-bit pixel words, little-endian, row by row from the
// top row, each row left to right, no header. The plain form holds the words
// alone; the spaced form holds them in the spaced layout with null spaces and
// blocks of kFrameBufferSpace bytes. A file's width in words is not recorded:
// the reader is told it, and the height is the number of whole rows.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "byte_io.h"
#include "image.h"

namespace hueloft {

enum class FrameBufferForm { Plain, Spaced };

inline constexpr int kDefaultFrameBufferWidth = 1024;
inline constexpr int kMaxFrameBufferWidth = 32768;
// Null space and block size of the spaced form.
inline constexpr std::int64_t kFrameBufferSpace = 1024;

// The form a file name asks for: a name ending in ".pvv" is spaced, one ending
// in ".bin" or ".raw" plain (any case); any other name is no frame buffer file.
std::optional<FrameBufferForm> FrameBufferFormOf(const std::string& path);
inline bool IsFrameBufferName(const std::string& path) { return FrameBufferFormOf(path).has_value(); }

// Why bytes cannot be read or written as a frame buffer; one short sentence,
// no file name.
class FrameBufferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a whole frame buffer of `width` words a row (1 to kMaxFrameBufferWidth).
// For each word, WordToColor gives the main and the state colour at its
// position; both images come out in the working format. The source is read in
// chunks, never held whole. Throws FrameBufferError for an empty source, one
// that is not a whole number of rows, and a spaced source that ends inside or
// right after a null space or has a byte other than zero in one; `main` and
// `state` are only assigned on success.
void DecodeFrameBuffer(ByteSource& source, FrameBufferForm form, int width, Image& main, Image& state);

// Throws FrameBufferError when the two pictures differ in size or have no
// pixels: they cannot be written as a frame buffer.
void CheckEncodable(const Image& main, const Image& state);

// Writes ColorToWord of the main and state colours at every position, one row
// of words per row of the pictures. Does CheckEncodable first, before writing
// anything.
void EncodeFrameBuffer(const Image& main, const Image& state, FrameBufferForm form, ByteSink& sink);

// The file named by path, in the form its name asks for. Failures are
// Failure "FILE: reason". A failed load leaves both pictures as they were; a
// failed save leaves the old file as it was (the new one replaces it whole).
void LoadFrameBuffer(Image& main, Image& state, const std::string& path, int width);
void SaveFrameBuffer(const Image& main, const Image& state, const std::string& path);

}  // namespace hueloft
