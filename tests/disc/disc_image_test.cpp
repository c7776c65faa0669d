/*
 * Checks DiscImage, ListDiscFiles and DiscFileSource against a small disc that vcdxbuild builds
 * afresh in a temporary directory for each test. Listings and sizes are compared with libcdio's
 * cd-info and iso-read. The same files must read back alike from the cue, the raw .bin, an .iso
 * and cue sheets of other track kinds or split over two FILEs. Damaged variants are written as
 * changed copies of the built .bin. Each variant must fail with one line that names the file, the
 * sector or the cue line.
 */
#include "disc_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "disc_builder.h"
#include "disc_file.h"
#include "edc_ecc.h"
#include "failure.h"
#include "iso9660.h"
#include "int_syntax.h"
#include "test_files.h"

namespace hueloft {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::IsoOf;
using testing::ModeOneOf;
using testing::ReadBytes;
using testing::WriteBytes;

// Runs a shell command and returns all it wrote to standard output. If popen fails, the result is
// an empty string, which the callers' later checks then catch.
std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Builds deterministic file contents that differ with the seed. For example, seed 3 gives byte 0 =
// 3 and byte 1 = 3 ^ 3 = 0. The i >> 8 term keeps each 256-byte stretch from repeating the
// previous one.
Bytes Pattern(std::size_t size, unsigned seed) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>((i * seed) ^ (i >> 8) ^ seed);
    return out;
}

// Reads the whole source in one call at offset 0. A short read is recorded as a test failure, but
// the buffer is still returned at full size.
Bytes ReadAll(ByteSource& source) {
    Bytes out(static_cast<std::size_t>(source.size()));
    EXPECT_EQ(source.read(0, out.data(), out.size()), out.size());
    return out;
}

class DiscImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // BuildDisc writes the fixture's three files into a disc image under dir. It sets
        // image.bin and image.cue, which the tests open.
        image = testing::BuildDisc(dir, "game", files);
        // An empty bin path means the build failed, so the ASSERT ends the test before anything
        // opens a missing image.
        ASSERT_FALSE(image.bin.empty()) << "vcdxbuild failed";
    }
    // Renders the listing as one "path firstSector size" line per file. Two images can then be
    // compared by a single string equality.
    std::string describe(DiscImage& disc) {
        std::ostringstream out;
        for (const DiscFileEntry& f : ListDiscFiles(disc)) out << f.path << " " << f.firstSector << " " << f.size << "\n";
        return out.str();
    }
    // Opens the image and reads every listed file in full, so faults in the directory tree and in
    // data sectors both surface. Only the Failure text is returned, and a clean run gives "(no
    // failure)".
    std::string failureOf(const std::string& path) {
        try {
            auto disc = DiscImage::Open(path);
            for (const DiscFileEntry& f : ListDiscFiles(*disc)) {
                DiscFileSource source(*disc, f);
                ReadAll(source);
            }
        } catch (const Failure& e) {
            return e.what();
        }
        return "(no failure)";
    }
    // Where the root directory's record of `name` lies in the raw image.
    std::size_t rootRecord(const Bytes& bin, const std::string& name) {
        // Sector 18 is taken to hold the root directory in this built image. The extra 24 bytes
        // skip sync, header and subheader to reach the sector's user data.
        const std::size_t root = 18 * kRawSectorSize + 24;
        // Scans byte by byte rather than record by record. Stopping 40 short of the 2048 user
        // bytes keeps the reads at at + 33 and beyond inside the sector.
        for (std::size_t at = root; at < root + 2048 - 40; ++at)
            if (bin[at + 32] == name.size() && std::memcmp(&bin[at + 33], name.data(), name.size()) == 0) return at;
        ADD_FAILURE() << name << " not in the root directory";
        // Returning the root offset after ADD_FAILURE lets the caller go on without an
        // out-of-range index.
        return root;
    }

    testing::TempDir dir;
    // These three files are what every test reads back. The sizes cover a file over two sectors,
    // one of exactly one sector, and a 10-byte file.
    const std::map<std::string, Bytes> files = {
        {"DATA/A.BIN", Pattern(5000, 3)}, {"DATA/B.BIN", Pattern(2048, 5)}, {"README.TXT", Pattern(10, 7)}};
    testing::DiscImageFiles image;
};

