#pragma once

// The batch commands, each reading its own arguments (those after its name).
// A command returns 0 or 1 and throws cli::UsageError or cli::HelpAsked for
// the dispatcher to answer.

#include <string>
#include <vector>

#include "command_line.h"
#include "transfer_commands.h"

namespace hueloft::cli {

using Arguments = std::vector<std::string>;

// The twelve transfer commands: `NAME --bmp PAIR [fields] FILE`.
int RunTransferCommand(const TransferCommandInfo& command, const Arguments& args, Console& console);

// `render --bmp PAIR --mode M [fields] [--zoom N] OUT`: the view of a region
// saved as a picture.
int RunRender(const Arguments& args, Console& console);

// Recipes: `extract RECIPE`, `insert RECIPE`, `recipe new RECIPE --bmp PAIR`.
int RunExtract(const Arguments& args, Console& console);
int RunInsert(const Arguments& args, Console& console);
int RunRecipe(const Arguments& args, Console& console);

// `convert --bmp IN [--dib PATH] [--fb-width N] OUT`: loads the pair or frame
// buffer file IN and saves it in the form OUT's name asks for.
int RunConvertCommand(const Arguments& args, Console& console);

}  // namespace hueloft::cli
