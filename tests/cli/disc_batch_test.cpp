// disc-ls, tim-scan, tim-replace, disc-replace and recipes with a disc, on
// disc images that vcdxbuild builds in the run.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "batch_run.h"
#include "bmp_fixture.h"
#include "disc_builder.h"
#include "platform.h"
#include "sector_patch.h"
#include "test_files.h"
#include "tim_fixture.h"
#include "tim_replace.h"

namespace hueloft {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Concat;
using testing::IsoOf;
using testing::ReadBytes;
using testing::RunHueloft;
using testing::TimBlockBytes;
using testing::TimBytes;
using testing::WriteBytes;

class DiscBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The 8-bit TIM starts 16 bytes before the end of the file's first
        // sector: on the raw image its words go on past the sector's EDC,
        // ECC and the next sector's header.
        eightBit = TimBytes(1, TimBlockBytes{0, 480, 256, 1, 0, 3}, TimBlockBytes{320, 0, 8, 8, 0, 4});
        fifteen = TimBytes(2, std::nullopt, TimBlockBytes{64, 64, 4, 2, 0, 5});
        tims = Concat({Bytes(2032, 0x11), eightBit, Bytes(100, 0x22), fifteen, Bytes(50, 0x33)});
        image = testing::BuildDisc(dir, "game", {{"DATA/TIMS.BIN", tims}, {"README.TXT", Bytes(10, 'r')}});
        ASSERT_FALSE(image.bin.empty()) << "vcdxbuild failed";
        bin = ReadBytes(image.bin);
    }
    testing::BatchResult ok(const std::vector<std::string>& args) {
        testing::BatchResult r = RunHueloft(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }

    // The first sector of DATA/TIMS.BIN, from disc-ls.
    std::uint64_t firstSector() {
        const std::string listing = ok({"disc-ls", image.cue}).out;
        return std::stoull(listing.substr(listing.find("DATA/TIMS.BIN: sector ") + 22));
    }
    // Where byte o of DATA/TIMS.BIN lies in the raw image.
    std::uint64_t place(std::uint64_t o) { return (firstSector() + o / 2048) * 2352 + 24 + o % 2048; }
    bool hasJournal() { return std::filesystem::exists(JournalPathOf(image.bin)); }

    testing::TempDir dir;
    Bytes eightBit, fifteen, tims, bin;
    testing::DiscImageFiles image;
};

