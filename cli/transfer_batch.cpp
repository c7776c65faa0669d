#include <optional>

#include <CLI/CLI.hpp>

#include "answered_dialog.h"
#include "batch_commands.h"
#include "byte_io.h"
#include "failure.h"
#include "file_kind.h"
#include "pair_files.h"

namespace hueloft::cli {

int RunTransferCommand(const TransferCommandInfo& command, const Arguments& args, Console& console) {
    CLI::App app{"", std::string(command.name)};
    PairArguments pair;
    pair.addTo(app);
    FieldArguments fieldArguments;
    fieldArguments.addTo(app);
    std::string saveAs;
    app.add_option("--save-as", saveAs, "save the pair under this name");
    std::string palette = "file";
    app.add_option("--palette", palette, "file: write the file's palette into the line; keep: keep the line");
    bool alpha = false;
    app.add_flag("--alpha", alpha, "mark the pixels or entries whose word is 0x0000 transparent");
    std::string file;
    app.add_option("FILE", file, "the file the command writes or reads")->required();
    ParseArguments(app, args);
    pair.finish(app);
    const bool haveSaveAs = app.count("--save-as") > 0;
    if (haveSaveAs && !command.isPut) throw UsageError("--save-as goes only with a put command");
    if (haveSaveAs && saveAs == "-") throw UsageError("'-' stands for standard input or output only as FILE");
    const bool indexedPut = command.command == TransferCommand::ImgPut8 || command.command == TransferCommand::ImgPut4;
    if (app.count("--palette")) {
        if (palette != "file" && palette != "keep")
            throw UsageError("--palette takes file or keep, not '" + palette + "'");
        if (!indexedPut) throw UsageError("--palette goes only with img-put8 and img-put4");
        if (palette == "keep" && !fieldArguments.usePalette) throw UsageError("--palette keep needs --use-palette");
    }
    // A put takes a PNG's transparent pixels as the word 0x0000 with or
    // without the flag, so the flag of the get it came from may stay; other
    // files have no transparency to mean.
    if (alpha && command.isPut && (command.palette || FileKindOf(file) != FileKind::Png))
        throw UsageError("--alpha goes only with a get command, or with img-put8, img-put4, img-put15 or img-put24 "
                         "of a PNG file");

    TextRegionFields fields = fieldArguments.fields(app);

    // "-" as FILE: standard output for a get, standard input for a put.
    SetDashMeansStandardStreams(true);
    try {
        Workspace images;
        pair.load(images);
        AnsweredDialog openFile(command.isPut ? std::optional<std::string>(file) : std::nullopt);
        AnsweredDialog saveFile(command.isPut ? std::nullopt : std::optional<std::string>(file));
        CommandEnv env{images, fields, openFile, saveFile};
        env.alpha = alpha;
        env.strict = true;  // a script sees no status line
        if (palette == "keep") env.choosePalette = [](const PaletteComparison&) { return PaletteUse::Keep; };
        env.warn = [&](const std::string& text) { console.err << "hueloft: warning: " << text << "\n"; };
        command.run(env);
        // Saved back in the form it came in, or in the one --save-as's name asks for.
        if (command.isPut) SavePicturePair(images, haveSaveAs ? PairAt(saveAs, pair.fbWidth) : pair.location());
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace hueloft::cli
