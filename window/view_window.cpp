/*
 * Opens a second top-level window onto the pair a PairDocument holds. A FrameViewArea draws the
 * pictures, and the controls around it set the mode, zoom, grid and transparency, undo and redo,
 * and work with what the frame drew. The window keeps no region of its own: a selection, a palette
 * pick or a chosen texture is written into the main form's fields through WindowFields, and
 * readFields reads them back into fields_ and the area, while writingFields_ holds back reads as
 * several fields are written. Commands that change the pair go to TForm1, and the signals of the
 * form and of the document bring this window up to date.
 */
#include "view_window.h"

#include <algorithm>
#include <vector>

#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>

#include "clipboard_image.h"
#include "drop_decision.h"
#include "edit_keys.h"
#include "elided_label.h"
#include "file_dialogs.h"
#include "fitting_row.h"
#include "pair_document.h"
#include "frame_view_area.h"
#include "main_window.h"
#include "pair_questions.h"
#include "prompter.h"
#include "savestate.h"
#include "texture_panel.h"
#include "view_placement.h"

using hueloft::ViewMode;

namespace {

using Field = hueloft::RegionFields::Field;

// The order of kModes is the order of modeBox's items: the box's index indexes this table in
// connectControls and writeChoice.
struct ModeChoice {
    const char* label;
    ViewMode mode;
};

constexpr ModeChoice kModes[] = {
    {"15 bit", ViewMode::Colour15}, {"8 bit", ViewMode::Index8}, {"4 bit", ViewMode::Index4},
    {"24 bit", ViewMode::Packed24}, {"State", ViewMode::State},
};

// kGrids stands in the same order as gridBox's items, whose index reads it.
struct GridChoice {
    const char* label;
    FrameViewArea::Grid grid;
};

// A button whose text is drawn cut short with an ellipsis where the window is
// too narrow for all of it: the undo and redo buttons name whole steps.
class EllipsisButton final : public QPushButton {
public:
    using QPushButton::QPushButton;
    // The least width keeps whatever the full hint adds around the text but holds only "Undo…" in
    // its place: a hint of 120 with text 90 wide and "Undo…" 40 wide gives 70. min keeps a text
    // narrower than "Undo…" at its full hint.
    QSize minimumSizeHint() const override {
        const QSize hint = QPushButton::sizeHint();
        const int shortest = fontMetrics().horizontalAdvance(QStringLiteral("Undo\u2026"));
        return {std::min(hint.width(), hint.width() - fontMetrics().horizontalAdvance(text()) + shortest),
                hint.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // At its full width the whole text is drawn: the style may make a
        // button wider than its text needs, and the text's width is rounded.
        const int full = QPushButton::sizeHint().width();
        if (width() < full) {
            // frame is what the style adds around the text at full size; the text gets what is
            // left of the real width, never below zero: full 120, text 90 and width 100 give a
            // frame of 30 and a text cut to 70.
            const int frame = full - fontMetrics().horizontalAdvance(text());
            option.text = fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, width() - frame));
        }
        painter.drawControl(QStyle::CE_PushButton, option);
    }
};

constexpr GridChoice kGrids[] = {
    {"No grid", FrameViewArea::Grid::None},     {"Grid 8", FrameViewArea::Grid::Every8},
    {"Grid 16", FrameViewArea::Grid::Every16},  {"Grid 32", FrameViewArea::Grid::Every32},
    {"Grid 64", FrameViewArea::Grid::Every64},  {"Word grid", FrameViewArea::Grid::Words},
};

}  // namespace

ViewWindow::ViewWindow(PairDocument& document, TForm1& form, QWidget* parent)
    : QWidget(parent, Qt::Window), document_(document), form_(form) {
    setObjectName(QStringLiteral("view"));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowIcon(form.windowIcon());
    setAcceptDrops(true);
    // The refresh calls that follow need every control made and connected; readFields fills
    // fields_ and the area from the form's fields as they stand.
    createControls();
    connectControls();
    connectForm();
    createEditKeys();
    readFields();
    refreshDrawn();
    refreshTitle();
    refreshHistory();
}

