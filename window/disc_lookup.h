#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "find_places.h"
#include "workspace.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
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
//
// "Write back…" (a button beside the lines, and in their right-click menu)
// writes the words at the place of the line under the cursor, into the disc
// image or into a patch file, as region-replace does, once the user has
// chosen where. The words are those the fields name now in the pair the
// find looked in; after the fields moved or another pair was loaded it
// refuses and asks for a new find.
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
    // Asks where, then writes the words back at the current line's place.
    void writeBack();
    // Whether the current line names a place on the disc.
    bool hasPlace() const;

    QAction* findAction;
    QAction* findPaletteAction;
    QAction* chooseAction;
    QLabel* discLabel;
    QPlainTextEdit* places;  // the lines of the last find
    QAction* writeBackAction;
    QPushButton* writeBackButton;
    QLabel* outcome;  // what the last write back did, or why it failed

private:
    void find(bool palette);
    void showPlacesMenu(const QPoint& at);
    void placeChanged();

    TForm1& form_;
    const hueloft::Workspace& images_;
    QPointer<ViewWindow> view_;
    QString disc_;
    bool lastPalette_ = false;
    bool searching_ = false;
    // What the last find looked for and where: write back takes the same.
    struct Found {
        QString disc;
        bool palette = false;
        hueloft::TimMode mode = hueloft::TimMode::Colour16;
        std::string what;
        std::uint64_t mainPicture = 0, statePicture = 0;  // Image::identity()
        std::map<int, hueloft::FoundSpot> spots;          // by line
    };
    std::optional<Found> found_;
};

// The lookup of a main window, made with it by ShowWindows.
DiscLookup* DiscLookupOf(TForm1& form);
