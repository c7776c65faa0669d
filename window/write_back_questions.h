#pragma once

#include <optional>

#include <QString>

#include "disc_change_out.h"

class Prompter;
class QWidget;

// The questions of "Write back…", answered through the window's prompter:
// into the disc image itself (journalled) or into a patch file; for a patch
// its file, in a save dialog that also takes an optional description of at
// most 50 bytes, and whether to replace a file that exists. `what` and
// `place` name the words and where they go, `disc` the image. Nothing is
// written here; nothing is returned when the user cancels at any step.
std::optional<hueloft::DiscChangeOut> AskWhereToWriteBack(Prompter& prompter, QWidget* parent, const QString& what,
                                                           const QString& place, const QString& disc);
