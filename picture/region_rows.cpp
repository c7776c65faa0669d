/*
 * Row-at-a-time reads and writes on the main and state picture pair and on single images, meant to
 * give what per-pixel access through pixel(), setPixel(), ColorToWord and WordToColor gives. Each
 * function first checks whether its images are in direct storage; if not, it takes that per-pixel
 * path for every column. Otherwise it clips the row to each image with Inside, prefills or skips
 * the columns outside, and converts the stored 32-bit words directly, using the shared WordTables
 * for the 5-bit levels.
 */
#include "region_rows.h"

#include <algorithm>

#include "word_tables.h"

namespace hueloft {

namespace {

// The shared tables, built on the first call to PixelWordTables and reused by every row after.
const WordTables& T() { return PixelWordTables(); }

// Columns c in [lo, hi) of a row starting at x0 lie inside the image; none when y is outside.
struct Span {
    // An empty span (lo == hi) means no column of the row touches the image, so callers test hi >
    // lo before taking a row pointer.
    std::int64_t lo = 0, hi = 0;
};

// Clips a row to the image. For example, with x0 = -3, count = 10 and a width of 5: lo = 3 and hi
// = min(10, 8) = 8, so columns 3 to 7 map to image x 0 to 4.
Span Inside(const Image& image, std::int64_t x0, std::int64_t y, std::int64_t count) {
    // No pixels, a row above or below the image, or a count of zero or less all give the empty
    // span.
    if (!image.hasPixels() || y < 0 || y >= image.height() || count <= 0) return {};
    std::int64_t lo = std::max<std::int64_t>(0, -x0);
    std::int64_t hi = std::min<std::int64_t>(count, image.width() - x0);
    if (hi <= lo) return {};
    return {lo, hi};
}

// Only direct storage holds the 32-bit words that directRow exposes; indexed images must go
// through pixel() and setPixel().
bool Fast(const Image& image) { return image.storage() == Image::Storage::Direct; }

}  // namespace

void ReadRegionWords(const Image& main, const Image& state, std::int64_t x0, std::int64_t y, std::int64_t count,
                     std::vector<PixelWord>& out) {
    // A negative count gives an empty output instead of a huge resize.
    out.resize(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    // The fast path needs both pictures direct; if either is not, every column goes through the
    // per-pixel conversion.
    if (!Fast(main) || !Fast(state)) {
        for (std::int64_t c = 0; c < count; ++c) out[c] = ColorToWord(main.pixel(x0 + c, y), state.pixel(x0 + c, y));
        return;
    }
    const WordTables& t = T();
    // Outside the main picture the invalid colour gives levels 31, 31, 31.
    std::fill(out.begin(), out.end(), PixelWord{0x7FFF});
    // Main and state are clipped separately because the two pictures may differ in size; a column
    // inside only one of them still gets that picture's part.
    Span m = Inside(main, x0, y, count);
    if (m.hi > m.lo) {
        // The pointer is offset by x0, but only indices from m.lo to m.hi are used, and those are
        // the columns inside the row.
        const std::uint32_t* row = main.directRow(y) + x0;
        // MainPart gives the 15-bit colour without the state bit, which the state loop below ORs
        // in.
        for (std::int64_t c = m.lo; c < m.hi; ++c) out[c] = MainPart(t, row[c]);
    }
    // Inside the state picture any colour but black sets the bit; outside it stays clear.
    Span s = Inside(state, x0, y, count);
    if (s.hi > s.lo) {
        const std::uint32_t* row = state.directRow(y) + x0;
        for (std::int64_t c = s.lo; c < s.hi; ++c) out[c] = static_cast<PixelWord>(out[c] | StatePart(row[c]));
    }
}

void ReadQuantisedRow(const Image& main, std::int64_t x0, std::int64_t y, std::int64_t count,
                      std::vector<Colour>& out) {
    out.resize(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    if (!Fast(main)) {
        // Quantise15 on each pixel, so outside positions get whatever the invalid colour quantises
        // to.
        for (std::int64_t c = 0; c < count; ++c) out[c] = Quantise15(main.pixel(x0 + c, y));
        return;
    }
    const WordTables& t = T();
    std::fill(out.begin(), out.end(), kWhite);  // the invalid colour quantises to white
    Span m = Inside(main, x0, y, count);
    if (m.hi <= m.lo) return;
    const std::uint32_t* row = main.directRow(y) + x0;
    // The stored word is narrowed to 5-bit levels and widened back through mainWord, so each
    // colour is exactly what its three levels expand to.
    for (std::int64_t c = m.lo; c < m.hi; ++c) out[c] = Image::WordToColour(t.mainWord[MainPart(t, row[c])]);
}

void WriteRegionWords(Image& main, Image& state, std::int64_t x0, std::int64_t y, const PixelWord* words,
                      std::int64_t count) {
    // Per-pixel path: setPixel is left to handle positions outside the image.
    if (!Fast(main) || !Fast(state)) {
        for (std::int64_t c = 0; c < count; ++c) {
            ColourPair colours = WordToColor(words[c]);
            main.setPixel(x0 + c, y, colours.main);
            state.setPixel(x0 + c, y, colours.state);
        }
        return;
    }
    const WordTables& t = T();
    // Columns outside either picture are skipped, so writes there have no effect on that picture.
    Span m = Inside(main, x0, y, count);
    if (m.hi > m.lo) {
        std::uint32_t* row = main.directRow(y) + x0;
        // StoredMain looks up the low 15 bits; the state bit in bit 15 is ignored here.
        for (std::int64_t c = m.lo; c < m.hi; ++c) row[c] = StoredMain(t, words[c]);
    }
    Span s = Inside(state, x0, y, count);
    if (s.hi > s.lo) {
        std::uint32_t* row = state.directRow(y) + x0;
        // StoredState gives 0x00FFFFFF where bit 15 is set and 0 where it is clear.
        for (std::int64_t c = s.lo; c < s.hi; ++c) row[c] = StoredState(words[c]);
    }
}

void WriteColourRow(Image& image, std::int64_t x0, std::int64_t y, const Colour* colours, std::int64_t count) {
    if (!Fast(image)) {
        for (std::int64_t c = 0; c < count; ++c) image.setPixel(x0 + c, y, colours[c]);
        return;
    }
    Span span = Inside(image, x0, y, count);
    if (span.hi <= span.lo) return;
    std::uint32_t* row = image.directRow(y) + x0;
    for (std::int64_t c = span.lo; c < span.hi; ++c) {
        // The invalid colour is stored as black, and the top byte is masked off before the colour
        // becomes a word.
        Colour colour = colours[c] == kInvalidColour ? kBlack : colours[c];
        row[c] = Image::ColourToWord(colour & 0x00FFFFFFu);
    }
}

void ReadColourRow(const Image& image, std::int64_t y, std::int64_t count, std::vector<Colour>& out) {
    out.resize(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    // The fast path reads columns 0 to count - 1 directly, so it is taken only when the row exists
    // and count does not exceed the width; otherwise pixel() handles out-of-range positions. A
    // negative count runs neither loop.
    if (!Fast(image) || y < 0 || y >= image.height() || count > image.width()) {
        for (std::int64_t c = 0; c < count; ++c) out[c] = image.pixel(c, y);
        return;
    }
    const std::uint32_t* row = image.directRow(y);
    for (std::int64_t c = 0; c < count; ++c) out[c] = Image::WordToColour(row[c]);
}

}  // namespace hueloft
