#include "palette_keep.h"

#include <algorithm>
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

// Where each colour stands first in the line, and the first entry whose word
// is 0x0000.
class LineIndex {
public:
    explicit LineIndex(const PaletteLine& line) : line_(line) {
        for (std::size_t i = 0; i < line.colours.size(); ++i) {
            first_.emplace(line.colours[i], static_cast<int>(i));
            if (zero_ < 0 && line.words[i] == 0) zero_ = static_cast<int>(i);
        }
    }
    // The entry for a pixel of this colour whose own index (in an indexed
    // file) is `own`, or -1 when the line lacks it.
    int find(Colour colour, bool transparent, int own) const {
        const int n = static_cast<int>(line_.colours.size());
        if (transparent) {
            if (own >= 0 && own < n && line_.words[own] == 0) return own;
            return zero_;
        }
        if (own >= 0 && own < n && line_.colours[own] == colour) return own;
        const auto at = first_.find(colour);
        return at == first_.end() ? -1 : at->second;
    }

private:
    const PaletteLine& line_;
    std::unordered_map<Colour, int> first_;
    int zero_ = -1;
};

// Visits every pixel with its line entry, row by row, until `visit` returns
// false. Indexed files look up each of their table entries once.
template <typename Visit>
void ForEachEntry(const Image& file, const PaletteLine& line, Visit&& visit) {
    const FileColours colours(file);
    const LineIndex index(line);
    const std::int64_t w = file.width(), h = file.hasPixels() ? file.height() : 0;
    if (colours.indexed()) {
        int entryOf[2][256];
        bool known[2][256] = {};
        for (std::int64_t y = 0; y < h; ++y)
            for (std::int64_t x = 0; x < w; ++x) {
                const int own = colours.index(x, y);
                const bool clear = file.isTransparent(x, y);
                if (!known[clear][own]) {
                    entryOf[clear][own] = index.find(colours.colour(x, y), clear, own);
                    known[clear][own] = true;
                }
                if (!visit(x, y, entryOf[clear][own])) return;
            }
        return;
    }
    Colour last = kInvalidColour;
    int lastEntry = -1;
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const bool clear = file.isTransparent(x, y);
            int entry;
            if (clear) {
                entry = index.find(0, true, -1);
            } else {
                // Neighbouring pixels often share a colour.
                const Colour c = colours.colour(x, y);
                if (c != last) {
                    last = c;
                    lastEntry = index.find(c, false, -1);
                }
                entry = lastEntry;
            }
            if (!visit(x, y, entry)) return;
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
    ForEachEntry(file, line, [&](std::int64_t x, std::int64_t y, int entry) {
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

Image KeepLineIndexImage(const Image& file, const PaletteLine& line, const std::string& name) {
    const std::int64_t w = file.hasPixels() ? file.width() : 0, h = file.hasPixels() ? file.height() : 0;
    // An odd width takes one more column, as the put that writes the file's
    // palette adds it.
    const std::int64_t width = w % 2 ? w + 1 : w;
    Image indices = Image::Direct(width, h, 32, false, {}, false);
    const FileColours colours(file);
    ForEachEntry(file, line, [&](std::int64_t x, std::int64_t y, int entry) {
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
