#pragma once

// PPF patches and disc images: a disc change written as a patch instead of
// into the image, a patch made from two images, a patch put into an image
// (or taken out again) through the journal of sector_patch.h, and the
// places of a disc a patch's records touch.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disc_image.h"
#include "iso9660.h"
#include "ppf_file.h"
#include "sector_patch.h"

namespace hueloft {

struct PpfWritten {
    std::uint64_t records = 0;
    std::uint64_t bytes = 0;
};

// The 1024 bytes of the block check from `image` (a data file), or none when
// it is too small to hold them.
std::vector<std::uint8_t> BlockCheckOf(ByteSource& image);

// The change as a PPF 3.0 at `outPath` instead of in the image: block check
// of the data file, undo data, exactly the bytes the journalled write would
// change. The file is written whole or not at all; the image is only read.
// Without `undo` the records carry no old bytes: DuckStation's reader takes
// them for the next record.
PpfWritten WritePpfOfChanges(const BlockChanges& changes, const std::string& outPath, const std::string& description,
                             bool undo = true);

// Whether the change alters any byte of the image.
bool ChangesAnyByte(const BlockChanges& changes);

// A PPF 3.0 of the bytes that differ between two files of the same size,
// read in pieces. Throws Failure (one line) for files of different sizes
// or the same bytes (an empty patch is no patch); nothing is written then.
// `progress` hears the bytes compared.
PpfWritten MakePpf(const std::string& original, const std::string& changed, const std::string& outPath,
                   const std::string& description, bool undo,
                   const std::function<void(std::uint64_t done, std::uint64_t total)>& progress = {});

// Applies the patch to the data file `dataPath` (blocks of `blockSize`
// bytes), or with `undo` writes its old bytes back, through the journal.
// Everything is checked first and nothing changes on a failure (Failure,
// one line): a patch that cannot be read, a block check that differs ("made
// for another image"), --undo without undo data or on an image that does
// not hold the patch's bytes, a record past the image's end. `warn` hears
// a PPF 2.0 size that differs.
struct PpfApplied {
    std::uint64_t records = 0;
    std::uint64_t bytes = 0;
    std::size_t blocks = 0;
};
PpfApplied ApplyPpf(const std::string& dataPath, std::size_t blockSize, const std::string& patchPath, bool undo,
                    const std::function<void(const std::string&)>& warn);

// Names byte offsets of an image's data file as tim-scan names places:
// "DATA/FONT.BIN + 0x00001A40", or what else lies there.
class DiscPlaceNames {
public:
    DiscPlaceNames(DiscImage& disc, std::vector<DiscFileEntry> files);
    std::string name(std::uint64_t imageOffset) const;

private:
    DiscImage& disc_;
    std::vector<DiscFileEntry> files_;  // by first sector
};

}  // namespace hueloft
