#include "sector_patch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "disc_builder.h"
#include "disc_file.h"
#include "edc_ecc.h"
#include "failure.h"
#include "int_syntax.h"
#include "iso9660.h"
#include "test_files.h"

namespace hueloft {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::IsoOf;
using testing::ModeOneOf;
using testing::ReadBytes;
using testing::WriteBytes;

Bytes Pattern(std::size_t size, unsigned seed) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>((i * seed) ^ (i >> 8) ^ seed);
    return out;
}

bool Exists(const std::string& path) { return std::filesystem::exists(std::filesystem::u8path(path)); }

// Two discs vcdxbuild builds from trees that differ in 300 bytes of
// DATA/A.BIN across its first sector boundary: the patch of the first must
// give the second.
class SectorPatchTest : public ::testing::Test {
protected:
    static constexpr std::uint64_t kAt = 1900;
    void SetUp() override {
        Bytes changed = a;
        change = Pattern(300, 11);
        std::copy(change.begin(), change.end(), changed.begin() + kAt);
        oldImage = testing::BuildDisc(dir, "old", {{"DATA/A.BIN", a}, {"README.TXT", Pattern(10, 7)}});
        newImage = testing::BuildDisc(dir, "new", {{"DATA/A.BIN", changed}, {"README.TXT", Pattern(10, 7)}});
        ASSERT_FALSE(oldImage.bin.empty() || newImage.bin.empty()) << "vcdxbuild failed";
        oldBin = ReadBytes(oldImage.bin);
        newBin = ReadBytes(newImage.bin);
        ASSERT_EQ(oldBin.size(), newBin.size());
    }
    // The write of `change` into DATA/A.BIN of the image at `path`.
    DiscWrite write(DiscImage& disc) {
        const auto files = ListDiscFiles(disc);
        return FileWrite(disc, FindDiscFile(disc, files, "DATA/A.BIN"), kAt, change);
    }

    testing::TempDir dir;
    const Bytes a = Pattern(5000, 3);
    Bytes change, oldBin, newBin;
    testing::DiscImageFiles oldImage, newImage;
};

// Mode 2 Form 1 (vcdxbuild's own), Mode 1 and an .iso: the patched image
// is the one built with the change, byte for byte, and no journal stays.
TEST_F(SectorPatchTest, PatchGivesTheImageBuiltWithTheChange) {
    struct Case {
        const char* name;
        Bytes before, after;
        SectorForm form;
    };
    const Case cases[] = {
        {"mode2.bin", oldBin, newBin, SectorForm::Mode2Form1},
        {"mode1.bin", ModeOneOf(oldBin), ModeOneOf(newBin), SectorForm::Mode1},
        {"plain.iso", IsoOf(oldBin), IsoOf(newBin), SectorForm::Plain},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        WriteBytes(path, c.before);
        auto disc = DiscImage::Open(path);
        EXPECT_EQ(PatchDiscImage(*disc, {write(*disc)}), 2u) << c.name;
        const Bytes got = ReadBytes(path);
        EXPECT_TRUE(got == c.after) << c.name;
        EXPECT_FALSE(Exists(JournalPathOf(path))) << c.name;
        // The same change as two writes that share a sector, as two regions
        // of a recipe may: one patch, the same image.
        WriteBytes(path, c.before);
        DiscWrite whole = write(*disc), head = whole, tail = whole;
        head.bytes.resize(100);
        tail.within += 100;
        tail.bytes.erase(tail.bytes.begin(), tail.bytes.begin() + 100);
        EXPECT_EQ(PatchDiscImage(*disc, {tail, head}), 2u) << c.name;
        EXPECT_TRUE(ReadBytes(path) == c.after) << c.name;
        // The touched sectors and the others alike hold their checks.
        if (c.form != SectorForm::Plain) {
            for (std::size_t at = 0; at < got.size(); at += kRawSectorSize) {
                if (const auto form = RawSectorForm(&got[at])) {
                    EXPECT_TRUE(SectorChecksHold(&got[at], *form)) << c.name << " sector " << at / kRawSectorSize;
                }
            }
        }
    }
}

// A patch stopped at any step (a failing write, a full disc) leaves the old
// image and no journal; stopped after the journal is removed, the new one.
TEST_F(SectorPatchTest, StoppedAtEveryStepLeavesTheOldImage) {
    struct Stop {
        PatchStep step;
        std::size_t sectors;
        bool done;
    };
    const Stop stops[] = {{PatchStep::JournalStarted, 0, false}, {PatchStep::JournalWritten, 0, false},
                          {PatchStep::SectorWritten, 1, false},  {PatchStep::SectorWritten, 2, false},
                          {PatchStep::ImageWritten, 2, false},   {PatchStep::JournalRemoved, 2, true}};
    for (const Stop& stop : stops) {
        WriteBytes(oldImage.bin, oldBin);
        auto disc = DiscImage::Open(oldImage.cue);
        bool stopped = false;
        const PatchProbe probe = [&](PatchStep step, std::size_t sectors) {
            if (step == stop.step && sectors == stop.sectors) {
                stopped = true;
                throw Failure("stopped");
            }
        };
        EXPECT_THROW(PatchDiscImage(*disc, {write(*disc)}, probe), Failure);
        EXPECT_TRUE(stopped);
        EXPECT_TRUE(ReadBytes(oldImage.bin) == (stop.done ? newBin : oldBin))
            << static_cast<int>(stop.step) << " " << stop.sectors;
        EXPECT_FALSE(Exists(JournalPathOf(oldImage.bin)));
    }
}

