#pragma once

#include <string_view>

#include "image_files.h"
#include "region_parameters.h"
#include "workspace.h"

namespace hueloft {

// What a transfer command works on: the working images, the region fields and
// the window's two file dialogs.
struct CommandEnv {
    Workspace& images;
    RegionFields& fields;
    FileDialog& openFile;
    FileDialog& saveFile;
};

// The twelve commands of the groups "Image" and "Palette". Each reads the
// region parameters first; a cancelled dialog ends it without change; any
// failure is thrown as Failure and nothing is undone. The image commands also
// take ".tim" names: a get writes a TIM of the region's words in its mode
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
    std::string_view name;  // batch name, e.g. "img-get8"
    bool isPut;             // reads a file (true) or writes one (false)
    void (*run)(CommandEnv&);
};

// All twelve, in the order of the batch usage text.
const TransferCommandInfo (&TransferCommands())[12];
void RunTransfer(TransferCommand command, CommandEnv& env);

}  // namespace hueloft
