// ePSXe: a 64-byte header starting "ePSXe", then sections of a 3-character
// tag, a u32 size and the data (CPU, MEM, GPU, SPU, ...). The GPU section
// ends with the frame buffer; the MEM section starts with the main RAM (at
// 0x1BA in the states of ePSXe 1.0.6 and 2.0.5).

#include "layouts.h"

namespace hueloft::savestate {

namespace {

constexpr std::uint64_t kHeader = 64;
constexpr std::uint64_t kSectionHead = 3 + 4;

bool Recognises(ByteView start) { return start.startsWith("ePSXe"); }

bool IsTag(ByteView data, std::uint64_t at) {
    for (int i = 0; i < 3; ++i) {
        const std::uint8_t c = data.data()[at + i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_')) return false;
    }
    return true;
}

struct Section {
    std::uint64_t start = 0, size = 0;
    int count = 0;
};

// The sections tagged `wanted`: the last one's place and how many there are.
Section Find(ByteView data, const char* wanted) {
    Section found;
    // The sections run on until the data ends or what follows is no section.
    for (std::uint64_t at = kHeader; data.has(at, kSectionHead) && IsTag(data, at);) {
        const std::uint32_t size = data.u32(at + 3, "a section's size");
        const std::string tag = data.text(at, 3);
        data.need(at + kSectionHead, size, "section " + tag);
        if (tag == wanted) {
            ++found.count;
            found.start = at + kSectionHead;
            found.size = size;
        }
        at += kSectionHead + size;
    }
    return found;
}

FrameBufferPlace Locate(ByteView data, Wrapping) {
    data.need(0, kHeader, "the 64-byte ePSXe header");
    const Section gpu = Find(data, "GPU");
    const int gpus = gpu.count;
    const std::uint64_t gpuStart = gpu.start, gpuSize = gpu.size;
    if (gpus != 1)
        throw StateError(gpus ? "it has " + std::to_string(gpus) + " GPU sections, not one" : "it has no GPU section");
    if (gpuSize < kFrameBufferBytes)
        throw StateError("its GPU section holds " + ByteCount(gpuSize) + ", less than the 1 MiB frame buffer");
    return {gpuStart + gpuSize - kFrameBufferBytes, false, "ePSXe state"};
}

std::optional<std::uint64_t> LocateRam(ByteView data, Wrapping) {
    const Section mem = Find(data, "MEM");
    if (mem.count != 1 || mem.size < kMainRamBytes) return std::nullopt;
    return mem.start;
}

}  // namespace

const Layout kEpsxeLayout{"ePSXe state", &Recognises, &Locate, &LocateRam};

}  // namespace hueloft::savestate
