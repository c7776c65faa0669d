// RetroArch's state blocks: "RASTATE" and a version byte (1), then blocks of
// a 4-character id and a u32 size, each block's data padded to 8 bytes:
// "MEM " holds the core's own state data, beside it may stand "RPLY" (a
// replay), "ACHV" (achievements) and last "END ". The frame buffer and the RAM
// lie where the core's layout puts them.

#include "layouts.h"

namespace hueloft::savestate {

namespace {

constexpr std::uint64_t kHeader = 8;
constexpr std::uint64_t kBlockHead = 8;

bool Recognises(ByteView start) { return start.startsWith("RASTATE"); }

struct Core {
    const Layout* layout;
    ByteView data;
};

// The core's data in the one MEM block, and its layout.
Core CoreOf(ByteView data) {
    const std::uint8_t version = data.u8(7, "the RASTATE header");
    if (version != 1) throw StateError("its RASTATE version is " + std::to_string(version) + ", not 1");
    ByteView core;
    int mems = 0;
    bool ended = false;
    for (std::uint64_t at = kHeader; !ended;) {
        data.need(at, kBlockHead, "a RASTATE block");
        const std::string id = data.text(at, 4);
        const std::uint32_t size = data.u32(at + 4, "block " + id + "'s size");
        const ByteView content = data.sub(at + kBlockHead, size, "block " + id);
        if (data.startsWith("MEM ", at)) {
            core = content;
            ++mems;
        }
        ended = data.startsWith("END ", at);
        at += kBlockHead + ((std::uint64_t{size} + 7) & ~std::uint64_t{7});
    }
    if (mems != 1)
        throw StateError(mems ? "it has " + std::to_string(mems) + " MEM blocks, not one" : "it has no MEM block");
    const Layout* layout = LayoutOf(core);
    if (!layout || layout == &kRetroArchLayout)
        throw StateError("its MEM block holds a core's data this program does not know (it begins \"" + core.text(0, 16) +
                         "\")");
    return {layout, core};
}

std::uint64_t OffsetOf(const Core& core, ByteView data) { return static_cast<std::uint64_t>(core.data.data() - data.data()); }

FrameBufferPlace Locate(ByteView data, Wrapping) {
    const Core core = CoreOf(data);
    FrameBufferPlace place = core.layout->locate(core.data, Wrapping::RetroArch);
    place.offset += OffsetOf(core, data);
    return place;
}

std::optional<std::uint64_t> LocateRam(ByteView data, Wrapping) {
    const Core core = CoreOf(data);
    if (!core.layout->locateRam) return std::nullopt;
    const std::optional<std::uint64_t> ram = core.layout->locateRam(core.data, Wrapping::RetroArch);
    if (!ram) return std::nullopt;
    return *ram + OffsetOf(core, data);
}

}  // namespace

const Layout kRetroArchLayout{"RetroArch state", &Recognises, &Locate, &LocateRam};

}  // namespace hueloft::savestate
