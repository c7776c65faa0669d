/*
 * Drives the view window and the main form together through a shared PairWindows fixture: init()
 * opens a 40 x 12 pair before every test and cleanup() closes it after. Each test works the form's
 * fields and buttons, the view's mode and zoom boxes, the mouse and the keys, then checks what
 * reaches the fields, the pictures, the status line, the title and the window geometry. File
 * prompts and questions are answered in advance through the prompter's answers and chosen lists,
 * and its boxes and choices lists record what was shown. Several tests replace the fixture's form
 * and view with windows from ShowWindows or built by hand.
 */
#include <sstream>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QMenu>
#include <QTest>

#include "file_dialogs.h"
#include "frame_view_area.h"
#include "main_window.h"
#include "pair_files.h"
#include "pair_windows.h"
#include "pixel_codec.h"
#include "state_builders.h"
#include "tim_files.h"
#include "view_window.h"
#include "view_placement.h"
#include "window_fixture.h"
#include "window_start.h"

using hueloft::Colour;
using hueloft::Image;
using hueloft::ViewMode;

namespace {

// 40 x 12 positions: main colours on 5-bit levels, state bits in stripes.
Image PairMain() {
    using hueloft::LevelToChannel;
    // Each channel takes its level modulo 32, so it is always one of the 32 five-bit levels. The
    // three formulas make neighbours differ: position (1, 0) gets levels 3, 1 and 7.
    return MakePicture(40, 12, [](int x, int y) {
        return Rgb(LevelToChannel((3 * x + y) % 32), LevelToChannel((x + 5 * y) % 32), LevelToChannel((7 * x) % 32));
    });
}

// The state is white wherever x % 3 is non-zero and black on columns 0, 3, 6 and so on. Every row
// is the same.
Image PairState() {
    return MakePicture(40, 12, [](int x, int) { return x % 3 ? hueloft::kWhite : hueloft::kBlack; });
}

// Returns the mode's row in the view's mode box, following the order listed, and the tests select
// a mode by this row. A mode that is not listed falls back to row 0.
int ModeIndex(ViewMode mode) {
    const ViewMode order[] = {ViewMode::Colour15, ViewMode::Index8, ViewMode::Index4, ViewMode::Packed24,
                              ViewMode::State};
    for (int i = 0; i < 5; ++i)
        if (order[i] == mode) return i;
    return 0;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The counter installs itself as the widget's event filter, so counting starts as soon as it
    // is constructed.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    // Returning false passes every event on to the widget, so counting paints never changes what
    // is drawn.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

}  // namespace

// Each private slot is one Qt Test case, and init and cleanup run around every one of them. A slot
// ending in _data supplies the rows for the slot of the same name, which reads them with QFETCH.
class ViewWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dragWritesTheRegionTheGetCuts_data();
    void dragWritesTheRegionTheGetCuts();
    void rightClickWritesThePaletteFields();
    void aPutRedraws();
    void fieldsAndCheckBoxMoveTheOverlays();
    void typedRegionOutOfSightComesIntoView();
    void titleAndReload();
    void placeTimPutsItAtItsOwnPlacesAndTheStatusLineNamesIt();
    void startsBesideTheMainWindow();
    void aStateOpensAndTheViewTellsOfChangesOnDisk();
    void aPlainClickOnlyTakesTheKeys();
    void escapeCancelsADrag();
    void dragPastTheEdgeScrolls();
    void dragShowsTheSelectionSize();
    void statusFollowsScrollAndZoom();
    void reloadLoadsTheFilesLoaded();
    void placedWithinTheScreen();
    void longTextsKeepTheSizeTheUserGave();
    void statusShowsTheValuesFirst_data();
    void statusShowsTheValuesFirst();
    void aChangeOutOfSightComesIntoView_data();
    void aChangeOutOfSightComesIntoView();
    void typedXWaitsForAPause();
    void outlinesLieOutsideInTwoColours();
    void mode24StatusShowsTheColourDrawn();
    void frameBufferFileLeavesTheDibFieldEmpty();
    void f4OpensOrRaisesTheView();

private:
    // Both helpers forward to the fixture. pointOf gives the viewport point that the tests press,
    // move and click at for a view pixel.
    QString path(const QString& name) const { return windows_.path(name); }
    QPoint pointOf(QPoint viewPixel) const { return windows_.pointOf(viewPixel); }
    // The colour shown at a view pixel.
    Colour shown(QPoint viewPixel) {
        // The grab is taken of the viewport as drawn now, so the colour read back reflects the
        // current mode, zoom, scroll and overlays.
        const QImage image = view_->area->viewport()->grab().toImage();
        const QRgb rgb = image.pixel(pointOf(viewPixel));
        return Rgb(qRed(rgb), qGreen(rgb), qBlue(rgb));
    }
    // The pointer over a viewport point, no button held.
    void hover(QPoint viewportPoint) {
        // The move is sent straight to the viewport with no button held. The status line then
        // tells of the word under the pointer, and no drag starts.
        QMouseEvent move(QEvent::MouseMove, viewportPoint, view_->area->viewport()->mapToGlobal(viewportPoint),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view_->area->viewport(), &move);
    }
    // The four region fields, in the order x, y, w, h that the tests compare them in.
    QStringList regionFields() const {
        return {form_->img_x->text(), form_->img_y->text(), form_->img_w->text(), form_->img_h->text()};
    }
    void setRegionFields(const QStringList& texts) {
        QLineEdit* const fields[] = {form_->img_x, form_->img_y, form_->img_w, form_->img_h};
        // texts must hold at least four entries, and they are written in the same x, y, w, h
        // order.
        for (int i = 0; i < 4; ++i) fields[i]->setText(texts[i]);
    }
    // Keys as the window system delivers them: to the control that has focus.
    void typeKey(Qt::Key key) { QTest::keyClick(view_->windowHandle(), key); }
    // Loads the pair named in the form's path fields through the fixture.
    void loadPair() { windows_.loadPair(); }

    hueloft::Workspace& images() { return windows_.document->images(); }
    const PairDocument& document() const { return *windows_.document; }
    const hueloft::EditHistory& history() const { return windows_.document->history(); }

    // windows_ owns the document, form, view and prompter. The reference members below alias its
    // members, so resetting or reassigning windows_.form or windows_.view also shows through form_
    // and view_.
    PairWindows windows_;
    ScriptedPrompter& prompter_ = windows_.prompter;
    std::unique_ptr<TForm1>& form_ = windows_.form;
    std::unique_ptr<ViewWindow>& view_ = windows_.view;
};

// Every test starts with PairMain and PairState loaded as the pair, with QSize(900, 500) passed to
// the fixture.
void ViewWindowTest::init() { windows_.open(PairMain(), PairState(), QSize(900, 500)); }

void ViewWindowTest::cleanup() { windows_.close(); }

