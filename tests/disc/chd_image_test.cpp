// CHD images that chdman makes of the test discs, read through DiscImage:
// the same files, places and bytes as the cue/bin they were made from and as
// the image chdman extractcd gives back; damaged ones refused in one line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "chd_builder.h"
#include "chd_image.h"
#include "disc_file.h"
#include "disc_image.h"
#include "failure.h"
#include "iso9660.h"
#include "sector_patch.h"

namespace hueloft {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ReadBytes;
using testing::WriteBytes;

Bytes FileBytes(DiscImage& disc, const DiscFileEntry& entry) {
    DiscFileSource source(disc, entry);
    Bytes bytes(static_cast<std::size_t>(source.size()));
    EXPECT_EQ(source.read(0, bytes.data(), bytes.size()), bytes.size());
    return bytes;
}

// The sectors of the first FILE: a cue's audio FILE after it holds no data.
std::uint32_t DataSectors(const DiscImage& disc) {
    std::uint32_t n = 0;
    while (n < disc.sectorCount() && disc.fileOf(n) == 0) ++n;
    return n;
}

// Every sector of the data track, whole, as DiscImage gives them.
Bytes TrackBytes(DiscImage& disc) {
    Bytes bytes(std::size_t{DataSectors(disc)} * disc.sectorSize());
    disc.readSectors(0, DataSectors(disc), bytes.data());
    return bytes;
}

class ChdImageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new testing::TempDir;
        // A file larger than a hunk's worth, a small one, and one that
        // fills most of the disc, so damage anywhere lands in a file.
        discs = testing::BuildTestDiscs(*dir, {{"DATA/NOISE.BIN", testing::Noise(700000, 1)},
                                               {"DATA/SMALL.TXT", Bytes(100, 's')},
                                               {"README.TXT", testing::Noise(30000, 2)}});
    }
    static void TearDownTestSuite() { delete dir; }
    void SetUp() override { ASSERT_EQ(discs.cues.size(), 3u) << "vcdxbuild failed"; }

    // A CHD of the first disc made with chdman's default codecs.
    std::string defaultChd(const std::string& name) {
        const std::string chd = dir->file(name);
        EXPECT_TRUE(testing::MakeChd(discs.cues[0], chd, ""));
        return chd;
    }
    // What opening and reading the whole data track throws.
    static std::string Refusal(const std::string& path) {
        try {
            auto disc = DiscImage::Open(path);
            TrackBytes(*disc);
        } catch (const Failure& e) {
            return e.what();
        }
        return "(nothing refused)";
    }

    static testing::TempDir* dir;
    static testing::TestDiscs discs;
};

testing::TempDir* ChdImageTest::dir = nullptr;
testing::TestDiscs ChdImageTest::discs;

TEST_F(ChdImageTest, ReadsAsTheCueBinAndAsChdmanExtractsIt) {
    int made = 0;
    for (const std::string& cue : discs.cues) {
        for (const std::string& codecs : testing::ChdCodecChoices()) {
            const std::string name = std::filesystem::path(cue).stem().string() + "-" + (codecs.empty() ? "default" : codecs);
            const std::string chdPath = dir->file(name + ".chd");
            ASSERT_TRUE(testing::MakeChd(cue, chdPath, codecs)) << name;
            const testing::DiscImageFiles extracted = testing::ExtractChd(*dir, chdPath, name + "-x");
            ASSERT_FALSE(extracted.bin.empty()) << name;
            ++made;

            auto chd = DiscImage::Open(chdPath);
            auto original = DiscImage::Open(cue);
            auto back = DiscImage::Open(extracted.cue);
            EXPECT_EQ(chd->raw(), original->raw()) << name;
            // As extractcd's single .bin: the audio track of a FILE of its
            // own follows the data track.
            EXPECT_EQ(chd->sectorCount(), back->sectorCount()) << name;
            // A cue's FILEs are one run of sectors, chdman's padding of each
            // track to 4 frames left out: the audio FILE counts alike.
            EXPECT_EQ(chd->sectorCount(), original->sectorCount()) << name;
            EXPECT_EQ(chd->sectorOffset(7), back->sectorOffset(7)) << name;
            // Every byte, sync and checks put back, audio samples turned, as
            // chdman's own image holds it (by default chdman packs the audio,
            // and some hunks of empty sectors, with FLAC).
            ChdImage whole(chdPath, std::make_unique<FileSource>(chdPath));
            Bytes all(static_cast<std::size_t>(whole.size()));
            ASSERT_EQ(whole.read(0, all.data(), all.size()), all.size()) << name;
            EXPECT_TRUE(all == ReadBytes(extracted.bin)) << name;
            // The data track's sectors as the cue/bin's.
            const Bytes track = TrackBytes(*original);
            Bytes read(track.size());
            chd->readSectors(0, DataSectors(*original), read.data());
            EXPECT_TRUE(read == track) << name;
            const std::vector<DiscFileEntry> files = ListDiscFiles(*chd);
            const std::vector<DiscFileEntry> originalFiles = ListDiscFiles(*original);
            ASSERT_EQ(files.size(), originalFiles.size()) << name;
            for (std::size_t i = 0; i < files.size(); ++i) {
                EXPECT_EQ(files[i].path, originalFiles[i].path) << name;
                EXPECT_EQ(files[i].firstSector, originalFiles[i].firstSector) << name;
                EXPECT_EQ(files[i].size, originalFiles[i].size) << name;
                EXPECT_EQ(files[i].form, originalFiles[i].form) << name;
                EXPECT_TRUE(FileBytes(*chd, files[i]) == FileBytes(*original, originalFiles[i])) << name << " " << files[i].path;
                EXPECT_EQ(DiscFileSource(*chd, files[i]).imageOffset(5000),
                          DiscFileSource(*back, files[i]).imageOffset(5000)) << name << " " << files[i].path;
            }
        }
    }
    EXPECT_EQ(made, 9);
}

