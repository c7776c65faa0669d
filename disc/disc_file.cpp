/*
 * Presents one disc file's user data as a byte stream, and turns the places a user types into a
 * file and an offset. DiscFileSource::read splits a byte range into pieces, one per sector, and
 * gets each one through sector(). sector() serves it from a cached run of up to kRun whole sectors
 * read by DiscImage::readSectors, and check() tests each sector's form in raw images. The mutex
 * guards that run, so concurrent reads share one cache. FindDiscPlace resolves either a path with
 * an optional offset, through FindDiscFile, or an offset in the image's first data file, mapped
 * back through each file's sector range.
 */
#include "disc_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "failure.h"
#include "int_syntax.h"

namespace hueloft {

namespace {

// Sectors read in one call, ahead of the reader: 150 KB of a raw image,
// which stays in the processor's cache while its user data is copied out.
constexpr std::uint32_t kRun = 64;

// The data file a sector lies in, or the image for one in no file.
std::string DataPathOf(const DiscImage& disc, std::uint64_t lba) {
    // fileOf gives -1 for a sector in a PREGAP, which is then named by the image's own path.
    const int file = disc.fileOf(static_cast<std::uint32_t>(lba));
    return file < 0 ? disc.path() : disc.filePath(static_cast<std::size_t>(file));
}

}  // namespace

// A Form 2 file's size is taken as whole 2048-byte sectors and each is given dataSize bytes: a
// size of 5000 spans 3 sectors, so the source offers 3 × dataSize bytes. Other forms keep the
// entry's size.
DiscFileSource::DiscFileSource(DiscImage& disc, const DiscFileEntry& file)
    : disc_(disc), file_(file), layout_(LayoutOf(file.form)),
      size_(file.form == SectorForm::Mode2Form2 ? std::uint64_t{(file.size + 2047u) / 2048u} * layout_.dataSize
                                                : std::uint64_t{file.size}) {}

std::uint64_t DiscFileSource::imageOffset(std::uint64_t offset) const {
    // With 2048 data bytes a sector, offset 5000 is in the file's sector 2, 904 bytes into its
    // user data, which begins dataOffset bytes into the sector.
    const std::uint64_t sector = offset / layout_.dataSize;
    return disc_.sectorOffset(static_cast<std::uint32_t>(file_.firstSector + sector)) + layout_.dataOffset +
           offset % layout_.dataSize;
}

std::string DiscFileSource::imagePlace(std::uint64_t offset) const {
    return disc_.placeText(static_cast<std::uint32_t>(file_.firstSector + offset / layout_.dataSize),
                           layout_.dataOffset + offset % layout_.dataSize);
}

const std::uint8_t* DiscFileSource::sector(std::uint64_t index) {
    const std::size_t sectorSize = disc_.sectorSize();
    // An index outside the cached run starts a new run at that index.
    if (index < runFirst_ || index >= runFirst_ + runCount_) {
        const std::uint64_t sectors = (size_ + layout_.dataSize - 1) / layout_.dataSize;
        // Allocated once: a vector that grows clears what it adds.
        if (run_.empty()) run_.resize(std::size_t{kRun} * sectorSize);
        // Cleared before reading, so a read that throws leaves no stale run to be served on the
        // next call.
        runCount_ = 0;
        // read() only asks for an index below the file's sector count, so at least one sector is
        // read and none past the file's last.
        const auto ahead = static_cast<std::uint32_t>(std::min<std::uint64_t>(kRun, sectors - index));
        const auto lba = static_cast<std::uint32_t>(file_.firstSector + index);
        try {
            disc_.readSectors(lba, ahead, run_.data());
        } catch (const Failure&) {
            // A bad sector ahead fails only the read that needs it.
            if (ahead == 1) throw;
            // Only the needed sector is read again. If this throws too, runCount_ stays 0 and the
            // next call tries again.
            disc_.readSectors(lba, 1, run_.data());
            runFirst_ = index;
            runCount_ = 1;
            return check(index, run_.data());
        }
        runFirst_ = index;
        runCount_ = ahead;
    }
    // Here index - runFirst_ is below runCount_, so the pointer stays inside run_.
    return check(index, run_.data() + static_cast<std::size_t>(index - runFirst_) * sectorSize);
}

const std::uint8_t* DiscFileSource::check(std::uint64_t index, const std::uint8_t* sector) const {
    // Only a raw image carries each sector's form, so a plain one never fails here. A sector whose
    // form differs from the file's first is refused rather than read with the wrong layout.
    if (disc_.raw() && disc_.formOf(sector) != file_.form)
        throw Failure(DataPathOf(disc_, file_.firstSector + index) + ": sector " + std::to_string(file_.firstSector + index) + " of " + file_.path +
                      " is " + LayoutOf(disc_.formOf(sector)).name + ", the file's first " + layout_.name);
    return sector;
}

std::size_t DiscFileSource::read(std::uint64_t offset, void* dst, std::size_t n) {
    // A read at or past the end gives 0, and a longer request is clamped to the bytes left.
    if (offset >= size_) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
    // Held through the loop because sector() replaces the shared run and its bounds.
    std::lock_guard<std::mutex> lock(mutex_);
    auto* out = static_cast<std::uint8_t*>(dst);
    const std::size_t dataSize = layout_.dataSize;
    std::uint64_t index = offset / dataSize;
    std::size_t within = static_cast<std::size_t>(offset % dataSize);
    // With 2048 data bytes, offset 3000 and n 2000 take 1096 bytes of sector 1 from byte 952, then
    // 904 of sector 2, where within is 0.
    for (std::size_t done = 0; done < n; ++index, within = 0) {
        const std::size_t take = std::min(dataSize - within, n - done);
        std::memcpy(out + done, sector(index) + layout_.dataOffset + within, take);
        done += take;
    }
    return n;
}

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(' ');
    // An empty text or one of only spaces trims to empty; tabs are not trimmed.
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

}  // namespace

