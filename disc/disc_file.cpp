#include "disc_file.h"

#include <algorithm>
#include <cstring>

#include "failure.h"

namespace hueloft {

namespace {

// Sectors read in one call: a scan's 128 KiB piece takes a few calls.
constexpr std::uint32_t kRun = 32;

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

std::size_t DiscFileSource::read(std::uint64_t offset, void* dst, std::size_t n) {
    if (offset >= size_) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
    std::lock_guard<std::mutex> lock(mutex_);
    auto* out = static_cast<std::uint8_t*>(dst);
    const std::size_t sectorSize = disc_.sectorSize();
    std::size_t done = 0;
    while (done < n) {
        const std::uint64_t at = offset + done;
        const std::uint64_t first = at / layout_.dataSize;
        const std::uint64_t last = (offset + n - 1) / layout_.dataSize;
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(last - first + 1, kRun));
        buffer_.resize(std::size_t{count} * sectorSize);
        disc_.readSectors(static_cast<std::uint32_t>(file_.firstSector + first), count, buffer_.data());
        for (std::uint32_t i = 0; i < count && done < n; ++i) {
            const std::uint8_t* sector = buffer_.data() + std::size_t{i} * sectorSize;
            if (disc_.raw() && disc_.formOf(sector) != file_.form)
                throw Failure(disc_.dataPath() + ": sector " + std::to_string(file_.firstSector + first + i) + " of " +
                              file_.path + " is " + LayoutOf(disc_.formOf(sector)).name + ", the file's first " +
                              layout_.name);
            const std::size_t within = i == 0 ? static_cast<std::size_t>(at % layout_.dataSize) : 0;
            const std::size_t take = std::min(layout_.dataSize - within, n - done);
            std::memcpy(out + done, sector + layout_.dataOffset + within, take);
            done += take;
        }
    }
    return n;
}

}  // namespace hueloft