void ViewWindow::createControls() {
    modeBox = new QComboBox(this);
    modeBox->setObjectName(QStringLiteral("view_mode"));
    for (const ModeChoice& choice : kModes) modeBox->addItem(QString::fromLatin1(choice.label));
    modeBox->setToolTip(QStringLiteral("How the words are read, as the get command of that depth reads them"));

    zoomBox = new QSpinBox(this);
    zoomBox->setObjectName(QStringLiteral("view_zoom"));
    zoomBox->setRange(1, FrameViewArea::kMaxZoom);
    zoomBox->setSuffix(QStringLiteral("x"));
    zoomBox->setToolTip(QStringLiteral("Zoom (Ctrl + wheel, + and -)"));

    gridBox = new QComboBox(this);
    gridBox->setObjectName(QStringLiteral("view_grid"));
    for (const GridChoice& choice : kGrids) gridBox->addItem(QString::fromLatin1(choice.label));
    gridBox->setToolTip(QStringLiteral("Lines every 8 to 64 view pixels, or at every word from 4x up"));

    transparentBox = new QCheckBox(QStringLiteral("Transparent"), this);
    transparentBox->setObjectName(QStringLiteral("view_transparent"));
    transparentBox->setToolTip(QStringLiteral(
        "Draw the pixels the console takes as transparent (word $0000) over a checkerboard; the gets then write "
        "PNGs in which they are transparent"));

    undoButton = new EllipsisButton(QStringLiteral("Undo"), this);
    undoButton->setObjectName(QStringLiteral("view_undo"));
    undoButton->setToolTip(QStringLiteral("Take back the last change to the pair (Ctrl+Z)"));
    redoButton = new EllipsisButton(QStringLiteral("Redo"), this);
    redoButton->setObjectName(QStringLiteral("view_redo"));
    redoButton->setToolTip(QStringLiteral("Make the change taken back again (Ctrl+Y, Ctrl+Shift+Z)"));
    // Narrower than their names where the window is: a push button's own
    // policy would make its whole name the window's least width.
    for (QPushButton* button : {undoButton, redoButton}) button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    placeTimButton = new QPushButton(QStringLiteral("Place TIM\u2026"), this);
    placeTimButton->setObjectName(QStringLiteral("view_place_tim"));
    placeTimButton->setToolTip(QStringLiteral("Open a TIM texture and write it into the pair at its own places"));

    recipeButton = new QPushButton(QStringLiteral("Run recipe\u2026"), this);
    recipeButton->setObjectName(QStringLiteral("view_recipe"));
    recipeButton->setToolTip(QStringLiteral("Open a recipe and put each of its regions' files into the pair shown"));

    reloadButton = new QPushButton(QStringLiteral("Reload"), this);
    reloadButton->setObjectName(QStringLiteral("view_reload"));
    reloadButton->setToolTip(QStringLiteral("Load the pair again from the files OK loaded it from (F5)"));

    // After the grid and after "Run recipe...", where the rest of each row keeps its place.
    drawnBox = new QCheckBox(QStringLiteral("Drawn"), this);
    drawnBox->setObjectName(QStringLiteral("view_drawn"));
    texturesButton = new QPushButton(QStringLiteral("Textures\u2026"), this);
    texturesButton->setObjectName(QStringLiteral("view_textures"));
    whichPaletteButton = new QPushButton(QStringLiteral("Which palette?"), this);
    whichPaletteButton->setObjectName(QStringLiteral("view_which_palette"));
    paletteMenu = new QMenu(this);
    paletteMenu->setObjectName(QStringLiteral("view_palette_menu"));

    diskNotice = new ElidedLabel(this);
    diskNotice->setObjectName(QStringLiteral("view_disk_notice"));
    diskNotice->setStyleSheet(QStringLiteral("QLabel { color: #8B0000; font-weight: bold; }"));
    diskNotice->hide();

    // The area is handed the document's pictures once; later changes to the pair reach it through
    // pairChanged.
    area = new FrameViewArea(document_.images(), this);
    area->setObjectName(QStringLiteral("view_area"));

    // Long texts are cut short rather than widening the window.
    status = new ElidedLabel(this);
    status->setObjectName(QStringLiteral("view_status"));
    status->setText(QStringLiteral("Drag to select a region, right-click to set the palette line"));
    drawnStatus = new ElidedLabel(this);
    drawnStatus->setObjectName(QStringLiteral("view_drawn_status"));
    drawnStatus->hide();
    besideMenu = new QMenu(this);
    besideMenu->setObjectName(QStringLiteral("view_beside_menu"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Mode"), this));
    bar->addWidget(modeBox);
    bar->addSpacing(12);
    bar->addWidget(new QLabel(QStringLiteral("Zoom"), this));
    bar->addWidget(zoomBox);
    bar->addSpacing(12);
    bar->addWidget(gridBox);
    // Where there is room, which a window of the least width lacks.
    bar->addWidget(new FittingRow(this, {drawnBox, texturesButton}, 6, 6), 100);
    bar->addStretch(1);
    bar->addWidget(diskNotice, 100);
    bar->addWidget(reloadButton);
    // The editing controls on a row of their own, so that the steps' names
    // have room.
    auto* edits = new QHBoxLayout;
    edits->addWidget(transparentBox);
    edits->addWidget(placeTimButton);
    edits->addWidget(recipeButton);
    edits->addWidget(new FittingRow(this, {whichPaletteButton}, 6, 6), 100);
    edits->addStretch(1);
    edits->addWidget(undoButton);
    edits->addWidget(redoButton);
    // Under the status line, which keeps the whole width for itself.
    notice = new ElidedLabel(this);
    notice->setObjectName(QStringLiteral("view_notice"));
    QPalette warning = notice->palette();
    warning.setColor(QPalette::WindowText, QColor(160, 40, 0));
    notice->setPalette(warning);
    notice->hide();
    // A notice stays long enough to be read, then leaves the line to the
    // pointer's descriptions.
    constexpr int kNoticeMs = 8000;
    noticeShown_.setSingleShot(true);
    noticeShown_.setInterval(kNoticeMs);
    connect(&noticeShown_, &QTimer::timeout, this, [this] { say(QString()); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->addLayout(bar);
    layout->addLayout(edits);
    // Only the area takes the window's extra height.
    layout->addWidget(area, 1);
    layout->addWidget(status);
    layout->addWidget(drawnStatus);
    layout->addWidget(notice);
}

void ViewWindow::connectControls() {
    connect(modeBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 arrives when the box is emptied. The fields are read again and the drawn
        // controls refreshed on every change, since Which palette? works only in the 4-bit and
        // 8-bit modes.
        if (index >= 0) area->setMode(kModes[index].mode);
        readFields();
        refreshDrawnControls();
    });
    connect(gridBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) area->setGrid(kGrids[index].grid);
    });
    connect(zoomBox, &QSpinBox::valueChanged, this, [this](int zoom) { area->setZoom(zoom); });
    // The zoom runs both ways: the spin box sets the area, and zoomChanged, after Ctrl + wheel for
    // example, sets the box; QSpinBox::setValue emits nothing for the value it already holds, so
    // the two do not loop.
    connect(area, &FrameViewArea::zoomChanged, zoomBox, &QSpinBox::setValue);
    connect(transparentBox, &QCheckBox::toggled, this, [this](bool on) {
        area->setTransparency(on);
        // The same tick makes the form's gets write transparent PNGs, as the box's tooltip says.
        form_.setTransparentGets(on);
    });
    connect(undoButton, &QPushButton::clicked, &form_, &TForm1::undo);
    connect(redoButton, &QPushButton::clicked, &form_, &TForm1::redo);
    connect(reloadButton, &QPushButton::clicked, this, &ViewWindow::reload);
    connect(placeTimButton, &QPushButton::clicked, &form_, &TForm1::placeTimClick);
    connect(recipeButton, &QPushButton::clicked, &form_, &TForm1::runRecipeClick);
    // The status line names the TIM under the pointer among those placed.
    area->setPositionNote([this](std::int64_t x, std::int64_t y) {
        const std::string name = hueloft::PlacedTimAt(document_.placedTims(), x, y);
        // An empty name means that no placed TIM covers the word, and the note stays empty.
        return name.empty() ? QString() : QStringLiteral("TIM ") + QString::fromStdString(name);
    });
    connect(area, &FrameViewArea::regionSelected, this, &ViewWindow::writeRegion);
    connect(area, &FrameViewArea::positionPicked, this, &ViewWindow::writePalette);
    connect(area, &FrameViewArea::regionMoved, this, &ViewWindow::moveRegion);
    connect(area, &FrameViewArea::described, status, &QLabel::setText);
    connect(area, &FrameViewArea::drawnDescribed, drawnStatus, &QLabel::setText);
    connect(area, &FrameViewArea::besidePictureMenuAsked, this, [this](QPoint at) {
        fillBesideMenu();
        // The area gives the point in its viewport's coordinates, hence the mapping to global for
        // the popup.
        besideMenu->popup(area->viewport()->mapToGlobal(at));
    });
    connect(drawnBox, &QCheckBox::toggled, this, [this] { refreshDrawnControls(); });
    connect(texturesButton, &QPushButton::clicked, this, &ViewWindow::showTextures);
    connect(whichPaletteButton, &QPushButton::clicked, this, &ViewWindow::whichPalette);
    connect(area, &FrameViewArea::clicked, this, &ViewWindow::pickDrawnAt);
    // Tab steps through a texture's palette lines before it moves the focus.
    area->installEventFilter(this);

    // Each shortcut belongs to this window with window context, so it works whichever child of the
    // window has the focus.
    auto shortcut = [this](const QKeySequence& keys, auto&& action) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(Qt::Key_F5), [this] { reload(); });
    // Both + and = zoom in, so the key works with or without Shift.
    for (auto key : {Qt::Key_Plus, Qt::Key_Equal})
        shortcut(QKeySequence(key), [this] { area->setZoom(ZoomStep(area->zoom(), 1)); });
    shortcut(QKeySequence(Qt::Key_Minus), [this] { area->setZoom(ZoomStep(area->zoom(), -1)); });
}

