#include "palette_keep.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>

#include "failure.h"
#include "halftone.h"
#include "region_rows.h"

namespace hueloft {

namespace {

// Colours of a file's pixels as the comparison sees them: the table colour of
// an index, or the pixel's own.
class FileColours {
public:
    explicit FileColours(const Image& file) : file_(file), indexed_(file.storage() == Image::Storage::Indexed) {
        if (indexed_) {
            const auto& table = file.colourTable();
            for (int i = 0; i < 256; ++i) table_[i] = i < static_cast<int>(table.size()) ? table[i] & 0x00FFFFFFu : kBlack;
        }
    }
    bool indexed() const { return indexed_; }
    int index(std::int64_t x, std::int64_t y) const { return file_.indexRow(y)[x]; }
    Colour colour(std::int64_t x, std::int64_t y) const {
        return indexed_ ? table_[index(x, y)] : Image::WordToColour(file_.directRow(y)[x]) & 0x00FFFFFFu;
    }

private:
    const Image& file_;
    bool indexed_;
    Colour table_[256] = {};
};

// The 5-bit level an 8-bit channel value was widened from, by any of the
// widenings programs use: rounding (v * 255 / 31, ours), shifting (v << 3)
// and shifting with the top bits repeated (v << 3 | v >> 2); -1 for a value
// none of them gives. All three put level v in [8v, 8v + 7], so no value has
// two levels.
const std::array<int, 256>& WidenedLevels() {
    static const std::array<int, 256> levels = [] {
        std::array<int, 256> t;
        t.fill(-1);
        for (int v = 0; v < 32; ++v)
            for (int c : {LevelToChannel(v), v << 3, v << 3 | v >> 2}) t[static_cast<std::size_t>(c)] = v;
        return t;
    }();
    return levels;
}

// The 15-bit colour of a pixel colour by WidenedLevels, or -1.
int ColourLevels(Colour c) {
    const auto& levels = WidenedLevels();
    const int r = levels[c & 0xFF], g = levels[(c >> 8) & 0xFF], b = levels[(c >> 16) & 0xFF];
    return r < 0 || g < 0 || b < 0 ? -1 : r | g << 5 | b << 10;
}

// What a pixel's colour finds in the line: the first entry of its colour,
// and whether it met the line's colours exactly or the 15-bit colours of its
// words. -1: the line lacks it.
struct Match {
    int first = -1;
    bool exact = false;
};

// Where each colour stands first in the line, exactly and by 15 bits, and the
// first entry whose word is 0x0000.
class LineIndex {
public:
    explicit LineIndex(const PaletteLine& line) : line_(line) {
        const int n = static_cast<int>(line.colours.size());
        exactFirst_.resize(static_cast<std::size_t>(n));
        levelFirst_.resize(static_cast<std::size_t>(n));
        std::unordered_map<Colour, int> exact;
        std::unordered_map<int, int> level;
        int zeros = 0;
        for (int i = 0; i < n; ++i) {
            exactFirst_[i] = exact.emplace(line.colours[i], i).first->second;
            levelFirst_[i] = level.emplace(line.words[i] & 0x7FFF, i).first->second;
            repeats_ = repeats_ || exactFirst_[i] != i || levelFirst_[i] != i;
            if (line.words[i] == 0 && zeros++ == 0) zero_ = i;
        }
        repeats_ = repeats_ || zeros > 1;
        exact_ = std::move(exact);
        level_ = std::move(level);
    }
    int entries() const { return static_cast<int>(line_.colours.size()); }
    // Whether some colour (or the word 0x0000) stands at more than one entry.
    bool repeats() const { return repeats_; }

