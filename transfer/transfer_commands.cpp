#include "transfer_commands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "byte_io.h"
#include "failure.h"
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

void Announce(CommandEnv& env, Pos x, Pos y, Pos w, Pos h) {
    if (env.recorder) env.recorder->aboutToWrite({x, y, w, h});
}

void Warn(CommandEnv& env, const std::string& text) {
    if (env.warn) env.warn(text);
}

std::string PutImageName(const CommandEnv& env) {
    return env.image ? env.imageName : DisplayName(env.openFile.fileName(), false);
}

// Reads the put's image as it stands (its own format, table and indices), a
// file as far as its `keep` part. `beforePixels` runs once the file has passed
// its checks, as ReadImageFile's.
void ReadPutImage(CommandEnv& env, Image& out, const std::function<void()>& beforePixels, const KeptPart& keep) {
    if (env.image) {
        beforePixels();
        out = *env.image;
        return;
    }
    ReadImageFile(out, env.openFile.fileName(), beforePixels, keep);
}

// The put's image into the scratch image, in the working format; a file as
// far as its `keep` part.
void LoadPutImage(CommandEnv& env, const KeptPart& keep) {
    Image& scratch = env.images.scratch;
    if (!env.image) return LoadScratchImage(scratch, env.openFile.fileName(), keep);
    scratch = *env.image;
    scratch.setFormat(Format::Working);
}

// A put reads its image in groups of pixels a word; what is left over at the
// right of each row is not put, and the user hears of it.
void WarnLeftOver(CommandEnv& env, Pos width, int group, const char* command) {
    if (width <= 0 || width % group == 0) return;
    const Pos left = width % group;
    Warn(env, PutImageName(env) + ": " + std::to_string(width) + " pixels wide; the last " +
                  (left == 1 ? std::string("column is") : std::to_string(left) + " columns are") + " not put (" +
                  command + " takes " + std::to_string(group) + " pixels a word)");
}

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

// An empty file reads as an image without pixels, which a put takes as it
// stands: a palette put then clears the line, an indexed put with Use Palette
// writes the halftone palette. Only a mistake gives such a file.
void CheckPutFileNotEmpty(CommandEnv& env, const std::string& path) {
    std::unique_ptr<ByteSource> source;
    try {
        source = OpenInput(path);
    } catch (const std::exception&) {
        return;  // the read itself names what is wrong
    }
    if (source->size() != 0) return;
    const std::string text = DisplayName(path, false) + " is empty";
    if (env.strict) throw Failure(text);
    Warn(env, text + " (read as an image without pixels)");
}

// A get of a region without pixels writes an empty file over its target.
// Called before the file is chosen; `written` says whether one was then.
void CheckRegionHasPixels(CommandEnv& env, const RegionParameters& p, bool written, const char* why = "") {
    if (env.images.scratch.hasPixels()) return;
    const std::string region = "the region is " + std::to_string(p.w) + " x " + std::to_string(p.h) + " words" + why;
    if (env.strict) throw Failure(region + ": no pixels to cut; nothing written");
    // What happened first: a long path must not hide it on a status line.
    if (written) Warn(env, "empty file written: " + region + " (" + DisplayName(env.saveFile.fileName(), true) + ")");
}

TimMode IndexedMode(int indicesPerWord) { return indicesPerWord == 2 ? TimMode::Index8 : TimMode::Index4; }

// The save dialog of an image get. A ".tim" name is answered here, with the
// region's words straight from the pair (and with Use Palette one row of the
// palette line); for any other the caller writes the file (true).
bool ChooseGetFile(CommandEnv& env, const RegionParameters& p, TimMode mode) {
    const char* why = mode == TimMode::Colour24 ? " (24 bit takes 3 words a group)" : "";
    CheckRegionHasPixels(env, p, false, why);
    if (!env.saveFile.execute()) return false;
    CheckRegionHasPixels(env, p, true, why);
    const std::string path = env.saveFile.fileName();
    if (!IsTimFileName(path)) return true;
    WriteRegionTim(env.images, {mode, p.imgX, p.imgY, p.w, p.h, env.fields.usePalette() ? 1 : 0, p.palX, p.palY},
                   path);
    return false;
}

// The put's image: the one given (a paste), or the file the open dialog
// chooses; false when the dialog was cancelled. A ".tim" name is answered
// here: its image block goes into the pair at X, Y as words (and with Use
// Palette its first palette row into the palette line); for any other the
// caller reads the image (true).
bool ChoosePutImage(CommandEnv& env, const RegionParameters& p, TimMode mode) {
    if (env.image) return true;
    if (!env.openFile.execute()) return false;
    const std::string path = env.openFile.fileName();
    if (!IsTimFileName(path)) {
        CheckPutFileNotEmpty(env, path);
        return true;
    }
    std::optional<PalettePosition> palette;
    if (env.fields.usePalette()) palette = PalettePosition{p.palX, p.palY};
    PutTimAt(env.images, path, mode, p.imgX, p.imgY, palette,
             [&](std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) { Announce(env, x, y, w, h); });
    return false;
}

