#include "transfer_commands.h"

#include "palette_patch.h"
#include "pixel_codec.h"

namespace hueloft {

namespace {

// Region sizes and offsets in 64 bits: a 32-bit W doubled or quadrupled, or a
// coordinate plus a column, must not wrap.
using Pos = std::int64_t;

void ExtractIndexed(CommandEnv& env, int indicesPerWord) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& main = env.images.mainPicture;
    Image& state = env.images.statePicture;
    Image& scratch = env.images.scratch;
    scratch.setSize(Pos{p.w} * indicesPerWord, p.h);
    for (Pos r = 0; r < p.h; ++r) {
        for (Pos c = 0; c < p.w; ++c) {
            Colour m = main.pixel(p.imgX + c, p.imgY + r);
            Colour s = state.pixel(p.imgX + c, p.imgY + r);
            PixelWord word = ColorToWord(m, s);
            if (indicesPerWord == 2) {
                scratch.setPixel(2 * c, r, GreyColour(LowByte(word)));
                scratch.setPixel(2 * c + 1, r, GreyColour(HighByte(word)));
            } else {
                Nibbles n = SplitNibbles(word);
                for (int k = 0; k < 4; ++k) scratch.setPixel(4 * c + k, r, GreyColour(n[k]));
            }
        }
    }
    const int entries = indicesPerWord == 2 ? 256 : 16;
    if (env.fields.usePalette()) {
        // The indexed file is made in memory and written once, so a failure
        // never leaves a half-patched file behind.
        if (!env.saveFile.execute()) return;
        PatchExtractedFile(env.images, p, entries, env.saveFile.fileName());
    } else {
        SaveScratchImage(scratch, env.saveFile);
    }
    scratch.setFormat(Format::Working);
}

void ImportIndexed(CommandEnv& env, int indicesPerWord) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& scratch = env.images.scratch;
    if (!OpenScratchImage(scratch, env.openFile)) return;
    if (env.fields.usePalette())
        PrepareIndexedImport(env.images, p, indicesPerWord == 2 ? 256 : 16, env.openFile.fileName());

    Image& main = env.images.mainPicture;
    Image& state = env.images.statePicture;
    const Pos h = scratch.height();
    for (Pos r = 0; r < h; ++r) {
        const Pos words = scratch.width() / indicesPerWord;
        for (Pos c = 0; c < words; ++c) {
            PixelWord word;
            if (indicesPerWord == 2) {
                word = WordFromBytes(scratch.pixel(2 * c, r) & 0xFF, scratch.pixel(2 * c + 1, r) & 0xFF);
            } else {
                Nibbles n;
                for (int k = 0; k < 4; ++k) {
                    int v = static_cast<int>(scratch.pixel(4 * c + k, r) & 0xFF);
                    n[k] = v > 15 ? 0 : v;
                }
                word = JoinNibbles(n);
            }
            ColourPair colours = WordToColor(word);
            main.setPixel(p.imgX + c, p.imgY + r, colours.main);
            state.setPixel(p.imgX + c, p.imgY + r, colours.state);
        }
    }
}

void ExtractPalette(CommandEnv& env, int entries) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& main = env.images.mainPicture;
    Image& scratch = env.images.scratch;
    scratch.setSize(256, 1);
    for (Pos i = 0; i < entries; ++i) scratch.setPixel(i, 0, main.pixel(p.palX + i, p.palY));
    for (Pos i = entries; i < 256; ++i) scratch.setPixel(i, 0, kBlack);
    SaveScratchImage(scratch, env.saveFile);
}

void PutPalette(CommandEnv& env, int entries) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& scratch = env.images.scratch;
    if (!OpenScratchImage(scratch, env.openFile)) return;
    Image& main = env.images.mainPicture;
    for (Pos i = 0; i < entries; ++i) main.setPixel(p.palX + i, p.palY, scratch.pixel(i, 0));
}

}  // namespace

void ImgGet15(CommandEnv& env) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& main = env.images.mainPicture;
    Image& scratch = env.images.scratch;
    scratch.setSize(p.w, p.h);
    for (Pos r = 0; r < p.h; ++r)
        for (Pos c = 0; c < p.w; ++c) scratch.setPixel(c, r, Quantise15(main.pixel(p.imgX + c, p.imgY + r)));
    SaveScratchImage(scratch, env.saveFile);
}

void ImgPut15(CommandEnv& env) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& scratch = env.images.scratch;
    if (!OpenScratchImage(scratch, env.openFile)) return;
    Image& main = env.images.mainPicture;
    for (Pos r = 0; r < scratch.height(); ++r)
        for (Pos c = 0; c < scratch.width(); ++c)
            main.setPixel(p.imgX + c, p.imgY + r, Quantise15(scratch.pixel(c, r)));
}

void ImgGet24(CommandEnv& env) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& main = env.images.mainPicture;
    Image& state = env.images.statePicture;
    Image& scratch = env.images.scratch;
    const Pos groups = p.w / 3;  // rounds toward zero; the last W mod 3 positions are not read
    scratch.setSize(2 * groups, p.h);
    for (Pos r = 0; r < p.h; ++r) {
        for (Pos c = 0; c < groups; ++c) {
            PixelWord words[3];
            for (int k = 0; k < 3; ++k) {
                Pos x = p.imgX + 3 * c + k, y = p.imgY + r;
                Colour m = main.pixel(x, y);
                Colour s = state.pixel(x, y);
                words[k] = ColorToWord(m, s);
            }
            TrueColourPair ab = WordsToTrueColor(words[0], words[1], words[2]);
            scratch.setPixel(2 * c, r, ab.a);
            scratch.setPixel(2 * c + 1, r, ab.b);
        }
    }
    SaveScratchImage(scratch, env.saveFile);
}

void ImgPut24(CommandEnv& env) {
    const RegionParameters p = ReadRegionParameters(env.fields);
    Image& scratch = env.images.scratch;
    if (!OpenScratchImage(scratch, env.openFile)) return;
    Image& main = env.images.mainPicture;
    Image& state = env.images.statePicture;
    for (Pos r = 0; r < scratch.height(); ++r) {
        const Pos pairs = scratch.width() / 2;  // an odd last column is left out
        for (Pos c = 0; c < pairs; ++c) {
            Colour a = scratch.pixel(2 * c, r);
            Colour b = scratch.pixel(2 * c + 1, r);
            WordTriple w = TrueColorToWords(a, b);
            const PixelWord words[3] = {w.w0, w.w1, w.w2};
            for (int k = 0; k < 3; ++k) {
                ColourPair colours = WordToColor(words[k]);
                Pos x = p.imgX + 3 * c + k, y = p.imgY + r;
                main.setPixel(x, y, colours.main);
                state.setPixel(x, y, colours.state);
            }
        }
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
