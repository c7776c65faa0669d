#pragma once

// Writing into a disc image in place. An image is hundreds of MB and a
// change a few sectors, so it is not copied: the touched sectors' old
// contents go first into a journal beside the image (IMAGE.hueloft-journal),
// flushed with its folder and then marked complete; then the new sectors,
// flushed; then the journal is removed. The writer holds a lock on the image
// all the while. A journal found with the lock free means a write was cut
// short: a complete one puts its old sectors back, so a crash at any moment
// leaves the old image or the new one, never a mix.
//
// A cue's FILEs are one disc, so a write may touch several data files: each
// gets a journal of its own, all made complete before any file is touched.
// The first file's journal is the write's mark: removing it is the moment
// the write is done, and the others' journals name it. A journal of a later
// file whose first journal is still there puts its old sectors back; one
// whose first journal is gone was left by a write that was done, and only
// goes. The first journal, undone, undoes the others first. So after any
// crash, the next open leaves every touched file old, or every one new.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "byte_io.h"
#include "disc_image.h"
#include "failure.h"
#include "iso9660.h"

namespace hueloft {

// Bytes to write into the user data of the data track: from byte `within`
// of sector `lba`'s 2048 on, going on through the next sectors' user data.
struct DiscWrite {
    std::uint32_t lba = 0;
    std::size_t within = 0;
    std::vector<std::uint8_t> bytes;
};

// `bytes` at byte `offset` of a file's data, as a DiscWrite. Throws Failure
// for a Form 2 file or bytes past the file's end.
DiscWrite FileWrite(const DiscImage& disc, const DiscFileEntry& file, std::uint64_t offset,
                    std::vector<std::uint8_t> bytes);

// The points a patch passes, in order; a probe hears each before going on
// (SectorWritten once a sector, with the count written so far).
// FirstJournalRemoved: a write into several files is done, the journals of
// the later files not yet removed.
enum class PatchStep { JournalStarted, JournalWritten, SectorWritten, ImageWritten, FirstJournalRemoved, JournalRemoved };
using PatchProbe = std::function<void(PatchStep step, std::size_t sectorsWritten)>;

// How long a command waits for a write under way to end before it gives up
// with "another write into IMAGE is under way".
inline constexpr std::chrono::milliseconds kImageLockWait{2000};

// Writes the changes, remaking each touched sector's EDC and ECC (Mode 1 and
// Mode 2 Form 1; an .iso's sectors take the bytes alone). Every sector is
// read and checked before anything is written: a Form 2 sector, a sector
// without sync bytes or past the end is refused in one line, nothing
// written. Every byte outside the touched sectors' user data and checks
// stays. A failure (or a probe that throws) after the journal exists puts
// the old sectors back before it is rethrown. Returns the sectors written,
// once all of them are on the disk.
std::size_t PatchDiscImage(DiscImage& disc, const std::vector<DiscWrite>& writes, const PatchProbe& probe = {});

// A change of whole blocks of an image's data file (its sectors), the one
// thing both sinks take: the journalled write into the image, and a patch
// file that holds the same bytes (patch/). Blocks lie inside the file.
class BlockChanges {
public:
    virtual ~BlockChanges() = default;
    virtual const std::string& dataPath() const = 0;
    // The data file's bytes as the console reads them (a CHD's raw image).
    virtual ByteSource& bytes() const = 0;
    virtual std::size_t blockSize() const = 0;
    // The blocks' offsets in the data file, ascending, each once.
    virtual const std::vector<std::uint64_t>& offsets() const = 0;
    // The block at `offset` as the file holds it now, checked; throws Failure.
    virtual void read(std::uint64_t offset, std::uint8_t* block) const = 0;
    // Turns a block's bytes as read into its new bytes.
    virtual void compose(std::uint64_t offset, std::uint8_t* block) const = 0;
    // Why the blocks may not be written into the file itself (a CHD, whose
    // file holds no raw sectors), or empty: a patch may still take them.
    virtual std::string inPlaceRefusal() const { return {}; }
};

// The sectors writes touch, as one change of each data file they fall in:
// the image's first data file's always first (empty when none falls there),
// then those of a cue's later FILEs, in disc order.
struct DiscChanges {
    std::vector<std::unique_ptr<BlockChanges>> files;
};

// The sectors the writes touch, checked as PatchDiscImage checks them; it
// refers to `writes` (never copied: a file's bytes may be hundreds of MB),
// which must outlive it. A sector past the end or in a PREGAP that lies in no
// file is refused in one line.
DiscChanges ChangesOfWrites(DiscImage& disc, const std::vector<DiscWrite>& writes);

// The change of the image's first data file, the one a PPF of the disc
// patches. Throws Failure naming the file when a part falls in another.
const BlockChanges& FirstFileChanges(const DiscImage& disc, const DiscChanges& changes);

// The journalled write of any change (as PatchDiscImage does it); returns
// the blocks written.
std::size_t CommitBlockChanges(const BlockChanges& changes, const PatchProbe& probe = {});
// The same for changes of several files, all or none of them.
std::size_t CommitDiscChanges(const DiscChanges& changes, const PatchProbe& probe = {});

// Every block is read and checked first; then `visit` hears each one's old
// and new bytes, in order. Nothing is written.
void ForEachBlockChange(const BlockChanges& changes,
                        const std::function<void(std::uint64_t offset, const std::uint8_t* old,
                                                 const std::uint8_t* fresh, std::size_t size)>& visit);

// What PatchDiscImage throws when the image was touched and the old sectors
// could not be put back at once: the image is half written until the next
// open puts them back from the journal, which stays. Its line says so.
class PatchLeftJournal : public Failure {
public:
    using Failure::Failure;
};

// For tests only: a probe every patch of this process runs when its caller
// gives none, so a child process running a batch command can be stopped or
// killed at a chosen step. Empty by default.
void SetPatchProbeForTests(PatchProbe probe);

// The journal of an image's data file.
std::string JournalPathOf(const std::string& dataPath);

// What a journal holds once checked whole: the old bytes and where they go.
struct JournalEntry {
    std::uint64_t offset = 0;
    std::uint64_t journalOffset = 0;  // where its bytes lie in the journal
};
struct Journal {
    std::uint64_t imageSize = 0;
    std::uint32_t sectorSize = 0;
    std::vector<JournalEntry> entries;
    // A write into several files: the id all its journals share, and the
    // other journals' paths as written (from this journal's folder): a first
    // journal names the later ones, a later one the first. Empty otherwise.
    std::uint64_t group = 0;
    bool first = true;
    std::vector<std::string> others;
};

// A journal as found beside an image.
struct JournalCheck {
    enum class State {
        Whole,     // complete and checked: its old sectors go back
        CutShort,  // stopped while it was written, before the image was touched
        Damaged,   // marked complete, yet failing a check: the image may be half written
    };
    State state = State::CutShort;
    Journal journal;     // Whole only
    std::string damage;  // Damaged only: what failed, as "its checksum does not match"
};

// Reads a journal, bounded by its own size, and tells which of the three it
// is. Journals of earlier versions, which had no mark of completion, are
// taken as cut short only while they are shorter than their header says.
JournalCheck ReadJournal(ByteSource& journal, std::uint64_t imageSize);

// Done by every open of an image. With no journal beside `dataPath`, nothing.
// Else the lock of the image is taken first (waiting up to `lockWait` for a
// write under way; then Failure "another write into IMAGE is under way",
// nothing touched); then a whole journal puts its old sectors back
// (flushed) and goes, one cut short just goes, and a damaged one stays with
// the image untouched and Failure saying so in one line. Returns the line
// to tell the user, or nothing when there was no journal to undo. Throws
// Failure when the image cannot be written or the journal removed.
std::string UndoCutShortPatch(const std::string& dataPath, std::chrono::milliseconds lockWait = kImageLockWait);

}  // namespace hueloft
