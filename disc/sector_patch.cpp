#include "sector_patch.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "edc_ecc.h"
#include "failure.h"
#include "int_syntax.h"
#include "little_endian.h"
#include "platform.h"

namespace hueloft {

namespace {

// The journal: magic, the image's size, its sector size, the count, the mark
// (zeros until the rest is on the disk, then "COMPLETE"); each entry's place
// in the image and its old bytes; a CRC of all before it, the mark counted
// as zeros. Earlier versions wrote kOldMagic and a header without the mark.
constexpr char kMagic[16] = {'H', 'U', 'E', 'L', 'O', 'F', 'T', ' ', 'J', 'O', 'U', 'R', 'N', 'A', 'L', '2'};
constexpr char kOldMagic[16] = {'H', 'U', 'E', 'L', 'O', 'F', 'T', ' ', 'J', 'O', 'U', 'R', 'N', 'A', 'L', '\x1A'};
constexpr std::size_t kMarkAt = 32;
constexpr char kComplete[8] = {'C', 'O', 'M', 'P', 'L', 'E', 'T', 'E'};
constexpr std::size_t kHeaderSize = 40;
constexpr std::size_t kOldHeaderSize = 32;
constexpr std::size_t kUserData = 2048;
// Read in pieces, so memory stays flat however many sectors a journal holds.
constexpr std::size_t kPiece = std::size_t{1} << 20;

PatchProbe& TestProbe() {
    static PatchProbe probe;
    return probe;
}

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

void Close(OsFile& file, const std::string& path) {
    if (!file.close()) throw Failure(path + ": could not be closed (" + OsErrorText(LastOsError()) + ")");
}

// The lock a write holds on its image from before its journal is made until
// the journal is gone, so that a journal is never taken for one left by a
// write cut short while its writer still lives. Anyone who would touch a
// journal takes it first; a busy lock is asked again until `wait` is over.
class ImageLock {
public:
    ImageLock(const std::string& dataPath, std::chrono::milliseconds wait) {
        file_ = OsFile::OpenToRead(dataPath);
        if (!file_.valid())
            throw Failure(dataPath + ": cannot be opened to lock it (" + OsErrorText(LastOsError()) + ")");
        const auto end = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const OsFile::Lock got = file_.tryLock();
            if (got == OsFile::Lock::Taken) return;
            if (got == OsFile::Lock::Failed)
                throw Failure(dataPath + ": cannot be locked against other writes (" + OsErrorText(LastOsError()) + ")");
            const auto now = std::chrono::steady_clock::now();
            if (now >= end) throw Failure("another write into " + dataPath + " is under way");
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(20)));
        }
    }
    ~ImageLock() { file_.unlock(); }
    ImageLock(const ImageLock&) = delete;
    ImageLock& operator=(const ImageLock&) = delete;

private:
    OsFile file_;
};

// The sectors a patch touches, in order, and the bytes each one takes. The
// sectors themselves are read when needed, one at a time, so memory stays
// flat however large the write.
class PatchPlan final : public BlockChanges {
public:
    PatchPlan(DiscImage& disc, const std::vector<DiscWrite>& writes) : disc_(disc), writes_(writes) {
        std::vector<std::uint32_t> sectors;
        for (const DiscWrite& write : writes) {
            if (write.bytes.empty()) continue;
            const std::uint64_t last = write.lba + (write.within + write.bytes.size() - 1) / kUserData;
            if (write.within >= kUserData || last >= disc.sectorCount())
                throw Failure(disc.dataPath() + ": a write reaches sector " + std::to_string(last) +
                              ", past the end of the image (" + std::to_string(disc.sectorCount()) + " sectors)");
            for (std::uint64_t lba = write.lba; lba <= last; ++lba) sectors.push_back(static_cast<std::uint32_t>(lba));
        }
        std::sort(sectors.begin(), sectors.end());
        sectors.erase(std::unique(sectors.begin(), sectors.end()), sectors.end());
        for (const std::uint32_t lba : sectors) offsets_.push_back(disc.sectorOffset(lba));
    }

    const std::string& dataPath() const override { return disc_.dataPath(); }
    ByteSource& bytes() const override { return disc_.bytes(); }
    std::string inPlaceRefusal() const override { return disc_.inPlaceRefusal(); }
    std::size_t blockSize() const override { return disc_.sectorSize(); }
    const std::vector<std::uint64_t>& offsets() const override { return offsets_; }

    // Sector `lba` as the image holds it now, checked: one that cannot be
    // read or holds no data (Form 2) is refused in one line.
    void read(std::uint64_t offset, std::uint8_t* sector) const override {
        const std::uint32_t lba = lbaAt(offset);
        disc_.readSectors(lba, 1, sector);
        if (disc_.formOf(sector) == SectorForm::Mode2Form2)
            throw Failure(disc_.dataPath() + ": sector " + std::to_string(lba) + " (at " +
                          OffsetText(disc_.sectorOffset(lba)) +
                          ") is Mode 2 Form 2, which has no error correction for data; nothing written");
    }

