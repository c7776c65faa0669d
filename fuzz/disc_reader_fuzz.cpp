// libFuzzer target: the disc readers. The first byte picks what the rest is:
// a cue sheet's text, or the sectors of an image from sector 16 on (where
// ISO 9660 starts), as an .iso or as raw sectors whose sync bytes are put
// in for the fuzzer, or the journal of a write cut short. Every file the
// listing gives must read whole within its size; every entry a journal
// gives must lie inside the image and the journal.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cue_sheet.h"
#include "disc_file.h"
#include "disc_image.h"
#include "failure.h"
#include "iso9660.h"
#include "sector_patch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hueloft;
    if (size == 0) return 0;
    const int kind = data[0] % 4;
    ++data, --size;
    if (kind == 3) {
        // The image a journal is read against: 64 raw sectors.
        constexpr std::uint64_t kImageSize = 64 * kRawSectorSize;
        MemorySource source(data, size);
        const JournalCheck check = ReadJournal(source, kImageSize);
        if (check.state == JournalCheck::State::Damaged && check.damage.empty()) __builtin_trap();
        for (const JournalEntry& entry : check.journal.entries)
            if (check.state != JournalCheck::State::Whole || entry.offset + check.journal.sectorSize > kImageSize ||
                entry.journalOffset + check.journal.sectorSize > size)
                __builtin_trap();
        return 0;
    }
    if (kind == 0) {
        try {
            const CueSheet sheet = ParseCueSheet(std::string(reinterpret_cast<const char*>(data), size), "fuzz.cue");
            if (sheet.tracks.empty() || sheet.tracks.front().mode == "AUDIO") __builtin_trap();
        } catch (const Failure&) {
        }
        return 0;
    }
    auto image = std::make_shared<std::vector<std::uint8_t>>();
    if (kind == 1) {
        image->assign(16 * kPlainSectorSize, 0);
        image->insert(image->end(), data, data + size);
        image->resize((image->size() + kPlainSectorSize - 1) / kPlainSectorSize * kPlainSectorSize);
    } else {
        const std::size_t body = kRawSectorSize - kSectorSyncSize;
        const std::size_t sectors = 16 + (size + body - 1) / body;
        image->assign(sectors * kRawSectorSize, 0);
        for (std::size_t i = 0; i < sectors; ++i) {
            std::uint8_t* sector = image->data() + i * kRawSectorSize;
            std::memcpy(sector, kSectorSync, kSectorSyncSize);
            if (i < 16) {
                sector[15] = 2;
            } else {
                const std::size_t from = (i - 16) * body;
                std::memcpy(sector + kSectorSyncSize, data + from, std::min(body, size - from));
            }
        }
    }
    try {
        auto disc = DiscImage::OpenBytes("fuzz.bin", std::make_unique<MemorySource>(image->data(), image->size()));
        for (const DiscFileEntry& entry : ListDiscFiles(*disc)) {
            DiscFileSource file(*disc, entry);
            if (file.size() > std::uint64_t{disc->sectorCount()} * kRawSectorSize) __builtin_trap();
            std::vector<std::uint8_t> bytes(4096);
            for (std::uint64_t at = 0; at < file.size(); at += bytes.size())
                if (file.read(at, bytes.data(), bytes.size()) == 0) __builtin_trap();
        }
    } catch (const Failure&) {
    }
    return 0;
}