// from and to are view pixels; region is the x, y, w, h the drag must write, in words.
void ViewWindowTest::dragWritesTheRegionTheGetCuts_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("usePalette");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("region");  // x, y, w, h in positions
    // In 15-bit mode one view pixel is one word, so pixels 3..7 by 2..5 give x 3, w 5, h 4.
    QTest::newRow("15") << int(ViewMode::Colour15) << false << 4 << QPoint(3, 2) << QPoint(7, 5) << QRect(3, 2, 5, 4);
    // With Use Palette ticked, the same drag writes W already rounded up to even, so 5 becomes 6.
    QTest::newRow("15 even") << int(ViewMode::Colour15) << true << 4 << QPoint(3, 2) << QPoint(7, 5)
                             << QRect(3, 2, 6, 4);
    // Two view pixels make one word here, so view pixels 3..8 cover words 1..4 and W is 4.
    QTest::newRow("8") << int(ViewMode::Index8) << false << 3 << QPoint(3, 1) << QPoint(8, 1) << QRect(1, 1, 4, 1);
    // The drag goes upward; view pixels 3..6 are words 1..3, which would be W 3, rounded up to 4;
    // rows 4..2 give y 2 and h 3.
    QTest::newRow("8 even") << int(ViewMode::Index8) << true << 3 << QPoint(3, 4) << QPoint(6, 2)
                            << QRect(1, 2, 4, 3);
    // Four view pixels make one word, and the drag runs right to left: view pixels 21 back to 2
    // cover words 0..5 (W 6), and rows 9 to 6 give h 4.
    QTest::newRow("4 backwards") << int(ViewMode::Index4) << false << 2 << QPoint(21, 9) << QPoint(2, 6)
                                 << QRect(0, 6, 6, 4);
    // Two view pixels make a group of three words, so view pixels 1..4 cover groups 0..2, which is
    // words 0..8 (W 9).
    QTest::newRow("24") << int(ViewMode::Packed24) << false << 5 << QPoint(1, 0) << QPoint(4, 3) << QRect(0, 0, 9, 4);
    // Three groups: W = 9, which the get makes 10, still three groups.
    QTest::newRow("24 even") << int(ViewMode::Packed24) << true << 5 << QPoint(5, 0) << QPoint(0, 0)
                             << QRect(0, 0, 9, 1);
    // A drag ending one pixel to the left still selects both words, 38 and 39, of the last row.
    QTest::newRow("state") << int(ViewMode::State) << false << 8 << QPoint(39, 11) << QPoint(38, 11)
                           << QRect(38, 11, 2, 1);
}

void ViewWindowTest::dragWritesTheRegionTheGetCuts() {
    QFETCH(int, mode);
    QFETCH(bool, usePalette);
    QFETCH(int, zoom);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRect, region);

    // Use Palette is set before the drag because the drag already writes W in its even form when
    // it is ticked.
    form_->ch_color->setChecked(usePalette);
    view_->modeBox->setCurrentIndex(ModeIndex(ViewMode(mode)));
    view_->zoomBox->setValue(zoom);
    QWidget* port = view_->area->viewport();
    // A press, a single move and a release at the end point make a complete drag.
    QTest::mousePress(port, Qt::LeftButton, {}, pointOf(from));
    QTest::mouseMove(port, pointOf(to));
    QTest::mouseRelease(port, Qt::LeftButton, {}, pointOf(to));

    QCOMPARE(form_->img_x->text(), QString::number(region.x()));
    QCOMPARE(form_->img_y->text(), QString::number(region.y()));
    QCOMPARE(form_->img_w->text(), QString::number(region.width()));
    QCOMPARE(form_->img_h->text(), QString::number(region.height()));

    // The get of that depth cuts exactly the selection: the fields stay as
    // written (W in its even form with Use Palette) and the image is as large
    // as the selected view pixels.
    const struct {
        QPushButton* button;
        int viewPixelsPerWord;
    } gets[] = {{form_->img_get15, 1}, {form_->img_get8, 2}, {form_->img_get4, 4}, {form_->img_get24, 2},
                {form_->img_get15, 1}};
    // The get's save prompt is answered with cut.bmp.
    prompter_.answers = {path("cut.bmp")};
    gets[mode].button->click();
    // With Use Palette the get rounds W up to even: 9 becomes 10, and 6 stays 6.
    const int evenWidth = usePalette ? (region.width() + 1) / 2 * 2 : region.width();
    QCOMPARE(form_->img_w->text(), QString::number(evenWidth));
    // In mode 24 three words draw two view pixels, so the scratch width counts groups. For "24
    // even", W 9 gives 3 groups and 3 * 2 = 6 pixels, even though the get raised W to 10.
    const int words = ViewMode(mode) == ViewMode::Packed24 ? region.width() / 3 : region.width();
    QCOMPARE(images().scratch.width(), std::int64_t{words} * gets[mode].viewPixelsPerWord);
    QCOMPARE(images().scratch.height(), std::int64_t{region.height()});
}

void ViewWindowTest::rightClickWritesThePaletteFields() {
    struct Case {
        ViewMode mode;
        QPoint viewPixel;
        QPoint position;
    };
    // The view pixel maps to a word: in mode 8, view x 9 is word 4; in mode 4, 13 is word 3; in
    // mode 24, 5 is in group 2, so word 6; in 15-bit mode, 17 stays 17.
    const Case cases[] = {{ViewMode::Index8, {9, 3}, {4, 3}},
                          {ViewMode::Index4, {13, 7}, {3, 7}},
                          {ViewMode::Packed24, {5, 1}, {6, 1}},
                          {ViewMode::Colour15, {17, 0}, {17, 0}}};
    for (const Case& c : cases) {
        view_->modeBox->setCurrentIndex(ModeIndex(c.mode));
        view_->zoomBox->setValue(3);
        QTest::mouseClick(view_->area->viewport(), Qt::RightButton, {}, pointOf(c.viewPixel));
        QCOMPARE(form_->pal_x->text(), QString::number(c.position.x()));
        QCOMPARE(form_->pal_y->text(), QString::number(c.position.y()));
    }
    // The region fields are left alone.
    QCOMPARE(form_->img_x->text(), QStringLiteral("0"));

    // Beside the picture a menu tells what a right click does on it, and
    // offers the view's commands; the fields stay as they are.
    view_->zoomBox->setValue(1);
    const QPoint beside(view_->area->viewport()->width() - 3, view_->area->viewport()->height() - 3);
    QVERIFY(!view_->area->positionAt(beside));
    QTest::mouseClick(view_->area->viewport(), Qt::RightButton, {}, beside);
    QMenu* menu = view_->besideMenu;
    QVERIFY(menu->isVisible());
    QCOMPARE(menu->actions().at(0)->text(),
             QStringLiteral("On the picture: drag selects, right click sets the palette line"));
    // The first action is disabled, so it serves only as the menu's explanation.
    QVERIFY(!menu->actions().at(0)->isEnabled());
    menu->hide();
    // The palette fields still hold 17 and 0, the values from the last right click on the picture.
    QCOMPARE(form_->pal_x->text(), QStringLiteral("17"));
    QCOMPARE(form_->pal_y->text(), QStringLiteral("0"));
}

void ViewWindowTest::aPutRedraws() {
    view_->zoomBox->setValue(2);
    // Inside the region's outline, which lies around the region.
    const QPoint at(6, 2);
    const Colour before = shown(at);
    WritePicture(path("red.bmp"), MakePicture(2, 2, [](int, int) { return Rgb(255, 0, 0); }));
    form_->img_x->setText("6");
    form_->img_y->setText("2");
    prompter_.answers = {path("red.bmp")};
    // Pending events from the field edits are handled before the counter starts, so the count only
    // sees paints caused by the put.
    QCoreApplication::processEvents();
    PaintCounter paints(view_->area->viewport());
    form_->img_put15->click();
    // No message box appeared, so the put succeeded.
    QVERIFY(prompter_.boxes.empty());
    // The view repaints by itself, without anything else happening.
    QVERIFY(QTest::qWaitFor([&] { return paints.count > 0; }, 2000));
    QCOMPARE(shown(at), Rgb(255, 0, 0));
    // The pixel was not red before, so the earlier comparison proves the put changed what is
    // drawn.
    QVERIFY(before != Rgb(255, 0, 0));

    // A failed put that wrote nothing leaves the view as it was; so does a
    // cancelled one.
    prompter_.answers = {path("missing.bmp"), std::nullopt};
    form_->img_put15->click();
    form_->img_put15->click();
    QCOMPARE(prompter_.boxes.size(), std::size_t{1});
    QCOMPARE(shown(at), Rgb(255, 0, 0));
}

