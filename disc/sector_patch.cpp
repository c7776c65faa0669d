#include "sector_patch.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "edc_ecc.h"
#include "failure.h"
#include "int_syntax.h"
#include "little_endian.h"
#include "platform.h"

namespace hueloft {

namespace {

// Inside a catch block: the line of the failure being handled.
std::string HandledFailureText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "the write stopped";
    }
}

// The journal: magic, the image's size, its sector size, the count, the mark
// (zeros until the rest is on the disk, then "COMPLETE"); each entry's place
// in the image and its old bytes; a CRC of all before it, the mark counted
// as zeros. Earlier versions wrote kOldMagic and a header without the mark.
constexpr char kMagic[16] = {'H', 'U', 'E', 'L', 'O', 'F', 'T', ' ', 'J', 'O', 'U', 'R', 'N', 'A', 'L', '2'};
// A journal of a write into several files: the same, with its group after
// the header (an id, 0 for the first file's journal or 1 for a later one's,
// the count of the other journals' paths and each as a length and its
// bytes), which the CRC covers too.
constexpr char kGroupMagic[16] = {'H', 'U', 'E', 'L', 'O', 'F', 'T', ' ', 'J', 'O', 'U', 'R', 'N', 'A', 'L', '3'};
constexpr std::size_t kMaxGroupPaths = 99;
constexpr std::size_t kMaxGroupPath = 4096;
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

// The sectors the writes touch, in order, each once; one past the end or in
// a PREGAP in no file is refused.
std::vector<std::uint32_t> TouchedSectors(const DiscImage& disc, const std::vector<DiscWrite>& writes) {
    std::vector<std::uint32_t> sectors;
    for (const DiscWrite& write : writes) {
        if (write.bytes.empty()) continue;
        const std::uint64_t last = write.lba + (write.within + write.bytes.size() - 1) / kUserData;
        if (write.within >= kUserData || last >= disc.sectorCount())
            throw Failure(disc.dataPath() + ": a write reaches sector " + std::to_string(last) +
                          ", past the end of the image (" + std::to_string(disc.sectorCount()) + " sectors)");
        for (std::uint64_t lba = write.lba; lba <= last; ++lba) {
            if (disc.fileOf(static_cast<std::uint32_t>(lba)) < 0)
                throw Failure(disc.path() + ": a write reaches sector " + std::to_string(lba) +
                              ", which lies in a PREGAP in no file; nothing written");
            sectors.push_back(static_cast<std::uint32_t>(lba));
        }
    }
    std::sort(sectors.begin(), sectors.end());
    sectors.erase(std::unique(sectors.begin(), sectors.end()), sectors.end());
    return sectors;
}

// The sectors a patch touches in one data file, in order, and the bytes
// each one takes. The sectors themselves are read when needed, one at a
// time, so memory stays flat however large the write.
class PatchPlan final : public BlockChanges {
public:
    PatchPlan(DiscImage& disc, const std::vector<DiscWrite>& writes, std::size_t file,
              const std::vector<std::uint32_t>& sectors)
        : disc_(disc), writes_(writes), file_(file) {
        for (const std::uint32_t lba : sectors)
            if (disc.fileOf(lba) == static_cast<int>(file)) {
                lbas_.push_back(lba);
                offsets_.push_back(disc.sectorOffset(lba));
            }
    }

    const std::string& dataPath() const override { return disc_.filePath(file_); }
    ByteSource& bytes() const override { return disc_.fileBytes(file_); }
    std::string inPlaceRefusal() const override { return disc_.inPlaceRefusal(); }
    std::size_t blockSize() const override { return disc_.sectorSize(); }
    const std::vector<std::uint64_t>& offsets() const override { return offsets_; }