void ViewWindow::createEditKeys() {
    auto* keys = new WindowKeys(*this);
    keys->add(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { form_.undo(); });
    keys->add(QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { form_.redo(); });
    keys->add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { form_.redo(); });
    keys->add(QKeySequence(Qt::CTRL | Qt::Key_C), [this] { copySelection(); });
    keys->add(QKeySequence(Qt::CTRL | Qt::Key_V), [this] { pasteAtSelection(); });
    keys->add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), [this] { pasteAtPointer(); });
    // [ and ] step the palette line by a row; the braces below step it by 16 words, in
    // stepPaletteLine's order of rows, then words.
    keys->add(QKeySequence(Qt::Key_BracketLeft), [this] { stepPaletteLine(-1, 0); });
    keys->add(QKeySequence(Qt::Key_BracketRight), [this] { stepPaletteLine(1, 0); });
    // Shift with [ and ] gives { and } on most keyboards.
    for (auto left : {QKeySequence(Qt::SHIFT | Qt::Key_BracketLeft), QKeySequence(Qt::SHIFT | Qt::Key_BraceLeft),
                      QKeySequence(Qt::Key_BraceLeft)})
        keys->add(left, [this] { stepPaletteLine(0, -16); });
    for (auto right : {QKeySequence(Qt::SHIFT | Qt::Key_BracketRight), QKeySequence(Qt::SHIFT | Qt::Key_BraceRight),
                       QKeySequence(Qt::Key_BraceRight)})
        keys->add(right, [this] { stepPaletteLine(0, 16); });
}

