#include <optional>

#include <CLI/CLI.hpp>

#include "answered_dialog.h"
#include "batch_commands.h"
#include "byte_io.h"
#include "failure.h"
#include "pair_files.h"

namespace hueloft::cli {

namespace {

}  // namespace

int RunTransferCommand(const TransferCommandInfo& command, const Arguments& args, Console& console) {
    CLI::App app{"", std::string(command.name)};
    PairArguments pair;
    pair.addTo(app);
    FieldArguments fieldArguments;
    fieldArguments.addTo(app);
    std::string saveAs;
    app.add_option("--save-as", saveAs, "save the pair under this name");
    std::string file;
    app.add_option("FILE", file, "the file the command writes or reads")->required();
    ParseArguments(app, args);
    pair.finish(app);
    const bool haveSaveAs = app.count("--save-as") > 0;
    if (haveSaveAs && !command.isPut) throw UsageError("--save-as goes only with a put command");
    if (haveSaveAs && saveAs == "-") throw UsageError("'-' stands for standard input or output only as FILE");

    TextRegionFields fields = fieldArguments.fields(app);

    // "-" as FILE: standard output for a get, standard input for a put.
    SetDashMeansStandardStreams(true);
    try {
        Workspace images;
        pair.load(images);
        AnsweredDialog openFile(command.isPut ? std::optional<std::string>(file) : std::nullopt);
        AnsweredDialog saveFile(command.isPut ? std::nullopt : std::optional<std::string>(file));
        CommandEnv env{images, fields, openFile, saveFile};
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
