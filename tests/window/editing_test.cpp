// The two windows as an editor: the history (undo, redo, the title's "*"),
// drops, the clipboard, moving words, stepping the palette line, the palette
// question and what the view's status line says. Both windows are open, as
// the program opens them with --view.

#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "drop_decision.h"
#include "frame_view_area.h"
#include "main_window.h"
#include "pair_watcher.h"
#include "pair_windows.h"
#include "pixel_codec.h"
#include "state_builders.h"
#include "tim_files.h"
#include "view_window.h"
#include "window_fixture.h"

using hueloft::Colour;
using hueloft::Image;
using hueloft::ViewMode;

namespace {

constexpr int kLineY = 11;

// Entry i of the palette line in row 11: a colour of its own, all of them
// different; entry 9 is black with the state bit clear (the word 0x0000).
Colour LineColour(int i) { return i == 9 ? hueloft::kBlack : Rgb(i, 255 - i, (i * 37) & 0xFF); }

// 300 x 12 positions. The main colours are no 5-bit levels and the state
// picture holds colours other than black and white: undo must give back the
// values as they were, not as words would make them again.
Image PairMain() {
    return MakePicture(300, 12, [](int x, int y) {
        return y == kLineY && x < 256 ? LineColour(x) : Rgb((7 * x + 3 * y) % 256, (5 * x + 11 * y + 1) % 256, (x * y) % 253);
    });
}

Image PairState() {
    return MakePicture(300, 12, [](int x, int y) {
        if (y == kLineY) return x == 9 ? hueloft::kBlack : hueloft::kWhite;
        const Colour kinds[] = {hueloft::kBlack, hueloft::kWhite, Rgb(1, 0, 0), Rgb(90, 90, 90)};
        return kinds[(x + 2 * y) % 4];
    });
}

std::vector<std::uint32_t> Stored(const Image& image) {
    std::vector<std::uint32_t> values;
    for (std::int64_t y = 0; y < image.height(); ++y)
        values.insert(values.end(), image.directRow(y), image.directRow(y) + image.width());
    return values;
}

struct PairValues {
    std::vector<std::uint32_t> main, state;
    bool operator==(const PairValues& o) const { return main == o.main && state == o.state; }
};


int ModeIndex(ViewMode mode) {
    const ViewMode order[] = {ViewMode::Colour15, ViewMode::Index8, ViewMode::Index4, ViewMode::Packed24,
                              ViewMode::State};
    for (int i = 0; i < 5; ++i)
        if (order[i] == mode) return i;
    return 0;
}

// An indexed image whose pixel (x, y) is index at(x, y) into `table`.
Image Indexed(int w, int h, std::vector<Colour> table, const std::function<int(int, int)>& at) {
    Image image = Image::Indexed(w, h, 8, std::move(table), false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.indexRow(y)[x] = static_cast<std::uint8_t>(at(x, y));
    return image;
}

// The kinds of step, each one way of changing the pair.
enum class Step { Put8Palette, Put4, Put15, Put24, PalettePut8, PalettePut4, Drop, Paste, Move, PlaceTim, DropTim, Recipe };

// A TIM of 16-bit words at its own place (80, 2), 4 x 3 words, none of them
// what the pair holds there.
void WriteTim(const QString& path) {
    hueloft::Tim tim;
    tim.mode = hueloft::TimMode::Colour16;
    tim.image = hueloft::TimBlockAt(80, 2, 4, 3, "image");
    for (int i = 0; i < 12; ++i) tim.image.words.push_back(static_cast<hueloft::PixelWord>(0x8421 * (i + 1)));
    hueloft::WriteTimFile(tim, Native(path));
}

// A DuckStation state (zstd) whose frame buffer holds `seed`'s words.
void WriteState(const QString& path, int seed) {
    const hueloft::testing::Bytes file =
        hueloft::testing::DuckStationState(hueloft::testing::WordBytes(512 * 1024, seed), 2).file;
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size())),
             static_cast<qint64>(file.size()));
}

void WriteText(const QString& path, const QByteArray& text) {
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text);
}

// A recipe whose first region is a 15-bit put at 1, 1 (p15.bmp beside it),
// then the region given.
QByteArray RecipeThen(const char* region) {
    return QByteArray(R"(bmp = "pair.bmp"

[[region]]
name = "p15"
command = "img-get15"
x = 1
y = 1
w = 5
h = 5

)") + region;
}

// Then a TIM placed at its own places (t.tim beside it).
const QByteArray kRecipe = RecipeThen(R"([[region]]
name = "t"
command = "tim-put"
)");

// Long enough for the system to tell of a change and the watcher to settle.
constexpr int kWaitForDisk = 5000;

}  // namespace

class EditingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void undoAndRedoEachKindOfStep_data();
    void undoAndRedoEachKindOfStep();
    void titleFollowsTheHistory();
    void loadsStartANewHistory();
    void buttonsNameTheirSteps();
    void theFieldsLeaveUndoToThePair();
    void typingInAFieldIsWhatCtrlZTakesBack();
    void undoingAMoveTakesTheFieldsBack();
    void paletteQuestion_data();
    void paletteQuestion();
    void noQuestionWhereKeepingChangesNothingOrCannotWork();
    void dropDecisions();
    void dropsOnTheView();
    void dropsOnTheMainWindow();
    void copyAndPasteEachMode_data();
    void copyAndPasteEachMode();
    void copyInModeStateAndNoPaste();
    void pasteRefusesAColourTheLineLacks();
    void pasteUnderThePointer();
    void shiftDragMovesTheWords();
    void bracketsStepThePaletteLine();
    void warningsReachTheStatusLine();
    void transparentDrawsACheckerboard();
    void undoTakesBackATimsName();
    void aSavestateDroppedOnEitherWindowOpensAsOkDoes();
    void aReloadOfFilesChangedOnDiskStartsANewHistory();
    void changesUndoneAreNoneToTheWatcher();
    void aRecipeRunFromTheView();
    void undoButtonCutsItsTextShortOnlyWhenNarrow();

