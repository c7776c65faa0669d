// Makes the PNG fuzz target's starting corpus in fuzz/png_corpus: one small
// file of every colour type and depth, some interlaced, written by libspng.
// (pillow-palette-text-trns.png beside them was written by Pillow with text,
// zipped text, transparency and resolution chunks.)
//
//   g++ -O1 fuzz/make_png_corpus.cpp -lspng -o /tmp/make_png_corpus && /tmp/make_png_corpus fuzz/png_corpus

#include <spng.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Encodes one w by h picture of the given PNG colour type and bit depth into memory and writes it
// to dir/name, returning false if encoding, opening or writing fails. Colour type 2 has three
// channels, 4 two, 6 four, and grey (0) and palette (3) one.
static bool Make(const std::string& dir, const char* name, int w, int h, int colourType, int depth, bool interlaced) {
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    // Bytes per packed row, rounded up to whole bytes: rgb16-interlaced.png is 9 * 3 * 16 = 432
    // bits, so 54 bytes; grey1-interlaced.png is 7 bits, so (7 + 7) / 8 = 1 byte.
    const std::size_t row = (static_cast<std::size_t>(w) * channels * depth + 7) / 8;
    std::vector<std::uint8_t> raw(row * h);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i * 37 + i / 7 * 11);
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = w;
    ihdr.height = h;
    ihdr.bit_depth = static_cast<std::uint8_t>(depth);
    ihdr.color_type = static_cast<std::uint8_t>(colourType);
    ihdr.interlace_method = interlaced ? 1 : 0;
    spng_set_ihdr(ctx, &ihdr);
    if (colourType == 3) {
        spng_plte plte{};
        // One entry for each value a packed index can hold (depth 2 gives 4), so the arbitrary
        // pixel bytes can never name a missing colour.
        plte.n_entries = 1u << depth;
        for (unsigned i = 0; i < plte.n_entries; ++i)
            plte.entries[i] = {static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i * 7), 255};
        spng_set_plte(ctx, &plte);
    }
    int err = spng_encode_image(ctx, raw.data(), raw.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t len = 0;
    // The buffer is only asked for when encoding succeeded; it belongs to the caller, so it
    // outlives the freed context and is released with free after writing.
    void* png = err ? nullptr : spng_get_png_buffer(ctx, &len, &err);
    spng_ctx_free(ctx);
    if (!png) return false;
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    // Success needs the file opened and every one of the len bytes written.
    const bool ok = f && std::fwrite(png, 1, len, f) == len;
    if (f) std::fclose(f);
    std::free(png);
    return ok;
}

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    // Arguments are name, width, height, colour type, depth and interlacing; the && chain stops at
    // the first failure, leaving later files unwritten.
    const bool ok = Make(dir, "grey1-interlaced.png", 7, 5, 0, 1, true) && Make(dir, "grey4.png", 9, 3, 0, 4, false) &&
                    Make(dir, "grey8.png", 8, 8, 0, 8, false) && Make(dir, "grey16.png", 5, 4, 0, 16, false) &&
                    Make(dir, "rgb8.png", 6, 5, 2, 8, false) && Make(dir, "rgb16-interlaced.png", 9, 9, 2, 16, true) &&
                    Make(dir, "palette1.png", 11, 3, 3, 1, false) &&
                    Make(dir, "palette2-interlaced.png", 10, 9, 3, 2, true) &&
                    Make(dir, "palette4.png", 13, 4, 3, 4, false) && Make(dir, "palette8.png", 16, 16, 3, 8, false) &&
                    Make(dir, "grey-alpha8.png", 5, 5, 4, 8, false) &&
                    Make(dir, "grey-alpha16-interlaced.png", 4, 7, 4, 16, true) &&
                    Make(dir, "rgba8.png", 4, 4, 6, 8, false) && Make(dir, "rgba16.png", 3, 3, 6, 16, false);
    if (!ok) std::fprintf(stderr, "make_png_corpus: could not write the corpus\n");
    return ok ? 0 : 1;
}