TEST_F(DiscBatchTest, DiscLsListsEveryFileAlikeForCueBinAndIso) {
    const std::string listing = ok({"disc-ls", image.cue}).out;
    EXPECT_EQ(ok({"disc-ls", image.bin}).out, listing);
    // The line of each file: its first sector holds its first bytes.
    for (const auto& [path, bytes] : {std::pair<std::string, Bytes>{"DATA/TIMS.BIN", tims}, {"README.TXT", Bytes(10, 'r')}}) {
        const std::size_t at = listing.find(path + ": sector ");
        ASSERT_NE(at, std::string::npos) << listing;
        const std::size_t sector = std::stoul(listing.substr(at + path.size() + 9));
        EXPECT_NE(listing.find(path + ": sector " + std::to_string(sector) + ", " + std::to_string(bytes.size()) +
                               " bytes, form 1\n"),
                  std::string::npos)
            << listing;
        EXPECT_EQ(std::memcmp(&bin[sector * 2352 + 24], bytes.data(), std::min<std::size_t>(bytes.size(), 2048)), 0);
    }
    EXPECT_NE(listing.find("MPEGAV/AVSEQ01.DAT: sector "), std::string::npos) << listing;
    EXPECT_NE(listing.find(" bytes, form 2\n"), std::string::npos) << listing;

    // An .iso of the same user data lists the same files, as 2048-byte sectors.
    Bytes iso;
    for (std::size_t at = 0; at < bin.size(); at += 2352) iso.insert(iso.end(), &bin[at + 24], &bin[at + 24 + 2048]);
    WriteBytes(dir.file("game.iso"), iso);
    const std::string isoListing = ok({"disc-ls", dir.file("game.iso")}).out;
    EXPECT_NE(isoListing.find("DATA/TIMS.BIN: sector "), std::string::npos) << isoListing;
    EXPECT_NE(isoListing.find(std::to_string(tims.size()) + " bytes, iso\n"), std::string::npos) << isoListing;

    const auto bad = RunHueloft({"disc-ls", dir.file("none.cue")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err.rfind("hueloft: " + dir.file("none.cue") + ": ", 0), 0u) << bad.err;
}

TEST_F(DiscBatchTest, TimScanReadsEachFileAsTheConsoleDoes) {
    const std::string listing = ok({"disc-ls", image.cue}).out;
    const std::size_t at = listing.find("DATA/TIMS.BIN: sector ");
    const std::uint64_t first = std::stoull(listing.substr(at + 22));
    // Byte o of the file lies in sector first + o / 2048, after 24 bytes of sync, header and subheader.
    auto place = [&](std::uint64_t o) { return (first + o / 2048) * 2352 + 24 + o % 2048; };
    const std::uint64_t fifteenAt = 2032 + eightBit.size() + 100;
    const std::string eightLine =
        "DATA/TIMS.BIN + 0x000007F0 (image " + OffsetText(place(2032)) +
        "): 8-bit (mode 1), 16 x 8 pixels; image 8 x 8 words at 320, 0; 1 palette of 256 colours at 0, 480";
    const std::string fifteenLine = "DATA/TIMS.BIN + " + OffsetText(fifteenAt) + " (image " + OffsetText(place(fifteenAt)) +
                                    "): 16-bit (mode 2), 4 x 2 pixels; image 4 x 2 words at 64, 64; no palette";
    EXPECT_EQ(ok({"tim-scan", image.cue}).out, eightLine + "\n" + fifteenLine + "\n");
    EXPECT_EQ(ok({"tim-scan", image.bin}).out, eightLine + "\n" + fifteenLine + "\n");
    // The place in the image is where the TIM's first bytes lie.
    EXPECT_EQ(std::memcmp(&bin[place(2032)], eightBit.data(), 16), 0);

    const std::string out = dir.file("out");
    ok({"tim-scan", image.cue, "--extract", out});
    EXPECT_EQ(ReadBytes(out + "/DATA/TIMS.BIN+0x000007F0.tim"), eightBit);
    EXPECT_EQ(ReadBytes(out + "/DATA/TIMS.BIN+" + OffsetText(fifteenAt) + ".tim"), fifteen);

    // On a plain file it works as before: offsets in the file itself.
    WriteBytes(dir.file("tims.dat"), tims);
    EXPECT_EQ(ok({"tim-scan", dir.file("tims.dat")}).out.rfind("0x000007F0: 8-bit (mode 1)", 0), 0u);

    // A damaged sector inside the scanned file stops the scan in one line.
    Bytes broken = bin;
    broken[(first + 1) * 2352 + 3] = 0;
    WriteBytes(dir.file("broken.bin"), broken);
    const auto bad = RunHueloft({"tim-scan", dir.file("broken.bin")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "hueloft: " + dir.file("broken.bin") + ": sector " + std::to_string(first + 1) + " (at " +
                           OffsetText((first + 1) * 2352) + ") has no sync bytes\n");
}

// The 8-bit TIM of the same shape and places, other words: the disc vcdxbuild
// builds with it is what tim-replace must make of the first.
class DiscWriteTest : public DiscBatchTest {
protected:
    void SetUp() override {
        DiscBatchTest::SetUp();
        fresh = TimBytes(1, TimBlockBytes{0, 480, 256, 1, 0, 7}, TimBlockBytes{320, 0, 8, 8, 0, 8});
        ASSERT_EQ(fresh.size(), eightBit.size());
        ASSERT_NE(fresh, eightBit);
        WriteBytes(dir.file("new.tim"), fresh);
        freshTims = Concat({Bytes(2032, 0x11), fresh, Bytes(100, 0x22), fifteen, Bytes(50, 0x33)});
        const auto built = testing::BuildDisc(dir, "fresh", {{"DATA/TIMS.BIN", freshTims}, {"README.TXT", Bytes(10, 'r')}});
        ASSERT_FALSE(built.bin.empty());
        freshBin = ReadBytes(built.bin);
        ASSERT_EQ(freshBin.size(), bin.size());
    }
    Bytes fresh, freshTims, freshBin;
};

TEST_F(DiscWriteTest, TimReplaceGivesTheImageBuiltWithTheNewTim) {
    // As a file offset, as tim-scan prints it, and as the image offset it prints.
    const std::string imageOffset = OffsetText(place(2032));
    const std::vector<std::pair<std::string, std::string>> places = {
        {image.cue, "DATA/TIMS.BIN+0x7F0"}, {image.cue, "DATA/TIMS.BIN + 0x000007F0"}, {image.bin, imageOffset}};
    for (const auto& [target, at] : places) {
        WriteBytes(image.bin, bin);
        const auto r = ok({"tim-replace", target, "--at", at, dir.file("new.tim")});
        EXPECT_EQ(r.out, target + ": the TIM at DATA/TIMS.BIN+0x000007F0 is now " + dir.file("new.tim") +
                             " (2 sectors written)\n");
        EXPECT_TRUE(ReadBytes(image.bin) == freshBin) << at;
        EXPECT_FALSE(hasJournal());
    }
    // libcdio reads the file back with the new TIM in it.
    WriteBytes(dir.file("game.iso"), IsoOf(ReadBytes(image.bin)));
    const std::string out = dir.file("read-back");
    ASSERT_EQ(std::system(("iso-read -i '" + dir.file("game.iso") + "' -e /data/tims.bin -o '" + out + "' > /dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(ReadBytes(out), freshTims);

    // An .iso takes the bytes alone.
    WriteBytes(dir.file("old.iso"), IsoOf(bin));
    ok({"tim-replace", dir.file("old.iso"), "--at", "DATA/TIMS.BIN+0x7F0", dir.file("new.tim")});
    EXPECT_TRUE(ReadBytes(dir.file("old.iso")) == IsoOf(freshBin));

    // The checks of a plain file's tim-replace hold on a disc, and name the place.
    WriteBytes(image.bin, bin);
    WriteBytes(dir.file("wide.tim"), TimBytes(1, TimBlockBytes{0, 480, 256, 1, 0, 7}, TimBlockBytes{320, 0, 9, 8, 0, 8}));
    const auto wide = RunHueloft({"tim-replace", image.cue, "--at", "DATA/TIMS.BIN+0x7F0", dir.file("wide.tim")});
    EXPECT_EQ(wide.status, 1);
    EXPECT_EQ(wide.err, "hueloft: " + dir.file("wide.tim") + ": has an image block of 9 x 8 words, the TIM it replaces " +
                            "8 x 8 words at DATA/TIMS.BIN+0x000007F0 in " + image.cue + "\n");
    const auto none = RunHueloft({"tim-replace", image.cue, "--at", "DATA/TIMS.BIN+0x10", dir.file("new.tim")});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err.rfind("hueloft: " + image.cue + ": no TIM at DATA/TIMS.BIN+0x00000010: ", 0), 0u) << none.err;
    const auto nowhere = RunHueloft({"tim-replace", image.cue, "--at", "DATA/NONE.BIN+0x10", dir.file("new.tim")});
    EXPECT_EQ(nowhere.err, "hueloft: " + image.cue + ": has no file DATA/NONE.BIN (disc-ls lists its files)\n");
    const auto header = RunHueloft({"tim-replace", image.cue, "--at", OffsetText(place(0) - 24), dir.file("new.tim")});
    EXPECT_EQ(header.err, "hueloft: " + image.cue + ": the image offset " + OffsetText(place(0) - 24) +
                              " lies in no file's data (tim-scan prints the places of TIMs)\n");
    EXPECT_TRUE(ReadBytes(image.bin) == bin);
    EXPECT_FALSE(hasJournal());
}

TEST_F(DiscWriteTest, DiscReplaceWritesAFileOfTheSameSizeOrSmaller) {
    WriteBytes(dir.file("tims.new"), freshTims);
    const auto r = ok({"disc-replace", image.cue, "data/tims.bin", dir.file("tims.new")});
    EXPECT_EQ(r.out, image.cue + ": DATA/TIMS.BIN now holds " + dir.file("tims.new") + " (2 sectors written)\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(ReadBytes(image.bin) == freshBin);

    // Smaller: its bytes from the start; the rest and the size stay, with a warning.
    WriteBytes(image.bin, bin);
    WriteBytes(dir.file("short.new"), Bytes(2100, 0x55));
    const auto shorter = ok({"disc-replace", image.bin, "DATA/TIMS.BIN", dir.file("short.new")});
    EXPECT_EQ(shorter.err, "hueloft: warning: " + dir.file("short.new") + " has 2100 bytes, DATA/TIMS.BIN " +
                               std::to_string(tims.size()) + ": its last " + std::to_string(tims.size() - 2100) +
                               " bytes and its size on the disc stay as they were\n");
    WriteBytes(dir.file("game.iso"), IsoOf(ReadBytes(image.bin)));
    const std::string out = dir.file("read-back");
    ASSERT_EQ(std::system(("iso-read -i '" + dir.file("game.iso") + "' -e /data/tims.bin -o '" + out + "' > /dev/null 2>&1").c_str()), 0);
    Bytes expected = tims;
    std::fill(expected.begin(), expected.begin() + 2100, 0x55);
    EXPECT_EQ(ReadBytes(out), expected);

    // Larger: refused, naming both sizes.
    WriteBytes(image.bin, bin);
    WriteBytes(dir.file("long.new"), Bytes(tims.size() + 1, 1));
    const auto longer = RunHueloft({"disc-replace", image.cue, "DATA/TIMS.BIN", dir.file("long.new")});
    EXPECT_EQ(longer.status, 1);
    EXPECT_EQ(longer.err, "hueloft: " + dir.file("long.new") + ": has " + std::to_string(tims.size() + 1) +
                              " bytes, more than the " + std::to_string(tims.size()) + " of DATA/TIMS.BIN on " +
                              image.cue + "; nothing written\n");
    // Form 2 sectors hold no data Hueloft writes.
    WriteBytes(dir.file("tiny.new"), Bytes(4, 1));
    const auto video = RunHueloft({"disc-replace", image.cue, "MPEGAV/AVSEQ01.DAT", dir.file("tiny.new")});
    EXPECT_EQ(video.err, "hueloft: " + image.cue + ": MPEGAV/AVSEQ01.DAT lies in Mode 2 Form 2 sectors, which have no "
                                                   "error correction for data; nothing written\n");
    EXPECT_TRUE(ReadBytes(image.bin) == bin);
    EXPECT_FALSE(hasJournal());
}

// Damaged images: one line, no byte written, no journal.
TEST_F(DiscWriteTest, DamagedImagesWriteNothing) {
    const std::uint64_t first = firstSector();
    // The root directory's record of DATA (sector 18 holds the root).
    std::size_t dataRecord = 0;
    for (std::size_t at = 18 * 2352 + 24; at < 19 * 2352; ++at)
        if (bin[at + 32] == 4 && std::memcmp(&bin[at + 33], "DATA", 4) == 0) {
            dataRecord = at;
            break;
        }
    ASSERT_NE(dataRecord, 0u);
    auto pointTo = [&](std::uint32_t lba) {
        return [=](Bytes& b) {
            for (int i = 0; i < 4; ++i) {
                b[dataRecord + 2 + i] = static_cast<std::uint8_t>(lba >> (8 * i));
                b[dataRecord + 9 - i] = static_cast<std::uint8_t>(lba >> (8 * i));
            }
        };
    };
    const std::string missingCue = dir.file("missing.cue");
    std::ofstream(missingCue) << "FILE \"nowhere.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    const std::vector<std::pair<std::string, std::function<void(Bytes&)>>> damages = {
        {"cut", [](Bytes& b) { b.resize(b.size() - 100); }},
        {"sync", [&](Bytes& b) { b[(first + 1) * 2352 + 5] = 0; }},  // the TIM's second sector
        {"outside", pointTo(0x40000000)},
        {"loop", pointTo(18)},
    };
    for (const auto& [name, damage] : damages) {
        Bytes bytes = bin;
        damage(bytes);
        const std::string path = dir.file(name + ".bin");
        WriteBytes(path, bytes);
        WriteBytes(dir.file("tims.new"), Bytes(tims.size(), 1));
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"tim-replace", path, "--at", "DATA/TIMS.BIN+0x7F0", dir.file("new.tim")},
              std::vector<std::string>{"disc-replace", path, "DATA/TIMS.BIN", dir.file("tims.new")}}) {
            const auto r = RunHueloft(args);
            EXPECT_EQ(r.status, 1) << name;
            EXPECT_EQ(r.err.rfind("hueloft: " + path + ": ", 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_TRUE(ReadBytes(path) == bytes) << name;
            EXPECT_FALSE(std::filesystem::exists(JournalPathOf(path))) << name;
        }
    }
    const auto missing = RunHueloft({"tim-replace", missingCue, "--at", "DATA/TIMS.BIN+0x7F0", dir.file("new.tim")});
    EXPECT_EQ(missing.err, "hueloft: " + missingCue + ":1: the file " + dir.file("nowhere.bin") + " is missing\n");
}

// A real kill: tim-replace runs in a child process that SIGKILLs itself at
// one step of the write; the next command that opens the image finds the
// old image, or (killed once the journal is gone) the new one. The same
// for the disc as a cue of two FILEs split inside the TIM: both files old,
// or both new once the first FILE's journal is gone.
TEST_F(DiscWriteTest, KilledMidWriteLeavesTheOldImageOrTheNew) {
    struct Kill {
        PatchStep step;
        std::size_t sectors;
        bool undone;  // a whole journal was left to undo
        bool fresh;   // the new image stands
    };
    const Kill kills[] = {{PatchStep::JournalStarted, 0, false, false}, {PatchStep::JournalWritten, 0, true, false},
                          {PatchStep::SectorWritten, 1, true, false},   {PatchStep::SectorWritten, 2, true, false},
                          {PatchStep::ImageWritten, 2, true, false},    {PatchStep::FirstJournalRemoved, 2, false, true},
                          {PatchStep::JournalRemoved, 2, false, true}};
    const std::uint64_t split = firstSector() + 1;
    const std::string first = dir.file("split-1.bin"), second = dir.file("split-2.bin");
    auto undone = [](const std::string& file, int sectors) {
        return file + ": a write into it was cut short; its " + std::to_string(sectors) + " old sector" +
               (sectors == 1 ? " is" : "s are") + " back from " + JournalPathOf(file);
    };
    struct Disc {
        std::string cue;
        std::vector<std::string> files;
        std::string undone;
    };
    const Disc discs[] = {
        {image.cue, {image.bin}, undone(image.bin, 2)},
        {testing::SplitDisc(dir, "split", bin, split), {first, second}, undone(first, 1) + "; " + undone(second, 1)},
    };
    for (const Disc& disc : discs) {
        const bool two = disc.files.size() == 2;
        auto holds = [&](const Bytes& whole) {
            if (!two) return ReadBytes(image.bin) == whole;
            const auto cut = whole.begin() + static_cast<std::ptrdiff_t>(split * 2352);
            return ReadBytes(first) == Bytes(whole.begin(), cut) && ReadBytes(second) == Bytes(cut, whole.end());
        };
        auto journals = [&] {
            return std::any_of(disc.files.begin(), disc.files.end(),
                               [](const std::string& f) { return std::filesystem::exists(JournalPathOf(f)); });
        };
        for (const Kill& kill : kills) {
            // A write into one file has no first journal removed before the rest.
            if (!two && kill.step == PatchStep::FirstJournalRemoved) continue;
            const std::string at = disc.cue + " " + std::to_string(static_cast<int>(kill.step));
            if (two)
                testing::SplitDisc(dir, "split", bin, split);
            else
                WriteBytes(image.bin, bin);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                SetPatchProbeForTests([&](PatchStep step, std::size_t sectors) {
                    if (step == kill.step && sectors == kill.sectors) std::raise(SIGKILL);
                });
                RunHueloft({"tim-replace", disc.cue, "--at", "DATA/TIMS.BIN+0x7F0", dir.file("new.tim")});
                _exit(3);  // never killed
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << at;
            // A torn journal, a whole one or none, as the kill left it.
            EXPECT_EQ(journals(), kill.step != PatchStep::JournalRemoved) << at;
            const auto reopened = ok({"disc-ls", disc.cue});
            EXPECT_EQ(reopened.err, kill.undone ? "hueloft: " + disc.undone + "\n" : "") << at;
            EXPECT_TRUE(holds(kill.fresh ? freshBin : bin)) << at;
            EXPECT_FALSE(journals()) << at;
        }
    }
}

// disc-get writes a file's bytes as the console reads them; region-replace
// writes a region's words where find would find them.
TEST_F(DiscBatchTest, DiscGetAndRegionReplace) {
    ok({"disc-get", image.cue, "data/tims.bin", dir.file("tims.out")});
    EXPECT_EQ(ReadBytes(dir.file("tims.out")), tims);
    ok({"disc-get", image.bin, "MPEGAV/AVSEQ01.DAT", dir.file("video.out")});
    const std::string listing = ok({"disc-ls", image.cue}).out;
    const std::size_t at = listing.find("MPEGAV/AVSEQ01.DAT: sector ");
    const std::string line = listing.substr(at, listing.find('\n', at) - at);
    const std::size_t comma = line.find(", ");
    EXPECT_EQ(std::to_string(ReadBytes(dir.file("video.out")).size()) + " bytes",
              line.substr(comma + 2, line.find(", ", comma + 2) - comma - 2));
    EXPECT_EQ(RunHueloft({"disc-get", image.cue, "NONE.BIN", dir.file("none.out")}).err,
              "hueloft: " + image.cue + ": has no file NONE.BIN (disc-ls lists its files)\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.out")));

    // Four words a row, two rows, at 8, 3 of a frame buffer file.
    Bytes vram(1024 * 512 * 2, 0);
    Bytes words;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::size_t i = ((3 + y) * 1024 + 8 + x) * 2;
            vram[i] = static_cast<std::uint8_t>(0x40 + y * 4 + x);
            vram[i + 1] = 0x7C;
            words.insert(words.end(), {vram[i], vram[i + 1]});
        }
    WriteBytes(dir.file("vram.raw"), vram);
    const std::vector<std::string> region = {"--bmp", dir.file("vram.raw"), "--x", "8", "--y", "3", "--w", "4", "--h", "2"};
    auto replace = [&](const std::string& place) {
        std::vector<std::string> args = {"region-replace", image.cue, "--at", place};
        args.insert(args.end(), region.begin(), region.end());
        return RunHueloft(args);
    };
    EXPECT_EQ(replace("DATA/TIMS.BIN+0x7FC").status, 0);  // across the sector's end
    ok({"disc-get", image.cue, "DATA/TIMS.BIN", dir.file("tims.out")});
    Bytes expected = tims;
    std::copy(words.begin(), words.end(), expected.begin() + 0x7FC);
    EXPECT_EQ(ReadBytes(dir.file("tims.out")), expected);
    // find names the place it wrote.
    std::vector<std::string> find = {"find"};
    find.insert(find.end(), region.begin(), region.end());
    find.push_back(image.cue);
    EXPECT_NE(ok(find).out.find("DATA/TIMS.BIN + 0x000007FC"), std::string::npos);

    WriteBytes(image.bin, bin);
    const auto past = replace("README.TXT+0x8");
    EXPECT_EQ(past.err, "hueloft: " + image.cue + ": 16 bytes at 0x00000008 go past the end of README.TXT (10 bytes)\n");
    const auto video = replace("MPEGAV/AVSEQ01.DAT");
    EXPECT_EQ(video.err, "hueloft: " + image.cue + ": MPEGAV/AVSEQ01.DAT lies in Mode 2 Form 2 sectors, which have no "
                                                   "error correction for data; nothing written\n");
    EXPECT_TRUE(ReadBytes(image.bin) == bin);

    // A recipe region whose source holds no TIM writes its rows there, as region-replace does.
    std::ofstream(dir.file("rows.toml")) << "bmp = \"vram.raw\"\ndisc = \"game.cue\"\n\n[[region]]\nname = \"rows\"\n"
                                            "command = \"img-get15\"\nx = 8\ny = 3\nw = 4\nh = 2\nfile = \"rows.bmp\"\n"
                                            "source = \"DATA/TIMS.BIN+0x7FC\"\n";
    ok({"extract", dir.file("rows.toml")});
    const auto inserted = ok({"insert", dir.file("rows.toml")});
    EXPECT_NE(inserted.out.find("rows: its rows at DATA/TIMS.BIN+0x000007FC on " + image.cue + " written\n"),
              std::string::npos)
        << inserted.out;
    ok({"disc-get", image.cue, "DATA/TIMS.BIN", dir.file("tims.out")});
    EXPECT_EQ(ReadBytes(dir.file("tims.out")), expected);
}