    // Sector `lba` as the image holds it now, checked: one that cannot be
    // read or holds no data (Form 2) is refused in one line.
    void read(std::uint64_t offset, std::uint8_t* sector) const override {
        const std::uint32_t lba = lbaAt(offset);
        disc_.readSectors(lba, 1, sector);
        if (disc_.formOf(sector) == SectorForm::Mode2Form2)
            throw Failure(dataPath() + ": sector " + std::to_string(lba) + " (at " + OffsetText(offset) +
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
        return lbas_[static_cast<std::size_t>(std::lower_bound(offsets_.begin(), offsets_.end(), offset) - offsets_.begin())];
    }

    DiscImage& disc_;
    const std::vector<DiscWrite>& writes_;
    std::size_t file_;
    std::vector<std::uint32_t> lbas_;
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

// A journal's part in a write into several files.
struct GroupPart {
    std::uint64_t id = 0;
    bool first = true;
    std::vector<std::string> others;
};

void WriteJournal(OsFile& file, const BlockChanges& plan, const std::string& path, const std::uint64_t imageSize,
                  const PatchProbe& probe, const GroupPart* group = nullptr) {
    std::uint8_t header[kHeaderSize] = {};  // the mark stays zeros for now
    std::memcpy(header, group ? kGroupMagic : kMagic, sizeof kMagic);
    PutLe64(&header[16], imageSize);
    PutLe32(&header[24], static_cast<std::uint32_t>(plan.blockSize()));
    PutLe32(&header[28], static_cast<std::uint32_t>(plan.offsets().size()));
    JournalWriter out(file, path);
    out.put(header, sizeof header);
    if (group) {
        std::uint8_t word[8];
        PutLe64(word, group->id);
        out.put(word, 8);
        PutLe32(word, group->first ? 0 : 1);
        out.put(word, 4);
        PutLe32(word, static_cast<std::uint32_t>(group->others.size()));
        out.put(word, 4);
        for (const std::string& other : group->others) {
            PutLe32(word, static_cast<std::uint32_t>(other.size()));
            out.put(word, 4);
            out.put(reinterpret_cast<const std::uint8_t*>(other.data()), other.size());
        }
    }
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

// `written` counts on from the files written before this one.
void WriteNewSectors(OsFile& image, const BlockChanges& plan, const PatchProbe& probe, std::size_t written = 0) {
    std::vector<std::uint8_t> sector(plan.blockSize());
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
    return CommitDiscChanges(ChangesOfWrites(disc, writes), given);
}

DiscChanges ChangesOfWrites(DiscImage& disc, const std::vector<DiscWrite>& writes) {
    const std::vector<std::uint32_t> sectors = TouchedSectors(disc, writes);
    DiscChanges changes;
    for (std::size_t file = 0; file < disc.fileCount(); ++file) {
        auto plan = std::make_unique<PatchPlan>(disc, writes, file, sectors);
        if (file == 0 || !plan->offsets().empty()) changes.files.push_back(std::move(plan));
    }
    return changes;
}

const BlockChanges& FirstFileChanges(const DiscImage& disc, const DiscChanges& changes) {
    for (std::size_t i = 1; i < changes.files.size(); ++i)
        if (!changes.files[i]->offsets().empty())
            throw Failure(disc.path() + ": the change falls in " + changes.files[i]->dataPath() +
                          ", and a PPF patches only the first FILE, " + disc.dataPath() + "; nothing written");
    return *changes.files.front();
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
        const std::string why = HandledFailureText();
        throw PatchLeftJournal(why + "; " + journal + " stays, and the next command that opens " + dataPath +
                               " puts its old sectors back");
    }
    SyncFolder(journal);
    if (probe) probe(PatchStep::JournalRemoved, plan.offsets().size());
    return plan.offsets().size();
}

namespace {

// A path as a journal names another: from the journal's own folder, so a
// folder moved whole keeps its journals' links.
std::string RelativeName(const std::string& target, const std::string& from) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::absolute(fs::u8path(from)).lexically_normal().parent_path();
    return fs::absolute(fs::u8path(target)).lexically_normal().lexically_relative(folder).generic_u8string();
}

std::string NamedBeside(const std::string& journal, const std::string& name) {
    return (std::filesystem::u8path(journal).parent_path() / std::filesystem::u8path(name)).u8string();
}

std::uint64_t NewGroupId() {
    std::random_device random;
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (std::uint64_t{random()} << 32 ^ random() ^ now) | 1;
}

// A write into several files: every journal made complete first, the first
// file's own first; the files written; the first journal removed, which is
// the moment the write is done; then the others. Stopped before that moment,
// every file gets its old sectors back.
std::size_t CommitGroup(const std::vector<const BlockChanges*>& parts, const PatchProbe& probe) {
    for (const BlockChanges* part : parts) {
        std::vector<std::uint8_t> sector(part->blockSize());
        for (const std::uint64_t at : part->offsets()) part->read(at, sector.data());
    }
    std::vector<std::unique_ptr<ImageLock>> locks;
    for (const BlockChanges* part : parts) locks.push_back(std::make_unique<ImageLock>(part->dataPath(), kImageLockWait));
    std::vector<OsFile> images;
    std::vector<std::uint64_t> sizes;
    std::vector<std::string> journals;
    for (const BlockChanges* part : parts) {
        images.push_back(OpenImageToWrite(part->dataPath()));
        const std::optional<std::uint64_t> size = images.back().size();
        if (!size) throw Failure(part->dataPath() + ": its size cannot be read");
        sizes.push_back(*size);
        journals.push_back(JournalPathOf(part->dataPath()));
    }
    const std::uint64_t id = NewGroupId();
    std::size_t made = 0;  // journals made so far, all ours to remove
    auto removeMade = [&] {
        while (made > 0) RemoveFile(journals[--made]);
    };
    try {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            GroupPart group{id, i == 0, {}};
            if (i == 0)
                for (std::size_t k = 1; k < parts.size(); ++k) group.others.push_back(RelativeName(journals[k], journals[0]));
            else
                group.others.push_back(RelativeName(journals[0], journals[i]));
            // Made anew: a journal standing there is another write's, never ours to remove.
            OsFile file = OsFile::CreateNew(journals[i]);
            if (!file.valid())
                throw Failure(journals[i] + ": the journal cannot be made (" + OsErrorText(LastOsError()) + ")");
            ++made;
            try {
                WriteJournal(file, *parts[i], journals[i], sizes[i], probe, &group);
            } catch (...) {
                file.close();
                throw;
            }
        }
    } catch (...) {
        removeMade();  // no file was touched: the old disc stands
        throw;
    }
    std::size_t written = 0;
    try {
        if (probe) probe(PatchStep::JournalWritten, 0);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            WriteNewSectors(images[i], *parts[i], probe, written);
            written += parts[i]->offsets().size();
        }
        if (probe) probe(PatchStep::ImageWritten, written);
        if (!RemoveFile(journals[0]))
            throw Failure(journals[0] + ": could not be removed (" + OsErrorText(LastOsError()) + ")");
    } catch (...) {
        // Every file's old sectors back now, the first journal last; should
        // that fail, the journals left put them back at the next open.
        bool back = true;
        for (std::size_t i = parts.size(); i-- > 0;) {
            try {
                FileSource source(journals[i]);
                const JournalCheck old = ReadJournal(source, sizes[i]);
                if (old.state != JournalCheck::State::Whole) throw Failure("");
                OsFile out = OpenImageToWrite(parts[i]->dataPath());
                PutBack(old.journal, source, out, journals[i], parts[i]->dataPath());
                if (back) Remove(journals[i]);
            } catch (const Failure&) {
                back = false;
            }
        }
        if (back) throw;
        const std::string why = HandledFailureText();
        throw PatchLeftJournal(why + "; " + journals[0] + " stays, and the next command that opens " + parts[0]->dataPath() +
                               " puts the old sectors of every file back");
    }
    SyncFolder(journals[0]);
    if (probe) probe(PatchStep::FirstJournalRemoved, written);
    // The write is done; a journal left now only goes at the next open.
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (!RemoveFile(journals[i]))
            throw Failure(journals[i] + ": could not be removed (" + OsErrorText(LastOsError()) +
                          "); the write is done, and the next command that opens " + parts[i]->dataPath() + " removes it");
    for (std::size_t i = 1; i < parts.size(); ++i) SyncFolder(journals[i]);
    if (probe) probe(PatchStep::JournalRemoved, written);
    return written;
}

}  // namespace

