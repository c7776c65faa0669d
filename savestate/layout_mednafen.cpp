// Mednafen, and Beetle PSX (its RetroArch core): a 32-byte header ("MDFNSVST",
// u64 time, u32 version at 16, u32 total length at 20 whose bit 31 marks data
// stored big-endian, preview width and height at 24 and 28), the preview (3
// bytes a pixel), then sections of a 32-byte zero-padded name and a u32 size,
// each a run of entries: a u8 name length, the name, a u32 size, the data.
// The frame buffer is the GPU section's entry "&GPURAM[0][0]", the main RAM
// the MAIN section's entry "MainRAM.data8".

#include <cstring>

#include "layouts.h"

namespace hueloft::savestate {

namespace {

constexpr std::uint64_t kHeader = 32;
constexpr std::uint64_t kSectionName = 32;
constexpr char kGpuSection[] = "GPU";
constexpr char kVramEntry[] = "&GPURAM[0][0]";
constexpr char kMainSection[] = "MAIN";
constexpr char kRamEntry[] = "MainRAM.data8";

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

struct Sections {
    std::uint64_t start = 0, end = 0;  // the sections after the preview
    bool bigEndian = false;
};

Sections ReadHeader(ByteView data) {
    const std::uint32_t lengthWord = data.u32(20, "the 32-byte header");
    const std::uint64_t total = lengthWord & 0x7FFFFFFFu;
    if (total > data.size() || total < kHeader)
        throw StateError("its header gives a length of " + ByteCount(total) + " for " + ByteCount(data.size()) +
                         " of data");
    const std::uint64_t previewBytes = std::uint64_t{data.u32(24, "the header")} * data.u32(28, "the header") * 3;
    if (previewBytes > total - kHeader) throw StateError("its preview picture runs past the state's end");
    return {kHeader + previewBytes, total, (lengthWord & 0x80000000u) != 0};
}

// Where the data of the one entry `wanted` of `section` (named `sectionName`)
// starts in `data`; it must hold exactly `size` bytes.
std::uint64_t Entry(ByteView data, ByteView section, const char* sectionName, const char* wanted, std::uint64_t size,
                    const char* sizeName) {
    const std::uint64_t sectionStart = static_cast<std::uint64_t>(section.data() - data.data());
    std::uint64_t found = 0;
    int count = 0;
    for (std::uint64_t at = 0; at < section.size();) {
        const std::uint8_t length = section.u8(at, std::string("an entry of section ") + sectionName);
        const std::string name = section.text(at + 1, length);
        const std::uint32_t entrySize = section.u32(at + 1 + length, "entry " + name + "'s size");
        section.need(at + 1 + length + 4, entrySize, "entry " + name);
        if (length == std::strlen(wanted) && section.startsWith(wanted, at + 1)) {
            if (entrySize != size)
                throw StateError(std::string("its entry ") + wanted + " holds " + ByteCount(entrySize) + ", not " + sizeName);
            found = sectionStart + at + 1 + length + 4;
            ++count;
        }
        at += 1 + length + 4 + entrySize;
    }
    if (count != 1)
        throw StateError(count ? std::string("its ") + sectionName + " section has " + std::to_string(count) +
                                     " entries " + wanted + ", not one"
                               : std::string("its ") + sectionName + " section has no entry " + wanted);
    return found;
}

FrameBufferPlace Locate(ByteView data, Wrapping wrapping) {
    const Sections sections = ReadHeader(data);
    const ByteView gpu = Section(data, sections.start, sections.end, kGpuSection);
    const std::uint64_t vram = Entry(data, gpu, kGpuSection, kVramEntry, kFrameBufferBytes, "1 MiB");
    return {vram, sections.bigEndian,
            wrapping == Wrapping::Gzip ? "Mednafen state" : "RetroArch state (Beetle PSX)"};
}

// The RAM is stored as bytes, the same in big-endian states.
std::optional<std::uint64_t> LocateRam(ByteView data, Wrapping) {
    try {
        const Sections sections = ReadHeader(data);
        const ByteView main = Section(data, sections.start, sections.end, kMainSection);
        return Entry(data, main, kMainSection, kRamEntry, kMainRamBytes, "2 MiB");
    } catch (const StateError&) {
        return std::nullopt;
    }
}

}  // namespace

const Layout kMednafenLayout{"Mednafen or Beetle PSX state", &Recognises, &Locate, &LocateRam};

}  // namespace hueloft::savestate
