// Mednafen, and Beetle PSX (its RetroArch core): a 32-byte header ("MDFNSVST",
// u64 time, u32 version at 16, u32 total length at 20 whose bit 31 marks data
// stored big-endian, preview width and height at 24 and 28), the preview (3
// bytes a pixel), then sections of a 32-byte zero-padded name and a u32 size,
// each a run of entries: a u8 name length, the name, a u32 size, the data.
// The frame buffer is the GPU section's entry "&GPURAM[0][0]".

#include <cstring>

#include "layouts.h"

namespace hueloft::savestate {

namespace {

constexpr std::uint64_t kHeader = 32;
constexpr std::uint64_t kSectionName = 32;
constexpr char kGpuSection[] = "GPU";
constexpr char kVramEntry[] = "&GPURAM[0][0]";

bool Recognises(ByteView start) { return start.startsWith("MDFNSVST") || start.startsWith("MEDNAFENSVESTATE"); }

// The one section of this name: where its content starts and how long it is.
ByteView Section(ByteView data, std::uint64_t at, std::uint64_t end, const char* wanted) {
    ByteView found;
    int count = 0;
    while (at < end) {
        data.need(at, kSectionName + 4, "a section header");
        const std::uint32_t size = data.u32(at + kSectionName, "a section's size");
        const std::string name = data.text(at, kSectionName);
        if (at + kSectionName + 4 + size > end) throw StateError("section " + name + " runs past the state's end");
        if (name == wanted) {
            found = data.sub(at + kSectionName + 4, size, name);
            ++count;
        }
        at += kSectionName + 4 + size;
    }
    if (count != 1)
        throw StateError(count ? "it has " + std::to_string(count) + " sections named " + wanted + ", not one"
                               : std::string("it has no section named ") + wanted);
    return found;
}

FrameBufferPlace Locate(ByteView data, Wrapping wrapping) {
    const std::uint32_t lengthWord = data.u32(20, "the 32-byte header");
    const bool bigEndian = (lengthWord & 0x80000000u) != 0;
    const std::uint64_t total = lengthWord & 0x7FFFFFFFu;
    if (total > data.size() || total < kHeader)
        throw StateError("its header gives a length of " + ByteCount(total) + " for " + ByteCount(data.size()) +
                         " of data");
    const std::uint64_t previewBytes = std::uint64_t{data.u32(24, "the header")} * data.u32(28, "the header") * 3;
    if (previewBytes > total - kHeader) throw StateError("its preview picture runs past the state's end");

    const ByteView gpu = Section(data, kHeader + previewBytes, total, kGpuSection);
    const std::uint64_t gpuStart = static_cast<std::uint64_t>(gpu.data() - data.data());
    std::uint64_t vram = 0;
    int count = 0;
    for (std::uint64_t at = 0; at < gpu.size();) {
        const std::uint8_t length = gpu.u8(at, "an entry of section GPU");
        const std::string name = gpu.text(at + 1, length);
        const std::uint32_t size = gpu.u32(at + 1 + length, "entry " + name + "'s size");
        gpu.need(at + 1 + length + 4, size, "entry " + name);
        if (length == std::strlen(kVramEntry) && gpu.startsWith(kVramEntry, at + 1)) {
            if (size != kFrameBufferBytes)
                throw StateError(std::string("its entry ") + kVramEntry + " holds " + ByteCount(size) + ", not 1 MiB");
            vram = gpuStart + at + 1 + length + 4;
            ++count;
        }
        at += 1 + length + 4 + size;
    }
    if (count != 1)
        throw StateError(count ? "its GPU section has " + std::to_string(count) + " entries " + kVramEntry + ", not one"
                               : std::string("its GPU section has no entry ") + kVramEntry);
    return {vram, bigEndian, wrapping == Wrapping::Gzip ? "Mednafen state" : "RetroArch state (Beetle PSX)"};
}

}  // namespace

const Layout kMednafenLayout{"Mednafen or Beetle PSX state", &Recognises, &Locate};

}  // namespace hueloft::savestate
