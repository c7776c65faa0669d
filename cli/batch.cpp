#include "batch.h"

#include <iostream>
#include <string>
#include <utility>

#include "batch_commands.h"
#include "platform.h"
#include "version.h"

namespace hueloft {

bool WantsBatch(int argc, const char* const* argv) { return argc > 1 && std::string(argv[1]) != "--view"; }

void PrintBatchUsage(std::ostream& out) {
    out << "Usage: hueloft                          open the window\n"
           "       hueloft --view [PAIR]            open the window and the view of the pair\n"
           "       hueloft COMMAND [OPTIONS] FILE   run one command without a window\n"
           "       hueloft convert --bmp IN [--dib PATH] [--fb-width N] OUT\n"
           "       hueloft render --bmp PAIR --mode M [OPTIONS] OUT\n"
           "       hueloft extract RECIPE [--only NAME...]\n"
           "       hueloft insert RECIPE [--only NAME...] [--save-as PATH] [--dry-run] [--diff OUT]\n"
           "       hueloft recipe new RECIPE --bmp PAIR\n"
           "       hueloft tim-put --bmp PAIR [--x T --y T --pal-x T --pal-y T] [--save-as PATH] FILE.tim...\n"
           "       hueloft tim-get --bmp PAIR --mode M [OPTIONS] [--palettes N] OUT.tim\n"
           "       hueloft tim-get --bmp PAIR --like OLD.tim OUT.tim\n"
           "       hueloft tim-info FILE.tim...\n"
           "       hueloft tim-scan FILE [--extract DIR [--png]]\n"
           "       hueloft tim-replace FILE --at OFFSET NEW.tim\n"
           "       hueloft textures --bmp STATE [--json] [--png DIR] [--recipe OUT.toml]\n"
           "       hueloft --help | --version\n"
           "\n"
           "COMMAND is one of:\n"
           "  img-get8 img-get4 img-get15 img-get24   cut the region out into FILE\n"
           "  img-put8 img-put4 img-put15 img-put24   write FILE into the pair at X, Y\n"
           "  pal-get8 pal-get4                       cut the palette line out into FILE\n"
           "  pal-put8 pal-put4                       write FILE's top row to the palette line\n"
           "\n"
           "convert loads the pair, frame buffer file or savestate IN and saves it as OUT,\n"
           "in the form OUT's name asks for: a frame buffer file, or the pair OUT and\n"
           "OUT.dib; or, any other name, a savestate (see below).\n"
           "\n"
           "Options:\n"
           "  --bmp PATH      main picture, a frame buffer file or a savestate (required)\n"
           "  --dib PATH      state picture (default: the --bmp path with \".dib\" appended);\n"
           "                  not with a frame buffer file or a savestate\n"
           "  --fb-width N    words a row of a frame buffer file, 1 to 32768 (default 1024);\n"
           "                  not with a savestate\n"
           "  --pal-x T --pal-y T   palette line start (default 0, 0)\n"
           "  --x T --y T --w T --h T   region corner and size (default 0, 0, 1, 1)\n"
           "  --use-palette   indexed commands exchange indexed images whose colours are\n"
           "                  the palette line: an 8-bit BMP, or a palette PNG for .png\n"
           "  --palette file|keep   img-put8 and img-put4 with --use-palette: write the\n"
           "                  file's palette into the palette line (file, the default), or\n"
           "                  keep the line and give each pixel the index of the line's\n"
           "                  first entry of its colour (keep; a colour the line lacks\n"
           "                  refuses the put, changing nothing)\n"
           "  --alpha         the gets mark pixels whose word is 0x0000 (indexed: palette\n"
           "                  entries whose word is 0x0000) transparent in a PNG\n"
           "  --save-as PATH  after a put command, save the pair as PATH and PATH.dib\n"
           "                  (or as the frame buffer file PATH) instead of over --bmp\n"
           "\n"
           "A --bmp, --save-as or OUT name ending in .pvv (spaced, as gapsew writes it\n"
           "with space 1024) or .bin / .raw (plain), in any case, is a frame buffer file:\n"
           "16-bit pixel words, little-endian, row by row, both pictures in one file.\n"
           "\n"
           "A --bmp holding an emulator's savestate (told by its content, whatever its\n"
           "name: PCSX-Reloaded, PCSX-ReARMed, PCSX 1.5, ePSXe, Mednafen, RetroArch with\n"
           "Beetle PSX or PCSX-ReARMed, DuckStation, PCSX-Redux, no$psx) is its frame\n"
           "buffer of 1024 x 512 words. After a put the state is saved with the new words\n"
           "and every other byte as it was, packed as it came. A --save-as or OUT name\n"
           "then gets a copy of the state, unless it ends in .bin, .raw or .pvv (a frame\n"
           "buffer file) or .bmp, .dib or .png (a pair). convert OUT naming an existing\n"
           "savestate writes the words of IN into that state.\n"
           "\n"
           "render writes the view of the region (default: from X, Y to the pair's right\n"
           "and bottom edges) to OUT as a 24-bit BMP (a .png name: an RGB PNG):\n"
           "  --mode M        15, 8, 4, 24 or state, as the get commands read the words\n"
           "  --use-palette   index colours from the palette line (modes 8 and 4)\n"
           "  --zoom N        each view pixel as an N x N block, 1 to 32 (default 1)\n"
           "\n"
           "A recipe (TOML) names a pair and its regions once: extract runs each region's\n"
           "get into its file; insert runs each put, prints the positions each changed and\n"
           "saves once at the end, all or nothing (--dry-run saves nothing, --diff writes\n"
           "the 15-bit view with the changed positions bright); recipe new writes a starter.\n"
           "\n"
           "TIM textures (.tim) hold frame buffer words with the place they belong to:\n"
           "  tim-put writes each file's image block and every palette row at the places\n"
           "    the file names (--x/--y and --pal-x/--pal-y move them), all files or none,\n"
           "    and saves the pair; tim-get cuts a TIM of the region in mode M (4, 8, 15\n"
           "    or 24) with N palette rows (default 1 with --use-palette), or one shaped\n"
           "    like OLD.tim at its places; tim-info prints each file's mode, size, places,\n"
           "    palettes and quirks; tim-scan finds every TIM inside any file and prints\n"
           "    one line each (--extract writes them as DIR/OFFSET.tim, with --png as PNG\n"
           "    pictures, indexed in their first palette); tim-replace writes NEW.tim over\n"
           "    the TIM at OFFSET in FILE when mode, sizes and block lengths match, never\n"
           "    into a raw disc image (2352-byte sectors).\n"
           "  The image gets and puts also take .tim names: the region's words as a TIM\n"
           "    of that depth, with --use-palette one row of the palette line beside it.\n"
           "\n"
           "textures finds the drawing lists in a savestate's RAM and prints one line for\n"
           "each texture they use (depth, page, palette line, the words sampled); --json\n"
           "every textured primitive; --png writes each texture as DIR/NAME.png; --recipe\n"
           "a recipe with a region for each, for extract and insert.\n"
           "\n"
           "FILE is a BMP image, or a PNG image when its name ends in .png (any case).\n"
           "The palette commands also take palette files: .pal (JASC), .gpl (GIMP) and\n"
           "  .act (Adobe). A get writes the line's 256 or 16 colours; a put writes the\n"
           "  file's first 256 or 16 colours (fewer if it holds fewer) into the line.\n"
           "FILE \"-\" is standard output for a get and standard input for a put, in BMP\n"
           "(read whole first, at most 1 GiB); name a file called \"-\" as \"./-\".\n"
           "Numbers T read as the window's fields do: decimal, or hex as $1F, x1F or 0x1F;\n"
           "a text that is no integer falls back to the default, as do the fields after it.\n"
           "The puts take a fully transparent pixel (a PNG's alpha) as the word 0x0000,\n"
           "or with --use-palette as the first palette entry whose word is 0x0000. A put\n"
           "that leaves columns out or writes the halftone palette says so in a warning\n"
           "line (\"hueloft: warning: ...\") on standard error, with status 0.\n"
           "After a put command the pair is saved, in the form it was loaded from. On\n"
           "failure nothing is saved, one line \"hueloft: ...\" goes to standard error and\n"
           "the exit status is 1; a wrong command or option gives status 2.\n";
}

int RunBatch(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    // A reader that goes away (`| head`, `| grep -q`) shows as a failed
    // write, not a kill; the usage is longer than one pipe write.
    IgnoreBrokenPipes();
    const std::string name = argc > 1 ? argv[1] : "";
    if (argc == 2 && (name == "--help" || name == "-h")) {
        PrintBatchUsage(out);
        return 0;
    }
    if (argc == 2 && name == "--version") {
        out << "hueloft " << HUELOFT_VERSION << "\n";
        return 0;
    }
    const cli::Arguments args(argv + (argc > 1 ? 2 : argc), argv + argc);
    cli::Console console{out, err, &err == &std::cerr && StandardErrorIsTerminal()};
    try {
        if (argc < 2) throw cli::UsageError("no command given");
        if (name == "convert") return cli::RunConvertCommand(args, console);
        for (const auto& info : TransferCommands())
            if (info.name == name) return cli::RunTransferCommand(info, args, console);
        if (name == "render") return cli::RunRender(args, console);
        if (name == "extract") return cli::RunExtract(args, console);
        if (name == "insert") return cli::RunInsert(args, console);
        if (name == "recipe") return cli::RunRecipe(args, console);
        if (name == "textures") return cli::RunTextures(args, console);
        const std::pair<const char*, int (*)(const cli::Arguments&, cli::Console&)> timCommands[] = {
            {"tim-put", &cli::RunTimPut},   {"tim-get", &cli::RunTimGet},         {"tim-info", &cli::RunTimInfo},
            {"tim-scan", &cli::RunTimScan}, {"tim-replace", &cli::RunTimReplace},
        };
        for (const auto& [timName, run] : timCommands)
            if (name == timName) return run(args, console);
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