void ViewWindowTest::fieldsAndCheckBoxMoveTheOverlays() {
    view_->modeBox->setCurrentIndex(ModeIndex(ViewMode::Index8));
    FrameViewArea* area = view_->area;
    form_->img_x->setText("5");
    form_->img_y->setText("2");
    form_->img_w->setText("3");
    form_->img_h->setText("4");
    // In mode 8 each word is two view pixels, so x 5 and w 3 become view x 10 and width 6; y and h
    // stay 2 and 4.
    QCOMPARE(area->regionOverlay(), QRectF(10, 2, 6, 4));
    // With Use Palette the next command makes W even: the overlay shows that.
    form_->ch_color->click();
    // Use Palette raises W 3 to 4 words, which is 8 view pixels.
    QCOMPARE(area->regionOverlay(), QRectF(10, 2, 8, 4));
    form_->ch_color->click();
    // A field that holds no integer resets it and every later field, as the
    // command would; the text itself is left as typed.
    form_->img_y->setText("two");
    // The unreadable y resets y to 0 and w and h to 1: the overlay starts at row 0 and is one word
    // (2 view pixels) wide and one row high, while x keeps its 5 (view x 10).
    QCOMPARE(area->regionOverlay(), QRectF(10, 0, 2, 1));
    QCOMPARE(form_->img_y->text(), QStringLiteral("two"));

    // "$4" is read as 4.
    form_->pal_x->setText("$4");
    form_->pal_y->setText("1");
    // In mode 8 the palette line starts at view x 8 and is 512 view pixels, that is 256 words,
    // long.
    QCOMPARE(area->paletteOverlay(), QRectF(8, 1, 512, 1));
    view_->modeBox->setCurrentIndex(ModeIndex(ViewMode::Index4));
    // In mode 4 the same x 4 is view x 16, and the line is 16 words, or 64 view pixels, long.
    QCOMPARE(area->paletteOverlay(), QRectF(16, 1, 64, 1));

    // Ticking Use Palette turns the index greys into the palette line's colours.
    view_->zoomBox->setValue(2);
    const QPoint pixel(0, 0);
    // ColorToWord joins the main colour and the state into one word. In mode 4, view pixel 0 draws
    // the word's low four bits.
    const hueloft::PixelWord word = hueloft::ColorToWord(images().mainPicture.pixel(0, 0), images().statePicture.pixel(0, 0));
    const int index = word & 15;
    // Without Use Palette an index from 0 to 15 is drawn as grey 17 * index, so 15 gives 255.
    QCOMPARE(shown(pixel), hueloft::GreyColour(17 * index));
    form_->ch_color->click();
    // With Use Palette the index is looked up in the palette line at x 4, y 1, so index i takes
    // the colour of main pixel (4 + i, 1).
    QCOMPARE(shown(pixel), images().mainPicture.pixel(4 + index, 1));
}

void ViewWindowTest::typedRegionOutOfSightComesIntoView() {
    view_->modeBox->setCurrentIndex(ModeIndex(ViewMode::Index4));
    view_->zoomBox->setValue(12);
    FrameViewArea* area = view_->area;
    QScrollBar* h = area->horizontalScrollBar();
    h->setValue(0);
    // At zoom 12 each view pixel is 12 device pixels, so dividing the scroll values and the
    // viewport size by 12 gives the visible rectangle in view pixels. That rectangle is compared
    // with the region overlay.
    auto inSight = [&] {
        const QRectF shown(h->value() / 12.0, area->verticalScrollBar()->value() / 12.0,
                           area->viewport()->width() / 12.0, area->viewport()->height() / 12.0);
        return shown.intersects(area->regionOverlay());
    };
    form_->img_w->setText("2");
    QVERIFY(inSight());
    form_->img_x->setText("37");
    // QTRY waits because the view scrolls only after typing pauses.
    QTRY_VERIFY(h->value() > 0);
    QVERIFY(inSight());
    // A region partly in sight does not move the view.
    const int at = h->value();
    // x 36 with w 2 covers view pixels 144..151, which overlaps the 148..155 just brought into
    // sight, so the view does not move.
    form_->img_x->setText("36");
    QCOMPARE(h->value(), at);
    // Keys scroll it too.
    area->setFocus();
    // Home and Right reach the scroll area once it has the focus.
    QTest::keyClick(area, Qt::Key_Home);
    QCOMPARE(h->value(), 0);
    QTest::keyClick(area, Qt::Key_Right);
    QVERIFY(h->value() > 0);
}

void ViewWindowTest::titleAndReload() {
    QCOMPARE(view_->windowTitle(), QStringLiteral("Hueloft view - pair.bmp"));
    // No changes: F5 loads again without asking.
    QTest::keyClick(view_.get(), Qt::Key_F5);
    // With no unsaved changes F5 reloads and asks no question.
    QVERIFY(prompter_.choices.isEmpty());

    WritePicture(path("dot.bmp"), MakePicture(1, 1, [](int, int) { return Rgb(0, 0, 255); }));
    prompter_.answers = {path("dot.bmp")};
    form_->img_put15->click();
    // The put marks the title with an asterisk for unsaved changes.
    QCOMPARE(view_->windowTitle(), QStringLiteral("Hueloft view - pair.bmp*"));
    const Colour changed = images().mainPicture.pixel(0, 0);

    // Cancel keeps the change in memory and the mark on the title.
    prompter_.chosen = {"Cancel"};
    QTest::keyClick(view_.get(), Qt::Key_F5);
    QCOMPARE(prompter_.choices.size(), 1);
    QCOMPARE(images().mainPicture.pixel(0, 0), changed);
    QVERIFY(view_->windowTitle().endsWith('*'));

    // Discard reloads from disk, so pixel (0, 0) is PairMain's again and the mark goes.
    prompter_.chosen = {"Discard"};
    view_->reloadButton->click();
    QCOMPARE(prompter_.choices.size(), 2);
    QCOMPARE(images().mainPicture.pixel(0, 0), PairMain().pixel(0, 0));
    QCOMPARE(view_->windowTitle(), QStringLiteral("Hueloft view - pair.bmp"));

    // Saving clears the mark as well; a copy saved elsewhere does not.
    prompter_.answers = {path("dot.bmp"), path("copy.bmp")};
    form_->img_put15->click();
    QVERIFY(view_->windowTitle().endsWith('*'));
    form_->but_saveas->click();
    // Saving a copy under another name leaves the loaded files without the change, so the mark
    // stays.
    QCOMPARE(view_->windowTitle(), QStringLiteral("Hueloft view - pair.bmp*"));
    form_->but_save->click();
    QCOMPARE(view_->windowTitle(), QStringLiteral("Hueloft view - pair.bmp"));
}