// Our listing says what libcdio's cd-info says: sector and size of every
// file of the ISO 9660 file system.
TEST_F(DiscImageTest, ListingAgreesWithCdInfo) {
    auto disc = DiscImage::Open(image.cue);
    const std::vector<DiscFileEntry> listed = ListDiscFiles(*disc);
    // The cue is opened through cd-info, and its stderr is dropped. The ASSERT below checks that
    // the output held at least one "[LSN" entry before any matching is attempted.
    const std::string info = Capture("cd-info --no-header --iso9660 --cue-file '" + image.cue + "' 2>/dev/null");
    ASSERT_NE(info.find("[LSN"), std::string::npos) << info;
    int matched = 0;
    for (const DiscFileEntry& f : listed) {
        // cd-info prints names in lower case, so each listed path is cut to its leaf and lowered
        // before matching.
        std::string leaf = f.path.substr(f.path.rfind('/') + 1);
        for (char& c : leaf) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::istringstream lines(info);
        for (std::string line; std::getline(lines, line);) {
            // A line matches only if it ends with the leaf and has a space just before it, so a
            // name such as "a.bin" cannot match inside "data.bin".
            if (line.size() < leaf.size() || line.compare(line.size() - leaf.size(), leaf.size(), leaf) != 0 ||
                line[line.size() - leaf.size() - 1] != ' ')
                continue;
            unsigned lsn = 0;
            unsigned long long size = 0;
            const std::size_t at = line.find("[LSN");
            ASSERT_EQ(std::sscanf(line.c_str() + at, "[LSN %u] %llu", &lsn, &size), 2) << line;
            EXPECT_EQ(lsn, f.firstSector) << f.path;
            // cd-info gives a Form 2 file's size in 2324-byte sectors, as the file source reads it.
            EXPECT_EQ(size, DiscFileSource(*disc, f).size()) << f.path;
            ++matched;
        }
    }
    // Each matching line adds to matched. Equality with the listing's size therefore needs one
    // cd-info line per listed file, in total.
    EXPECT_EQ(matched, static_cast<int>(listed.size()));
    for (const auto& entry : files) {
        const std::string& path = entry.first;
        const auto found = std::find_if(listed.begin(), listed.end(), [&](const auto& f) { return f.path == path; });
        ASSERT_NE(found, listed.end()) << path;
        // vcdxbuild writes these three files in Mode 2 Form 1 sectors, and the listing must report
        // that form.
        EXPECT_EQ(found->form, SectorForm::Mode2Form1) << path;
    }
}

// The same files read back from the cue, the raw .bin alone and an .iso of
// the user data; the .iso's files also by libcdio's iso-read.
TEST_F(DiscImageTest, CueBinAndIsoGiveEachFileAsWritten) {
    const std::string iso = dir.file("game.iso");
    WriteBytes(iso, IsoOf(ReadBytes(image.bin)));
    // Cue sheets of the other two kinds of track, the data a second in.
    const std::string isoCue = dir.file("iso.cue"), modeOneCue = dir.file("mode1.cue");
    // Each extra image gets one second of zeroed sectors in front: 75 sectors of 2048 or 2352
    // bytes. This matches INDEX 01 00:01:00, which is 75 frames, so the data track starts exactly
    // after the gap.
    Bytes isoWithGap(75 * 2048, 0), modeOne(75 * kRawSectorSize, 0);
    const Bytes isoBytes = IsoOf(ReadBytes(image.bin)), modeOneBytes = ModeOneOf(ReadBytes(image.bin));
    isoWithGap.insert(isoWithGap.end(), isoBytes.begin(), isoBytes.end());
    modeOne.insert(modeOne.end(), modeOneBytes.begin(), modeOneBytes.end());
    WriteBytes(dir.file("iso-gap.bin"), isoWithGap);
    WriteBytes(dir.file("mode1.bin"), modeOne);
    std::ofstream(isoCue) << "FILE \"iso-gap.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:01:00\n";
    std::ofstream(modeOneCue) << "FILE \"mode1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:01:00\n";
    std::string listing;
    for (const std::string& path : {image.cue, image.bin, iso, isoCue, modeOneCue}) {
        auto disc = DiscImage::Open(path);
        // Only the .iso and the MODE1/2048 cue hold 2048-byte sectors. The cue, the .bin and the
        // MODE1/2352 cue are raw.
        EXPECT_EQ(disc->raw(), path != iso && path != isoCue) << path;
        const std::string here = describe(*disc);
        // The first path's listing, that of the cue, becomes the one the other four must equal.
        if (listing.empty()) listing = here;
        EXPECT_EQ(here, listing) << path;
        for (const DiscFileEntry& f : ListDiscFiles(*disc)) {
            const auto expected = files.find(f.path);
            if (expected == files.end()) continue;
            DiscFileSource source(*disc, f);
            EXPECT_EQ(ReadAll(source), expected->second) << path << " " << f.path;
            // Byte 2048 of a file is the first of its second sector.
            if (f.size > 2048) {
                // User data sits 16 bytes into a raw Mode 1 sector (sync and header) and 24 into a
                // raw Mode 2 sector (plus subheader); a 2048-byte sector starts with it.
                const std::size_t dataOffset = path == modeOneCue ? 16 : disc->raw() ? 24 : 0;
                // For DATA/A.BIN (5000 bytes), file byte 2048 must map to the image offset of
                // firstSector + 1 plus that data offset. With the 75-sector gap, sectorOffset must
                // already include those sectors.
                EXPECT_EQ(source.imageOffset(2048), disc->sectorOffset(f.firstSector + 1) + dataOffset);
            }
            const SectorForm form = path == modeOneCue ? SectorForm::Mode1 : disc->raw() ? SectorForm::Mode2Form1 : SectorForm::Plain;
            EXPECT_EQ(f.form, form) << path << " " << f.path;
        }
    }
    for (const auto& [path, bytes] : files) {
        const std::string out = dir.file("read-back");
        // iso-read knows the names as it translates them, in lower case.
        std::string lower = path;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // iso-read's output is not checked. The file it writes is compared below, and a failed run
        // is caught there because the read-back does not equal the expected bytes.
        Capture("iso-read --no-header -i '" + iso + "' -e '/" + lower + "' -o '" + out + "' 2>&1");
        EXPECT_EQ(ReadBytes(out), bytes) << path;
    }
}

