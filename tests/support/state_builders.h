#pragma once

// Savestates made by hand from the emulators' layouts, independently of the
// reader and writer under test: the data each emulator writes, packed the way
// it packs it, with straight calls of zlib, libzstd and liblzma.

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame_buffer_files.h"

namespace hueloft::testing {

inline constexpr std::size_t kStateVramBytes = std::size_t{1} << 20;
inline constexpr std::size_t kStateRamBytes = std::size_t{2} << 20;

// ---- Bytes ----------------------------------------------------------------

inline void AddU8(Bytes& b, std::uint8_t v) { b.push_back(v); }
inline void AddU32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void AddU64(Bytes& b, std::uint64_t v) {
    AddU32(b, static_cast<std::uint32_t>(v));
    AddU32(b, static_cast<std::uint32_t>(v >> 32));
}
// `text` in a field of `width` bytes, zero-padded (width 0: as long as the text).
inline void AddText(Bytes& b, const std::string& text, std::size_t width = 0) {
    // Byte by byte: GCC 12 takes a range insert into an empty vector for an
    // overflow (-Wstringop-overflow) where it inlines this.
    for (const char c : text) b.push_back(static_cast<std::uint8_t>(c));
    if (width > text.size()) b.insert(b.end(), width - text.size(), 0);
}
inline void AddBytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline std::uint32_t GetU32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
inline void SetU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Where Filler takes its bytes from: made up (by default), zeros (states
// that pack small: fuzzing seeds) or real memory-like bytes (benchmarks).
struct FillerSource {
    enum Kind { MadeUp, Zeros, Taken } kind = MadeUp;
    const Bytes* taken = nullptr;  // cycled through, from a place that depends on the key
};
inline FillerSource& Fillers() {
    static FillerSource source;
    return source;
}

// Memory-like bytes: runs of zeros, counting bytes and noise, by `key`.
inline Bytes Filler(std::size_t n, unsigned key) {
    Bytes b(n);
    const FillerSource& source = Fillers();
    if (source.kind == FillerSource::Zeros) return b;
    if (source.kind == FillerSource::Taken && source.taken && !source.taken->empty()) {
        const Bytes& from = *source.taken;
        for (std::size_t i = 0, at = (std::size_t{key} * 104729) % from.size(); i < n; ++i, at = (at + 1) % from.size())
            b[i] = from[at];
        return b;
    }
    std::uint32_t lcg = key * 2654435761u + 1;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t line = i / 64 + key;
        lcg = lcg * 1664525u + 1013904223u;
        b[i] = line % 3 == 0 ? 0 : line % 3 == 1 ? static_cast<std::uint8_t>(i + key) : static_cast<std::uint8_t>(lcg >> 24);
    }
    return b;
}

// ---- Packing, as the emulators pack ---------------------------------------

inline Bytes Deflated(const Bytes& data, int windowBits, int level = 6) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
    Bytes out(deflateBound(&z, data.size()) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (r != Z_STREAM_END) throw std::runtime_error("zlib deflate");
    return out;
}
inline Bytes Inflated(const Bytes& packed, int windowBits) {
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK) throw std::runtime_error("zlib");
    Bytes out;
    Bytes piece(1 << 20);
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    int r = Z_OK;
    while (r != Z_STREAM_END) {
        z.next_out = piece.data();
        z.avail_out = static_cast<uInt>(piece.size());
        r = inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END) {
            inflateEnd(&z);
            throw std::runtime_error("zlib inflate");
        }
        out.insert(out.end(), piece.data(), piece.data() + (piece.size() - z.avail_out));
    }
    inflateEnd(&z);
    return out;
}
// gzopen(..., "wb"): a gzip member at level 6.
inline Bytes Gzip(const Bytes& data) { return Deflated(data, 16 + 15); }
inline Bytes Gunzip(const Bytes& packed) { return Inflated(packed, 16 + 15); }
// compress2: a zlib stream.
inline Bytes Zlib(const Bytes& data) { return Deflated(data, 15); }
inline Bytes Unzlib(const Bytes& packed) { return Inflated(packed, 15); }