private:
    QString path(const QString& name) const { return windows_.path(name); }
    QPoint pointOf(QPoint viewPixel) const { return windows_.pointOf(viewPixel); }
    QString statusAt(QPoint viewPixel) const { return windows_.statusAt(viewPixel); }
    void setRegion(int x, int y, int w = 1, int h = 1) {
        form_->img_x->setText(QString::number(x));
        form_->img_y->setText(QString::number(y));
        form_->img_w->setText(QString::number(w));
        form_->img_h->setText(QString::number(h));
    }
    void setPaletteLine(int x, int y) {
        form_->pal_x->setText(QString::number(x));
        form_->pal_y->setText(QString::number(y));
    }
    // Keys as the window system delivers them, to the window that is active.
    void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, key, modifiers);
    }
    void undoIn(QWidget* window) { press(window, Qt::Key_Z, Qt::ControlModifier); }
    void redoIn(QWidget* window) { press(window, Qt::Key_Y, Qt::ControlModifier); }
    // Files dropped as the window system drops them.
    void drop(QWidget* target, const QStringList& files, QPoint at) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& file : files) urls << QUrl::fromLocalFile(file);
        data.setUrls(urls);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    QPoint inView(QPoint viewPixel) const { return view_->area->viewport()->mapTo(view_.get(), pointOf(viewPixel)); }
    bool starred() const { return view_->windowTitle().endsWith(QLatin1Char('*')); }
    void makeStep(Step step);

    hueloft::Workspace& images() { return windows_.document->images(); }
    const hueloft::EditHistory& history() const { return windows_.document->history(); }
    const PairDocument& document() const { return *windows_.document; }
    PairValues Now() { return {Stored(images().mainPicture), Stored(images().statePicture)}; }
    hueloft::PixelWord WordAt(int x, int y) {
        return hueloft::ColorToWord(images().mainPicture.pixel(x, y), images().statePicture.pixel(x, y));
    }

    PairWindows windows_;
    ScriptedPrompter& prompter_ = windows_.prompter;
    std::unique_ptr<TForm1>& form_ = windows_.form;
    std::unique_ptr<ViewWindow>& view_ = windows_.view;
};

void EditingTest::init() {
    windows_.open(PairMain(), PairState(), QSize(1000, 500));
    form_->show();
    view_->zoomBox->setValue(2);
    setPaletteLine(0, kLineY);
}

void EditingTest::cleanup() { windows_.close(); }

void EditingTest::makeStep(Step step) {
    switch (step) {
        case Step::Put8Palette: {
            // The file's own palette goes into the line.
            std::vector<Colour> table(256);
            for (int i = 0; i < 256; ++i) table[i] = Rgb(255 - i, i, 7);
            WritePicture(path("p8.bmp"), Indexed(6, 3, table, [](int x, int y) { return 40 * x + y; }));
            form_->ch_color->setChecked(true);
            setRegion(20, 2);
            prompter_.answers = {path("p8.bmp")};
            form_->img_put8->click();
            form_->ch_color->setChecked(false);
            break;
        }
        case Step::Put4:
            WritePicture(path("p4.bmp"), MakePicture(8, 2, [](int x, int y) { return Rgb(x + 5 * y, 0, 0); }));
            setRegion(30, 4);
            prompter_.answers = {path("p4.bmp")};
            form_->img_put4->click();
            break;
        case Step::Put15:
            WritePicture(path("p15.bmp"), MakePicture(5, 5, [](int x, int y) { return Rgb(40 * x, 40 * y, 99); }));
            setRegion(1, 1);
            prompter_.answers = {path("p15.bmp")};
            form_->img_put15->click();
            break;
        case Step::Put24:
            WritePicture(path("p24.bmp"), MakePicture(4, 2, [](int x, int y) { return Rgb(x, y, 200); }));
            setRegion(50, 0);
            prompter_.answers = {path("p24.bmp")};
            form_->img_put24->click();
            break;
        case Step::PalettePut8:
        case Step::PalettePut4:
            WritePicture(path("pal.bmp"), MakePicture(256, 1, [](int x, int) { return Rgb(x, x, 255 - x); }));
            prompter_.answers = {path("pal.bmp")};
            (step == Step::PalettePut8 ? form_->pal_put8 : form_->pal_put4)->click();
            break;
        case Step::Drop:
            WritePicture(path("drop.png"), MakePicture(3, 2, [](int x, int y) { return Rgb(8 * x, 8 * y, 248); }));
            view_->modeBox->setCurrentIndex(ModeIndex(ViewMode::Colour15));
            drop(view_.get(), {path("drop.png")}, inView({60, 5}));
            break;
        case Step::Paste:
            view_->modeBox->setCurrentIndex(ModeIndex(ViewMode::Index8));
            {
                // Colours of line entries 100 to 103.
                QImage image(4, 1, QImage::Format_RGB32);
                for (int x = 0; x < 4; ++x) {
                    const Colour c = LineColour(100 + x);
                    image.setPixel(x, 0, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
                }
                QGuiApplication::clipboard()->setImage(image);
            }
            setRegion(70, 6);
            press(view_.get(), Qt::Key_V, Qt::ControlModifier);
            break;
        case Step::PlaceTim:
            WriteTim(path("t.tim"));
            prompter_.answers = {path("t.tim")};
            view_->placeTimButton->click();
            break;
        case Step::DropTim:
            WriteTim(path("t.tim"));
            drop(view_.get(), {path("t.tim")}, inView({2, 2}));
            break;
        case Step::Recipe:
            WritePicture(path("p15.bmp"), MakePicture(5, 5, [](int x, int y) { return Rgb(40 * x, 40 * y, 99); }));
            WriteTim(path("t.tim"));
            WriteText(path("edit.toml"), kRecipe);
            prompter_.answers = {path("edit.toml")};
            view_->recipeButton->click();
            break;
        case Step::Move: {
            view_->modeBox->setCurrentIndex(ModeIndex(ViewMode::Colour15));
            setRegion(10, 2, 4, 3);
            QWidget* port = view_->area->viewport();
            QTest::mousePress(port, Qt::LeftButton, Qt::ShiftModifier, pointOf({11, 3}));
            QTest::mouseMove(port, pointOf({16, 5}));
            QTest::mouseRelease(port, Qt::LeftButton, Qt::ShiftModifier, pointOf({16, 5}));
            break;
        }
    }
}

void EditingTest::undoAndRedoEachKindOfStep_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("name");
    QTest::newRow("put 8 bit, Use Palette") << int(Step::Put8Palette) << "Put 8 bit at 20, 2";
    QTest::newRow("put 4 bit") << int(Step::Put4) << "Put 4 bit at 30, 4";
    QTest::newRow("put 15 bit") << int(Step::Put15) << "Put 15 bit at 1, 1";
    QTest::newRow("put 24 bit") << int(Step::Put24) << "Put 24 bit at 50, 0";
    QTest::newRow("palette 8 bit") << int(Step::PalettePut8) << "Put palette 8 bit at 0, 11";
    QTest::newRow("palette 4 bit") << int(Step::PalettePut4) << "Put palette 4 bit at 0, 11";
    QTest::newRow("drop") << int(Step::Drop) << "Drop drop.png at 60, 5";
    QTest::newRow("paste") << int(Step::Paste) << "Paste at 70, 6";
    QTest::newRow("move") << int(Step::Move) << "Move 4 x 3 words to 15, 4";
    QTest::newRow("place TIM") << int(Step::PlaceTim) << "Place TIM t.tim";
    QTest::newRow("drop TIM") << int(Step::DropTim) << "Place TIM t.tim";
    QTest::newRow("recipe") << int(Step::Recipe) << "Recipe edit.toml";
}