    // The colour as the line shows it takes that entry; a colour the line
    // does not show, the entry whose word holds its 5-bit levels. So an
    // unedited cut always finds the entries it was cut with, and a colour
    // widened another way finds its word.
    Match match(Colour colour) const {
        if (const auto at = exact_.find(colour); at != exact_.end()) return {at->second, true};
        const int levels = ColourLevels(colour);
        if (levels < 0) return {};
        if (const auto at = level_.find(levels); at != level_.end()) return {at->second, false};
        return {};
    }
    // Whether entry i holds the colour that found `m`.
    bool holds(int i, const Match& m) const {
        if (i < 0 || i >= entries()) return false;
        return (m.exact ? exactFirst_ : levelFirst_)[static_cast<std::size_t>(i)] == m.first;
    }
    bool zero(int i) const { return i >= 0 && i < entries() && line_.words[static_cast<std::size_t>(i)] == 0; }
    int firstZero() const { return zero_; }

private:
    const PaletteLine& line_;
    std::unordered_map<Colour, int> exact_;
    std::unordered_map<int, int> level_;
    std::vector<int> exactFirst_, levelFirst_;  // the first entry of entry i's colour
    int zero_ = -1;
    bool repeats_ = false;
};

// The indices the pair holds where the file's pixels land, a row at a time;
// -1 outside the pair.
class HeldIndices {
public:
    explicit HeldIndices(const std::optional<PutPlace>& place) : place_(place) {}
    bool known() const { return place_.has_value(); }
    const int* readRow(std::int64_t y, std::int64_t width) {
        const PutPlace& p = *place_;
        const Image& main = p.images->mainPicture;
        const int per = p.indicesPerWord;
        const std::int64_t words = (width + per - 1) / per;
        row_.assign(static_cast<std::size_t>(words * per), -1);
        if (p.y + y < 0 || p.y + y >= main.height()) return row_.data();
        ReadRegionWords(main, p.images->statePicture, p.x, p.y + y, words, words_);
        // Only the words inside the pair hold indices.
        const std::int64_t from = std::max<std::int64_t>(0, -p.x), to = std::min(words, main.width() - p.x);
        for (std::int64_t c = from; c < to; ++c) {
            const unsigned word = words_[static_cast<std::size_t>(c)];
            int* out = &row_[static_cast<std::size_t>(c * per)];
            if (per == 2) {
                out[0] = static_cast<int>(word & 0xFF);
                out[1] = static_cast<int>(word >> 8);
            } else {
                for (int k = 0; k < 4; ++k) out[k] = static_cast<int>((word >> (4 * k)) & 15);
            }
        }
        return row_.data();
    }

private:
    std::optional<PutPlace> place_;
    std::vector<PixelWord> words_;
    std::vector<int> row_;
};

// A pixel's entry: the index the pair holds there when that entry has the
// pixel's colour, else its own index in an indexed file when that one has
// it, else the first entry of the colour. So a re-save that renumbers
// duplicates comes back as it was cut. Transparent pixels go likewise among
// the entries whose word is 0x0000. `Fallback` is all but the first step,
// which depends on the pixel's place and not only on its colour.
int Fallback(const LineIndex& index, const Match& m, bool transparent, int own) {
    if (transparent) return index.zero(own) ? own : index.firstZero();
    if (m.first < 0) return -1;
    return index.holds(own, m) ? own : m.first;
}
bool HeldFits(const LineIndex& index, const Match& m, bool transparent, int held) {
    return transparent ? index.zero(held) : m.first >= 0 && index.holds(held, m);
}

// A colour's match and its entry but for the pair's index.
struct Found {
    Match match;
    int entry = -1;
};

// Visits every pixel with its line entry, row by row, until `visit` returns
// false. Indexed files look up each of their table entries once; direct ones
// each run of one colour. The pair's indices are read only when the line
// holds a colour twice, the only case where they can change an entry.
template <typename Visit>
void ForEachEntry(const Image& file, const PaletteLine& line, const std::optional<PutPlace>& place, Visit&& visit) {
    const FileColours colours(file);
    const LineIndex index(line);
    HeldIndices held(index.repeats() ? place : std::nullopt);
    const bool anyClear = file.hasTransparency();
    const std::int64_t w = file.width(), h = file.hasPixels() ? file.height() : 0;
    Found byIndex[2][256];
    bool known[2][256] = {};
    Colour last = kInvalidColour;
    Found lastFound, clearFound;
    clearFound.entry = Fallback(index, {}, true, -1);
    for (std::int64_t y = 0; y < h; ++y) {
        const int* heldRow = held.known() ? held.readRow(y, w) : nullptr;
        const std::uint8_t* indexRow = colours.indexed() ? file.indexRow(y) : nullptr;
        for (std::int64_t x = 0; x < w; ++x) {
            const bool clear = anyClear && file.isTransparent(x, y);
            const Found* found;
            if (indexRow) {
                const int own = indexRow[x];
                Found& f = byIndex[clear][own];
                if (!known[clear][own]) {
                    f.match = index.match(colours.colour(x, y));
                    f.entry = Fallback(index, f.match, clear, own);
                    known[clear][own] = true;
                }
                found = &f;
            } else if (clear) {
                found = &clearFound;
            } else {
                // Neighbouring pixels often share a colour.
                const Colour c = colours.colour(x, y);
                if (c != last) {
                    last = c;
                    lastFound.match = index.match(c);
                    lastFound.entry = Fallback(index, lastFound.match, false, -1);
                }
                found = &lastFound;
            }
            int entry = found->entry;
            if (heldRow && heldRow[x] != entry && HeldFits(index, found->match, clear, heldRow[x])) entry = heldRow[x];
            if (!visit(x, y, entry)) return;
        }
    }
}

// The line entry nearest to white (least squared distance, ties to the
// lowest), which an added column takes, as it takes the nearest white entry
// of the file's table in a put that writes the file's palette.
int NearestWhite(const PaletteLine& line) {
    int best = 0;
    long bestD = -1;
    for (std::size_t i = 0; i < line.colours.size(); ++i) {
        const Colour c = line.colours[i];
        const long r = 255 - static_cast<long>(c & 0xFF), g = 255 - static_cast<long>((c >> 8) & 0xFF),
                   b = 255 - static_cast<long>((c >> 16) & 0xFF);
        const long d = r * r + g * g + b * b;
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

}  // namespace

std::string ColourText(Colour colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned>(colour & 0xFF),
                  static_cast<unsigned>((colour >> 8) & 0xFF), static_cast<unsigned>((colour >> 16) & 0xFF));
    return text;
}

PaletteLine ReadPaletteLine(const Workspace& images, std::int64_t x, std::int64_t y, int entries) {
    PaletteLine line;
    line.colours.resize(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) line.colours[i] = images.mainPicture.pixel(x + i, y) & 0x00FFFFFFu;
    ReadRegionWords(images.mainPicture, images.statePicture, x, y, entries, line.words);
    return line;
}

PaletteComparison ComparePalette(const Image& file, const PaletteLine& line) {
    PaletteComparison result;
    result.indexed = file.isIndexed8();
    const int entries = static_cast<int>(line.colours.size());
    result.equal = true;
    for (int i = 0; i < entries && result.equal; ++i) {
        Colour c;
        if (result.indexed) {
            const auto& table = file.colourTable();
            c = i < static_cast<int>(table.size()) ? table[i] & 0x00FFFFFFu : kBlack;
        } else {
            c = HalftonePalette()[static_cast<std::size_t>(i)];
        }
        result.equal = c == line.colours[i];
    }
    const FileColours colours(file);
    ForEachEntry(file, line, std::nullopt, [&](std::int64_t x, std::int64_t y, int entry) {
        if (entry >= 0) return true;
        result.missing = MissingColour{x, y, colours.colour(x, y), file.isTransparent(x, y)};
        return false;
    });
    return result;
}

std::string MissingColourMessage(const std::string& name, const MissingColour& missing) {
    const std::string pixel = "pixel " + std::to_string(missing.x) + ", " + std::to_string(missing.y);
    if (missing.transparent)
        return name + ": " + pixel + " is transparent and the palette line has no entry whose word is $0000; "
                                     "nothing put";
    return name + ": the colour " + ColourText(missing.colour) + " of " + pixel +
           " is not in the palette line; nothing put";
}

Image KeepLineIndexImage(const Image& file, const PaletteLine& line, const std::string& name,
                         const std::optional<PutPlace>& place) {
    const std::int64_t w = file.hasPixels() ? file.width() : 0, h = file.hasPixels() ? file.height() : 0;
    // An odd width takes one more column, as the put that writes the file's
    // palette adds it.
    const std::int64_t width = w % 2 ? w + 1 : w;
    Image indices = Image::Direct(width, h, 32, false, {}, false);
    const FileColours colours(file);
    ForEachEntry(file, line, place, [&](std::int64_t x, std::int64_t y, int entry) {
        if (entry < 0)
            throw Failure(MissingColourMessage(name, {x, y, colours.colour(x, y), file.isTransparent(x, y)}));
        indices.directRow(y)[x] = Image::ColourToWord(GreyColour(entry));
        return true;
    });
    if (width != w) {
        const std::uint32_t pad = Image::ColourToWord(GreyColour(NearestWhite(line)));
        for (std::int64_t y = 0; y < h; ++y) indices.directRow(y)[w] = pad;
    }
    return indices;
}

}  // namespace hueloft
