#include "transfer_commands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "file_kind.h"
#include "palette_files.h"
#include "palette_patch.h"
#include "pixel_codec.h"
#include "region_rows.h"
#include "tim_files.h"

namespace hueloft {

namespace {

// Region sizes and offsets in 64 bits: a 32-bit W doubled or quadrupled, or a
// coordinate plus a column, must not wrap.
using Pos = std::int64_t;

// The top-left part of a put's file whose pixels can land in the pair: every
// `pixels` pixels from the left make `words` words from X on, and row r lands
// on row Y + r. What lies past the pictures' right and bottom edges never
// lands, so it is not read.
KeptPart Landing(const Workspace& images, const RegionParameters& p, Pos pixels, Pos words) {
    const Image& main = images.mainPicture;
    const Image& state = images.statePicture;
    const Pos width = std::max(main.width(), state.width()), height = std::max(main.height(), state.height());
    const Pos wordsIn = std::max<Pos>(0, width - p.imgX);
    return {(wordsIn + words - 1) / words * pixels, std::max<Pos>(0, height - p.imgY)};
}

TimMode IndexedMode(int indicesPerWord) { return indicesPerWord == 2 ? TimMode::Index8 : TimMode::Index4; }

// The save dialog of an image get. A ".tim" name is answered here, with the
// region's words straight from the pair (and with Use Palette one row of the
// palette line); for any other the caller writes the file (true).
bool ChooseGetFile(CommandEnv& env, const RegionParameters& p, TimMode mode) {
    if (!env.saveFile.execute()) return false;
    const std::string path = env.saveFile.fileName();
    if (!IsTimFileName(path)) return true;
    WriteRegionTim(env.images, {mode, p.imgX, p.imgY, p.w, p.h, env.fields.usePalette() ? 1 : 0, p.palX, p.palY},
                   path);
    return false;
}

// The open dialog of an image put. A ".tim" name is answered here: its image
// block goes into the pair at X, Y as words (and with Use Palette its first
// palette row into the palette line); for any other the caller reads the file
// (true).
bool ChoosePutFile(CommandEnv& env, const RegionParameters& p, TimMode mode) {
    if (!env.openFile.execute()) return false;
    const std::string path = env.openFile.fileName();
    if (!IsTimFileName(path)) return true;
    std::optional<PalettePosition> palette;
    if (env.fields.usePalette()) palette = PalettePosition{p.palX, p.palY};
    PutTimAt(env.images, path, mode, p.imgX, p.imgY, palette);
    return false;
}

void ExtractIndexed(CommandEnv& env, int indicesPerWord) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& main = env.images.mainPicture;
    Image& state = env.images.statePicture;
    Image& scratch = env.images.scratch;
    scratch.setSize(Pos{p.w} * indicesPerWord, p.h);
    std::vector<PixelWord> words;
    std::vector<Colour> greys;
    const bool direct = scratch.storage() == Image::Storage::Direct;
    for (Pos r = 0; r < p.h; ++r) {
        ReadRegionWords(main, state, p.imgX, p.imgY + r, p.w, words);
        if (direct && !words.empty()) {
            // A grey pixel's stored word is its value in all three bytes.
            std::uint32_t* out = scratch.directRow(r);
            if (indicesPerWord == 2) {
                for (std::size_t c = 0; c < words.size(); ++c) {
                    out[2 * c] = static_cast<std::uint32_t>(LowByte(words[c])) * 0x010101u;
                    out[2 * c + 1] = static_cast<std::uint32_t>(HighByte(words[c])) * 0x010101u;
                }
            } else {
                for (std::size_t c = 0; c < words.size(); ++c)
                    for (int k = 0; k < 4; ++k) out[4 * c + k] = ((words[c] >> (4 * k)) & 15u) * 0x010101u;
            }
            continue;
        }
        greys.resize(words.size() * static_cast<std::size_t>(indicesPerWord));
        for (std::size_t c = 0; c < words.size(); ++c) {
            PixelWord word = words[c];
            if (indicesPerWord == 2) {
                // The lowest bits of the word land in the leftmost pixel.
                greys[2 * c] = GreyColour(LowByte(word));
                greys[2 * c + 1] = GreyColour(HighByte(word));
            } else {
                Nibbles n = SplitNibbles(word);
                for (int k = 0; k < 4; ++k) greys[4 * c + k] = GreyColour(n[k]);
            }
        }
        WriteColourRow(scratch, 0, r, greys.data(), static_cast<Pos>(greys.size()));
    }
    const int entries = indicesPerWord == 2 ? 256 : 16;
    const bool write = ChooseGetFile(env, p, IndexedMode(indicesPerWord));
    if (env.fields.usePalette()) {
        // The indexed file is made in memory and written once, so a failure
        // never leaves a half-patched file behind.
        if (!write) return;
        PatchExtractedFile(env.images, p, entries, env.saveFile.fileName());
    } else if (write) {
        WriteImageFile(scratch, env.saveFile.fileName());
    }
    scratch.setFormat(Format::Working);
}

void ImportIndexed(CommandEnv& env, int indicesPerWord) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& scratch = env.images.scratch;
    if (!ChoosePutFile(env, p, IndexedMode(indicesPerWord))) return;
    if (env.fields.usePalette()) {
        // The palette step reads the chosen file itself, keeping its indices; a
        // load into the working format first would be thrown away.
        PrepareIndexedImport(env.images, p, indicesPerWord == 2 ? 256 : 16, env.openFile.fileName(),
                             Landing(env.images, p, indicesPerWord, 1));
    } else {
        LoadScratchImage(scratch, env.openFile.fileName(), Landing(env.images, p, indicesPerWord, 1));
    }

