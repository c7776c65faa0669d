#include "sector.h"

#include <cstring>

namespace hueloft {

const std::uint8_t kSectorSync[kSectorSyncSize] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

namespace {

// Mode 1: data after the header, EDC over sync, header and data, 8 zero
// bytes, ECC. Mode 2 Form 1: subheader (8 bytes) first; EDC over subheader
// and data. Form 2: 2324 data bytes and an EDC, no ECC.
constexpr SectorLayout kLayouts[] = {
    {SectorForm::Mode1, "mode 1", kRawSectorSize, 16, 2048, 0, 2064, true, false},
    {SectorForm::Mode2Form1, "form 1", kRawSectorSize, 24, 2048, 16, 2072, true, true},
    {SectorForm::Mode2Form2, "form 2", kRawSectorSize, 24, 2324, 16, 2348, false, false},
    {SectorForm::Plain, "iso", kPlainSectorSize, 0, 2048, 0, 0, false, false},
};

}  // namespace

const SectorLayout& LayoutOf(SectorForm form) {
    for (const SectorLayout& layout : kLayouts)
        if (layout.form == form) return layout;
    return kLayouts[0];
}

bool HasSectorSync(const std::uint8_t* sector) { return std::memcmp(sector, kSectorSync, kSectorSyncSize) == 0; }

std::optional<SectorForm> RawSectorForm(const std::uint8_t* sector) {
    switch (sector[15]) {
    case 1: return SectorForm::Mode1;
    case 2: return (sector[18] & 0x20) ? SectorForm::Mode2Form2 : SectorForm::Mode2Form1;
    default: return std::nullopt;
    }
}

namespace {

bool SyncAt(ByteSource& source, std::uint64_t at) {
    std::uint8_t bytes[kSectorSyncSize];
    return source.read(at, bytes, sizeof bytes) == sizeof bytes && HasSectorSync(bytes);
}

}  // namespace

bool IsRawDiscImage(ByteSource& source, std::uint64_t offset) {
    const std::uint64_t size = source.size();
    if (size < kRawSectorSize || size % kRawSectorSize != 0) return false;
    return SyncAt(source, 0) || (offset < size && SyncAt(source, offset - offset % kRawSectorSize));
}

}  // namespace hueloft
