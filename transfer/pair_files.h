#pragma once

#include <string>

#include "workspace.h"

namespace hueloft {

// "OK": main picture from bmpPath, then state picture from dibPath, each in
// the working format. A failure of the first leaves the state picture alone.
void LoadPicturePair(Workspace& images, const std::string& bmpPath, const std::string& dibPath);

// "Save !" and "Save as": writes both pictures as 32-bit BMP files (a ".png"
// name: a PNG, RGB or grey). Refuses (throws Failure, writes nothing) when a
// picture has no pixels while a non-empty file stands at its path, so an
// unloaded pair never wipes the user's files. Both new files are complete
// before either replaces its target.
void SavePicturePair(Workspace& images, const std::string& bmpPath, const std::string& dibPath);

// The state picture's path derived from the main picture's: ".dib" appended
// to the whole name.
inline std::string StatePathFor(const std::string& bmpPath) { return bmpPath + ".dib"; }

}  // namespace hueloft
