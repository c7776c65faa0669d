/*
 * Joins TIM files on disk with the workspace's main and state pictures: reading and writing whole
 * files, describing them, placing them in the pictures and cutting regions out as TIMs. Every
 * TimError is turned into a Failure that starts with the file's display name. Writing builds all
 * the bytes in memory before the output file is created, and commits only after one write of them.
 * TimPicture turns a read TIM into an Image for viewing, choosing its layout by the TIM's mode.
 */
#include "tim_files.h"

#include <filesystem>

#include "byte_io.h"
#include "failure.h"

namespace hueloft {

namespace {

// The message reads "NAME: sentence", where NAME is what DisplayName gives for the path and
// whether it is being written.
Failure FileFailure(const std::string& path, bool forWriting, const std::string& why) {
    return Failure(DisplayName(path, forWriting) + ": " + why);
}

// Reads from offset 0 with words; only TimError becomes a Failure, and other exceptions pass
// through unchanged.
Tim ReadTimSource(ByteSource& source, const std::string& path) {
    try {
        return ReadTim(source, 0, true);
    } catch (const TimError& e) {
        throw FileFailure(path, false, e.what());
    }
}

std::string BaseName(const std::string& path) { return std::filesystem::u8path(path).filename().u8string(); }

}  // namespace

Tim ReadTimFile(const std::string& path) {
    const std::unique_ptr<ByteSource> file = OpenInput(path);
    return ReadTimSource(*file, path);
}

void WriteTimFile(const Tim& tim, const std::string& path) {
    MemorySink bytes;  // complete before the file is touched
    try {
        WriteTim(tim, bytes);
    } catch (const TimError& e) {
        throw FileFailure(path, true, e.what());
    }
    const std::unique_ptr<OutputFile> file = CreateOutput(path);
    file->write(bytes.bytes().data(), bytes.bytes().size());
    file->commit();
}

std::string DescribeTimFile(const std::string& path) {
    const std::unique_ptr<ByteSource> file = OpenInput(path);
    const Tim tim = ReadTimSource(*file, path);
    std::vector<std::string> quirks = TimQuirks(tim);
    // Bytes past the image block are not part of the TIM but are reported: a 2100-byte file
    // holding a 2060-byte TIM adds "40 bytes after the TIM".
    if (file->size() > tim.size()) quirks.push_back(std::to_string(file->size() - tim.size()) + " bytes after the TIM");
    std::string text = DescribeTim(tim);
    for (std::size_t i = 0; i < quirks.size(); ++i) text += (i == 0 ? "; quirks: " : ", ") + quirks[i];
    return text;
}

// The palette block is 16 words wide for 4-bit and 256 otherwise, one row per palette; with no
// palettes the shape has no palette block.
Tim TimShape(const TimRegion& r) {
    Tim shape;
    shape.mode = r.mode;
    shape.image = TimBlockAt(r.x, r.y, r.w, r.h, "image");
    if (r.palettes != 0)
        shape.palette = TimBlockAt(r.palX, r.palY, r.mode == TimMode::Index4 ? 16 : 256, r.palettes, "palette");
    return shape;
}

void WriteTimOfPair(const Workspace& images, Tim shape, const std::string& path) {
    CutTim(images.mainPicture, images.statePicture, shape);
    WriteTimFile(shape, path);
}

void WriteRegionTim(const Workspace& images, const TimRegion& region, const std::string& path) {
    Tim shape;
    // TimShape can throw TimError through TimBlockAt, and it is named by the output path, since
    // nothing has been read from any file.
    try {
        shape = TimShape(region);
    } catch (const TimError& e) {
        throw FileFailure(path, true, e.what());
    }
    WriteTimOfPair(images, std::move(shape), path);
}

// The file's mode must equal the put's mode. x and y replace the image position; the palette
// position is replaced only when one is given.
void PutTimAt(Workspace& images, const std::string& path, TimMode mode, std::int64_t x, std::int64_t y,
              const std::optional<PalettePosition>& palette, const BeforeBlock& before) {
    Tim tim = ReadTimFile(path);
    if (tim.mode != mode)
        throw FileFailure(path, false, "is " + TimModeDescription(tim.mode) + "; this put takes " + TimModeDescription(mode));
    if (palette && !tim.palette) throw FileFailure(path, false, "has no palette block for Use Palette");
    TimPlaceOverrides at{x, y, std::nullopt, std::nullopt};
    if (palette) {
        // Only the first row: the palette line is one row.
        tim.palette->h = 1;
        // Words lie row by row, so keeping the first w keeps exactly the first palette.
        tim.palette->words.resize(tim.palette->w);
        at.palX = palette->x;
        at.palY = palette->y;
    } else {
        // Without a palette position, only the image is placed.
        tim.palette.reset();
    }
    PlaceTim(images.mainPicture, images.statePicture, tim, at, before);
}

// Every file is read before any is placed, so a file that fails to read leaves the pictures
// unchanged.
std::vector<PlacedTim> PlaceTimFiles(Workspace& images, const std::vector<std::string>& paths,
                                     const TimPlaceOverrides& at, const BeforeBlock& before) {
    std::vector<Tim> tims;
    tims.reserve(paths.size());
    for (const std::string& path : paths) tims.push_back(ReadTimFile(path));
    std::vector<PlacedTim> placed;
    for (std::size_t i = 0; i < tims.size(); ++i) {
        const Tim& tim = tims[i];
        PlaceTim(images.mainPicture, images.statePicture, tim, at, before);
        PlacedTim record;
        record.path = paths[i];
        record.mode = tim.mode;
        // Positions are recorded as placed: the override when given, otherwise the block's own.
        record.image = {at.x.value_or(tim.image.x), at.y.value_or(tim.image.y), tim.image.w, tim.image.h};
        if (tim.palette)
            record.palette = TimArea{at.palX.value_or(tim.palette->x), at.palY.value_or(tim.palette->y),
                                     tim.palette->w, tim.palette->h};
        placed.push_back(std::move(record));
    }
    return placed;
}

// Searches from the last placed backward, so a later TIM covering an earlier one is the one named;
// an uncovered point gives an empty string.
std::string PlacedTimAt(const std::vector<PlacedTim>& placed, std::int64_t x, std::int64_t y) {
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        if (it->image.contains(x, y)) return BaseName(it->path);
        if (it->palette && it->palette->contains(x, y))
            return BaseName(it->path) + ", palette " + std::to_string(y - it->palette->y + 1);
    }
    return {};
}