TEST_F(ChdImageTest, ReadsFromAnyPlaceAndFromTwoThreads) {
    const std::string chdPath = defaultChd("places.chd");
    auto disc = DiscImage::Open(chdPath);
    const Bytes whole = TrackBytes(*disc);
    // Pieces that start and end inside sectors and hunks, far apart, so the
    // kept hunks are dropped and unpacked again.
    ChdImage chd(chdPath, std::make_unique<FileSource>(chdPath));
    for (std::uint64_t at : {std::uint64_t{0}, std::uint64_t{2351}, std::uint64_t{19583}, std::uint64_t{700001},
                             std::uint64_t{5}, whole.size() - 3000}) {
        Bytes piece(2999);
        ASSERT_EQ(chd.read(at, piece.data(), piece.size()), piece.size());
        EXPECT_EQ(std::memcmp(piece.data(), &whole[at], piece.size()), 0) << at;
    }
    Bytes tail(10);
    EXPECT_EQ(chd.read(whole.size() - 4, tail.data(), tail.size()), 4u);
    EXPECT_EQ(chd.read(whole.size(), tail.data(), tail.size()), 0u);
    Bytes a(whole.size()), b(whole.size());
    std::thread other([&] { chd.read(0, a.data(), a.size()); });
    for (std::size_t at = whole.size(); at > 0;) {
        const std::size_t from = at >= 40000 ? at - 40000 : 0;
        chd.read(from, &b[from], at - from);
        at = from;
    }
    other.join();
    EXPECT_TRUE(a == whole);
    EXPECT_TRUE(b == whole);
}

// Bytes of `path` changed by `damage`, written as a new file.
std::string Damaged(const std::string& path, const std::string& copy, const std::function<void(Bytes&)>& damage) {
    Bytes bytes = ReadBytes(path);
    damage(bytes);
    WriteBytes(copy, bytes);
    return copy;
}

std::uint64_t Be64(const Bytes& b, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | b[at + i];
    return v;
}

