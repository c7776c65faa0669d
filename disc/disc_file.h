#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "byte_io.h"
#include "disc_image.h"
#include "iso9660.h"

namespace hueloft {

// One file's user data as the console reads it: 2048 bytes from each
// Form 1 or Mode 1 sector (2324 from each Form 2 one, for a file whose first
// sector is Form 2), the sectors' headers and checksums left out. So
// ScanForTims and ReadTim work inside a disc, a TIM crossing a sector
// boundary included. A read throws Failure on a sector of another form
// than the file's first, or one the image cannot give. Sectors are read many
// at a time, ahead of the reader, and the last run read is kept: a source
// made before the image is written to does not see the change.
class DiscFileSource final : public ByteSource {
public:
    DiscFileSource(DiscImage& disc, const DiscFileEntry& file);
    std::uint64_t size() const override { return size_; }
    std::size_t read(std::uint64_t offset, void* dst, std::size_t n) override;
    // Where byte `offset` of the file lies in the data file that holds it.
    std::uint64_t imageOffset(std::uint64_t offset) const;
    // The same as places are printed: "image 0x0001A2B8" in the image's
    // (first) data file, "NAME.bin 0x00000930" in another (DiscImage::placeText).
    std::string imagePlace(std::uint64_t offset) const;

private:
    // Sector `index` of the file, whole, from the run of sectors read last
    // or from a new run read from there on.
    const std::uint8_t* sector(std::uint64_t index);
    const std::uint8_t* check(std::uint64_t index, const std::uint8_t* sector) const;

    DiscImage& disc_;
    DiscFileEntry file_;
    const SectorLayout& layout_;
    std::uint64_t size_;
    std::mutex mutex_;
    std::vector<std::uint8_t> run_;
    std::uint64_t runFirst_ = 0;
    std::uint32_t runCount_ = 0;
};

// A place in a disc's files as the commands take it: "PATH+OFFSET" (an
// offset in that file; blanks around the "+" allowed, as tim-scan prints
// it), "PATH" (the file's start), or an offset in the image's data file as
// tim-scan prints it ("0x0001A2B8"), which must fall in a file's data.
struct DiscPlace {
    DiscFileEntry file;
    std::uint64_t offset = 0;
};
// Throws Failure with one line naming the image: no such file, an offset
// past the file's end, or an image offset in no file's data.
DiscPlace FindDiscPlace(DiscImage& disc, const std::vector<DiscFileEntry>& files, const std::string& place);
// The file of that path (any case, a leading "/" allowed); throws Failure.
const DiscFileEntry& FindDiscFile(const DiscImage& disc, const std::vector<DiscFileEntry>& files,
                                  const std::string& path);

}  // namespace hueloft