inline Bytes Zstd(const Bytes& data, bool checksum = false, int level = 0) {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, checksum ? 1 : 0);
    Bytes out(ZSTD_compressBound(data.size()));
    const std::size_t n = ZSTD_compress2(c, out.data(), out.size(), data.data(), data.size());
    ZSTD_freeCCtx(c);
    if (ZSTD_isError(n)) throw std::runtime_error("zstd");
    out.resize(n);
    return out;
}
inline Bytes Unzstd(const Bytes& packed) {
    const unsigned long long size = ZSTD_getFrameContentSize(packed.data(), packed.size());
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN) throw std::runtime_error("zstd size");
    Bytes out(static_cast<std::size_t>(size));
    const std::size_t n = ZSTD_decompress(out.data(), out.size(), packed.data(), packed.size());
    if (ZSTD_isError(n) || n != out.size()) throw std::runtime_error("zstd");
    return out;
}

inline Bytes Xz(const Bytes& data, lzma_check check = LZMA_CHECK_CRC64, std::uint32_t preset = 1) {
    Bytes out(lzma_stream_buffer_bound(data.size()));
    std::size_t n = 0;
    if (lzma_easy_buffer_encode(preset, check, nullptr, data.data(), data.size(), out.data(), &n, out.size()) != LZMA_OK)
        throw std::runtime_error("xz");
    out.resize(n);
    return out;
}
inline Bytes Unxz(const Bytes& packed) {
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&s, UINT64_MAX, 0) != LZMA_OK) throw std::runtime_error("xz");
    Bytes out;
    Bytes piece(1 << 20);
    s.next_in = packed.data();
    s.avail_in = packed.size();
    lzma_ret r = LZMA_OK;
    while (r == LZMA_OK) {
        s.next_out = piece.data();
        s.avail_out = piece.size();
        r = lzma_code(&s, LZMA_FINISH);
        out.insert(out.end(), piece.data(), piece.data() + (piece.size() - s.avail_out));
    }
    lzma_end(&s);
    if (r != LZMA_STREAM_END) throw std::runtime_error("xz data");
    return out;
}
// The check an xz stream's header names.
inline int XzCheckOf(const Bytes& packed) { return packed.size() > 7 ? packed[7] & 0x0F : -1; }

// RetroArch's RZIP: "#RZIPv\1#", chunk size, total, then sized zlib chunks.
inline Bytes Rzip(const Bytes& data, std::uint32_t chunk = 128 << 10) {
    Bytes out = {'#', 'R', 'Z', 'I', 'P', 'v', 1, '#'};
    AddU32(out, chunk);
    AddU64(out, data.size());
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        const Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(at),
                          data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + chunk)));
        const Bytes packed = Zlib(piece);
        AddU32(out, static_cast<std::uint32_t>(packed.size()));
        AddBytes(out, packed);
    }
    return out;
}
inline Bytes Unrzip(const Bytes& packed) {
    Bytes out;
    for (std::size_t at = 20; at < packed.size();) {
        const std::uint32_t size = GetU32(packed, at);
        AddBytes(out, Unzlib(Bytes(packed.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                   packed.begin() + static_cast<std::ptrdiff_t>(at + 4 + size))));
        at += 4 + size;
    }
    return out;
}

// ---- The emulators' data --------------------------------------------------

// A state's data and where its frame buffer and its main RAM lie in it.
struct StateData {
    static constexpr std::size_t kNoRam = ~std::size_t{0};
    Bytes data;
    std::size_t vram = 0;
    bool bigEndian = false;
    std::size_t ram = kNoRam;
};

// The RAM a builder stores: `ram` when given (2 MiB), made-up bytes otherwise.
inline void AddRam(StateData& s, const Bytes& ram, unsigned key) {
    if (!ram.empty() && ram.size() != kStateRamBytes) throw std::logic_error("a state's RAM is 2 MiB");
    s.ram = s.data.size();
    AddBytes(s.data, ram.empty() ? Filler(kStateRamBytes, key) : ram);
}

inline void AddVram(StateData& s, const Bytes& vram, bool bigEndian = false) {
    s.vram = s.data.size();
    s.bigEndian = bigEndian;
    if (!bigEndian) return AddBytes(s.data, vram);
    for (std::size_t i = 0; i < vram.size(); i += 2) {
        s.data.push_back(vram[i + 1]);
        s.data.push_back(vram[i]);
    }
}