    Image& main = env.images.mainPicture;
    Image& state = env.images.statePicture;
    std::vector<Colour> pixels;
    std::vector<PixelWord> words;
    const bool direct = scratch.storage() == Image::Storage::Direct;
    for (Pos r = 0; r < scratch.height(); ++r) {
        const Pos count = scratch.width() / indicesPerWord;  // pixels past the last whole group are ignored
        // Red channels: straight from the stored words (0x00RRGGBB) where it can.
        const std::uint32_t* stored = direct ? std::as_const(scratch).directRow(r) : nullptr;
        if (!direct) ReadColourRow(scratch, r, count * indicesPerWord, pixels);
        auto red = [&](Pos x) { return static_cast<int>(direct ? (stored[x] >> 16) & 0xFF : pixels[x] & 0xFF); };
        words.resize(static_cast<std::size_t>(count));
        for (Pos c = 0; c < count; ++c) {
            if (indicesPerWord == 2) {
                words[c] = WordFromBytes(red(2 * c), red(2 * c + 1));
            } else {
                Nibbles n;
                for (int k = 0; k < 4; ++k) {
                    int v = red(4 * c + k);
                    n[k] = v > 15 ? 0 : v;
                }
                words[c] = JoinNibbles(n);
            }
        }
        WriteRegionWords(main, state, p.imgX, p.imgY + r, words.data(), count);
    }
}

void ExtractPalette(CommandEnv& env, int entries) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& main = env.images.mainPicture;
    Image& scratch = env.images.scratch;
    scratch.setSize(256, 1);
    for (Pos i = 0; i < entries; ++i) scratch.setPixel(i, 0, main.pixel(p.palX + i, p.palY));
    for (Pos i = entries; i < 256; ++i) scratch.setPixel(i, 0, kBlack);
    if (!env.saveFile.execute()) return;
    const std::string path = env.saveFile.fileName();
    if (IsPaletteFileName(path)) {
        // A palette file holds just the line's colours, as the palette image
        // shows them (black beyond the main picture's edge).
        std::vector<Colour> colours(static_cast<std::size_t>(entries));
        for (Pos i = 0; i < entries; ++i) colours[i] = scratch.pixel(i, 0);
        WritePaletteFile(path, colours);
    } else {
        WriteImageFile(scratch, path);
    }
}

void PutPalette(CommandEnv& env, int entries) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& scratch = env.images.scratch;
    if (!env.openFile.execute()) return;
    const std::string path = env.openFile.fileName();
    Pos count = entries;
    if (IsPaletteFileName(path)) {
        // Only the colours the file holds reach the line; the scratch image
        // becomes the palette image of them.
        const std::vector<Colour> colours = ReadPaletteFile(path);
        count = std::min<Pos>(entries, static_cast<Pos>(colours.size()));
        Image row = Image::Direct(256, 1);
        for (Pos i = 0; i < std::min<Pos>(256, static_cast<Pos>(colours.size())); ++i) row.setPixel(i, 0, colours[i]);
        scratch = std::move(row);
    } else {
        LoadScratchImage(scratch, path, {entries, 1});  // only the top row's first colours are used
    }
    Image& main = env.images.mainPicture;
    for (Pos i = 0; i < count; ++i) main.setPixel(p.palX + i, p.palY, scratch.pixel(i, 0));
}

}  // namespace

void ImgGet15(CommandEnv& env) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& main = env.images.mainPicture;
    Image& scratch = env.images.scratch;
    scratch.setSize(p.w, p.h);
    std::vector<Colour> row;
    for (Pos r = 0; r < p.h; ++r) {
        ReadQuantisedRow(main, p.imgX, p.imgY + r, p.w, row);
        WriteColourRow(scratch, 0, r, row.data(), p.w);
    }
    if (ChooseGetFile(env, p, TimMode::Colour16)) WriteImageFile(scratch, env.saveFile.fileName());
}