// A recipe with a disc: insert writes the region's TIM on the disc anew
// from the pair, as well as the pair.
TEST_F(DiscWriteTest, InsertWritesTheSourceTimOnTheDisc) {
    WriteBytes(dir.file("vram.raw"), Bytes(1024 * 512 * 2, 0));
    std::ofstream(dir.file("r.toml")) << "bmp = \"vram.raw\"\ndisc = \"game.cue\"\n\n[[region]]\nname = \"font\"\n"
                                         "command = \"tim-put\"\nfile = \"new.tim\"\nsource = \"DATA/TIMS.BIN+0x7F0\"\n";
    const auto r = ok({"insert", dir.file("r.toml")});
    EXPECT_NE(r.out.find("font: its TIM at DATA/TIMS.BIN+0x000007F0 on " + image.cue + " written\n"), std::string::npos)
        << r.out;
    EXPECT_TRUE(ReadBytes(image.bin) == freshBin);
    EXPECT_NE(ReadBytes(dir.file("vram.raw")), Bytes(1024 * 512 * 2, 0));

    // A dry run writes neither; a source that holds no TIM stops both.
    WriteBytes(image.bin, bin);
    WriteBytes(dir.file("vram.raw"), Bytes(1024 * 512 * 2, 0));
    ok({"insert", dir.file("r.toml"), "--dry-run"});
    EXPECT_TRUE(ReadBytes(image.bin) == bin);
    std::ofstream(dir.file("bad.toml")) << "bmp = \"vram.raw\"\ndisc = \"game.cue\"\n\n[[region]]\nname = \"font\"\n"
                                           "command = \"tim-put\"\nfile = \"new.tim\"\nsource = \"README.TXT\"\n";
    const auto bad = RunHueloft({"insert", dir.file("bad.toml")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err.rfind("hueloft: region \"font\": " + image.cue + ": no TIM at README.TXT+0x00000000: ", 0), 0u)
        << bad.err;
    EXPECT_TRUE(ReadBytes(image.bin) == bin);
    EXPECT_EQ(ReadBytes(dir.file("vram.raw")), Bytes(1024 * 512 * 2, 0));
    // A source needs the recipe's disc.
    std::ofstream(dir.file("nodisc.toml")) << "bmp = \"vram.raw\"\n\n[[region]]\nname = \"font\"\n"
                                              "command = \"tim-put\"\nfile = \"new.tim\"\nsource = \"README.TXT\"\n";
    // With ppf = "...": the disc changes go into that patch, replaced on each
    // insert; the disc stays. A source that holds no TIM takes the region's rows.
    WriteBytes(dir.file("vram.raw"), Bytes(1024 * 512 * 2, 0));
    std::ofstream(dir.file("p.toml")) << "bmp = \"vram.raw\"\ndisc = \"game.cue\"\nppf = \"game.ppf\"\n\n"
                                         "[[region]]\nname = \"font\"\ncommand = \"tim-put\"\nfile = \"new.tim\"\n"
                                         "source = \"DATA/TIMS.BIN+0x7F0\"\n";
    WriteBytes(dir.file("game.ppf"), Bytes{1});
    const auto patched = ok({"insert", dir.file("p.toml")});
    EXPECT_NE(patched.out.find("font: its TIM at DATA/TIMS.BIN+0x000007F0 on " + image.cue + " written into " +
                               dir.file("game.ppf") + "\n"),
              std::string::npos)
        << patched.out;
    EXPECT_TRUE(ReadBytes(image.bin) == bin);
    ok({"ppf-apply", image.cue, dir.file("game.ppf")});
    EXPECT_TRUE(ReadBytes(image.bin) == freshBin);
    WriteBytes(image.bin, bin);
    EXPECT_EQ(RunHueloft({"insert", dir.file("nodisc.toml")}).err,
              "hueloft: " + dir.file("nodisc.toml") +
                  ":3: region \"font\" has a source but the recipe names no disc = \"...\"\n");
}

// The recipe's first extract, before its TIM file exists: the TIM at the
// source on the disc gives the shape and places, the pair the words, and
// the disc is left as it was.
TEST_F(DiscWriteTest, TheFirstExtractTakesTheTimFromTheDisc) {
    Bytes vram;
    for (const std::uint16_t word : testing::KeyWords(1024 * 512, 9)) {
        vram.push_back(static_cast<std::uint8_t>(word));
        vram.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    WriteBytes(dir.file("vram.raw"), vram);
    std::ofstream(dir.file("r.toml")) << "bmp = \"vram.raw\"\ndisc = \"game.cue\"\n\n[[region]]\nname = \"font\"\n"
                                         "command = \"tim-put\"\nfile = \"font.tim\"\nsource = \"DATA/TIMS.BIN+0x7F0\"\n";
    WriteBytes(dir.file("old.tim"), eightBit);
    ok({"tim-get", "--bmp", dir.file("vram.raw"), "--like", dir.file("old.tim"), dir.file("expected.tim")});
    const auto r = ok({"extract", dir.file("r.toml")});
    EXPECT_EQ(r.out, "font: tim-get at its TIM's own places -> " + dir.file("font.tim") + "\n");
    EXPECT_EQ(ReadBytes(dir.file("font.tim")), ReadBytes(dir.file("expected.tim")));
    EXPECT_TRUE(ReadBytes(image.bin) == bin);
    // Once it exists the file gives the shape, as for a recipe without a disc.
    ok({"extract", dir.file("r.toml")});
    EXPECT_EQ(ReadBytes(dir.file("font.tim")), ReadBytes(dir.file("expected.tim")));
    // A source that holds no TIM names the region and writes nothing.
    std::filesystem::remove(dir.file("font.tim"));
    std::ofstream(dir.file("bad.toml")) << "bmp = \"vram.raw\"\ndisc = \"game.cue\"\n\n[[region]]\nname = \"font\"\n"
                                           "command = \"tim-put\"\nfile = \"font.tim\"\nsource = \"README.TXT\"\n";
    const auto bad = RunHueloft({"extract", dir.file("bad.toml")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err.rfind("hueloft: region \"font\": " + image.cue + ": no TIM at README.TXT+0x00000000: ", 0), 0u)
        << bad.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("font.tim")));
}

// A write held at one of its steps in a child process, released through a
// pipe: its lock is another process's, as a second command's would be.
class HeldChild {
public:
    HeldChild(const std::vector<std::string>& args, PatchStep step, std::size_t sectors) {
        if (::pipe(held_) != 0 || ::pipe(go_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            SetPatchProbeForTests([&](PatchStep at, std::size_t n) {
                if (at != step || n != sectors) return;
                char c = 'h';
                if (::write(held_[1], &c, 1) != 1 || ::read(go_[0], &c, 1) != 1) _exit(4);
            });
            _exit(RunHueloft(args).status);
        }
        ::close(held_[1]);
        ::close(go_[0]);
        char c = 0;
        reached_ = ::read(held_[0], &c, 1) == 1;
    }
    bool reached() const { return pid_ > 0 && reached_; }
    // Lets the write go on; its exit status.
    int finish() {
        char c = 'g';
        if (::write(go_[1], &c, 1) != 1) return -1;
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status)) return -1;
        pid_ = -1;
        return WEXITSTATUS(status);
    }
    ~HeldChild() {
        if (pid_ > 0) finish();
        ::close(held_[0]);
        ::close(go_[1]);
    }

private:
    int held_[2] = {-1, -1}, go_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool reached_ = false;
};