void EditingTest::undoAndRedoEachKindOfStep() {
    QFETCH(int, step);
    QFETCH(QString, name);
    const PairValues before = Now();
    QVERIFY(!starred());
    makeStep(Step(step));
    QVERIFY(prompter_.boxes.empty());
    QVERIFY(prompter_.notices.isEmpty());
    const PairValues after = Now();
    QVERIFY(!(after == before));
    QVERIFY(starred());
    QCOMPARE(view_->undoButton->toolTip(), QStringLiteral("Undo ") + name + QStringLiteral(" (Ctrl+Z)"));

    // Either window takes the keys.
    undoIn(step % 2 ? static_cast<QWidget*>(form_.get()) : view_.get());
    QVERIFY(Now() == before);
    QVERIFY(!starred());
    // Byte for byte: the pair saved now is the files it was loaded from.
    prompter_.answers = {path("saved.bmp")};
    form_->but_saveas->click();
    QCOMPARE(BytesOf(path("saved.bmp")), BytesOf(path("pair.bmp")));
    QCOMPARE(BytesOf(path("saved.bmp.dib")), BytesOf(path("pair.bmp.dib")));

    redoIn(step % 2 ? static_cast<QWidget*>(view_.get()) : form_.get());
    QVERIFY(Now() == after);
    QVERIFY(starred());
    undoIn(view_.get());
    press(form_.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(Now() == after);
}

void EditingTest::titleFollowsTheHistory() {
    makeStep(Step::Put15);
    QVERIFY(starred());
    undoIn(view_.get());
    QVERIFY(!starred());
    redoIn(view_.get());
    QVERIFY(starred());
    form_->but_saveas->click();  // cancelled: nothing saved
    prompter_.answers = {path("copy.bmp")};
    form_->but_saveas->click();
    // A copy elsewhere: pair.bmp, which the title names, still lacks the change.
    QVERIFY(starred());
    QCOMPARE(view_->windowTitle(), QStringLiteral("Hueloft view - pair.bmp*"));
    QCOMPARE(form_->windowTitle(), QStringLiteral("Hueloft - pair.bmp*"));
    undoIn(view_.get());
    QVERIFY(!starred());
    redoIn(view_.get());
    QVERIFY(starred());
    form_->but_save->click();
    QVERIFY(!starred());
    QCOMPARE(form_->windowTitle(), QStringLiteral("Hueloft - pair.bmp"));
    // Back past the save is a change again, and forward to it is none.
    undoIn(view_.get());
    QVERIFY(starred());
    redoIn(view_.get());
    QVERIFY(!starred());
    QCOMPARE(prompter_.unanswered, 1);
    prompter_.unanswered = 0;
}

void EditingTest::loadsStartANewHistory() {
    makeStep(Step::Put15);
    QVERIFY(history().canUndo());
    // "OK" over unsaved changes asks first; let go, they are gone with their history.
    prompter_.chosen = {"Discard"};
    const int asked = prompter_.choices.size();
    form_->but_ok->click();
    QCOMPARE(prompter_.choices.size(), asked + 1);
    QVERIFY(!history().canUndo());
    QVERIFY(!view_->undoButton->isEnabled());
    makeStep(Step::Put24);
    QVERIFY(history().canUndo());
    prompter_.chosen = {"Discard"};
    view_->reloadButton->click();
    QVERIFY(!history().canUndo());
    QVERIFY(!starred());
    // A load that fails before it reads anything keeps the history.
    makeStep(Step::Put4);
    form_->path_bmp->setText(path("missing.bmp"));
    form_->but_ok->click();
    QCOMPARE(prompter_.boxes.size(), size_t(1));
    QVERIFY(history().canUndo());
    prompter_.boxes.clear();
}

void EditingTest::buttonsNameTheirSteps() {
    QCOMPARE(view_->undoButton->text(), QStringLiteral("Undo"));
    QVERIFY(!view_->undoButton->isEnabled());
    QVERIFY(!view_->redoButton->isEnabled());
    makeStep(Step::Put4);
    QCOMPARE(view_->undoButton->text(), QStringLiteral("Undo Put 4 bit at 30, 4"));
    QVERIFY(view_->undoButton->isEnabled());
    view_->undoButton->click();
    QCOMPARE(view_->redoButton->text(), QStringLiteral("Redo Put 4 bit at 30, 4"));
    QCOMPARE(view_->undoButton->text(), QStringLiteral("Undo"));
    view_->redoButton->click();
    QCOMPARE(view_->undoButton->text(), QStringLiteral("Undo Put 4 bit at 30, 4"));
    QVERIFY(!view_->redoButton->isEnabled());
}

void EditingTest::theFieldsLeaveUndoToThePair() {
    makeStep(Step::Put15);
    const PairValues after = Now();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    form_->img_x->setFocus();
    form_->img_x->setText(QStringLiteral("12"));
    QTest::keyClick(form_->img_x, Qt::Key_Z, Qt::ControlModifier);
    // The pair went back; the field keeps its text.
    QVERIFY(!(Now() == after));
    QCOMPARE(form_->img_x->text(), QStringLiteral("12"));
    view_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view_.get()));
    view_->zoomBox->setFocus();
    QTest::keyClick(view_->zoomBox, Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(Now() == after);
}

void EditingTest::typingInAFieldIsWhatCtrlZTakesBack() {
    makeStep(Step::Put15);
    const PairValues after = Now();
    const QString typedOver = form_->img_x->text();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    form_->img_x->setFocus();
    QTest::keyClick(form_->img_x, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form_->img_x, QStringLiteral("12"));
    QCOMPARE(form_->img_x->text(), QStringLiteral("12"));
    // The typing goes back first, the pair stays as it is.
    for (int i = 0; i < 8 && form_->img_x->isUndoAvailable(); ++i) {
        QTest::keyClick(form_->img_x, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Now() == after);
    }
    QCOMPARE(form_->img_x->text(), typedOver);
    // With no typing left to take back, Ctrl+Z undoes the pair's last step.
    QTest::keyClick(form_->img_x, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!(Now() == after));
    QVERIFY(!history().canUndo());
}

