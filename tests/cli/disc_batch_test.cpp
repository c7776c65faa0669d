// disc-ls and tim-scan on disc images that vcdxbuild builds in the run.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "batch_run.h"
#include "disc_builder.h"
#include "test_files.h"
#include "tim_fixture.h"
#include "tim_replace.h"

namespace hueloft {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ReadBytes;
using testing::RunHueloft;
using testing::TimBlockBytes;
using testing::TimBytes;
using testing::WriteBytes;

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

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

}  // namespace
}  // namespace hueloft
