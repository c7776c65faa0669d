#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "byte_io.h"
#include "file_kind.h"
#include "image.h"

namespace hueloft {

// Why bytes could not be read as a palette file; one short sentence, no file name.
class PaletteFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Largest palette file read; the biggest real ones are a few hundred KiB.
inline constexpr std::uint64_t kMaxPaletteFileSize = std::uint64_t{4} << 20;

// Every colour of a palette file, in file order (colour values, 0x00BBGGRR):
//   JASC ".pal": "JASC-PAL", "0100", the count, then that many "R G B" lines;
//   GIMP ".gpl": "GIMP Palette", optional "Name:"/"Columns:" lines, comments
//     ("#") and blank lines, then "R G B name" lines;
//   Adobe ".act": 256 RGB triples (768 bytes), or 772 bytes whose last four
//     are the number of colours used and the transparent index (big-endian).
// Throws PaletteFileError for a file that is not one of these or holds no colour.
std::vector<Colour> DecodePalette(FileKind kind, ByteSource& source);

// Writes the colours in that form: JASC with CRLF lines; GIMP with `name` on
// its "Name:" line and each colour named by its index; Adobe as 768 bytes for
// 256 colours, otherwise as 772 bytes with the count (the rest of the table
// zero, no transparent index). At most 256 colours for Adobe.
void EncodePalette(FileKind kind, const std::vector<Colour>& colours, const std::string& name, ByteSink& sink);

// The same on files named by their extension (file_kind.h). Throws Failure
// naming the path; a file that cannot be read changes nothing, and a write
// replaces the file only once it is complete.
std::vector<Colour> ReadPaletteFile(const std::string& path);
void WritePaletteFile(const std::string& path, const std::vector<Colour>& colours);

}  // namespace hueloft
