#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "workspace.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class TForm1;
class ViewWindow;

// "Find on disc…" (Ctrl+F) and "Find palette line on disc…" (Ctrl+Shift+F):
// where the words of the region of the main window's fields, or of its
// palette line, lie on a disc image, listed as `hueloft find` prints them.
// The image is asked for the first time and kept while the window is open;
// "Choose disc…" asks again. The entries are in the right-click menu of the
// main window and of the view, which adds no control to either face; the
// view's mode says how a get reads the region (24 bit: whole groups of three
// words) and how long the palette line is (8 bit: 256 words, else 16).
class DiscLookup : public QWidget {
    Q_OBJECT

public:
    DiscLookup(TForm1& form, const hueloft::Workspace& images);

    // The same entries in the view window.
    void addTo(ViewWindow& view);

    void findRegion();
    void findPaletteLine();
    // Asks for the image; false when the user cancels.
    bool chooseDisc();
    const QString& disc() const { return disc_; }

    QAction* findAction;
    QAction* findPaletteAction;
    QAction* chooseAction;
    QLabel* discLabel;
    QPlainTextEdit* places;  // the lines of the last find

private:
    void find(bool palette);

    TForm1& form_;
    const hueloft::Workspace& images_;
    QPointer<ViewWindow> view_;
    QString disc_;
    bool lastPalette_ = false;
    bool searching_ = false;
};

// The lookup of a main window, made with it by ShowWindows.
DiscLookup* DiscLookupOf(TForm1& form);
