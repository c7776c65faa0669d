/*
 * Drives the main window TForm1, built over a PairDocument, with a ScriptedPrompter standing in
 * for every box and file dialog, and checks both the window's layout and its commands. init writes
 * a fresh picture pair and other inputs into a temporary folder, then builds the document and the
 * window over it in that order; cleanup requires the prompter's unanswered count to be zero and
 * destroys the window before the folder. Layout cases compare each widget with a table row, and
 * command cases fill the path and region fields, click buttons, and compare the workspace pictures
 * or written bytes with a reference. Later cases cover frame buffer files, TIM files, savestates,
 * and pairs that change on disk while the window holds them.
 */
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "file_dialogs.h"
#include "frame_buffer_files.h"
#include "main_window.h"
#include "pair_files.h"
#include "pair_watcher.h"
#include "pixel_codec.h"
#include "savestate.h"
#include "state_builders.h"
#include "spin_arrows.h"
#include "transfer_commands.h"
#include "window_fixture.h"

using hueloft::Colour;
using hueloft::Image;

namespace {

// The pair on disk: 6 x 2, main colours on 5-bit levels, state black and white.
Image FixtureMain() {
    using hueloft::LevelToChannel;
    // Each channel is a level passed through LevelToChannel; e.g. pixel (5, 1) has levels 21, 12
    // and 19, and every level stays between 0 and 31.
    return MakePicture(6, 2, [](int x, int y) {
        return Rgb(LevelToChannel(4 * x + 1), LevelToChannel(9 * y + 3), LevelToChannel(30 - 2 * x - y));
    });
}

Image FixtureState() {
    // A checkerboard in which pixels where x + y is odd are white.
    return MakePicture(6, 2, [](int x, int y) { return (x + y) % 2 ? hueloft::kWhite : hueloft::kBlack; });
}

// A 3 x 3 picture unlike either half of the pair.
Image OtherPicture() {
    // Green stays at 200, and red and blue step by 10 with x and y.
    return MakePicture(3, 3, [](int x, int y) { return Rgb(10 * x, 200, 10 * y); });
}

// What the put commands read: one row of varied colours, none of them in the pair.
Image PutInput() {
    // Each pixel differs from the others; e.g. x = 11 gives red 225, green 90 and blue 41.
    return MakePicture(12, 1, [](int x, int) { return Rgb(20 * x + 5, 200 - 10 * x, 30 + x); });
}

QString Caption(const QWidget* widget) {
    // Returns the visible text of the four widget kinds the components table checks, tried in this
    // order, and an empty string for any other kind.
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
    return QString();
}

// One transfer button: its object name, the command function it runs, and whether it reads a file
// through open_file (put) or writes one through save_file (get).
struct TransferRow {
    const char* button;
    void (*command)(hueloft::CommandEnv&);
    bool isPut;
};

// Twelve rows, one per transfer button in the two group boxes; transferButtons and
// cancelShowsNothing each make one data row from every entry.
const TransferRow kTransfers[] = {
    {"pal_get8", hueloft::PalGet8, false},   {"pal_get4", hueloft::PalGet4, false},
    {"pal_put8", hueloft::PalPut8, true},    {"pal_put4", hueloft::PalPut4, true},
    {"img_get8", hueloft::ImgGet8, false},   {"img_get4", hueloft::ImgGet4, false},
    {"img_put8", hueloft::ImgPut8, true},    {"img_put4", hueloft::ImgPut4, true},
    {"img_get15", hueloft::ImgGet15, false}, {"img_put15", hueloft::ImgPut15, true},
    {"img_get24", hueloft::ImgGet24, false}, {"img_put24", hueloft::ImgPut24, true},
};

// A dialog that always chooses the same file (for running a command directly).
class FixedDialog final : public hueloft::FileDialog {
public:
    explicit FixedDialog(std::string path) : path_(std::move(path)) {}
    // Accepts without showing anything, so the command goes straight on with path_.
    bool execute() override { return true; }
    std::string fileName() const override { return path_; }
    // Stores whatever the command sets, so a later fileName returns it.
    void setFileName(const std::string& name) override { path_ = name; }

private:
    std::string path_;
};

const char* const kRegionTexts[] = {"0", "1", "0", "0", "6", "2"};  // pal x, y; img x, y, w, h

}  // namespace

// Every case runs between init and cleanup, each on a fresh window, document and folder.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void components_data();
    void components();
    void componentCount();
    void windowSettings();
    void errorBox();
    void tabChain();
    void spinButtons_data();
    void spinButtons();
    void typedNumberBeyondArrowsIsUsed();
    void usePaletteRereadsFields_data();
    void usePaletteRereadsFields();

    void okLoadsEachPictureFromItsField();
    void transferButtons_data();
    void transferButtons();
    void oneMessagePerFailure_data();
    void oneMessagePerFailure();
    void cancelShowsNothing_data();
    void cancelShowsNothing();
    void failureInSecondLoadKeepsFirst();
    void saveAsThenSave();
    void browseFillsPaths_data();
    void browseFillsPaths();
    void browseDibChangesOnlyItsPath();
    void dialogsOpenOnTheirLastFile();
    void saveRefusesToWipeFiles_data();
    void saveRefusesToWipeFiles();
    void emptyPairStillSavesWhereNothingIsLost_data();
    void emptyPairStillSavesWhereNothingIsLost();

    void okLoadsAFrameBuffer_data();
    void okLoadsAFrameBuffer();
    void savesInTheFormOfTheName();
    void badFrameBuffersChangeNothing_data();
    void badFrameBuffersChangeNothing();
    void frameBufferWidthCanBeSet();
    void timFilesGoThroughTheImageButtons();
    void okLoadsAStateAndSaveWritesItBack();
    void aStateChangedOnDiskIsLoadedAgain();
    void unsavedChangesAreNotLostToAChangeOnDisk();
    void emptyFilesAndRegionsRunAsEverAndSaySo();

private:
    // Full path of name inside the per-case temporary folder.
    QString path(const QString& name) const { return dir_->filePath(name); }
    // "{name}" in a table cell stands for that file in the test's folder.
    QString resolve(QString text) const {
        // e.g. "{pair.bmp}" becomes the full path of pair.bmp; any other text, including an empty
        // one, comes back as it is.
        if (text.startsWith('{') && text.endsWith('}')) return path(text.mid(1, text.size() - 2));
        return text;
    }
    // Finds a button of the window by object name, or null if there is none.
    QPushButton* button(const QString& name) const { return form_->findChild<QPushButton*>(name); }
    void setPaths(const QString& bmp, const QString& dib) {
        form_->path_bmp->setText(bmp);
        form_->path_dib->setText(dib);
    }
    // Fails the case if clicking OK on the fixture pair raised any box; the QCOMPARE returns only
    // from this helper.
    void loadPair() {
        const std::size_t boxesBefore = prompter_.boxes.size();
        setPaths(pairBmp_, pairDib_);
        form_->but_ok->click();
        QCOMPARE(prompter_.boxes.size(), boxesBefore);
    }

    // Recreated in each init, so every case starts in an empty folder.
    std::unique_ptr<QTemporaryDir> dir_;
    hueloft::Workspace& images() { return document_->images(); }
    const PairDocument& document() const { return *document_; }

    // init resets it and hands it to the window before any click.
    ScriptedPrompter prompter_;
    // Declared before form_, so form_ is destroyed first; cleanup also resets form_ explicitly.
    std::unique_ptr<PairDocument> document_;
    std::unique_ptr<TForm1> form_;
    // pair.bmp and pair.bmp.dib, the state file named by appending .dib to the full main name.
    QString pairBmp_, pairDib_;
};

void MainWindowTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    pairBmp_ = path("pair.bmp");
    pairDib_ = path("pair.bmp.dib");
    WritePicture(pairBmp_, FixtureMain());
    WritePicture(pairDib_, FixtureState());
    WritePicture(path("other.bmp"), OtherPicture());
    WritePicture(path("input.bmp"), PutInput());
    // A text file with no pixels, for the cases where a load must fail.
    QFile text(path("notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("these are not pixels\n");
    text.close();

    // A fresh prompter, with no queued answers or records left from the previous case.
    prompter_ = ScriptedPrompter();
    document_ = std::make_unique<PairDocument>();
    // The document comes first, because the window is constructed over it.
    form_ = std::make_unique<TForm1>(*document_);
    form_->setPrompter(prompter_);
}

void MainWindowTest::cleanup() {
    // A nonzero unanswered count fails the case that just ended.
    QCOMPARE(prompter_.unanswered, 0);
    // The window is destroyed before the temporary folder is removed.
    form_.reset();
    dir_.reset();
}

// ---- The window as built --------------------------------------------------

void MainWindowTest::components_data() {
    // Each row is tagged with the widget's object name, which components uses to find the widget.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("pixels");  // Arial pixel height; 0: not checked
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("colour");  // WindowText; invalid: not checked

    const QColor none, maroon(128, 0, 0), green(0, 128, 0), teal(0, 128, 128), purple(128, 0, 128),
        olive(128, 128, 0), navy(0, 0, 128);
    auto row = [](const char* name, const char* kind, const char* parent, QRect geometry, const QString& caption,
                  const QString& hint, int pixels, bool bold, QColor colour) {
        QTest::newRow(name) << QString(kind) << QString(parent) << geometry << caption << hint << pixels << bold
                            << colour;
    };

    row("lab_head", "QLabel", "Form1", {19, 11, 233, 22}, "Hueloft v1.1,",
        "Made for pixelattic.example, the meeting place of the frame buffer picture community. Dedicated to "
        "everyone who keeps its pictures alive.",
        19, true, maroon);
    row("lab_c", "QLabel", "Form1", {259, 11, 189, 22}, "Marrowgate!", QStringLiteral("Please, sorry my bad English…"),
        19, true, green);
    row("lab_bmp", "QLabel", "Form1", {8, 48, 42, 19}, "BMP:",
        "Path to general bitmap file. It should be from <Rastermint.exe>", 16, true, teal);
    row("lab_dib", "QLabel", "Form1", {16, 80, 34, 19}, "DIB:",
        "Path to second special dib bitmap. It strictly must be from <Rastermint.exe>", 16, true, purple);
    row("path_bmp", "QLineEdit", "Form1", {56, 48, 289, 24}, "", "", 13, false, none);
    row("path_dib", "QLineEdit", "Form1", {56, 80, 289, 24}, "", "", 13, false, none);
    row("browse_bmp", "QPushButton", "Form1", {352, 48, 25, 25}, "...",
        QStringLiteral("Browse for open BMP. Path for DIB automatically will be as <…bmp.dib>"), 16, true, none);
    row("browse_dib", "QPushButton", "Form1", {352, 80, 25, 25}, "...",
        "Browse for DIB. If you have not it then copy bmp and make it full black", 16, true, none);
    row("but_ok", "QPushButton", "Form1", {384, 48, 65, 57}, "OK",
        "Clear memory, accept two source files and reload picture from them", 29, true, none);
    row("gr_pal", "QGroupBox", "Form1", {8, 112, 193, 185}, "Palette", "", 13, false, none);
    row("gr_img", "QGroupBox", "Form1", {216, 112, 345, 185}, "Image", "", 13, false, none);
    row("but_save", "QPushButton", "Form1", {464, 8, 89, 33}, "Save !",
        "Save modified images in memory to paths from source textboxes.", 16, true, none);
    row("but_saveas", "QPushButton", "Form1", {464, 48, 89, 33}, "Save as",
        QStringLiteral("Browse to save main image as bitmap. DIB will be saved as <…bmp.dib>"), 16, true, none);
    row("ch_color", "QCheckBox", "Form1", {456, 96, 105, 20}, "Use Palette",
        "For <image get/put 4/8 bit>: use palette 8bit instead of grayscale 32bit. Palette will be changed too!", 16,
        true, navy);

    row("lab_palx", "QLabel", "gr_pal", {24, 24, 29, 22}, "X =", "X coordinate of beginning of palette line in image",
        19, false, green);
    row("lab_paly", "QLabel", "gr_pal", {24, 56, 28, 22}, "Y =", "Y coordinate of palette line in image", 19, false,
        green);
    row("pal_x", "QLineEdit", "gr_pal", {64, 24, 81, 24}, "0", "", 13, false, none);
    // The arrows have no caption, and pixels 0 leaves their font unchecked.
    row("ud_palx", "SpinArrows", "gr_pal", {145, 24, 24, 24}, "", "", 0, false, none);
    row("pal_y", "QLineEdit", "gr_pal", {64, 56, 81, 24}, "0", "", 13, false, none);
    row("ud_paly", "SpinArrows", "gr_pal", {145, 56, 24, 24}, "", "", 0, false, none);
    row("pal_get8", "QPushButton", "gr_pal", {8, 96, 81, 33}, "8 bit get", "Extract palette as is, 256x1 pixels", 16,
        true, none);
    row("pal_get4", "QPushButton", "gr_pal", {104, 96, 81, 33}, "4 bit get",
        "Extract first 16 pixels from palette to 256x1 bitmap, where other pixels will be black", 16, true, none);
    row("pal_put8", "QPushButton", "gr_pal", {8, 144, 81, 33}, "Put 8 bit",
        "Include 256 pixels from bitmap to current palette", 16, true, none);
    row("pal_put4", "QPushButton", "gr_pal", {104, 144, 81, 33}, "Put 4 bit",
        "Include first 16 pixels from bitmap to current palette", 16, true, none);

    row("lab_imgx", "QLabel", "gr_img", {8, 24, 29, 22}, "X =",
        "X coordinate of left-top corner of output rectangle and location for import", 19, false, maroon);
    row("lab_imgy", "QLabel", "gr_img", {8, 64, 28, 22}, "Y =",
        "Y coordinate of top-left corner of output rectangle and location for import", 19, false, maroon);
    row("lab_imgw", "QLabel", "gr_img", {8, 104, 30, 22}, "W=", "Width of output rectangle", 19, false, olive);
    row("lab_imgh", "QLabel", "gr_img", {8, 144, 29, 22}, "H =", "Height of output rectangle", 19, false, olive);
    row("img_x", "QLineEdit", "gr_img", {40, 24, 81, 24}, "0", "", 13, false, none);
    row("ud_imgx", "SpinArrows", "gr_img", {121, 24, 24, 24}, "", "", 0, false, none);
    row("img_y", "QLineEdit", "gr_img", {40, 64, 81, 24}, "0", "", 13, false, none);
    row("ud_imgy", "SpinArrows", "gr_img", {121, 64, 24, 24}, "", "", 0, false, none);
    row("img_w", "QLineEdit", "gr_img", {40, 104, 81, 24}, "1", "", 13, false, none);
    row("ud_imgw", "SpinArrows", "gr_img", {121, 104, 24, 24}, "", "", 0, false, none);
    row("img_h", "QLineEdit", "gr_img", {40, 144, 81, 24}, "1", "", 13, false, none);
    row("ud_imgh", "SpinArrows", "gr_img", {121, 144, 24, 24}, "", "", 0, false, none);
    row("img_put8", "QPushButton", "gr_img", {152, 16, 81, 33}, "Put 8 bit",
        "Import red channel or indexed image to both bitmaps. Width will be twice from source", 16, true, none);
    row("img_put4", "QPushButton", "gr_img", {152, 56, 81, 33}, "Put 4 bit",
        "Import red channel (>15 interpreted as 0) or indexed image to both bitmaps. Width will be multiplied on 4",
        16, true, none);
    row("img_get8", "QPushButton", "gr_img", {152, 104, 81, 33}, "8 bit get",
        "Extract 8bpp grayscale or indexed image from both bitmaps. It will be 1/2 from original width (keep "
        "multiple 2!)",
        16, true, none);
    row("img_get4", "QPushButton", "gr_img", {152, 144, 81, 33}, "4 bit get",
        "Extract 4bpp grayscale (almost black!) or indexed image from both bitmaps. Width will be divided on 4", 16,
        true, none);
    row("img_put15", "QPushButton", "gr_img", {248, 16, 89, 33}, "Put 15 bit",
        "Import any image to bitmap through converting to 15bpp", 16, true, none);
    row("img_put24", "QPushButton", "gr_img", {248, 56, 89, 33}, "Put 24 bit",
        "Import image as true color to BMP and DIB. Width will be increased on half", 16, true, none);
    row("img_get15", "QPushButton", "gr_img", {248, 104, 89, 33}, "15 bit get",
        "Extract image as is from bitmap, without DIB state.", 16, true, none);
    row("img_get24", "QPushButton", "gr_img", {248, 144, 89, 33}, "24 bit get",
        "Extract true color image from BMP and DIB. It will be 2/3 from original width (keep multiple 6!)", 16, true,
        none);

    // The two dialogs are children of the form, and a null QRect skips the geometry check for
    // them.
    row("open_file", "BitmapFileDialog", "Form1", QRect(), "", "", 0, false, none);
    row("save_file", "BitmapFileDialog", "Form1", QRect(), "", "", 0, false, none);
}

void MainWindowTest::components() {
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(QColor, colour);

    // currentDataTag is the row's tag, the widget's object name.
    auto* widget = form_->findChild<QWidget*>(QTest::currentDataTag());
    QVERIFY(widget);
    // The class name must match exactly, so a subclass of the expected kind fails.
    QCOMPARE(widget->metaObject()->className(), kind);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    // A null rectangle, used for the dialogs, skips the geometry check.
    if (!geometry.isNull()) QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(Caption(widget), caption);
    QCOMPARE(widget->toolTip(), hint);
    // The font family, pixel height and weight are checked only where the row gives a height.
    if (pixels) {
        QCOMPARE(widget->font().family(), QStringLiteral("Arial"));
        QCOMPARE(widget->font().pixelSize(), pixels);
        QCOMPARE(widget->font().bold(), bold);
    }
    if (colour.isValid()) QCOMPARE(widget->palette().color(QPalette::WindowText), colour);
}

void MainWindowTest::componentCount() {
    auto names = [](const QWidget* parent) {
        QStringList list;
        // Direct children only, so widgets inside a group box count for that group and not for the
        // form.
        for (const QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            list << child->objectName();
        list.sort();
        return list;
    };
    QCOMPARE(names(form_.get()).size(), 16);  // 12 controls, 2 groups, 2 dialogs
    // gr_pal holds 2 labels, 2 fields, 2 arrow pairs and 4 buttons.
    QCOMPARE(names(form_->gr_pal).size(), 10);
    // gr_img holds 4 labels, 4 fields, 4 arrow pairs and 8 buttons.
    QCOMPARE(names(form_->gr_img).size(), 20);
    // No direct child may be left without an object name.
    QVERIFY(!names(form_.get()).contains(QString()));
}

void MainWindowTest::windowSettings() {
    TForm1& form = *form_;
    QCOMPARE(form.windowTitle(), QStringLiteral("Hueloft"));
    QCOMPARE(form.size(), QSize(567, 303));
    // Equal least and largest sizes keep the window fixed at 567 by 303.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.pos(), QPoint(205, 108));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QCOMPARE(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
    QCOMPARE(form.gr_img->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    QVERIFY(form.autoFillBackground());
    QCOMPARE(form.but_ok->cursor().shape(), Qt::PointingHandCursor);
    const QList<QSize> iconSizes = form.windowIcon().availableSizes();
    QVERIFY(iconSizes.contains(QSize(48, 48)));
    QVERIFY(iconSizes.contains(QSize(32, 32)));
    for (const QPushButton* button : form.findChildren<QPushButton*>()) {
        if (button->window() != &form) continue;  // the dialogs' own buttons
        // Neither default nor autoDefault may be set on any of the form's own buttons, and the
        // failing button's name is printed.
        QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
    }
    QVERIFY(!form.ch_color->isChecked());
    QCOMPARE(form.open_file->fileName(), std::string());
    QCOMPARE(form.save_file->fileName(), std::string());
    // FormCreate made the three working images, empty and in the working format.
    for (const Image* image : {&images().mainPicture, &images().statePicture, &images().scratch}) {
        QVERIFY(!image->hasPixels());
        QVERIFY(image->isWorkingFormat());
    }
}

void MainWindowTest::errorBox() {
    const std::unique_ptr<QMessageBox> box = MakeErrorBox();
    QCOMPARE(box->text(), QStringLiteral("Error occured!"));
    QCOMPARE(box->icon(), QMessageBox::NoIcon);
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box->windowTitle(), QGuiApplication::applicationDisplayName());
    QVERIFY(!box->parent());

    // Shown by the program, the box sits in the middle of the screen.
    QPoint offCentre(-1, -1);
    // After 50 ms, while showError's modal loop runs, records how far the box's frame centre lies
    // from its screen's centre, then closes the box.
    QTimer::singleShot(50, box.get(), [&] {
        const QRect screen = box->screen()->geometry();
        offCentre = box->frameGeometry().center() - screen.center();
        box->accept();
    });
    ModalPrompter().showError(*box);
    // Up to two pixels of offset, summed over both axes, is allowed; the offset is printed on
    // failure.
    QVERIFY2(offCentre.manhattanLength() <= 2, qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
}

void MainWindowTest::tabChain() {
    // Twenty-seven entries: each control once in the expected order, the arrows left out, and
    // path_bmp again at the end to show that the chain wraps around.
    const QStringList expected = {
        "path_bmp", "path_dib", "browse_bmp", "browse_dib", "but_ok",
        "pal_x", "pal_y", "pal_get8", "pal_get4", "pal_put8", "pal_put4",
        "img_x", "img_y", "img_w", "img_h", "img_put8", "img_put4", "img_get8", "img_get4",
        "img_put15", "img_put24", "img_get15", "img_get24",
        "but_save", "but_saveas", "ch_color", "path_bmp",
    };
    form_->show();
    form_->activateWindow();
    // Tab presses need the window active, so the case waits for it first.
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    form_->path_bmp->setFocus();
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        visited << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(visited, expected);
}

// Tags are the arrow widgets' names; width and height may not go below 1, and the coordinates may
// not go below 0.
void MainWindowTest::spinButtons_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("lowest");
    QTest::newRow("ud_palx") << "pal_x" << 0;
    QTest::newRow("ud_paly") << "pal_y" << 0;
    QTest::newRow("ud_imgx") << "img_x" << 0;
    QTest::newRow("ud_imgy") << "img_y" << 0;
    QTest::newRow("ud_imgw") << "img_w" << 1;
    QTest::newRow("ud_imgh") << "img_h" << 1;
}

void MainWindowTest::spinButtons() {
    QFETCH(QString, field);
    QFETCH(int, lowest);
    auto* arrows = form_->findChild<SpinArrows*>(QTest::currentDataTag());
    auto* edit = form_->findChild<QLineEdit*>(field);
    QVERIFY(arrows && edit);
    // Each arrow pair is tied to its line edit and starts at its lowest value.
    QCOMPARE(arrows->field(), edit);
    QCOMPARE(arrows->lowest(), lowest);
    QCOMPARE(arrows->highest(), 8192);
    QCOMPARE(arrows->position(), lowest);
    QCOMPARE(edit->text(), QString::number(lowest));

    arrows->downArrow()->click();  // no wrap at the bottom
    QCOMPARE(edit->text(), QString::number(lowest));
    arrows->upArrow()->click();
    QCOMPARE(edit->text(), QString::number(lowest + 1));
    // The Down key in the field steps like the lower arrow.
    QTest::keyClick(edit, Qt::Key_Down);
    QCOMPARE(edit->text(), QString::number(lowest));

    edit->setText("8191");
    arrows->upArrow()->click();
    arrows->upArrow()->click();  // no wrap at the top
    QCOMPARE(edit->text(), QStringLiteral("8192"));
    // A typed value above 8192 is clamped to 8192 by the next Up step.
    edit->setText("9000");
    QTest::keyClick(edit, Qt::Key_Up);
    QCOMPARE(edit->text(), QStringLiteral("8192"));
}

void MainWindowTest::typedNumberBeyondArrowsIsUsed() {
    form_->img_w->clear();
    // Typed key by key, 9000 stays in the field, above the arrows' highest value.
    QTest::keyClicks(form_->img_w, "9000");
    QCOMPARE(form_->img_w->text(), QStringLiteral("9000"));
    // The save dialog is cancelled, yet scratch ends up 9000 wide, so the width is read from the
    // field as typed rather than clamped to 8192.
    prompter_.answers = {std::nullopt};
    form_->img_get15->click();
    QCOMPARE(prompter_.messages(), QStringList());
    QCOMPARE(form_->img_w->text(), QStringLiteral("9000"));
    QCOMPARE(images().scratch.width(), 9000);
}

void MainWindowTest::usePaletteRereadsFields_data() {
    QTest::addColumn<QStringList>("before");  // pal x, pal y, img x, img y, w, h
    QTest::addColumn<QStringList>("after");   // after ticking the box
    // An odd width of 5 becomes 6 once Use Palette is ticked.
    QTest::newRow("odd width made even") << QStringList{"0", "0", "7", "2", "5", "3"}
                                         << QStringList{"0", "0", "7", "2", "6", "3"};
    // 0x10 is read as 16; the letters in img_x put img_x, img_y, w and h back to 0, 0, 1 and 1,
    // while pal_x keeps 4.
    QTest::newRow("letter resets the rest") << QStringList{"4", "0x10", "abc", "2", "5", "3"}
                                            << QStringList{"4", "16", "0", "0", "1", "1"};
}

void MainWindowTest::usePaletteRereadsFields() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QLineEdit* const fields[] = {form_->pal_x, form_->pal_y, form_->img_x,
                                 form_->img_y, form_->img_w, form_->img_h};
    // The fields take the row's texts in the order pal x, pal y, img x, img y, w, h.
    for (int i = 0; i < 6; ++i) fields[i]->setText(before[i]);
    form_->ch_color->click();
    QVERIFY(form_->ch_color->isChecked());
    QStringList shown;
    for (const QLineEdit* field : fields) shown << field->text();
    QCOMPARE(shown, after);
    // No box is shown for the unreadable text.
    QCOMPARE(prompter_.messages(), QStringList());
}

// ---- Commands ---------------------------------------------------------------

void MainWindowTest::okLoadsEachPictureFromItsField() {
    // Typed by hand, and of different sizes: both load, each from its own field.
    setPaths(pairBmp_, path("other.bmp"));
    form_->but_ok->click();
    QCOMPARE(prompter_.messages(), QStringList());
    QVERIFY(SamePixels(images().mainPicture, FixtureMain()));
    // The state picture may differ in size from the main one: here 3 x 3 beside 6 x 2.
    QVERIFY(SamePixels(images().statePicture, OtherPicture()));
    QVERIFY(!images().scratch.hasPixels());
    // Paths typed by hand need no dialog visit.
    QVERIFY(prompter_.visits.empty());
}

void MainWindowTest::transferButtons_data() {
    QTest::addColumn<int>("row");
    // One row per transfer, tagged with the button name and holding its index in kTransfers.
    for (int i = 0; i < int(std::size(kTransfers)); ++i) QTest::newRow(kTransfers[i].button) << i;
}

void MainWindowTest::transferButtons() {
    QFETCH(int, row);
    const TransferRow& transfer = kTransfers[row];
    loadPair();
    QLineEdit* const fields[] = {form_->pal_x, form_->pal_y, form_->img_x,
                                 form_->img_y, form_->img_w, form_->img_h};
    // The same six region texts also go into a text-backed fields object for the direct run.
    hueloft::TextRegionFields referenceFields;
    for (int i = 0; i < 6; ++i) {
        fields[i]->setText(kRegionTexts[i]);
        referenceFields.setText(hueloft::RegionFields::Field(i), kRegionTexts[i]);
    }

    // The same command run directly on a second copy of the pair is what the
    // button must do.
    hueloft::Workspace reference;
    // A second workspace loaded from the same pair files, which the direct run works on.
    hueloft::LoadPicturePair(reference, Native(pairBmp_), Native(pairDib_));
    const QString input = path("input.bmp"), clicked = path("clicked.bmp"), direct = path("direct.bmp");
    // Put commands read input.bmp, and get commands write direct.bmp.
    FixedDialog openDirect(Native(input)), saveDirect(Native(direct));
    hueloft::CommandEnv env{reference, referenceFields, openDirect, saveDirect};
    // Runs before the click, so direct.bmp already exists when the click writes clicked.bmp.
    transfer.command(env);

    // One answer: the file a put reads, or the file a get writes.
    prompter_.answers = {transfer.isPut ? input : clicked};
    button(transfer.button)->click();
    QCOMPARE(prompter_.messages(), QStringList());
    QCOMPARE(prompter_.visits.size(), std::size_t{1});
    QCOMPARE(prompter_.visits[0].dialog, transfer.isPut ? QStringLiteral("open_file") : QStringLiteral("save_file"));

    if (transfer.isPut) {
        QVERIFY(SamePixels(images().mainPicture, reference.mainPicture));
        QVERIFY(SamePixels(images().statePicture, reference.statePicture));
        // A put must change at least one of the two pictures, or matching the reference would
        // prove nothing.
        QVERIFY(!SamePixels(images().mainPicture, FixtureMain()) || !SamePixels(images().statePicture, FixtureState()));
    } else {
        const QByteArray written = BytesOf(clicked);
        // More than 54 bytes, the combined size of a bitmap's file and info headers, so the file
        // holds pixel data.
        QVERIFY(written.size() > 54);
        QCOMPARE(written, BytesOf(direct));
        // A get leaves the main picture of the pair unchanged.
        QVERIFY(SamePixels(images().mainPicture, FixtureMain()));
    }
}

void MainWindowTest::oneMessagePerFailure_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("bmp");
    QTest::addColumn<QString>("dib");
    QTest::addColumn<QString>("answer");  // empty: no dialog
    QTest::addColumn<bool>("pairStaysEmpty");

    QTest::newRow("OK, both paths empty") << "but_ok" << "" << "" << "" << true;
    QTest::newRow("OK, main picture missing") << "but_ok" << "{missing.bmp}" << "{pair.bmp.dib}" << "" << true;
    QTest::newRow("OK, main picture no bitmap") << "but_ok" << "{notes.txt}" << "{pair.bmp.dib}" << "" << true;
    QTest::newRow("Save !, both paths empty") << "but_save" << "" << "" << "" << true;
    // The nowhere folder does not exist, and the case checks afterwards that it was not created.
    QTest::newRow("Save as, missing folder") << "but_saveas" << "" << "" << "{nowhere/out.bmp}" << true;
    QTest::newRow("Put 8 bit, no bitmap") << "img_put8" << "" << "" << "{notes.txt}" << true;
    QTest::newRow("palette Put 4 bit, missing file") << "pal_put4" << "" << "" << "{missing.bmp}" << true;
    QTest::newRow("15 bit get, missing folder") << "img_get15" << "" << "" << "{nowhere/cut.bmp}" << true;
}

