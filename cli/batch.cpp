#include "batch.h"

#include <csignal>
#include <iostream>
#include <string>

#include "batch_commands.h"

namespace hueloft {

bool WantsBatch(int argc, const char* const* /*argv*/) { return argc > 1; }

void PrintBatchUsage(std::ostream& out) {
    out << "Usage: hueloft                       open the window\n"
           "       hueloft COMMAND [OPTIONS] FILE run one command without a window\n"
           "       hueloft --help\n"
           "\n"
           "COMMAND is one of:\n"
           "  img-get8 img-get4 img-get15 img-get24   cut the region out into FILE\n"
           "  img-put8 img-put4 img-put15 img-put24   write FILE into the pair at X, Y\n"
           "  pal-get8 pal-get4                       cut the palette line out into FILE\n"
           "  pal-put8 pal-put4                       write FILE's top row to the palette line\n"
           "\n"
           "Options:\n"
           "  --bmp PATH      main picture (required)\n"
           "  --dib PATH      state picture (default: the --bmp path with \".dib\" appended)\n"
           "  --pal-x T --pal-y T   palette line start (default 0, 0)\n"
           "  --x T --y T --w T --h T   region corner and size (default 0, 0, 1, 1)\n"
           "  --use-palette   indexed commands exchange indexed images whose colours are\n"
           "                  the palette line: an 8-bit BMP, or a palette PNG for .png\n"
           "  --save-as PATH  after a put command, save the pair as PATH and PATH.dib\n"
           "                  instead of over --bmp and --dib\n"
           "\n"
           "FILE is a BMP image, or a PNG image when its name ends in .png (any case).\n"
           "The palette commands also take palette files: .pal (JASC), .gpl (GIMP) and\n"
           "  .act (Adobe). A get writes the line's 256 or 16 colours; a put writes the\n"
           "  file's first 256 or 16 colours (fewer if it holds fewer) into the line.\n"
           "FILE \"-\" is standard output for a get and standard input for a put, in BMP\n"
           "(read whole first, at most 1 GiB); name a file called \"-\" as \"./-\".\n"
           "Numbers T read as the window's fields do: decimal, or hex as $1F, x1F or 0x1F;\n"
           "a text that is no integer falls back to the default, as do the fields after it.\n"
           "After a put command the pair is saved. On failure nothing is saved, one line\n"
           "\"hueloft: ...\" goes to standard error and the exit status is 1; a wrong\n"
           "command or option gives status 2.\n";
}

int RunBatch(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    const std::string name = argc > 1 ? argv[1] : "";
    if (argc == 2 && (name == "--help" || name == "-h")) {
        PrintBatchUsage(out);
        return 0;
    }
    // A reader that goes away (`| head`) shows as a failed write, not a kill.
    std::signal(SIGPIPE, SIG_IGN);
    const cli::Arguments args(argv + (argc > 1 ? 2 : argc), argv + argc);
    cli::Console console{out, err};
    try {
        if (argc < 2) throw cli::UsageError("no command given");
        for (const auto& info : TransferCommands())
            if (info.name == name) return cli::RunTransferCommand(info, args, console);
        throw cli::UsageError("unknown command '" + name + "'");
    } catch (const cli::HelpAsked&) {
        PrintBatchUsage(out);
        return 0;
    } catch (const cli::UsageError& e) {
        err << "hueloft: " << e.what() << "\n";
        PrintBatchUsage(err);
        return 2;
    }
}

}  // namespace hueloft
