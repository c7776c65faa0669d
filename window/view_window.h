#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "drawn_overlay.h"
#include "edit_history.h"
#include "elided_label.h"
#include "region_parameters.h"
#include "transfer_commands.h"


class FrameViewArea;
class QCheckBox;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class PairDocument;
class TForm1;
class TexturePanel;

// "Hueloft view": the frame buffer as the main window's pair, in the mode
// chosen here, with Use Palette and the palette line from the main window.
// A drag writes the region fields, a right click the palette fields; the
// overlays follow the fields as the next command would read them.
class ViewWindow : public QWidget {
    Q_OBJECT

public:
    // Shows `document`, the pair `form` edits; the form runs the commands.
    ViewWindow(PairDocument& document, TForm1& form, QWidget* parent = nullptr);

    FrameViewArea* area;
    QComboBox* modeBox;
    QSpinBox* zoomBox;
    QComboBox* gridBox;
    QCheckBox* transparentBox;
    QPushButton* undoButton;
    QPushButton* redoButton;
    QPushButton* placeTimButton;
    QPushButton* recipeButton;
    QPushButton* reloadButton;
    // What the frame drew, from a savestate's drawing lists: "Drawn" outlines
    // its textures and palette lines, a click on one selects it; "Textures..."
    // lists them; "Which palette?" names the lines used inside the region.
    // Disabled, saying why, for a pair without lists.
    QCheckBox* drawnBox;
    QPushButton* texturesButton;
    QPushButton* whichPaletteButton;
    // The palette lines to choose from: of a texture drawn through several,
    // or those "Which palette?" found.
    QMenu* paletteMenu;
    ElidedLabel* diskNotice;  // shown while the loaded files changed on disk and were not loaded again
    ElidedLabel* status;
    // Under the status line for a pair with drawing lists: with "Drawn" on,
    // what the frame drew under the pointer, every palette line of it.
    ElidedLabel* drawnStatus;
    // A right click beside the picture: what the view can do there, and
    // what a right click on the picture does.
    QMenu* besideMenu;
    // Under the status line, for a while: what a command warned of, why it
    // failed, what was saved.
    ElidedLabel* notice;

    // F5 and "Reload": loads the files "OK" loaded again, asking first when
    // the pair has changes those files do not hold. Nothing before a load.
    void reload();

    // Ctrl+C: the selection (the region of the fields) as an image on the
    // clipboard, as the mode shows it (modes 8 and 4 in the palette line's
    // colours). Ctrl+V: the clipboard's image put with the mode's put at the
    // selection's top-left; Ctrl+Shift+V: at the word under the pointer.
    void copySelection();
    void pasteAtSelection();
    void pasteAtPointer();
    // Files dropped at a point of the view's viewport (DecideDrop): a pair
    // opens, an image is put with the mode's put at the word there.
    void dropFiles(const QStringList& files, QPoint viewportPoint);
    // [ and ]: the palette line one row up or down; with Shift, 16 words
    // left or right.
    void stepPaletteLine(int rows, int words);
    // A sentence beside the status line, gone after a while.
    void say(const QString& text);

    // The overlay of the pair loaded (empty for a pair without lists) and
    // the list of its textures, opened by "Textures...".
    const hueloft::DrawnOverlay& drawn() const;
    TexturePanel& texturePanel();
    void showTextures();
    // Texture `texture` of the overlay through its palette `palette`: the
    // region fields, the mode, Use Palette and the palette line written as
    // typing writes them.
    void selectDrawn(std::size_t texture, std::size_t palette);
    // A click at position (x, y) with "Drawn" on: the texture there is
    // selected, or where several palette lines were used on that texel
    // (DrawnOverlay::picksAt), paletteMenu offers them all.
    void pickDrawnAt(qint64 x, qint64 y, QPoint viewportPoint);
    // "Which palette?": paletteMenu offers the lines the frame's primitives
    // of the mode's depth used on texels inside the region.
    void whichPalette();
    // Tab and Shift+Tab: the next or previous of the lines offered with the
    // texture selected through the overlay (of the texel clicked, or the
    // texture's own from the list), while the fields still show it.
    bool stepDrawnPalette(int step);


    // Puts the window beside or below `main` within the available area of
    // its screen, or within `room`, moving `main` where that makes room
    // (PlaceWindows).
    void placeBeside(QWidget& main);
    void placeBeside(QWidget& main, const QRect& room);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createControls();
    void connectForm();
    void connectControls();
    void createEditKeys();
    void readFields();
    void refreshTitle();
    void refreshHistory();
    void refreshNotice();
    void pairTouched();
    void writeRegion(qint64 x, qint64 y, qint64 w, qint64 h);
    void writePalette(qint64 x, qint64 y);
    void moveRegion(qint64 x, qint64 y, qint64 w, qint64 h, qint64 toX, qint64 toY);
    void pasteAt(qint64 x, qint64 y);
    void refreshDrawn();
    void refreshDrawnControls();
    void fillBesideMenu();
    void writeChoice(const hueloft::DrawnChoice& choice);
    // The lines to choose from; with `picks` (one per line), each selects
    // its texture, else the line alone is written.
    void offerPalettes(const std::vector<hueloft::DrawnPalette>& lines, QPoint globalPoint,
                       const std::vector<hueloft::DrawnPick>& picks);
    void selectPick(const std::vector<hueloft::DrawnPick>& picks, std::size_t which);
    // The put of the mode, if it has one (mode State has none).
    std::optional<hueloft::TransferCommand> modePut() const;

    PairDocument& document_;
    TForm1& form_;
    bool writingFields_ = false;
    hueloft::RegionParameters fields_;  // as the next command reads them
    QTimer noticeShown_;
    std::optional<hueloft::PairRect> changed_;  // by the last step, to bring into view
    std::uint64_t drawnLoad_ = 0;  // the document's load the overlay's picks come from
    TexturePanel* texturePanel_ = nullptr;
    // Where the last click on the overlay was (position, viewport point): a
    // choice that changes the mode keeps that position under the pointer.
    struct Clicked {
        qint64 x, y;
        QPoint at;
    };
    std::optional<Clicked> clicked_;
    // What the texture last selected through the overlay or the list was
    // offered with, and which of those it is.
    std::vector<hueloft::DrawnPick> drawnPicks_;
    std::size_t drawnPick_ = 0;
};
