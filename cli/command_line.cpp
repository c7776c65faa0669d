#include "command_line.h"

#include <algorithm>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "int_syntax.h"
#include "pair_files.h"
#include "savestate.h"

namespace hueloft::cli {

void ParseArguments(CLI::App& app, const std::vector<std::string>& args) {
    // CLI11 would read "-x10" after "--x" as an option of its own; glued to
    // its option the value is taken as it stands.
    std::vector<std::string> glued;
    // Every option the command and its subcommands know.
    auto known = [&app](const std::string& name) {
        if (name == "--help" || app.get_option_no_throw(name)) return true;
        for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
            if (sub->get_option_no_throw(name)) return true;
        return false;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            glued.insert(glued.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        const CLI::Option* option = arg.rfind("--", 0) == 0 ? app.get_option_no_throw(arg) : nullptr;
        // CLI11 would name every argument it did not expect, good ones among
        // them; an option no one knows is the mistake to name.
        const std::string optionName = arg.substr(0, arg.find('='));
        if (arg.rfind("--", 0) == 0 && !known(optionName))
            throw UsageError("unknown option '" + optionName + "'");
        // "--h=" is the empty text too, not a missing value.
        const CLI::Option* withEmpty =
            arg.size() > 2 && arg.back() == '=' && optionName.size() + 1 == arg.size() ? app.get_option_no_throw(optionName) : nullptr;
        if (withEmpty && withEmpty->get_expected_min() == 1 && withEmpty->get_expected_max() == 1) {
            glued.push_back(optionName);
            glued.push_back("");
            continue;
        }
        if (option && option->get_expected_min() == 1 && option->get_expected_max() == 1 && i + 1 < args.size()) {
            // CLI11 reads "--h=" as a missing value and would take the next
            // argument instead; an empty text is a value like any other and
            // stands apart, where CLI11 takes it as it is.
            if (args[i + 1].empty()) {
                glued.push_back(arg);
                glued.push_back(args[++i]);
            } else {
                glued.push_back(arg + "=" + args[++i]);
            }
            continue;
        }
        glued.push_back(arg);
    }
    std::reverse(glued.begin(), glued.end());  // CLI11 takes them last first
    // Options are "--long" on every system: on Windows CLI11 would also take
    // "/data/p.bmp", a path from the drive's root, for an option.
    app.allow_windows_style_options(false);
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) sub->allow_windows_style_options(false);
    try {
        app.parse(glued);
    } catch (const CLI::CallForHelp&) {
        throw HelpAsked{};
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }
}

void PairArguments::addTo(CLI::App& app) {
    app.add_option("--bmp", bmp, "main picture")->required();
    app.add_option("--dib", dib, "state picture");
    app.add_option("--fb-width", fbWidthText_, "words a row of a frame buffer file");
}

void PairArguments::finish(const CLI::App& app) {
    // "-" stands for a stream only as the command's FILE: a pair is two files
    // that are read and written back.
    if (bmp == "-" || dib == "-") throw UsageError("'-' stands for standard input or output only as FILE");
    if (bmp.empty()) throw UsageError("--bmp needs a path");
    if (app.count("--fb-width")) {
        // Read as the fields are, so 1024, $400 and 0x400 are one width.
        const std::optional<std::int32_t> width = ParseInteger(fbWidthText_);
        if (!width || *width < 1 || *width > kMaxFrameBufferWidth)
            throw UsageError("--fb-width takes a width of 1 to " + std::to_string(kMaxFrameBufferWidth) +
                             " words, not '" + fbWidthText_ + "'");
        fbWidth = *width;
    }
    if (IsSavestateFile(bmp)) {
        // A state's frame buffer is always 1024 x 512 words, both pictures in one.
        if (app.count("--dib")) throw UsageError("--dib goes only with a BMP pair, not with the savestate " + bmp);
        if (app.count("--fb-width"))
            throw UsageError("--fb-width goes only with a frame buffer file, not with the savestate " + bmp +
                             " (always 1024 words a row)");
        dib.clear();
        return;
    }
    if (IsFrameBufferName(bmp)) {
        // A frame buffer file holds the state bits itself.
        if (app.count("--dib"))
            throw UsageError("--dib goes only with a BMP pair, not with the frame buffer file " + bmp);
        dib.clear();
        return;
    }
    if (app.count("--dib") == 0) dib = StatePathFor(bmp);
}

void PairArguments::load(Workspace& images) const { LoadPicturePair(images, location()); }


void FieldArguments::addTo(CLI::App& app) {
    for (int f = 0; f < RegionFields::kFieldCount; ++f) {
        const auto field = static_cast<RegionFields::Field>(f);
        app.add_option(std::string("--") + RegionFields::Name(field), texts[f]);
    }
    app.add_flag("--use-palette", usePalette, "Use Palette");
}

bool FieldArguments::given(const CLI::App& app, RegionFields::Field field) const {
    return app.count(std::string("--") + RegionFields::Name(field)) > 0;
}

TextRegionFields FieldArguments::fields(const CLI::App& app) const {
    TextRegionFields result;
    // The fields are read in order and an empty one ends the reading (the
    // window's rule): a number given after it would be ignored without a word.
    std::optional<RegionFields::Field> emptied;
    for (int f = 0; f < RegionFields::kFieldCount; ++f) {
        const auto field = static_cast<RegionFields::Field>(f);
        if (!given(app, field)) continue;
        if (emptied && !texts[f].empty())
            throw UsageError(std::string("--") + RegionFields::Name(field) + " is given after the empty --" +
                             RegionFields::Name(*emptied) + ", which ends the fields, so it would be ignored; leave --" +
                             RegionFields::Name(*emptied) + " out for its default");
        if (texts[f].empty() && !emptied) emptied = field;
        // A typo would read as "no integer" and reset this field and every
        // later one, and the command would still run; only the empty text
        // keeps that meaning, as an emptied field has it.
        if (!texts[f].empty() && !ParseInteger(texts[f]))
            throw UsageError(std::string("--") + RegionFields::Name(field) + " takes an integer such as 512 or $200, not '" +
                             texts[f] + "'");
        result.setText(field, texts[f]);
    }
    result.setUsePalette(usePalette);
    return result;
}

}  // namespace hueloft::cli