TEST_F(DiscImageTest, DamagedImagesFailInOneLine) {
    const Bytes bin = ReadBytes(image.bin);
    // Writes a changed copy of the built .bin under a new name and returns its path. Each variant
    // starts from the untouched bytes.
    auto variant = [&](const std::string& name, const std::function<void(Bytes&)>& change) {
        Bytes bytes = bin;
        change(bytes);
        WriteBytes(dir.file(name), bytes);
        return dir.file(name);
    };
    const std::size_t sectors = bin.size() / kRawSectorSize;
    // Dropping 100 bytes leaves the last sector with 2252 of its 2352 bytes, as the expected
    // message says.
    const std::string cut = variant("cut.bin", [](Bytes& b) { b.resize(b.size() - 100); });
    const std::size_t dataRecord = rootRecord(bin, "DATA");
    const std::string outside = variant("outside.bin", [&](Bytes& b) {
        // Bytes 2 and 6 of a directory record hold the extent's first sector in little- and
        // big-endian order. 0x40000000 is sector 1073741824, far past this image.
        const std::uint8_t le[4] = {0, 0, 0, 0x40}, be[4] = {0x40, 0, 0, 0};  // both byte orders, far past the end
        std::memcpy(&b[dataRecord + 2], le, 4);
        std::memcpy(&b[dataRecord + 6], be, 4);
    });
    const std::string loop = variant("loop.bin", [&](Bytes& b) {
        // Pointing DATA's extent at sector 18, the root itself, turns the directory tree into a
        // cycle.
        const std::uint8_t le[4] = {18, 0, 0, 0}, be[4] = {0, 0, 0, 18};
        std::memcpy(&b[dataRecord + 2], le, 4);
        std::memcpy(&b[dataRecord + 6], be, 4);
    });
    auto disc = DiscImage::Open(image.bin);
    const std::vector<DiscFileEntry> listed = ListDiscFiles(*disc);
    const auto a = std::find_if(listed.begin(), listed.end(), [](const auto& f) { return f.path == "DATA/A.BIN"; });
    ASSERT_NE(a, listed.end());
    const std::uint32_t aSecond = a->firstSector + 1;
    const std::string badSync =
        variant("sync.bin", [&](Bytes& b) { b[std::size_t{aSecond} * kRawSectorSize + 5] = 0x00; });
    const std::string missingCue = dir.file("missing.cue");
    std::ofstream(missingCue) << "REM\nFILE \"nowhere.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    const std::string chd = dir.file("game.chd");
    // Twelve bytes that begin with the CHD magic, too few for the header that follows it.
    WriteBytes(chd, Bytes{'M', 'C', 'o', 'm', 'p', 'r', 'H', 'D', 0, 0, 0, 124});

    char hex[32];
    // The sector's byte offset in the image, as eight upper-case hex digits, matching the failure
    // text.
    std::snprintf(hex, sizeof hex, "0x%08zX", std::size_t{aSecond} * kRawSectorSize);
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {missingCue, missingCue + ":2: the file " + dir.file("nowhere.bin") + " is missing"},
        {cut, cut + ": is cut short: its last sector (" + std::to_string(sectors - 1) + ") has 2252 of its 2352 bytes"},
        {badSync, badSync + ": sector " + std::to_string(aSecond) + " (at " + hex + ") has no sync bytes"},
        {outside, outside + ": DATA: its record points to sectors 1073741824 to 1073741824, outside the image (" +
                      std::to_string(sectors) + " sectors)"},
        {loop, loop + ": DATA: the directory loops back to sector 18"},
        {chd, chd + ": is cut short inside its CHD header (12 bytes)"},
        {dir.file("game-tree/seq.mpg"), dir.file("game-tree/seq.mpg") +
                                           ": is no disc image (no cue sheet, no sync bytes, no ISO 9660 at sector 16)"},
    };
    for (const auto& c : cases) {
        const std::string message = failureOf(c.path);
        EXPECT_EQ(message, c.message);
        // Every failure must fit on one line, so the text may hold no newline.
        EXPECT_EQ(message.find('\n'), std::string::npos);
    }
}

