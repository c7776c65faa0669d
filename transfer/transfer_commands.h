#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "edit_history.h"
#include "image_files.h"
#include "palette_keep.h"
#include "region_parameters.h"
#include "workspace.h"

namespace hueloft {

// What a transfer command works on: the working images, the region fields and
// the window's two file dialogs; and what its caller adds to it.
struct CommandEnv {
    Workspace& images;
    RegionFields& fields;
    FileDialog& openFile;
    FileDialog& saveFile;
    // An image the puts take instead of asking the open dialog for a file (a
    // paste), and how messages name it.
    const Image* image = nullptr;
    std::string imageName{};
    // Asked by an indexed put with Use Palette once it has read its file;
    // without it the file's palette is written. Nothing chosen ends the put
    // without a change.
    std::function<std::optional<PaletteUse>(const PaletteComparison&)> choosePalette{};
    // Hears what a put did that its user may not expect: columns left out,
    // the halftone palette written. One sentence naming the file.
    std::function<void(const std::string&)> warn{};
    // The gets mark the pixels (colour images) or palette entries (indexed
    // images) whose word is 0x0000 as transparent; a PNG keeps the marks.
    bool alpha = false;
    // Told of each rectangle of the pair just before a command writes there.
    StepRecorder* recorder = nullptr;
    // Input that can only be a mistake (an empty BMP or PNG to put, a region
    // without pixels to cut) fails the command before anything is written,
    // as scripts need; otherwise the command runs as ever and `warn` hears
    // of it.
    bool strict = false;
};

// The twelve commands of the groups "Image" and "Palette". Each reads the
// region parameters first; a cancelled dialog ends it without change; any
// failure is thrown as Failure and nothing is undone. The image puts take a
// fully transparent pixel (a PNG's alpha) as the word 0x0000, or with Use
// Palette as the first palette entry whose word is 0x0000. The image commands
// also take ".tim" names: a get writes a TIM of the region's words in its mode
// (4 and 8 bit: modes 0 and 1, 15 bit: 2, 24 bit: 3), with Use Palette one
// row of the palette line beside it; a put writes such a TIM's image block
// at X, Y (and with Use Palette its first palette row into the line).
void ImgGet15(CommandEnv& env);  // "15 bit get"
void ImgPut15(CommandEnv& env);  // "Put 15 bit"
void ImgGet24(CommandEnv& env);  // "24 bit get"
void ImgPut24(CommandEnv& env);  // "Put 24 bit"
void ImgGet8(CommandEnv& env);   // "8 bit get"
void ImgGet4(CommandEnv& env);   // "4 bit get"
void ImgPut8(CommandEnv& env);   // "Put 8 bit"
void ImgPut4(CommandEnv& env);   // "Put 4 bit"
void PalGet8(CommandEnv& env);   // palette "8 bit get"
void PalGet4(CommandEnv& env);   // palette "4 bit get"
void PalPut8(CommandEnv& env);   // palette "Put 8 bit"
void PalPut4(CommandEnv& env);   // palette "Put 4 bit"

enum class TransferCommand {
    ImgGet8, ImgGet4, ImgGet15, ImgGet24, ImgPut8, ImgPut4, ImgPut15, ImgPut24,
    PalGet8, PalGet4, PalPut8, PalPut4
};

struct TransferCommandInfo {
    TransferCommand command;
    std::string_view name;     // batch name, e.g. "img-get8"
    bool isPut;                // reads a file (true) or writes one (false)
    void (*run)(CommandEnv&);
    std::string_view caption;  // as the window names it, e.g. "Put 8 bit", "Put palette 8 bit"
    bool palette;              // works on the palette line (X, Y of the group "Palette")
};

// All twelve, in the order of the batch usage text.
const TransferCommandInfo (&TransferCommands())[12];
void RunTransfer(TransferCommand command, CommandEnv& env);
const TransferCommandInfo& InfoOf(TransferCommand command);

// How the history names a put that ran with these parameters: "Put 8 bit at
// 512, 80", "Put palette 4 bit at 0, 480".
std::string StepName(const TransferCommandInfo& command, const RegionParameters& p);

}  // namespace hueloft
