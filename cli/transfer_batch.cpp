#include <optional>

#include <CLI/CLI.hpp>

#include "batch_commands.h"
#include "byte_io.h"
#include "failure.h"
#include "pair_files.h"

namespace hueloft::cli {

namespace {

// Answers a file dialog with the path given on the command line, or cancels.
class AnsweredDialog final : public FileDialog {
public:
    explicit AnsweredDialog(std::optional<std::string> answer) : answer_(std::move(answer)) {}
    bool execute() override {
        if (!answer_) return false;
        name_ = *answer_;
        return true;
    }
    std::string fileName() const override { return name_; }
    void setFileName(const std::string& name) override { name_ = name; }

private:
    std::optional<std::string> answer_;
    std::string name_;
};

struct FieldOption {
    const char* name;
    RegionFields::Field field;
    const char* what;
};

constexpr FieldOption kFieldOptions[] = {
    {"--pal-x", RegionFields::PalX, "palette X"}, {"--pal-y", RegionFields::PalY, "palette Y"},
    {"--x", RegionFields::ImgX, "region X"},      {"--y", RegionFields::ImgY, "region Y"},
    {"--w", RegionFields::ImgW, "W"},             {"--h", RegionFields::ImgH, "H"},
};

}  // namespace

int RunTransferCommand(const TransferCommandInfo& command, const Arguments& args, Console& console) {
    CLI::App app{"", std::string(command.name)};
    PairArguments pair;
    pair.addTo(app);
    std::string fieldTexts[RegionFields::kFieldCount];
    for (const FieldOption& option : kFieldOptions) app.add_option(option.name, fieldTexts[option.field], option.what);
    bool usePalette = false;
    app.add_flag("--use-palette", usePalette, "exchange indexed files");
    std::string saveAs;
    app.add_option("--save-as", saveAs, "save the pair under this name");
    std::string file;
    app.add_option("FILE", file, "the file the command writes or reads")->required();
    ParseArguments(app, args);
    pair.finish(app);
    const bool haveSaveAs = app.count("--save-as") > 0;
    if (haveSaveAs && !command.isPut) throw UsageError("--save-as goes only with a put command");
    if (haveSaveAs && saveAs == "-") throw UsageError("'-' stands for standard input or output only as FILE");

    TextRegionFields fields;
    for (const FieldOption& option : kFieldOptions)
        if (app.count(option.name)) fields.setText(option.field, fieldTexts[option.field]);
    fields.setUsePalette(usePalette);

    // "-" as FILE: standard output for a get, standard input for a put.
    SetDashMeansStandardStreams(true);
    try {
        Workspace images;
        pair.load(images);
        AnsweredDialog openFile(command.isPut ? std::optional<std::string>(file) : std::nullopt);
        AnsweredDialog saveFile(command.isPut ? std::nullopt : std::optional<std::string>(file));
        CommandEnv env{images, fields, openFile, saveFile};
        command.run(env);
        if (command.isPut) {
            if (haveSaveAs)
                SavePicturePair(images, saveAs, StatePathFor(saveAs));
            else
                SavePicturePair(images, pair.bmp, pair.dib);
        }
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace hueloft::cli
