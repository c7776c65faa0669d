#include "disc_image.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "chd_image.h"
#include "cue_sheet.h"
#include "failure.h"
#include "int_syntax.h"
#include "sector_patch.h"

namespace hueloft {

namespace {

constexpr std::uint64_t kMaxCueSize = 1 << 20;
constexpr std::uint8_t kIsoId[5] = {'C', 'D', '0', '0', '1'};

std::string LowerExtension(const std::string& path) {
    std::string ext = std::filesystem::u8path(path).extension().u8string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool StartsWith(ByteSource& source, std::uint64_t at, const void* bytes, std::size_t n) {
    std::uint8_t got[16];
    return source.read(at, got, n) == n && std::memcmp(got, bytes, n) == 0;
}

// The data track as whole sectors from `start` bytes on; a last sector cut
// short is refused, whichever command reads.
std::unique_ptr<DiscImage> Track(const std::string& path, const std::string& dataPath,
                                 std::unique_ptr<ByteSource> data, std::uint64_t start, bool raw) {
    const std::uint64_t sectorSize = raw ? kRawSectorSize : kPlainSectorSize;
    if (start > data->size())
        throw Failure(path + ": the data track starts at byte " + std::to_string(start) + ", past the end of " +
                      dataPath + " (" + std::to_string(data->size()) + " bytes)");
    const std::uint64_t bytes = data->size() - start;
    if (bytes % sectorSize != 0)
        throw Failure(dataPath + ": is cut short: its last sector (" + std::to_string(bytes / sectorSize) + ") has " +
                      std::to_string(bytes % sectorSize) + " of its " + std::to_string(sectorSize) + " bytes");
    if (bytes / sectorSize > 0xFFFFFFFFu) throw Failure(dataPath + ": is too large for a disc image");
    return std::make_unique<DiscImage>(path, dataPath, std::move(data), start, raw,
                                       static_cast<std::uint32_t>(bytes / sectorSize));
}

std::unique_ptr<DiscImage> OpenCue(const std::string& path) {
    FileSource cue(path);
    if (cue.size() > kMaxCueSize) throw Failure(path + ": is too large for a cue sheet");
    std::string text(static_cast<std::size_t>(cue.size()), '\0');
    if (cue.read(0, text.data(), text.size()) != text.size()) throw Failure(path + ": could not be read whole");
    const CueSheet sheet = ParseCueSheet(text, path);
    const CueTrack& track = sheet.tracks.front();
    const std::filesystem::path folder = std::filesystem::u8path(path).parent_path();
    const std::string dataPath = (folder / std::filesystem::u8path(track.file)).u8string();
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::u8path(dataPath), ec))
        throw Failure(path + ":" + std::to_string(track.fileLine) + ": the file " + dataPath + " is missing");
    const bool raw = track.mode != "MODE1/2048";
    const std::uint64_t sectorSize = raw ? kRawSectorSize : kPlainSectorSize;
    return Track(path, dataPath, std::make_unique<FileSource>(dataPath), track.start * sectorSize, raw);
}

// A CHD's first track as the .bin that chdman extractcd would write of it,
// so every offset is the one a patch of that image uses.
std::unique_ptr<DiscImage> ChdDisc(const std::string& path, std::unique_ptr<ByteSource> data) {
    auto chd = std::make_unique<ChdImage>(path, std::move(data));
    const bool raw = chd->raw();
    const std::uint64_t start = chd->trackStart();
    std::unique_ptr<DiscImage> disc = Track(path, path, std::move(chd), start, raw);
    disc->refuseInPlaceWrites(path + ": is a CHD image, which Hueloft does not change in place: make a patch with --ppf");
    return disc;
}

std::unique_ptr<DiscImage> OpenChd(const std::string& path) { return ChdDisc(path, std::make_unique<FileSource>(path)); }

// A .bin, .img, .iso or any other name: told by its first bytes.
std::unique_ptr<DiscImage> Sniffed(const std::string& path, std::unique_ptr<ByteSource> data) {
    if (IsChd(*data)) return ChdDisc(path, std::move(data));
    if (StartsWith(*data, 0, kSectorSync, kSectorSyncSize)) return Track(path, path, std::move(data), 0, true);
    if (StartsWith(*data, 16 * kPlainSectorSize + 1, kIsoId, sizeof kIsoId))
        return Track(path, path, std::move(data), 0, false);
    throw Failure(path + ": is no disc image (no cue sheet, no sync bytes, no ISO 9660 at sector 16)");
}

std::unique_ptr<DiscImage> OpenSniffed(const std::string& path) {
    return Sniffed(path, std::make_unique<FileSource>(path));
}

struct DiscKind {
    const char* extension;
    std::unique_ptr<DiscImage> (*open)(const std::string&);
};

// Each kind of image a name can say; any other name is told by its bytes.
const DiscKind kKinds[] = {
    {".cue", &OpenCue},
    {".chd", &OpenChd},
};

}  // namespace