void EditingTest::undoingAMoveTakesTheFieldsBack() {
    makeStep(Step::Move);
    QCOMPARE(form_->img_x->text(), QStringLiteral("15"));
    QCOMPARE(form_->img_y->text(), QStringLiteral("4"));
    undoIn(view_.get());
    QCOMPARE(form_->img_x->text(), QStringLiteral("10"));
    QCOMPARE(form_->img_y->text(), QStringLiteral("2"));
    redoIn(form_.get());
    QCOMPARE(form_->img_x->text(), QStringLiteral("15"));
    QCOMPARE(form_->img_y->text(), QStringLiteral("4"));
    // Other steps leave the fields alone.
    setRegion(3, 3);
    makeStep(Step::Put15);
    setRegion(7, 1);
    undoIn(view_.get());
    QCOMPARE(form_->img_x->text(), QStringLiteral("7"));
}

void EditingTest::paletteQuestion_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("keep") << "Keep the palette line";
    QTest::newRow("write") << "Write the file's palette";
    QTest::newRow("cancel") << "Cancel";
}

void EditingTest::paletteQuestion() {
    QFETCH(QString, answer);
    // An optimiser's file: the line's colours, the palette reversed.
    std::vector<Colour> reversed(256);
    for (int i = 0; i < 256; ++i) reversed[i] = LineColour(255 - i);
    const int pixels[] = {3, 9, 200, 45};
    WritePicture(path("optimised.png"), Indexed(4, 1, reversed, [&](int x, int) { return 255 - pixels[x]; }));
    form_->ch_color->setChecked(true);
    setRegion(40, 1);
    const PairValues before = Now();
    prompter_.answers = {path("optimised.png")};
    prompter_.chosen = {answer};
    form_->img_put8->click();
    QCOMPARE(prompter_.choices.size(), 1);
    QVERIFY(prompter_.choices[0].contains(QStringLiteral("optimised.png")));
    QVERIFY(prompter_.choices[0].contains(QStringLiteral("palette line at 0, 11")));
    if (answer == QStringLiteral("Cancel")) {
        QVERIFY(Now() == before);
        QVERIFY(!history().canUndo());
        return;
    }
    const bool kept = answer == QStringLiteral("Keep the palette line");
    for (int i = 0; i < 256; ++i)
        QCOMPARE(images().mainPicture.pixel(i, kLineY) & 0xFFFFFFu, kept ? LineColour(i) : LineColour(255 - i));
    // Either way the pixels show the colours they had in the file.
    QCOMPARE(WordAt(40, 1), hueloft::WordFromBytes(kept ? 3 : 252, kept ? 9 : 246));
    QCOMPARE(WordAt(41, 1), hueloft::WordFromBytes(kept ? 200 : 55, kept ? 45 : 210));
    QVERIFY(history().canUndo());
}

void EditingTest::noQuestionWhereKeepingChangesNothingOrCannotWork() {
    form_->ch_color->setChecked(true);
    setRegion(40, 1);
    // The line's own palette.
    std::vector<Colour> own(256);
    for (int i = 0; i < 256; ++i) own[i] = LineColour(i);
    WritePicture(path("own.png"), Indexed(2, 1, own, [](int x, int) { return x + 1; }));
    // A colour the line lacks.
    WritePicture(path("foreign.png"), Indexed(2, 1, {Rgb(1, 2, 3), LineColour(4)}, [](int x, int) { return x; }));
    prompter_.answers = {path("own.png"), path("foreign.png")};
    form_->img_put8->click();
    form_->img_put8->click();
    QVERIFY(prompter_.choices.isEmpty());
    // The second put wrote its palette, as it always did.
    QCOMPARE(images().mainPicture.pixel(0, kLineY), Rgb(1, 2, 3));
}

