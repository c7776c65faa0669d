/*
 * Makes PPF 3.0 patches and applies or removes them on a disc image's data file, and names the
 * disc places a record touches. Both writers follow the same order: refuse an output that is one
 * of the inputs, open a ReplacementFile, feed PutDifferences, refuse a patch with no records, call
 * finish, then commit. ApplyPpf reads the header, checks the block check and every record before
 * touching the image, and collects the records as entries. A PpfPlan then hands them to
 * CommitBlockChanges as whole blocks, rebuilt from the image's current bytes. DiscPlaceNames turns
 * an offset into a file and an offset in it, a sector's header or EDC and ECC, or a sector in no
 * file.
 */
#include "ppf_image.h"

#include <algorithm>
#include <cstring>

#include "disc_file.h"
#include "failure.h"
#include "int_syntax.h"
#include "platform.h"

namespace hueloft {

namespace {

// Pieces two images are compared in: small enough that both stay in the
// processor's cache between the read and the compare.
constexpr std::size_t kComparePiece = std::size_t{256} << 10;

// Singular only for exactly one: Bytes(1) is "1 byte", Bytes(0) is "0 bytes".
std::string Bytes(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// A patch never replaces one of the files it is made from.
void RefuseSameFile(const std::string& out, const std::string& input) {
    // When nothing exists at `out` yet, it cannot be either input, so there is nothing to compare.
    if (!KindAt(out)) return;
    const OsFile a = OsFile::OpenToRead(out), b = OsFile::OpenToRead(input);
    // The identity test runs only when both files open; if either cannot be opened, this function
    // refuses nothing.
    if (a.valid() && b.valid() && a.sameFileAs(b))
        throw Failure(out + ": is " + input + " itself; a patch is written to a file of its own");
}

// The records of a patch as the journal takes them: the blocks they touch,
// each block's new bytes made from its old ones and the records over it.
class PpfPlan final : public BlockChanges {
public:
    // One checked record. Entries are kept in the patch's file order, so an entry's index also
    // gives its place in the file.
    struct Entry {
        std::uint64_t offset;  // in the image
        std::uint64_t at;      // its new bytes in the patch; the old ones follow
        std::size_t size;
    };

    PpfPlan(std::string dataPath, std::size_t blockSize, ByteSource& image, ByteSource& patch, std::vector<Entry> entries,
            bool undo)
        : dataPath_(std::move(dataPath)), blockSize_(blockSize), image_(image), patch_(patch),
          entries_(std::move(entries)), undo_(undo) {
        // Collects the start of every block a record touches. With 2048-byte blocks, a record at
        // 4090 of 10 bytes ends at 4099 and gives blocks 4096/2048... that is, 2048 and 4096. This
        // relies on size being at least 1, which ForEachPpfRecord ensures; a size of 0 at offset 0
        // would wrap around.
        for (const Entry& e : entries_)
            for (std::uint64_t b = e.offset / blockSize_; b <= (e.offset + e.size - 1) / blockSize_; ++b)
                offsets_.push_back(b * blockSize_);
        // Sorting and removing duplicates leaves each block in offsets() once, in ascending order.
        std::sort(offsets_.begin(), offsets_.end());
        offsets_.erase(std::unique(offsets_.begin(), offsets_.end()), offsets_.end());
        // offsets_ is sorted, so its last element is the highest block. For an image of 5000 bytes
        // with 2048-byte blocks, a record at 4500 touches the block at 4096, which would end at
        // 6144, so the whole apply is refused.
        if (!offsets_.empty() && offsets_.back() + blockSize_ > image_.size())
            throw Failure(dataPath_ + ": ends inside its last block (" + Bytes(blockSize_) +
                          "), which the patch changes; nothing changed");
        // Entry indices sorted by image offset, for the search in compose. The stable sort keeps
        // file order among records with the same offset.
        byOffset_.resize(entries_.size());
        for (std::size_t i = 0; i < byOffset_.size(); ++i) byOffset_[i] = i;
        std::stable_sort(byOffset_.begin(), byOffset_.end(),
                         [&](std::size_t a, std::size_t b) { return entries_[a].offset < entries_[b].offset; });
    }

    const std::string& dataPath() const override { return dataPath_; }
    ByteSource& bytes() const override { return image_; }
    std::size_t blockSize() const override { return blockSize_; }
    const std::vector<std::uint64_t>& offsets() const override { return offsets_; }

    void read(std::uint64_t offset, std::uint8_t* block) const override {
        // A short read means the image shrank after the plan was built. The error is thrown rather
        // than handing on a partly filled block.
        if (image_.read(offset, block, blockSize_) != blockSize_) throw Failure(dataPath_ + ": got shorter while it was read");
    }

    // Records in file order (undone in reverse), so a later one over an
    // earlier one wins as the emulators apply them.
    void compose(std::uint64_t offset, std::uint8_t* block) const override {
        // No record is longer than kPpfMaxRecord, so a record that reaches into the block starts
        // at most that far before it. For the block at 2048 the search starts at 1793. The guard
        // keeps a block near 0 from wrapping below zero.
        const std::uint64_t from = offset < kPpfMaxRecord ? 0 : offset - kPpfMaxRecord;
        auto first = std::lower_bound(byOffset_.begin(), byOffset_.end(), from,
                                      [&](std::size_t i, std::uint64_t o) { return entries_[i].offset < o; });
        std::vector<std::size_t> over;
        // Stops at the first record that starts at or past the block's end. Only records whose end
        // passes the block's start are kept.
        for (auto it = first; it != byOffset_.end() && entries_[*it].offset < offset + blockSize_; ++it)
            if (entries_[*it].offset + entries_[*it].size > offset) over.push_back(*it);
        // Sorting the indices puts the records back in file order. Undo then reverses that order,
        // so the first record's old bytes are written last and restore the original bytes.
        std::sort(over.begin(), over.end());
        if (undo_) std::reverse(over.begin(), over.end());
        std::uint8_t bytes[kPpfMaxRecord];
        for (const std::size_t i : over) {
            const Entry& e = entries_[i];
            // With undo, the old bytes sit right after the new ones. A record whose new bytes are
            // at 100 with size 8 has its old bytes at 108.
            if (patch_.read(e.at + (undo_ ? e.size : 0), bytes, e.size) != e.size)
                throw Failure("the patch got shorter while it was read");
            // Copies only the part of the record inside the block. For the block 2048..4096 and a
            // record at 2040 of 16 bytes, begin is 2048 and end is 2056, so 8 bytes go from
            // bytes+8 to block+0.
            const std::uint64_t begin = std::max(e.offset, offset);
            const std::uint64_t end = std::min(e.offset + e.size, offset + blockSize_);
            std::memcpy(block + (begin - offset), bytes + (begin - e.offset), static_cast<std::size_t>(end - begin));
        }
    }

private:
    std::string dataPath_;
    std::size_t blockSize_;
    ByteSource& image_;
    ByteSource& patch_;
    std::vector<Entry> entries_;
    std::vector<std::size_t> byOffset_;
    std::vector<std::uint64_t> offsets_;
    bool undo_;
};

}  // namespace

std::vector<std::uint8_t> BlockCheckOf(ByteSource& image) {
    // The block check is always read at the BIN offset. An image shorter than that offset plus
    // 1024 bytes, or a short read, gives an empty vector, and that is what the writer is given.
    std::vector<std::uint8_t> block(kPpfBlockCheckSize);
    if (image.size() < kPpfBlockCheckOffset + kPpfBlockCheckSize ||
        image.read(kPpfBlockCheckOffset, block.data(), block.size()) != block.size())
        return {};
    return block;
}

bool ChangesAnyByte(const BlockChanges& changes) {
    bool any = false;
    ForEachBlockChange(changes, [&](std::uint64_t, const std::uint8_t* old, const std::uint8_t* fresh, std::size_t n) {
        // The || skips memcmp once a difference is found, but the walk itself still visits every
        // block.
        any = any || std::memcmp(old, fresh, n) != 0;
    });
    return any;
}

PpfWritten WritePpfOfChanges(const BlockChanges& changes, const std::string& outPath, const std::string& description,
                             bool undo) {
    RefuseSameFile(outPath, changes.dataPath());
    ReplacementFile out(outPath);
    // The block check comes from the data file as it is now, before the change, which is the image
    // the patch will be applied to.
    PpfWriter writer(out, description, BlockCheckOf(changes.bytes()), {}, undo);
    ForEachBlockChange(changes, [&](std::uint64_t offset, const std::uint8_t* old, const std::uint8_t* fresh,
                                    std::size_t n) { PutDifferences(writer, offset, old, fresh, n); });
    // No records means PutDifferences found no byte that differs. Throwing before finish and
    // commit leaves nothing at outPath.
    if (writer.records() == 0)
        throw Failure(changes.dataPath() + ": the change leaves every byte as it was; no patch written");
    writer.finish();
    // Commit comes after finish, so the last record and the file_id.diz are part of what is
    // committed.
    out.commit();
    return {writer.records(), writer.bytes()};
}

PpfWritten MakePpf(const std::string& original, const std::string& changed, const std::string& outPath,
                   const std::string& description, bool undo,
                   const std::function<void(std::uint64_t done, std::uint64_t total)>& progress) {
    RefuseSameFile(outPath, original);
    RefuseSameFile(outPath, changed);
    FileSource a(original), b(changed);
    // Offsets are compared one for one, so images of different sizes are refused before any output
    // is opened.
    if (a.size() != b.size())
        throw Failure(changed + ": has " + Bytes(b.size()) + ", " + original + " " + Bytes(a.size()) +
                      ": a patch is made between images of one size; nothing written");
    ReplacementFile out(outPath);
    PpfWriter writer(out, description, BlockCheckOf(a), {}, undo);
    std::vector<std::uint8_t> old(kComparePiece), fresh(kComparePiece);
    const std::uint64_t size = a.size();
    // Compares in pieces of kComparePiece bytes, the last one shorter. A 600 KiB image is read as
    // 256, 256 and 88 KiB.
    for (std::uint64_t at = 0; at < size;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kComparePiece, size - at));
        if (a.read(at, old.data(), n) != n) throw Failure(original + ": got shorter while it was read");
        if (b.read(at, fresh.data(), n) != n) throw Failure(changed + ": got shorter while it was read");
        // Pieces that are equal as a whole skip the byte-by-byte search in PutDifferences.
        if (std::memcmp(old.data(), fresh.data(), n) != 0) PutDifferences(writer, at, old.data(), fresh.data(), n);
        at += n;
        // Reported after each piece, with the running total of bytes compared.
        if (progress) progress(at, size);
    }
    if (writer.records() == 0)
        throw Failure(original + " and " + changed + " hold the same bytes; no patch written");
    writer.finish();
    out.commit();
    return {writer.records(), writer.bytes()};
}