void ViewWindow::connectForm() {
    connect(&form_, &TForm1::fieldsEdited, this, &ViewWindow::readFields);
    connect(&form_, &TForm1::pairTouched, this, &ViewWindow::pairTouched);
    connect(&document_, &PairDocument::changed, this, &ViewWindow::refreshTitle);
    connect(&form_, &TForm1::said, this, &ViewWindow::say);
    connect(&form_, &TForm1::pairChangedOnDisk, this, &ViewWindow::refreshNotice);
    // A change out of sight (a TIM, a palette line) is brought into view once the command is done.
    connect(&form_, &TForm1::stepMade, this,
            [this](qint64 x, qint64 y, qint64 w, qint64 h) { changed_ = hueloft::PairRect{x, y, w, h}; });
}

void ViewWindow::readFields() {
    // Reads that the form's fieldsEdited makes during a write of this window's are dropped; the
    // writer reads once at the end.
    if (writingFields_) return;
    // The fields as the next command will read them, on a copy: the view
    // never rewrites what the user is typing.
    WindowFields window(form_);
    hueloft::TextRegionFields copy = hueloft::TextRegionFields::CopyOf(window);
    const hueloft::RegionParameters p = hueloft::ReadRegionParameters(copy);
    fields_ = p;
    FrameViewArea::Settings settings;
    settings.usePalette = window.usePalette();
    // The palette is read through only while the form's Use Palette is on; its position is passed
    // either way.
    settings.palette = {settings.usePalette, p.palX, p.palY};
    settings.region = {p.imgX, p.imgY, p.w, p.h};
    area->setSettings(settings);
}

void ViewWindow::pairTouched() {
    // refreshDrawn comes first, so the area holds the overlay of a new load before pairChanged;
    // changed_, set by stepMade during the command, is revealed once and then cleared.
    refreshDrawn();
    area->pairChanged();
    readFields();
    if (changed_) area->revealPositions(changed_->x, changed_->y, changed_->w, changed_->h);
    changed_.reset();
    refreshTitle();
    refreshHistory();
    refreshNotice();
}

void ViewWindow::refreshHistory() {
    // The buttons say what they would take back or make again.
    const hueloft::EditHistory& history = document_.history();
    // An empty name leaves the plain word; an undo step named "paste" gives "Undo paste".
    const std::string undo = history.undoName(), redo = history.redoName();
    const QString undoText = undo.empty() ? QStringLiteral("Undo") : QStringLiteral("Undo ") + QString::fromStdString(undo);
    const QString redoText = redo.empty() ? QStringLiteral("Redo") : QStringLiteral("Redo ") + QString::fromStdString(redo);
    undoButton->setText(undoText);
    redoButton->setText(redoText);
    undoButton->setToolTip(undoText + QStringLiteral(" (Ctrl+Z)"));
    redoButton->setToolTip(redoText + QStringLiteral(" (Ctrl+Y, Ctrl+Shift+Z)"));
    undoButton->setEnabled(history.canUndo());
    redoButton->setEnabled(history.canRedo());
}

void ViewWindow::say(const QString& text) {
    notice->setText(text);
    notice->setToolTip(text);
    notice->setVisible(!text.isEmpty());
    // Each say starts the 8-second timer again, so a new notice gets its full time; the empty say
    // at the timeout hides the line.
    noticeShown_.start();
}

std::optional<hueloft::TransferCommand> ViewWindow::modePut() const {
    // State has no put command, so only the four picture modes map to one; callers tell the user
    // when nothing comes back.
    switch (area->mode()) {
        case ViewMode::Colour15: return hueloft::TransferCommand::ImgPut15;
        case ViewMode::Index8: return hueloft::TransferCommand::ImgPut8;
        case ViewMode::Index4: return hueloft::TransferCommand::ImgPut4;
        case ViewMode::Packed24: return hueloft::TransferCommand::ImgPut24;
        case ViewMode::State: break;
    }
    return std::nullopt;
}

void ViewWindow::copySelection() {
    // The copy is made in the current mode through the current palette line, transparent where the
    // checkbox says; a null image copies nothing.
    const QImage image = SelectionImage(document_.images(), area->mode(), {fields_.imgX, fields_.imgY, fields_.w, fields_.h},
                                        fields_.palX, fields_.palY, transparentBox->isChecked());
    if (image.isNull()) {
        say(QStringLiteral("Nothing to copy: the selection holds no pixels in this mode"));
        return;
    }
    QGuiApplication::clipboard()->setImage(image);
    say(QStringLiteral("Copied %1 x %2 pixels").arg(image.width()).arg(image.height()));
}

// Pastes with its top-left word at the selection's top-left word.
void ViewWindow::pasteAtSelection() { pasteAt(fields_.imgX, fields_.imgY); }