// A cue of two FILEs is one disc: split after the volume descriptor, inside
// a file or before the last sector, raw or of 2048-byte sectors, it lists
// and reads as the one-file image, directories and files in the second
// FILE included; a place there is told in that file.
TEST_F(DiscImageTest, TwoFilesReadAsTheOneImage) {
    const Bytes bin = ReadBytes(image.bin), iso = IsoOf(bin);
    WriteBytes(dir.file("game.iso"), iso);
    auto whole = DiscImage::Open(image.cue);
    // The second sector of A.BIN is one split point, so a file's sectors fall across both FILEs.
    const std::uint32_t aSecond = FindDiscFile(*whole, ListDiscFiles(*whole), "DATA/A.BIN").firstSector + 1;
    const std::uint32_t sectors = whole->sectorCount();
    const struct {
        std::string name;
        const Bytes& bytes;
        std::uint32_t at;
        std::string mode, single;
    } cases[] = {
        {"after-pvd", bin, 17, "MODE2/2352", image.cue},
        {"inside-a", bin, aSecond, "MODE2/2352", image.cue},
        {"last", bin, sectors - 1, "MODE2/2352", image.cue},
        {"iso", iso, aSecond, "MODE1/2048", dir.file("game.iso")},
    };
    for (const auto& c : cases) {
        auto split = DiscImage::Open(testing::SplitDisc(dir, c.name, c.bytes, c.at, c.mode));
        auto one = DiscImage::Open(c.single);
        ASSERT_EQ(split->sectorCount(), one->sectorCount()) << c.name;
        EXPECT_EQ(describe(*split), describe(*one)) << c.name;
        // Both images are read in full, sector for sector, in the single image's sector size, and
        // must give equal bytes.
        Bytes a(std::size_t{sectors} * one->sectorSize()), b(a.size());
        split->readSectors(0, sectors, a.data());
        one->readSectors(0, sectors, b.data());
        EXPECT_TRUE(a == b) << c.name;
        for (const DiscFileEntry& f : ListDiscFiles(*split)) {
            DiscFileSource source(*split, f);
            DiscFileSource oneSource(*one, f);
            EXPECT_TRUE(ReadAll(source) == ReadAll(oneSource)) << c.name << " " << f.path;
        }
        const std::size_t data = split->raw() ? 24 : 0;
        // The last sector before the split is told as an offset into the image as a whole. The
        // split sector itself is told in the second file, name-2.bin, at its data offset from that
        // file's start.
        EXPECT_EQ(split->placeText(c.at - 1, data), "image " + OffsetText((c.at - 1) * std::uint64_t{split->sectorSize()} + data));
        EXPECT_EQ(split->placeText(c.at, data), dir.file(c.name + "-2.bin") + " " + OffsetText(data)) << c.name;
    }
}

