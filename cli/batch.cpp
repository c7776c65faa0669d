/*
 * Runs the command-line batch mode: a static table of commands, each holding its name, its usage
 * forms, a description, the option help blocks it prints and the function that runs it. RunBatch
 * answers a lone --help or --version itself. Otherwise it looks up argv[1] in the table and hands
 * the remaining words to that entry's runner. A runner asks for its help page by throwing
 * HelpAsked, and a bad command line is reported with UsageError. The caught error prints one line
 * and returns status 2. The general usage lists the table in order and merges neighbouring entries
 * whose usage pointer is the same.
 */
#include "batch.h"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "batch_commands.h"
#include "platform.h"
#include "version.h"

namespace hueloft {

namespace {

// The option blocks of the per-command help; each command lists those it takes.
const char* const kPairOptions =
    "  --bmp PATH      main picture, a frame buffer file or a savestate (required)\n"
    "  --dib PATH      state picture (default: the --bmp path with \".dib\" appended);\n"
    "                  not with a frame buffer file or a savestate\n"
    "  --fb-width N    words a row of a frame buffer file, 1 to 32768 (default 1024);\n"
    "                  not with a savestate\n";
// Each option block is made of whole lines that end in a newline, so PrintCommandHelp can write
// the blocks one after another with no separator.
const char* const kRegionOptions =
    "  --x T --y T --w T --h T   region corner and size (default 0, 0, 1, 1); a\n"
    "                  width or height below 1 is refused\n";
const char* const kCornerOptions = "  --x T --y T     where the image's top left lands (default 0, 0)\n";
const char* const kLineOptions = "  --pal-x T --pal-y T   palette line start (default 0, 0)\n";
const char* const kUsePaletteOption =
    "  --use-palette   exchange indexed images whose colours are the palette line:\n"
    "                  an 8-bit BMP, or a palette PNG for .png\n";
const char* const kPaletteOption =
    "  --palette file|keep   with --use-palette: write the file's palette into the\n"
    "                  palette line (file, the default), or keep the line and give\n"
    "                  each pixel the index of the line's entry of its colour (keep;\n"
    "                  a colour the line lacks refuses the put, changing nothing)\n";
const char* const kAlphaGetOption =
    "  --alpha         in a PNG, mark pixels whose word is 0x0000 (with --use-palette:\n"
    "                  palette entries whose word is 0x0000) transparent\n";
const char* const kAlphaPutOption =
    "  --alpha         (PNG files only) a fully transparent pixel becomes the word\n"
    "                  0x0000, or with --use-palette the first palette entry whose\n"
    "                  word is 0x0000; the puts do this also without --alpha\n";
const char* const kSaveAsOption =
    "  --save-as PATH  save the pair as PATH and PATH.dib (or as the frame buffer\n"
    "                  file or savestate PATH) instead of over --bmp\n";
// Shared by every command whose usage takes numbers T; it mirrors the paragraph in the general
// usage.
const char* const kNumbers =
    "  Numbers T read as the window's fields do: decimal, or hex as $1F, x1F or 0x1F.\n"
    "  An empty T ends the fields, as in the window: it and the fields after it (in\n"
    "  the order pal-x, pal-y, x, y, w, h) take their defaults, so a number given\n"
    "  after an empty T is refused; any other text that is no integer is refused.\n";
const char* const kImageFile =
    "  FILE            a BMP, a PNG for .png, a TIM for .tim (any case); \"-\" is\n"
    "                  standard output for a get and standard input for a put, in BMP\n";
const char* const kPatchOutOptions =
    "  --ppf OUT.ppf   write the change as a PPF 3.0 patch (block check, undo data)\n"
    "                  instead of into the image, which stays as it is; for a .cue\n"
    "                  the patch is of its first FILE's data file\n"
    "  --description TEXT   the patch's description, at most 50 bytes\n"
    "  --force         replace an existing OUT.ppf (else it is refused)\n"
    "  --no-undo       leave the old bytes out (then ppf-apply --undo cannot take\n"
    "                  it back); DuckStation needs this: it reads undo data as records\n";
const char* const kPaletteFile =
    "  FILE            a BMP or PNG (the top row), or a palette file: .pal (JASC),\n"
    "                  .gpl (GIMP), .act (Adobe); \"-\" as for the image commands\n";

// One description serves all four image gets; the depth difference is spelled out inside it rather
// than per entry.
constexpr const char* kImageGetWhat =
    "Cuts the region out of the pair into FILE: 8 and 4 bit a grey image of the\n"
    "indices (with --use-palette indexed in the palette line's colours), 15 bit the\n"
    "colours, 24 bit two packed colours every three words.\n";
constexpr const char* kImagePutWhat =
    "Writes FILE into the pair at X, Y and saves the pair, in the form it was\n"
    "loaded from (or as --save-as). Columns that make no whole word are left out,\n"
    "with a warning line; an empty FILE is refused.\n";
constexpr const char* kPaletteGetWhat = "Cuts the palette line (256 or 16 colours) out into FILE.\n";
constexpr const char* kPalettePutWhat =
    "Writes the first 256 or 16 colours of FILE (fewer if it holds fewer) into the\n"
    "palette line and saves the pair; an empty FILE is refused.\n";

using Run = int (*)(const cli::Arguments&, cli::Console&);

// One instantiation per TransferCommand gives a plain function that fits the Run pointer type,
// which a lambda capturing C could not. Every transfer entry goes through the same
// RunTransferCommand with its own InfoOf(C).
template <TransferCommand C>
int RunTransfer(const cli::Arguments& args, cli::Console& console) {
    return cli::RunTransferCommand(InfoOf(C), args, console);
}

// A batch command: its name, its usage (the arguments after the name; one
// form a line), what it does, the option blocks it takes, and what runs it.
struct BatchCommand {
    // Compared against argv[1] by CommandNamed; the table keeps each name once.
    std::string_view name;
    // One form a line. A line that starts with four spaces continues the form above it, and
    // PrintUsageLines prints it without the command name.
    const char* usage;
    const char* what;
    // Printed in this order under "Options:", and left out when empty.
    std::vector<const char*> options;
    Run run;
};

// The statics are built once, on the first call, and live until exit. That is why CommandNamed can
// hand out pointers into the table. Table order is the order of the general usage listing, and
// only neighbouring entries can share a usage line there.
const std::vector<BatchCommand>& BatchCommands() {
    // PrintBatchUsage merges entries by comparing these pointers, not the text. Naming each shared
    // usage once is what makes, for example, img-get8 and img-get4 compare equal.
    static const char* const getIndexed = "--bmp PAIR [REGION] [--use-palette [LINE]] [--alpha] FILE";
    static const char* const getColour = "--bmp PAIR [REGION] [--alpha] FILE";
    // The second line begins with four spaces, so it prints as an indented continuation of this
    // form rather than as a second form.
    static const char* const putIndexed =
        "--bmp PAIR [--x T --y T] [--use-palette [LINE] [--palette file|keep]] [--alpha]\n"
        "    [--save-as PATH] FILE";
    static const char* const putColour = "--bmp PAIR [--x T --y T] [--alpha] [--save-as PATH] FILE";
    static const char* const getLine = "--bmp PAIR [LINE] FILE";
    static const char* const putLine = "--bmp PAIR [LINE] [--save-as PATH] FILE";
    static const std::vector<const char*> getIndexedOptions = {kPairOptions, kRegionOptions, kUsePaletteOption,
                                                        kLineOptions, kAlphaGetOption, kImageFile, kNumbers};
    static const std::vector<const char*> getColourOptions = {kPairOptions, kRegionOptions, kAlphaGetOption, kImageFile,
                                                       kNumbers};
    static const std::vector<const char*> putIndexedOptions = {kPairOptions,   kCornerOptions,  kUsePaletteOption,
                                                        kLineOptions,   kPaletteOption,  kAlphaPutOption,
                                                        kSaveAsOption,  kImageFile,      kNumbers};
    static const std::vector<const char*> putColourOptions = {kPairOptions, kCornerOptions, kAlphaPutOption, kSaveAsOption,
                                                       kImageFile, kNumbers};
    static const std::vector<const char*> getLineOptions = {kPairOptions, kLineOptions, kPaletteFile, kNumbers};
    static const std::vector<const char*> putLineOptions = {kPairOptions, kLineOptions, kSaveAsOption, kPaletteFile,
                                                     kNumbers};
    using T = TransferCommand;
    // tim-get and tim-replace each have two forms separated by a bare newline; these print as two
    // separate "hueloft NAME" lines.
    static const std::vector<BatchCommand> commands = {
        {"img-get8", getIndexed, kImageGetWhat, getIndexedOptions, &RunTransfer<T::ImgGet8>},
        {"img-get4", getIndexed, kImageGetWhat, getIndexedOptions, &RunTransfer<T::ImgGet4>},
        {"img-get15", getColour, kImageGetWhat, getColourOptions, &RunTransfer<T::ImgGet15>},
        {"img-get24", getColour, kImageGetWhat, getColourOptions, &RunTransfer<T::ImgGet24>},
        {"img-put8", putIndexed, kImagePutWhat, putIndexedOptions, &RunTransfer<T::ImgPut8>},
        {"img-put4", putIndexed, kImagePutWhat, putIndexedOptions, &RunTransfer<T::ImgPut4>},
        {"img-put15", putColour, kImagePutWhat, putColourOptions, &RunTransfer<T::ImgPut15>},
        {"img-put24", putColour, kImagePutWhat, putColourOptions, &RunTransfer<T::ImgPut24>},
        {"pal-get8", getLine, kPaletteGetWhat, getLineOptions, &RunTransfer<T::PalGet8>},
        {"pal-get4", getLine, kPaletteGetWhat, getLineOptions, &RunTransfer<T::PalGet4>},
        {"pal-put8", putLine, kPalettePutWhat, putLineOptions, &RunTransfer<T::PalPut8>},
        {"pal-put4", putLine, kPalettePutWhat, putLineOptions, &RunTransfer<T::PalPut4>},
        {"convert", "--bmp IN [--dib PATH] [--fb-width N] OUT",
         "Loads the pair, frame buffer file or savestate IN and saves it as OUT, in\n"
         "the form OUT's name asks for: a frame buffer file (.pvv, .bin, .raw), the\n"
         "pair OUT and OUT.dib (.bmp, .dib, .png), or an existing savestate, which\n"
         "takes the words of IN with every other byte kept. Any other OUT is refused.\n",
         {kPairOptions},
         &cli::RunConvertCommand},
        {"render", "--bmp PAIR --mode M [REGION] [--use-palette [LINE]] [--zoom N] [--drawn] OUT",
         "Writes the view of the region (default: from X, Y to the pair's right and\n"
         "bottom edges) to OUT as a 24-bit BMP, or for a .png name as a PNG: 8-bit\n"
         "grey where every pixel is grey (modes 4 and 8 without --use-palette, state),\n"
         "RGB otherwise.\n",
         {kPairOptions,
          "  --mode M        15, 8, 4, 24 or state, as the get commands read the words\n",
          kRegionOptions, "  --use-palette   index colours from the palette line (modes 8 and 4)\n", kLineOptions,
          "  --zoom N        each view pixel as an N x N block, 1 to 32 (default 1)\n", kNumbers},
         &cli::RunRender},
        {"extract", "RECIPE [--only NAME...]",
         "Runs each region's get of the recipe (TOML) into its file, making the\n"
         "folders its file names.\n",
         {"  --only NAME...  only these regions\n"},
         &cli::RunExtract},
        {"insert", "RECIPE [--only NAME...] [--save-as PATH] [--dry-run] [--diff OUT]",
         "Runs each region's put, prints the positions each changed and saves once at\n"
         "the end, all or nothing.\n",
         {"  --only NAME...  only these regions\n"
          "  --save-as PATH  save the pair under this name\n"
          "  --dry-run       save nothing\n"
          "  --diff OUT      write the 15-bit view with the changed positions bright\n"},
         &cli::RunInsert},
        {"recipe", "new RECIPE --bmp PAIR", "Writes a starter recipe for the pair; never replaces a file.\n",
         {"  --bmp PATH      the pair, frame buffer file or savestate the recipe names\n"},
         &cli::RunRecipe},
        {"tim-put", "--bmp PAIR [--x T --y T --pal-x T --pal-y T] [--save-as PATH] FILE.tim...",
         "Writes each file's image block and every palette row at the places the file\n"
         "names, all files or none, and saves the pair.\n",
         {kPairOptions,
          "  --x T --y T     the image block's place instead of the file's\n"
          "  --pal-x T --pal-y T   the first palette row's place instead of the file's\n",
          kSaveAsOption},
         &cli::RunTimPut},
        {"tim-get",
         "--bmp PAIR --mode M [REGION] [--use-palette] [LINE] [--palettes N] OUT.tim\n"
         "--bmp PAIR --like OLD.tim OUT.tim",
         "Cuts a TIM of the region in mode M with N rows of the palette line, or one\n"
         "shaped like OLD.tim at its places. OUT must be a .tim name (or \"-\").\n",
         {kPairOptions, "  --mode M        4, 8, 15 or 24\n", kRegionOptions, kLineOptions,
          "  --use-palette   one palette row by default\n"
          "  --palettes N    palette rows, 0 to 512 (default 1 with --use-palette, else 0)\n"
          "  --like OLD.tim  take mode, places, sizes and block lengths from this TIM\n",
          kNumbers},
         &cli::RunTimGet},
        {"tim-info", "FILE.tim...", "Prints each file's mode, size, places, palettes and quirks.\n", {}, &cli::RunTimInfo},
        {"tim-scan", "FILE [--extract DIR [--png]]",
         "Finds every TIM inside any file and prints one line each. In a disc image\n"
         "(a .cue, a raw .bin or .img, an .iso) it reads each file's data as the console\n"
         "does and names each TIM as PATH + OFFSET, with its place in the image.\n",
         {"  --extract DIR   write each as DIR/OFFSET.tim (on a disc DIR/PATH+OFFSET.tim)\n"
          "  --png           with --extract: as PNG pictures, indexed in their first palette\n"},
         &cli::RunTimScan},
        {"tim-replace", "FILE --at OFFSET NEW.tim\nIMAGE --at PLACE [--ppf OUT.ppf [--description TEXT] [--force] [--no-undo]] NEW.tim",
         "Writes NEW.tim over the TIM at OFFSET in FILE when mode, sizes and block\n"
         "lengths match. In a disc image (a .cue, a raw .bin or .img, an .iso) it\n"
         "writes across the sectors the TIM spans and makes their EDC and ECC anew;\n"
         "a write cut short is undone when the image is next opened.\n",
         {"  --at OFFSET     the TIM's byte offset: 4096, $1000 or 0x1000\n"
          "  --at PLACE      on a disc: PATH+OFFSET (an offset in that file, as\n"
          "                  DATA/FONT.BIN+0x1A40) or an image offset as tim-scan prints it\n",
          kPatchOutOptions},
         &cli::RunTimReplace},
        {"textures", "--bmp STATE [--json] [--png DIR] [--recipe OUT.toml]",
         "Finds the drawing lists in a savestate's RAM and prints one line for each\n"
         "texture they use (depth, page, palette line, the words sampled).\n",
         {"  --bmp PATH      the savestate\n"
          "  --json          every textured primitive, in list order, as one JSON object\n"
          "  --png DIR       each texture through its own palette as DIR/NAME.png\n"
          "  --recipe OUT    a recipe with a region for each texture, for extract and insert\n"},
         &cli::RunTextures},
        {"disc-ls", "IMAGE",
         "Lists every file of a disc image (a .cue, a raw .bin or .img, an .iso): its\n"
         "path, first sector, size in bytes as the console reads it, and form.\n",
         {},
         &cli::RunDiscLs},
        {"disc-replace", "IMAGE PATH [--ppf OUT.ppf [--description TEXT] [--force] [--no-undo]] NEWFILE",
         "Writes NEWFILE over the contents of the file PATH of a disc image, its\n"
         "sectors' EDC and ECC made anew. A smaller NEWFILE leaves the file's last\n"
         "bytes and its size as they were (with a warning line); a larger one is\n"
         "refused. A write cut short is undone when the image is next opened.\n",
         {kPatchOutOptions},
         &cli::RunDiscReplace},
        {"disc-get", "IMAGE PATH OUT",
         "Writes the file PATH of a disc image to OUT (\"-\": standard output) as the\n"
         "console reads it: 2048 bytes a sector, 2324 for a Form 2 file (as disc-ls\n"
         "sizes it).\n",
         {},
         &cli::RunDiscGet},
        {"ppf-apply", "IMAGE PATCH.ppf [--undo]",
         "Applies a PPF 1.0, 2.0 or 3.0 patch to a disc image (for a .cue its first\n"
         "FILE's data file) through the journal tim-replace uses. A block check that\n"
         "differs from the image refuses it (\"made for another image\"); a PPF 2.0\n"
         "size that differs is a warning. A file that is no PPF, a record cut short,\n"
         "of no bytes or past the image's end: one line, status 1, nothing changed.\n",
         {"  --undo          write the patch's old bytes back (a PPF 3.0 with undo data,\n"
          "                  on an image that holds its new bytes)\n"},
         &cli::RunPpfApply},
        {"ppf-make", "ORIGINAL CHANGED OUT.ppf [--description TEXT] [--force] [--no-undo]",
         "Writes a PPF 3.0 of the bytes that differ between two images of one size:\n"
         "block check, undo data, records of at most 255 bytes. Both are read in\n"
         "pieces; images of different sizes or the same bytes are refused.\n",
         {"  --description TEXT   at most 50 bytes\n"
          "  --force         replace an existing OUT.ppf (else it is refused)\n"
          "  --no-undo       leave the old bytes out, as for --ppf\n"},
         &cli::RunPpfMake},
        {"ppf-info", "PATCH.ppf [--disc IMAGE]",
         "Prints a patch's version, description, block check, undo data, records,\n"
         "bytes changed and file_id.diz text.\n",
         {"  --disc IMAGE    also each record's place on that disc, as PATH + OFFSET\n"
          "                  the way tim-scan names places, and whether the block\n"
          "                  check matches it\n"},
         &cli::RunPpfInfo},
        {"find",
         "--bmp PAIR --x T --y T --w T --h T [--mode 4|8|15|24] WHERE...\n"
         "--bmp PAIR --pal [--x T --y T] [--mode 4|8] WHERE...",
         "Prints each place where the region's words lie, byte for byte, in the WHERE\n"
         "files: rows back to back, or inside a TIM at its block's width (the TIM's\n"
         "offset and the word and row of its block). A disc image (a .cue, a raw .bin\n"
         "or .img, an .iso) is read file by file as the console reads it; a folder is\n"
         "every file under it. Status 0 when found, 1 when not (one line says so).\n",
         {kPairOptions, kRegionOptions,
          "  --mode M        4, 8, 15 or 24 (default 15): 24 takes the whole groups of\n"
          "                  three words, as img-get24; with --pal 4 (16 words, the\n"
          "                  default) or 8 (256 words)\n"
          "  --pal           the palette line from --x --y (or --pal-x --pal-y) instead\n"
          "  WHERE           files, folders and disc images\n",
          kNumbers},
         &cli::RunFind},
        {"region-replace",
         "IMAGE --at PLACE --bmp PAIR --x T --y T --w T --h T [--mode 4|8|15|24]\n"
         "    [--ppf OUT.ppf [--description TEXT] [--force] [--no-undo]]",
         "Writes the region's words as find reads them (W words a row, rows back to\n"
         "back; mode 24 the whole groups of three) at PLACE on a disc image, across\n"
         "sectors with their EDC and ECC made anew, journalled. Past the file's end\n"
         "or in Form 2 sectors it is refused.\n",
         {kPairOptions, kRegionOptions,
          "  --at PLACE      PATH+OFFSET, or an image offset as find and tim-scan print it\n"
          "  --mode M        4, 8, 15 or 24 (default 15), as find takes it\n",
          kPatchOutOptions, kNumbers},
         &cli::RunRegionReplace},
    };
    return commands;
}

// A linear search of the table. It returns nullptr for an unknown name, including the empty name
// used when no command was given.
const BatchCommand* CommandNamed(std::string_view name) {
    for (const BatchCommand& command : BatchCommands())
        if (command.name == name) return &command;
    return nullptr;
}

// Each form of a usage, one a line: "Usage: hueloft NAME ..." then the
// others indented under it.
void PrintUsageLines(std::ostream& out, const std::string& names, const char* usage, bool& first) {
    // Splits the usage at each newline. The last line has no newline, so find returns npos, substr
    // takes the rest, and rest is emptied to end the loop.
    std::string_view rest(usage);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // For putIndexed the second line "    [--save-as PATH] FILE" is a continuation. It prints
        // as seven spaces, eight more and its own four, with no "hueloft NAME".
        const bool continued = line.rfind("    ", 0) == 0;
        // first is shared by reference across calls, so "Usage: " appears once and every later
        // line is indented to match it.
        out << (first ? "Usage: " : "       ");
        out << (continued ? "        " : "hueloft " + names + " ") << line << "\n";
        first = false;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
}

// Builds a command's help page: its usage forms, a blank line, the description, the options, and a
// definition of REGION or LINE only when the usage text mentions them.
void PrintCommandHelp(const BatchCommand& command, std::ostream& out) {
    bool first = true;
    PrintUsageLines(out, std::string(command.name), command.usage, first);
    out << "\n" << command.what;
    if (!command.options.empty()) {
        out << "\nOptions:\n";
        for (const char* block : command.options) out << block;
    }
    const std::string_view usage(command.usage);
    // A plain substring search of the usage text. img-get8's usage holds both REGION and LINE, so
    // it gets both definition lines after one blank line.
    const bool region = usage.find("REGION") != std::string_view::npos;
    const bool line = usage.find("LINE") != std::string_view::npos;
    if (region || line) out << "\n";
    if (region) out << "REGION is --x T --y T --w T --h T.\n";
    if (line) out << "LINE is --pal-x T --pal-y T.\n";
}

}  // namespace

// Batch mode applies whenever there is a first argument and it is not --view, so --help and
// --version also take this path. With no arguments, or with --view first, this returns false.
bool WantsBatch(int argc, const char* const* argv) { return argc > 1 && std::string(argv[1]) != "--view"; }

void PrintBatchUsage(std::ostream& out) {
    out << "Usage: hueloft                          open the window\n"
           "       hueloft --view [--fb-width N] [PAIR]   open the window and the view of the pair\n";
    // false because the header lines above already printed "Usage:", so every command form is
    // indented under them.
    bool first = false;
    const auto& commands = BatchCommands();
    // Commands of one usage share a line: "img-get8|img-get4 ...".
    for (std::size_t i = 0; i < commands.size();) {
        std::string names(commands[i].name);
        std::size_t next = i + 1;
        for (; next < commands.size() && commands[next].usage == commands[i].usage; ++next)
            names += "|" + std::string(commands[next].name);
        PrintUsageLines(out, names, commands[i].usage, first);
        i = next;
    }
    // The short list below groups the same commands by topic and is written by hand, not built
    // from the table.
    out << "       hueloft COMMAND --help                 a command's options\n"
           "       hueloft --help | --version\n"
           "\n"
           "REGION is --x T --y T --w T --h T; LINE is --pal-x T --pal-y T.\n"
           "\n"
           "img-get8 img-get4 img-get15 img-get24   cut the region out into FILE\n"
           "img-put8 img-put4 img-put15 img-put24   write FILE into the pair at X, Y\n"
           "pal-get8 pal-get4                       cut the palette line out into FILE\n"
           "pal-put8 pal-put4                       write FILE's top row to the palette line\n"
           "convert                                 save the pair in another form\n"
           "render                                  the view of a region as a picture\n"
           "extract insert recipe                   many regions at once, from a recipe\n"
           "tim-put tim-get tim-info tim-scan tim-replace   TIM textures\n"
           "textures                                the textures a savestate's frame drew\n"
           "disc-ls disc-replace disc-get           the files of a disc image\n"
           "find region-replace                     where the region's words lie on a disc\n"
           "ppf-apply ppf-make ppf-info             PPF patches of disc images\n"
           "\n"
           "A --bmp, --save-as or OUT name ending in .pvv (spaced, as gapsew writes it\n"
           "with space 1024) or .bin / .raw (plain), in any case, is a frame buffer file:\n"
           "16-bit pixel words, little-endian, row by row, both pictures in one file.\n"
           "\n"
           "A --bmp holding an emulator's savestate (told by its content, whatever its\n"
           "name: PCSX-Reloaded, PCSX-ReARMed, PCSX 1.5, ePSXe, Mednafen, RetroArch with\n"
           "Beetle PSX or PCSX-ReARMed, DuckStation, PCSX-Redux, no$psx) is its frame\n"
           "buffer of 1024 x 512 words. After a put the state is saved with the new words\n"
           "and every other byte as it was, packed as it came. A --save-as name then gets\n"
           "a copy of the state, unless it ends in .bin, .raw or .pvv (a frame buffer\n"
           "file) or .bmp, .dib or .png (a pair).\n"
           "\n"
           "FILE is a BMP image, or a PNG image when its name ends in .png (any case).\n"
           "Numbers T read as the window's fields do: decimal, or hex as $1F, x1F or 0x1F.\n"
           "An empty T ends the fields, as in the window: it and the fields after it (in\n"
           "the order pal-x, pal-y, x, y, w, h) take their defaults, so a number given\n"
           "after an empty T is refused (status 2); any other text that is no integer is\n"
           "refused. After a put command the pair is saved, in the form it was loaded\n"
           "from. On failure nothing is saved, one line\n"
           "\"hueloft: ...\" goes to standard error and the exit status is 1; a wrong\n"
           "command or option gives one line and status 2. A put that leaves columns out\n"
           "or writes the halftone palette says so in a warning line (\"hueloft:\n"
           "warning: ...\") on standard error, with status 0.\n";
}

int RunBatch(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    // A reader that goes away (`| head`, `| grep -q`) shows as a failed
    // write, not a kill; the usage is longer than one pipe write.
    IgnoreBrokenPipes();
    // Empty when there is no argument at all; CommandNamed then finds nothing.
    const std::string name = argc > 1 ? argv[1] : "";
    // Only a lone --help or --version is answered here. "hueloft --help foo" falls through and is
    // refused as the unknown command '--help', with status 2.
    if (argc == 2 && (name == "--help" || name == "-h")) {
        PrintBatchUsage(out);
        return 0;
    }
    if (argc == 2 && name == "--version") {
        out << "hueloft " << HUELOFT_VERSION << "\n";
        return 0;
    }
    // The words after the command name. When argc is 0 or 1, both ends are argv + argc, so the
    // range is empty.
    const cli::Arguments args(argv + (argc > 1 ? 2 : argc), argv + argc);
    // The last field is true only when err is std::cerr itself and standard error is a terminal;
    // any other stream passed as err gets false.
    cli::Console console{out, err, &err == &std::cerr && StandardErrorIsTerminal()};
    const BatchCommand* command = CommandNamed(name);
    try {
        // Thrown inside the try so that a missing command gets the same one-line report and status
        // 2 as an unknown one.
        if (argc < 2) throw cli::UsageError("no command given");
        if (!command) throw cli::UsageError("unknown command '" + name + "'");
        return command->run(args, console);
    } catch (const cli::HelpAsked&) {
        PrintCommandHelp(*command, out);
        return 0;
    } catch (const cli::UsageError& e) {
        // The reason stays in sight; the usage is one command away.
        err << "hueloft: " << e.what() << "\n";
        // A known command points to its own help page; an unknown or missing one points to the
        // general list.
        if (command)
            err << "Run 'hueloft " << name << " --help' for its usage and options.\n";
        else
            err << "Run 'hueloft --help' for the commands.\n";
        // Usage mistakes give status 2. Any other exception is not caught here and goes on to the
        // caller.
        return 2;
    }
}

}  // namespace hueloft