void ViewWindow::pasteAtPointer() {
    const std::optional<QPoint> pointer = area->pointer();
    // The pointer is in viewport coordinates; where positionAt gives no word, the paste is
    // refused.
    const std::optional<QPoint> at = pointer ? area->positionAt(*pointer) : std::nullopt;
    if (!at) {
        say(QStringLiteral("Point at the picture to paste under the pointer"));
        return;
    }
    pasteAt(at->x(), at->y());
}

void ViewWindow::pasteAt(qint64 x, qint64 y) {
    // The mode is checked first, so in State mode the clipboard is not read at all.
    const std::optional<hueloft::TransferCommand> put = modePut();
    if (!put) {
        say(QStringLiteral("Mode State has no put: paste in mode 15, 8, 4 or 24"));
        return;
    }
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull()) {
        say(QStringLiteral("The clipboard holds no image"));
        return;
    }
    form_.paste(*put, x, y, PutImageOf(image));
}

void ViewWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (TakesDrop(event->mimeData(), DropTarget::View)) event->acceptProposedAction();
}

void ViewWindow::dropEvent(QDropEvent* event) {
    if (!TakesDrop(event->mimeData(), DropTarget::View)) return;
    event->acceptProposedAction();
    // The drop position is in this window's coordinates; mapFrom turns it into the viewport's,
    // which positionAt expects.
    dropFiles(DroppedFiles(event->mimeData()), area->viewport()->mapFrom(this, event->position().toPoint()));
}

void ViewWindow::dropFiles(const QStringList& files, QPoint viewportPoint) {
    const DropDecision decision = DecideDrop(files, DropTarget::View);
    // Only PutImage falls through the switch; every other action ends here.
    switch (decision.action) {
        case DropDecision::Action::Nothing: return;
        case DropDecision::Action::Refuse: say(decision.refusal); return;
        case DropDecision::Action::OpenPair: form_.openPair(decision.bmp, decision.dib); return;
        case DropDecision::Action::PlaceTims: {
            std::vector<std::string> paths;
            for (const QString& tim : decision.tims) paths.push_back(PathOfText(tim));
            form_.placeTimFiles(paths);
            return;
        }
        case DropDecision::Action::PutImage: break;
    }
    const std::optional<hueloft::TransferCommand> put = modePut();
    const std::optional<QPoint> at = area->positionAt(viewportPoint);
    // The image is put at the word under the drop point with the current mode's put: in 8-bit
    // mode, ImgPut8.
    if (!put)
        say(QStringLiteral("Mode State has no put: drop images in mode 15, 8, 4 or 24"));
    else if (!at)
        say(QStringLiteral("Drop images on the picture: they are put at the word under the pointer"));
    else
        form_.putDropped(*put, at->x(), at->y(), decision.image);
}

void ViewWindow::stepPaletteLine(int rows, int words) {
    // As the fields' arrows step them: never below 0.
    const qint64 x = std::max<qint64>(0, qint64{fields_.palX} + words), y = std::max<qint64>(0, qint64{fields_.palY} + rows);
    writePalette(x, y);
}

void ViewWindow::moveRegion(qint64 x, qint64 y, qint64 w, qint64 h, qint64 toX, qint64 toY) {
    form_.moveWords({x, y, w, h}, toX, toY);
}

void ViewWindow::refreshNotice() {
    // The notice shows only while the files changed on disk; the three texts below tell whether a
    // reload would lose changes, whether the last load failed, or neither.
    diskNotice->setVisible(document_.changedOnDisk());
    if (!document_.changedOnDisk()) return;
    if (document_.differsFromFiles())
        diskNotice->setText(QStringLiteral("%1 changed on disk; Reload loads it, dropping the changes not saved")
                                .arg(document_.name()));
    else if (document_.diskLoadFailed())
        diskNotice->setText(
            QStringLiteral("%1 changed on disk but could not be loaded; Reload tries again").arg(document_.name()));
    else  // the changes not saved were undone since
        diskNotice->setText(QStringLiteral("%1 changed on disk; Reload loads it").arg(document_.name()));
}

void ViewWindow::refreshTitle() {
    QString title = QStringLiteral("Hueloft view");
    if (!document_.name().isEmpty()) title += QStringLiteral(" - ") + document_.name();
    if (document_.hasUnsavedChanges()) title += QLatin1Char('*');
    setWindowTitle(title);
    // Reload needs the files the pair came from; without them the button is greyed, just as reload
    // itself returns.
    reloadButton->setEnabled(document_.files().has_value());
}

