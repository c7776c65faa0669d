/*
 * Runs one recipe region the way the window runs a command. The region's stored fields fill a
 * TextRegionFields, and AnsweredDialog objects answer the file prompt with the region's file.
 * tim-put regions skip that path and call the TIM placement or writing code directly. Any
 * exception comes back as a Failure prefixed with the region's name.
 */
#include "region_command.h"

#include "answered_dialog.h"
#include "tim_files.h"
#include "tim_placement.h"

namespace hueloft {

void RunRegionCommand(Workspace& images, const RecipeRegion& region, bool put,
                      const std::function<void(const std::string&)>& warn, StepRecorder* recorder) {
    if (region.timPut) {
        try {
            if (put)
                PlaceTimFiles(images, {region.file}, {}, [&](std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
                    if (recorder) recorder->aboutToWrite({x, y, w, h});
                });
            else
                WriteTimOfPair(images, ReadTimFile(region.file), region.file);
        } catch (const std::exception& e) {
            throw Failure("region \"" + region.name + "\": " + e.what());
        }
        return;
    }
    const TransferCommandInfo* command = put ? region.put : region.get;
    TextRegionFields fields;
    for (int f = 0; f < RegionFields::kFieldCount; ++f)
        fields.setText(static_cast<RegionFields::Field>(f), region.fields[f]);
    fields.setUsePalette(region.usePalette);
    // Only one dialog is answered: a put opens the region's file and a get saves to it.
    AnsweredDialog openFile(command->isPut ? std::optional<std::string>(region.file) : std::nullopt);
    AnsweredDialog saveFile(command->isPut ? std::nullopt : std::optional<std::string>(region.file));
    CommandEnv env{images, fields, openFile, saveFile};
    env.recorder = recorder;
    env.strict = true;  // many files at once: a mistake stops the run
    // With keep, every palette comparison is answered Keep instead of prompting.
    if (region.palette == PaletteUse::Keep) env.choosePalette = [](const PaletteComparison&) { return PaletteUse::Keep; };
    // Each warning is prefixed with the region's name, so a run over many regions shows which one
    // warned.
    if (warn) env.warn = [&](const std::string& text) { warn("region \"" + region.name + "\": " + text); };
    try {
        command->run(env);
    } catch (const std::exception& e) {
        throw Failure("region \"" + region.name + "\": " + e.what());
    }
}

}  // namespace hueloft