// A PREGAP adds sectors in no file, read as zeros, before its track; the
// next FILE's sectors follow them.
TEST_F(DiscImageTest, APregapLiesBetweenTheFiles) {
    const Bytes iso = IsoOf(ReadBytes(image.bin));
    // Split at sector 20, then the cue is rewritten so track 2 has PREGAP 00:00:02, that is 2
    // sectors.
    const std::string cue = testing::SplitDisc(dir, "gap", iso, 20, "MODE1/2048");
    std::ofstream(cue) << "FILE \"gap-1.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                       << "FILE \"gap-2.bin\" BINARY\n  TRACK 02 MODE1/2048\n    PREGAP 00:00:02\n    INDEX 01 00:00:00\n";
    auto disc = DiscImage::Open(cue);
    // The two pregap sectors belong to no file, so the disc grows by 2 over the .iso.
    EXPECT_EQ(disc->sectorCount(), iso.size() / 2048 + 2);
    Bytes got(3 * 2048);
    disc->readSectors(20, 3, got.data());
    EXPECT_TRUE(std::all_of(got.begin(), got.begin() + 2 * 2048, [](std::uint8_t b) { return b == 0; }));
    // Disc sectors 20 and 21 are the pregap's zeros; disc sector 22 is sector 20 of the .iso, the
    // first of gap-2.bin.
    EXPECT_TRUE(std::equal(got.begin() + 2 * 2048, got.end(), iso.begin() + 20 * 2048));
    // A pregap sector lies in no file, which fileOf reports as -1.
    EXPECT_EQ(disc->fileOf(21), -1);
    EXPECT_EQ(disc->placeText(21, 0), "sector 21, in a PREGAP in no file");
}

// A missing second FILE, one that is not whole sectors, a data FILE of
// another sector size, an audio FILE or a PREGAP where the file system
// reads: one line naming the file or the sector.
TEST_F(DiscImageTest, TwoFilesFailInOneLine) {
    const Bytes bin = ReadBytes(image.bin);
    auto whole = DiscImage::Open(image.cue);
    const std::uint32_t aSecond = FindDiscFile(*whole, ListDiscFiles(*whole), "DATA/A.BIN").firstSector + 1;
    testing::SplitDisc(dir, "two", bin, aSecond);
    // The second half from A's second sector on, 100 bytes short, so the message counts from the
    // start of that file.
    Bytes cut(bin.begin() + aSecond * kRawSectorSize, bin.end());
    cut.resize(cut.size() - 100);
    WriteBytes(dir.file("cut-2.bin"), cut);
    auto cue = [&](const std::string& name, const std::string& second, const std::string& track) {
        std::ofstream(dir.file(name + ".cue")) << "FILE \"two-1.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                               << "FILE \"" << second << "\" BINARY\n  TRACK 02 " << track << "\n"
                                               << "    INDEX 01 00:00:00\n";
        return dir.file(name + ".cue");
    };
    const std::string audio = cue("audio", "two-2.bin", "AUDIO");
    const std::string past = dir.file("past.cue");
    // Track 2 has no FILE of its own, so its INDEX 01 at 10:00:00 means 10 × 60 × 75 = 45000
    // sectors into two-1.bin, beyond its aSecond sectors.
    std::ofstream(past) << "FILE \"two-1.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                        << "  TRACK 02 AUDIO\n    INDEX 01 10:00:00\n";
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {cue("gone", "gone.bin", "MODE2/2352"), dir.file("gone.cue") + ":4: the file " + dir.file("gone.bin") + " is missing"},
        {cue("cut", "cut-2.bin", "MODE2/2352"),
         dir.file("cut-2.bin") + ": is cut short: its last sector (" + std::to_string(cut.size() / kRawSectorSize) +
             ") has 2252 of its 2352 bytes"},
        {cue("mixed", "two-2.bin", "MODE1/2048"),
         dir.file("mixed.cue") + ":4: two-2.bin holds 2048-byte sectors and the first track 2352-byte ones; Hueloft "
                                 "reads a disc whose data files share one sector size"},
        {past, past + ":4: track 2 starts at sector 45000 of two-1.bin, past its end (" + std::to_string(aSecond) + " sectors)"},
        {cue("pregap", "two-2.bin", "MODE2/2352\n    PREGAP 00:00:01"),
         dir.file("pregap.cue") + ": sector " + std::to_string(aSecond) + " (in a PREGAP, in no file) has no sync bytes"},
    };
    for (const auto& c : cases) {
        const std::string message = failureOf(c.path);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(message.find('\n'), std::string::npos);
    }
    // An audio FILE's sectors are refused each, as the sectors of no data are.
    auto disc = DiscImage::Open(audio);
    Bytes sector(kRawSectorSize);
    try {
        disc->readSectors(aSecond, 1, sector.data());
        ADD_FAILURE() << "read an audio sector";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()), dir.file("two-2.bin") + ": sector " + std::to_string(aSecond) +
                                             " (at 0x00000000) is of a mode that holds no data (an audio track)");
    }
}

}  // namespace
}  // namespace hueloft