// The PCSX family (misc.c SaveState): 32-byte header text, [u32 version, the
// HLE flag byte], a 128 x 96 RGB thumbnail, RAM, BIOS, hardware registers,
// psxRegs, the GPU freeze block (version 1, status, 256 control words, the
// frame buffer), then the SPU's size and block and the other devices.
enum class Pcsx { Reloaded, Rearmed, V15 };
inline StateData PcsxData(Pcsx kind, const Bytes& vram, const Bytes& ram = {}) {
    StateData s;
    const char* header = kind == Pcsx::Reloaded ? "STv4 PCSXR v1.9.94" : kind == Pcsx::Rearmed ? "STv4 PCSXra r24l" : "STv3 PCSX v1.5";
    AddText(s.data, header, 32);
    if (kind != Pcsx::V15) {
        AddU32(s.data, kind == Pcsx::Reloaded ? 0x8B410008 : 0x8B410006);
        AddU8(s.data, 1);  // HLE
    }
    AddBytes(s.data, Filler(128 * 96 * 3, 1));
    AddRam(s, ram, 2);
    AddBytes(s.data, Filler(0x80000, 3));   // BIOS
    AddBytes(s.data, Filler(0x10000, 4));   // hardware registers
    AddBytes(s.data, Filler(kind == Pcsx::Reloaded ? 8988 : kind == Pcsx::Rearmed ? 792 : 664, 5));
    AddU32(s.data, 1);           // freeze version
    AddU32(s.data, 0x14802000);  // status
    AddBytes(s.data, Filler(1024, 6));
    AddVram(s, vram);
    AddU32(s.data, 0x1000);
    AddBytes(s.data, Filler(0x1000, 7));   // SPU
    AddBytes(s.data, Filler(0x2345, 8));   // SIO, CD-ROM, hardware, counters, MDEC
    return s;
}

// ePSXe: "ePSXe" in a 64-byte header, then sections of a 3-character tag and a
// u32 size. RAM, the MEM section's first 2 MiB, starts at 0x1BA and the frame
// buffer, the GPU section's last 1 MiB, at 0x2733DF in ePSXe 1.0.6 and 2.0.5;
// the section sizes here put them there.
inline StateData EpsxeData(const Bytes& vram, const Bytes& ram = {}) {
    StateData s;
    AddText(s.data, "ePSXe", 64);
    auto section = [&](const char* tag, const Bytes& content) {
        AddText(s.data, tag, 3);
        AddU32(s.data, static_cast<std::uint32_t>(content.size()));
        AddBytes(s.data, content);
    };
    section("CPU", Filler(0x16C, 1));
    AddText(s.data, "MEM", 3);
    AddU32(s.data, 0x272E16);
    AddRam(s, ram, 2);
    AddBytes(s.data, Filler(0x272E16 - kStateRamBytes, 9));
    AddText(s.data, "GPU", 3);
    AddU32(s.data, static_cast<std::uint32_t>(0x408 + vram.size()));
    AddU32(s.data, 1);
    AddU32(s.data, 0x14802000);
    AddBytes(s.data, Filler(1024, 3));
    AddVram(s, vram);
    section("SPU", Filler(0x80300, 4));
    section("CDR", Filler(0x900, 5));
    return s;
}