// The journal a crash leaves: a whole one puts the old sectors back at the
// next open, with one line; a torn or foreign one only goes away.
TEST_F(SectorPatchTest, OpenUndoesAWholeJournalAndDropsATornOne) {
    // A journal as a crash after the image was written leaves it.
    auto disc = DiscImage::Open(oldImage.cue);
    Bytes journal;
    const PatchProbe keep = [&](PatchStep step, std::size_t) {
        if (step == PatchStep::ImageWritten) {
            journal = ReadBytes(JournalPathOf(oldImage.bin));
            throw Failure("stopped");
        }
    };
    EXPECT_THROW(PatchDiscImage(*disc, {write(*disc)}, keep), Failure);
    ASSERT_EQ(journal.size(), 32 + 2 * (8 + kRawSectorSize) + 4);

    WriteBytes(oldImage.bin, newBin);
    WriteBytes(JournalPathOf(oldImage.bin), journal);
    auto reopened = DiscImage::Open(oldImage.cue);
    EXPECT_EQ(reopened->undone(), oldImage.bin + ": a write into it was cut short; its 2 old sectors are back from " +
                                      JournalPathOf(oldImage.bin));
    EXPECT_TRUE(ReadBytes(oldImage.bin) == oldBin);
    EXPECT_FALSE(Exists(JournalPathOf(oldImage.bin)));
    EXPECT_EQ(DiscImage::Open(oldImage.cue)->undone(), "");

    const std::map<std::string, std::function<void(Bytes&)>> torn = {
        {"cut short", [](Bytes& j) { j.resize(j.size() - 1000); }},
        {"a wrong checksum", [](Bytes& j) { j[100] ^= 1; }},
        {"another image's size", [](Bytes& j) { j[16] ^= 1; }},
        {"a count its size cannot hold", [](Bytes& j) { j[28] = 3; }},
        {"a sector past the image's end", [](Bytes& j) { j[32 + 5] = 0x7F; }},
        {"no magic", [](Bytes& j) { j[0] = 'X'; }},
        {"empty", [](Bytes& j) { j.clear(); }},
    };
    for (const auto& [why, spoil] : torn) {
        Bytes bytes = journal;
        spoil(bytes);
        MemorySource source(bytes.data(), bytes.size());
        EXPECT_FALSE(ReadJournal(source, oldBin.size())) << why;
        WriteBytes(JournalPathOf(oldImage.bin), bytes);
        EXPECT_EQ(DiscImage::Open(oldImage.cue)->undone(), "") << why;
        EXPECT_TRUE(ReadBytes(oldImage.bin) == oldBin) << why;
        EXPECT_FALSE(Exists(JournalPathOf(oldImage.bin))) << why;
    }
}

// Form 2 sectors, bytes past a file's end or past the image: one line, no
// byte written, no journal.
TEST_F(SectorPatchTest, RefusedWritesLeaveNoTrace) {
    auto disc = DiscImage::Open(oldImage.cue);
    const auto files = ListDiscFiles(*disc);
    const DiscFileEntry& video = FindDiscFile(*disc, files, "MPEGAV/AVSEQ01.DAT");
    const DiscFileEntry& data = FindDiscFile(*disc, files, "DATA/A.BIN");
    const std::string at = OffsetText(disc->sectorOffset(video.firstSector));
    struct Case {
        std::function<void()> run;
        std::string error;
    };
    const Case cases[] = {
        {[&] { PatchDiscImage(*disc, {DiscWrite{video.firstSector, 0, Bytes(4, 1)}}); },
         oldImage.bin + ": sector " + std::to_string(video.firstSector) + " (at " + at +
             ") is Mode 2 Form 2, which has no error correction for data; nothing written"},
        {[&] { FileWrite(*disc, video, 0, Bytes(4, 1)); },
         oldImage.cue + ": MPEGAV/AVSEQ01.DAT lies in Mode 2 Form 2 sectors, which have no error correction for data; "
                        "nothing written"},
        {[&] { FileWrite(*disc, data, 4990, Bytes(11, 1)); },
         oldImage.cue + ": 11 bytes at 0x0000137E go past the end of DATA/A.BIN (5000 bytes)"},
        {[&] { PatchDiscImage(*disc, {DiscWrite{disc->sectorCount() - 1, 2000, Bytes(100, 1)}}); },
         oldImage.bin + ": a write reaches sector " + std::to_string(disc->sectorCount()) +
             ", past the end of the image (" + std::to_string(disc->sectorCount()) + " sectors)"},
    };
    for (const Case& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << "no failure for: " << c.error;
        } catch (const Failure& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_TRUE(ReadBytes(oldImage.bin) == oldBin);
        EXPECT_FALSE(Exists(JournalPathOf(oldImage.bin)));
    }
    // A journal that another write made after this open is left to it.
    const Bytes foreign(100, 7);
    WriteBytes(JournalPathOf(oldImage.bin), foreign);
    try {
        PatchDiscImage(*disc, {write(*disc)});
        ADD_FAILURE() << "written beside another write's journal";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()), JournalPathOf(oldImage.bin) + ": the journal cannot be made (File exists)");
    }
    EXPECT_EQ(ReadBytes(JournalPathOf(oldImage.bin)), foreign);
    EXPECT_TRUE(ReadBytes(oldImage.bin) == oldBin);
}

}  // namespace
}  // namespace hueloft
