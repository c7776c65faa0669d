// The PCSX family writes its state as one run of fixed blocks: a 32-byte text
// header ("STv4 PCSXR v1.9.94"), in the newer ones a u32 version and a flag
// byte, a 128 x 96 RGB thumbnail, 2 MiB of RAM, the 512 KiB BIOS, 64 KiB of
// hardware registers, the CPU's registers (their size differs), then the GPU
// plugins' freeze block: u32 version (always 1), u32 status, 256 u32 of
// control words and the 1 MiB of the frame buffer.

#include <cstring>

#include "layouts.h"

namespace hueloft::savestate {

namespace {

struct Variant {
    const char* header;  // the start of the 32-byte header text
    const char* name;
    const char* retroArchName;  // when it is RetroArch's core; null: never
    bool versioned;             // a version word and a flag byte follow the header
    std::uint32_t version;
    std::uint64_t cpuBytes;
};

constexpr Variant kVariants[] = {
    {"STv4 PCSXR ", "PCSX-Reloaded state", nullptr, true, 0x8B410008, 8988},
    {"STv4 PCSXra ", "PCSX-ReARMed state", "RetroArch state (PCSX-ReARMed)", true, 0x8B410006, 792},
    {"STv3 PCSX v1.5", "PCSX 1.5 state", nullptr, false, 0, 664},
};

constexpr std::uint64_t kHeader = 32;
constexpr std::uint64_t kThumbnail = 128 * 96 * 3;
constexpr std::uint64_t kMemory = 0x200000 + 0x80000 + 0x10000;
constexpr std::uint64_t kGpuHead = 4 + 4 + 256 * 4;  // version, status, control words

bool Recognises(ByteView start) {
    // "STv" and a version digit, then " PCSX": known variants or not, so
    // that an unknown one is told apart rather than taken for no state.
    return start.startsWith("STv") && start.has(3, 6) && start.data()[3] >= '0' && start.data()[3] <= '9' &&
           start.startsWith(" PCSX", 4);
}

const Variant* VariantOf(ByteView data) {
    const Variant* variant = nullptr;
    for (const Variant& v : kVariants)
        if (data.startsWith(v.header)) variant = &v;
    return variant;
}

FrameBufferPlace Locate(ByteView data, Wrapping wrapping) {
    const Variant* variant = VariantOf(data);
    if (!variant)
        throw StateError("it is a PCSX state of a kind this program does not know (its header says \"" +
                         data.text(0, kHeader) + "\")");
    std::uint64_t at = kHeader;
    if (variant->versioned) {
        const std::uint32_t version = data.u32(at, "the version word");
        if (version != variant->version)
            throw StateError("its version word is " + Hex(version) + ", not the " + Hex(variant->version) + " of a " +
                             variant->name);
        at += 4 + 1;
    }
    at += kThumbnail + kMemory + variant->cpuBytes;
    const std::uint32_t freezeVersion = data.u32(at, "the GPU block");
    if (freezeVersion != 1)
        throw StateError("the word before its GPU block's status is " + Hex(freezeVersion) +
                         ", not the version 1 every GPU block starts with");
    at += kGpuHead;
    data.need(at, kFrameBufferBytes, "the frame buffer");
    const char* name = wrapping == Wrapping::RetroArch && variant->retroArchName ? variant->retroArchName : variant->name;
    return {at, false, name};
}

// The RAM follows the thumbnail (0x9025 in the versioned states).
std::optional<std::uint64_t> LocateRam(ByteView data, Wrapping) {
    const Variant* variant = VariantOf(data);
    if (!variant) return std::nullopt;
    const std::uint64_t at = kHeader + (variant->versioned ? 4 + 1 : 0) + kThumbnail;
    if (!data.has(at, kMainRamBytes)) return std::nullopt;
    return at;
}

}  // namespace

const Layout kPcsxLayout{"PCSX state", &Recognises, &Locate, &LocateRam};

}  // namespace hueloft::savestate