// Mednafen (state.cpp): "MDFNSVST", u64 time, u32 version, u32 total length
// (bit 31: big-endian data), preview width and height; the preview; sections
// of a 32-byte name and u32 size holding entries (u8 name length, name, u32
// size, data). The frame buffer: section "GPU", entry "&GPURAM[0][0]".
inline StateData MednafenData(const Bytes& vram, bool bigEndian = false, std::uint32_t version = 0x00102900,
                              std::uint32_t width = 320, std::uint32_t height = 240, std::uint64_t time = 1765000000,
                              const Bytes& ram = {}) {
    StateData s;
    AddText(s.data, "MDFNSVST");
    AddU64(s.data, time);
    AddU32(s.data, version);
    AddU32(s.data, 0);  // the total, below
    AddU32(s.data, width);
    AddU32(s.data, height);
    AddBytes(s.data, Filler(std::size_t{width} * height * 3, 1));
    auto entry = [&](const std::string& name, const Bytes& content) {
        AddU8(s.data, static_cast<std::uint8_t>(name.size()));
        AddText(s.data, name);
        AddU32(s.data, static_cast<std::uint32_t>(content.size()));
        AddBytes(s.data, content);
    };
    auto section = [&](const char* name, auto&& entries) {
        AddText(s.data, name, 32);
        const std::size_t sizeAt = s.data.size();
        AddU32(s.data, 0);
        entries();
        SetU32(s.data, sizeAt, static_cast<std::uint32_t>(s.data.size() - sizeAt - 4));
    };
    section("MAIN", [&] {
        entry("PIO_Mem", Filler(16, 7));
        AddU8(s.data, 13);
        AddText(s.data, "MainRAM.data8");
        AddU32(s.data, static_cast<std::uint32_t>(kStateRamBytes));
        AddRam(s, ram, 2);
        entry("ScratchRAM.data8", Filler(1024, 8));
    });
    section("GPU", [&] {
        AddU8(s.data, 13);
        AddText(s.data, "&GPURAM[0][0]");
        AddU32(s.data, static_cast<std::uint32_t>(vram.size()));
        AddVram(s, vram, bigEndian);
        entry("DMAControl", Filler(4, 3));
        entry("ClipX0", Filler(4, 4));
        entry("CLUT_Cache", Filler(1024, 5));
    });
    section("SPU", [&] { entry("SPURAM", Filler(0x80000, 6)); });
    SetU32(s.data, 20, static_cast<std::uint32_t>(s.data.size()) | (bigEndian ? 0x80000000u : 0));
    return s;
}

// Beetle PSX (mednafen/state.c): Mednafen's layout with version 9386, no time
// and no preview.
inline StateData BeetleData(const Bytes& vram, const Bytes& ram = {}) {
    return MednafenData(vram, false, 9386, 0, 0, 0, ram);
}

// RetroArch's RASTATE: "RASTATE", version 1, then blocks (4-character id, u32
// size, data padded to 8): RPLY, MEM (the core's data), ACHV, END.
inline StateData RastateData(const StateData& core, bool replay = true) {
    StateData s;
    AddText(s.data, "RASTATE");
    AddU8(s.data, 1);
    auto block = [&](const char* id, const Bytes& content) {
        AddText(s.data, id, 4);
        AddU32(s.data, static_cast<std::uint32_t>(content.size()));
        if (std::string(id) == "MEM ") {
            s.vram = s.data.size() + core.vram;
            s.ram = core.ram == StateData::kNoRam ? core.ram : s.data.size() + core.ram;
        }
        AddBytes(s.data, content);
        s.data.resize((s.data.size() + 7) & ~std::size_t{7});
    };
    if (replay) block("RPLY", Filler(45, 1));
    block("MEM ", core.data);
    block("ACHV", Filler(13, 2));
    block("END ", {});
    s.bigEndian = core.bigEndian;
    return s;
}

// PCSX-ReARMed's data as its RetroArch core serializes it: padded with zeros
// to the size it asks for.
inline StateData RearmedCoreData(const Bytes& vram, const Bytes& ram = {}) {
    StateData s = PcsxData(Pcsx::Rearmed, vram, ram);
    s.data.resize(0x440000, 0);
    return s;
}

