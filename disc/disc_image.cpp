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

std::string CutShort(const std::string& dataPath, std::uint64_t bytes, std::uint64_t sectorSize) {
    return dataPath + ": is cut short: its last sector (" + std::to_string(bytes / sectorSize) + ") has " +
           std::to_string(bytes % sectorSize) + " of its " + std::to_string(sectorSize) + " bytes";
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
    if (bytes % sectorSize != 0) throw Failure(CutShort(dataPath, bytes, sectorSize));
    if (bytes / sectorSize > 0xFFFFFFFFu) throw Failure(dataPath + ": is too large for a disc image");
    return std::make_unique<DiscImage>(path, dataPath, std::move(data), start, raw,
                                       static_cast<std::uint32_t>(bytes / sectorSize));
}

std::uint64_t SectorSizeOf(const std::string& mode) { return mode == "MODE1/2048" ? kPlainSectorSize : kRawSectorSize; }

// Where a track's sectors begin in its file: its INDEX 00, else its INDEX 01.
std::uint64_t TrackBegin(const CueTrack& track) { return track.hasPregapStart ? track.pregapStart : track.start; }

// The cue's FILEs one after another as a run of sectors, each track's
// PREGAP before it; sector 0 is the first track's INDEX 01, what lies
// before it is left out. A FILE of another type than BINARY (a WAVE) holds
// no sectors as they lie, so the run ends before it; the first FILE is read
// whatever its type says.
std::unique_ptr<DiscImage> OpenCue(const std::string& path) {
    FileSource cue(path);
    if (cue.size() > kMaxCueSize) throw Failure(path + ": is too large for a cue sheet");
    std::string text(static_cast<std::size_t>(cue.size()), '\0');
    if (cue.read(0, text.data(), text.size()) != text.size()) throw Failure(path + ": could not be read whole");
    const CueSheet sheet = ParseCueSheet(text, path);
    const std::vector<CueTrack>& tracks = sheet.tracks;
    const std::filesystem::path folder = std::filesystem::u8path(path).parent_path();
    const bool raw = tracks.front().mode != "MODE1/2048";
    const std::uint64_t discSectorSize = SectorSizeOf(tracks.front().mode);
    auto at = [&](int line) { return path + ":" + std::to_string(line) + ": "; };
    std::vector<DiscImage::DataFile> files;
    std::vector<DiscImage::Span> spans;
    std::uint64_t run = 0, origin = 0;
    for (std::size_t t = 0; t < tracks.size();) {
        std::size_t end = t;
        while (end < tracks.size() && tracks[end].fileLine == tracks[t].fileLine) ++end;
        const CueTrack& head = tracks[t];
        if (t > 0 && head.fileType != "BINARY") break;
        const std::string dataPath = (folder / std::filesystem::u8path(head.file)).u8string();
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::u8path(dataPath), ec))
            throw Failure(at(head.fileLine) + "the file " + dataPath + " is missing");
        // Audio is 2352 bytes a sector, whatever the data's size.
        std::uint64_t sectorSize = kRawSectorSize;
        bool data = false;
        for (std::size_t k = t; k < end; ++k) {
            if (tracks[k].mode == "AUDIO") continue;
            if (data && SectorSizeOf(tracks[k].mode) != sectorSize)
                throw Failure(at(tracks[k].line) + "track " + std::to_string(tracks[k].number) +
                              " has sectors of another size than the tracks before it in " + head.file);
            sectorSize = SectorSizeOf(tracks[k].mode);
            data = true;
        }
        if (data && sectorSize != discSectorSize)
            throw Failure(at(head.fileLine) + head.file + " holds " + std::to_string(sectorSize) +
                          "-byte sectors and the first track " + std::to_string(discSectorSize) +
                          "-byte ones; Hueloft reads a disc whose data files share one sector size");
        auto source = std::make_unique<FileSource>(dataPath);
        const std::uint64_t size = source->size();
        if (t == 0 && head.start * sectorSize > size)
            throw Failure(path + ": the data track starts at byte " + std::to_string(head.start * sectorSize) +
                          ", past the end of " + dataPath + " (" + std::to_string(size) + " bytes)");
        // A data file must hold whole sectors, or a sector would be read
        // across two files; the last sector of audio may be cut short, as
        // players take it.
        if (data && size % sectorSize != 0) throw Failure(CutShort(dataPath, size, sectorSize));
        const std::uint64_t sectors = size / sectorSize;
        const int file = static_cast<int>(files.size());
        for (std::size_t k = t; k < end; ++k) {
            const CueTrack& track = tracks[k];
            const std::uint64_t begin = k == t ? 0 : TrackBegin(track);
            const std::uint64_t next = k + 1 < end ? TrackBegin(tracks[k + 1]) : sectors;
            if (next > sectors || next < begin)
                throw Failure(at(tracks[k + 1].line) + "track " + std::to_string(tracks[k + 1].number) +
                              " starts at sector " + std::to_string(next) + " of " + head.file +
                              (next > sectors ? ", past its end (" + std::to_string(sectors) + " sectors)"
                                              : ", before track " + std::to_string(track.number) + " (sector " +
                                                    std::to_string(begin) + ")"));
            const bool audio = track.mode == "AUDIO";
            if (track.pregap > 0)
                spans.push_back({static_cast<std::uint32_t>(run), static_cast<std::uint32_t>(track.pregap), -1, 0, 0, audio});
            run += track.pregap;
            if (k == 0) origin = run + track.start;
            if (next > begin)
                spans.push_back({static_cast<std::uint32_t>(run), static_cast<std::uint32_t>(next - begin), file,
                                 begin * sectorSize, static_cast<std::size_t>(sectorSize), audio});
            run += next - begin;
            if (run > 0xFFFFFFFFu) throw Failure(path + ": its files are too large for a disc image");
        }
        files.push_back({dataPath, std::move(source)});
        t = end;
    }
    // Sector 0 is the first track's INDEX 01.
    std::vector<DiscImage::Span> kept;
    for (DiscImage::Span span : spans) {
        if (span.firstLba + std::uint64_t{span.count} <= origin) continue;
        if (span.firstLba < origin) {
            const std::uint64_t cut = origin - span.firstLba;
            span.start += cut * span.sectorSize;
            span.count -= static_cast<std::uint32_t>(cut);
            span.firstLba = static_cast<std::uint32_t>(origin);
        }
        span.firstLba -= static_cast<std::uint32_t>(origin);
        kept.push_back(span);
    }
    return std::make_unique<DiscImage>(path, std::move(files), std::move(kept), raw);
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
    : path_(std::move(path)), raw_(raw), sectors_(sectors) {
    files_.push_back({std::move(dataPath), std::move(data)});
    spans_.push_back({0, sectors, 0, start, sectorSize(), false});
}