// The second command of a race with a write: started while tim-replace is held
// at each step of its write, disc-ls (tim-scan, tim-replace alike) waits a
// bounded time, then says in one line that a write is under way, touching
// neither image nor journal; the write then ends as it would have.
TEST_F(DiscWriteTest, ACommandDuringAWriteLeavesItAlone) {
    struct Hold {
        PatchStep step;
        std::size_t sectors;
        const char* second;
    };
    const Hold holds[] = {{PatchStep::JournalStarted, 0, "disc-ls"},
                          {PatchStep::JournalWritten, 0, "tim-scan"},
                          {PatchStep::SectorWritten, 1, "disc-ls"},
                          {PatchStep::ImageWritten, 2, "disc-ls"}};
    const std::vector<std::string> replace = {"tim-replace", image.cue, "--at", "DATA/TIMS.BIN+0x7F0", dir.file("new.tim")};
    for (const Hold& hold : holds) {
        const std::string at = std::to_string(static_cast<int>(hold.step));
        WriteBytes(image.bin, bin);
        HeldChild writer(replace, hold.step, hold.sectors);
        ASSERT_TRUE(writer.reached()) << at;
        const Bytes held = ReadBytes(image.bin), journal = ReadBytes(JournalPathOf(image.bin));
        const auto second = RunHueloft({hold.second, image.cue});
        EXPECT_EQ(second.status, 1) << at;
        EXPECT_EQ(second.err, "hueloft: another write into " + image.bin + " is under way\n") << at;
        EXPECT_TRUE(ReadBytes(image.bin) == held) << at;
        EXPECT_TRUE(ReadBytes(JournalPathOf(image.bin)) == journal) << at;
        EXPECT_EQ(writer.finish(), 0) << at;
        EXPECT_TRUE(ReadBytes(image.bin) == freshBin) << at;
        EXPECT_FALSE(hasJournal()) << at;
    }
    // Released within the wait, the second command goes on, on the new image.
    WriteBytes(image.bin, bin);
    HeldChild writer(replace, PatchStep::SectorWritten, 1);
    ASSERT_TRUE(writer.reached());
    std::future<testing::BatchResult> listing = std::async(std::launch::async, [&] { return RunHueloft({"disc-ls", image.cue}); });
    EXPECT_EQ(listing.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_EQ(writer.finish(), 0);
    const testing::BatchResult listed = listing.get();
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    EXPECT_TRUE(ReadBytes(image.bin) == freshBin);
}

// Killed after one of its two sectors, with a byte of the journal spoilt
// afterwards: every command says the image may be half written, and keeps
// both as they are.
TEST_F(DiscWriteTest, ADamagedJournalStopsEveryCommand) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SetPatchProbeForTests([&](PatchStep step, std::size_t sectors) {
            if (step == PatchStep::SectorWritten && sectors == 1) std::raise(SIGKILL);
        });
        RunHueloft({"tim-replace", image.cue, "--at", "DATA/TIMS.BIN+0x7F0", dir.file("new.tim")});
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(hasJournal());
    Bytes journal = ReadBytes(JournalPathOf(image.bin));
    journal[journal.size() / 2] ^= 0x10;
    WriteBytes(JournalPathOf(image.bin), journal);
    const Bytes mixed = ReadBytes(image.bin);
    const std::string line = "hueloft: " + image.bin + ": may be half written: a write into it was cut short and its journal " +
                             JournalPathOf(image.bin) + " is damaged (its checksum does not match); both are left as they are\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"disc-ls", image.cue}, {"tim-scan", image.bin},
          {"tim-replace", image.cue, "--at", "DATA/TIMS.BIN+0x7F0", dir.file("new.tim")}}) {
        const auto r = RunHueloft(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, line) << args[0];
        EXPECT_TRUE(ReadBytes(image.bin) == mixed) << args[0];
        EXPECT_TRUE(ReadBytes(JournalPathOf(image.bin)) == journal) << args[0];
    }
}