// PCSX-Redux (sstate.h): a protobuf message; field 1 the info (1: text, 2:
// version), 3 memory, 4 registers, 5 the GPU (1 status, 2 control, 3 the
// frame buffer), 6 the SPU.
inline void AddVarint(Bytes& b, std::uint64_t v) {
    do {
        b.push_back(static_cast<std::uint8_t>((v & 0x7F) | (v > 0x7F ? 0x80 : 0)));
        v >>= 7;
    } while (v);
}
inline void AddField(Bytes& b, unsigned number, const Bytes& content) {
    AddVarint(b, number << 3 | 2);
    AddVarint(b, content.size());
    AddBytes(b, content);
}
inline Bytes ReduxGpu(const Bytes& vram, std::size_t* vramAt = nullptr) {
    Bytes gpu;
    AddVarint(gpu, 1 << 3 | 0);
    AddVarint(gpu, 0x14802000);
    AddField(gpu, 2, Filler(0x400, 3));
    AddVarint(gpu, 3 << 3 | 2);
    AddVarint(gpu, vram.size());
    if (vramAt) *vramAt = gpu.size();
    AddBytes(gpu, vram);
    return gpu;
}
inline StateData ReduxData(const Bytes& vram, const Bytes& ram = {}) {
    StateData s;
    Bytes info;
    AddField(info, 1, Bytes{'P', 'C', 'S', 'X', '-', 'R', 'e', 'd', 'u', 'x', ' ', 'S', 'a', 'v', 'e', 'S', 't', 'a', 't', 'e', ' ', 'v', '4'});
    AddVarint(info, 2 << 3 | 0);
    AddVarint(info, 4);
    AddField(s.data, 1, info);
    // The RAM field holds 8 MiB, the console's 2 MiB first.
    StateData ramPart;
    AddRam(ramPart, ram, 1);
    AddBytes(ramPart.data, Filler(0x600000, 10));
    Bytes memory;
    AddField(memory, 1, ramPart.data);
    const std::size_t ramInMemory = memory.size() - ramPart.data.size();
    AddField(memory, 2, Filler(0x80000, 2));
    AddVarint(s.data, 3 << 3 | 2);
    AddVarint(s.data, memory.size());
    s.ram = s.data.size() + ramInMemory;
    AddBytes(s.data, memory);
    Bytes registers;
    AddField(registers, 1, Filler(34 * 4, 3));
    AddVarint(registers, 5 << 3 | 0);
    AddVarint(registers, 0x80010000);
    AddField(s.data, 4, registers);
    std::size_t vramAt = 0;
    const Bytes gpu = ReduxGpu(vram, &vramAt);
    AddVarint(s.data, 5 << 3 | 2);
    AddVarint(s.data, gpu.size());
    s.vram = s.data.size() + vramAt;
    AddBytes(s.data, gpu);
    Bytes spu;
    AddField(spu, 1, Filler(0x80000, 4));
    AddField(s.data, 6, spu);
    return s;
}

// DuckStation (system.cpp, gpu.cpp): parts behind markers (a u32 length and
// the text); the frame buffer follows "GPU-VRAM".
inline void AddMarker(Bytes& b, const std::string& text) {
    AddU32(b, static_cast<std::uint32_t>(text.size()));
    AddText(b, text);
}
inline StateData DuckStationData(const Bytes& vram, const Bytes& ram = {}, bool sized = true) {
    StateData s;
    AddMarker(s.data, "System");
    AddBytes(s.data, Filler(0x300, 1));
    AddMarker(s.data, "Bus");
    if (sized) AddU32(s.data, static_cast<std::uint32_t>(kStateRamBytes));  // from version 52
    for (int i = 0; i < 15; ++i) AddU32(s.data, 3 + i % 4);                 // access times
    AddRam(s, ram, 2);
    AddBytes(s.data, Filler(9 * 4 + 4 + 4, 11));  // memory control, RAM size register, TTY line
    AddMarker(s.data, "GPU");
    AddBytes(s.data, Filler(0x5000, 3));
    AddMarker(s.data, "GPU-VRAM");
    AddVram(s, vram);
    AddBytes(s.data, Filler(0x400, 4));  // texture cache
    AddMarker(s.data, "SPU");
    AddBytes(s.data, Filler(0x80000, 5));
    return s;
}

// no$psx: "NO$PSX SNAPSHOT" in a 64-byte header, then chunks of a 4-character
// id, 4 bytes, a u32 length and the data; uncompressed, 2.0 puts the frame
// buffer (chunk VRAM) at 0x289070.
inline StateData NoPsxData(const Bytes& vram, const Bytes& ram = {}) {
    StateData s;
    AddText(s.data, "NO$PSX SNAPSHOT", 64);
    auto chunk = [&](const char* id, const Bytes& content) {
        AddText(s.data, id, 4);
        AddU32(s.data, 0);
        AddU32(s.data, static_cast<std::uint32_t>(content.size()));
        AddBytes(s.data, content);
    };
    chunk("CORE", Filler(0x9000, 1));
    chunk("BIOS", Filler(0x80000, 2));
    AddText(s.data, "MRAM", 4);
    AddU32(s.data, 0);
    AddU32(s.data, static_cast<std::uint32_t>(kStateRamBytes));
    AddRam(s, ram, 3);
    AddText(s.data, "VRAM", 4);
    AddU32(s.data, 0);
    AddU32(s.data, static_cast<std::uint32_t>(vram.size()));
    AddVram(s, vram);
    chunk("SRAM", Filler(0x80000, 4));
    chunk("STOP", {});
    return s;
}

