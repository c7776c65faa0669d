#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "byte_io.h"
#include "sector.h"

namespace hueloft {

// The data track of a disc image, as sectors: a cue sheet's first track,
// a raw .bin/.img (2352-byte sectors, known by its sync bytes), a plain
// .iso (2048-byte sectors) or a CHD's first track (chd_image.h: offsets are
// those of the image chdman extractcd writes). Sector 0 is the track's first.
class DiscImage {
public:
    // Opens `path` by its kind (the table in disc_image.cpp). Throws Failure
    // with one line naming the file: a cue sheet's error, a missing or cut
    // file, a CHD that cannot be read (chd_image.h), no disc at all.
    // A journal left beside the data file by a write that was cut short is
    // undone first (sector_patch.h); undone() then says so in one line.
    static std::unique_ptr<DiscImage> Open(const std::string& path);

    // A raw image or an .iso already in memory or open, told by its bytes
    // as a .bin is; `name` stands for it in messages.
    static std::unique_ptr<DiscImage> OpenBytes(const std::string& name, std::unique_ptr<ByteSource> bytes);

    // Whether `path` is to be read as a disc: a .cue, .iso or .chd name, or
    // a file that opens with the sync bytes or a CHD's magic, or that holds
    // ISO 9660's volume descriptor at sector 16 (2048 or 2352 bytes a sector).
    static bool LooksLikeDisc(const std::string& path);

    DiscImage(std::string path, std::string dataPath, std::unique_ptr<ByteSource> data, std::uint64_t start,
              bool raw, std::uint32_t sectors);

    const std::string& path() const { return path_; }
    // The file that holds the data track (the .bin of a .cue; a CHD itself).
    const std::string& dataPath() const { return dataPath_; }
    bool raw() const { return raw_; }
    std::size_t sectorSize() const { return raw_ ? kRawSectorSize : kPlainSectorSize; }
    std::uint32_t sectorCount() const { return sectors_; }
    // Where sector `lba` starts in dataPath().
    std::uint64_t sectorOffset(std::uint32_t lba) const { return start_ + std::uint64_t{lba} * sectorSize(); }

    // Reads `count` whole sectors from `lba` into `out` (count x sectorSize()).
    // Throws Failure naming the sector: past the end, a raw one without sync
    // bytes or of a mode that holds no data.
    void readSectors(std::uint32_t lba, std::uint32_t count, std::uint8_t* out);
    // The form of a sector read by readSectors.
    SectorForm formOf(const std::uint8_t* sector) const;
    // The line telling that Open put back the old sectors of a write cut
    // short, or empty.
    const std::string& undone() const { return undone_; }
    // Empty, or the line that refuses writing into this image in place (a
    // CHD, which a patch changes instead).
    // The data track's file as the console reads it: for a CHD its unpacked
    // raw image, the bytes a patch's offsets and block check refer to.
    ByteSource& bytes() const { return *data_; }
    const std::string& inPlaceRefusal() const { return inPlaceRefusal_; }
    void refuseInPlaceWrites(std::string line) { inPlaceRefusal_ = std::move(line); }

private:
    std::string path_;
    std::string dataPath_;
    std::unique_ptr<ByteSource> data_;
    std::uint64_t start_;
    bool raw_;
    std::uint32_t sectors_;
    std::string undone_;
    std::string inPlaceRefusal_;
};

}  // namespace hueloft