void MainWindowTest::oneMessagePerFailure() {
    QFETCH(QString, button);
    QFETCH(QString, bmp);
    QFETCH(QString, dib);
    QFETCH(QString, answer);
    QFETCH(bool, pairStaysEmpty);

    setPaths(resolve(bmp), resolve(dib));
    // An answer is queued only for rows whose command opens a dialog.
    if (!answer.isEmpty()) prompter_.answers = {resolve(answer)};
    this->button(button)->click();

    // Exactly one box per failure, and it is the plain error box: fixed text, the application's
    // name as title, no icon, only OK and no parent.
    QCOMPARE(prompter_.boxes.size(), std::size_t{1});
    const BoxSeen& box = prompter_.boxes[0];
    QCOMPARE(box.text, QStringLiteral("Error occured!"));
    QCOMPARE(box.title, QGuiApplication::applicationDisplayName());
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!box.hasParent);
    if (pairStaysEmpty) {
        QVERIFY(!images().mainPicture.hasPixels());
        QVERIFY(!images().statePicture.hasPixels());
    }
    // No failing command creates the missing folder.
    QVERIFY(!QFileInfo::exists(path("nowhere")));

    // The window carries on.
    loadPair();
    QVERIFY(SamePixels(images().mainPicture, FixtureMain()));
}