void ExtractIndexed(CommandEnv& env, int indicesPerWord) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& main = env.images.mainPicture;
    Image& state = env.images.statePicture;
    Image& scratch = env.images.scratch;
    scratch.clearTransparency();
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
        PatchExtractedFile(env.images, p, entries, env.saveFile.fileName(), env.alpha);
    } else if (write) {
        WriteImageFile(scratch, env.saveFile.fileName());
    }
    scratch.setFormat(Format::Working);
}

void ImportIndexed(CommandEnv& env, int indicesPerWord) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& scratch = env.images.scratch;
    if (!ChoosePutImage(env, p, IndexedMode(indicesPerWord))) return;
    const std::string name = PutImageName(env);
    if (env.fields.usePalette()) {
        // The palette step reads the chosen file itself, keeping its indices; a
        // load into the working format first would be thrown away. Once the
        // file is known to be readable the scratch image's old pixels can go.
        Image file;
        ReadPutImage(env, file, [&] { scratch = Image(); }, Landing(env.images, p, indicesPerWord, 1));
        const PaletteLine line = ReadPaletteLine(env.images, p.palX, p.palY, indicesPerWord == 2 ? 256 : 16);
        PaletteUse use = PaletteUse::File;
        if (env.choosePalette) {
            const std::optional<PaletteUse> chosen = env.choosePalette(ComparePalette(file, line));
            if (!chosen) return;
            use = *chosen;
        }
        if (use == PaletteUse::Keep) {
            scratch = KeepLineIndexImage(file, line, name, PutPlace{&env.images, p.imgX, p.imgY, indicesPerWord});
        } else {
            if (!file.isIndexed8())
                Warn(env, name + ": not an 8-bit indexed image; Use Palette wrote the halftone palette into the "
                                 "palette line");
            IndexedImport imported = PrepareIndexedImport(std::move(file), line, name);
            const Pos entries = static_cast<Pos>(imported.lineColours.size());
            Announce(env, p.palX, p.palY, entries, 1);
            for (Pos i = 0; i < entries; ++i) env.images.mainPicture.setPixel(p.palX + i, p.palY, imported.lineColours[i]);
            scratch = std::move(imported.indexImage);
        }
    } else {
        LoadPutImage(env, Landing(env.images, p, indicesPerWord, 1));
    }
    WarnLeftOver(env, scratch.width(), indicesPerWord, indicesPerWord == 2 ? "Put 8 bit" : "Put 4 bit");

    Image& main = env.images.mainPicture;
    Image& state = env.images.statePicture;
    std::vector<Colour> pixels;
    std::vector<PixelWord> words;
    const bool direct = scratch.storage() == Image::Storage::Direct;
    const Pos count = scratch.width() / indicesPerWord;  // pixels past the last whole group are ignored
    Announce(env, p.imgX, p.imgY, count, scratch.height());
    for (Pos r = 0; r < scratch.height(); ++r) {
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
    scratch.clearTransparency();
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
        CheckPutFileNotEmpty(env, path);
        LoadScratchImage(scratch, path, {entries, 1});  // only the top row's first colours are used
    }
    Image& main = env.images.mainPicture;
    Announce(env, p.palX, p.palY, count, 1);
    for (Pos i = 0; i < count; ++i) main.setPixel(p.palX + i, p.palY, scratch.pixel(i, 0));
}

}  // namespace

void ImgGet15(CommandEnv& env) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& main = env.images.mainPicture;
    Image& scratch = env.images.scratch;
    scratch.clearTransparency();
    scratch.setSize(p.w, p.h);
    std::vector<Colour> row;
    std::vector<PixelWord> words;
    for (Pos r = 0; r < p.h; ++r) {
        ReadQuantisedRow(main, p.imgX, p.imgY + r, p.w, row);
        WriteColourRow(scratch, 0, r, row.data(), p.w);
        if (!env.alpha) continue;
        ReadRegionWords(main, env.images.statePicture, p.imgX, p.imgY + r, p.w, words);
        for (Pos c = 0; c < p.w; ++c)
            if (words[c] == 0) scratch.setTransparent(c, r, true);
    }
    if (ChooseGetFile(env, p, TimMode::Colour16)) WriteImageFile(scratch, env.saveFile.fileName());
}