DiscImage::DiscImage(std::string path, std::vector<DataFile> files, std::vector<Span> spans, bool raw)
    : path_(std::move(path)), files_(std::move(files)), spans_(std::move(spans)), raw_(raw) {
    if (spans_.empty()) spans_.push_back({0, 0, 0, 0, sectorSize(), false});
    sectors_ = spans_.back().firstLba + spans_.back().count;
}

const DiscImage::Span& DiscImage::span(std::uint32_t lba) const {
    auto after = std::upper_bound(spans_.begin(), spans_.end(), lba,
                                  [](std::uint32_t l, const Span& s) { return l < s.firstLba; });
    return after == spans_.begin() ? spans_.front() : *(after - 1);
}

std::optional<std::uint32_t> DiscImage::lbaAt(std::size_t file, std::uint64_t offset) const {
    for (const Span& s : spans_)
        if (s.file == static_cast<int>(file) && offset >= s.start && (offset - s.start) / s.sectorSize < s.count)
            return static_cast<std::uint32_t>(s.firstLba + (offset - s.start) / s.sectorSize);
    return std::nullopt;
}

std::string DiscImage::placeText(std::uint32_t lba, std::size_t within) const {
    const int file = fileOf(lba);
    if (file < 0) return "sector " + std::to_string(lba) + ", in a PREGAP in no file";
    return (file == 0 ? std::string("image") : filePath(static_cast<std::size_t>(file))) + " " +
           OffsetText(sectorOffset(lba) + within);
}

std::string DiscImage::sectorText(std::uint32_t lba) const {
    const int file = fileOf(lba);
    if (file < 0) return path_ + ": sector " + std::to_string(lba) + " (in a PREGAP, in no file)";
    return filePath(static_cast<std::size_t>(file)) + ": sector " + std::to_string(lba) + " (at " +
           OffsetText(sectorOffset(lba)) + ")";
}

std::unique_ptr<DiscImage> DiscImage::Open(const std::string& path) {
    const std::string ext = LowerExtension(path);
    std::unique_ptr<DiscImage> disc;
    for (const DiscKind& kind : kKinds)
        if (ext == kind.extension) disc = kind.open(path);
    if (!disc) disc = OpenSniffed(path);
    // Every command reads or writes an image through here, so none sees
    // a half-written one. Nothing writes into an image that refuses writes.
    // The last files first: a write into several files is undone from its
    // first file's journal, which the others' refer to (sector_patch.h).
    if (disc->inPlaceRefusal().empty())
        for (std::size_t i = disc->fileCount(); i-- > 0;) {
            const std::string line = UndoCutShortPatch(disc->filePath(i));
            if (!line.empty()) disc->undone_ = line + (disc->undone_.empty() ? "" : "; " + disc->undone_);
        }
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
        throw Failure((files_.size() == 1 ? dataPath() : path_) + ": sector " +
                      std::to_string(std::uint64_t{lba} + count - 1) + " lies past the end of the image (" +
                      std::to_string(sectors_) + " sectors)");
    const std::size_t size = sectorSize();
    // Span by span: a run of sectors may go on into the next file.
    for (std::uint32_t i = 0; i < count;) {
        const Span& s = span(lba + i);
        const std::uint32_t n = std::min(count - i, s.firstLba + s.count - (lba + i));
        std::uint8_t* to = out + std::size_t{i} * size;
        // The sentence is made only for a bad sector: a scan checks hundreds
        // of thousands.
        if (s.audio) throw Failure(sectorText(lba + i) + " is of a mode that holds no data (an audio track)");
        if (s.file < 0) {
            std::memset(to, 0, std::size_t{n} * size);
        } else if (files_[s.file].bytes->read(sectorOffset(lba + i), to, std::size_t{n} * size) != std::size_t{n} * size) {
            throw Failure(files_[s.file].path + ": got shorter while it was read");
        }
        i += n;
    }
    if (!raw_) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* sector = out + std::size_t{i} * kRawSectorSize;
        if (!HasSectorSync(sector)) throw Failure(sectorText(lba + i) + " has no sync bytes");
        if (!RawSectorForm(sector))
            throw Failure(sectorText(lba + i) + " is of mode " + std::to_string(sector[15]) + ", which holds no data");
    }
}

SectorForm DiscImage::formOf(const std::uint8_t* sector) const {
    return raw_ ? *RawSectorForm(sector) : SectorForm::Plain;
}

}  // namespace hueloft