// ---- DuckStation's file ---------------------------------------------------

struct DuckStationFile {
    std::uint32_t version = 86;
    std::uint32_t compression = 2;  // 0 none, 1 zlib, 2 zstd, 3 xz
    std::string title = "Test Game";
    std::string serial = "SLUS-00000";
    std::string mediaPath = "/games/Test Game (USA).cue";
    std::uint32_t shotWidth = 64, shotHeight = 48;
};
inline Bytes PackDuckStation(const Bytes& data, std::uint32_t compression) {
    switch (compression) {
        case 0: return data;
        case 1: return Zlib(data);
        case 2: return Zstd(data);
        default: return Xz(data);
    }
}
inline Bytes UnpackDuckStation(const Bytes& packed, std::uint32_t compression) {
    switch (compression) {
        case 0: return packed;
        case 1: return Unzlib(packed);
        case 2: return Unzstd(packed);
        default: return Unxz(packed);
    }
}
// The header, the media path, the screenshot (packed like the data from
// version 69 on) and last the data.
inline Bytes BuildDuckStation(const DuckStationFile& f, const Bytes& data) {
    Bytes file;
    AddU32(file, 0x43435544);
    AddU32(file, f.version);
    AddText(file, f.title, 128);
    AddText(file, f.serial, 32);
    file.resize(216);
    const Bytes shot = Filler(std::size_t{f.shotWidth} * f.shotHeight * 4, 9);
    const Bytes packedShot = f.version >= 69 ? PackDuckStation(shot, f.compression) : shot;
    const Bytes packed = PackDuckStation(data, f.compression);
    SetU32(file, 168, static_cast<std::uint32_t>(f.mediaPath.size()));
    SetU32(file, 172, 216);
    SetU32(file, 176, 0);
    SetU32(file, 180, f.version >= 69 ? f.compression : 0);
    SetU32(file, 184, f.shotWidth);
    SetU32(file, 188, f.shotHeight);
    SetU32(file, 192, static_cast<std::uint32_t>(packedShot.size()));
    SetU32(file, 196, static_cast<std::uint32_t>(216 + f.mediaPath.size()));
    SetU32(file, 200, f.compression);
    SetU32(file, 204, static_cast<std::uint32_t>(packed.size()));
    SetU32(file, 208, static_cast<std::uint32_t>(data.size()));
    SetU32(file, 212, static_cast<std::uint32_t>(216 + f.mediaPath.size() + packedShot.size()));
    AddText(file, f.mediaPath);
    AddBytes(file, packedShot);
    AddBytes(file, packed);
    return file;
}
// A DuckStation file's data, unpacked by its header.
inline Bytes DuckStationDataOf(const Bytes& file) {
    const std::uint32_t offset = GetU32(file, 212), size = GetU32(file, 204);
    return UnpackDuckStation(Bytes(file.begin() + offset, file.begin() + offset + size), GetU32(file, 200));
}

// ---- Every kind, as the tests go through them ------------------------------

struct BuiltState {
    Bytes file;
    StateData data;
};

struct StateKind {
    const char* label;   // a test name's part
    const char* format;  // the name the program gives it
    BuiltState (*make)(const Bytes& vram, const Bytes& ram);
    Bytes (*dataOf)(const Bytes& file);  // the data of a file of this kind, unpacked
    // A state of this kind with these words in its frame buffer, and `ram`
    // (2 MiB) as its main RAM or made-up bytes without it.
    BuiltState build(const Bytes& vram, const Bytes& ram = {}) const { return make(vram, ram); }
};

inline void PrintTo(const StateKind& kind, std::ostream* out) { *out << kind.label; }