    // Puts the writes' bytes into sector `lba` (read as it stands) and makes
    // its checks anew.
    void compose(std::uint64_t offset, std::uint8_t* sector) const override {
        const std::uint32_t lba = lbaAt(offset);
        const SectorForm form = disc_.formOf(sector);
        std::uint8_t* data = sector + LayoutOf(form).dataOffset;
        for (const DiscWrite& write : writes_) {
            if (write.bytes.empty() || lba < write.lba) continue;
            // Where this sector's user data starts, counted in the write's bytes.
            const std::uint64_t from = std::uint64_t{lba - write.lba} * kUserData;
            if (from >= write.within + write.bytes.size()) continue;
            const std::size_t inSector = lba == write.lba ? write.within : 0;
            const std::size_t first = static_cast<std::size_t>(from + inSector - write.within);
            const std::size_t take = std::min(kUserData - inSector, write.bytes.size() - first);
            std::memcpy(data + inSector, write.bytes.data() + first, take);
        }
        MakeSectorChecks(sector, form);
    }

private:
    std::uint32_t lbaAt(std::uint64_t offset) const {
        return static_cast<std::uint32_t>((offset - disc_.sectorOffset(0)) / disc_.sectorSize());
    }

    DiscImage& disc_;
    const std::vector<DiscWrite>& writes_;
    std::vector<std::uint64_t> offsets_;
};

// Writes into a file at growing offsets, in pieces of kPiece, carrying the
// journal's CRC along.
class JournalWriter {
public:
    JournalWriter(OsFile& file, const std::string& path) : file_(file), path_(path) { buffer_.reserve(kPiece); }
    void put(const std::uint8_t* data, std::size_t n) {
        crc_ = ContinueEdc(crc_, data, n);
        buffer_.insert(buffer_.end(), data, data + n);
        if (buffer_.size() >= kPiece) flush();
    }
    void flush() {
        WriteAll(file_, at_, buffer_.data(), buffer_.size(), path_);
        at_ += buffer_.size();
        buffer_.clear();
    }
    std::uint32_t crc() const { return crc_; }

private:
    OsFile& file_;
    const std::string& path_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t at_ = 0;
    std::uint32_t crc_ = 0;
};

void WriteJournal(OsFile& file, const BlockChanges& plan, const std::string& path, const std::uint64_t imageSize,
                  const PatchProbe& probe) {
    std::uint8_t header[kHeaderSize] = {};  // the mark stays zeros for now
    std::memcpy(header, kMagic, sizeof kMagic);
    PutLe64(&header[16], imageSize);
    PutLe32(&header[24], static_cast<std::uint32_t>(plan.blockSize()));
    PutLe32(&header[28], static_cast<std::uint32_t>(plan.offsets().size()));
    JournalWriter out(file, path);
    out.put(header, sizeof header);
    std::vector<std::uint8_t> sector(plan.blockSize());
    for (const std::uint64_t at : plan.offsets()) {
        std::uint8_t offset[8];
        PutLe64(offset, at);
        out.put(offset, sizeof offset);
        plan.read(at, sector.data());
        out.put(sector.data(), sector.size());
        // Half a journal, unflushed: what a crash while it is written leaves.
        if (at == plan.offsets().front() && probe) {
            out.flush();
            probe(PatchStep::JournalStarted, 0);
        }
    }
    std::uint8_t check[4];
    PutLe32(check, out.crc());
    out.put(check, sizeof check);
    out.flush();
    Sync(file, path);
    // Marked complete only once all of it is on the disk, and that before the
    // image is touched: a journal without the mark may always go.
    WriteAll(file, kMarkAt, reinterpret_cast<const std::uint8_t*>(kComplete), sizeof kComplete, path);
    Sync(file, path);
    Close(file, path);
    SyncFolder(path);
}

void WriteNewSectors(OsFile& image, const BlockChanges& plan, const PatchProbe& probe) {
    std::vector<std::uint8_t> sector(plan.blockSize());
    std::size_t written = 0;
    for (const std::uint64_t at : plan.offsets()) {
        plan.read(at, sector.data());
        plan.compose(at, sector.data());
        WriteAll(image, at, sector.data(), sector.size(), plan.dataPath());
        ++written;
        if (probe) probe(PatchStep::SectorWritten, written);
    }
    Sync(image, plan.dataPath());
    Close(image, plan.dataPath());
}