void MainWindowTest::cancelShowsNothing_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("browse_bmp") << "open_file";
    QTest::newRow("browse_dib") << "open_file";
    QTest::newRow("but_saveas") << "save_file";
    // Each transfer row expects the dialog that its kind uses.
    for (const TransferRow& transfer : kTransfers)
        QTest::newRow(transfer.button) << (transfer.isPut ? "open_file" : "save_file");
}

void MainWindowTest::cancelShowsNothing() {
    QFETCH(QString, dialog);
    loadPair();
    form_->show();
    // Focus is set here so the case can check that the cancelled command leaves it on path_dib.
    form_->path_dib->setFocus();
    const QStringList filesBefore = QDir(dir_->path()).entryList(QDir::Files);

    prompter_.answers = {std::nullopt};
    button(QTest::currentDataTag())->click();

    QCOMPARE(prompter_.messages(), QStringList());
    QCOMPARE(prompter_.visits.size(), std::size_t{1});
    QCOMPARE(prompter_.visits[0].dialog, dialog);
    QCOMPARE(form_->path_bmp->text(), pairBmp_);
    QCOMPARE(form_->path_dib->text(), pairDib_);
    QCOMPARE(form_->focusWidget(), form_->path_dib);
    QVERIFY(SamePixels(images().mainPicture, FixtureMain()));
    QVERIFY(SamePixels(images().statePicture, FixtureState()));
    // No file was created or removed in the folder.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), filesBefore);
}

