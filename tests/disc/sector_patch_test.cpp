#include "sector_patch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <thread>

#include "disc_builder.h"
#include "disc_file.h"
#include "edc_ecc.h"
#include "failure.h"
#include "int_syntax.h"
#include "iso9660.h"
#include "little_endian.h"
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

// The journal's layout: magic, image size, sector size, count, the mark of
// completion; entries of a place and the old sector; a CRC (the sectors' EDC
// polynomial) of all before it with the mark counted as zeros. The old
// layout had no mark and ended its magic in 0x1A.
constexpr std::size_t kMarkAt = 32;

// The journal's CRC made anew after a change.
void Reseal(Bytes& j, std::size_t headerSize = 40) {
    Bytes counted(j.begin(), j.end() - 4);
    std::fill(counted.begin() + kMarkAt, counted.begin() + static_cast<std::ptrdiff_t>(headerSize), 0);
    const std::uint32_t crc = ContinueEdc(0, counted.data(), counted.size());
    for (int i = 0; i < 4; ++i) j[j.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

// The same journal as an earlier version wrote it.
Bytes OldJournalOf(const Bytes& journal) {
    Bytes old(journal);
    old[15] = 0x1A;
    old.erase(old.begin() + kMarkAt, old.begin() + kMarkAt + 8);
    Reseal(old, kMarkAt);
    return old;
}

// The journals a crash leaves: a whole one puts the old sectors back at the
// next open, with one line; one cut short before the image was touched only
// goes away; a complete one that fails a check stays, the image untouched,
// and every open says so in one line.
TEST_F(SectorPatchTest, OpenUndoesAWholeJournalDropsACutOneAndKeepsADamagedOne) {
    // Journals as a crash leaves them: while it is written, and once the image is.
    auto disc = DiscImage::Open(oldImage.cue);
    Bytes journal, started;
    const PatchProbe keep = [&](PatchStep step, std::size_t) {
        if (step == PatchStep::JournalStarted) started = ReadBytes(JournalPathOf(oldImage.bin));
        if (step == PatchStep::ImageWritten) {
            journal = ReadBytes(JournalPathOf(oldImage.bin));
            throw Failure("stopped");
        }
    };
    EXPECT_THROW(PatchDiscImage(*disc, {write(*disc)}, keep), Failure);
    ASSERT_EQ(journal.size(), 40 + 2 * (8 + kRawSectorSize) + 4);
    EXPECT_EQ(std::string(journal.begin() + kMarkAt, journal.begin() + kMarkAt + 8), "COMPLETE");
    ASSERT_LT(started.size(), journal.size());
    EXPECT_EQ(std::string(started.begin() + kMarkAt, started.begin() + kMarkAt + 8), std::string(8, '\0'));

    const std::string journalPath = JournalPathOf(oldImage.bin);
    const std::string undone =
        oldImage.bin + ": a write into it was cut short; its 2 old sectors are back from " + journalPath;
    for (const Bytes& whole : {journal, OldJournalOf(journal)}) {
        WriteBytes(oldImage.bin, newBin);
        WriteBytes(journalPath, whole);
        EXPECT_EQ(DiscImage::Open(oldImage.cue)->undone(), undone);
        EXPECT_TRUE(ReadBytes(oldImage.bin) == oldBin);
        EXPECT_FALSE(Exists(journalPath));
        EXPECT_EQ(DiscImage::Open(oldImage.cue)->undone(), "");
    }

    const std::map<std::string, std::function<void(Bytes&)>> cutShort = {
        {"stopped while written", [&](Bytes& j) { j = started; }},
        {"whole but not marked", [](Bytes& j) { std::fill(j.begin() + kMarkAt, j.begin() + kMarkAt + 8, 0); }},
        {"never on the disk", [](Bytes& j) { std::fill(j.begin(), j.end(), 0); }},
        {"shorter than a header", [](Bytes& j) { j.resize(20); }},
        {"empty", [](Bytes& j) { j.clear(); }},
        {"old, cut short", [](Bytes& j) { j = OldJournalOf(j), j.resize(j.size() - 1000); }},
    };
    for (const auto& [why, spoil] : cutShort) {
        Bytes bytes = journal;
        spoil(bytes);
        MemorySource source(bytes.data(), bytes.size());
        EXPECT_EQ(ReadJournal(source, oldBin.size()).state, JournalCheck::State::CutShort) << why;
        WriteBytes(journalPath, bytes);
        EXPECT_EQ(DiscImage::Open(oldImage.cue)->undone(), "") << why;
        EXPECT_TRUE(ReadBytes(oldImage.bin) == oldBin) << why;
        EXPECT_FALSE(Exists(journalPath)) << why;
    }

    const std::string size = std::to_string(oldBin.size());
    // The first entry's place with its sixth byte spoilt.
    const std::uint64_t far = (Le64(&journal[40]) & ~(std::uint64_t{0xFF} << 40)) | (std::uint64_t{0x7F} << 40);
    struct Damage {
        std::function<void(Bytes&)> spoil;
        std::string why;
    };
    const Damage damages[] = {
        {[](Bytes& j) { j[j.size() / 2] ^= 1; }, "its checksum does not match"},
        {[](Bytes& j) { j[0] = 'X'; }, "it does not start as a journal does"},
        {[](Bytes& j) { j[kMarkAt + 3] ^= 1; }, "its mark of completion is spoilt"},
        {[](Bytes& j) { j[16] ^= 1; }, "it was made for an image of " + std::to_string(oldBin.size() ^ 1) + " bytes, not " + size},
        {[](Bytes& j) { j[24] = 0; }, "its sector size is 2304, not 2352 or 2048"},
        {[](Bytes& j) { j[28] = 3; }, "it has 4764 bytes, not the 7124 of its 3 sectors"},
        {[](Bytes& j) { j.resize(j.size() - 1000); }, "it has 3764 bytes, not the 4764 of its 2 sectors"},
        {[](Bytes& j) { j[40 + 5] = 0x7F, Reseal(j); }, "its sector 1 goes at " + OffsetText(far) + ", past the image's end"},
        {[](Bytes& j) { j = OldJournalOf(j), j[j.size() / 2] ^= 1; }, "its checksum does not match"},
    };
    for (const Damage& damage : damages) {
        Bytes bytes = journal;
        damage.spoil(bytes);
        MemorySource source(bytes.data(), bytes.size());
        const JournalCheck check = ReadJournal(source, oldBin.size());
        EXPECT_EQ(check.state, JournalCheck::State::Damaged) << damage.why;
        EXPECT_EQ(check.damage, damage.why);
        // The image as the crash left it: half written.
        Bytes mixed = oldBin;
        std::copy(newBin.begin(), newBin.begin() + static_cast<std::ptrdiff_t>(newBin.size() / 2), mixed.begin());
        WriteBytes(oldImage.bin, mixed);
        WriteBytes(journalPath, bytes);
        try {
            DiscImage::Open(oldImage.cue);
            ADD_FAILURE() << "opened beside a damaged journal: " << damage.why;
        } catch (const Failure& e) {
            EXPECT_EQ(std::string(e.what()), oldImage.bin + ": may be half written: a write into it was cut short and "
                                             "its journal " + journalPath + " is damaged (" + damage.why +
                                             "); both are left as they are");
        }
        EXPECT_TRUE(ReadBytes(oldImage.bin) == mixed) << damage.why;
        EXPECT_TRUE(ReadBytes(journalPath) == bytes) << damage.why;
    }
}

// A write run in a thread of its own, held at one step until released; the
// test's own opens of the image are other opens, so the lock conflicts.
class HeldWrite {
public:
    HeldWrite(DiscImage& disc, DiscWrite write, PatchStep step, std::size_t sectors) {
        thread_ = std::thread([this, &disc, write = std::move(write), step, sectors] {
            try {
                PatchDiscImage(disc, {write}, [&](PatchStep at, std::size_t n) {
                    if (at != step || n != sectors) return;
                    reached_ = true;
                    held_.set_value();
                    go_.get_future().wait();
                });
            } catch (...) {
                error_ = std::current_exception();
                if (!reached_) held_.set_value();  // never reached the step: the test fails, not hangs
            }
        });
        held_.get_future().wait();
    }
    // Lets the write go on and waits for its end; rethrows its failure.
    void finish() {
        if (!thread_.joinable()) return;
        go_.set_value();
        thread_.join();
        if (error_) std::rethrow_exception(error_);
    }
    ~HeldWrite() {
        if (thread_.joinable()) {
            go_.set_value();
            thread_.join();
        }
    }

private:
    std::promise<void> held_, go_;
    bool reached_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

// A journal beside an image whose writer still holds it is no write cut
// short: an open that finds it waits, and then leaves image and journal as
// they are with one line; a second write does the same. Once the writer is
// done, the open goes on and sees the new image.
TEST_F(SectorPatchTest, AJournalOfAWriteUnderWayIsLeftToIt) {
    struct Hold {
        PatchStep step;
        std::size_t sectors;
    };
    const Hold holds[] = {{PatchStep::JournalStarted, 0},
                          {PatchStep::JournalWritten, 0},
                          {PatchStep::SectorWritten, 1},
                          {PatchStep::ImageWritten, 2}};
    const std::string journalPath = JournalPathOf(oldImage.bin);
    const std::string busy = "another write into " + oldImage.bin + " is under way";
    for (const Hold& hold : holds) {
        const std::string at = std::to_string(static_cast<int>(hold.step)) + " " + std::to_string(hold.sectors);
        WriteBytes(oldImage.bin, oldBin);
        auto disc = DiscImage::Open(oldImage.cue);
        auto second = DiscImage::Open(oldImage.cue);  // opened before the first write began
        HeldWrite writer(*disc, write(*disc), hold.step, hold.sectors);
        const Bytes image = ReadBytes(oldImage.bin), journal = ReadBytes(journalPath);
        try {
            UndoCutShortPatch(oldImage.bin, std::chrono::milliseconds(0));
            ADD_FAILURE() << "the journal of a live write was undone at " << at;
        } catch (const Failure& e) {
            EXPECT_EQ(std::string(e.what()), busy) << at;
        }
        EXPECT_TRUE(ReadBytes(oldImage.bin) == image) << at;
        EXPECT_TRUE(ReadBytes(journalPath) == journal) << at;
        if (hold.step == PatchStep::SectorWritten) {
            // A second write waits the bounded time too, then gives up.
            try {
                PatchDiscImage(*second, {write(*second)});
                ADD_FAILURE() << "two writes at once";
            } catch (const Failure& e) {
                EXPECT_EQ(std::string(e.what()), busy);
            }
            EXPECT_TRUE(ReadBytes(journalPath) == journal);
        }
        // An open that waits sees the write's end and its new image.
        std::future<std::string> reader = std::async(std::launch::async, [&] { return DiscImage::Open(oldImage.cue)->undone(); });
        EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << at;
        writer.finish();
        EXPECT_EQ(reader.get(), "") << at;
        EXPECT_TRUE(ReadBytes(oldImage.bin) == newBin) << at;
        EXPECT_FALSE(Exists(journalPath)) << at;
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

// The same discs as cues of two FILEs, split inside DATA/A.BIN where the
// change crosses its first sector boundary: one write into both files.
class TwoFilePatchTest : public SectorPatchTest {
protected:
    void SetUp() override {
        SectorPatchTest::SetUp();
        if (HasFatalFailure()) return;
        auto disc = DiscImage::Open(oldImage.cue);
        split = FindDiscFile(*disc, ListDiscFiles(*disc), "DATA/A.BIN").firstSector + 1;
        cue = testing::SplitDisc(dir, "split", oldBin, split);
        paths = {dir.file("split-1.bin"), dir.file("split-2.bin")};
    }
    // Whether the two files hold `image`, split as the cue is.
    bool hold(const Bytes& image) {
        const auto cut = image.begin() + static_cast<std::ptrdiff_t>(split * kRawSectorSize);
        return ReadBytes(paths[0]) == Bytes(image.begin(), cut) && ReadBytes(paths[1]) == Bytes(cut, image.end());
    }
    bool noJournal() { return !Exists(JournalPathOf(paths[0])) && !Exists(JournalPathOf(paths[1])); }
    void restore() { testing::SplitDisc(dir, "split", oldBin, split); }

    std::uint32_t split = 0;
    std::string cue;
    std::vector<std::string> paths;
};

// A write across the two files gives the one-file image's new bytes, split
// the same way; stopped at any step before it is done, both files are old.
TEST_F(TwoFilePatchTest, AWriteAcrossTheFilesIsTheOneFileWrite) {
    auto disc = DiscImage::Open(cue);
    EXPECT_EQ(PatchDiscImage(*disc, {write(*disc)}), 2u);
    EXPECT_TRUE(hold(newBin));
    EXPECT_TRUE(noJournal());
    const std::pair<PatchStep, std::size_t> stops[] = {
        {PatchStep::JournalStarted, 0}, {PatchStep::JournalWritten, 0}, {PatchStep::SectorWritten, 1},
        {PatchStep::SectorWritten, 2},  {PatchStep::ImageWritten, 2}};
    for (const auto& [step, sectors] : stops) {
        restore();
        auto again = DiscImage::Open(cue);
        const PatchProbe probe = [&, step = step, sectors = sectors](PatchStep at, std::size_t n) {
            if (at == step && n == sectors) throw Failure("stopped");
        };
        EXPECT_THROW(PatchDiscImage(*again, {write(*again)}, probe), Failure);
        EXPECT_TRUE(hold(oldBin)) << static_cast<int>(step) << " " << sectors;
        EXPECT_TRUE(noJournal()) << static_cast<int>(step) << " " << sectors;
    }
}

// A crash at any step of a write into two files: the files and journals as
// the crash leaves them, then the next open, of the cue or of either file
// alone first. Every open leaves both files old, or both new once the first
// file's journal is gone, and no journal.
TEST_F(TwoFilePatchTest, ACrashAtAnyStepLeavesBothOldOrBothNew) {
    struct Crash {
        PatchStep step;
        std::size_t sectors;
        std::map<std::string, std::optional<Bytes>> files;  // each file and journal, or absent
    };
    std::vector<Crash> crashes;
    std::vector<std::string> all = {paths[0], paths[1], JournalPathOf(paths[0]), JournalPathOf(paths[1])};
    {
        auto disc = DiscImage::Open(cue);
        PatchDiscImage(*disc, {write(*disc)}, [&](PatchStep step, std::size_t n) {
            Crash crash{step, n, {}};
            for (const std::string& path : all)
                crash.files[path] = Exists(path) ? std::optional<Bytes>(ReadBytes(path)) : std::nullopt;
            crashes.push_back(std::move(crash));
        });
    }
    // Both journals started, then written; two sectors; the first journal gone, then the second.
    ASSERT_EQ(crashes.size(), 8u);
    const std::string undone = paths[0] + ": a write into it was cut short; its 1 old sector is back from " +
                               JournalPathOf(paths[0]) + "; " + paths[1] +
                               ": a write into it was cut short; its 1 old sector is back from " + JournalPathOf(paths[1]);
    for (const std::string& firstOpen : {cue, paths[0], paths[1]}) {
        for (const Crash& crash : crashes) {
            const std::string at = firstOpen + " " + std::to_string(static_cast<int>(crash.step)) + " " +
                                   std::to_string(crash.sectors);
            for (const auto& [path, bytes] : crash.files) {
                if (bytes)
                    WriteBytes(path, *bytes);
                else
                    std::filesystem::remove(path);
            }
            const std::string line = DiscImage::Open(firstOpen)->undone();
            DiscImage::Open(cue);
            const bool done = crash.step == PatchStep::FirstJournalRemoved || crash.step == PatchStep::JournalRemoved;
            EXPECT_TRUE(hold(done ? newBin : oldBin)) << at;
            EXPECT_TRUE(noJournal()) << at;
            if (firstOpen != paths[1] && crash.step == PatchStep::ImageWritten) {
                EXPECT_EQ(line, undone) << at;
            }
        }
    }
}

// The journal of a later file names the first file's, which names it: a
// first journal of another write, or none, says that write was done.
TEST_F(TwoFilePatchTest, ALaterJournalFollowsItsOwnWriteOnly) {
    auto disc = DiscImage::Open(cue);
    Bytes later, first;
    EXPECT_THROW(PatchDiscImage(*disc, {write(*disc)},
                                [&](PatchStep step, std::size_t) {
                                    if (step != PatchStep::ImageWritten) return;
                                    first = ReadBytes(JournalPathOf(paths[0]));
                                    later = ReadBytes(JournalPathOf(paths[1]));
                                    throw Failure("stopped");
                                }),
                 Failure);
    MemorySource laterSource(later.data(), later.size()), firstSource(first.data(), first.size());
    const JournalCheck laterCheck = ReadJournal(laterSource, ReadBytes(paths[1]).size());
    const JournalCheck firstCheck = ReadJournal(firstSource, ReadBytes(paths[0]).size());
    ASSERT_EQ(laterCheck.state, JournalCheck::State::Whole);
    ASSERT_EQ(firstCheck.state, JournalCheck::State::Whole);
    EXPECT_EQ(laterCheck.journal.group, firstCheck.journal.group);
    EXPECT_FALSE(laterCheck.journal.first);
    EXPECT_EQ(laterCheck.journal.others, std::vector<std::string>{"split-1.bin.hueloft-journal"});
    EXPECT_EQ(firstCheck.journal.others, std::vector<std::string>{"split-2.bin.hueloft-journal"});
    // The new second file beside a journal whose first is another write's: left new.
    const Bytes newSecond(newBin.begin() + static_cast<std::ptrdiff_t>(split * kRawSectorSize), newBin.end());
    Bytes other = first;
    other[40] ^= 1;  // another group's id
    for (const std::optional<Bytes>& firstJournal : {std::optional<Bytes>(), std::optional<Bytes>(other)}) {
        WriteBytes(paths[1], newSecond);
        WriteBytes(JournalPathOf(paths[1]), later);
        if (firstJournal) WriteBytes(JournalPathOf(paths[0]), *firstJournal);
        EXPECT_EQ(UndoCutShortPatch(paths[1]), "");
        EXPECT_EQ(ReadBytes(paths[1]), newSecond);
        EXPECT_FALSE(Exists(JournalPathOf(paths[1])));
        std::filesystem::remove(JournalPathOf(paths[0]));
    }
}

}  // namespace
}  // namespace hueloft