void ViewWindowTest::placeTimPutsItAtItsOwnPlacesAndTheStatusLineNamesIt() {
    // A 16-bit TIM of red words with the state bit at (5, 4), and a 4-bit one
    // whose two palette rows lie at (0, 10).
    hueloft::Tim red;
    red.mode = hueloft::TimMode::Colour16;
    // The block lies at (5, 4) and is 3 words wide and 2 high, so it covers x 5..7 and y 4..5.
    red.image = hueloft::TimBlockAt(5, 4, 3, 2, "image");
    red.image.words.assign(6, 0x801F);
    hueloft::WriteTimFile(red, Native(path("red.tim")));
    hueloft::Tim font;
    // font keeps the default mode. Its image is 2 x 2 at (20, 0), and its palette is 16 x 2 at (0,
    // 10), so the palette rows are 10 and 11.
    font.image = hueloft::TimBlockAt(20, 0, 2, 2, "image");
    font.image.words.assign(4, 0x1234);
    font.palette = hueloft::TimBlockAt(0, 10, 16, 2, "palette");
    font.palette->words.assign(32, 0x03E0);
    hueloft::WriteTimFile(font, Native(path("font.tim")));

    view_->zoomBox->setValue(4);
    auto statusAt = [&](QPoint position) { return windows_.statusAt(position); };
    // Before anything is placed, the status line names no TIM.
    QVERIFY(!statusAt({6, 5}).contains("TIM"));

    prompter_.answers = {path("red.tim")};
    view_->placeTimButton->click();
    QVERIFY(prompter_.boxes.empty());
    // The open dialog was switched to the TIM filter for this command.
    QCOMPARE(form_->open_file->selectedNameFilter(), QStringLiteral("TIM textures (*.tim)"));
    // (7, 5) is the block's last column on its second row, and (8, 5) just past it is untouched.
    QCOMPARE(images().mainPicture.pixel(7, 5), Rgb(255, 0, 0));
    // The set top bit of each word shows up as white in the state picture.
    QCOMPARE(images().statePicture.pixel(5, 4), hueloft::kWhite);
    QCOMPARE(images().mainPicture.pixel(8, 5), PairMain().pixel(8, 5));
    QCOMPARE(shown({6, 5}), Rgb(255, 0, 0));
    QVERIFY(view_->windowTitle().endsWith('*'));
    // The status line opens with the position and view coordinates and ends with the name of the
    // TIM under the pointer.
    QVERIFY(statusAt({6, 5}).startsWith("Position 6, 5   View "));
    QVERIFY(statusAt({6, 5}).endsWith("   TIM red.tim"));
    QVERIFY(!statusAt({8, 5}).contains("TIM"));

    // Several at once, as a drop hands them over; the latest lies on top.
    form_->placeTimFiles({Native(path("font.tim")), Native(path("red.tim"))});
    QVERIFY(prompter_.boxes.empty());
    // (3, 11) lies in row 11, the second of font's palette rows, so the status line names palette
    // 2, counting from 1.
    QVERIFY(statusAt({3, 11}).endsWith("   TIM font.tim, palette 2"));
    QVERIFY(statusAt({21, 1}).endsWith("   TIM font.tim"));
    QVERIFY(statusAt({5, 4}).endsWith("   TIM red.tim"));

    // A file that is no TIM: the one message, nothing placed.
    QFile bad(path("bad.tim"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("BM not a TIM");
    bad.close();
    const Image before = images().mainPicture;
    prompter_.answers = {path("bad.tim"), std::nullopt};
    view_->placeTimButton->click();
    view_->placeTimButton->click();  // cancelled
    // One bad file produces exactly this one message, and the cancelled prompt adds none.
    QCOMPARE(prompter_.messages(), QStringList{"Error occured!"});
    QVERIFY(SamePixels(images().mainPicture, before));
    // The 3 entries are red from the first placing plus font and red again: placing the same file
    // twice adds a second entry.
    QCOMPARE(document().placedTims().size(), std::size_t{3});

    // Loaded again: the TIMs are gone, and so are their names.
    prompter_.chosen = {"Discard"};
    view_->reloadButton->click();
    QCOMPARE(images().mainPicture.pixel(7, 5), PairMain().pixel(7, 5));
    QVERIFY(document().placedTims().empty());
    QVERIFY(!statusAt({6, 5}).contains("TIM"));
}

void ViewWindowTest::startsBesideTheMainWindow() {
    std::ostringstream err;
    const char* wrong[] = {"hueloft", "--view", "a.bmp", "b.bmp"};
    // Two files after --view are refused, and the optional comes back empty.
    QVERIFY(!ParseWindowStart(4, wrong, err));
    const char* plain[] = {"hueloft"};
    // Without --view the start is valid but opens no view.
    QVERIFY(!ParseWindowStart(1, plain, err)->view);
    const QByteArray pair = QFile::encodeName(path("pair.bmp"));
    const char* withPair[] = {"hueloft", "--view", pair.constData()};
    const std::optional<WindowStart> start = ParseWindowStart(3, withPair, err);
    QVERIFY(start && start->view);

    // Opened from scratch: the pair is loaded and the view stands to the right.
    view_.reset();
    form_.reset();
    OpenWindows windows = ShowWindows(*start);
    QVERIFY(windows.view);
    QVERIFY(QTest::qWaitForWindowExposed(windows.view.get()));
    // The state file's path is the picture's path with .dib added.
    QCOMPARE(windows.form->path_dib->text(), path("pair.bmp.dib"));
    QCOMPARE(windows.document->images().mainPicture.width(), std::int64_t{40});
    // Beside the main window as far as the screen has room (the placement
    // itself is tested on its own), and never past the screen.
    const QRect main = windows.form->frameGeometry(), view = windows.view->frameGeometry();
    const QRect room = windows.form->screen()->availableGeometry();
    // Both frames must match what PlaceWindows computes from the main window's frame and the
    // screen's free area.
    QCOMPARE(view, PlaceWindows(main, room).view);
    QCOMPARE(main, PlaceWindows(main, room).main);
    QVERIFY(room.contains(view));
    QCOMPARE(windows.view->windowTitle(), QStringLiteral("Hueloft view - pair.bmp"));
    // The view does not quit the application when it closes; only the main window does.
    QVERIFY(!windows.view->testAttribute(Qt::WA_QuitOnClose));

    // A frame buffer file of another width: --fb-width before the file.
    windows = OpenWindows{};
    hueloft::Workspace onDisk;
    hueloft::LoadPicturePair(onDisk, Native(path("pair.bmp")), Native(path("pair.bmp.dib")));
    // The pair is saved again as a frame buffer file, 40 words a row.
    hueloft::SavePicturePair(onDisk, hueloft::PairAt(Native(path("pair.bin")), 40));
    const QByteArray bin = QFile::encodeName(path("pair.bin"));
    const char* framed[] = {"hueloft", "--view", "--fb-width", "$28", bin.constData()};
    const std::optional<WindowStart> fb = ParseWindowStart(5, framed, err);
    QVERIFY(fb && fb->fbWidth == 40);
    const char* badWidth[] = {"hueloft", "--view", "--fb-width", "0", bin.constData()};
    QVERIFY(!ParseWindowStart(5, badWidth, err));
    windows = ShowWindows(*fb);
    // A frame buffer file holds both pictures, so the dib field stays empty.
    QCOMPARE(windows.form->path_dib->text(), QString());
    QCOMPARE(windows.document->images().mainPicture.width(), std::int64_t{40});
    QCOMPARE(windows.document->images().mainPicture.height(), std::int64_t{12});
    QVERIFY(prompter_.boxes.empty());

    // Without --view there is the main window only.
    OpenWindows alone = ShowWindows(WindowStart{});
    QVERIFY(!alone.view);
    QCOMPARE(alone.form->path_bmp->text(), QString());
}

void ViewWindowTest::aStateOpensAndTheViewTellsOfChangesOnDisk() {
    // QVERIFY inside the lambda only ends the lambda on failure, not the test.
    auto WriteFile = [](const QString& name, const hueloft::testing::Bytes& bytes) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    };
    // 512 * 1024 words, which is 1024 words a row over 512 rows.
    const hueloft::testing::Bytes vram = hueloft::testing::WordBytes(512 * 1024, 71);
    WriteFile(path("game.mc0"), hueloft::testing::GzipState(hueloft::testing::MednafenData(vram)).file);
    const QByteArray state = QFile::encodeName(path("game.mc0"));
    std::ostringstream err;
    // A state's frame buffer is always 1024 words a row.
    const char* wide[] = {"hueloft", "--view", "--fb-width", "1024", state.constData()};
    // A state fixes the frame buffer width, so any --fb-width alongside it is refused with a
    // message mentioning the savestate.
    QVERIFY(!ParseWindowStart(5, wide, err));
    QVERIFY(err.str().find("not with the savestate") != std::string::npos);
    const char* plain[] = {"hueloft", "--view", state.constData()};
    const std::optional<WindowStart> start = ParseWindowStart(3, plain, err);
    QVERIFY(start);

    view_.reset();
    form_.reset();
    OpenWindows windows = ShowWindows(*start);
    // The new form is given the fixture's prompter, so the reload question later on goes to
    // prompter_.
    windows.form->setPrompter(prompter_);
    QCOMPARE(windows.view->windowTitle(), QStringLiteral("Hueloft view - game.mc0 (Mednafen state)"));
    QCOMPARE(windows.form->path_dib->text(), QString());
    QCOMPARE(windows.document->images().mainPicture.width(), std::int64_t{1024});
    // The changed-on-disk notice starts out hidden.
    QVERIFY(windows.view->diskNotice->isHidden());

    // Unsaved changes, then the emulator writes a new state: nothing is lost, the view tells of it.
    windows.document->images().mainPicture.setPixel(0, 0, hueloft::kWhite);
    // The signal is emitted by hand so that the form counts the direct pixel edit as an unsaved
    // change.
    emit windows.form->pairTouched();
    // The spy is created before the file is rewritten so the signal cannot be missed.
    QSignalSpy changed(windows.form.get(), &TForm1::pairChangedOnDisk);
    const hueloft::testing::Bytes newer = hueloft::testing::WordBytes(512 * 1024, 72);
    WriteFile(path("game.mc0"), hueloft::testing::GzipState(hueloft::testing::MednafenData(newer)).file);
    // The test waits up to 5 s for the form to notice the new file.
    QVERIFY(changed.wait(5000));
    QVERIFY(!windows.view->diskNotice->isHidden());
    QVERIFY(windows.view->diskNotice->text().startsWith(QStringLiteral("game.mc0 (Mednafen state) changed on disk")));
    // The edit in memory is still there: the change on disk only shows the notice and reloads
    // nothing by itself.
    QCOMPARE(windows.document->images().mainPicture.pixel(0, 0), hueloft::kWhite);

    // Reload asks, and loads the new state.
    prompter_.chosen = {"Discard"};
    windows.view->reloadButton->click();
    // One question is asked, because there are unsaved changes.
    QCOMPARE(prompter_.choices.size(), 1);
    QVERIFY(windows.view->diskNotice->isHidden());
    hueloft::MemorySink words;
    const hueloft::Workspace& images = windows.document->images();
    // The loaded pictures are encoded back into plain words and compared with the bytes of the
    // newer state, which proves the newer state is what was loaded.
    hueloft::EncodeFrameBuffer(images.mainPicture, images.statePicture, hueloft::FrameBufferForm::Plain, words);
    QVERIFY(words.bytes() == newer);
    QVERIFY(prompter_.boxes.empty());
}

void ViewWindowTest::aPlainClickOnlyTakesTheKeys() {
    setRegionFields({"5", "2", "3", "2"});
    view_->zoomBox->setValue(32);
    view_->resize(320, 220);
    view_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view_.get()));
    FrameViewArea* area = view_->area;
    QWidget* port = area->viewport();
    QScrollBar* h = area->horizontalScrollBar();
    QScrollBar* v = area->verticalScrollBar();
    QVERIFY(h->maximum() > 0 && v->maximum() > 0);

    // The mode box has the keys once used: Down chooses the next mode.
    view_->modeBox->setFocus();
    // Down on the focused mode box moves it from row 0 to row 1, which is mode 8 in ModeIndex's
    // order.
    typeKey(Qt::Key_Down);
    QCOMPARE(view_->modeBox->currentIndex(), 1);
    // A click, even with the pointer shaking within one word, only gives the
    // view the keys.
    const QPoint at = pointOf({3, 1});
    QTest::mousePress(port, Qt::LeftButton, {}, at);
    QTest::mouseMove(port, at + QPoint(2, 1));
    QTest::mouseRelease(port, Qt::LeftButton, {}, at + QPoint(2, 1));
    QCOMPARE(regionFields(), QStringList({"5", "2", "3", "2"}));
    QVERIFY(area->hasFocus());
    // With the keys now at the scroll area, Down scrolls it and leaves the mode box alone.
    typeKey(Qt::Key_Down);
    QCOMPARE(view_->modeBox->currentIndex(), 1);
    QVERIFY(v->value() > 0);
    // End scrolls fully right, and Home scrolls both bars back to 0.
    typeKey(Qt::Key_End);
    QCOMPARE(h->value(), h->maximum());
    typeKey(Qt::Key_Home);
    QCOMPARE(h->value(), 0);
    QCOMPARE(v->value(), 0);

    // The zoom box, typed into, has the keys: Page Down steps it by 10.
    view_->zoomBox->setFocus();
    // Page Down on the zoom box steps it by 10, so 32 becomes 22.
    typeKey(Qt::Key_PageDown);
    QCOMPARE(view_->zoomBox->value(), 22);
    // A click gives the keys back to the view, so the next Page Down scrolls instead of changing
    // the zoom.
    QTest::mouseClick(port, Qt::LeftButton, {}, pointOf({1, 1}));
    typeKey(Qt::Key_PageDown);
    QCOMPARE(view_->zoomBox->value(), 22);
    QVERIFY(v->value() > 0);
    // On the view, Minus takes zoom 22 to 16 and Plus takes 16 to 24, and the zoom box follows.
    typeKey(Qt::Key_Minus);
    QCOMPARE(area->zoom(), 16);
    QCOMPARE(view_->zoomBox->value(), 16);
    typeKey(Qt::Key_Plus);
    QCOMPARE(area->zoom(), 24);
    QCOMPARE(regionFields(), QStringList({"5", "2", "3", "2"}));

    // A drag of one word (two view pixels in mode 8) writes the region.
    view_->zoomBox->setValue(8);
    QTest::mousePress(port, Qt::LeftButton, {}, pointOf({2, 1}));
    QTest::mouseMove(port, pointOf({3, 1}));
    QTest::mouseMove(port, pointOf({4, 1}));
    QTest::mouseRelease(port, Qt::LeftButton, {}, pointOf({4, 1}));
    QCOMPARE(regionFields(), QStringList({"1", "1", "2", "1"}));
}