void ImgPut15(CommandEnv& env) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& scratch = env.images.scratch;
    if (!ChoosePutFile(env, p, TimMode::Colour16)) return;
    LoadScratchImage(scratch, env.openFile.fileName(), Landing(env.images, p, 1, 1));
    Image& main = env.images.mainPicture;
    std::vector<Colour> row;
    for (Pos r = 0; r < scratch.height(); ++r) {
        ReadColourRow(scratch, r, scratch.width(), row);
        for (Colour& c : row) c = Quantise15(c);
        WriteColourRow(main, p.imgX, p.imgY + r, row.data(), scratch.width());
    }
}

void ImgGet24(CommandEnv& env) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& main = env.images.mainPicture;
    Image& state = env.images.statePicture;
    Image& scratch = env.images.scratch;
    const Pos groups = p.w / 3;  // rounds toward zero; the last W mod 3 positions are not read
    scratch.setSize(2 * groups, p.h);
    std::vector<PixelWord> words;
    std::vector<Colour> packed;
    for (Pos r = 0; r < p.h && groups > 0; ++r) {
        ReadRegionWords(main, state, p.imgX, p.imgY + r, 3 * groups, words);
        packed.resize(static_cast<std::size_t>(2 * groups));
        for (Pos c = 0; c < groups; ++c) {
            TrueColourPair ab = WordsToTrueColor(words[3 * c], words[3 * c + 1], words[3 * c + 2]);
            packed[2 * c] = ab.a;
            packed[2 * c + 1] = ab.b;
        }
        WriteColourRow(scratch, 0, r, packed.data(), 2 * groups);
    }
    if (ChooseGetFile(env, p, TimMode::Colour24)) WriteImageFile(scratch, env.saveFile.fileName());
}

void ImgPut24(CommandEnv& env) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& scratch = env.images.scratch;
    if (!ChoosePutFile(env, p, TimMode::Colour24)) return;
    LoadScratchImage(scratch, env.openFile.fileName(), Landing(env.images, p, 2, 3));
    Image& main = env.images.mainPicture;
    Image& state = env.images.statePicture;
    std::vector<Colour> pixels;
    std::vector<PixelWord> words;
    for (Pos r = 0; r < scratch.height(); ++r) {
        const Pos pairs = scratch.width() / 2;  // an odd last column is left out
        ReadColourRow(scratch, r, 2 * pairs, pixels);
        words.resize(static_cast<std::size_t>(3 * pairs));
        for (Pos c = 0; c < pairs; ++c) {
            WordTriple w = TrueColorToWords(pixels[2 * c], pixels[2 * c + 1]);
            words[3 * c] = w.w0;
            words[3 * c + 1] = w.w1;
            words[3 * c + 2] = w.w2;
        }
        WriteRegionWords(main, state, p.imgX, p.imgY + r, words.data(), 3 * pairs);
    }
}

void ImgGet8(CommandEnv& env) { ExtractIndexed(env, 2); }
void ImgGet4(CommandEnv& env) { ExtractIndexed(env, 4); }
void ImgPut8(CommandEnv& env) { ImportIndexed(env, 2); }
void ImgPut4(CommandEnv& env) { ImportIndexed(env, 4); }
void PalGet8(CommandEnv& env) { ExtractPalette(env, 256); }
void PalGet4(CommandEnv& env) { ExtractPalette(env, 16); }
void PalPut8(CommandEnv& env) { PutPalette(env, 256); }
void PalPut4(CommandEnv& env) { PutPalette(env, 16); }

const TransferCommandInfo (&TransferCommands())[12] {
    static const TransferCommandInfo commands[12] = {
        {TransferCommand::ImgGet8, "img-get8", false, &ImgGet8},
        {TransferCommand::ImgGet4, "img-get4", false, &ImgGet4},
        {TransferCommand::ImgGet15, "img-get15", false, &ImgGet15},
        {TransferCommand::ImgGet24, "img-get24", false, &ImgGet24},
        {TransferCommand::ImgPut8, "img-put8", true, &ImgPut8},
        {TransferCommand::ImgPut4, "img-put4", true, &ImgPut4},
        {TransferCommand::ImgPut15, "img-put15", true, &ImgPut15},
        {TransferCommand::ImgPut24, "img-put24", true, &ImgPut24},
        {TransferCommand::PalGet8, "pal-get8", false, &PalGet8},
        {TransferCommand::PalGet4, "pal-get4", false, &PalGet4},
        {TransferCommand::PalPut8, "pal-put8", true, &PalPut8},
        {TransferCommand::PalPut4, "pal-put4", true, &PalPut4},
    };
    return commands;
}

void RunTransfer(TransferCommand command, CommandEnv& env) {
    for (const auto& info : TransferCommands())
        if (info.command == command) return info.run(env);
}

}  // namespace hueloft