void MainWindowTest::failureInSecondLoadKeepsFirst() {
    loadPair();
    // An existing main picture with an empty DIB path, so the second load fails partway through
    // the pair.
    setPaths(path("other.bmp"), QString());
    form_->but_ok->click();
    QCOMPARE(prompter_.messages(), QStringList{"Error occured!"});
    // The pair is read whole before it replaces the one shown: nothing of it is taken.
    QVERIFY(SamePixels(images().mainPicture, FixtureMain()));
    QVERIFY(SamePixels(images().statePicture, FixtureState()));
}

void MainWindowTest::saveAsThenSave() {
    loadPair();
    // An edit, so the saved copy can be told apart from the file on disk.
    images().mainPicture.setPixel(0, 0, hueloft::kWhite);
    const Image firstEdit = images().mainPicture;

    prompter_.answers = {path("copy.bmp")};
    form_->but_saveas->click();
    QCOMPARE(prompter_.messages(), QStringList());
    QVERIFY(SamePixels(ReadPicture(path("copy.bmp")), firstEdit));
    // Save as writes the state beside the copy, named with .dib appended.
    QVERIFY(SamePixels(ReadPicture(path("copy.bmp.dib")), FixtureState()));
    // The fields keep their paths after Save as.
    QCOMPARE(form_->path_bmp->text(), pairBmp_);
    QCOMPARE(form_->path_dib->text(), pairDib_);

    // "Save !" goes to the fields' paths, not to the name just chosen.
    images().mainPicture.setPixel(1, 0, hueloft::kWhite);
    form_->but_save->click();
    QCOMPARE(prompter_.messages(), QStringList());
    QVERIFY(SamePixels(ReadPicture(pairBmp_), images().mainPicture));
    QVERIFY(SamePixels(ReadPicture(pairDib_), FixtureState()));
    QVERIFY(SamePixels(ReadPicture(path("copy.bmp")), firstEdit));
    QCOMPARE(int(BytesOf(pairBmp_).at(28)), 32);  // bits per pixel of the written file
}

void MainWindowTest::browseFillsPaths_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("stateFile");
    QTest::newRow("bitmap") << "vram.bmp" << "vram.bmp.dib";
    // The state path appends .dib to the full name even when that name already ends in .dib.
    QTest::newRow("dib keeps its extension") << "pic.dib" << "pic.dib.dib";
    QTest::newRow("blank in the name") << "my vram.bmp" << "my vram.bmp.dib";
}

void MainWindowTest::browseFillsPaths() {
    QFETCH(QString, file);
    QFETCH(QString, stateFile);
    WritePicture(path(file), OtherPicture());
    form_->show();
    // Typed paths that browsing must replace.
    setPaths("typed.bmp", "typed.dib");
    form_->path_bmp->setFocus();

    prompter_.answers = {path(file)};
    form_->browse_bmp->click();
    QCOMPARE(prompter_.messages(), QStringList());
    QCOMPARE(prompter_.visits.at(0).dialog, QStringLiteral("open_file"));
    QCOMPARE(form_->path_bmp->text(), path(file));
    QCOMPARE(form_->path_dib->text(), path(stateFile));
    // After browsing, focus moves on to OK.
    QCOMPARE(form_->focusWidget(), form_->but_ok);
    QVERIFY(!images().mainPicture.hasPixels());  // nothing is loaded
}

void MainWindowTest::browseDibChangesOnlyItsPath() {
    // The first answer is for browse_bmp and the second for browse_dib.
    prompter_.answers = {pairBmp_, path("other.bmp")};
    form_->browse_bmp->click();
    // Focus is moved away so the case shows that browse_dib also moves it on to OK.
    form_->path_bmp->setFocus();
    form_->browse_dib->click();
    QCOMPARE(prompter_.messages(), QStringList());
    QCOMPARE(prompter_.visits.size(), std::size_t{2});
    QCOMPARE(prompter_.visits[1].dialog, QStringLiteral("open_file"));
    QCOMPARE(prompter_.visits[1].filled, pairBmp_);  // opens on the main picture's file
    QCOMPARE(form_->path_bmp->text(), pairBmp_);
    QCOMPARE(form_->path_dib->text(), path("other.bmp"));
    QCOMPARE(form_->focusWidget(), form_->but_ok);
}

