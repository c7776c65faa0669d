#include "sector_patch.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "edc_ecc.h"
#include "failure.h"
#include "int_syntax.h"
#include "little_endian.h"
#include "platform.h"

namespace hueloft {

namespace {

// The journal: magic, the image's size, its sector size, the count; each
// entry's place in the image and its old bytes; a CRC of all before it.
constexpr char kMagic[16] = {'H', 'U', 'E', 'L', 'O', 'F', 'T', ' ', 'J', 'O', 'U', 'R', 'N', 'A', 'L', '\x1A'};
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kUserData = 2048;
// Read in pieces, so memory stays flat however many sectors a journal holds.
constexpr std::size_t kPiece = std::size_t{1} << 20;

PatchProbe& TestProbe() {
    static PatchProbe probe;
    return probe;
}

void PutLe64(std::uint8_t* p, std::uint64_t v) {
    PutLe32(p, static_cast<std::uint32_t>(v));
    PutLe32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

std::uint64_t Le64(const std::uint8_t* p) { return Le32(p) | std::uint64_t{Le32(p + 4)} << 32; }

void WriteAll(OsFile& file, std::uint64_t offset, const std::uint8_t* data, std::size_t n, const std::string& path) {
    while (n > 0) {
        const std::int64_t done = file.writeAt(offset, data, n);
        if (done <= 0) throw Failure(path + ": could not be written (" + OsErrorText(LastOsError()) + ")");
        offset += static_cast<std::uint64_t>(done);
        data += done;
        n -= static_cast<std::size_t>(done);
    }
}

void Sync(OsFile& file, const std::string& path) {
    if (!file.sync()) throw Failure(path + ": could not be flushed to the disk (" + OsErrorText(LastOsError()) + ")");
}

void SyncFolder(const std::string& path) {
    if (!SyncFolderOf(path))
        throw Failure(path + ": its folder could not be flushed to the disk (" + OsErrorText(LastOsError()) + ")");
}

void Remove(const std::string& journal) {
    if (!RemoveFile(journal)) throw Failure(journal + ": could not be removed (" + OsErrorText(LastOsError()) + ")");
    SyncFolder(journal);
}

OsFile OpenImageToWrite(const std::string& dataPath) {
    OsFile file = OsFile::OpenToWrite(dataPath, false);
    if (!file.valid()) throw Failure(dataPath + ": cannot be opened to write (" + OsErrorText(LastOsError()) + ")");
    return file;
}

// The touched sectors, old and new, by their number.
struct Touched {
    std::uint32_t lba;
    std::vector<std::uint8_t> old, fresh;
};

std::vector<Touched> MakeSectors(DiscImage& disc, const std::vector<DiscWrite>& writes) {
    std::map<std::uint32_t, Touched> sectors;
    const std::size_t size = disc.sectorSize();
    for (const DiscWrite& write : writes) {
        if (write.bytes.empty()) continue;
        const std::uint64_t last = write.lba + (write.within + write.bytes.size() - 1) / kUserData;
        if (write.within >= kUserData || last >= disc.sectorCount())
            throw Failure(disc.dataPath() + ": a write reaches sector " + std::to_string(last) +
                          ", past the end of the image (" + std::to_string(disc.sectorCount()) + " sectors)");
        std::size_t done = 0;
        for (std::uint64_t lba = write.lba; lba <= last; ++lba) {
            auto at = sectors.find(static_cast<std::uint32_t>(lba));
            if (at == sectors.end()) {
                Touched t{static_cast<std::uint32_t>(lba), std::vector<std::uint8_t>(size), {}};
                disc.readSectors(t.lba, 1, t.old.data());
                const SectorForm form = disc.formOf(t.old.data());
                if (form == SectorForm::Mode2Form2)
                    throw Failure(disc.dataPath() + ": sector " + std::to_string(lba) + " (at " +
                                  OffsetText(disc.sectorOffset(t.lba)) +
                                  ") is Mode 2 Form 2, which has no error correction for data; nothing written");
                t.fresh = t.old;
                at = sectors.emplace(t.lba, std::move(t)).first;
            }
            const std::size_t within = lba == write.lba ? write.within : 0;
            const std::size_t take = std::min(kUserData - within, write.bytes.size() - done);
            std::uint8_t* sector = at->second.fresh.data();
            std::memcpy(sector + LayoutOf(disc.formOf(sector)).dataOffset + within, write.bytes.data() + done, take);
            done += take;
        }
    }
    std::vector<Touched> out;
    for (auto& [lba, t] : sectors) {
        MakeSectorChecks(t.fresh.data(), disc.formOf(t.fresh.data()));
        out.push_back(std::move(t));
    }
    return out;
}

void WriteJournal(OsFile& file, const DiscImage& disc, const std::vector<Touched>& sectors, const std::string& path,
                  const std::uint64_t imageSize, const PatchProbe& probe) {
    std::vector<std::uint8_t> header(kHeaderSize, 0);
    std::memcpy(header.data(), kMagic, sizeof kMagic);
    PutLe64(&header[16], imageSize);
    PutLe32(&header[24], static_cast<std::uint32_t>(disc.sectorSize()));
    PutLe32(&header[28], static_cast<std::uint32_t>(sectors.size()));
    std::uint64_t at = 0;
    std::uint32_t crc = 0;
    auto put = [&](const std::uint8_t* data, std::size_t n) {
        WriteAll(file, at, data, n, path);
        crc = ContinueEdc(crc, data, n);
        at += n;
    };
    put(header.data(), header.size());
    for (const Touched& t : sectors) {
        std::uint8_t offset[8];
        PutLe64(offset, disc.sectorOffset(t.lba));
        put(offset, sizeof offset);
        put(t.old.data(), t.old.size());
        // Half a journal, unflushed: what a crash while it is written leaves.
        if (&t == &sectors.front() && probe) probe(PatchStep::JournalStarted, 0);
    }
    std::uint8_t check[4];
    PutLe32(check, crc);
    WriteAll(file, at, check, sizeof check, path);
    Sync(file, path);
    if (!file.close()) throw Failure(path + ": could not be closed (" + OsErrorText(LastOsError()) + ")");
    SyncFolder(path);
}

void WriteSectors(OsFile& image, const DiscImage& disc, const std::vector<Touched>& sectors, bool fresh,
                  const PatchProbe& probe) {
    std::size_t written = 0;
    for (const Touched& t : sectors) {
        const std::vector<std::uint8_t>& bytes = fresh ? t.fresh : t.old;
        WriteAll(image, disc.sectorOffset(t.lba), bytes.data(), bytes.size(), disc.dataPath());
        ++written;
        if (probe) probe(PatchStep::SectorWritten, written);
    }
    Sync(image, disc.dataPath());
}

}  // namespace

DiscWrite FileWrite(const DiscImage& disc, const DiscFileEntry& file, std::uint64_t offset,
                    std::vector<std::uint8_t> bytes) {
    if (file.form == SectorForm::Mode2Form2)
        throw Failure(disc.path() + ": " + file.path +
                      " lies in Mode 2 Form 2 sectors, which have no error correction for data; nothing written");
    if (offset > file.size || bytes.size() > file.size - offset)
        throw Failure(disc.path() + ": " + std::to_string(bytes.size()) + " bytes at " + OffsetText(offset) +
                      " go past the end of " + file.path + " (" + std::to_string(file.size) + " bytes)");
    return {static_cast<std::uint32_t>(file.firstSector + offset / kUserData), static_cast<std::size_t>(offset % kUserData),
            std::move(bytes)};
}

void SetPatchProbeForTests(PatchProbe probe) { TestProbe() = std::move(probe); }

std::string JournalPathOf(const std::string& dataPath) { return dataPath + ".hueloft-journal"; }

std::size_t PatchDiscImage(DiscImage& disc, const std::vector<DiscWrite>& writes, const PatchProbe& given) {
    const PatchProbe& probe = given ? given : TestProbe();
    const std::vector<Touched> sectors = MakeSectors(disc, writes);
    if (sectors.empty()) return 0;
    const std::string journal = JournalPathOf(disc.dataPath());
    OsFile image = OpenImageToWrite(disc.dataPath());
    const std::optional<std::uint64_t> imageSize = image.size();
    if (!imageSize) throw Failure(disc.dataPath() + ": its size cannot be read");
    // Made anew: a journal standing there is another write's, never ours to remove.
    OsFile journalFile = OsFile::CreateNew(journal);
    if (!journalFile.valid())
        throw Failure(journal + ": the journal cannot be made (" + OsErrorText(LastOsError()) + ")");
    try {
        WriteJournal(journalFile, disc, sectors, journal, *imageSize, probe);
    } catch (...) {
        journalFile.close();
        RemoveFile(journal);  // never reached the image: the old image stands
        throw;
    }
    try {
        if (probe) probe(PatchStep::JournalWritten, 0);
        WriteSectors(image, disc, sectors, true, probe);
        if (probe) probe(PatchStep::ImageWritten, sectors.size());
    } catch (...) {
        // Put the old sectors back now; should that fail too, the journal
        // stays for the next open to do it.
        try {
            WriteSectors(image, disc, sectors, false, {});
            Remove(journal);
        } catch (const Failure&) {
        }
        throw;
    }
    Remove(journal);
    if (probe) probe(PatchStep::JournalRemoved, sectors.size());
    return sectors.size();
}

std::optional<Journal> ReadJournal(ByteSource& source, std::uint64_t imageSize) {
    const std::uint64_t size = source.size();
    std::uint8_t header[kHeaderSize];
    if (size < kHeaderSize + 4 || source.read(0, header, kHeaderSize) != kHeaderSize) return std::nullopt;
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || Le64(&header[16]) != imageSize) return std::nullopt;
    Journal journal{imageSize, Le32(&header[24]), {}};
    if (journal.sectorSize != kRawSectorSize && journal.sectorSize != kPlainSectorSize) return std::nullopt;
    const std::uint64_t count = Le32(&header[28]);
    const std::uint64_t entry = 8 + journal.sectorSize;
    // The count must give the journal's size exactly; then no entry can lie past its end.
    if (count == 0 || count > imageSize / journal.sectorSize || kHeaderSize + count * entry + 4 != size)
        return std::nullopt;
    std::uint32_t crc = 0;
    std::vector<std::uint8_t> piece(kPiece);
    for (std::uint64_t at = 0; at < size - 4;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - 4 - at));
        if (source.read(at, piece.data(), n) != n) return std::nullopt;
        crc = ContinueEdc(crc, piece.data(), n);
        at += n;
    }
    std::uint8_t check[4];
    if (source.read(size - 4, check, 4) != 4 || Le32(check) != crc) return std::nullopt;
    journal.entries.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = kHeaderSize + i * entry;
        std::uint8_t offset[8];
        if (source.read(at, offset, 8) != 8) return std::nullopt;
        const std::uint64_t place = Le64(offset);
        if (place > imageSize || journal.sectorSize > imageSize - place) return std::nullopt;
        journal.entries.push_back({place, at + 8});
    }
    return journal;
}

std::string UndoCutShortPatch(const std::string& dataPath) {
    const std::string path = JournalPathOf(dataPath);
    if (!KindAt(path)) return {};
    std::optional<Journal> journal;
    {
        FileSource image(dataPath);
        FileSource source(path);
        journal = ReadJournal(source, image.size());
        if (journal) {
            OsFile out = OpenImageToWrite(dataPath);
            std::vector<std::uint8_t> bytes(journal->sectorSize);
            for (const JournalEntry& entry : journal->entries) {
                if (source.read(entry.journalOffset, bytes.data(), bytes.size()) != bytes.size())
                    throw Failure(path + ": got shorter while it was read");
                WriteAll(out, entry.offset, bytes.data(), bytes.size(), dataPath);
            }
            Sync(out, dataPath);
        }
    }
    Remove(path);
    if (!journal) return {};
    return dataPath + ": a write into it was cut short; its " + std::to_string(journal->entries.size()) +
           " old sector" + (journal->entries.size() == 1 ? " is" : "s are") + " back from " + path;
}

}  // namespace hueloft
