// ePSXe: a 64-byte header starting "ePSXe", then sections of a 3-character
// tag, a u32 size and the data (CPU, MEM, GPU, SPU, ...). The GPU section
// ends with the frame buffer.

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

FrameBufferPlace Locate(ByteView data, Wrapping) {
    data.need(0, kHeader, "the 64-byte ePSXe header");
    std::uint64_t gpuStart = 0, gpuSize = 0;
    int gpus = 0;
    // The sections run on until the data ends or what follows is no section.
    for (std::uint64_t at = kHeader; data.has(at, kSectionHead) && IsTag(data, at);) {
        const std::uint32_t size = data.u32(at + 3, "a section's size");
        const std::string tag = data.text(at, 3);
        data.need(at + kSectionHead, size, "section " + tag);
        if (tag == "GPU") {
            ++gpus;
            gpuStart = at + kSectionHead;
            gpuSize = size;
        }
        at += kSectionHead + size;
    }
    if (gpus != 1)
        throw StateError(gpus ? "it has " + std::to_string(gpus) + " GPU sections, not one" : "it has no GPU section");
    if (gpuSize < kFrameBufferBytes)
        throw StateError("its GPU section holds " + ByteCount(gpuSize) + ", less than the 1 MiB frame buffer");
    return {gpuStart + gpuSize - kFrameBufferBytes, false, "ePSXe state"};
}

}  // namespace

const Layout kEpsxeLayout{"ePSXe state", &Recognises, &Locate};

}  // namespace hueloft::savestate