TEST_F(ChdImageTest, DamageIsRefusedInOneLineNamingTheFile) {
    const std::string good = defaultChd("good.chd");
    const std::string none = dir->file("none.chd");
    ASSERT_TRUE(testing::MakeChd(discs.cues[0], none, "none"));
    const std::string hardDisk = dir->file("hd.chd");
    WriteBytes(dir->file("hd.raw"), Bytes(1 << 20, 0));
    ASSERT_EQ(std::system(("chdman createhd -f -i '" + dir->file("hd.raw") + "' -o '" + hardDisk + "' > /dev/null 2>&1").c_str()), 0);
    const std::uint64_t mapOffset = Be64(ReadBytes(good), 40);
    const std::uint64_t goodSize = ReadBytes(good).size();
    struct Case {
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        // A byte of the packed hunks near the start: the data track's.
        {Damaged(good, dir->file("flipped.chd"), [](Bytes& b) { b[b.size() / 4] ^= 0x40; }), ": hunk "},
        {Damaged(good, dir->file("half.chd"), [](Bytes& b) { b.resize(b.size() / 2); }),
         ": its map reaches past the end of the file (" + std::to_string(goodSize / 2) +
             " bytes): it is cut short or its header lies"},
        {Damaged(good, dir->file("map.chd"), [&](Bytes& b) { b[mapOffset + 16 + 20] ^= 0x10; }), ": its map "},
        {Damaged(good, dir->file("crc.chd"), [&](Bytes& b) { b[mapOffset + 11] ^= 1; }),
         ": its map fails its CRC check: the CHD is damaged"},
        {Damaged(good, dir->file("length.chd"), [](Bytes& b) { b[11] = 200; }),
         ": its header says it is 200 bytes long, not 124"},
        {Damaged(good, dir->file("logical.chd"), [](Bytes& b) { b[33] = 0x40; }), ": its header says "},
        {Damaged(good, dir->file("mapoffset.chd"), [](Bytes& b) { b[42] = 0x7F; }),
         ": its map reaches past the end of the file"},
        {Damaged(good, dir->file("v4.chd"), [](Bytes& b) { b[15] = 4; }),
         ": is a CHD of version 4; Hueloft reads version 5 ('chdman copy' writes one)"},
        {Damaged(good, dir->file("delta.chd"), [](Bytes& b) { b[110] = 0x5A; }), ": is a delta CHD: it needs its parent CHD"},
        {Damaged(none, dir->file("none-half.chd"), [](Bytes& b) { b.resize(b.size() / 2); }),
         ": its map puts hunk "},
        {Damaged(good, dir->file("tiny.chd"), [](Bytes& b) { b.resize(60); }),
         ": is cut short inside its CHD header (60 bytes)"},
        {Damaged(good, dir->file("text.chd"), [](Bytes& b) { b.assign(500, 'x'); }),
         ": is no CHD image (it does not start with \"MComprHD\")"},
        {hardDisk, ": is a CHD of a hard disk, not of a CD"},
    };
    for (const Case& c : cases) {
        const std::string said = Refusal(c.path);
        EXPECT_EQ(said.rfind(c.path + ": ", 0), 0u) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.path << "\n" << said;
        EXPECT_EQ(said.find('\n'), std::string::npos) << said;
    }
}

TEST_F(ChdImageTest, WritesInPlaceAreRefusedNamingThePatch) {
    const std::string chdPath = defaultChd("write.chd");
    const Bytes before = ReadBytes(chdPath);
    auto disc = DiscImage::Open(chdPath);
    const std::vector<DiscFileEntry> files = ListDiscFiles(*disc);
    const DiscFileEntry& small = FindDiscFile(*disc, files, "DATA/SMALL.TXT");
    try {
        PatchDiscImage(*disc, {FileWrite(*disc, small, 0, Bytes(10, 'w'))});
        ADD_FAILURE() << "written";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()),
                  chdPath + ": is a CHD image, which Hueloft does not change in place: make a patch with --ppf");
    }
    EXPECT_TRUE(ReadBytes(chdPath) == before);
    EXPECT_FALSE(std::filesystem::exists(JournalPathOf(chdPath)));
}

TEST_F(ChdImageTest, ToldByItsBytesUnderAnyName) {
    const std::string chdPath = defaultChd("named.chd");
    const std::string other = dir->file("named.img");
    std::filesystem::copy_file(chdPath, other);
    EXPECT_TRUE(DiscImage::LooksLikeDisc(other));
    auto disc = DiscImage::Open(other);
    auto chd = DiscImage::Open(chdPath);
    EXPECT_TRUE(TrackBytes(*disc) == TrackBytes(*chd));
}

// A CHD that chdman makes of a cue of two data FILEs, split at a sector
// that is no multiple of 4 so chdman pads the first track: it reads the
// same sectors and files as the cue, the padding left out.
TEST_F(ChdImageTest, ACueOfTwoFilesGivesTheSameSectorsAsItsChd) {
    auto one = DiscImage::Open(discs.cues[0]);
    const std::uint32_t first = FindDiscFile(*one, ListDiscFiles(*one), "DATA/NOISE.BIN").firstSector;
    const std::uint32_t at = first + (first % 4 == 1 ? 2 : 1);
    ASSERT_NE(at % 4, 0u);
    const std::string cue = testing::SplitDisc(*dir, "split", ReadBytes(dir->file("mode2.bin")), at);
    const std::string chdPath = dir->file("split.chd");
    ASSERT_TRUE(testing::MakeChd(cue, chdPath, ""));
    auto split = DiscImage::Open(cue);
    auto chd = DiscImage::Open(chdPath);
    ASSERT_EQ(chd->sectorCount(), split->sectorCount());
    EXPECT_TRUE(TrackBytes(*chd) == [&] {
        Bytes all(std::size_t{split->sectorCount()} * kRawSectorSize);
        split->readSectors(0, split->sectorCount(), all.data());
        return all;
    }());
    const std::vector<DiscFileEntry> files = ListDiscFiles(*chd);
    ASSERT_EQ(files.size(), ListDiscFiles(*split).size());
    for (const DiscFileEntry& f : files) EXPECT_TRUE(FileBytes(*chd, f) == FileBytes(*split, f)) << f.path;
}

}  // namespace
}  // namespace hueloft
