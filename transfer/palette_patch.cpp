#include "palette_patch.h"

#include <vector>

#include "image_files.h"
#include "pixel_codec.h"

namespace hueloft {

void PatchExtractedFile(Workspace& images, const RegionParameters& region, int entries,
                        const std::string& path) {
    const Image& scratch = images.scratch;
    if (!scratch.hasPixels()) {
        // Nothing to patch: the file holds the empty image.
        WriteImageFile(scratch, path);
        return;
    }
    // Colour table: the palette line, `entries` colours (a BMP fills its table
    // up to 256 with zeros, a PNG keeps just these). A position outside the
    // main picture reads as the invalid colour, whose channels are all 255.
    std::vector<Colour> table(static_cast<std::size_t>(entries), kBlack);
    for (int i = 0; i < entries; ++i)
        table[i] = images.mainPicture.pixel(std::int64_t{region.palX} + i, region.palY) & 0x00FFFFFFu;

    const std::int64_t w = scratch.width(), h = scratch.height();
    Image indexed = Image::Indexed(w, h, 8, std::move(table), false);
    for (std::int64_t y = 0; y < h; ++y) {
        // The red channel of each grey pixel is its index.
        const std::uint32_t* in = scratch.storage() == Image::Storage::Direct ? scratch.directRow(y) : nullptr;
        std::uint8_t* out = indexed.indexRow(y);
        for (std::int64_t x = 0; x < w; ++x)
            out[x] = static_cast<std::uint8_t>(in ? (in[x] >> 16) & 0xFF : scratch.pixel(x, y) & 0xFF);
    }
    WriteImageFile(indexed, path);
}

void PrepareIndexedImport(Workspace& images, const RegionParameters& region, int entries,
                          const std::string& path, const KeptPart& keep) {
    // The scratch image is replaced by the index image: once the file is known
    // to be readable its old pixels can go.
    Image file;
    ReadImageFile(file, path, [&] { images.scratch = Image(); }, keep);
    // The order matters for the added column: the 8-bit command widens after
    // the conversion, the 4-bit command before it.
    if (entries == 256) {
        file.setFormat(Format::Indexed8);
        if (file.width() % 2 != 0) file.setWidth(file.width() + 1);
    } else {
        if (file.width() % 2 != 0) file.setWidth(file.width() + 1);
        file.setFormat(Format::Indexed8);
    }

    const std::vector<Colour>& table = file.colourTable();
    for (int i = 0; i < entries; ++i) {
        Colour c = i < static_cast<int>(table.size()) ? table[i] : kBlack;
        images.mainPicture.setPixel(std::int64_t{region.palX} + i, region.palY, c);
    }

    // The index image: every pixel the grey of its index.
    const std::int64_t w = file.width(), h = file.height();
    Image indexImage = Image::Direct(w, h, 32, false, {}, false);  // every pixel is written below
    for (std::int64_t y = 0; y < h; ++y) {
        const std::uint8_t* in = file.indexRow(y);
        std::uint32_t* out = indexImage.directRow(y);
        for (std::int64_t x = 0; x < w; ++x) out[x] = Image::ColourToWord(GreyColour(in[x]));
    }
    images.scratch = std::move(indexImage);
}

}  // namespace hueloft
