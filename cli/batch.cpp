#include "batch.h"

#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "failure.h"
#include "pair_files.h"
#include "transfer_commands.h"

namespace hueloft {

namespace {

// Answers a file dialog with a path given on the command line, or cancels.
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

struct Options {
    const TransferCommandInfo* command = nullptr;
    std::string bmp, dib, saveAs, file;
    bool haveDib = false, haveSaveAs = false, haveFile = false;
    TextRegionFields fields;
};

const std::map<std::string, RegionFields::Field>& FieldOptions() {
    static const std::map<std::string, RegionFields::Field> options = {
        {"--pal-x", RegionFields::PalX}, {"--pal-y", RegionFields::PalY}, {"--x", RegionFields::ImgX},
        {"--y", RegionFields::ImgY},     {"--w", RegionFields::ImgW},     {"--h", RegionFields::ImgH},
    };
    return options;
}

// Returns a complaint, or nothing when the arguments make a command.
std::optional<std::string> Parse(int argc, const char* const* argv, Options& o) {
    if (argc < 2) return "no command given";
    std::string name = argv[1];
    for (const auto& info : TransferCommands())
        if (info.name == name) o.command = &info;
    if (!o.command) return "unknown command '" + name + "'";
    bool haveBmp = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& into) -> bool {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        auto field = FieldOptions().find(arg);
        if (arg == "--bmp") {
            if (!value(o.bmp)) return "--bmp needs a path";
            haveBmp = true;
        } else if (arg == "--dib") {
            if (!value(o.dib)) return "--dib needs a path";
            o.haveDib = true;
        } else if (arg == "--save-as") {
            if (!value(o.saveAs)) return "--save-as needs a path";
            o.haveSaveAs = true;
        } else if (arg == "--use-palette") {
            o.fields.setUsePalette(true);
        } else if (field != FieldOptions().end()) {
            std::string text;
            if (!value(text)) return arg + " needs a value";
            o.fields.setText(field->second, text);
        } else if (arg == "--") {
            if (i + 2 != argc || o.haveFile) return "expected one FILE after --";
            o.file = argv[++i];
            o.haveFile = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option '" + arg + "'";
        } else {
            if (o.haveFile) return "more than one FILE given";
            o.file = arg;
            o.haveFile = true;
        }
    }
    if (!haveBmp) return "--bmp is required";
    if (!o.haveFile) return "FILE is missing";
    if (o.haveSaveAs && !o.command->isPut) return "--save-as goes only with a put command";
    if (!o.haveDib) o.dib = StatePathFor(o.bmp);
    return std::nullopt;
}

}  // namespace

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
           "  --use-palette   indexed commands exchange 8-bit indexed BMP files whose\n"
           "                  colour table is the palette line\n"
           "  --save-as PATH  after a put command, save the pair as PATH and PATH.dib\n"
           "                  instead of over --bmp and --dib\n"
           "\n"
           "Numbers T read as the window's fields do: decimal, or hex as $1F, x1F or 0x1F;\n"
           "a text that is no integer falls back to the default, as do the fields after it.\n"
           "After a put command the pair is saved. On failure nothing is saved, one line\n"
           "\"hueloft: ...\" goes to standard error and the exit status is 1; a wrong\n"
           "command or option gives status 2.\n";
}

int RunBatch(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        PrintBatchUsage(out);
        return 0;
    }
    Options o;
    if (auto complaint = Parse(argc, argv, o)) {
        err << "hueloft: " << *complaint << "\n";
        PrintBatchUsage(err);
        return 2;
    }
    try {
        Workspace images;
        LoadPicturePair(images, o.bmp, o.dib);
        AnsweredDialog openFile(o.command->isPut ? std::optional<std::string>(o.file) : std::nullopt);
        AnsweredDialog saveFile(o.command->isPut ? std::nullopt : std::optional<std::string>(o.file));
        CommandEnv env{images, o.fields, openFile, saveFile};
        o.command->run(env);
        if (o.command->isPut) {
            if (o.haveSaveAs)
                SavePicturePair(images, o.saveAs, StatePathFor(o.saveAs));
            else
                SavePicturePair(images, o.bmp, o.dib);
        }
    } catch (const std::exception& e) {
        err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace hueloft