inline Bytes Same(const Bytes& file) { return file; }

inline BuiltState GzipState(StateData data) {
    Bytes file = Gzip(data.data);
    return {std::move(file), std::move(data)};
}
inline BuiltState DuckStationState(const Bytes& vram, std::uint32_t compression, std::uint32_t version = 86,
                                   const Bytes& ram = {}) {
    DuckStationFile f;
    f.compression = compression;
    f.version = version;
    StateData data = DuckStationData(vram, ram, version >= 52);
    Bytes file = BuildDuckStation(f, data.data);
    return {std::move(file), std::move(data)};
}
inline BuiltState Unpacked(StateData d) {
    Bytes file = d.data;
    return {std::move(file), std::move(d)};
}
inline BuiltState Rzipped(StateData d, std::uint32_t chunk = 128 << 10) {
    Bytes file = Rzip(d.data, chunk);
    return {std::move(file), std::move(d)};
}

inline const std::vector<StateKind>& StateKinds() {
    using B = const Bytes&;
    static const std::vector<StateKind> kinds = {
        {"PcsxReloaded", "PCSX-Reloaded state", [](B v, B r) { return GzipState(PcsxData(Pcsx::Reloaded, v, r)); }, &Gunzip},
        {"PcsxRearmed", "PCSX-ReARMed state", [](B v, B r) { return GzipState(PcsxData(Pcsx::Rearmed, v, r)); }, &Gunzip},
        {"Pcsx15", "PCSX 1.5 state", [](B v, B r) { return GzipState(PcsxData(Pcsx::V15, v, r)); }, &Gunzip},
        {"Epsxe", "ePSXe state", [](B v, B r) { return GzipState(EpsxeData(v, r)); }, &Gunzip},
        {"Mednafen", "Mednafen state", [](B v, B r) { return GzipState(MednafenData(v, false, 0x00102900, 320, 240, 1765000000, r)); }, &Gunzip},
        {"MednafenBigEndian", "Mednafen state", [](B v, B r) { return GzipState(MednafenData(v, true, 0x00102900, 320, 240, 1765000000, r)); }, &Gunzip},
        {"RetroArchRzipBeetle", "RetroArch state (Beetle PSX)", [](B v, B r) { return Rzipped(RastateData(BeetleData(v, r))); }, &Unrzip},
        {"RetroArchRearmed", "RetroArch state (PCSX-ReARMed)", [](B v, B r) { return Unpacked(RastateData(RearmedCoreData(v, r), false)); }, &Same},
        {"RetroArchLegacyBeetle", "RetroArch state (Beetle PSX)", [](B v, B r) { return Unpacked(BeetleData(v, r)); }, &Same},
        {"RetroArchLegacyRearmedRzip", "RetroArch state (PCSX-ReARMed)", [](B v, B r) { return Rzipped(RearmedCoreData(v, r), 64 << 10); }, &Unrzip},
        {"DuckStationNone", "DuckStation state", [](B v, B r) { return DuckStationState(v, 0, 86, r); }, &DuckStationDataOf},
        {"DuckStationZlib", "DuckStation state", [](B v, B r) { return DuckStationState(v, 1, 86, r); }, &DuckStationDataOf},
        {"DuckStationZstd", "DuckStation state", [](B v, B r) { return DuckStationState(v, 2, 86, r); }, &DuckStationDataOf},
        {"DuckStationXz", "DuckStation state", [](B v, B r) { return DuckStationState(v, 3, 86, r); }, &DuckStationDataOf},
        {"DuckStationVersion55", "DuckStation state", [](B v, B r) { return DuckStationState(v, 1, 55, r); }, &DuckStationDataOf},
        {"DuckStationVersion48", "DuckStation state", [](B v, B r) { return DuckStationState(v, 1, 48, r); }, &DuckStationDataOf},
        {"PcsxRedux", "PCSX-Redux state", [](B v, B r) { return GzipState(ReduxData(v, r)); }, &Gunzip},
        {"NoPsx", "no$psx snapshot", [](B v, B r) { return Unpacked(NoPsxData(v, r)); }, &Same},
    };
    return kinds;
}

}  // namespace hueloft::testing
