// no$psx snapshots: "NO$PSX SNAPSHOT" in a 64-byte header, then chunks of a
// 4-character id, 4 bytes, a u32 length and the data (CORE, BIOS, MRAM, VRAM,
// ... STOP). Only uncompressed snapshots are documented; in them the VRAM
// chunk holds the frame buffer and the MRAM chunk the main RAM.

#include "layouts.h"

namespace hueloft::savestate {

namespace {

constexpr std::uint64_t kHeader = 0x40;
constexpr std::uint64_t kChunkHead = 12;
constexpr char kSaveUncompressed[] = "; save the snapshot uncompressed in no$psx to open it here";

bool Recognises(ByteView start) { return start.startsWith("NO$PSX SNAPSHOT"); }

bool IsId(ByteView data, std::uint64_t at) {
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t c = data.data()[at + i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

struct Chunk {
    std::uint64_t start = 0, size = 0;
    int count = 0;
};

// The chunks with the id `wanted`: the last one's place and how many there
// are; `chunks` counts every chunk read.
Chunk Find(ByteView data, const char* wanted, int& chunks) {
    Chunk found;
    chunks = 0;
    for (std::uint64_t at = kHeader; data.has(at, kChunkHead) && IsId(data, at) && !data.startsWith("STOP", at);) {
        const std::uint32_t length = data.u32(at + 8, "a chunk's length");
        if (!data.has(at + kChunkHead, length)) break;
        if (data.startsWith(wanted, at)) {
            found.start = at + kChunkHead;
            found.size = length;
            ++found.count;
        }
        ++chunks;
        at += kChunkHead + length;
    }
    return found;
}

FrameBufferPlace Locate(ByteView data, Wrapping) {
    int chunks = 0;
    const Chunk chunk = Find(data, "VRAM", chunks);
    const std::uint64_t vram = chunk.start, vramSize = chunk.size;
    const int vrams = chunk.count;
    if (chunks == 0) throw StateError(std::string("it holds no chunks this program can read (a compressed snapshot)") + kSaveUncompressed);
    if (vrams == 0) throw StateError(std::string("it holds no VRAM chunk (a compressed snapshot?)") + kSaveUncompressed);
    if (vrams > 1) throw StateError("it has " + std::to_string(vrams) + " VRAM chunks, not one");
    if (vramSize != kFrameBufferBytes)
        throw StateError("its VRAM chunk holds " + ByteCount(vramSize) + ", not 1 MiB (a compressed snapshot?)" +
                         kSaveUncompressed);
    return {vram, false, "no$psx snapshot"};
}

std::optional<std::uint64_t> LocateRam(ByteView data, Wrapping) {
    int chunks = 0;
    const Chunk mram = Find(data, "MRAM", chunks);
    if (mram.count != 1 || mram.size != kMainRamBytes) return std::nullopt;
    return mram.start;
}

}  // namespace

const Layout kNoPsxLayout{"no$psx snapshot", &Recognises, &Locate, &LocateRam};

}  // namespace hueloft::savestate