void ViewWindow::reload() {
    // What the path fields hold now may name other files: only the pair
    // shown is reloaded.
    if (!document_.files()) return;
    // The user is asked only when the pair differs from its files; a save that fails stops the
    // reload.
    if (document_.differsFromFiles()) {
        const QStringList files = document_.fileNames();
        const QString text = QStringLiteral("The pair has changes that are not in %1.\n"
                                            "Load %2 again and lose the changes?")
                                 .arg(NamesInText(files),
                                      files.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
        switch (AskAboutUnsaved(form_.prompter(), this, QStringLiteral("Hueloft view"), text,
                                QStringLiteral("Save first"))) {
            case UnsavedAnswer::Save:
                // Into the files about to be loaded, whatever the fields name now.
                if (!form_.savePair(*document_.files())) return;
                break;
            case UnsavedAnswer::Discard: break;
            case UnsavedAnswer::Cancel: return;
        }
    }
    form_.reloadPair();
}

void ViewWindow::writeRegion(qint64 x, qint64 y, qint64 w, qint64 h) {
    // Read once all four are written: a half-written region is never shown.
    writingFields_ = true;
    WindowFields fields(form_);
    fields.setNumber(Field::ImgX, x);
    fields.setNumber(Field::ImgY, y);
    fields.setNumber(Field::ImgW, w);
    fields.setNumber(Field::ImgH, h);
    writingFields_ = false;
    readFields();
}

void ViewWindow::writePalette(qint64 x, qint64 y) {
    // The same guard as in writeRegion, for the two palette fields.
    writingFields_ = true;
    WindowFields fields(form_);
    fields.setNumber(Field::PalX, x);
    fields.setNumber(Field::PalY, y);
    writingFields_ = false;
    readFields();
}

void ViewWindow::placeBeside(QWidget& main) {
    QScreen* screen = main.screen() ? main.screen() : QGuiApplication::primaryScreen();
    // With no screen known, a room of 1024 x 768 is assumed.
    placeBeside(main, screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768));
}

void ViewWindow::placeBeside(QWidget& main, const QRect& room) {
    // The frame around the client area, known once the window has been shown.
    const QRect frame = frameGeometry(), client = geometry();
    // The margins are the frame's width on each side: a frame at 100, 70 and a client area at 108,
    // 100 give a left of 8 and a top of 30. PlaceWindows works in frames, and setGeometry takes
    // the client area, so they are removed.
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    const WindowPlaces places = PlaceWindows(main.frameGeometry(), room);
    // move() places a window's frame.
    if (places.main.topLeft() != main.frameGeometry().topLeft()) main.move(places.main.topLeft());
    setGeometry(places.view.marginsRemoved(margins));
}

// ---- What the frame drew ----------------------------------------------------

void ViewWindow::refreshDrawn() {
    // Picks of the overlay of a pair loaded before are no longer there.
    if (document_.loads() != drawnLoad_) {
        drawnLoad_ = document_.loads();
        drawnPicks_.clear();
        if (texturePanel_) texturePanel_->setOverlay(&document_.drawn());
    }
    refreshDrawnControls();
    // The panel redraws its thumbnails only where the pictures' revisions changed.
    if (texturePanel_) texturePanel_->pairChanged();
}

void ViewWindow::refreshDrawnControls() {
    // An empty overlay disables Drawn, Textures and Which palette?, each with a tooltip that says
    // why.
    const bool have = !drawn().empty();
    const QString why =
        QStringLiteral("%1 holds no drawing list: only a savestate holds the console's memory")
            .arg(document_.name().isEmpty() ? QStringLiteral("The pair") : document_.name());
    drawnBox->setEnabled(have);
    drawnBox->setToolTip(have ? QStringLiteral("Outline every texture the frame drew (4 bit cyan, 8 bit green, 15 bit "
                                               "orange) and its palette lines; click one to select it")
                              : why);
    texturesButton->setEnabled(have);
    texturesButton->setToolTip(have ? QStringLiteral("List the textures the frame drew, each through its palette line")
                                    : why);
    const bool indexed = area->mode() == ViewMode::Index4 || area->mode() == ViewMode::Index8;
    whichPaletteButton->setEnabled(have && indexed);
    whichPaletteButton->setToolTip(
        !have     ? why
        : indexed ? QStringLiteral("The palette lines the frame drew the region's texels through, with counts")
                  : QStringLiteral("In mode 8 bit or 4 bit: the palette lines the frame drew the region's texels "
                                   "through"));
    // The area gets the overlay only while Drawn is enabled and ticked; with null it draws no
    // outlines, and pickDrawnAt returns at once.
    area->setDrawn(have && drawnBox->isChecked() ? &drawn() : nullptr);
    // A line for a pair with lists, kept while Drawn is off: ticking it
    // moves nothing.
    drawnStatus->setVisible(have);
}

void ViewWindow::fillBesideMenu() {
    // Rebuilt at each opening, so it holds the window's actions as they are then.
    besideMenu->clear();
    QAction* hint =
        besideMenu->addAction(QStringLiteral("On the picture: drag selects, right click sets the palette line"));
    hint->setEnabled(false);
    besideMenu->addSeparator();
    besideMenu->addAction(QStringLiteral("Copy the selection\tCtrl+C"), this, [this] { copySelection(); });
    besideMenu->addAction(QStringLiteral("Paste at the selection\tCtrl+V"), this, [this] { pasteAtSelection(); });
    besideMenu->addSeparator();
    besideMenu->addAction(QStringLiteral("Zoom in\t+"), this, [this] { area->setZoom(ZoomStep(area->zoom(), 1)); });
    besideMenu->addAction(QStringLiteral("Zoom out\t-"), this, [this] { area->setZoom(ZoomStep(area->zoom(), -1)); });
    besideMenu->addAction(QStringLiteral("Show the selection"), this,
                          [this] { area->revealPositions(fields_.imgX, fields_.imgY, fields_.w, fields_.h); });
    // The window's own right-click entries (Find on disc...), as beside the view.
    if (!actions().isEmpty()) {
        besideMenu->addSeparator();
        besideMenu->addActions(actions());
    }
}