void EditingTest::dropDecisions() {
    WritePicture(path("image.bmp"), MakePicture(2, 2, [](int, int) { return 0u; }));
    WritePicture(path("image.png"), MakePicture(2, 2, [](int, int) { return 0u; }));
    WritePicture(path("lone.dib"), MakePicture(2, 2, [](int, int) { return 0u; }));
    QFile(path("dump.bin")).open(QIODevice::WriteOnly);
    // A raw disc sector (sync bytes first) under a frame buffer's name, and a cue sheet.
    {
        QFile game(path("game.bin"));
        game.open(QIODevice::WriteOnly);
        QByteArray sector(2352, '\x11');
        sector[0] = sector[11] = 0;
        for (int i = 1; i < 11; ++i) sector[i] = '\xFF';
        game.write(sector);
        QFile cue(path("game.cue"));
        cue.open(QIODevice::WriteOnly);
        cue.write("FILE \"game.bin\" BINARY\n");
    }
    WriteTim(path("a.tim"));
    WriteTim(path("b.tim"));
    QFile(path("notes.txt")).open(QIODevice::WriteOnly);
    QFile(path("empty.bmp")).open(QIODevice::WriteOnly);
    for (const char* name : {"fake.bmp", "words.txt"}) {
        QFile text(path(name));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("some words\n");
    }
    WriteState(path("slot1.sav"), 5);
    QVERIFY(QFile::copy(path("slot1.sav"), path("state.png")));
    using Action = DropDecision::Action;
    const struct {
        QStringList files;
        DropTarget target;
        Action action;
        QString bmp, dib, image;
        QString refusal = {};  // how the sentence starts ({name}: that file)
    } cases[] = {
        // A main picture with its state picture beside it, either picture, or both.
        {{path("pair.bmp")}, DropTarget::View, Action::OpenPair, path("pair.bmp"), path("pair.bmp.dib"), {}},
        {{path("pair.bmp.dib")}, DropTarget::MainWindow, Action::OpenPair, path("pair.bmp"), path("pair.bmp.dib"), {}},
        {{path("pair.bmp.dib"), path("pair.bmp")}, DropTarget::View, Action::OpenPair, path("pair.bmp"),
         path("pair.bmp.dib"), {}},
        {{path("dump.bin")}, DropTarget::MainWindow, Action::OpenPair, path("dump.bin"), {}, {}},
        // A disc image is refused in a sentence, on either window.
        {{path("game.bin")}, DropTarget::MainWindow, Action::Refuse, {}, {}, {}, "{game.bin} is a disc image, not a frame buffer: "},
        {{path("game.bin")}, DropTarget::View, Action::Refuse, {}, {}, {}, "{game.bin} is a disc image, not a frame buffer: "},
        {{path("game.cue")}, DropTarget::View, Action::Refuse, {}, {}, {}, "{game.cue} is a disc image, not a frame buffer: "},
        // A savestate, on either window, told by its content whatever its name.
        {{path("slot1.sav")}, DropTarget::MainWindow, Action::OpenPair, path("slot1.sav"), {}, {}},
        {{path("slot1.sav")}, DropTarget::View, Action::OpenPair, path("slot1.sav"), {}, {}},
        {{path("state.png")}, DropTarget::View, Action::OpenPair, path("state.png"), {}, {}},
        {{path("slot1.sav"), path("image.png")}, DropTarget::View, Action::Nothing, {}, {}, {}},
        // Images are put on the view only.
        {{path("image.bmp")}, DropTarget::View, Action::PutImage, {}, {}, path("image.bmp")},
        {{path("image.png")}, DropTarget::View, Action::PutImage, {}, {}, path("image.png")},
        {{path("lone.dib")}, DropTarget::View, Action::PutImage, {}, {}, path("lone.dib")},
        // What the main window does not open, it says why.
        {{path("image.png")}, DropTarget::MainWindow, Action::Refuse, {}, {}, {},
         "{image.png} opens only with its state picture, and {image.png.dib} is not beside it"},
        {{path("fake.bmp")}, DropTarget::MainWindow, Action::Refuse, {}, {}, {},
         "{fake.bmp} is no savestate, frame buffer file or picture pair"},
        {{path("notes.txt")}, DropTarget::MainWindow, Action::Refuse, {}, {}, {},
         "{notes.txt} is empty (0 bytes): there is no picture in it to load"},
        {{path("empty.bmp")}, DropTarget::MainWindow, Action::Refuse, {}, {}, {},
         "{empty.bmp} is empty (0 bytes): there is no picture in it to load"},
        {{path("words.txt")}, DropTarget::MainWindow, Action::Refuse, {}, {}, {},
         "{words.txt} is no savestate, frame buffer file or picture pair"},
        {{path("missing.png")}, DropTarget::MainWindow, Action::Refuse, {}, {}, {}, "{missing.png} is no file"},
        {{path("image.png"), path("image.bmp")}, DropTarget::MainWindow, Action::Refuse, {}, {}, {},
         "{image.png} and {image.bmp} are no pair"},
        {{path("a.tim"), path("b.tim"), path("image.png")}, DropTarget::MainWindow, Action::Refuse, {}, {}, {},
         "3 files dropped"},
        {{path("notes.txt")}, DropTarget::View, Action::PutImage, {}, {}, path("notes.txt")},
        {{path("missing.png")}, DropTarget::View, Action::Nothing, {}, {}, {}},
        {{path("image.png"), path("image.bmp")}, DropTarget::View, Action::Nothing, {}, {}, {}},
        {{windows_.dir->path()}, DropTarget::View, Action::Nothing, {}, {}, {}},
        {{}, DropTarget::View, Action::Nothing, {}, {}, {}},
        // TIMs go to their own places, on the view.
        {{path("a.tim"), path("b.tim")}, DropTarget::View, Action::PlaceTims, {}, {}, {}},
        {{path("a.tim")}, DropTarget::MainWindow, Action::Refuse, {}, {}, {}, "TIM files are placed from the view"},
        {{path("a.tim"), path("image.png")}, DropTarget::View, Action::Nothing, {}, {}, {}},
    };
    for (const auto& c : cases) {
        const DropDecision d = DecideDrop(c.files, c.target);
        QCOMPARE(int(d.action), int(c.action));
        QCOMPARE(d.bmp, c.bmp);
        QCOMPARE(d.dib, c.dib);
        QCOMPARE(d.image, c.image);
        QCOMPARE(d.tims, c.action == Action::PlaceTims ? c.files : QStringList());
        QString refusal = c.refusal;
        for (const QString name : {"game.bin", "game.cue", "image.png.dib", "image.png", "image.bmp", "fake.bmp.dib",
                                   "fake.bmp", "notes.txt", "empty.bmp", "words.txt", "missing.png"})
            refusal.replace("{" + name + "}", path(name));
        QVERIFY2(d.refusal.startsWith(refusal) && refusal.isEmpty() == d.refusal.isEmpty(), qPrintable(d.refusal));
    }
    // The main window tells the refusal in its error box.
    const int boxes = int(prompter_.boxes.size());
    form_->dropFiles({path("game.cue")});
    QCOMPARE(int(prompter_.boxes.size()), boxes + 1);
    QVERIFY(prompter_.boxes.back().detail.contains(QStringLiteral("disc-ls")));
}