Image TimPicture(const Tim& tim) {
    // Palettes only: one pixel per colour, one row per palette.
    if (tim.image.w == 0 && tim.palette) {
        // Palettes only: their colours, a row each.
        const TimBlock& rows = *tim.palette;
        Image picture = Image::Direct(rows.w, rows.h, 32, false, {}, false);
        for (std::int64_t r = 0; r < rows.h; ++r) {
            std::uint32_t* out = picture.directRow(r);
            for (std::int64_t x = 0; x < rows.w; ++x)
                out[x] = Image::ColourToWord(WordToColor(rows.words[static_cast<std::size_t>(r * rows.w + x)]).main);
        }
        return picture;
    }
    const TimBlock& block = tim.image;
    // In 24-bit mode a row of 30 words gives 20 pixels; a leftover word or two is not shown.
    const std::int64_t w = TimPixelWidth(tim.mode, block.w), h = block.h;
    auto word = [&](std::int64_t r, std::int64_t c) { return block.words[static_cast<std::size_t>(r * block.w + c)]; };
    // The index of pixel x in row r: the lowest bits of a word are its leftmost pixel.
    auto index = [&](std::int64_t r, std::int64_t x) -> std::uint8_t {
        if (tim.mode == TimMode::Index8) {
            // 8-bit pixel x lies in word x/2, odd x in the high byte; 4-bit pixel x is nibble x%4
            // of word x/4.
            const PixelWord v = word(r, x / 2);
            return static_cast<std::uint8_t>(x % 2 ? HighByte(v) : LowByte(v));
        }
        return static_cast<std::uint8_t>(SplitNibbles(word(r, x / 4))[static_cast<std::size_t>(x % 4)]);
    };

    if (tim.mode == TimMode::Index4 || tim.mode == TimMode::Index8) {
        if (tim.palette) {
            const std::size_t entries = tim.mode == TimMode::Index4 ? 16 : 256;
            std::vector<Colour> table(entries, kBlack);
            // Entries the palette does not reach stay black, and palette words past the table are
            // ignored.
            for (std::size_t i = 0; i < entries && i < tim.palette->w; ++i)
                table[i] = WordToColor(tim.palette->words[i]).main;
            Image picture = Image::Indexed(w, h, 8, std::move(table), false, false);
            for (std::int64_t r = 0; r < h; ++r) {
                std::uint8_t* out = picture.indexRow(r);
                for (std::int64_t x = 0; x < w; ++x) out[x] = index(r, x);
            }
            return picture;
        }
        // Without a palette the indices themselves are shown, as greys.
        Image picture = Image::Direct(w, h, 32, false, {}, false);
        for (std::int64_t r = 0; r < h; ++r) {
            std::uint32_t* out = picture.directRow(r);
            for (std::int64_t x = 0; x < w; ++x) out[x] = Image::ColourToWord(GreyColour(index(r, x)));
        }
        return picture;
    }

    Image picture = Image::Direct(w, h, 32, false, {}, false);
    for (std::int64_t r = 0; r < h; ++r) {
        std::uint32_t* out = picture.directRow(r);
        if (tim.mode == TimMode::Colour16) {
            for (std::int64_t x = 0; x < w; ++x) out[x] = Image::ColourToWord(WordToColor(word(r, x)).main);
        } else {
            // Each pixel pair takes three consecutive words, so pair p reads words 3p to 3p+2.
            for (std::int64_t pair = 0; pair < w / 2; ++pair) {
                const TrueColourPair ab = WordsToTrueColor(word(r, 3 * pair), word(r, 3 * pair + 1), word(r, 3 * pair + 2));
                out[2 * pair] = Image::ColourToWord(ab.a);
                out[2 * pair + 1] = Image::ColourToWord(ab.b);
            }
        }
    }
    return picture;
}

}  // namespace hueloft