void MainWindowTest::dialogsOpenOnTheirLastFile() {
    QDir(dir_->path()).mkdir("cuts");
    // Four visits in order: browse_bmp picks the pair, img_put8 cancels, img_get15 writes
    // cuts/cut.bmp and Save as cancels.
    prompter_.answers = {pairBmp_, std::nullopt, path("cuts/cut.bmp"), std::nullopt};
    form_->browse_bmp->click();
    form_->img_put8->click();  // the open dialog, on the file browse_bmp chose
    // Loaded so that img_get15 has a pair to cut from.
    loadPair();
    form_->img_get15->click();  // the save dialog, choosing cuts/cut.bmp
    form_->but_saveas->click();  // the save dialog again, on that name
    QCOMPARE(prompter_.messages(), QStringList());
    QCOMPARE(prompter_.visits.size(), std::size_t{4});
    QCOMPARE(prompter_.visits[1].dialog, QStringLiteral("open_file"));
    // The put's open dialog opens in the folder of the file browse_bmp chose, with that file
    // filled in, so both commands share one open dialog.
    QCOMPARE(prompter_.visits[1].folder, dir_->path());
    QCOMPARE(prompter_.visits[1].filled, pairBmp_);
    QCOMPARE(prompter_.visits[3].dialog, QStringLiteral("save_file"));
    // The Save as visit opens on the name that img_get15 just wrote through the same save dialog.
    QCOMPARE(prompter_.visits[3].folder, path("cuts"));
    QCOMPARE(prompter_.visits[3].filled, path("cuts/cut.bmp"));
}

// ---- Saving an unloaded pair ------------------------------------------------

void MainWindowTest::saveRefusesToWipeFiles_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("bmp");
    QTest::addColumn<QString>("dib");
    QTest::addColumn<QString>("answer");
    // A file that must not exist afterwards; an empty text skips that check.
    QTest::addColumn<QString>("notCreated");

    // With nothing loaded, every row saves over at least one file that holds content, and each
    // such save is refused.
    QTest::newRow("Save ! over a pair with content")
        << "but_save" << "{pair.bmp}" << "{pair.bmp.dib}" << "" << "";
    QTest::newRow("Save ! where only the state file has content")
        << "but_save" << "{new.bmp}" << "{pair.bmp.dib}" << "" << "{new.bmp}";
    QTest::newRow("Save as over a picture with content")
        << "but_saveas" << "" << "" << "{other.bmp}" << "{other.bmp.dib}";
}

void MainWindowTest::saveRefusesToWipeFiles() {
    QFETCH(QString, button);
    QFETCH(QString, bmp);
    QFETCH(QString, dib);
    QFETCH(QString, answer);
    QFETCH(QString, notCreated);

    const QStringList kept = {pairBmp_, pairDib_, path("other.bmp")};
    QList<QByteArray> before;
    // Bytes of every fixture file before the click, compared afterwards.
    for (const QString& file : kept) before << BytesOf(file);

    setPaths(resolve(bmp), resolve(dib));
    if (!answer.isEmpty()) prompter_.answers = {resolve(answer)};
    this->button(button)->click();  // nothing was loaded

    // One error box, and every file keeps its bytes.
    QCOMPARE(prompter_.messages(), QStringList{"Error occured!"});
    for (int i = 0; i < kept.size(); ++i) QCOMPARE(BytesOf(kept[i]), before[i]);
    if (!notCreated.isEmpty()) QVERIFY(!QFileInfo::exists(resolve(notCreated)));
}

void MainWindowTest::emptyPairStillSavesWhereNothingIsLost_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("target");  // Save !: path_bmp; Save as: the chosen name
    QTest::newRow("Save as to a new name") << "but_saveas" << "{fresh.bmp}";
    QTest::newRow("Save ! over empty files") << "but_save" << "{blank.bmp}";
}

void MainWindowTest::emptyPairStillSavesWhereNothingIsLost() {
    QFETCH(QString, button);
    QFETCH(QString, target);
    const QString bmp = resolve(target), dib = bmp + ".dib";
    // Save ! needs both files to exist already and be empty, so nothing they hold is lost; Save as
    // targets a name that does not exist yet.
    if (button == "but_save") {
        for (const QString& file : {bmp, dib}) {
            QFile empty(file);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        setPaths(bmp, dib);
    } else {
        prompter_.answers = {bmp};
    }
    this->button(button)->click();

    QCOMPARE(prompter_.messages(), QStringList());
    for (const QString& file : {bmp, dib}) {
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        // The empty pair is written as two empty files.
        QCOMPARE(QFileInfo(file).size(), qint64{0});
    }
}

// ---- Frame buffer files -----------------------------------------------------

namespace {

// Three rows of 1024 words, and the words that a pair shows.
const hueloft::testing::Bytes kFrameWords = hueloft::testing::WordBytes(1024 * 3, 21);

// Writes raw bytes, failing the case if the file cannot be opened; the QVERIFY returns only from
// this helper.
void WriteFile(const QString& path, const hueloft::testing::Bytes& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// Copies the bytes into a QByteArray for QCOMPARE.
QByteArray AsBytes(const hueloft::testing::Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The words of the pair in memory, as a plain frame buffer file holds them.
hueloft::testing::Bytes WordsOf(const hueloft::Workspace& images) {
    // Walks the main picture row by row and packs each pixel with the state pixel at the same
    // place into one word, stored low byte first, so e.g. word 0x1234 gives bytes 0x34 then 0x12;
    // the state picture is read at the main picture's coordinates.
    hueloft::testing::Bytes bytes;
    for (std::int64_t y = 0; y < images.mainPicture.height(); ++y)
        for (std::int64_t x = 0; x < images.mainPicture.width(); ++x) {
            const auto word = hueloft::ColorToWord(images.mainPicture.pixel(x, y), images.statePicture.pixel(x, y));
            bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(word >> 8));
        }
    return bytes;
}

}  // namespace

// spaced marks the .pvv form, written through SpacedBytes; .bin and .RAW hold the words plain, and
// the upper-case name shows that the extension matches in any case.
void MainWindowTest::okLoadsAFrameBuffer_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("spaced");
    QTest::newRow("plain .bin") << "vram.bin" << false;
    QTest::newRow("plain .RAW") << "VRAM.RAW" << false;
    QTest::newRow("spaced .pvv") << "vram.pvv" << true;
}

void MainWindowTest::okLoadsAFrameBuffer() {
    QFETCH(QString, name);
    QFETCH(bool, spaced);
    WriteFile(path(name), spaced ? hueloft::testing::SpacedBytes(kFrameWords) : kFrameWords);
    // The DIB path is not used: it names no file at all.
    setPaths(path(name), path("nothing.dib"));
    form_->but_ok->click();
    QCOMPARE(prompter_.messages(), QStringList());
    // 3072 words at the default width of 1024 make 3 rows.
    QCOMPARE(images().mainPicture.width(), std::int64_t{1024});
    QCOMPARE(images().statePicture.height(), std::int64_t{3});
    // Packing the loaded pair again gives back the file's words unchanged.
    QCOMPARE(AsBytes(WordsOf(images())), AsBytes(kFrameWords));
    // The first word is built low byte first from bytes 0 and 1.
    const auto first = hueloft::WordToColor(hueloft::PixelWord(kFrameWords[0] | kFrameWords[1] << 8));
    QCOMPARE(images().mainPicture.pixel(0, 0), first.main);
    QCOMPARE(images().statePicture.pixel(0, 0), first.state);
    // No state file is written or created.
    QVERIFY(!QFileInfo::exists(path("nothing.dib")));
}

void MainWindowTest::savesInTheFormOfTheName() {
    WriteFile(path("vram.pvv"), hueloft::testing::SpacedBytes(kFrameWords));
    setPaths(path("vram.pvv"), path("vram.pvv.dib"));
    form_->but_ok->click();
    // Edits to both pictures, so the words to be saved differ from the file's.
    images().mainPicture.setPixel(3, 1, Rgb(255, 0, 0));
    images().statePicture.setPixel(3, 1, hueloft::kWhite);
    const hueloft::testing::Bytes edited = WordsOf(images());
    QVERIFY(edited != kFrameWords);

    // "Save !" writes path_bmp in its own form, and no state file.
    form_->but_save->click();
    // The .pvv file is rewritten in its spaced form.
    QCOMPARE(BytesOf(path("vram.pvv")), AsBytes(hueloft::testing::SpacedBytes(edited)));
    QVERIFY(!QFileInfo::exists(path("vram.pvv.dib")));

    // "Save as" in the form of the chosen name; the fields keep their paths.
    prompter_.answers = {path("copy.bin"), path("copy.bmp")};
    form_->but_saveas->click();
    form_->but_saveas->click();
    QCOMPARE(prompter_.messages(), QStringList());
    QCOMPARE(BytesOf(path("copy.bin")), AsBytes(edited));
    QVERIFY(!QFileInfo::exists(path("copy.bin.dib")));
    QVERIFY(SamePixels(ReadPicture(path("copy.bmp")), images().mainPicture));
    QVERIFY(SamePixels(ReadPicture(path("copy.bmp.dib")), images().statePicture));
    QCOMPARE(form_->path_bmp->text(), path("vram.pvv"));

    // Both dialogs offer frame buffers right after bitmaps.
    QCOMPARE(form_->open_file->nameFilters().size(), 8);
    QVERIFY(form_->open_file->nameFilters().at(1).startsWith("Frame buffers (*.pvv;*.bin;*.raw)"));
    // Seven filters for save: the open list's eight without recipes.
    QCOMPARE(form_->save_file->nameFilters().size(), 7);
    QVERIFY(form_->save_file->nameFilters().at(1).startsWith("Frame buffers (*.pvv;*.bin;*.raw)"));
}

void MainWindowTest::badFrameBuffersChangeNothing_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("bmp");
    QTest::addColumn<bool>("loaded");  // the fixture pair is in memory first
    QTest::newRow("OK, not whole rows") << "but_ok" << "{short.bin}" << true;
    QTest::newRow("OK, null space not zero") << "but_ok" << "{dirty.pvv}" << true;
    QTest::newRow("OK, ends in a null space") << "but_ok" << "{cut.pvv}" << true;
    QTest::newRow("OK, missing") << "but_ok" << "{missing.raw}" << true;
    QTest::newRow("Save !, main and state of other sizes") << "but_save" << "{kept.pvv}" << true;
    // Nothing is loaded before this Save !.
    QTest::newRow("Save !, nothing loaded") << "but_save" << "{kept.pvv}" << false;
}

