#pragma once

#include <cstddef>
#include <cstdint>

#include "sector.h"

namespace hueloft {

// The EDC of a sector: a CRC-32 of polynomial 0x8001801B taken
// bit-reflected, starting at 0, not inverted; stored little-endian.
std::uint32_t SectorEdc(const std::uint8_t* data, std::size_t n);
// The same CRC carried on from `crc` over more bytes, for data read in pieces.
std::uint32_t ContinueEdc(std::uint32_t crc, const std::uint8_t* data, std::size_t n);
// The same CRC bit by bit, unreflected: the slow twin that checks the table.
std::uint32_t SectorEdcBitwise(const std::uint8_t* data, std::size_t n);

// Writes the EDC and (Form 1, Mode 1) the P and Q parity of ECMA-130
// Annex A into a raw sector of that form, from its header and data.
void MakeSectorChecks(std::uint8_t* sector, SectorForm form);

// Writes the P and Q parity alone over the sector as it stands, its
// header counted as zeros when its mode byte says 2: what a CHD's reader
// puts back into a sector stored without it (chdman strips only parity that
// matches this).
void MakeSectorParity(std::uint8_t* sector);

// Whether the stored EDC and ECC match the sector's contents. A Form 2
// sector with a zero EDC has none to check.
bool SectorChecksHold(const std::uint8_t* sector, SectorForm form);

}  // namespace hueloft
