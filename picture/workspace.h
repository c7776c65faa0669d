#pragma once

#include "image.h"

namespace hueloft {

// The three working images, created empty in the working format and kept for
// the whole run.
struct Workspace {
    Image mainPicture;
    Image statePicture;
    Image scratch;
};

}  // namespace hueloft