// The journal's old sectors back into the image, flushed.
void PutBack(const Journal& journal, ByteSource& source, OsFile& image, const std::string& journalPath,
             const std::string& dataPath) {
    std::vector<std::uint8_t> bytes(journal.sectorSize);
    for (const JournalEntry& entry : journal.entries) {
        if (source.read(entry.journalOffset, bytes.data(), bytes.size()) != bytes.size())
            throw Failure(journalPath + ": got shorter while it was read");
        WriteAll(image, entry.offset, bytes.data(), bytes.size(), dataPath);
    }
    Sync(image, dataPath);
    Close(image, dataPath);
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
    if (!disc.inPlaceRefusal().empty()) throw Failure(disc.inPlaceRefusal());
    return CommitBlockChanges(PatchPlan(disc, writes), given);
}

std::unique_ptr<BlockChanges> ChangesOfWrites(DiscImage& disc, const std::vector<DiscWrite>& writes) {
    return std::make_unique<PatchPlan>(disc, writes);
}

void ForEachBlockChange(const BlockChanges& plan,
                        const std::function<void(std::uint64_t, const std::uint8_t*, const std::uint8_t*, std::size_t)>& visit) {
    std::vector<std::uint8_t> old(plan.blockSize()), fresh(plan.blockSize());
    for (const std::uint64_t at : plan.offsets()) plan.read(at, old.data());
    for (const std::uint64_t at : plan.offsets()) {
        plan.read(at, old.data());
        fresh = old;
        plan.compose(at, fresh.data());
        visit(at, old.data(), fresh.data(), old.size());
    }
}

std::size_t CommitBlockChanges(const BlockChanges& plan, const PatchProbe& given) {
    const PatchProbe& probe = given ? given : TestProbe();
    if (!plan.inPlaceRefusal().empty()) throw Failure(plan.inPlaceRefusal());
    if (plan.offsets().empty()) return 0;
    const std::string& dataPath = plan.dataPath();
    // Every sector is read and checked before the journal is made.
    std::vector<std::uint8_t> sector(plan.blockSize());
    for (const std::uint64_t at : plan.offsets()) plan.read(at, sector.data());
    const std::string journal = JournalPathOf(dataPath);
    // Held until the journal is gone, failure or not.
    const ImageLock lock(dataPath, kImageLockWait);
    OsFile image = OpenImageToWrite(dataPath);
    const std::optional<std::uint64_t> imageSize = image.size();
    if (!imageSize) throw Failure(dataPath + ": its size cannot be read");
    // Made anew: a journal standing there is another write's, never ours to remove.
    OsFile journalFile = OsFile::CreateNew(journal);
    if (!journalFile.valid())
        throw Failure(journal + ": the journal cannot be made (" + OsErrorText(LastOsError()) + ")");
    try {
        WriteJournal(journalFile, plan, journal, *imageSize, probe);
    } catch (...) {
        journalFile.close();
        RemoveFile(journal);  // never reached the image: the old image stands
        throw;
    }
    try {
        if (probe) probe(PatchStep::JournalWritten, 0);
        WriteNewSectors(image, plan, probe);
        if (probe) probe(PatchStep::ImageWritten, plan.offsets().size());
        // A journal left now would undo the write at the next open.
        if (!RemoveFile(journal))
            throw Failure(journal + ": could not be removed (" + OsErrorText(LastOsError()) + ")");
    } catch (...) {
        // Put the old sectors back now; should that fail too, the journal
        // stays for the next open to do it, and the message says so.
        bool back = false;
        try {
            FileSource source(journal);
            const JournalCheck old = ReadJournal(source, *imageSize);
            if (old.state == JournalCheck::State::Whole) {
                OsFile out = OpenImageToWrite(dataPath);
                PutBack(old.journal, source, out, journal, dataPath);
                Remove(journal);
                back = true;
            }
        } catch (const Failure&) {
        }
        if (back) throw;
        std::string why = "the write stopped";
        try {
            throw;
        } catch (const std::exception& e) {
            why = e.what();
        } catch (...) {
        }
        throw PatchLeftJournal(why + "; " + journal + " stays, and the next command that opens " + dataPath +
                               " puts its old sectors back");
    }
    SyncFolder(journal);
    if (probe) probe(PatchStep::JournalRemoved, plan.offsets().size());
    return plan.offsets().size();
}

namespace {

JournalCheck CutShort() { return {}; }

JournalCheck Damaged(std::string why) {
    JournalCheck check;
    check.state = JournalCheck::State::Damaged;
    check.damage = std::move(why);
    return check;
}

}  // namespace