std::size_t CommitDiscChanges(const DiscChanges& changes, const PatchProbe& given) {
    std::vector<const BlockChanges*> parts;
    for (const auto& part : changes.files) {
        if (!part->inPlaceRefusal().empty()) throw Failure(part->inPlaceRefusal());
        if (!part->offsets().empty()) parts.push_back(part.get());
    }
    if (parts.empty()) return 0;
    if (parts.size() == 1) return CommitBlockChanges(*parts.front(), given);
    return CommitGroup(parts, given ? given : TestProbe());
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
    const bool grouped = std::memcmp(header, kGroupMagic, sizeof kGroupMagic) == 0;
    if (!old) {
        // Its first bytes never reached the disk: nothing of the image had either.
        if (std::all_of(header, header + sizeof kMagic, [](std::uint8_t b) { return b == 0; })) return CutShort();
        if (!grouped && std::memcmp(header, kMagic, sizeof kMagic) != 0) return Damaged("it does not start as a journal does");
        if (size < kHeaderSize) return CutShort();
        if (std::all_of(&header[kMarkAt], &header[kMarkAt + 8], [](std::uint8_t b) { return b == 0; })) return CutShort();
        if (std::memcmp(&header[kMarkAt], kComplete, sizeof kComplete) != 0)
            return Damaged("its mark of completion is spoilt");
    }
    const std::uint64_t markedSize = old ? kOldHeaderSize : kHeaderSize;
    if (Le64(&header[16]) != imageSize)
        return Damaged("it was made for an image of " + std::to_string(Le64(&header[16])) + " bytes, not " +
                       std::to_string(imageSize));
    Journal journal;
    journal.imageSize = imageSize;
    journal.sectorSize = Le32(&header[24]);
    if (journal.sectorSize != kRawSectorSize && journal.sectorSize != kPlainSectorSize)
        return Damaged("its sector size is " + std::to_string(journal.sectorSize) + ", not 2352 or 2048");
    // The group's fields, each bounded by the journal's size before use.
    std::uint64_t headerSize = markedSize;
    if (grouped) {
        std::uint8_t word[16];
        if (size < headerSize + 16 || source.read(headerSize, word, 16) != 16)
            return Damaged("its group is cut short");
        journal.group = Le64(word);
        journal.first = Le32(&word[8]) == 0;
        const std::uint32_t paths = Le32(&word[12]);
        if (paths == 0 || paths > kMaxGroupPaths || (!journal.first && paths != 1))
            return Damaged("its group names " + std::to_string(paths) + " other journals");
        headerSize += 16;
        for (std::uint32_t i = 0; i < paths; ++i) {
            if (size < headerSize + 4 || source.read(headerSize, word, 4) != 4) return Damaged("its group is cut short");
            const std::uint32_t length = Le32(word);
            if (length == 0 || length > kMaxGroupPath || size < headerSize + 4 + length)
                return Damaged("its group's path " + std::to_string(i + 1) + " has " + std::to_string(length) + " bytes");
            std::string path(length, '\0');
            if (source.read(headerSize + 4, path.data(), length) != length) return Damaged("its group is cut short");
            journal.others.push_back(std::move(path));
            headerSize += 4 + length;
        }
    }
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
    std::memset(&header[kMarkAt], 0, markedSize - kMarkAt);  // the CRC counts the mark as zeros
    std::uint32_t crc = ContinueEdc(0, header, static_cast<std::size_t>(markedSize));
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size)));
    for (std::uint64_t at = markedSize; at < size - 4;) {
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

namespace {

const std::string kJournalSuffix = ".hueloft-journal";

// Whether the journal at `path` is the first journal of write `group`,
// still there: that write was not done. Only its head is read.
bool FirstJournalStands(const std::string& path, std::uint64_t group) {
    if (!KindAt(path)) return false;
    try {
        FileSource source(path);
        std::uint8_t head[kHeaderSize + 12];
        return source.read(0, head, sizeof head) == sizeof head &&
               std::memcmp(head, kGroupMagic, sizeof kGroupMagic) == 0 && Le64(&head[kHeaderSize]) == group &&
               Le32(&head[kHeaderSize + 8]) == 0;
    } catch (const Failure&) {
        return true;  // unreadable, it may still be there: put back, which is never wrong before the write is done
    }
}

std::string UndoneLine(const std::string& dataPath, const std::string& journal, std::size_t n) {
    return dataPath + ": a write into it was cut short; its " + std::to_string(n) + " old sector" +
           (n == 1 ? " is" : "s are") + " back from " + journal;
}

std::string DamagedLine(const std::string& dataPath, const std::string& journal, const std::string& damage) {
    return dataPath + ": may be half written: a write into it was cut short and its journal " + journal +
           " is damaged (" + damage + "); both are left as they are";
}

// A later file's journal of write `group`, undone from its first journal:
// the old sectors back, unless the journal is another write's.
std::string UndoLaterFile(const std::string& journal, std::uint64_t group, std::chrono::milliseconds lockWait) {
    if (journal.size() <= kJournalSuffix.size() ||
        journal.compare(journal.size() - kJournalSuffix.size(), kJournalSuffix.size(), kJournalSuffix) != 0)
        return {};
    const std::string dataPath = journal.substr(0, journal.size() - kJournalSuffix.size());
    if (!KindAt(journal) || !KindAt(dataPath)) return {};
    const ImageLock lock(dataPath, lockWait);
    JournalCheck found;
    {
        FileSource image(dataPath);
        FileSource source(journal);
        found = ReadJournal(source, image.size());
        if (found.state == JournalCheck::State::Damaged) throw Failure(DamagedLine(dataPath, journal, found.damage));
        if (found.state == JournalCheck::State::Whole) {
            if (found.journal.group != group || found.journal.first) return {};
            OsFile out = OpenImageToWrite(dataPath);
            PutBack(found.journal, source, out, journal, dataPath);
        }
    }
    Remove(journal);
    return found.state == JournalCheck::State::Whole ? UndoneLine(dataPath, journal, found.journal.entries.size()) : "";
}

}  // namespace

std::string UndoCutShortPatch(const std::string& dataPath, std::chrono::milliseconds lockWait) {
    const std::string path = JournalPathOf(dataPath);
    if (!KindAt(path)) return {};
    // A journal may be a live write's: its writer holds the lock until the
    // journal is gone.
    const ImageLock lock(dataPath, lockWait);
    if (!KindAt(path)) return {};  // that write ended while we waited
    JournalCheck found;
    std::string later;  // the lines of later files undone with this one
    {
        FileSource image(dataPath);
        FileSource source(path);
        found = ReadJournal(source, image.size());
        if (found.state == JournalCheck::State::Damaged) throw Failure(DamagedLine(dataPath, path, found.damage));
        const Journal& journal = found.journal;
        const bool whole = found.state == JournalCheck::State::Whole;
        if (whole && journal.group != 0 && !journal.first &&
            !FirstJournalStands(NamedBeside(path, journal.others.front()), journal.group)) {
            // Its write was done: the first journal, gone, says so.
            found.state = JournalCheck::State::CutShort;
        } else if (whole) {
            // The later files first: this journal, the write's mark, goes last.
            if (journal.group != 0 && journal.first)
                for (auto it = journal.others.rbegin(); it != journal.others.rend(); ++it) {
                    const std::string line = UndoLaterFile(NamedBeside(path, *it), journal.group, lockWait);
                    if (!line.empty()) later += "; " + line;
                }
            OsFile out = OpenImageToWrite(dataPath);
            PutBack(journal, source, out, path, dataPath);
        }
    }
    Remove(path);
    if (found.state != JournalCheck::State::Whole) return {};
    return UndoneLine(dataPath, path, found.journal.entries.size()) + later;
}

}  // namespace hueloft
