#pragma once

// What extract and insert share: one region's command, run as the window
// runs a button.

#include <functional>
#include <string>

#include "recipe.h"

namespace hueloft {

// Runs the get (or, with `put`, the put) of a region with its fields and
// file: the same command, answered dialogs. A tim-put region runs what
// tim-put and tim-get --like run. A failure is thrown as Failure naming the
// region.
void RunRegionCommand(Workspace& images, const RecipeRegion& region, bool put,
                      const std::function<void(const std::string&)>& warn = {}, StepRecorder* recorder = nullptr);

}  // namespace hueloft