DiscImage::DiscImage(std::string path, std::string dataPath, std::unique_ptr<ByteSource> data, std::uint64_t start,
                     bool raw, std::uint32_t sectors)
    : path_(std::move(path)), dataPath_(std::move(dataPath)), data_(std::move(data)), start_(start), raw_(raw),
      sectors_(sectors) {}

std::unique_ptr<DiscImage> DiscImage::Open(const std::string& path) {
    const std::string ext = LowerExtension(path);
    std::unique_ptr<DiscImage> disc;
    for (const DiscKind& kind : kKinds)
        if (ext == kind.extension) disc = kind.open(path);
    if (!disc) disc = OpenSniffed(path);
    // Every command reads or writes an image through here, so none sees
    // a half-written one. Nothing writes into an image that refuses writes.
    if (disc->inPlaceRefusal().empty()) disc->undone_ = UndoCutShortPatch(disc->dataPath());
    return disc;
}

std::unique_ptr<DiscImage> DiscImage::OpenBytes(const std::string& name, std::unique_ptr<ByteSource> bytes) {
    return Sniffed(name, std::move(bytes));
}

bool DiscImage::LooksLikeDisc(const std::string& path) {
    const std::string ext = LowerExtension(path);
    for (const DiscKind& kind : kKinds)
        if (ext == kind.extension) return true;
    if (ext == ".iso") return true;
    try {
        FileSource file(path);
        if (StartsWith(file, 0, kSectorSync, kSectorSyncSize) || IsChd(file))
            return true;
        // ISO 9660's first volume descriptor at sector 16, in 2048-byte
        // sectors (what a MODE1/2048 cue points at, whatever its name) or in
        // raw ones after a Mode 1 or a Mode 2 header.
        const std::uint64_t raw = 16 * std::uint64_t{kRawSectorSize};
        for (const std::uint64_t at : {16 * std::uint64_t{kPlainSectorSize}, raw + 16, raw + 24})
            if (StartsWith(file, at + 1, kIsoId, sizeof kIsoId)) return true;
        return false;
    } catch (const Failure&) {
        return false;
    }
}

void DiscImage::readSectors(std::uint32_t lba, std::uint32_t count, std::uint8_t* out) {
    if (lba >= sectors_ || count > sectors_ - lba)
        throw Failure(dataPath_ + ": sector " + std::to_string(std::uint64_t{lba} + count - 1) +
                      " lies past the end of the image (" + std::to_string(sectors_) + " sectors)");
    const std::size_t n = std::size_t{count} * sectorSize();
    if (data_->read(sectorOffset(lba), out, n) != n)
        throw Failure(dataPath_ + ": got shorter while it was read");
    if (!raw_) return;
    // The sentence is made only for a bad sector: a scan checks hundreds of
    // thousands.
    auto where = [&](std::uint32_t i) {
        return dataPath_ + ": sector " + std::to_string(lba + i) + " (at " + OffsetText(sectorOffset(lba + i)) + ")";
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* sector = out + std::size_t{i} * kRawSectorSize;
        if (!HasSectorSync(sector)) throw Failure(where(i) + " has no sync bytes");
        if (!RawSectorForm(sector))
            throw Failure(where(i) + " is of mode " + std::to_string(sector[15]) + ", which holds no data");
    }
}

SectorForm DiscImage::formOf(const std::uint8_t* sector) const {
    return raw_ ? *RawSectorForm(sector) : SectorForm::Plain;
}

}  // namespace hueloft