void EditingTest::dropsOnTheView() {
    // Mode 8 with Use Palette: the file's palette (the line's own) and its
    // indices, top-left on the word under the pointer.
    std::vector<Colour> own(256);
    for (int i = 0; i < 256; ++i) own[i] = LineColour(i);
    WritePicture(path("tile.png"), Indexed(4, 2, own, [](int x, int y) { return 10 * y + x + 1; }));
    view_->modeBox->setCurrentIndex(ModeIndex(ViewMode::Index8));
    form_->ch_color->setChecked(true);
    const QStringList fieldsBefore = {form_->img_x->text(), form_->img_y->text()};
    drop(view_.get(), {path("tile.png")}, inView({2 * 33 + 1, 7}));  // the high byte of word 33
    QCOMPARE(WordAt(33, 7), hueloft::WordFromBytes(1, 2));
    QCOMPARE(WordAt(34, 8), hueloft::WordFromBytes(13, 14));
    // The fields stay as they were.
    QCOMPARE((QStringList{form_->img_x->text(), form_->img_y->text()}), fieldsBefore);
    QCOMPARE(history().undoName(), std::string("Drop tile.png at 33, 7"));

    // Mode State has no put: nothing changes, the status line says why.
    view_->modeBox->setCurrentIndex(ModeIndex(ViewMode::State));
    const PairValues before = Now();
    drop(view_.get(), {path("tile.png")}, inView({5, 5}));
    QVERIFY(Now() == before);
    QVERIFY(view_->notice->text().contains(QStringLiteral("State")));

    // A pair opens, after asking since there are unsaved changes.
    prompter_.chosen = {"Cancel", "Discard"};
    drop(view_.get(), {path("pair.bmp")}, inView({5, 5}));
    QCOMPARE(prompter_.choices.size(), 1);
    QVERIFY(Now() == before);
    drop(view_.get(), {path("pair.bmp.dib")}, inView({5, 5}));
    QCOMPARE(prompter_.choices.size(), 2);
    QVERIFY(!starred());
    QVERIFY(!history().canUndo());
    QCOMPARE(images().mainPicture.pixel(33, 7), PairMain().pixel(33, 7));

    // A file that is no image: a box says why, and nothing changes.
    QFile junk(path("junk.png"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    view_->modeBox->setCurrentIndex(ModeIndex(ViewMode::Colour15));
    drop(view_.get(), {path("junk.png")}, inView({5, 5}));
    QCOMPARE(prompter_.notices.size(), 1);
    QVERIFY(prompter_.notices[0].contains(QStringLiteral("junk.png")));
    QVERIFY(prompter_.boxes.empty());
}

void EditingTest::dropsOnTheMainWindow() {
    makeStep(Step::Put15);
    // No pair in a PNG: not taken.
    WritePicture(path("other.png"), MakePicture(2, 2, [](int, int) { return 0u; }));
    drop(form_.get(), {path("other.png")}, QPoint(10, 10));
    QVERIFY(prompter_.choices.isEmpty());
    // A frame buffer file opens as "OK" opens it, once the user agrees.
    hueloft::Workspace dump;
    dump.mainPicture = PairMain();
    dump.statePicture = PairState();
    hueloft::SavePicturePair(dump, hueloft::PairAt(Native(path("dump.bin")), 300));
    form_->setFrameBufferWidth(300);
    prompter_.chosen = {"Discard"};
    drop(form_.get(), {path("dump.bin")}, QPoint(10, 10));
    QCOMPARE(prompter_.choices.size(), 1);
    QCOMPARE(form_->path_bmp->text(), path("dump.bin"));
    QCOMPARE(form_->path_dib->text(), QString());
    QCOMPARE(images().mainPicture.width(), std::int64_t{300});
    QVERIFY(!history().canUndo());
}

void EditingTest::copyAndPasteEachMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("width");   // of the copied image, for W = 6
    QTest::newRow("15") << int(ViewMode::Colour15) << 6;
    QTest::newRow("8") << int(ViewMode::Index8) << 12;
    QTest::newRow("4") << int(ViewMode::Index4) << 24;
    QTest::newRow("24") << int(ViewMode::Packed24) << 4;
}

void EditingTest::copyAndPasteEachMode() {
    QFETCH(int, mode);
    QFETCH(int, width);
    view_->modeBox->setCurrentIndex(mode);
    // Words whose indices all name line entries 0 to 15 (a 4-bit line holds
    // no more), written with levels so that mode 15 copies them exactly.
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 2; ++y) {
            const auto colours = hueloft::WordToColor(static_cast<hueloft::PixelWord>((x * 0x1234 + y * 0x0F1E) & 0x7BDE));
            images().mainPicture.setPixel(100 + x, 3 + y, colours.main);
            images().statePicture.setPixel(100 + x, 3 + y, colours.state);
        }
    setRegion(100, 3, 6, 2);
    press(view_.get(), Qt::Key_C, Qt::ControlModifier);
    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.width(), width);
    QCOMPARE(copied.height(), 2);
    if (ViewMode(mode) == ViewMode::Index8) {
        // Indices in the line's colours, as "8 bit get" with Use Palette writes them.
        const int index = hueloft::LowByte(WordAt(100, 3));
        const Colour c = images().mainPicture.pixel(index, kLineY);
        QCOMPARE(copied.pixel(0, 0) & 0xFFFFFFu, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF) & 0xFFFFFFu);
    }
    std::vector<hueloft::PixelWord> words;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) words.push_back(WordAt(100 + x, 3 + y));

    setRegion(200, 6, 6, 2);
    press(view_.get(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(prompter_.notices.isEmpty());
    std::vector<hueloft::PixelWord> pasted;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) pasted.push_back(WordAt(200 + x, 6 + y));
    if (ViewMode(mode) == ViewMode::Colour15)
        for (auto& w : words) w &= 0x7FFF;  // a colour carries no state bit
    if (ViewMode(mode) == ViewMode::Colour15)
        for (auto& w : pasted) w &= 0x7FFF;
    QCOMPARE(pasted, words);
    QCOMPARE(history().undoName(), std::string("Paste at 200, 6"));
}