const hueloft::DrawnOverlay& ViewWindow::drawn() const { return document_.drawn(); }

TexturePanel& ViewWindow::texturePanel() {
    // Made on first use as a child of this window and given the overlay then; refreshDrawn keeps
    // it in step afterwards.
    if (!texturePanel_) {
        texturePanel_ = new TexturePanel(document_.images(), this);
        texturePanel_->setOverlay(&document_.drawn());
        connect(texturePanel_, &TexturePanel::picked, this, &ViewWindow::selectDrawn);
    }
    return *texturePanel_;
}

void ViewWindow::showTextures() {
    // Placed only when first made, so later shows keep the place the user moved it to.
    const bool fresh = !texturePanel_;
    TexturePanel& panel = texturePanel();
    if (fresh) {
        // Over the view's lower left, where it hides neither window's controls.
        const QRect view = frameGeometry();
        // 24 in from the left and 64 above the bottom, never above the view's top: a frame whose
        // bottom is 700 and a panel 320 high give a y of 316.
        panel.move(view.left() + 24, std::max(view.top(), view.bottom() - panel.height() - 64));
    }
    panel.show();
    // raise and activateWindow bring an open panel to the front.
    panel.raise();
    panel.activateWindow();
}

void ViewWindow::writeChoice(const hueloft::DrawnChoice& choice) {
    writingFields_ = true;
    WindowFields fields(form_);
    fields.setUsePalette(choice.usePalette);
    // Without a palette the palette fields keep their values.
    if (choice.usePalette) {
        fields.setNumber(Field::PalX, choice.palX);
        fields.setNumber(Field::PalY, choice.palY);
    }
    fields.setNumber(Field::ImgX, choice.region.x);
    fields.setNumber(Field::ImgY, choice.region.y);
    fields.setNumber(Field::ImgW, choice.region.w);
    fields.setNumber(Field::ImgH, choice.region.h);
    writingFields_ = false;
    // The depth picks the mode as the panel's thumbnails do: 4 and 8 are indexed, any other depth
    // 15-bit. Setting the box's index fires its connection, which sets the area's mode.
    const ViewMode mode = choice.depth == 4 ? ViewMode::Index4 : choice.depth == 8 ? ViewMode::Index8 : ViewMode::Colour15;
    for (int i = 0; i < static_cast<int>(std::size(kModes)); ++i)
        if (kModes[i].mode == mode) modeBox->setCurrentIndex(i);
    readFields();
}

void ViewWindow::selectDrawn(std::size_t texture, std::size_t palette) {
    // An index past the current overlay's end is ignored.
    if (texture >= drawn().textures().size()) return;
    // From the list: Tab steps through the texture's own lines.
    clicked_.reset();
    const hueloft::DrawnTexture& t = drawn().textures()[texture];
    std::vector<hueloft::DrawnPick> picks;
    // A texture with no palette line still gets a single pick with an empty DrawnPalette; the
    // palette is clamped to the last line, so palette 5 of 3 lines picks index 2.
    for (std::size_t i = 0; i < std::max<std::size_t>(1, t.palettes.size()); ++i)
        picks.push_back({texture, i, t.palettes.empty() ? hueloft::DrawnPalette{} : t.palettes[i]});
    selectPick(picks, t.palettes.empty() ? 0 : std::min(palette, t.palettes.size() - 1));
}

void ViewWindow::selectPick(const std::vector<hueloft::DrawnPick>& picks, std::size_t which) {
    if (which >= picks.size() || picks[which].texture >= drawn().textures().size()) return;
    const hueloft::DrawnTexture& t = drawn().textures()[picks[which].texture];
    const std::optional<hueloft::DrawnChoice> choice =
        hueloft::ChoiceOf(t, picks[which].palette, document_.images().mainPicture.width(),
                          document_.images().mainPicture.height());
    if (!choice) {
        say(QStringLiteral("Texture %1 lies outside the frame buffer").arg(QString::fromStdString(TextureName(t))));
        return;
    }
    // The mode before the write tells whether writeChoice switched it.
    const ViewMode before = area->mode();
    writeChoice(*choice);
    // Where the mode changed, the texel clicked stays under the pointer.
    if (clicked_ && area->mode() != before) area->showPositionAt(clicked_->x, clicked_->y, clicked_->at);
    // The picks are kept for Tab to step through, with the index of the one shown.
    drawnPicks_ = picks;
    drawnPick_ = which;
    const hueloft::drawing::WordRect& r = choice->region;
    area->revealPositions(r.x, r.y, r.w, r.h);
    QString text = QStringLiteral("Texture ") + QString::fromStdString(TextureName(t));
    if (choice->usePalette) text += QStringLiteral(" ") + QString::fromStdString(hueloft::PaletteName(choice->palX, choice->palY));
    // which counts from zero: the second of three reads "(2 of 3; Tab for the next)".
    if (picks.size() > 1)
        text += QStringLiteral(" (%1 of %2; Tab for the next)").arg(which + 1).arg(picks.size());
    say(text + QStringLiteral(": %1 x %2 words at %3, %4").arg(r.w).arg(r.h).arg(r.x).arg(r.y));
}