PpfApplied ApplyPpf(const std::string& dataPath, std::size_t blockSize, const std::string& patchPath, bool undo,
                    const std::function<void(const std::string&)>& warn) {
    FileSource patch(patchPath);
    PpfHeader header;
    // Header errors carry no path, so the patch's path is added to them here.
    try {
        header = ReadPpfHeader(patch);
    } catch (const PpfError& e) {
        throw Failure(patchPath + ": " + e.what());
    }
    if (undo && !header.undo)
        throw Failure(patchPath + ": holds no undo data (a PPF " + std::to_string(header.version) +
                      ".0 made without it); --undo cannot take it out; nothing changed");
    FileSource image(dataPath);
    const std::uint64_t size = image.size();
    // The block check is compared only when applying. An undo instead checks each record's new
    // bytes against the image inside the record walk. An image too short to hold the 1024 bytes
    // counts as a different image.
    if (!undo && !header.blockCheck.empty()) {
        std::vector<std::uint8_t> here(kPpfBlockCheckSize);
        const std::uint64_t at = header.blockCheckOffset();
        const bool same = size >= at + here.size() && image.read(at, here.data(), here.size()) == here.size() &&
                          here == header.blockCheck;
        if (!same)
            throw Failure(patchPath + ": was made for another image (its block check differs from the 1024 bytes at " +
                          OffsetText(at) + " of " + dataPath + "); nothing changed");
    }
    // A PPF 2.0 size that differs is only passed to `warn`; the apply goes on.
    if (header.imageSize && *header.imageSize != size)
        warn(dataPath + ": has " + Bytes(size) + ", the image " + patchPath + " was made for " +
             Bytes(*header.imageSize));
    std::vector<PpfPlan::Entry> entries;
    PpfApplied applied;
    // A record is the image offset (8 bytes in PPF 3.0, 4 in 1.0 and 2.0), one length byte, then
    // the new bytes. So in a 3.0 patch, a record at 60 has its bytes at 69.
    const std::uint64_t offsetSize = header.version == 3 ? 8 : 4;
    // kPpfMaxRecord bytes are always enough, because no record is longer.
    std::vector<std::uint8_t> here(kPpfMaxRecord);
    try {
        // Passing the image's size makes ForEachPpfRecord reject records that reach past the
        // image's end. The visitor only collects entries, so no byte of the image is written until
        // the plan is committed.
        ForEachPpfRecord(
            patch, header,
            [&](const PpfRecord& r) {
                // Taken out only from an image that holds what the patch put in.
                if (undo && (image.read(r.offset, here.data(), r.size) != r.size ||
                             std::memcmp(here.data(), r.bytes, r.size) != 0))
                    throw Failure(dataPath + ": does not hold the bytes of " + patchPath + "'s record " +
                                  std::to_string(r.number) + " at " + OffsetText(r.offset) +
                                  ": it was not patched with it; nothing changed");
                entries.push_back({r.offset, r.at + offsetSize + 1, r.size});
                ++applied.records;
                applied.bytes += r.size;
            },
            size);
    } catch (const PpfError& e) {
        // Only PpfError from the walk is caught and given the patch's path. A Failure thrown by
        // the visitor for an undo mismatch is not a PpfError, so it passes through unchanged.
        throw Failure(patchPath + ": " + e.what() + "; nothing changed");
    }
    if (entries.empty()) throw Failure(patchPath + ": holds no records; nothing changed");
    // The plan's constructor can still refuse an image that ends inside a touched block.
    // CommitBlockChanges returns the number of blocks written, which is stored in `blocks`.
    const PpfPlan plan(dataPath, blockSize, image, patch, std::move(entries), undo);
    applied.blocks = CommitBlockChanges(plan);
    return applied;
}

