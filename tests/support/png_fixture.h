#pragma once

// Makes PNG files for the tests with libspng itself (every colour type, depth
// and interlacing, from raw samples), reads their headers back without our
// reader, and runs Pillow (Debian's python3-pil) where a test edits a file as
// an image editor would.

#include <spng.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "program_runner.h"

namespace hueloft::testing {

struct PngPicture {
    std::uint32_t width = 1, height = 1;
    int colourType = SPNG_COLOR_TYPE_TRUECOLOR;
    int depth = 8;
    bool interlaced = false;
    std::vector<std::uint32_t> palette;  // 0x00BBGGRR colours, for indexed PNGs
    // A tRNS chunk: alpha of the first palette entries, or the one grey or
    // colour that is transparent.
    bool haveTrns = false;
    spng_trns trns{};
    // Samples of each row, left to right, channels in file order; packed and
    // byte-ordered by MakePng.
    std::vector<std::vector<std::uint16_t>> rows;
};

inline int Channels(int colourType) {
    switch (colourType) {
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
    default: return 1;
    }
}

inline std::vector<std::uint8_t> MakePng(const PngPicture& s) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = s.width;
    ihdr.height = s.height;
    ihdr.bit_depth = static_cast<std::uint8_t>(s.depth);
    ihdr.color_type = static_cast<std::uint8_t>(s.colourType);
    ihdr.interlace_method = s.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
    int err = spng_set_ihdr(ctx, &ihdr);
    if (!err && !s.palette.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<std::uint32_t>(s.palette.size());
        for (std::size_t i = 0; i < s.palette.size(); ++i)
            plte.entries[i] = {static_cast<std::uint8_t>(s.palette[i]), static_cast<std::uint8_t>(s.palette[i] >> 8),
                               static_cast<std::uint8_t>(s.palette[i] >> 16), 255};
        err = spng_set_plte(ctx, &plte);
    }
    if (!err && s.haveTrns) {
        spng_trns trns = s.trns;
        err = spng_set_trns(ctx, &trns);
    }
    std::vector<std::uint8_t> raw;
    for (const auto& row : s.rows) {
        if (s.depth == 16) {
            for (std::uint16_t v : row) {  // host order, as libspng takes it
                raw.push_back(static_cast<std::uint8_t>(v));
                raw.push_back(static_cast<std::uint8_t>(v >> 8));
            }
        } else if (s.depth == 8) {
            for (std::uint16_t v : row) raw.push_back(static_cast<std::uint8_t>(v));
        } else {
            const int perByte = 8 / s.depth;
            std::vector<std::uint8_t> packed((row.size() + perByte - 1) / perByte, 0);
            for (std::size_t i = 0; i < row.size(); ++i)
                packed[i / perByte] |= static_cast<std::uint8_t>(row[i] << (8 - s.depth * (i % perByte + 1)));
            raw.insert(raw.end(), packed.begin(), packed.end());
        }
    }
    if (!err) err = spng_encode_image(ctx, raw.data(), raw.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t len = 0;
    void* png = err ? nullptr : spng_get_png_buffer(ctx, &len, &err);
    spng_ctx_free(ctx);
    if (err) throw std::runtime_error(std::string("test PNG not made: ") + spng_strerror(err));
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(png), static_cast<std::uint8_t*>(png) + len);
    std::free(png);
    return out;
}

// The header and palette of a PNG as libspng reads them.
struct PngHeader {
    spng_ihdr ihdr{};
    std::vector<std::uint32_t> palette;  // 0x00BBGGRR
};

inline PngHeader ReadPngHeader(const std::vector<std::uint8_t>& png) {
    PngHeader h;
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.data(), png.size());
    int err = spng_get_ihdr(ctx, &h.ihdr);
    spng_plte plte{};
    if (!err && spng_get_plte(ctx, &plte) == 0)
        for (std::uint32_t i = 0; i < plte.n_entries; ++i)
            h.palette.push_back(plte.entries[i].red | plte.entries[i].green << 8 | plte.entries[i].blue << 16);
    spng_ctx_free(ctx);
    if (err) throw std::runtime_error(std::string("not a PNG: ") + spng_strerror(err));
    return h;
}

// Debian's Python with Pillow; the tests that edit files as an editor would
// need it (scripts/install-deps.sh installs python3-pil). The Windows tests
// run under Wine, where the Linux Python cannot be started.
#ifdef _WIN32
inline constexpr bool kHavePillow = false;
#else
inline constexpr bool kHavePillow = true;
#endif
inline constexpr const char* kNoPillow = "Pillow (Linux Python) cannot run beside the Windows tests under Wine";

inline ProgramRun RunPython(const std::string& script, std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"-c", script});
    return RunProgram("/usr/bin/python3", args, {}, std::chrono::seconds(60));
}

// Standard chunk layout: offset of the first chunk of this type, or npos.
inline std::size_t FindChunk(const std::vector<std::uint8_t>& png, const char* type) {
    std::size_t at = 8;
    while (at + 8 <= png.size()) {
        const std::uint32_t len = static_cast<std::uint32_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 |
                                  png[at + 3];
        if (std::string(png.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                        png.begin() + static_cast<std::ptrdiff_t>(at) + 8) == type)
            return at;
        at += 12 + static_cast<std::size_t>(len);
    }
    return std::string::npos;
}

}  // namespace hueloft::testing
