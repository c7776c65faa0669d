/*
 * Lists the files of an ISO 9660 file system on a disc image. It checks the primary volume
 * descriptor at sector 16, takes the root directory record from it, and walks directories
 * breadth-first through a queue that walk() grows whenever it meets a subdirectory. Each directory
 * is read whole through ReadUserData, which takes the 2048 user bytes out of raw sectors by their
 * form. Limits on directory size, nesting depth, entry count and revisited sectors keep a damaged
 * image from running away, and each breach throws Failure naming the image.
 */
#include "iso9660.h"

#include <cstring>
#include <set>
#include <utility>

#include "failure.h"

namespace hueloft {

namespace {

constexpr std::uint32_t kVolumeDescriptor = 16;
constexpr std::size_t kBlock = 2048;
constexpr std::size_t kMaxEntries = 65536;
constexpr std::size_t kMaxDepth = 64;
// Far more than a directory of 65536 entries takes; read whole, so bounded.
constexpr std::uint32_t kMaxDirectory = 16u << 20;

std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// Rounds a byte size up to whole 2048-byte blocks, in 64 bits so sizes near 2^32 do not wrap: 2049
// gives 2, 0 gives 0.
std::uint32_t Blocks(std::uint32_t size) { return static_cast<std::uint32_t>((std::uint64_t{size} + kBlock - 1) / kBlock); }

struct Directory {
    std::string path;  // "" for the root
    std::uint32_t lba;
    std::uint32_t size;
    std::size_t depth;
};

class Walker {
public:
    explicit Walker(DiscImage& disc) : disc_(disc) {}

    std::vector<DiscFileEntry> run() {
        std::uint8_t pvd[kBlock];
        if (disc_.sectorCount() <= kVolumeDescriptor) fail("is too short for ISO 9660 (no sector 16)");
        ReadUserData(disc_, kVolumeDescriptor, 1, pvd);
        if (pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0)
            fail("has no ISO 9660 file system (no primary volume descriptor \"CD001\" at sector 16)");
        // The root's directory record sits at byte 156 of the descriptor; as in every record, its
        // extent's sector is at +2 and its byte size at +10.
        const std::uint8_t* root = pvd + 156;
        std::vector<Directory> queue = {{"", Le32(root + 2), Le32(root + 10), 0}};
        // Indexing rather than iterating lets the loop run on over directories pushed during the
        // walk, ending once a pass adds none.
        for (std::size_t next = 0; next < queue.size(); ++next) walk(Directory(queue[next]), queue);  // a copy: walk grows the queue
        return std::move(files_);
    }

private:
    [[noreturn]] void fail(const std::string& why) { throw Failure(disc_.path() + ": " + why); }

    std::string shown(const std::string& path) { return path.empty() ? "/" : path; }

    void checkInside(const std::string& path, std::uint32_t lba, std::uint32_t size) {
        // A zero size still counts one sector, so the record's own sector must exist: sector 100
        // with 4096 bytes gives last 101.
        const std::uint64_t last = std::uint64_t{lba} + std::max<std::uint32_t>(Blocks(size), 1) - 1;
        if (last >= disc_.sectorCount())
            fail(shown(path) + ": its record points to sectors " + std::to_string(lba) + " to " + std::to_string(last) +
                 ", outside the image (" + std::to_string(disc_.sectorCount()) + " sectors)");
    }

