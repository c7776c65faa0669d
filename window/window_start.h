#pragma once

#include <iosfwd>
#include <memory>
#include <optional>

#include <QPointer>
#include <QString>

#include "main_window.h"
#include "pair_document.h"
#include "view_window.h"

// How `hueloft` opens its windows when no batch command is given: the main
// window alone, or with `--view [--fb-width N] [PAIR]` the view window beside
// it too, with PAIR loaded as "OK" loads it (a frame buffer file N words a row).
struct WindowStart {
    bool view = false;
    QString pair;  // empty: nothing loaded
    int fbWidth = hueloft::kDefaultFrameBufferWidth;  // words a row of a frame buffer file
};

// Nothing when the arguments make no window start (a line on err says why).
std::optional<WindowStart> ParseWindowStart(int argc, const char* const* argv, std::ostream& err);

// The open windows and the pair they edit; closing the main window ends the
// program. The view window belongs to the main window (it goes with it) and
// is there once it has been opened.
struct OpenWindows {
    std::unique_ptr<PairDocument> document;  // outlives the windows
    std::unique_ptr<TForm1> form;
    QPointer<ViewWindow> view;
};

// Shows the windows of a start. The view window is shown beside the main
// window; a PAIR goes into `path_bmp` (its state picture's path into
// `path_dib`, unless it is a frame buffer file) and is loaded as "OK" does, a
// failure ending in "Error occured!". F4 in the main window opens the view
// window, or brings it to the front.
OpenWindows ShowWindows(const WindowStart& start);

// Opens the view window of `form`, showing `document`, beside it, or brings
// it to the front.
ViewWindow& OpenView(PairDocument& document, TForm1& form);