void ViewWindowTest::escapeCancelsADrag() {
    setRegionFields({"1", "1", "2", "2"});
    view_->zoomBox->setValue(4);
    FrameViewArea* area = view_->area;
    QWidget* port = area->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, pointOf({3, 2}));
    QTest::mouseMove(port, pointOf({8, 5}));
    // While dragging, the status line tells of the selection.
    QVERIFY(view_->status->text().startsWith("Selection"));
    typeKey(Qt::Key_Escape);
    QVERIFY(!view_->status->text().startsWith("Selection"));
    // Further moves and the release no longer select.
    QTest::mouseMove(port, pointOf({9, 6}));
    QTest::mouseRelease(port, Qt::LeftButton, {}, pointOf({9, 6}));
    QCOMPARE(regionFields(), QStringList({"1", "1", "2", "2"}));
    // Escape outside a drag changes nothing either.
    typeKey(Qt::Key_Escape);
    QCOMPARE(regionFields(), QStringList({"1", "1", "2", "2"}));
}

void ViewWindowTest::dragPastTheEdgeScrolls() {
    view_->resize(480, 300);
    view_->zoomBox->setValue(32);
    // Events are processed so the resize has taken effect before the viewport's width is read.
    QCoreApplication::processEvents();
    FrameViewArea* area = view_->area;
    QWidget* port = area->viewport();
    QScrollBar* h = area->horizontalScrollBar();
    h->setValue(0);
    area->verticalScrollBar()->setValue(0);  // row 1 in sight, whatever height the tool rows leave
    // In 15-bit mode each word is one view pixel, 32 device pixels at this zoom, so fewer than 39
    // words fit and scrolling is needed.
    const int wordsInSight = port->width() / 32;
    QVERIFY(wordsInSight < 39);
    const QPoint from = pointOf({1, 1});
    QTest::mousePress(port, Qt::LeftButton, {}, from);
    // Held past the right edge, the view scrolls on its own to the end.
    const QPoint beyond(port->width() + 30, from.y());
    QTest::mouseMove(port, beyond);
    // QTRY waits because the view keeps scrolling while the pointer stays past the edge.
    QTRY_COMPARE(h->value(), h->maximum());
    QTest::mouseRelease(port, Qt::LeftButton, {}, beyond);
    // From word 1 to the last word, 39, gives W 39.
    QCOMPARE(regionFields(), QStringList({"1", "1", "39", "1"}));

    // And back past the left edge: the selection reaches the first word.
    const QPoint start = pointOf({38, 1});
    QTest::mousePress(port, Qt::LeftButton, {}, start);
    QTest::mouseMove(port, QPoint(-20, start.y()));
    QTRY_COMPARE(h->value(), 0);
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(-20, start.y()));
    // From word 38 back to word 0 gives x 0 and W 39.
    QCOMPARE(regionFields(), QStringList({"0", "1", "39", "1"}));
}