const DiscFileEntry& FindDiscFile(const DiscImage& disc, const std::vector<DiscFileEntry>& files,
                                  const std::string& path) {
    // Case and surrounding spaces are ignored and one leading slash is dropped, while entry paths
    // are uppercased but not trimmed.
    std::string wanted = Upper(Trimmed(path));
    if (!wanted.empty() && wanted[0] == '/') wanted.erase(0, 1);
    for (const DiscFileEntry& entry : files)
        if (Upper(entry.path) == wanted) return entry;
    throw Failure(disc.path() + ": has no file " + path + " (disc-ls lists its files)");
}

DiscPlace FindDiscPlace(DiscImage& disc, const std::vector<DiscFileEntry>& files, const std::string& place) {
    const std::size_t plus = place.rfind('+');
    // A '+' or a text that is no offset means a file path. A bare text that parses as an offset is
    // an image offset, even when a file bears that name.
    if (plus != std::string::npos || !ParseOffset(Trimmed(place))) {
        const DiscFileEntry& file = FindDiscFile(disc, files, plus == std::string::npos ? place : place.substr(0, plus));
        std::uint64_t offset = 0;
        if (plus != std::string::npos) {
            const std::string text = Trimmed(place.substr(plus + 1));
            const std::optional<std::uint64_t> parsed = ParseOffset(text);
            if (!parsed) throw Failure(disc.path() + ": '" + text + "' in " + place + " is no byte offset such as 0x1A40");
            offset = *parsed;
        }
        const std::uint64_t size = DiscFileSource(disc, file).size();
        // The offset must lie inside the file, so an empty file has no place, not even its start.
        if (offset >= size)
            throw Failure(disc.path() + ": " + OffsetText(offset) + " lies past the end of " + file.path + " (" +
                          std::to_string(size) + " bytes)");
        return {file, offset};
    }
    // An offset in the image: the file whose sectors hold it.
    const std::uint64_t at = *ParseOffset(Trimmed(place));
    // Offsets are those of the image's first data file, as tim-scan prints them.
    if (const std::optional<std::uint32_t> found = disc.lbaAt(0, at)) {
        const std::uint64_t lba = *found;
        // The byte's position within the whole sector, header included.
        const std::size_t within = static_cast<std::size_t>(at - disc.sectorOffset(*found));
        for (const DiscFileEntry& file : files) {
            const SectorLayout& layout = LayoutOf(file.form);
            const std::uint64_t size = DiscFileSource(disc, file).size();
            const std::uint64_t sectors = (size + layout.dataSize - 1) / layout.dataSize;
            if (lba < file.firstSector || lba >= file.firstSector + sectors) continue;
            // The sector is this file's, but the byte lies in its header or checksums rather than
            // its user data, so no file holds it.
            if (within < layout.dataOffset || within >= layout.dataOffset + layout.dataSize) break;
            const std::uint64_t offset = (lba - file.firstSector) * layout.dataSize + within - layout.dataOffset;
            // A byte past the size in the file's last sector matches nothing here, and the search
            // goes on to the later files.
            if (offset < size) return {file, offset};
        }
    }
    throw Failure(disc.path() + ": the image offset " + OffsetText(at) +
                  " lies in no file's data (tim-scan prints the places of TIMs)");
}

}  // namespace hueloft