void ViewWindow::pickDrawnAt(qint64 x, qint64 y, QPoint viewportPoint) {
    // Clicks pick only while the outlines are shown.
    if (!area->drawn()) return;
    const std::vector<hueloft::DrawnPick> picks = drawn().picksAt(x, y);
    // clicked_ is kept only for a click on a texture, so that selectPick can keep that texel under
    // the pointer when the mode changes; a pick from the list resets it.
    if (!picks.empty()) clicked_ = Clicked{x, y, viewportPoint};
    // With several textures under the click, a menu offers their palette lines, built in the
    // picks' order, so a menu entry's index is its pick's index.
    if (picks.size() > 1) {
        std::vector<hueloft::DrawnPalette> lines;
        for (const hueloft::DrawnPick& pick : picks) lines.push_back(pick.line);
        offerPalettes(lines, area->viewport()->mapToGlobal(viewportPoint), picks);
    } else if (!picks.empty()) {
        selectPick(picks, 0);
    }
}

void ViewWindow::whichPalette() {
    const ViewMode mode = area->mode();
    if (mode != ViewMode::Index4 && mode != ViewMode::Index8) return;
    const int depth = mode == ViewMode::Index4 ? 4 : 8;
    const hueloft::drawing::WordRect region{fields_.imgX, fields_.imgY, fields_.w, fields_.h};
    const std::vector<hueloft::DrawnPalette> lines = drawn().palettesWithin(region, depth);
    if (lines.empty()) {
        say(QStringLiteral("The frame drew no %1-bit texels inside %2 x %3 words at %4, %5")
                .arg(depth)
                .arg(region.w)
                .arg(region.h)
                .arg(region.x)
                .arg(region.y));
        return;
    }
    // With no picks, a chosen line only sets the palette; the menu opens just below the button's
    // lower-left corner.
    offerPalettes(lines, whichPaletteButton->mapToGlobal(QPoint(0, whichPaletteButton->height())), {});
}

void ViewWindow::offerPalettes(const std::vector<hueloft::DrawnPalette>& lines, QPoint globalPoint,
                               const std::vector<hueloft::DrawnPick>& picks) {
    paletteMenu->clear();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const hueloft::DrawnPalette line = lines[i];
        QAction* action = paletteMenu->addAction(QStringLiteral("Palette %1, %2: %3")
                                                     .arg(line.x)
                                                     .arg(line.y)
                                                     .arg(QString::fromStdString(
                                                         hueloft::PrimitivesText(line.primitives, line.byList))));
        // picks, i and line are captured by value, since each action outlives this call until the
        // menu is cleared at its next filling.
        connect(action, &QAction::triggered, this, [this, picks, i, line] {
            if (!picks.empty()) {
                selectPick(picks, i);
                return;
            }
            // The region stays as selected; the line is read through.
            writingFields_ = true;
            // Use Palette is written under the guard; writePalette then does the single read.
            WindowFields(form_).setUsePalette(true);
            writingFields_ = false;
            writePalette(line.x, line.y);
        });
    }
    paletteMenu->popup(globalPoint);
}

bool ViewWindow::stepDrawnPalette(int step) {
    // Tab steps only among two or more picks.
    if (drawnPicks_.size() < 2 || drawnPick_ >= drawnPicks_.size()) return false;
    const hueloft::DrawnPick& pick = drawnPicks_[drawnPick_];
    if (pick.texture >= drawn().textures().size()) return false;
    // Only while the fields still show the texture as selected.
    const std::optional<hueloft::DrawnChoice> shown = hueloft::ChoiceOf(
        drawn().textures()[pick.texture], pick.palette, document_.images().mainPicture.width(),
        document_.images().mainPicture.height());
    // Once the region's x, y or height, or the palette line, has been edited since the pick, or
    // Use Palette is off, Tab does not step and moves the focus as usual.
    if (!shown || !WindowFields(form_).usePalette() || fields_.imgX != shown->region.x || fields_.imgY != shown->region.y ||
        fields_.h != shown->region.h || fields_.palX != shown->palX || fields_.palY != shown->palY)
        return false;
    const auto n = static_cast<long long>(drawnPicks_.size());
    // A copy is passed, so the list selectPick reads stays the same while it assigns drawnPicks_.
    const std::vector<hueloft::DrawnPick> picks = drawnPicks_;
    // The double modulo keeps a backward step in range: with 3 picks at index 0, a step of -1
    // gives ((-1) % 3 + 3) % 3 = 2.
    selectPick(picks, static_cast<std::size_t>(((static_cast<long long>(drawnPick_) + step) % n + n) % n));
    return true;
}

bool ViewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The key is taken only when a step was made; otherwise Tab moves the focus.
        if (key->key() == Qt::Key_Tab && stepDrawnPalette(1)) return true;
        if (key->key() == Qt::Key_Backtab && stepDrawnPalette(-1)) return true;
    }
    return QWidget::eventFilter(watched, event);
}
