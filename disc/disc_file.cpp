#include "disc_file.h"

#include <algorithm>
#include <cstring>

#include "failure.h"

namespace hueloft {

namespace {

// Sectors read in one call, ahead of the reader: 150 KB of a raw image,
// which stays in the processor's cache while its user data is copied out.
constexpr std::uint32_t kRun = 64;

}  // namespace

DiscFileSource::DiscFileSource(DiscImage& disc, const DiscFileEntry& file)
    : disc_(disc), file_(file), layout_(LayoutOf(file.form)),
      size_(file.form == SectorForm::Mode2Form2 ? std::uint64_t{(file.size + 2047u) / 2048u} * layout_.dataSize
                                                : std::uint64_t{file.size}) {}

std::uint64_t DiscFileSource::imageOffset(std::uint64_t offset) const {
    const std::uint64_t sector = offset / layout_.dataSize;
    return disc_.sectorOffset(static_cast<std::uint32_t>(file_.firstSector + sector)) + layout_.dataOffset +
           offset % layout_.dataSize;
}

const std::uint8_t* DiscFileSource::sector(std::uint64_t index) {
    const std::size_t sectorSize = disc_.sectorSize();
    if (index < runFirst_ || index >= runFirst_ + runCount_) {
        const std::uint64_t sectors = (size_ + layout_.dataSize - 1) / layout_.dataSize;
        // Allocated once: a vector that grows clears what it adds.
        if (run_.empty()) run_.resize(std::size_t{kRun} * sectorSize);
        runCount_ = 0;
        const auto ahead = static_cast<std::uint32_t>(std::min<std::uint64_t>(kRun, sectors - index));
        const auto lba = static_cast<std::uint32_t>(file_.firstSector + index);
        try {
            disc_.readSectors(lba, ahead, run_.data());
        } catch (const Failure&) {
            // A bad sector ahead fails only the read that needs it.
            if (ahead == 1) throw;
            disc_.readSectors(lba, 1, run_.data());
            runFirst_ = index;
            runCount_ = 1;
            return check(index, run_.data());
        }
        runFirst_ = index;
        runCount_ = ahead;
    }
    return check(index, run_.data() + static_cast<std::size_t>(index - runFirst_) * sectorSize);
}

const std::uint8_t* DiscFileSource::check(std::uint64_t index, const std::uint8_t* sector) const {
    if (disc_.raw() && disc_.formOf(sector) != file_.form)
        throw Failure(disc_.dataPath() + ": sector " + std::to_string(file_.firstSector + index) + " of " + file_.path +
                      " is " + LayoutOf(disc_.formOf(sector)).name + ", the file's first " + layout_.name);
    return sector;
}

std::size_t DiscFileSource::read(std::uint64_t offset, void* dst, std::size_t n) {
    if (offset >= size_) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
    std::lock_guard<std::mutex> lock(mutex_);
    auto* out = static_cast<std::uint8_t*>(dst);
    const std::size_t dataSize = layout_.dataSize;
    std::uint64_t index = offset / dataSize;
    std::size_t within = static_cast<std::size_t>(offset % dataSize);
    for (std::size_t done = 0; done < n; ++index, within = 0) {
        const std::size_t take = std::min(dataSize - within, n - done);
        std::memcpy(out + done, sector(index) + layout_.dataOffset + within, take);
        done += take;
    }
    return n;
}

}  // namespace hueloft
