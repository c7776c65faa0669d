#pragma once

#include <cstdint>

#include "edit_history.h"
#include "workspace.h"

namespace hueloft {

// Moves the words of a rectangle of the pair to another place, (toX, toY)
// its new top-left corner: the stored values of both pictures go along
// unchanged, and the positions they leave that the new place does not cover
// become the word 0x0000 (black, the state bit clear). Only the part of the
// rectangle inside the pair moves; what would land outside it is dropped.
// The recorder, when given, hears of both rectangles before they change.
void MoveWords(Workspace& images, const PairRect& from, std::int64_t toX, std::int64_t toY,
               StepRecorder* recorder = nullptr);

}  // namespace hueloft
