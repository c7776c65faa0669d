#pragma once

// A CHD (MAME's "compressed hunks of data", version 5, as chdman writes it)
// of a CD, read as the .bin that `chdman extractcd` writes of it: the first
// track and those after it with sectors of its size, one after another, 2352
// bytes a sector (2048 for a track stored cooked), every sector as the
// console reads it, sync and parity put back. So the offsets of this source
// are those of the extracted image, the ones a PPF patch uses.
//
// The file holds a header, a map of its hunks (each a run of frames, packed
// by a codec of chd_codecs.h, stored, or a copy of an earlier hunk) and a
// list of metadata naming the tracks. Hunks are unpacked when read, a few
// kept, so memory stays flat for a whole disc; every hunk's CRC-16 (and the
// map's) is checked before a byte of it is given.

#include <cstdint>
#include <memory>
#include <string>

#include "byte_io.h"

namespace hueloft {

class ChdImage final : public ByteSource {
public:
    // Reads the header, track list and map of `file`. Throws Failure with one
    // line, "name: what is wrong": no CHD, another version, a header whose
    // sizes or offsets lie, a delta CHD that needs its parent, a hard disk's
    // CHD, a first track without data, a map that does not parse or fails
    // its CRC.
    ChdImage(std::string name, std::unique_ptr<ByteSource> file);
    ~ChdImage() override;

    // The tracks' sectors, pregaps included where the CHD holds them.
    std::uint64_t size() const override;
    // Throws Failure ("name: hunk N ...") for a hunk that is cut, damaged,
    // fails its CRC or is packed by a codec Hueloft lacks: never wrong bytes.
    // Safe to call from several threads.
    std::size_t read(std::uint64_t offset, void* dst, std::size_t n) override;

    // Whether sectors are 2352 bytes (else 2048).
    bool raw() const;
    // Where the track's INDEX 01 lies in this source: after a pregap the CHD
    // stores with the track (an extracted cue says INDEX 00 there).
    std::uint64_t trackStart() const;

private:
    struct Reader;
    std::unique_ptr<Reader> reader_;
};

// Whether `source` starts as a CHD does.
bool IsChd(ByteSource& source);

}  // namespace hueloft
