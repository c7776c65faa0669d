#include "palette_patch.h"

#include <utility>
#include <vector>

#include "failure.h"
#include "image_files.h"
#include "pixel_codec.h"

namespace hueloft {

void PatchExtractedFile(Workspace& images, const RegionParameters& region, int entries,
                        const std::string& path, bool alpha) {
    const Image& scratch = images.scratch;
    if (!scratch.hasPixels()) {
        // Nothing to patch: the file holds the empty image.
        WriteImageFile(scratch, path);
        return;
    }
    // Colour table: the palette line, `entries` colours (a BMP fills its table
    // up to 256 with zeros, a PNG keeps just these). A position outside the
    // main picture reads as the invalid colour, whose channels are all 255.
    const PaletteLine line = ReadPaletteLine(images, region.palX, region.palY, entries);
    const std::int64_t w = scratch.width(), h = scratch.height();
    Image indexed = Image::Indexed(w, h, 8, line.colours, false);
    if (alpha) {
        std::vector<bool> clear(static_cast<std::size_t>(entries));
        for (int i = 0; i < entries; ++i) clear[i] = line.words[i] == 0;
        indexed.setTransparentEntries(std::move(clear));
    }
    for (std::int64_t y = 0; y < h; ++y) {
        // The red channel of each grey pixel is its index.
        const std::uint32_t* in = scratch.storage() == Image::Storage::Direct ? scratch.directRow(y) : nullptr;
        std::uint8_t* out = indexed.indexRow(y);
        for (std::int64_t x = 0; x < w; ++x)
            out[x] = static_cast<std::uint8_t>(in ? (in[x] >> 16) & 0xFF : scratch.pixel(x, y) & 0xFF);
    }
    WriteImageFile(indexed, path);
}

IndexedImport PrepareIndexedImport(Image file, const PaletteLine& line, const std::string& name) {
    const int entries = static_cast<int>(line.colours.size());
    const bool indexed = file.isIndexed8();
    // The order matters for the added column: the 8-bit command widens after
    // the conversion, the 4-bit command before it.
    if (entries == 256) {
        file.setFormat(Format::Indexed8);
        if (file.width() % 2 != 0) file.setWidth(file.width() + 1);
    } else {
        if (file.width() % 2 != 0) file.setWidth(file.width() + 1);
        file.setFormat(Format::Indexed8);
    }

    IndexedImport result;
    const std::vector<Colour>& table = file.colourTable();
    for (int i = 0; i < entries; ++i) result.lineColours.push_back(i < static_cast<int>(table.size()) ? table[i] : kBlack);

    // Transparent pixels of a file without indices of its own go to the first
    // entry whose word will be 0x0000 once its colour is in the line (the
    // state bit there stays as it is).
    int zero = -1;
    for (int i = 0; i < entries && zero < 0; ++i)
        if (ColorToWord(result.lineColours[i], (line.words[i] & 0x8000) ? kWhite : kBlack) == 0) zero = i;

    // The index image: every pixel the grey of its index.
    const std::int64_t w = file.width(), h = file.height();
    Image indexImage = Image::Direct(w, h, 32, false, {}, false);  // every pixel is written below
    for (std::int64_t y = 0; y < h; ++y) {
        const std::uint8_t* in = std::as_const(file).indexRow(y);
        std::uint32_t* out = indexImage.directRow(y);
        for (std::int64_t x = 0; x < w; ++x) {
            int index = in[x];
            if (!indexed && file.isTransparent(x, y)) {
                if (zero < 0) throw Failure(MissingColourMessage(name, {x, y, kBlack, true}));
                index = zero;
            }
            out[x] = Image::ColourToWord(GreyColour(index));
        }
    }
    result.indexImage = std::move(indexImage);
    return result;
}

}  // namespace hueloft