void ViewWindowTest::dragShowsTheSelectionSize() {
    struct Case {
        ViewMode mode;
        QPoint from, to;  // view pixels
        QString text;
    };
    // Mode 8 with view pixels 7 back to 2 covers words 1..3: 3 words, 6 pixels. Mode 4 with pixels
    // 0..11 is words 0..2. Mode 24 with pixels 0..5 is groups 0..2: 9 words, 6 pixels.
    const Case cases[] = {
        {ViewMode::Colour15, {2, 1}, {4, 2}, "Selection 2, 1   3 x 2 words   3 x 2 pixels"},
        {ViewMode::Index8, {7, 2}, {2, 1}, "Selection 1, 1   3 x 2 words   6 x 2 pixels"},
        {ViewMode::Index4, {0, 0}, {11, 0}, "Selection 0, 0   3 x 1 words   12 x 1 pixels"},
        {ViewMode::Packed24, {0, 3}, {5, 5}, "Selection 0, 3   9 x 3 words   6 x 3 pixels"},
    };
    QWidget* port = view_->area->viewport();
    for (const Case& c : cases) {
        view_->modeBox->setCurrentIndex(ModeIndex(c.mode));
        view_->zoomBox->setValue(4);
        QTest::mousePress(port, Qt::LeftButton, {}, pointOf(c.from));
        QTest::mouseMove(port, pointOf(c.to));
        QCOMPARE(view_->status->text(), c.text);
        QTest::mouseRelease(port, Qt::LeftButton, {}, pointOf(c.to));
        // Then again the word under the pointer.
        QVERIFY(view_->status->text().startsWith("Position"));
    }
}

void ViewWindowTest::statusFollowsScrollAndZoom() {
    view_->zoomBox->setValue(24);
    FrameViewArea* area = view_->area;
    QScrollBar* h = area->horizontalScrollBar();
    h->setValue(0);
    area->setFocus();
    const QPoint at = pointOf({2, 1});
    // The pointer stays at one viewport point while the view scrolls and zooms underneath it, so
    // the status line must follow the view pixel that point now lies over.
    hover(at);
    // viewPixelAt is read again on every call, after each scroll or zoom, so the expected text
    // always matches the current view pixel.
    auto expected = [&] {
        const QPoint v = area->viewPixelAt(at);
        return QStringLiteral("Position %1, %2   View %1, %2").arg(v.x()).arg(v.y());
    };
    QVERIFY(view_->status->text().startsWith(QStringLiteral("Position 2, 1   View 2, 1")));
    QTest::keyClick(area, Qt::Key_Right);
    QVERIFY(h->value() > 0);
    QVERIFY(view_->status->text().startsWith(expected()));
    QVERIFY(!view_->status->text().startsWith(QStringLiteral("Position 2, 1")));
    QTest::keyClick(area, Qt::Key_Home);
    QVERIFY(view_->status->text().startsWith(QStringLiteral("Position 2, 1")));
    // Minus takes the zoom from 24 to 16.
    QTest::keyClick(area, Qt::Key_Minus);
    QCOMPARE(area->zoom(), 16);
    QCOMPARE(view_->status->text().left(expected().size()), expected());
    view_->zoomBox->setValue(4);
    QVERIFY(view_->status->text().startsWith(expected()));
    // Off the picture: nothing to tell.
    view_->zoomBox->setValue(1);
    hover(QPoint(area->viewport()->width() - 2, area->viewport()->height() - 2));
    // At zoom 1 the bottom-right corner lies past the picture, so the status line is empty.
    QCOMPARE(view_->status->text(), QString());
}

void ViewWindowTest::reloadLoadsTheFilesLoaded() {
    // Before any load there is nothing to reload.
    view_.reset();
    form_.reset();
    // The windows are built by hand on an empty document, so nothing has been loaded yet.
    windows_.document = std::make_unique<PairDocument>();
    form_ = std::make_unique<TForm1>(*windows_.document);
    form_->setPrompter(prompter_);
    view_ = std::make_unique<ViewWindow>(*windows_.document, *form_);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    QVERIFY(!view_->reloadButton->isEnabled());
    form_->path_bmp->setText(path("pair.bmp"));
    form_->path_dib->setText(path("pair.bmp.dib"));
    // F5 ignores the path fields when nothing has been loaded, and the picture stays 0 wide.
    QTest::keyClick(view_.get(), Qt::Key_F5);
    QCOMPARE(images().mainPicture.width(), std::int64_t{0});
    loadPair();
    // Once a pair is loaded, the reload button is enabled.
    QVERIFY(view_->reloadButton->isEnabled());

    // The fields name other files now: F5 still loads the pair shown.
    WritePicture(path("other.bmp"), MakePicture(4, 4, [](int, int) { return Rgb(0, 0, 255); }));
    WritePicture(path("other.bmp.dib"), MakePicture(4, 4, [](int, int) { return hueloft::kBlack; }));
    form_->path_bmp->setText(path("other.bmp"));
    form_->path_dib->setText(path("other.bmp.dib"));
    WritePicture(path("dot.bmp"), MakePicture(1, 1, [](int, int) { return Rgb(255, 0, 0); }));
    prompter_.answers = {path("dot.bmp")};
    form_->img_put15->click();
    prompter_.chosen = {"Cancel"};
    QTest::keyClick(view_.get(), Qt::Key_F5);
    // The question names the files that were loaded, not other.bmp now in the fields.
    QCOMPARE(prompter_.choices,
             QStringList(QStringLiteral("The pair has changes that are not in %1 and %2.\nLoad them again and lose "
                                        "the changes?")
                             .arg(path("pair.bmp"), path("pair.bmp.dib"))));
    prompter_.chosen = {"Discard"};
    view_->reloadButton->click();
    QVERIFY(SamePixels(images().mainPicture, PairMain()));
    QCOMPARE(view_->windowTitle(), QStringLiteral("Hueloft view - pair.bmp"));

    // Saved elsewhere, the changes are still not in the loaded files.
    prompter_.answers = {path("dot.bmp"), path("copy.bmp")};
    form_->img_put15->click();
    form_->but_saveas->click();
    QVERIFY(view_->windowTitle().endsWith('*'));  // the title names pair.bmp, which lacks them
    prompter_.chosen = {"Cancel"};
    QTest::keyClick(view_.get(), Qt::Key_F5);
    QCOMPARE(prompter_.choices.size(), 3);
    // Saved back into them, they are: no question.
    form_->path_bmp->setText(path("pair.bmp"));
    form_->path_dib->setText(path("pair.bmp.dib"));
    // Saving with the fields naming the loaded files puts the change into them, so the next F5
    // asks nothing.
    form_->but_save->click();
    QTest::keyClick(view_.get(), Qt::Key_F5);
    QCOMPARE(prompter_.choices.size(), 3);
    // The reload read the saved files back, so the red put survives it.
    QCOMPARE(images().mainPicture.pixel(0, 0), Rgb(255, 0, 0));

    // A frame buffer file is the one file named.
    hueloft::SavePicturePair(images(), hueloft::PairAt(Native(path("pair.bin")), 40));
    form_->setFrameBufferWidth(40);
    form_->path_bmp->setText(path("pair.bin"));
    form_->path_dib->clear();
    // The OK button loads the frame buffer file named in the bmp field, with the dib field empty.
    form_->but_ok->click();
    prompter_.answers = {path("dot.bmp")};
    form_->img_x->setText("3");
    form_->img_put15->click();
    prompter_.chosen = {"Cancel"};
    QTest::keyClick(view_.get(), Qt::Key_F5);
    // A frame buffer file is named alone, in a question worded for a single file.
    QCOMPARE(prompter_.choices.last(),
             QStringLiteral("The pair has changes that are not in %1.\nLoad it again and lose the changes?")
                 .arg(path("pair.bin")));
    QVERIFY(prompter_.boxes.empty());
}

