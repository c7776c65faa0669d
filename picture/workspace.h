#pragma once

#include <memory>

#include "image.h"

namespace hueloft {

class Savestate;  // savestate/savestate.h

// The three working images, created empty in the working format and kept for
// the whole run.
struct Workspace {
    Image mainPicture;
    Image statePicture;
    Image scratch;
    // The savestate the pair was loaded from, kept whole so that a save
    // writes the edits back into it; empty for a pair from any other file.
    std::shared_ptr<Savestate> origin;
};

}  // namespace hueloft