    void walk(const Directory& dir, std::vector<Directory>& queue) {
        checkInside(dir.path, dir.lba, dir.size);
        // Keyed by sector, so a directory reached twice fails, whether by a loop or by two records
        // naming it.
        if (!visited_.insert(dir.lba).second)
            fail(shown(dir.path) + ": the directory loops back to sector " + std::to_string(dir.lba));
        if (dir.size > kMaxDirectory)
            fail(shown(dir.path) + ": the directory's record gives it " + std::to_string(dir.size) +
                 " bytes, more than " + std::to_string(kMaxDirectory));
        if (dir.depth > kMaxDepth) fail(shown(dir.path) + ": directories nest deeper than " + std::to_string(kMaxDepth));
        // A size of 0 leaves the buffer empty, so nothing is read and the loop below never runs.
        std::vector<std::uint8_t> bytes(std::size_t{Blocks(dir.size)} * kBlock);
        if (!bytes.empty()) ReadUserData(disc_, dir.lba, Blocks(dir.size), bytes.data());
        std::size_t at = 0;
        while (at < dir.size) {
            const std::size_t length = bytes[at];
            if (length == 0) {  // the rest of this block is padding
                // Jumps to the next block's start: byte 2100 goes to 4096.
                at = (at / kBlock + 1) * kBlock;
                continue;
            }
            const std::size_t blockEnd = (at / kBlock + 1) * kBlock;
            // A record needs its 33 fixed bytes plus the name-length byte, must end inside its
            // block, and must hold its whole name.
            if (length < 34 || at + length > blockEnd || at + 33 + bytes[at + 32] > at + length)
                fail(shown(dir.path) + ": a directory record at byte " + std::to_string(at) + " is cut or malformed");
            const std::uint8_t* record = bytes.data() + at;
            at += length;
            const std::size_t nameLength = record[32];
            const std::string raw(reinterpret_cast<const char*>(record + 33), nameLength);
            if (raw == std::string(1, '\0') || raw == std::string(1, '\1')) continue;  // "." and ".."
            // Counts entries over all directories together, "." and ".." left out.
            if (++entries_ > kMaxEntries) fail("holds more than " + std::to_string(kMaxEntries) + " directory entries");
            const std::string path = (dir.path.empty() ? "" : dir.path + "/") + Name(raw);
            const std::uint32_t lba = Le32(record + 2) + record[1];  // after any extended attributes
            const std::uint32_t size = Le32(record + 10);
            // Flag bit 1 marks a subdirectory; its extent is checked only when it is walked.
            if (record[25] & 0x02) {
                queue.push_back({path, lba, size, dir.depth + 1});
                continue;
            }
            checkInside(path, lba, size);
            DiscFileEntry entry{path, lba, size, SectorForm::Plain};
            // Plain images and empty files keep Plain, so no sector is read for them.
            if (disc_.raw() && size > 0) {
                std::uint8_t sector[kRawSectorSize];
                disc_.readSectors(lba, 1, sector);
                entry.form = disc_.formOf(sector);
            }
            files_.push_back(std::move(entry));
        }
    }

    // "FONT.TIM;1" as "FONT.TIM"; "README." as "README".
    static std::string Name(std::string name) {
        if (const std::size_t semicolon = name.find(';'); semicolon != std::string::npos) name.resize(semicolon);
        if (!name.empty() && name.back() == '.') name.pop_back();
        return name;
    }

    DiscImage& disc_;
    std::vector<DiscFileEntry> files_;
    std::set<std::uint32_t> visited_;
    std::size_t entries_ = 0;
};

}  // namespace

// A plain image already holds bare 2048-byte sectors and is read in one call; raw sectors are read
// one by one and 2048 bytes copied from their form's data offset, so a Form 2 sector yields its
// first 2048.
void ReadUserData(DiscImage& disc, std::uint32_t lba, std::uint32_t count, std::uint8_t* out) {
    if (!disc.raw()) {
        disc.readSectors(lba, count, out);
        return;
    }
    std::uint8_t sector[kRawSectorSize];
    for (std::uint32_t i = 0; i < count; ++i) {
        disc.readSectors(lba + i, 1, sector);
        const SectorLayout& layout = LayoutOf(disc.formOf(sector));
        std::memcpy(out + std::size_t{i} * kBlock, sector + layout.dataOffset, kBlock);
    }
}

std::vector<DiscFileEntry> ListDiscFiles(DiscImage& disc) { return Walker(disc).run(); }

}  // namespace hueloft
