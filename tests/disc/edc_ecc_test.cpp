#include "edc_ecc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "disc_builder.h"
#include "sector.h"
#include "test_files.h"

namespace hueloft {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SectorEdcTest, TableMatchesBitByBitTwin) {
    std::mt19937 random(28);
    Bytes noise(2056);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    const std::string digits = "123456789";
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0x01}},
        {"digits", Bytes(digits.begin(), digits.end())},
        {"all ones", Bytes(2064, 0xFF)},
        {"noise", noise},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SectorEdc(c.bytes.data(), c.bytes.size()), SectorEdcBitwise(c.bytes.data(), c.bytes.size()))
            << c.name;
    // Starting at zero without inversion: zeros leave it zero.
    const Bytes zeros(100, 0);
    EXPECT_EQ(SectorEdc(zeros.data(), zeros.size()), 0u);
}

TEST(SectorLayoutTest, RowsAddUpToTheirSectors) {
    for (SectorForm form : {SectorForm::Mode1, SectorForm::Mode2Form1, SectorForm::Mode2Form2}) {
        const SectorLayout& l = LayoutOf(form);
        EXPECT_EQ(l.form, form);
        EXPECT_EQ(l.dataOffset + l.dataSize + 4, form == SectorForm::Mode1 ? 2068u : l.edcOffset + 4) << l.name;
        EXPECT_EQ(l.edcOffset, l.dataOffset + l.dataSize) << l.name;
        EXPECT_EQ(l.ecc ? 2076u + 276u : l.edcOffset + 4, kRawSectorSize) << l.name;
    }
    EXPECT_EQ(LayoutOf(SectorForm::Plain).sectorSize, kPlainSectorSize);
}

// Every sector vcdxbuild writes checks out, and its checks made anew from
// header and data alone come out byte for byte.
TEST(SectorChecksTest, RemakeVcdxbuildSectorsExactly) {
    testing::TempDir dir;
    Bytes data(3 * 2048 + 100);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    const auto image = testing::BuildDisc(dir, "checks", {{"DATA/A.BIN", data}});
    ASSERT_FALSE(image.bin.empty()) << "vcdxbuild failed";
    const Bytes bin = testing::ReadBytes(image.bin);
    ASSERT_EQ(bin.size() % kRawSectorSize, 0u);
    int counts[3] = {};
    for (std::size_t at = 0; at < bin.size(); at += kRawSectorSize) {
        const std::uint8_t* sector = bin.data() + at;
        ASSERT_TRUE(HasSectorSync(sector)) << at / kRawSectorSize;
        const auto form = RawSectorForm(sector);
        ASSERT_TRUE(form.has_value()) << at / kRawSectorSize;
        counts[static_cast<int>(*form)]++;
        EXPECT_TRUE(SectorChecksHold(sector, *form)) << "sector " << at / kRawSectorSize;
        Bytes remade(sector, sector + kRawSectorSize);
        const SectorLayout& layout = LayoutOf(*form);
        std::memset(remade.data() + layout.edcOffset, 0xA5, kRawSectorSize - layout.edcOffset);
        MakeSectorChecks(remade.data(), *form);
        if (*form == SectorForm::Mode2Form2 && sector[layout.edcOffset] == 0 && sector[layout.edcOffset + 1] == 0 &&
            sector[layout.edcOffset + 2] == 0 && sector[layout.edcOffset + 3] == 0)
            continue;  // an EDC left zero, which Form 2 allows
        EXPECT_EQ(std::memcmp(remade.data(), sector, kRawSectorSize), 0) << "sector " << at / kRawSectorSize;
    }
    EXPECT_GT(counts[static_cast<int>(SectorForm::Mode2Form1)], 20);

    // One changed data byte breaks the checks; made anew, they hold again.
    Bytes sector(bin.begin() + 16 * kRawSectorSize, bin.begin() + 17 * kRawSectorSize);
    ASSERT_EQ(RawSectorForm(sector.data()), SectorForm::Mode2Form1);
    sector[100] ^= 0x40;
    EXPECT_FALSE(SectorChecksHold(sector.data(), SectorForm::Mode2Form1));
    MakeSectorChecks(sector.data(), SectorForm::Mode2Form1);
    EXPECT_TRUE(SectorChecksHold(sector.data(), SectorForm::Mode2Form1));
}

// No Debian tool writes raw Mode 1: a Form 1 sector's data laid out as
// Mode 1 must give checks that hold and that differ from those over the
// subheader (the EDC covers sync and header there, the ECC the header).
TEST(SectorChecksTest, ModeOneChecksCoverTheHeader) {
    Bytes sector(kRawSectorSize, 0);
    std::memcpy(sector.data(), kSectorSync, kSectorSyncSize);
    sector[12] = 0x00, sector[13] = 0x02, sector[14] = 0x16, sector[15] = 1;
    for (std::size_t i = 16; i < 2064; ++i) sector[i] = static_cast<std::uint8_t>(i);
    MakeSectorChecks(sector.data(), SectorForm::Mode1);
    EXPECT_TRUE(SectorChecksHold(sector.data(), SectorForm::Mode1));
    EXPECT_EQ(SectorEdc(sector.data(), 2064),
              sector[2064] | sector[2065] << 8 | sector[2066] << 16 | static_cast<std::uint32_t>(sector[2067]) << 24);
    for (std::size_t i = 2068; i < 2076; ++i) EXPECT_EQ(sector[i], 0) << i;
    Bytes moved = sector;
    moved[14] = 0x17;  // another frame: the header is under the ECC
    EXPECT_FALSE(SectorChecksHold(moved.data(), SectorForm::Mode1));
}

}  // namespace
}  // namespace hueloft