DiscPlaceNames::DiscPlaceNames(DiscImage& disc, std::vector<DiscFileEntry> files) : disc_(disc), files_(std::move(files)) {
    // Sorted by first sector, so name() can find the nearest file with upper_bound.
    std::sort(files_.begin(), files_.end(),
              [](const DiscFileEntry& a, const DiscFileEntry& b) { return a.firstSector < b.firstSector; });
}

std::string DiscPlaceNames::name(std::uint64_t at) const {
    // A PPF's offsets are those of the image's first data file.
    const std::optional<std::uint32_t> found = disc_.lbaAt(0, at);
    // With no sector for the offset, comparing it with where sector 0 starts tells whether it lies
    // before the data track or after it.
    if (!found) return at < disc_.sectorOffset(0) ? "before the data track" : "past the data track";
    const std::uint64_t lba = *found;
    // The byte's position inside its sector, counted from the start of the sector and its header.
    const std::size_t within = static_cast<std::size_t>(at - disc_.sectorOffset(*found));
    // The first file that starts after the sector. The files before it are the candidates.
    auto after = std::upper_bound(files_.begin(), files_.end(), lba,
                                  [](std::uint64_t l, const DiscFileEntry& f) { return l < f.firstSector; });
    // The files that start at or before the sector, nearest first (a file of no bytes has no sectors).
    for (auto it = after; it != files_.begin();) {
        const DiscFileEntry& file = *--it;
        // Rounded up to whole 2048-byte sectors: 5000 bytes gives 3 sectors, and 0 bytes gives
        // none.
        const std::uint64_t sectors = (std::uint64_t{file.size} + 2047) / 2048;
        // A file with sectors that ends before the sector stops the search. An empty file is
        // skipped so the search can look further back.
        if (lba >= file.firstSector + sectors) {
            if (sectors > 0) break;
            continue;
        }
        // A raw image uses the file's sector form to find where the data lies; any other image
        // uses the plain layout.
        const SectorLayout& layout = LayoutOf(disc_.raw() ? file.form : SectorForm::Plain);
        const std::string sector = file.path + ", sector " + std::to_string(lba);
        if (within < layout.dataOffset) return sector + "'s header";
        if (within >= layout.dataOffset + layout.dataSize) return sector + "'s EDC and ECC";
        // Converts to an offset in the file's data. With 2048 data bytes per sector, a byte 16
        // bytes into the data of the file's third sector is at 2 × 2048 + 16 = 4112.
        return file.path + " + " + OffsetText((lba - file.firstSector) * layout.dataSize + within - layout.dataOffset);
    }
    // A sector inside the data track that no listed file covers.
    return "sector " + std::to_string(lba) + ", in no file (system area, directories or a gap)";
}

}  // namespace hueloft