void MainWindowTest::badFrameBuffersChangeNothing() {
    QFETCH(QString, button);
    QFETCH(QString, bmp);
    QFETCH(bool, loaded);
    // 2047 bytes, an odd count, not even whole two-byte words, let alone whole rows.
    WriteFile(path("short.bin"), hueloft::testing::Bytes(2047, 1));
    hueloft::testing::Bytes dirty = hueloft::testing::SpacedBytes(kFrameWords);
    // Sets byte 2065 to 1, which the row name calls a null space that is not zero.
    dirty[2048 + 17] = 1;
    WriteFile(path("dirty.pvv"), dirty);
    hueloft::testing::Bytes cut = hueloft::testing::SpacedBytes(kFrameWords);
    // Cut to 3048 bytes, which the row name calls ending inside a null space.
    cut.resize(2048 + 1000);
    WriteFile(path("cut.pvv"), cut);
    // A valid file that only the Save ! rows use; its bytes must be unchanged afterwards.
    WriteFile(path("kept.pvv"), hueloft::testing::SpacedBytes(kFrameWords));
    if (loaded) {
        // 6 x 2 main beside a 3 x 3 state picture: no frame buffer.
        setPaths(pairBmp_, path("other.bmp"));
        form_->but_ok->click();
        QCOMPARE(prompter_.messages(), QStringList());
    }
    // Copies of the pictures before the click, which are empty when nothing was loaded.
    const Image main = images().mainPicture, state = images().statePicture;
    const QStringList files = QDir(dir_->path()).entryList(QDir::Files);

    setPaths(resolve(bmp), path("unused.dib"));
    // kept.pvv is not the pair loaded: the user agrees to replace it.
    prompter_.confirmations = {true};
    this->button(button)->click();
    QCOMPARE(prompter_.messages(), QStringList{"Error occured!"});
    QVERIFY(SamePixels(images().mainPicture, main));
    QVERIFY(SamePixels(images().statePicture, state));
    // The folder lists the same files as before, so nothing new is left behind.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), files);
    QCOMPARE(BytesOf(path("kept.pvv")), AsBytes(hueloft::testing::SpacedBytes(kFrameWords)));
}

void MainWindowTest::frameBufferWidthCanBeSet() {
    QCOMPARE(form_->frameBufferWidth(), 1024);
    WriteFile(path("vram.bin"), kFrameWords);
    // At 512 words per row, the same 3072 words make 6 rows.
    form_->setFrameBufferWidth(512);
    setPaths(path("vram.bin"), QString());
    form_->but_ok->click();
    QCOMPARE(prompter_.messages(), QStringList());
    QCOMPARE(images().mainPicture.width(), std::int64_t{512});
    QCOMPARE(images().mainPicture.height(), std::int64_t{6});
    // 0 and 32769 are refused with std::invalid_argument and leave the width at 512, while 32768
    // is accepted below.
    for (int words : {0, 32769}) {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, form_->setFrameBufferWidth(words));
        QCOMPARE(form_->frameBufferWidth(), 512);
    }
    form_->setFrameBufferWidth(32768);
    QCOMPARE(form_->frameBufferWidth(), 32768);
}

void MainWindowTest::timFilesGoThroughTheImageButtons() {
    loadPair();
    // Region x = 1, width 4 and height 2, inside the 6 x 2 pair.
    form_->img_x->setText("1");
    form_->img_w->setText("4");
    form_->img_h->setText("2");
    const hueloft::Image main = images().mainPicture, state = images().statePicture;
    // Named .tim, the cut is written as a TIM file, which is read back below.
    prompter_.answers = {path("cut.tim")};
    form_->img_get8->click();
    QCOMPARE(prompter_.messages(), QStringList());
    const hueloft::Tim tim = hueloft::ReadTimFile(Native(path("cut.tim")));
    // The 8-bit get gives an 8-bit indexed TIM with no palette, placed at x 1 and 4 wide.
    QCOMPARE(int(tim.mode), int(hueloft::TimMode::Index8));
    QCOMPARE(int(tim.image.x), 1);
    QCOMPARE(int(tim.image.w), 4);
    QVERIFY(!tim.palette);

    // Changed, then put back: the pair as it was, state bits included.
    images().mainPicture.setPixel(2, 1, 0x00123456);
    // Flips one state pixel between black and white, so the put must restore the state bits as
    // well.
    images().statePicture.setPixel(3, 0, images().statePicture.pixel(3, 0) == hueloft::kBlack ? hueloft::kWhite : hueloft::kBlack);
    prompter_.answers = {path("cut.tim")};
    form_->img_put8->click();
    QCOMPARE(prompter_.messages(), QStringList());
    QVERIFY(SamePixels(images().mainPicture, main));
    QVERIFY(SamePixels(images().statePicture, state));

    // A TIM of another depth is refused with the one message.
    prompter_.answers = {path("cut.tim")};
    // The same 8-bit TIM is refused by the 4-bit put.
    form_->img_put4->click();
    QCOMPARE(prompter_.messages(), QStringList{"Error occured!"});
    QVERIFY(SamePixels(images().mainPicture, main));
}