// insert with a disc: --save-as would leave the disc to be written in place,
// so it is refused before anything is written; a disc write that fails after
// the pair was saved says both.
TEST_F(DiscWriteTest, InsertNeverWritesTheDiscBehindSaveAs) {
    const Bytes zeros(1024 * 512 * 2, 0);
    WriteBytes(dir.file("vram.raw"), zeros);
    std::ofstream(dir.file("r.toml")) << "bmp = \"vram.raw\"\ndisc = \"game.cue\"\n\n[[region]]\nname = \"font\"\n"
                                         "command = \"tim-put\"\nfile = \"new.tim\"\nsource = \"DATA/TIMS.BIN+0x7F0\"\n";
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--dry-run"}}) {
        std::vector<std::string> args = {"insert", dir.file("r.toml"), "--save-as", dir.file("copy.raw")};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto r = RunHueloft(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "hueloft: " + dir.file("r.toml") + ": region \"font\" would write " + image.cue +
                             " in place, and --save-as leaves the disc alone; nothing saved (drop --save-as, name a patch "
                             "with ppf = \"NAME.ppf\" beside disc, or leave the regions with a source out with --only)\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(dir.file("copy.raw")));
        EXPECT_TRUE(ReadBytes(image.bin) == bin);
        EXPECT_EQ(ReadBytes(dir.file("vram.raw")), zeros);
    }

    // Another write holds the image: the pair is saved, the disc refused.
    OsFile other = OsFile::OpenToRead(image.bin);
    ASSERT_EQ(other.tryLock(), OsFile::Lock::Taken);
    const auto failed = RunHueloft({"insert", dir.file("r.toml")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "hueloft: another write into " + image.bin + " is under way; the pair was saved (" +
                              dir.file("vram.raw") + "), " + image.cue + " was not changed\n");
    EXPECT_NE(ReadBytes(dir.file("vram.raw")), zeros);
    EXPECT_TRUE(ReadBytes(image.bin) == bin);
    EXPECT_FALSE(hasJournal());
    other.unlock();
}

// A disc of 2048-byte sectors under a frame buffer's name (the file a
// MODE1/2048 cue points at) is told by its content: never read as a frame
// buffer, never saved or converted over.
TEST_F(DiscBatchTest, ACookedImageIsNoFrameBuffer) {
    const Bytes cooked = IsoOf(bin);
    const Bytes vram(1024 * 512 * 2, 0x42);
    WriteBytes(dir.file("vram.bin"), vram);
    testing::BmpLayout r1;
    r1.width = 16;
    r1.pixels = Bytes(48, 0x80);
    WriteBytes(dir.file("r1.bmp"), testing::MakeBmp(r1));
    const std::string refusal = " is a disc image, not a frame buffer: list its files with disc-ls, its TIMs with "
                                "tim-scan, or find where the region's words lie on it with find (Find on disc, "
                                "Ctrl+F, in the window)\n";
    WriteBytes(dir.file("game.iso"), cooked);
    const std::string listing = ok({"disc-ls", dir.file("game.iso")}).out;
    for (const std::string name : {"cooked.bin", "cooked.img", "cooked.raw"}) {
        const std::string path = dir.file(name);
        WriteBytes(path, cooked);
        EXPECT_EQ(ok({"disc-ls", path}).out, listing) << name;
        const auto put = RunHueloft({"img-put15", "--bmp", path, "--x", "0", "--y", "16", dir.file("r1.bmp")});
        EXPECT_EQ(put.status, 1) << name;
        EXPECT_EQ(put.err, "hueloft: " + path + refusal);
        const std::string saveOver = "hueloft: " + path + " is a disc image: a save would replace it; nothing saved\n";
        std::vector<std::vector<std::string>> saves = {
            {"img-put15", "--bmp", dir.file("vram.bin"), "--x", "0", "--save-as", path, dir.file("r1.bmp")}};
        // convert takes no .img name to begin with.
        if (name != std::string("cooked.img")) saves.push_back({"convert", "--bmp", dir.file("vram.bin"), path});
        for (const auto& args : saves) {
            const auto r = RunHueloft(args);
            EXPECT_EQ(r.status, 1) << name << " " << args[0];
            EXPECT_EQ(r.err, saveOver) << args[0];
        }
        EXPECT_TRUE(ReadBytes(path) == cooked) << name;
        EXPECT_EQ(ReadBytes(dir.file("vram.bin")), vram);
    }
}

// The disc as a cue of two FILEs split inside DATA/TIMS.BIN, after the 8-bit
// TIM's first sector: every command gives what it gives on the one-file
// image, a place in the second FILE told in that file; a write across the
// split gives the one-file write's bytes, split the same way; --ppf refuses
// a change that falls in the second FILE, writing nothing.
TEST_F(DiscWriteTest, ACueOfTwoFilesIsOneDisc) {
    const std::uint64_t split = firstSector() + 1;
    const std::string cue = testing::SplitDisc(dir, "split", bin, split);
    const std::string first = dir.file("split-1.bin"), second = dir.file("split-2.bin");
    auto holds = [&](const Bytes& image) {
        const auto cut = image.begin() + static_cast<std::ptrdiff_t>(split * 2352);
        return ReadBytes(first) == Bytes(image.begin(), cut) && ReadBytes(second) == Bytes(cut, image.end());
    };
    EXPECT_EQ(ok({"disc-ls", cue}).out, ok({"disc-ls", image.cue}).out);
    ok({"disc-get", cue, "DATA/TIMS.BIN", dir.file("tims.out")});
    EXPECT_EQ(ReadBytes(dir.file("tims.out")), tims);
    // The 16-bit TIM lies in the second FILE.
    const std::uint64_t fifteenAt = 2032 + eightBit.size() + 100;
    std::string scan = ok({"tim-scan", image.cue}).out;
    const std::string imagePlace = "(image " + OffsetText(place(fifteenAt)) + ")";
    ASSERT_NE(scan.find(imagePlace), std::string::npos) << scan;
    scan.replace(scan.find(imagePlace), imagePlace.size(), "(" + second + " " + OffsetText(place(fifteenAt) - split * 2352) + ")");
    EXPECT_EQ(ok({"tim-scan", cue}).out, scan);

    const std::vector<std::vector<std::string>> writes = {
        {"tim-replace", "IMAGE", "--at", "DATA/TIMS.BIN+0x7F0", dir.file("new.tim")},
        {"disc-replace", "IMAGE", "DATA/TIMS.BIN", dir.file("tims.new")},
    };
    WriteBytes(dir.file("tims.new"), freshTims);
    for (std::vector<std::string> args : writes) {
        testing::SplitDisc(dir, "split", bin, split);
        args[1] = cue;
        const std::string out = ok(args).out;
        EXPECT_NE(out.find("(2 sectors written)"), std::string::npos) << out;
        EXPECT_TRUE(holds(freshBin)) << args[0];
        EXPECT_FALSE(std::filesystem::exists(JournalPathOf(first)) || std::filesystem::exists(JournalPathOf(second)));
        // Into a patch: the change falls in the second FILE too.
        testing::SplitDisc(dir, "split", bin, split);
        args.insert(args.end(), {"--ppf", dir.file("split.ppf")});
        const auto refused = RunHueloft(args);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "hueloft: " + cue + ": the change falls in " + second +
                                   ", and a PPF patches only the first FILE, " + first + "; nothing written\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("split.ppf")));
        EXPECT_TRUE(holds(bin)) << args[0];
    }

    // Rows across the split, written and found as on the one-file image.
    Bytes vram(1024 * 512 * 2, 0x5A);
    WriteBytes(dir.file("vram.raw"), vram);
    const std::vector<std::string> region = {"--bmp", dir.file("vram.raw"), "--x", "8", "--y", "3", "--w", "4", "--h", "2"};
    for (const std::string& target : {cue, image.cue}) {
        std::vector<std::string> args = {"region-replace", target, "--at", "DATA/TIMS.BIN+0x7FC"};
        args.insert(args.end(), region.begin(), region.end());
        ok(args);
    }
    EXPECT_TRUE(holds(ReadBytes(image.bin)));
    std::vector<std::string> find = {"find"};
    find.insert(find.end(), region.begin(), region.end());
    find.push_back(image.cue);
    const std::string found = ok(find).out;
    EXPECT_NE(found.find("DATA/TIMS.BIN + 0x000007FC"), std::string::npos) << found;
    find.back() = cue;
    std::string splitFound = ok(find).out;
    for (std::size_t at; (at = splitFound.find(cue)) != std::string::npos;) splitFound.replace(at, cue.size(), image.cue);
    EXPECT_EQ(splitFound, found);
}

}  // namespace
}  // namespace hueloft
