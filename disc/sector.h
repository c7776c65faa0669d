#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "byte_io.h"

namespace hueloft {

// A raw CD sector as the drive sees it: 12 sync bytes, a 4-byte header
// (minute, second, frame in BCD, mode), then what the mode holds.
inline constexpr std::size_t kRawSectorSize = 2352;
// A sector of a plain image (an .iso): the 2048 user bytes alone.
inline constexpr std::size_t kPlainSectorSize = 2048;
inline constexpr std::size_t kSectorSyncSize = 12;
extern const std::uint8_t kSectorSync[kSectorSyncSize];

// The kinds of sector a data track holds. Each kind's layout is a row of
// the table in sector.cpp; nothing else knows byte positions.
enum class SectorForm { Mode1, Mode2Form1, Mode2Form2, Plain };

struct SectorLayout {
    SectorForm form;
    const char* name;           // as disc-ls prints it
    std::size_t sectorSize;     // 2352, or 2048 for a plain image
    std::size_t dataOffset;     // where the user data starts
    std::size_t dataSize;       // 2048, or 2324 for Form 2
    std::size_t edcBegin;       // the EDC covers [edcBegin, edcOffset)
    std::size_t edcOffset;      // 0: no EDC
    bool ecc;                   // P and Q parity at 2076 (172 + 104 bytes)
    bool eccZeroHeader;         // Mode 2: the header counts as zero for the ECC
};

const SectorLayout& LayoutOf(SectorForm form);

// The form of a raw sector from its header's mode and (Mode 2) its
// subheader's submode (bit 5: Form 2); nothing for mode 0 or an unknown one.
std::optional<SectorForm> RawSectorForm(const std::uint8_t* sector);

bool HasSectorSync(const std::uint8_t* sector);

// A raw disc image: whole 2352-byte sectors, the first (or the one holding
// `offset`) opening with the 12-byte sync pattern. Its sectors carry
// checksums over their data, which a TIM written into it would break.
bool IsRawDiscImage(ByteSource& source, std::uint64_t offset = 0);

}  // namespace hueloft