void MainWindowTest::emptyFilesAndRegionsRunAsEverAndSaySo() {
    // What the batch mode refuses runs in the window as it always has; the
    // view's status line (the signal `said`) tells what happened.
    loadPair();
    // The spy starts after loadPair, so only the two commands below count.
    QSignalSpy said(form_.get(), &TForm1::said);
    auto write = [](const QString& name, const QByteArray& bytes) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // A region zero words wide.
    form_->img_w->setText("0");
    // cut.bmp starts with three bytes, so the case shows that the get truncates it to nothing.
    write(path("cut.bmp"), "old");
    prompter_.answers = {path("cut.bmp")};
    form_->img_get15->click();
    QCOMPARE(prompter_.messages(), QStringList());
    QCOMPARE(BytesOf(path("cut.bmp")).size(), 0);
    QCOMPARE(said.count(), 1);
    // The message gives the region as 0 x 1 words, from w 0 and h 1, and the file's native path.
    QCOMPARE(said.at(0).at(0).toString(),
             QStringLiteral("empty file written: the region is 0 x 1 words (%1)").arg(Native(path("cut.bmp")).c_str()));

    said.clear();
    write(path("empty.bmp"), "");
    prompter_.answers = {path("empty.bmp")};
    // Reads an empty file as the palette input.
    form_->pal_put8->click();
    QCOMPARE(prompter_.messages(), QStringList());
    QCOMPARE(images().mainPicture.pixel(0, 0), hueloft::kBlack);  // the line cleared, as specified
    QCOMPARE(said.count(), 1);
    QCOMPARE(said.at(0).at(0).toString(),
             QStringLiteral("%1 is empty (read as an image without pixels)").arg(Native(path("empty.bmp")).c_str()));
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"

// ---- Savestates and files that change on disk --------------------------------

namespace {

// 512 rows of 1024 words for the savestate cases.
const hueloft::testing::Bytes kStateVram = hueloft::testing::WordBytes(512 * 1024, 61);

// A DuckStation state (zstd) holding `vram`.
hueloft::testing::Bytes DuckStationFile(const hueloft::testing::Bytes& vram) {
    // Only the file bytes of the built state are used.
    return hueloft::testing::DuckStationState(vram, 2).file;
}

// Long enough for the system to tell of a change and the watcher to settle.
constexpr int kWaitForDisk = 5000;

}  // namespace

void MainWindowTest::okLoadsAStateAndSaveWritesItBack() {
    WriteFile(path("slot1.sav"), DuckStationFile(kStateVram));
    setPaths(path("slot1.sav"), path("slot1.sav.dib"));
    form_->but_ok->click();
    QCOMPARE(prompter_.messages(), QStringList());
    // The document names the state by its file and its format.
    QCOMPARE(document().name(), QStringLiteral("slot1.sav (DuckStation state)"));
    QCOMPARE(AsBytes(WordsOf(images())), AsBytes(kStateVram));
    // Only the loaded state file is watched for changes.
    QCOMPARE(form_->watcher()->watched(), QStringList{path("slot1.sav")});
    // A state holds both pictures: browsing to one leaves no DIB path.
    QCOMPARE(StatePathShownFor(path("slot1.sav")), QString());

    images().mainPicture.setPixel(7, 7, Rgb(255, 0, 0));
    const hueloft::testing::Bytes edited = WordsOf(images());
    form_->but_save->click();
    QCOMPARE(prompter_.messages(), QStringList());
    QVERIFY(!document().hasUnsavedChanges());
    hueloft::Workspace again;
    // Loaded again from disk into a fresh workspace, the state keeps its format.
    hueloft::LoadPicturePair(again, hueloft::PairAt(Native(path("slot1.sav"))));
    QCOMPARE(QString::fromStdString(again.origin->format()), QStringLiteral("DuckStation state"));
    hueloft::MemorySink words;
    // The plain frame buffer words of the reloaded pair must equal the edited words.
    hueloft::EncodeFrameBuffer(again.mainPicture, again.statePicture, hueloft::FrameBufferForm::Plain, words);
    QCOMPARE(AsBytes(words.bytes()), AsBytes(edited));
    // Saving a state writes no DIB.
    QVERIFY(!QFileInfo::exists(path("slot1.sav.dib")));

    // Save as: a copy of the state, whatever the name, unless it asks for a dump or a pair.
    prompter_.answers = {path("copy.sav")};
    form_->but_saveas->click();
    QCOMPARE(prompter_.messages(), QStringList());
    // The copy is itself a savestate file.
    QVERIFY(hueloft::IsSavestateFile(Native(path("copy.sav"))));
    // Our own save is no change on disk: nothing is loaded again.
    QSignalSpy changed(form_.get(), &TForm1::pairChangedOnDisk);
    // Waits four of the watcher's settle periods; no change signal may arrive for the program's
    // own saves.
    QTest::qWait(4 * PairWatcher::kSettleMs);
    QCOMPARE(changed.count(), 0);
}

void MainWindowTest::aStateChangedOnDiskIsLoadedAgain() {
    WriteFile(path("slot1.sav"), DuckStationFile(kStateVram));
    setPaths(path("slot1.sav"), QString());
    form_->but_ok->click();
    QSignalSpy changed(form_.get(), &TForm1::pairChangedOnDisk);
    // The emulator saves a new state over it, as it does: a new file renamed over the old.
    const hueloft::testing::Bytes newer = hueloft::testing::WordBytes(512 * 1024, 62);
    // Written under a temporary name, after which the old file is removed and the new one renamed
    // into place.
    WriteFile(path("slot1.sav.tmp"), DuckStationFile(newer));
    QVERIFY(QFile::remove(path("slot1.sav")));
    QVERIFY(QFile::rename(path("slot1.sav.tmp"), path("slot1.sav")));
    // The watcher must notice the replaced file within kWaitForDisk and load it again.
    QVERIFY(changed.wait(kWaitForDisk));
    QCOMPARE(AsBytes(WordsOf(images())), AsBytes(newer));
    // After the reload there is neither a pending disk change nor an unsaved edit.
    QVERIFY(!document().changedOnDisk());
    QVERIFY(!document().hasUnsavedChanges());
    QCOMPARE(prompter_.messages(), QStringList());
    // And again, written where it stands.
    WriteFile(path("slot1.sav"), DuckStationFile(kStateVram));
    // The watcher still follows the path after the rename, so a write in place is noticed too.
    QVERIFY(changed.wait(kWaitForDisk));
    QCOMPARE(AsBytes(WordsOf(images())), AsBytes(kStateVram));
}

void MainWindowTest::unsavedChangesAreNotLostToAChangeOnDisk() {
    loadPair();
    images().mainPicture.setPixel(0, 0, Rgb(255, 255, 0));
    const Image edited = images().mainPicture;
    QSignalSpy changed(form_.get(), &TForm1::pairChangedOnDisk);
    // Another picture goes over the DIB on disk while the main picture holds an unsaved edit.
    WritePicture(pairDib_, OtherPicture());
    QVERIFY(changed.wait(kWaitForDisk));
    // The edit is kept, and the document only notes that the disk changed.
    QVERIFY(SamePixels(images().mainPicture, edited));
    QVERIFY(document().changedOnDisk());
    QCOMPARE(prompter_.messages(), QStringList());
    // OK loads it then, as the user asks, once the changes are let go.
    prompter_.chosen = {QStringLiteral("Discard")};
    form_->but_ok->click();
    // One choice was asked for; after it the new 3 x 3 state picture is loaded.
    QCOMPARE(prompter_.choices.size(), 1);
    QVERIFY(!document().changedOnDisk());
    QCOMPARE(images().statePicture.width(), std::int64_t{3});
}
