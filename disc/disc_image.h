#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "byte_io.h"
#include "sector.h"

namespace hueloft {

// The data track of a disc image, as sectors: a cue sheet's tracks, a raw
// .bin/.img (2352-byte sectors, known by its sync bytes), a plain .iso
// (2048-byte sectors) or a CHD's tracks (chd_image.h: offsets are those of
// the image chdman extractcd writes). Sector 0 is the first track's INDEX 01.
// A cue's FILEs are one run of sectors, as a drive reads the disc: the first
// sector of a FILE comes right after the last of the FILE before it, and a
// PREGAP adds sectors in no file, read as zeros.
class DiscImage {
public:
    // A data file the sectors lie in: a cue's FILE, or the image itself.
    struct DataFile {
        std::string path;
        std::unique_ptr<ByteSource> bytes;
    };
    // A stretch of the run of sectors: of one data file, or in no file.
    struct Span {
        std::uint32_t firstLba = 0;
        std::uint32_t count = 0;
        int file = -1;            // into the data files; -1: a PREGAP in no file
        std::uint64_t start = 0;  // where firstLba starts in its file
        std::size_t sectorSize = 0;
        bool audio = false;       // a track that holds no data
    };

    // Opens `path` by its kind (the table in disc_image.cpp). Throws Failure
    // with one line naming the file: a cue sheet's error, a missing or cut
    // file, a CHD that cannot be read (chd_image.h), no disc at all.
    // A journal left beside a data file (each of a cue's FILEs) by a write
    // that was cut short is undone first (sector_patch.h); undone() then
    // says so in one line.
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
    // Spans in order, from sector 0 on, each after the one before.
    DiscImage(std::string path, std::vector<DataFile> files, std::vector<Span> spans, bool raw);

    const std::string& path() const { return path_; }
    // The file that holds the first track (the first .bin of a .cue; a CHD
    // itself): the one a PPF of the disc patches.
    const std::string& dataPath() const { return files_.front().path; }
    bool raw() const { return raw_; }
    std::size_t sectorSize() const { return raw_ ? kRawSectorSize : kPlainSectorSize; }
    std::uint32_t sectorCount() const { return sectors_; }
    // The data files, the first being dataPath().
    std::size_t fileCount() const { return files_.size(); }
    const std::string& filePath(std::size_t file) const { return files_[file].path; }
    // The data file sector `lba` lies in, or -1 for one in no file.
    int fileOf(std::uint32_t lba) const { return span(lba).file; }
    // Where sector `lba` starts in its data file (0 for one in no file).
    std::uint64_t sectorOffset(std::uint32_t lba) const {
        const Span& s = span(lba);
        return s.start + std::uint64_t{lba - s.firstLba} * s.sectorSize;
    }
    // The sector whose bytes hold byte `offset` of data file `file`, if any.
    std::optional<std::uint32_t> lbaAt(std::size_t file, std::uint64_t offset) const;
    // Where byte `within` of sector `lba` lies, as places are printed:
    // "image 0x0001A2B8" in dataPath(), else "NAME.bin 0x00000930" naming the
    // file, or "sector 3000, in a PREGAP in no file".
    std::string placeText(std::uint32_t lba, std::size_t within) const;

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
    ByteSource& bytes() const { return *files_.front().bytes; }
    ByteSource& fileBytes(std::size_t file) const { return *files_[file].bytes; }
    const std::string& inPlaceRefusal() const { return inPlaceRefusal_; }
    void refuseInPlaceWrites(std::string line) { inPlaceRefusal_ = std::move(line); }

private:
    const Span& span(std::uint32_t lba) const;
    // Sector `lba`'s place for a message: "PATH: sector N (at 0x...)".
    std::string sectorText(std::uint32_t lba) const;

    std::string path_;
    std::vector<DataFile> files_;
    std::vector<Span> spans_;
    bool raw_;
    std::uint32_t sectors_ = 0;
    std::string undone_;
    std::string inPlaceRefusal_;
};

}  // namespace hueloft