void EditingTest::pasteRefusesAColourTheLineLacks() {
    view_->modeBox->setCurrentIndex(ModeIndex(ViewMode::Index8));
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(0, 255, 0));  // LineColour(0)
    image.setPixel(2, 1, qRgb(1, 2, 3));
    QGuiApplication::clipboard()->setImage(image);
    const PairValues before = Now();
    setRegion(20, 2);
    press(view_.get(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(Now() == before);
    QCOMPARE(prompter_.notices,
             QStringList{"the pasted image: the colour #010203 of pixel 2, 1 is not in the palette line; nothing put"});
    QVERIFY(!history().canUndo());
}

void EditingTest::pasteUnderThePointer() {
    view_->modeBox->setCurrentIndex(ModeIndex(ViewMode::Colour15));
    QImage image(2, 1, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 0));
    QGuiApplication::clipboard()->setImage(image);
    const QPoint at = pointOf({120, 9});
    QMouseEvent move(QEvent::MouseMove, at, view_->area->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view_->area->viewport(), &move);
    press(view_.get(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(WordAt(120, 9) & 0x7FFF, 31);
    QCOMPARE(WordAt(121, 9) & 0x7FFF, 31);
    QCOMPARE(history().undoName(), std::string("Paste at 120, 9"));
}

void EditingTest::shiftDragMovesTheWords() {
    const std::vector<std::uint32_t> main0 = Stored(images().mainPicture);
    makeStep(Step::Move);
    // The region's words now stand at 15, 4; the fields followed them.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            QCOMPARE(images().mainPicture.directRow(4 + y)[15 + x], main0[static_cast<std::size_t>((2 + y) * 300 + 10 + x)]);
    QCOMPARE(images().mainPicture.directRow(2)[10], 0u);  // left behind: the word 0x0000
    QCOMPARE(WordAt(10, 2), 0);
    QCOMPARE(form_->img_x->text(), QStringLiteral("15"));
    QCOMPARE(form_->img_y->text(), QStringLiteral("4"));
    // A Shift + drag outside the region selects, as a plain drag does.
    QWidget* port = view_->area->viewport();
    QTest::mousePress(port, Qt::LeftButton, Qt::ShiftModifier, pointOf({40, 1}));
    QTest::mouseMove(port, pointOf({42, 2}));
    QTest::mouseRelease(port, Qt::LeftButton, Qt::ShiftModifier, pointOf({42, 2}));
    QCOMPARE(form_->img_x->text(), QStringLiteral("40"));
    QCOMPARE(history().steps(), size_t(1));
    // Escape cancels a move.
    setRegion(10, 2, 4, 3);
    QTest::mousePress(port, Qt::LeftButton, Qt::ShiftModifier, pointOf({11, 3}));
    QTest::mouseMove(port, pointOf({20, 5}));
    QTest::keyClick(view_->area, Qt::Key_Escape);
    QTest::mouseRelease(port, Qt::LeftButton, Qt::ShiftModifier, pointOf({20, 5}));
    QCOMPARE(history().steps(), size_t(1));
}

void EditingTest::bracketsStepThePaletteLine() {
    setPaletteLine(32, 5);
    press(view_.get(), Qt::Key_BracketRight);
    QCOMPARE(form_->pal_y->text(), QStringLiteral("6"));
    press(view_.get(), Qt::Key_BracketLeft);
    press(view_.get(), Qt::Key_BracketLeft);
    QCOMPARE(form_->pal_y->text(), QStringLiteral("4"));
    press(view_.get(), Qt::Key_BraceRight, Qt::ShiftModifier);
    QCOMPARE(form_->pal_x->text(), QStringLiteral("48"));
    for (int i = 0; i < 4; ++i) press(view_.get(), Qt::Key_BracketLeft, Qt::ShiftModifier);
    QCOMPARE(form_->pal_x->text(), QStringLiteral("0"));  // never below 0
    QCOMPARE(form_->pal_y->text(), QStringLiteral("4"));
    // The view draws with the new line at once.
    view_->modeBox->setCurrentIndex(ModeIndex(ViewMode::Index8));
    form_->ch_color->setChecked(true);
    setPaletteLine(0, kLineY);
    const QImage first = view_->area->viewport()->grab().toImage();
    press(view_.get(), Qt::Key_BracketLeft);
    QVERIFY(view_->area->viewport()->grab().toImage() != first);
}

void EditingTest::warningsReachTheStatusLine() {
    WritePicture(path("odd.bmp"), MakePicture(5, 1, [](int, int) { return 0u; }));
    setRegion(0, 0);
    prompter_.answers = {path("odd.bmp")};
    form_->img_put8->click();
    QVERIFY(view_->notice->isVisible());
    QVERIFY(view_->notice->text().contains(QStringLiteral("the last column is not put")));
    // The pointer's description goes on beside it.
    const QPoint at = pointOf({3, 3});
    QMouseEvent move(QEvent::MouseMove, at, view_->area->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view_->area->viewport(), &move);
    QVERIFY(view_->status->text().startsWith(QStringLiteral("Position 3, 3")));
    QVERIFY(view_->notice->text().contains(QStringLiteral("the last column is not put")));
    // A failure says why.
    prompter_.answers = {path("missing.bmp")};
    form_->img_put8->click();
    QCOMPARE(prompter_.messages(), QStringList{"Error occured!"});
    QVERIFY(view_->notice->text().contains(QStringLiteral("missing.bmp")));
    prompter_.boxes.clear();
}

void EditingTest::transparentDrawsACheckerboard() {
    // Position 5, 5 holds the word 0x0000.
    images().mainPicture.setPixel(5, 5, hueloft::kBlack);
    images().statePicture.setPixel(5, 5, hueloft::kBlack);
    view_->area->pairChanged();
    view_->zoomBox->setValue(16);
    view_->area->horizontalScrollBar()->setValue(0);
    view_->area->verticalScrollBar()->setValue(0);
    const QPoint corner = view_->area->viewportPointOf({5, 5});
    const QImage plain = view_->area->viewport()->grab().toImage();
    QCOMPARE(plain.pixel(corner + QPoint(4, 4)), qRgb(0, 0, 0));
    view_->transparentBox->setChecked(true);
    QVERIFY(form_->transparentGets());
    const QImage shown = view_->area->viewport()->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) colours << shown.pixel(corner + QPoint(x, y));
    QCOMPARE(colours, (QSet<QRgb>{qRgb(204, 204, 204), qRgb(153, 153, 153)}));
    // Its neighbour is drawn as before.
    QCOMPARE(shown.pixel(corner + QPoint(20, 4)), plain.pixel(corner + QPoint(20, 4)));
    // A get then writes a PNG in which that pixel alone is transparent.
    setRegion(4, 5, 2, 1);
    prompter_.answers = {path("cut.png"), path("opaque.png")};
    form_->img_get15->click();
    Image cut;
    hueloft::ReadImageFile(cut, Native(path("cut.png")));
    QVERIFY(!cut.isTransparent(0, 0));
    QVERIFY(cut.isTransparent(1, 0));
    view_->transparentBox->setChecked(false);
    QVERIFY(!form_->transparentGets());
    form_->img_get15->click();
    hueloft::ReadImageFile(cut, Native(path("opaque.png")));
    QVERIFY(!cut.hasTransparency());
}

void EditingTest::undoTakesBackATimsName() {
    view_->modeBox->setCurrentIndex(ModeIndex(ViewMode::Colour15));
    makeStep(Step::PlaceTim);
    QVERIFY(statusAt({81, 3}).contains(QStringLiteral("TIM t.tim")));
    undoIn(view_.get());
    QVERIFY(!statusAt({81, 3}).contains(QStringLiteral("TIM")));
    redoIn(view_.get());
    QVERIFY(statusAt({81, 3}).contains(QStringLiteral("TIM t.tim")));
}

void EditingTest::aSavestateDroppedOnEitherWindowOpensAsOkDoes() {
    WriteState(path("slot1.sav"), 7);
    makeStep(Step::Put15);
    const PairValues edited = Now();
    // Unsaved changes: the user is asked first, on either window.
    prompter_.chosen = {"Cancel", "Cancel"};
    drop(view_.get(), {path("slot1.sav")}, inView({5, 5}));
    drop(form_.get(), {path("slot1.sav")}, QPoint(10, 10));
    QCOMPARE(prompter_.choices.size(), 2);
    QVERIFY(prompter_.choices[0].contains(QStringLiteral("slot1.sav")));
    QVERIFY(Now() == edited);
    QVERIFY(history().canUndo());
    QCOMPARE(form_->path_bmp->text(), path("pair.bmp"));

    prompter_.chosen = {"Discard"};
    drop(form_.get(), {path("slot1.sav")}, QPoint(10, 10));
    QCOMPARE(prompter_.choices.size(), 3);
    QVERIFY(prompter_.boxes.empty());
    QCOMPARE(form_->path_bmp->text(), path("slot1.sav"));
    QCOMPARE(form_->path_dib->text(), QString());
    QCOMPARE(images().mainPicture.width(), std::int64_t{1024});
    QCOMPARE(view_->windowTitle(), QStringLiteral("Hueloft view - slot1.sav (DuckStation state)"));
    QVERIFY(!history().canUndo());
    QCOMPARE(form_->watcher()->watched(), QStringList{path("slot1.sav")});

    // Nothing unsaved: the state dropped on the view opens at once.
    WriteState(path("slot2.sav"), 8);
    drop(view_.get(), {path("slot2.sav")}, inView({5, 5}));
    QCOMPARE(prompter_.choices.size(), 3);
    QCOMPARE(form_->path_bmp->text(), path("slot2.sav"));
    QCOMPARE(view_->windowTitle(), QStringLiteral("Hueloft view - slot2.sav (DuckStation state)"));
}

void EditingTest::aReloadOfFilesChangedOnDiskStartsANewHistory() {
    view_->modeBox->setCurrentIndex(ModeIndex(ViewMode::Colour15));
    // A TIM placed and saved, then a step taken back: nothing unsaved, a step to redo.
    makeStep(Step::PlaceTim);
    form_->but_save->click();
    QVERIFY(prompter_.boxes.empty());
    makeStep(Step::Put15);
    undoIn(view_.get());
    QVERIFY(!starred());
    QVERIFY(history().canRedo());
    QVERIFY(statusAt({81, 3}).contains(QStringLiteral("TIM t.tim")));

    // Another program writes the state picture: loaded again by itself, as Reload would.
    QSignalSpy changed(form_.get(), &TForm1::pairChangedOnDisk);
    const Image other = MakePicture(300, 12, [](int x, int) { return x % 2 ? hueloft::kWhite : hueloft::kBlack; });
    WritePicture(path("pair.bmp.dib"), other);
    QVERIFY(changed.wait(kWaitForDisk));
    QCOMPARE(images().statePicture.pixel(1, 0), hueloft::kWhite);
    QCOMPARE(images().statePicture.pixel(2, 0), hueloft::kBlack);
    QVERIFY(!history().canUndo());
    QVERIFY(!history().canRedo());
    QVERIFY(!view_->undoButton->isEnabled());
    QVERIFY(!view_->redoButton->isEnabled());
    QVERIFY(!starred());
    QVERIFY(view_->diskNotice->isHidden());
    // The TIM's name went with the history it was placed in.
    QVERIFY(!statusAt({81, 3}).contains(QStringLiteral("TIM")));
    QCOMPARE(prompter_.messages(), QStringList());
}

void EditingTest::changesUndoneAreNoneToTheWatcher() {
    makeStep(Step::Put15);
    const PairValues edited = Now();
    QVERIFY(starred());
    // Unsaved changes: the change on disk is marked, and nothing is lost.
    QSignalSpy changed(form_.get(), &TForm1::pairChangedOnDisk);
    const Image other = MakePicture(300, 12, [](int x, int) { return x % 2 ? hueloft::kWhite : hueloft::kBlack; });
    WritePicture(path("pair.bmp.dib"), other);
    QVERIFY(changed.wait(kWaitForDisk));
    QVERIFY(Now() == edited);
    QVERIFY(!view_->diskNotice->isHidden());
    QVERIFY(view_->diskNotice->text().endsWith(QStringLiteral("dropping the changes not saved")));

    // Undone back to the files: no "*", and the notice no longer speaks of changes to lose.
    undoIn(view_.get());
    QVERIFY(!starred());
    QVERIFY(!document().differsFromFiles());
    QCOMPARE(view_->diskNotice->text(), QStringLiteral("pair.bmp changed on disk; Reload loads it"));
    // Reload then loads the files without asking.
    view_->reloadButton->click();
    QVERIFY(prompter_.choices.isEmpty());
    QCOMPARE(images().statePicture.pixel(1, 0), hueloft::kWhite);
    QVERIFY(view_->diskNotice->isHidden());

    // With nothing unsaved after an undo, the next change on disk is loaded by itself.
    makeStep(Step::Put24);
    undoIn(form_.get());
    WritePicture(path("pair.bmp.dib"), PairState());
    QVERIFY(changed.wait(kWaitForDisk));
    QVERIFY(Now() == (PairValues{Stored(images().mainPicture), Stored(PairState())}));
    QVERIFY(!history().canRedo());
    QVERIFY(view_->diskNotice->isHidden());
    QCOMPARE(prompter_.messages(), QStringList());
}

void EditingTest::aRecipeRunFromTheView() {
    const PairValues before = Now();
    // Both regions go into the pair shown, as their own commands put them.
    makeStep(Step::Put15);
    makeStep(Step::PlaceTim);
    const PairValues both = Now();
    undoIn(view_.get());
    undoIn(view_.get());
    QVERIFY(Now() == before);
    makeStep(Step::Recipe);
    QVERIFY(prompter_.notices.isEmpty());
    QVERIFY(Now() == both);
    QCOMPARE(view_->notice->text(), QStringLiteral("Recipe edit.toml: 2 regions put, 37 words changed"));
    QCOMPARE(history().undoName(), std::string("Recipe edit.toml"));
    QVERIFY(!history().canRedo());

    // A region that fails after another was put: a box names it, and what
    // was put is one step that undo takes back.
    undoIn(view_.get());
    WriteText(path("bad.toml"), RecipeThen(R"([[region]]
name = "gone"
command = "img-get15"
x = 0
y = 0
w = 2
h = 2
)"));
    prompter_.answers = {path("bad.toml")};
    view_->recipeButton->click();
    QCOMPARE(prompter_.notices.size(), 1);
    QVERIFY(prompter_.notices[0].contains(QStringLiteral("region \"gone\"")));
    QVERIFY(!(Now() == before));
    QCOMPARE(history().undoName(), std::string("Recipe bad.toml"));
    undoIn(view_.get());
    QVERIFY(Now() == before);
    QVERIFY(!starred());
}

void EditingTest::undoButtonCutsItsTextShortOnlyWhenNarrow() {
    QPushButton* undo = view_->undoButton;
    QPushButton plain;
    plain.setFont(undo->font());
    plain.setPalette(undo->palette());
    // Drawn as a plain button of the same text, state and size draws itself.
    auto same = [&](int width) {
        plain.setText(undo->text());
        plain.setEnabled(undo->isEnabled());
        undo->setFixedWidth(width);
        plain.setFixedSize(width, undo->height());
        const auto drawn = [](QWidget* button) {
            return button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        return drawn(undo) == drawn(&plain);
    };
    // A short text, where the style makes the button wider than it needs,
    // and a step's name.
    for (const bool step : {false, true}) {
        if (step) makeStep(Step::Put4);
        plain.setText(undo->text());
        const int full = plain.sizeHint().width();
        QVERIFY(same(full));
        QVERIFY(same(full + 40));
        // Narrower: an ellipsis where the plain button's text would be cut off.
        QVERIFY(!same(full / 3));
    }
}

void EditingTest::copyInModeStateAndNoPaste() {
    view_->modeBox->setCurrentIndex(ModeIndex(ViewMode::State));
    setRegion(20, 1, 6, 2);
    press(view_.get(), Qt::Key_C, Qt::ControlModifier);
    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), QSize(6, 2));
    // White where the state bit is set, as the view draws it.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            QCOMPARE(copied.pixel(x, y) & 0xFFFFFFu, (WordAt(20 + x, 1 + y) & 0x8000) ? 0xFFFFFFu : 0u);
    // Mode State has no put: a paste changes nothing and says why.
    const PairValues before = Now();
    press(view_.get(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(Now() == before);
    QVERIFY(view_->notice->text().contains(QStringLiteral("State")));
}

QTEST_MAIN(EditingTest)
#include "editing_test.moc"
