#include "edc_ecc.h"

#include <array>
#include <cstring>

namespace hueloft {

namespace {

constexpr std::uint32_t kEdcPolyReflected = 0xD8018001;
constexpr std::uint32_t kEdcPoly = 0x8001801B;
constexpr std::size_t kEccP = 2076;  // 86 columns x 2 bytes
constexpr std::size_t kEccQ = 2248;  // 52 diagonals x 2 bytes

// Built once: the EDC's byte table and GF(2^8) (x^8+x^4+x^3+x^2+1)
// multiplication by 2 and division by 3, which the ECC needs.
struct DiscTables {
    std::array<std::uint32_t, 256> edc{};
    std::array<std::uint8_t, 256> times2{};
    std::array<std::uint8_t, 256> over3{};
    DiscTables() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t crc = i;
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? kEdcPolyReflected : 0);
            edc[i] = crc;
            const std::uint8_t twice = static_cast<std::uint8_t>((i << 1) ^ ((i & 0x80) ? 0x11D : 0));
            times2[i] = twice;
            over3[i ^ twice] = static_cast<std::uint8_t>(i);
        }
    }
};

const DiscTables& Tables() {
    static const DiscTables tables;
    return tables;
}

std::uint8_t Reverse8(std::uint8_t b) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<std::uint8_t>(r | (((b >> i) & 1) << (7 - i)));
    return r;
}

std::uint32_t Reverse32(std::uint32_t v) {
    std::uint32_t r = 0;
    for (int i = 0; i < 32; ++i) r |= ((v >> i) & 1u) << (31 - i);
    return r;
}

// One parity set of the product code: `majors` code words of `minors` bytes
// each, word k starting at (k / 2) * majorStep + k % 2 and stepping by
// minorStep through the `majors * minors` bytes from offset 12.
void EccBlock(const std::uint8_t* from12, std::size_t majors, std::size_t minors, std::size_t majorStep,
              std::size_t minorStep, std::uint8_t* out) {
    const DiscTables& t = Tables();
    const std::size_t size = majors * minors;
    for (std::size_t major = 0; major < majors; ++major) {
        std::size_t index = (major >> 1) * majorStep + (major & 1);
        std::uint8_t a = 0, b = 0;
        for (std::size_t minor = 0; minor < minors; ++minor) {
            const std::uint8_t byte = from12[index];
            index += minorStep;
            if (index >= size) index -= size;
            a ^= byte;
            b ^= byte;
            a = t.times2[a];
        }
        a = t.over3[t.times2[a] ^ b];
        out[major] = a;
        out[major + majors] = a ^ b;
    }
}

// P and Q parity of a sector into `out` (276 bytes: P then Q).
void Ecc(const std::uint8_t* sector, bool zeroHeader, std::uint8_t* out) {
    std::uint8_t copy[kRawSectorSize];
    std::memcpy(copy, sector, kRawSectorSize);
    if (zeroHeader) std::memset(copy + 12, 0, 4);
    EccBlock(copy + 12, 86, 24, 2, 86, copy + kEccP);
    EccBlock(copy + 12, 52, 43, 86, 88, copy + kEccQ);
    std::memcpy(out, copy + kEccP, kRawSectorSize - kEccP);
}

std::uint32_t ReadLe32(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

}  // namespace

std::uint32_t SectorEdc(const std::uint8_t* data, std::size_t n) { return ContinueEdc(0, data, n); }

std::uint32_t ContinueEdc(std::uint32_t crc, const std::uint8_t* data, std::size_t n) {
    const auto& table = Tables().edc;
    for (std::size_t i = 0; i < n; ++i) crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFF];
    return crc;
}

std::uint32_t SectorEdcBitwise(const std::uint8_t* data, std::size_t n) {
    // Each byte enters highest bit first once its bits are turned around;
    // the remainder is turned around at the end.
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= std::uint32_t{Reverse8(data[i])} << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc << 1) ^ ((crc & 0x80000000u) ? kEdcPoly : 0);
    }
    return Reverse32(crc);
}

void MakeSectorChecks(std::uint8_t* sector, SectorForm form) {
    const SectorLayout& layout = LayoutOf(form);
    if (layout.edcOffset == 0) return;
    const std::uint32_t edc = SectorEdc(sector + layout.edcBegin, layout.edcOffset - layout.edcBegin);
    for (int i = 0; i < 4; ++i) sector[layout.edcOffset + i] = static_cast<std::uint8_t>(edc >> (8 * i));
    if (form == SectorForm::Mode1) std::memset(sector + 2068, 0, 8);
    if (layout.ecc) Ecc(sector, layout.eccZeroHeader, sector + kEccP);
}

void MakeSectorParity(std::uint8_t* sector) { Ecc(sector, sector[15] == 2, sector + kEccP); }

bool SectorChecksHold(const std::uint8_t* sector, SectorForm form) {
    const SectorLayout& layout = LayoutOf(form);
    if (layout.edcOffset == 0) return true;
    const std::uint32_t stored = ReadLe32(sector + layout.edcOffset);
    if (form == SectorForm::Mode2Form2 && stored == 0) return true;
    if (SectorEdc(sector + layout.edcBegin, layout.edcOffset - layout.edcBegin) != stored) return false;
    if (!layout.ecc) return true;
    std::uint8_t parity[kRawSectorSize - kEccP];
    Ecc(sector, layout.eccZeroHeader, parity);
    return std::memcmp(parity, sector + kEccP, sizeof parity) == 0;
}

}  // namespace hueloft