void ViewWindowTest::placedWithinTheScreen() {
    // At 1024 x 768 the main window goes up and the view takes the room
    // below it (PlaceWindows is tested on its own): neither covers the other.
    form_->move(205, 108);
    view_->placeBeside(*form_, QRect(0, 0, 1024, 768));
    QCOMPARE(form_->frameGeometry(), QRect(205, 0, 567, 303));
    QCOMPARE(view_->frameGeometry(), QRect(205, 311, 819, 457));
    // A long status line does not widen it past the screen.
    view_->modeBox->setCurrentIndex(ModeIndex(ViewMode::Index8));
    view_->zoomBox->setValue(3);
    hover(pointOf({5, 5}));
    QVERIFY(view_->status->text().startsWith("Position"));
    // 200 extra characters would widen the view if the label asked for its full text.
    view_->status->setText(view_->status->text() + QString(200, QLatin1Char('x')));
    QCoreApplication::processEvents();
    QCOMPARE(view_->frameGeometry(), QRect(205, 311, 819, 457));
}

void ViewWindowTest::longTextsKeepTheSizeTheUserGave() {
    // 480 is the narrowest width the view is placed at.
    view_->resize(480, 400);
    QCoreApplication::processEvents();
    const QSize given = view_->size();
    QCOMPARE(given.width(), 480);
    // Long step names, a long notice and the changed-on-disk message, as
    // commands and the watcher write them.
    WritePicture(path("a rather long name for a one-pixel picture of blue.bmp"),
                 MakePicture(1, 1, [](int, int) { return Rgb(0, 0, 255); }));
    prompter_.answers = {path("a rather long name for a one-pixel picture of blue.bmp")};
    hover(pointOf({2, 2}));
    form_->img_put15->click();
    // A dropped picture writes a step with a long file name.
    view_->dropFiles({path("a rather long name for a one-pixel picture of blue.bmp")}, pointOf({3, 3}));
    view_->undoButton->click();
    WritePicture(path("pair.bmp"), PairMain());
    // The change is reported directly instead of waiting for the file watcher.
    form_->pairFileChanged();
    QVERIFY(view_->diskNotice->isVisible());
    view_->say(QString(300, QLatin1Char('n')));
    // The long TIM name goes at the end, where the status line places it.
    view_->status->setText(view_->status->text() + QStringLiteral("   TIM ") + QString(120, QLatin1Char('t')));
    QCoreApplication::processEvents();
    QCOMPARE(view_->size(), given);
    // The minimum size hint must not exceed the width the user gave, or the window would grow.
    QVERIFY(view_->minimumSizeHint().width() <= given.width());
    // Cut short with an ellipsis; the whole text is the label's own.
    for (ElidedLabel* label : {view_->diskNotice, view_->notice, view_->status}) {
        QVERIFY(label->elided());
        // 0x2026 is the horizontal ellipsis character.
        QVERIFY(label->shownText().endsWith(QChar(0x2026)));
        QVERIFY(label->width() <= given.width());
    }
    // text() keeps the full message, while only the shown text is cut short.
    QVERIFY(view_->diskNotice->text().endsWith(QStringLiteral("dropping the changes not saved")));
    // Opened again, it keeps that size.
    view_->hide();
    view_->show();
    QCOMPARE(view_->size(), given);
}

void ViewWindowTest::statusShowsTheValuesFirst_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("15") << int(ViewMode::Colour15) << QStringList{"Position 39, 11", "Word $", " B ", "State "};
    QTest::newRow("8") << int(ViewMode::Index8) << QStringList{"Position 39, 11", "Index ", "Word $"};
    QTest::newRow("4") << int(ViewMode::Index4) << QStringList{"Position 39, 11", "Index ", "Word $"};
    // The last view pixel in mode 24 lies in the group that starts at word 36, so position 36 is
    // named.
    QTest::newRow("24") << int(ViewMode::Packed24) << QStringList{"Position 36, 11", "Colour R ", " B "};
}

void ViewWindowTest::statusShowsTheValuesFirst() {
    QFETCH(int, mode);
    QFETCH(QStringList, shown);
    // At the narrowest the view is placed (480), over a placed TIM: what the
    // line draws still holds the position, the word, the index or colour.
    hueloft::Tim tim;
    tim.mode = hueloft::TimMode::Colour16;
    tim.image = hueloft::TimBlockAt(30, 8, 10, 4, "image");
    tim.image.words.assign(40, 0x7FFF);
    hueloft::WriteTimFile(tim, Native(path("a texture with a long name.tim")));
    form_->placeTimFiles({Native(path("a texture with a long name.tim"))});
    view_->resize(480, 400);
    view_->modeBox->setCurrentIndex(mode);
    view_->zoomBox->setValue(1);
    QCoreApplication::processEvents();
    // The last view pixel column for this mode over the 40-word width.
    const int last = static_cast<int>(hueloft::ViewWidthOf(ViewMode(mode), 40)) - 1;
    const QString text = windows_.statusAt({last, 11});
    QVERIFY2(text.endsWith(QStringLiteral("TIM a texture with a long name.tim")), qPrintable(text));
    // The parts are looked for in the shown text, so they must survive the elision at width 480.
    for (const QString& part : shown)
        QVERIFY2(view_->status->shownText().contains(part), qPrintable(view_->status->shownText()));
}

void ViewWindowTest::aChangeOutOfSightComesIntoView_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("palette put") << "palette put";
    QTest::newRow("Place TIM") << "Place TIM";
    QTest::newRow("dropped TIM") << "dropped TIM";
}

void ViewWindowTest::aChangeOutOfSightComesIntoView() {
    QFETCH(QString, command);
    // At 32x the view shows the top-left corner only; the change lands at
    // the bottom right, positions 24 to 39 of row 11.
    view_->resize(480, 300);
    view_->zoomBox->setValue(32);
    QCoreApplication::processEvents();
    FrameViewArea* area = view_->area;
    area->horizontalScrollBar()->setValue(0);
    area->verticalScrollBar()->setValue(0);
    auto inSight = [area] {
        const double zoom = area->zoom();
        const QRectF shown(area->horizontalScrollBar()->value() / zoom, area->verticalScrollBar()->value() / zoom,
                           area->viewport()->width() / zoom, area->viewport()->height() / zoom);
        // The change covers words 24..39 of row 11. Mode 15 is in use, so these are also view
        // pixels.
        return shown.intersects(QRectF(24, 11, 16, 1));
    };
    QVERIFY(!inSight());
    hueloft::Tim tim;
    tim.mode = hueloft::TimMode::Colour16;
    tim.image = hueloft::TimBlockAt(24, 11, 16, 1, "image");
    tim.image.words.assign(16, 0x001F);
    hueloft::WriteTimFile(tim, Native(path("corner.tim")));
    if (command == "palette put") {
        WritePicture(path("line.bmp"), MakePicture(16, 1, [](int x, int) { return Rgb(8 * x, 0, 255); }));
        // With pal_put4 the line is 16 words long, so x 24 and y 11 cover the same span the TIM
        // does.
        form_->pal_x->setText("24");
        form_->pal_y->setText("11");
        // The fields' overlay would come into view by itself once typing
        // pauses: the put must not wait for it.
        area->horizontalScrollBar()->setValue(0);
        area->verticalScrollBar()->setValue(0);
        prompter_.answers = {path("line.bmp")};
        form_->pal_put4->click();
    } else if (command == "Place TIM") {
        prompter_.answers = {path("corner.tim")};
        view_->placeTimButton->click();
    } else {
        view_->dropFiles({path("corner.tim")}, pointOf({1, 1}));
    }
    QVERIFY(prompter_.boxes.empty());
    // Word 30 lies inside the changed span 24..39.
    QVERIFY(images().mainPicture.pixel(30, 11) != PairMain().pixel(30, 11));
    QVERIFY(inSight());
}