JournalCheck ReadJournal(ByteSource& source, std::uint64_t imageSize) {
    const std::uint64_t size = source.size();
    std::uint8_t header[kHeaderSize] = {};
    // Every journal, complete or not, holds its header whole once it is longer.
    if (size < kOldHeaderSize) return CutShort();
    const std::size_t got = source.read(0, header, static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeaderSize)));
    if (got < kOldHeaderSize) return CutShort();
    const bool old = std::memcmp(header, kOldMagic, sizeof kOldMagic) == 0;
    if (!old) {
        // Its first bytes never reached the disk: nothing of the image had either.
        if (std::all_of(header, header + sizeof kMagic, [](std::uint8_t b) { return b == 0; })) return CutShort();
        if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return Damaged("it does not start as a journal does");
        if (size < kHeaderSize) return CutShort();
        if (std::all_of(&header[kMarkAt], &header[kMarkAt + 8], [](std::uint8_t b) { return b == 0; })) return CutShort();
        if (std::memcmp(&header[kMarkAt], kComplete, sizeof kComplete) != 0)
            return Damaged("its mark of completion is spoilt");
    }
    const std::uint64_t headerSize = old ? kOldHeaderSize : kHeaderSize;
    if (Le64(&header[16]) != imageSize)
        return Damaged("it was made for an image of " + std::to_string(Le64(&header[16])) + " bytes, not " +
                       std::to_string(imageSize));
    Journal journal{imageSize, Le32(&header[24]), {}};
    if (journal.sectorSize != kRawSectorSize && journal.sectorSize != kPlainSectorSize)
        return Damaged("its sector size is " + std::to_string(journal.sectorSize) + ", not 2352 or 2048");
    const std::uint64_t count = Le32(&header[28]);
    const std::uint64_t entry = 8 + journal.sectorSize;
    if (count == 0 || count > imageSize / journal.sectorSize)
        return Damaged("it counts " + std::to_string(count) + " sectors, which the image cannot hold");
    const std::uint64_t whole = headerSize + count * entry + 4;
    // An old journal, with no mark, is known complete only by its length.
    if (old && size < whole) return CutShort();
    // The count must give the journal's size exactly; then no entry can lie past its end.
    if (size != whole)
        return Damaged("it has " + std::to_string(size) + " bytes, not the " + std::to_string(whole) + " of its " +
                       std::to_string(count) + " sectors");
    std::memset(&header[kMarkAt], 0, headerSize - kMarkAt);  // the CRC counts the mark as zeros
    std::uint32_t crc = ContinueEdc(0, header, static_cast<std::size_t>(headerSize));
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size)));
    for (std::uint64_t at = headerSize; at < size - 4;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - 4 - at));
        if (source.read(at, piece.data(), n) != n) return Damaged("it got shorter while it was read");
        crc = ContinueEdc(crc, piece.data(), n);
        at += n;
    }
    std::uint8_t stored[4];
    if (source.read(size - 4, stored, 4) != 4) return Damaged("it got shorter while it was read");
    if (Le32(stored) != crc) return Damaged("its checksum does not match");
    journal.entries.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = headerSize + i * entry;
        std::uint8_t offset[8];
        if (source.read(at, offset, 8) != 8) return Damaged("it got shorter while it was read");
        const std::uint64_t place = Le64(offset);
        if (place > imageSize || journal.sectorSize > imageSize - place)
            return Damaged("its sector " + std::to_string(i + 1) + " goes at " + OffsetText(place) +
                           ", past the image's end");
        journal.entries.push_back({place, at + 8});
    }
    JournalCheck check;
    check.state = JournalCheck::State::Whole;
    check.journal = std::move(journal);
    return check;
}

std::string UndoCutShortPatch(const std::string& dataPath, std::chrono::milliseconds lockWait) {
    const std::string path = JournalPathOf(dataPath);
    if (!KindAt(path)) return {};
    // A journal may be a live write's: its writer holds the lock until the
    // journal is gone.
    const ImageLock lock(dataPath, lockWait);
    if (!KindAt(path)) return {};  // that write ended while we waited
    JournalCheck found;
    {
        FileSource image(dataPath);
        FileSource source(path);
        found = ReadJournal(source, image.size());
        if (found.state == JournalCheck::State::Damaged)
            throw Failure(dataPath + ": may be half written: a write into it was cut short and its journal " + path +
                          " is damaged (" + found.damage + "); both are left as they are");
        if (found.state == JournalCheck::State::Whole) {
            OsFile out = OpenImageToWrite(dataPath);
            PutBack(found.journal, source, out, path, dataPath);
        }
    }
    Remove(path);
    if (found.state != JournalCheck::State::Whole) return {};
    const std::size_t n = found.journal.entries.size();
    return dataPath + ": a write into it was cut short; its " + std::to_string(n) + " old sector" +
           (n == 1 ? " is" : "s are") + " back from " + path;
}

}  // namespace hueloft
