#pragma once

// Writing into a disc image in place. An image is hundreds of MB and a
// change a few sectors, so it is not copied: the touched sectors' old
// contents go first into a journal beside the image (IMAGE.hueloft-journal),
// flushed with its folder; then the new sectors, flushed; then the journal is
// removed. A journal found when the image is next opened means a write was
// cut short: its old sectors are put back, so a crash at any moment leaves
// the old image or the new one, never a mix.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "byte_io.h"
#include "disc_image.h"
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
enum class PatchStep { JournalStarted, JournalWritten, SectorWritten, ImageWritten, JournalRemoved };
using PatchProbe = std::function<void(PatchStep step, std::size_t sectorsWritten)>;

// Writes the changes, remaking each touched sector's EDC and ECC (Mode 1 and
// Mode 2 Form 1; an .iso's sectors take the bytes alone). Every sector is
// read and checked before anything is written: a Form 2 sector, a sector
// without sync bytes or past the end is refused in one line, nothing
// written. Every byte outside the touched sectors' user data and checks
// stays. A failure (or a probe that throws) after the journal exists puts
// the old sectors back before it is rethrown. Returns the sectors written.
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
};

// The sectors the writes touch, checked as PatchDiscImage checks them; it
// refers to `writes` (never copied: a file's bytes may be hundreds of MB),
// which must outlive it.
std::unique_ptr<BlockChanges> ChangesOfWrites(DiscImage& disc, const std::vector<DiscWrite>& writes);

// The journalled write of any change (as PatchDiscImage does it); returns
// the blocks written.
std::size_t CommitBlockChanges(const BlockChanges& changes, const PatchProbe& probe = {});

// Every block is read and checked first; then `visit` hears each one's old
// and new bytes, in order. Nothing is written.
void ForEachBlockChange(const BlockChanges& changes,
                        const std::function<void(std::uint64_t offset, const std::uint8_t* old,
                                                 const std::uint8_t* fresh, std::size_t size)>& visit);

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
};

// Reads a journal, bounded by its own size: nothing when it is torn (cut
// short, a wrong checksum, a count its size cannot hold, a place past
// `imageSize`), which happens only when a write stopped before its first
// sector went into the image.
std::optional<Journal> ReadJournal(ByteSource& journal, std::uint64_t imageSize);

// Done by every open of an image: a whole journal beside `dataPath` puts its
// old sectors back (flushed), then goes; a torn one just goes. Returns the
// line to tell the user, or nothing when there was no journal to undo.
// Throws Failure when the image cannot be written or the journal removed.
std::string UndoCutShortPatch(const std::string& dataPath);

}  // namespace hueloft