void ImgPut15(CommandEnv& env) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& scratch = env.images.scratch;
    if (!ChoosePutImage(env, p, TimMode::Colour16)) return;
    LoadPutImage(env, Landing(env.images, p, 1, 1));
    Image& main = env.images.mainPicture;
    Image& state = env.images.statePicture;
    Announce(env, p.imgX, p.imgY, scratch.width(), scratch.height());
    std::vector<Colour> row;
    for (Pos r = 0; r < scratch.height(); ++r) {
        ReadColourRow(scratch, r, scratch.width(), row);
        for (Colour& c : row) c = Quantise15(c);
        // A transparent pixel is the word 0x0000: black, the state bit clear
        // (the only case in which this put touches the state picture).
        if (scratch.hasTransparency())
            for (Pos c = 0; c < scratch.width(); ++c)
                if (scratch.isTransparent(c, r)) {
                    row[c] = kBlack;
                    state.setPixel(p.imgX + c, p.imgY + r, kBlack);
                }
        WriteColourRow(main, p.imgX, p.imgY + r, row.data(), scratch.width());
    }
}

void ImgGet24(CommandEnv& env) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& main = env.images.mainPicture;
    Image& state = env.images.statePicture;
    Image& scratch = env.images.scratch;
    const Pos groups = p.w / 3;  // rounds toward zero; the last W mod 3 positions are not read
    scratch.clearTransparency();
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
        // A packed colour of three zero bytes is what words 0x0000 hold.
        if (env.alpha)
            for (Pos c = 0; c < 2 * groups; ++c)
                if ((packed[c] & 0x00FFFFFFu) == kBlack) scratch.setTransparent(c, r, true);
    }
    if (ChooseGetFile(env, p, TimMode::Colour24)) WriteImageFile(scratch, env.saveFile.fileName());
}

void ImgPut24(CommandEnv& env) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& scratch = env.images.scratch;
    if (!ChoosePutImage(env, p, TimMode::Colour24)) return;
    LoadPutImage(env, Landing(env.images, p, 2, 3));
    WarnLeftOver(env, scratch.width(), 2, "Put 24 bit");
    Image& main = env.images.mainPicture;
    Image& state = env.images.statePicture;
    std::vector<Colour> pixels;
    std::vector<PixelWord> words;
    const Pos pairs = scratch.width() / 2;  // an odd last column is left out
    Announce(env, p.imgX, p.imgY, 3 * pairs, scratch.height());
    for (Pos r = 0; r < scratch.height(); ++r) {
        ReadColourRow(scratch, r, 2 * pairs, pixels);
        // A transparent pixel packs as three zero bytes.
        if (scratch.hasTransparency())
            for (Pos c = 0; c < 2 * pairs; ++c)
                if (scratch.isTransparent(c, r)) pixels[c] = kBlack;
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
        {TransferCommand::ImgGet8, "img-get8", false, &ImgGet8, "8 bit get", false},
        {TransferCommand::ImgGet4, "img-get4", false, &ImgGet4, "4 bit get", false},
        {TransferCommand::ImgGet15, "img-get15", false, &ImgGet15, "15 bit get", false},
        {TransferCommand::ImgGet24, "img-get24", false, &ImgGet24, "24 bit get", false},
        {TransferCommand::ImgPut8, "img-put8", true, &ImgPut8, "Put 8 bit", false},
        {TransferCommand::ImgPut4, "img-put4", true, &ImgPut4, "Put 4 bit", false},
        {TransferCommand::ImgPut15, "img-put15", true, &ImgPut15, "Put 15 bit", false},
        {TransferCommand::ImgPut24, "img-put24", true, &ImgPut24, "Put 24 bit", false},
        {TransferCommand::PalGet8, "pal-get8", false, &PalGet8, "Palette 8 bit get", true},
        {TransferCommand::PalGet4, "pal-get4", false, &PalGet4, "Palette 4 bit get", true},
        {TransferCommand::PalPut8, "pal-put8", true, &PalPut8, "Put palette 8 bit", true},
        {TransferCommand::PalPut4, "pal-put4", true, &PalPut4, "Put palette 4 bit", true},
    };
    return commands;
}

const TransferCommandInfo& InfoOf(TransferCommand command) {
    for (const auto& info : TransferCommands())
        if (info.command == command) return info;
    return TransferCommands()[0];
}

void RunTransfer(TransferCommand command, CommandEnv& env) { InfoOf(command).run(env); }

std::string StepName(const TransferCommandInfo& command, const RegionParameters& p) {
    const std::int32_t x = command.palette ? p.palX : p.imgX, y = command.palette ? p.palY : p.imgY;
    return std::string(command.caption) + " at " + std::to_string(x) + ", " + std::to_string(y);
}

}  // namespace hueloft