void ViewWindowTest::typedXWaitsForAPause() {
    view_->modeBox->setCurrentIndex(ModeIndex(ViewMode::Index4));
    view_->zoomBox->setValue(12);
    form_->img_w->setText("2");
    FrameViewArea* area = view_->area;
    QScrollBar* h = area->horizontalScrollBar();
    // The wait lets any scroll caused by the W change happen before the spy starts counting.
    QTest::qWait(600);
    // The view is scrolled fully right, so x 36 is in sight and x 3 is not.
    h->setValue(h->maximum());
    QSignalSpy scrolls(h, &QScrollBar::valueChanged);
    // "36" typed digit by digit passes through 3, far out of sight; 36 is in
    // sight, so the view stays.
    form_->img_x->setFocus();
    form_->img_x->selectAll();
    QTest::keyClicks(form_->img_x, "36");
    QTest::qWait(600);
    QCOMPARE(scrolls.count(), 0);
    // A number out of sight scrolls once, after the pause.
    form_->img_x->selectAll();
    // "12" passes through 1, and both values are out of sight.
    QTest::keyClicks(form_->img_x, "12");
    QCOMPARE(scrolls.count(), 0);
    // QTRY waits for the pause to pass, and the later wait shows no second scroll follows.
    QTRY_COMPARE(scrolls.count(), 1);
    QTest::qWait(600);
    QCOMPARE(scrolls.count(), 1);
}

void ViewWindowTest::outlinesLieOutsideInTwoColours() {
    view_->zoomBox->setValue(1);
    FrameViewArea* area = view_->area;
    area->horizontalScrollBar()->setValue(0);
    area->verticalScrollBar()->setValue(0);
    setRegionFields({"30", "10", "2", "1"});
    // With the palette line on row 5, rows 3, 4, 6 and 7 are where its outline can lie.
    form_->pal_y->setText("5");
    const QImage withLine = area->viewport()->grab().toImage();
    // Moving the line to row 11 gives a grab of row 5 without it, to compare against.
    form_->pal_y->setText("11");
    const QImage without = area->viewport()->grab().toImage();
    auto dark = [](QRgb c) { return qRed(c) < 64 && qGreen(c) < 64 && qBlue(c) < 64; };
    auto light = [](QRgb c) { return qRed(c) > 192 && qGreen(c) > 192 && qBlue(c) > 192; };
    // At 1x the palette line's row shows its own pixels; the outline is in
    // the rows above and below, in dashes.
    bool darkSeen = false, paletteSeen = false;
    for (int x = 0; x < 40; ++x) {
        // Row 5 is the same in both grabs, so the outline never covers the line's own pixels.
        QCOMPARE(withLine.pixel(x, 5), without.pixel(x, 5));
        for (int y : {3, 4, 6, 7}) {
            darkSeen |= dark(withLine.pixel(x, y));
            // qRgb(255, 64, 200) is checked as the outline's light colour, and dark pixels as the
            // other dash colour.
            paletteSeen |= withLine.pixel(x, y) == qRgb(255, 64, 200);
        }
    }
    QVERIFY(darkSeen && paletteSeen);

    // A selection is outlined in dark and light dashes just outside it.
    view_->zoomBox->setValue(4);
    QWidget* port = area->viewport();
    const QImage plain = port->grab().toImage();
    QTest::mousePress(port, Qt::LeftButton, {}, pointOf({2, 2}));
    QTest::mouseMove(port, pointOf({7, 6}));
    const QImage selecting = port->grab().toImage();
    // The viewport point of view pixel (2, 2) is the selection's top-left corner.
    const QPoint corner = area->viewportPointOf({2, 2});
    int darks = 0, lights = 0;
    // View pixels 2..7 are 6 wide, which is 6 * 4 = 24 device columns at zoom 4.
    for (int x = corner.x(); x < corner.x() + 6 * 4; ++x) {
        for (int y : {corner.y() - 1, corner.y() - 2}) {
            darks += dark(selecting.pixel(x, y));
            lights += light(selecting.pixel(x, y));
        }
        // The corner row itself is unchanged, so the outline lies only outside the selection.
        QCOMPARE(selecting.pixel(x, corner.y()), plain.pixel(x, corner.y()));
    }
    QVERIFY(darks >= 8);
    QVERIFY(lights >= 8);
    // Escape ends the drag before the release, so the region fields keep their values.
    typeKey(Qt::Key_Escape);
    QTest::mouseRelease(port, Qt::LeftButton, {}, pointOf({7, 6}));
}

void ViewWindowTest::mode24StatusShowsTheColourDrawn() {
    view_->modeBox->setCurrentIndex(ModeIndex(ViewMode::Packed24));
    view_->zoomBox->setValue(4);
    // Formats a word as $ followed by four upper-case hex digits.
    auto hex = [](unsigned value) { return QStringLiteral("$%1").arg(value, 4, 16, QLatin1Char('0')).toUpper(); };
    auto word = [this](int x, int y) {
        return hueloft::ColorToWord(images().mainPicture.pixel(x, y), images().statePicture.pixel(x, y));
    };
    // Each view pixel of a group: the first and the second colour.
    for (const QPoint v : {QPoint(2, 4), QPoint(3, 4)}) {
        hover(pointOf(v));
        const Colour drawn = shown(v);
        // The drawn colour is read with red in the low byte, green next and blue above.
        QCOMPARE(view_->status->text(),
                 QStringLiteral("Position 3, 4   View %1, 4   Colour R %2 G %3 B %4   Words %5 %6 %7")
                     .arg(v.x())
                     .arg(drawn & 0xFF)
                     .arg((drawn >> 8) & 0xFF)
                     .arg((drawn >> 16) & 0xFF)
                     .arg(hex(word(3, 4)), hex(word(4, 4)), hex(word(5, 4))));
    }
}

void ViewWindowTest::frameBufferFileLeavesTheDibFieldEmpty() {
    // .bin, .RAW and .pvv files clear the dib field, while a .bmp gets its .dib path.
    for (const QString name : {"dump.bin", "dump.RAW", "dump.pvv", "pair.bmp"}) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        form_->path_dib->setText(QStringLiteral("left over"));
        prompter_.answers = {path(name)};
        form_->browse_bmp->click();
        QCOMPARE(form_->path_bmp->text(), path(name));
        QCOMPARE(form_->path_dib->text(), name == "pair.bmp" ? path("pair.bmp.dib") : QString());
    }
    // Only the final extension counts, so a.bin.bmp is treated as a picture and gets .dib added.
    QCOMPARE(StatePathShownFor(QStringLiteral("a.bin.bmp")), QStringLiteral("a.bin.bmp.dib"));
}

void ViewWindowTest::f4OpensOrRaisesTheView() {
    auto views = [] {
        QList<ViewWindow*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* view = qobject_cast<ViewWindow*>(widget)) found << view;
        return found;
    };
    // Views already open are counted first, so only the one F4 opens is looked for.
    const QList<ViewWindow*> before = views();
    OpenWindows windows = ShowWindows(WindowStart{});
    QVERIFY(!windows.view);
    QVERIFY(QTest::qWaitForWindowExposed(windows.form.get()));
    windows.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(windows.form.get()));
    QTest::keyClick(windows.form->windowHandle(), Qt::Key_F4);
    // F4 on the main window opens exactly one new view.
    QCOMPARE(views().size(), before.size() + 1);
    QPointer<ViewWindow> opened;
    for (ViewWindow* view : views())
        if (!before.contains(view)) opened = view;
    QVERIFY(opened->isVisible());
    // The new view stands where PlaceWindows puts it beside the main window.
    QCOMPARE(opened->frameGeometry(),
             PlaceWindows(windows.form->frameGeometry(), windows.form->screen()->availableGeometry()).view);
    // Closed, it comes back; pressed again, the same window comes forward.
    opened->close();
    QVERIFY(!opened->isVisible());
    windows.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(windows.form.get()));
    QTest::keyClick(windows.form->windowHandle(), Qt::Key_F4);
    QVERIFY(opened->isVisible());
    // F4 while the view is open brings the same window forward, and the count stays one above the
    // start.
    QTest::keyClick(windows.form->windowHandle(), Qt::Key_F4);
    QCOMPARE(views().size(), before.size() + 1);
    // It goes with its main window.
    windows = OpenWindows{};
    QVERIFY(opened.isNull());
}

QTEST_MAIN(ViewWindowTest)
#include "view_window_test.moc"
