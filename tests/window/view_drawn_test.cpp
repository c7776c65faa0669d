// The view's "Drawn" overlay, "Textures..." list and "Which palette?" over a
// savestate whose RAM holds a drawn frame (tests/support/drawn_frame.h).

#include <QAction>
#include <QScrollBar>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "draw_lists.h"
#include "drawn_frame.h"
#include "frame_buffer_files.h"
#include "frame_view_area.h"
#include "main_window.h"
#include "state_builders.h"
#include "texture_panel.h"
#include "view_window.h"
#include "window_fixture.h"

using hueloft::ViewMode;
using hueloft::testing::DrawnFrame;

namespace {

// Writes the bytes as the whole file, truncating anything earlier; a failed open fails the test
// from inside this helper, which then returns without writing.
void WriteFile(const QString& name, const hueloft::testing::Bytes& bytes) {
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// Gives the mode box's text for a mode; any mode other than Index4 or Index8 reads as "15 bit".
QString ModeText(ViewMode mode) {
    return mode == ViewMode::Index4 ? QStringLiteral("4 bit") : mode == ViewMode::Index8 ? QStringLiteral("8 bit")
                                                                                         : QStringLiteral("15 bit");
}

// Collects the menu's action texts in order, so that a whole menu compares with one QStringList.
QStringList ActionTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) texts << action->text();
    return texts;
}

}  // namespace

// Each test gets a new folder holding drawn.000, a savestate whose RAM is DrawnFrame's, and a
// fresh document, main window and view; cleanup tears them down and checks that every scripted
// answer was used.
class ViewDrawnTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void overlayOnlyForAStateWithLists();
    void statusNamesTheTextureUnderThePointer();
    void clickSelectsTheTexture_data();
    void clickSelectsTheTexture();
    void everyLineDrawnOnTheTexelIsOfferedAndTabCyclesThem_data();
    void everyLineDrawnOnTheTexelIsOfferedAndTabCyclesThem();
    void panelRowSelectsItsTexture();
    void whichPaletteListsTheLinesUsedInsideTheRegion();
    void aClickThatChangesTheModeKeepsTheTexelUnderThePointer_data();
    void aClickThatChangesTheModeKeepsTheTexelUnderThePointer();
    void theDrawnLineReadsWholeBesideTheMainWindow();
    void aLoadThatFailsLeavesThePairAsItWas_data();
    void aLoadThatFailsLeavesThePairAsItWas();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    // A 4-bit texture drawn through (0, 490) and, over its words from
    // 644, 0 on (12 x 40 words), through (16, 490).
    void writeLayeredState() {
        using namespace hueloft::testing;
        DrawRam ram;
        OrderingTable table{ram, 0x100000, 8, 0x100400};
        table.add(7, {Command(0x2C), Xy(0, 0), Uv(0, 0, ClutId(0, 490)), Xy(64, 0), Uv(63, 0, Page(640, 0, 4)),
                      Xy(0, 64), Uv(0, 63), Xy(64, 64), Uv(63, 63)});
        // This primitive's texels 16 to 63 of the 4-bit page at 640 span 48 texels, four to a
        // word, so words 644 to 655: the 12 x 40 words at 644, 0 that the "inner" selection
        // expects, its rows running from 0 to 39.
        table.add(6, {Command(0x2C), Xy(0, 0), Uv(16, 0, ClutId(16, 490)), Xy(48, 0), Uv(63, 0, Page(640, 0, 4)),
                      Xy(0, 40), Uv(16, 39), Xy(48, 40), Uv(63, 39)});
        // The state is built over the same VRAM as drawn.000, so the two differ only in the lists
        // their RAM holds.
        WriteFile(path("layered.000"), StateKinds()[0].build(vram_, ram.bytes).file);
    }
    // Loads a file as a savestate, with the DIB field emptied so that only the BMP field names it;
    // a refusal would leave a box in the prompter and fail the test.
    void load(const QString& file) {
        form_->path_bmp->setText(file);
        form_->path_dib->setText(QString());
        form_->but_ok->click();
        QVERIFY(prompter_.boxes.empty());
        QTest::qWait(0);  // the view's layout settles
    }
    // Clicks position (x, y) in the current mode, brought into sight first.
    void clickPosition(int x, int y) {
        FrameViewArea* area = view_->area;
        area->revealPositions(x, y, 1, 1);
        // In 4-bit and 8-bit modes one word spans several view pixels (4 and 2, as the tests below
        // rely on), so x in words is scaled to view pixels, and half the zoom is added to land in
        // the middle of the pixel rather than on its edge.
        const int perWord = hueloft::StepOf(area->mode()).viewPixels;
        const QPoint at = area->viewportPointOf(QPoint(x * perWord, y)) + QPoint(area->zoom() / 2, area->zoom() / 2);
        QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, at);
    }
    // The region fields in the order x, y, width, height, as the tests' expected lists give them.
    QStringList regionFields() const {
        return {form_->img_x->text(), form_->img_y->text(), form_->img_w->text(), form_->img_h->text()};
    }
    QStringList paletteFields() const { return {form_->pal_x->text(), form_->pal_y->text()}; }

    std::unique_ptr<QTemporaryDir> dir_;
    hueloft::Workspace& images() { return document_->images(); }
    const hueloft::EditHistory& history() const { return document_->history(); }

    ScriptedPrompter prompter_;
    std::unique_ptr<PairDocument> document_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<ViewWindow> view_;
    // The same VRAM goes into every state the tests build, so states differ only in the RAM they
    // carry.
    const hueloft::testing::Bytes vram_ = hueloft::testing::WordBytes(512 * 1024, 33);
};

void ViewDrawnTest::init() {
    // Reset first so that answers and boxes left by the previous test do not carry over.
    prompter_ = ScriptedPrompter();
    dir_ = std::make_unique<QTemporaryDir>();
    const DrawnFrame frame;
    WriteFile(path("drawn.000"), hueloft::testing::StateKinds()[0].build(vram_, frame.ram.bytes).file);
    document_ = std::make_unique<PairDocument>();
    form_ = std::make_unique<TForm1>(*document_);
    form_->setPrompter(prompter_);
    view_ = std::make_unique<ViewWindow>(*document_, *form_);
    view_->resize(900, 600);
    view_->show();
    // Waits for the view to be exposed, so that mouse events sent to its viewport arrive and its
    // geometry is real.
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
}

void ViewDrawnTest::cleanup() {
    // Every scripted dialog answer must have been used by the test.
    QCOMPARE(prompter_.unanswered, 0);
    // Torn down in the reverse order of building: the view was built over the form and the
    // document, and the form over the document.
    view_.reset();
    form_.reset();
    document_.reset();
    dir_.reset();
}

void ViewDrawnTest::overlayOnlyForAStateWithLists() {

    // The tail of both tooltips when the loaded file cannot hold lists; each tooltip starts with
    // the file's name.
    const QString noLists = QStringLiteral(" holds no drawing list: only a savestate holds the console's memory");
    // The overlay counts as offered only when both controls are enabled and the area has the lists
    // to draw.
    auto offered = [&] {
        return view_->drawnBox->isEnabled() && view_->texturesButton->isEnabled() && view_->area->drawn() != nullptr;
    };
    // Ticked before any load, so each later state with lists puts the overlay on at once.
    view_->drawnBox->setChecked(true);
    // A picture pair: nothing to offer, and the controls say why.
    WritePicture(path("pair.bmp"), MakePicture(64, 8, [](int x, int) { return Rgb(8 * x, 0, 0); }));
    WritePicture(path("pair.bmp.dib"), MakePicture(64, 8, [](int, int) { return hueloft::kBlack; }));
    form_->path_bmp->setText(path("pair.bmp"));
    form_->path_dib->setText(path("pair.bmp.dib"));
    form_->but_ok->click();
    QVERIFY(!offered());
    QVERIFY(!view_->whichPaletteButton->isEnabled());
    QVERIFY(!view_->drawnStatus->isVisible());
    QCOMPARE(view_->drawnBox->toolTip(), QStringLiteral("pair.bmp") + noLists);
    QCOMPARE(view_->texturesButton->toolTip(), QStringLiteral("pair.bmp") + noLists);

    // The state's lists are read by the time "OK" is done: nothing waits for events.
    load(path("drawn.000"));
    QVERIFY(offered());
    QVERIFY(view_->drawnStatus->isVisible());
    // DrawnFrame draws four textures; the panel shows them as five rows, one for each palette
    // line.
    QCOMPARE(view_->drawn().textures().size(), std::size_t{4});
    QCOMPARE(view_->area->drawn(), &view_->drawn());
    // Unticked: the overlay goes, the control stays.
    view_->drawnBox->setChecked(false);
    QVERIFY(view_->drawnBox->isEnabled());
    QVERIFY(!view_->area->drawn());
    view_->drawnBox->setChecked(true);

    // An edit of the frame buffer leaves the lists as they were; a reload reads them again.
    form_->img_x->setText("640");
    // Puts a 4 x 4 red picture at x 640 through the 15-bit put, with the prompter answering its
    // file dialog; the lists still stand after this edit.
    WritePicture(path("red.bmp"), MakePicture(4, 4, [](int, int) { return Rgb(255, 0, 0); }));
    prompter_.answers = {path("red.bmp")};
    form_->img_put15->click();
    QVERIFY(offered());
    // Reload reads the lists again from the unchanged file: still four textures.
    form_->reloadPair();
    QVERIFY(offered());
    QCOMPARE(view_->drawn().textures().size(), std::size_t{4});
    // The file now holds a state whose RAM holds no list: Reload reads that.
    WriteFile(path("drawn.000"), hueloft::testing::StateKinds()[0].build(vram_, {}).file);
    form_->reloadPair();
    QVERIFY(!offered());
    QVERIFY(view_->drawn().textures().empty());
    // A savestate's name carries its kind in brackets.
    QCOMPARE(view_->drawnBox->toolTip(), QStringLiteral("drawn.000 (PCSX-Reloaded state)") + noLists);

    // Another state with lists, and one without.
    const DrawnFrame frame;
    // other.000 holds the same lists as drawn.000 under a new name.
    WriteFile(path("other.000"), hueloft::testing::StateKinds()[0].build(vram_, frame.ram.bytes).file);
    load(path("other.000"));
    QVERIFY(offered());
    // A state with empty RAM takes the controls off again, and the tooltip names that file.
    WriteFile(path("plain.000"), hueloft::testing::StateKinds()[0].build(vram_, {}).file);
    load(path("plain.000"));
    QVERIFY(!offered());
    QCOMPARE(view_->drawnBox->toolTip(), QStringLiteral("plain.000 (PCSX-Reloaded state)") + noLists);
}

void ViewDrawnTest::statusNamesTheTextureUnderThePointer() {
    load(path("drawn.000"));
    FrameViewArea* area = view_->area;
    // Mode 15 is the starting mode, with one view pixel per word, so the position serves as the
    // view pixel.
    area->revealPositions(650, 30, 1, 1);
    const QPoint at = area->viewportPointOf(QPoint(650, 30));
    // Moving in from the pixel below makes the status line be written anew for this point.
    auto statusAt = [&] {
        QTest::mouseMove(area->viewport(), at + QPoint(0, 1));
        QTest::mouseMove(area->viewport(), at);
        return view_->status->text();
    };
    const QString quad = QStringLiteral("texture 4-bit page (640, 0) palettes (0, 490), (0, 491), 3 primitives");
    // With the overlay off, the hover names no texture and the drawn line is empty.
    QVERIFY(!statusAt().contains(QStringLiteral("texture")));
    QCOMPARE(view_->drawnStatus->text(), QString());
    view_->drawnBox->setChecked(true);
    // On a line of its own, under the word's.
    QVERIFY(!statusAt().contains(QStringLiteral("texture")));
    QVERIFY(view_->drawnStatus->isVisible());
    // The texture sits under two palette lines, (0, 490) and (0, 491), with three primitives in
    // all.
    QCOMPARE(view_->drawnStatus->text(), quad);
}

void ViewDrawnTest::clickSelectsTheTexture_data() {
    // Each row gives a word position to click, the mode the click should switch to, the region and
    // palette fields it should fill, whether it ticks the palette box, and view pixels per word in
    // that mode.
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("region");
    QTest::addColumn<bool>("usePalette");
    QTest::addColumn<QStringList>("palette");
    QTest::addColumn<int>("viewPixelsPerWord");
    QTest::newRow("8-bit rectangle") << QPoint(523, 260) << int(ViewMode::Index8)
                                     << QStringList{"520", "256", "8", "16"} << true << QStringList{"16", "491"} << 2;
    // A 15-bit texture uses no palette, so its palette fields stay at 0, 0.
    QTest::newRow("15-bit triangle") << QPoint(770, 1) << int(ViewMode::Colour15)
                                     << QStringList{"768", "0", "8", "4"} << false << QStringList{"0", "0"} << 1;
}

void ViewDrawnTest::clickSelectsTheTexture() {
    QFETCH(QPoint, position);
    QFETCH(int, mode);
    QFETCH(QStringList, region);
    QFETCH(bool, usePalette);
    QFETCH(QStringList, palette);
    QFETCH(int, viewPixelsPerWord);
    load(path("drawn.000"));
    view_->drawnBox->setChecked(true);
    // Set opposite to the expected state, so that the click itself must change it.
    form_->ch_color->setChecked(!usePalette);
    clickPosition(position.x(), position.y());
    QCOMPARE(regionFields(), region);
    QCOMPARE(view_->modeBox->currentText(), ModeText(ViewMode(mode)));
    QCOMPARE(form_->ch_color->isChecked(), usePalette);
    QCOMPARE(paletteFields(), palette);
    // The texel lies under one palette line only, so the click selects at once and no menu opens.
    QVERIFY(!view_->paletteMenu->isVisible());

    // The get of that depth cuts the texture at once.
    QPushButton* get = ViewMode(mode) == ViewMode::Index4   ? form_->img_get4
                       : ViewMode(mode) == ViewMode::Index8 ? form_->img_get8
                                                            : form_->img_get15;
    prompter_.answers = {path("texture.png")};
    get->click();
    QVERIFY(prompter_.boxes.empty());
    // The cut picture is the width in words times the view pixels per word: 8 x 2 = 16 for the
    // 8-bit rectangle, 8 x 1 = 8 for the 15-bit triangle.
    QCOMPARE(images().scratch.width(), std::int64_t{region[2].toInt() * viewPixelsPerWord});
    QCOMPARE(images().scratch.height(), std::int64_t{region[3].toInt()});

    // Without the overlay, a click selects nothing.
    view_->drawnBox->setChecked(false);
    // x is set to 0 first, so that a selection made by the click would show as a change.
    form_->img_x->setText("0");
    clickPosition(position.x(), position.y());
    QCOMPARE(form_->img_x->text(), QStringLiteral("0"));
}

void ViewDrawnTest::everyLineDrawnOnTheTexelIsOfferedAndTabCyclesThem_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QString>("hover");
    QTest::addColumn<QStringList>("menu");
    // The index of the menu line that is picked.
    QTest::addColumn<int>("chosen");
    // The region and palette fields after the choice, then after each Tab.
    QTest::addColumn<QList<QStringList>>("selections");
    // The region fields of the 4-bit quad, of the sprite inside it and of the inner rectangle of
    // layered.000.
    const QStringList quad{"640", "0", "16", "64"}, sprite{"642", "8", "2", "8"}, inner{"644", "0", "12", "40"};
    QTest::newRow("one texture through two lines")
        << "drawn.000" << QPoint(650, 30) << "palettes (0, 490), (0, 491), 3 primitives"
        << QStringList{"Palette 0, 490: 2 primitives", "Palette 0, 491: 1 primitive"} << 1
        << QList<QStringList>{quad + QStringList{"0", "491"}, quad + QStringList{"0", "490"},
                              quad + QStringList{"0", "491"}};
    // Each line brings its own region: picking the sprite's palette writes the sprite's region,
    // and Tab from the last line wraps round to the quad's first.
    QTest::newRow("a sprite inside the quad")
        << "drawn.000" << QPoint(643, 9) << "palettes (0, 490), (0, 491), (32, 492), 4 primitives"
        << QStringList{"Palette 0, 490: 2 primitives", "Palette 0, 491: 1 primitive", "Palette 32, 492: 1 primitive"}
        << 2
        << QList<QStringList>{sprite + QStringList{"32", "492"}, quad + QStringList{"0", "490"},
                              quad + QStringList{"0", "491"}, sprite + QStringList{"32", "492"}};
    QTest::newRow("two rectangles, two lines")
        << "layered.000" << QPoint(650, 15) << "palettes (0, 490), (16, 490), 2 primitives"
        << QStringList{"Palette 0, 490: 1 primitive", "Palette 16, 490: 1 primitive"} << 1
        << QList<QStringList>{inner + QStringList{"16", "490"}, quad + QStringList{"0", "490"},
                              inner + QStringList{"16", "490"}};
}

void ViewDrawnTest::everyLineDrawnOnTheTexelIsOfferedAndTabCyclesThem() {
    QFETCH(QString, state);
    QFETCH(QPoint, position);
    QFETCH(QString, hover);
    QFETCH(QStringList, menu);
    QFETCH(int, chosen);
    QFETCH(QList<QStringList>, selections);
    // layered.000 is written for every row, though only the last row loads it.
    writeLayeredState();
    load(path(state));
    view_->drawnBox->setChecked(true);
    // Mode 4: four view pixels per word, hence the x * 4 below.
    view_->modeBox->setCurrentIndex(view_->modeBox->findText(QStringLiteral("4 bit")));
    // The hover names every line.
    FrameViewArea* area = view_->area;
    area->revealPositions(position.x(), position.y(), 1, 1);
    const QPoint at =
        area->viewportPointOf(QPoint(position.x() * 4, position.y())) + QPoint(area->zoom() / 2, area->zoom() / 2);
    QTest::mouseMove(area->viewport(), at + QPoint(0, 1));
    QTest::mouseMove(area->viewport(), at);
    // QTRY waits until the drawn line ends with the hover text, and the message shows the text it
    // held on failure.
    QTRY_VERIFY2(view_->drawnStatus->text().endsWith(hover), qPrintable(view_->drawnStatus->text()));

    clickPosition(position.x(), position.y());
    QMenu* offered = view_->paletteMenu;
    QVERIFY(offered->isVisible());
    QCOMPARE(ActionTexts(*offered), menu);
    // Nothing written before a line is picked.
    QCOMPARE(regionFields(), (QStringList{"0", "0", "1", "1"}));
    // Triggering the action picks the line without the mouse; the menu is then hidden by hand.
    offered->actions().at(chosen)->trigger();
    offered->hide();
    QCOMPARE(regionFields() + paletteFields(), selections[0]);
    QVERIFY(form_->ch_color->isChecked());
    QCOMPARE(view_->modeBox->currentText(), QStringLiteral("4 bit"));

    // Tab steps through every line offered, round; Shift+Tab back.
    view_->area->setFocus();
    // Starts at 1: selections[0] is the state right after the pick.
    for (int i = 1; i < selections.size(); ++i) {
        QTest::keyClick(view_->area, Qt::Key_Tab);
        QCOMPARE(regionFields() + paletteFields(), selections[i]);
        QVERIFY(view_->area->hasFocus());
    }
    // Shift+Tab from the last state goes one back, to the entry before it in selections.
    QTest::keyClick(view_->area, Qt::Key_Backtab);
    QCOMPARE(regionFields() + paletteFields(), selections[selections.size() - 2]);
    // Once the fields show something else, Tab is Tab again.
    form_->img_x->setText("600");
    // Once img_x no longer matches an offered line, Tab leaves the palette fields alone.
    const QStringList palette = paletteFields();
    QTest::keyClick(view_->area, Qt::Key_Tab);
    QCOMPARE(paletteFields(), palette);
}

void ViewDrawnTest::panelRowSelectsItsTexture() {
    load(path("drawn.000"));
    view_->texturesButton->click();
    TexturePanel& panel = view_->texturePanel();
    QVERIFY(panel.isVisible());
    QTreeWidget* list = panel.list;
    // A row for each palette line a texture went through.
    const QStringList rows[] = {
        {"4-bit page 640, 0", "16 x 64 at 640, 0", "0, 490", "2"},
        {"4-bit page 640, 0", "16 x 64 at 640, 0", "0, 491", "1"},
        {"4-bit page 640, 0", "2 x 8 at 642, 8", "32, 492", "1"},
        {"8-bit page 512, 256", "8 x 16 at 520, 256", "16, 491", "1"},
        {"15-bit page 768, 0", "8 x 4 at 768, 0", "none", "1"},
    };
    // Five rows for four textures: the quad went through two palette lines and has a row for each.
    QCOMPARE(list->topLevelItemCount(), 5);
    for (int i = 0; i < 5; ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        QCOMPARE((QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}), rows[i]);
        QVERIFY(!item->icon(0).isNull());
    }
    // The 15-bit thumbnail shows the words themselves: 8 x 4 scaled to 64 x 32.
    const QImage thumb = list->topLevelItem(4)->icon(0).pixmap(TexturePanel::kThumbnail).toImage();
    QCOMPARE(thumb.size(), QSize(64, 32));
    const hueloft::Colour first = images().mainPicture.pixel(768, 0);
    // The expected value swaps the Colour's lowest and third bytes into QRgb order, so the
    // Colour's low byte is the thumbnail's red and its third byte the blue; the thumbnail's alpha
    // byte is masked off.
    QCOMPARE(thumb.pixel(0, 0) & 0xFFFFFF, (first & 0xFF) << 16 | (first & 0xFF00) | (first >> 16 & 0xFF));

    QTreeWidgetItem* second = list->topLevelItem(1);
    // Scrolled into sight first so that the click lands on the row.
    list->scrollToItem(second);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(second).center());
    // The quad's row for palette (0, 491) writes that region and palette, ticks the palette box
    // and switches to mode 4.
    QCOMPARE(regionFields(), (QStringList{"640", "0", "16", "64"}));
    QCOMPARE(paletteFields(), (QStringList{"0", "491"}));
    QVERIFY(form_->ch_color->isChecked());
    QCOMPARE(view_->modeBox->currentText(), QStringLiteral("4 bit"));

    // The arrow keys select as they move.
    list->setFocus();
    // Waits until the list has the focus, so that the keys below reach it.
    QTRY_VERIFY(list->hasFocus());
    const struct {
        Qt::Key key;
        QStringList region, palette;
    } keys[] = {{Qt::Key_Down, {"642", "8", "2", "8"}, {"32", "492"}},
                {Qt::Key_Down, {"520", "256", "8", "16"}, {"16", "491"}},
                {Qt::Key_Up, {"642", "8", "2", "8"}, {"32", "492"}}};
    // Down from the second row goes to the sprite and then to the 8-bit rectangle, Up goes back to
    // the sprite, and each move writes the fields.
    for (const auto& key : keys) {
        QTest::keyClick(list, key.key);
        QCOMPARE(regionFields(), key.region);
        QCOMPARE(paletteFields(), key.palette);
    }
    // At its first size every column is shown whole.
    for (int c = 0; c < list->columnCount(); ++c)
        QVERIFY2(list->header()->sectionViewportPosition(c) + list->header()->sectionSize(c) <= list->viewport()->width(),
                 qPrintable(list->headerItem()->text(c)));
    panel.hide();
}

void ViewDrawnTest::whichPaletteListsTheLinesUsedInsideTheRegion() {
    load(path("drawn.000"));
    QPushButton* which = view_->whichPaletteButton;
    // Mode 15 has no palettes, so the button is off there and comes on in mode 4.
    view_->modeBox->setCurrentIndex(view_->modeBox->findText(QStringLiteral("15 bit")));
    QVERIFY(!which->isEnabled());
    view_->modeBox->setCurrentIndex(view_->modeBox->findText(QStringLiteral("4 bit")));
    QVERIFY(which->isEnabled());
    // A region typed by hand over the quad's left and the sprite.
    const QStringList region{"640", "0", "4", "16"};
    QLineEdit* const fields[] = {form_->img_x, form_->img_y, form_->img_w, form_->img_h};
    for (int i = 0; i < 4; ++i) fields[i]->setText(region[i]);
    // Lists only the lines used inside the typed region, each with its count of primitives.
    which->click();
    QMenu* menu = view_->paletteMenu;
    QVERIFY(menu->isVisible());
    QCOMPARE(ActionTexts(*menu), (QStringList{"Palette 0, 490: 2 primitives", "Palette 0, 491: 1 primitive",
                                              "Palette 32, 492: 1 primitive"}));
    // Picking a line writes only the palette; the region typed by hand stays.
    menu->actions().at(2)->trigger();
    menu->hide();
    QCOMPARE(paletteFields(), (QStringList{"32", "492"}));
    QVERIFY(form_->ch_color->isChecked());
    QCOMPARE(regionFields(), region);

    // In mode 8 there, nothing was drawn: it says so and offers nothing.
    view_->modeBox->setCurrentIndex(view_->modeBox->findText(QStringLiteral("8 bit")));
    which->click();
    QVERIFY(!menu->isVisible());
    QCOMPARE(view_->notice->text(), QStringLiteral("The frame drew no 8-bit texels inside 4 x 16 words at 640, 0"));
}

void ViewDrawnTest::aClickThatChangesTheModeKeepsTheTexelUnderThePointer_data() {
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<int>("chosen");  // the menu's line, or -1 where no menu is offered
    QTest::addColumn<QString>("mode");
    // One line only, so the click switches the mode at once without a menu.
    QTest::newRow("8-bit rectangle") << QPoint(523, 260) << -1 << "8 bit";
    QTest::newRow("4-bit quad, a line chosen") << QPoint(650, 30) << 1 << "4 bit";
}

void ViewDrawnTest::aClickThatChangesTheModeKeepsTheTexelUnderThePointer() {
    QFETCH(QPoint, position);
    QFETCH(int, chosen);
    QFETCH(QString, mode);
    load(path("drawn.000"));
    view_->drawnBox->setChecked(true);
    // Mode 15 at 1x, the texel near the viewport's right edge.
    FrameViewArea* area = view_->area;
    QCOMPARE(view_->modeBox->currentText(), QStringLiteral("15 bit"));
    // Scrolls so that the texel lies 30 pixels in from the viewport's right edge, halfway down; at
    // 1x zoom in mode 15, its viewport point is its position less the scroll values.
    area->horizontalScrollBar()->setValue(position.x() - (area->viewport()->width() - 30));
    area->verticalScrollBar()->setValue(position.y() - area->viewport()->height() / 2);
    const QPoint at(position.x() - area->horizontalScrollBar()->value(),
                    position.y() - area->verticalScrollBar()->value());
    // The texel is right of the middle, so a mode change that widened the words while keeping the
    // scroll would move it from under the pointer.
    QVERIFY(at.x() > area->viewport()->width() / 2);
    QCOMPARE(area->positionAt(at), std::optional<QPoint>(position));
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, at);
    if (chosen >= 0) {
        QVERIFY(view_->paletteMenu->isVisible());
        view_->paletteMenu->actions().at(chosen)->trigger();
        view_->paletteMenu->hide();
    }
    QCOMPARE(view_->modeBox->currentText(), mode);
    // After the mode change, the same position is still under the pointer.
    QCOMPARE(area->positionAt(at), std::optional<QPoint>(position));
}

void ViewDrawnTest::theDrawnLineReadsWholeBesideTheMainWindow() {
    // The view as it starts beside the main window on a 1440 x 900 screen.
    view_->placeBeside(*form_, QRect(0, 0, 1440, 900));
    QTRY_VERIFY(view_->width() < 700);
    writeLayeredState();
    load(path("layered.000"));
    view_->drawnBox->setChecked(true);
    view_->modeBox->setCurrentIndex(view_->modeBox->findText(QStringLiteral("4 bit")));
    FrameViewArea* area = view_->area;
    struct Case {
        QPoint position;
        QString said;
    };
    const Case cases[] = {
        {{650, 15}, "texture 4-bit page (640, 0) palettes (0, 490), (16, 490), 2 primitives"},
        {{645, 45}, "texture 4-bit page (640, 0) palette (0, 490), 1 primitive"},
    };
    for (const Case& c : cases) {
        area->revealPositions(c.position.x(), c.position.y(), 1, 1);
        const QPoint at = area->viewportPointOf(QPoint(c.position.x() * 4, c.position.y()));
        QTest::mouseMove(area->viewport(), at + QPoint(0, 1));
        QTest::mouseMove(area->viewport(), at);
        QTRY_VERIFY2(view_->drawnStatus->text() == c.said, qPrintable(view_->drawnStatus->text()));
        // The drawn line must show its whole text at that width; the message gives the width on
        // failure.
        QVERIFY2(!view_->drawnStatus->elided(), qPrintable(QString::number(view_->drawnStatus->width())));
    }
    // Going to the lines to read them (or their tooltips) keeps them.
    const QString word = view_->status->text();
    QVERIFY(word.startsWith(QStringLiteral("Position 645, 45")));
    // A Leave sent to the viewport, as when the pointer goes off it toward the status lines,
    // clears neither line.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(area->viewport(), &leave);
    QCOMPARE(view_->status->text(), word);
    QCOMPARE(view_->drawnStatus->text(), cases[1].said);
}

void ViewDrawnTest::aLoadThatFailsLeavesThePairAsItWas_data() {
    QTest::addColumn<QString>("bmp");     // typed into BMP:, or chosen with its browse button
    QTest::addColumn<QString>("dib");     // typed into DIB: ("-": as browsing fills it)
    QTest::addColumn<bool>("browse");
    QTest::addColumn<QString>("reason");  // the start of the box's detail ({name}: that file's path)
    // The detail's tail for a file of 0 bytes.
    const QString emptyFile = QStringLiteral(" is empty (0 bytes): there is no picture in it to load");
    // Enter means Return in the BMP field; browsed means the BMP browse button answered by the
    // prompter, then OK.
    QTest::newRow("empty state name, Enter") << "empty.000" << "" << false << "{empty.000}" + emptyFile;
    QTest::newRow("empty state name, browsed") << "empty.000" << "-" << true << "{empty.000}" + emptyFile;
    QTest::newRow("empty BMP, good DIB") << "empty.bmp" << "{red.bmp.dib}" << false << "{empty.bmp}" + emptyFile;
    QTest::newRow("empty BMP, browsed") << "empty.bmp" << "-" << true << "{empty.bmp}" + emptyFile;
    QTest::newRow("empty, no extension") << "empty" << "" << false << "{empty}" + emptyFile;
    QTest::newRow("good BMP, empty DIB file") << "red.bmp" << "{empty.bmp}" << false << "{empty.bmp}" + emptyFile;
    QTest::newRow("disc image by name") << "a.iso" << "" << false << "{a.iso} is a disc image, not a frame buffer";
    QTest::newRow("cue sheet") << "cooked.cue" << "" << false << "{cooked.cue} is a disc image, not a frame buffer";
    // Only the start of the detail is checked, so whatever follows the colon may vary.
    QTest::newRow("text file") << "notes.txt" << "" << false << "{notes.txt}: ";
    // For a missing file, only its path is required at the start of the detail.
    QTest::newRow("missing file") << "missing.000" << "" << false << "{missing.000}";
    QTest::newRow("good BMP, DIB: empty")
        << "red.bmp" << "" << false << "The DIB: field is empty: it names the state picture's file";
    QTest::newRow("BMP: empty") << "" << "" << false << "The BMP: field is empty";
}

void ViewDrawnTest::aLoadThatFailsLeavesThePairAsItWas() {
    QFETCH(QString, bmp);
    QFETCH(QString, dib);
    QFETCH(bool, browse);
    QFETCH(QString, reason);
    // Turns a leading {name} into the Native form of that file's path in the test folder and keeps
    // the rest: "{empty.000} is empty..." becomes that path followed by " is empty...". Text
    // without a brace is returned as it is.
    auto resolve = [&](QString text) {
        if (text.startsWith('{')) text = QString::fromStdString(Native(path(text.mid(1, text.indexOf('}') - 1)))) +
                                         text.mid(text.indexOf('}') + 1);
        return text;
    };
    // Three files of 0 bytes: one with a state's extension, one with a BMP's and one with none.
    for (const char* name : {"empty.000", "empty.bmp", "empty"}) WriteFile(path(name), {});
    WriteFile(path("a.iso"), hueloft::testing::Bytes(4096, 0x20));
    WriteFile(path("cooked.cue"), {'F', 'I', 'L', 'E'});
    WriteFile(path("notes.txt"), {'h', 'e', 'l', 'l', 'o', '\n'});
    WritePicture(path("red.bmp"), MakePicture(4, 4, [](int, int) { return Rgb(255, 0, 0); }));
    WritePicture(path("red.bmp.dib"), MakePicture(4, 4, [](int, int) { return hueloft::kBlack; }));

    // A state with lists, an edit made, the overlay on in mode 4.
    load(path("drawn.000"));
    view_->drawnBox->setChecked(true);
    view_->modeBox->setCurrentIndex(view_->modeBox->findText(QStringLiteral("4 bit")));
    form_->img_x->setText("640");
    prompter_.answers = {path("red.bmp")};
    form_->img_put15->click();
    // The edited pixel, both titles and the undo text are kept to compare after the failed load.
    const hueloft::Colour put = images().mainPicture.pixel(640, 0);
    const QString title = form_->windowTitle(), viewTitle = view_->windowTitle();
    const QString undo = view_->undoButton->text();
    QVERIFY(title.endsWith('*'));
    QVERIFY(history().canUndo());

    // Browsing fills the fields from the chosen file, so the DIB column goes unused here.
    if (browse) {
        prompter_.answers = {path(bmp)};
        form_->browse_bmp->click();
        form_->but_ok->click();
    } else {
        // An empty bmp leaves the field empty rather than naming the folder.
        form_->path_bmp->setText(bmp.isEmpty() ? QString() : path(bmp));
        form_->path_dib->setText(resolve(dib));
        form_->path_bmp->setFocus();
        QTest::keyClick(form_->path_bmp, Qt::Key_Return);
    }
    // Refused before anything is asked or replaced.
    QVERIFY(prompter_.choices.isEmpty());
    QCOMPARE(prompter_.messages(), QStringList{"Error occured!"});
    // Only the start of the detail is compared, after {name} has been resolved to the path.
    QVERIFY2(prompter_.boxes[0].detail.startsWith(resolve(reason)), qPrintable(prompter_.boxes[0].detail));
    QCOMPARE(view_->notice->text(), prompter_.boxes[0].detail);
    // Cleared so that the later checks find no box left over from this failure.
    prompter_.boxes.clear();
    // The main picture keeps the state's width of 1024 and the edited pixel; the history, titles,
    // undo button, overlay and mode all stay as they were.
    QCOMPARE(images().mainPicture.width(), std::int64_t{1024});
    QCOMPARE(images().mainPicture.pixel(640, 0), put);
    QVERIFY(images().origin);
    QCOMPARE(form_->windowTitle(), title);
    QCOMPARE(view_->windowTitle(), viewTitle);
    QVERIFY(history().canUndo());
    QCOMPARE(view_->undoButton->text(), undo);
    QVERIFY(view_->undoButton->isEnabled());
    QVERIFY(view_->drawnBox->isEnabled() && view_->drawnBox->isChecked());
    QVERIFY(view_->texturesButton->isEnabled() && view_->whichPaletteButton->isEnabled());
    QCOMPARE(view_->area->drawn(), &view_->drawn());
    QCOMPARE(view_->modeBox->currentText(), QStringLiteral("4 bit"));

    // A load that works asks about the changes first, then clears the error line.
    form_->path_bmp->setText(path("red.bmp"));
    form_->path_dib->setText(path("red.bmp.dib"));
    // Cancel at the unsaved-changes question keeps the edit and leaves the error notice showing.
    prompter_.chosen = {QStringLiteral("Cancel")};
    form_->but_ok->click();
    QCOMPARE(prompter_.choices.size(), 1);
    QVERIFY(prompter_.choices[0].startsWith(QStringLiteral("The pair has changes that are not saved.")));
    QCOMPARE(images().mainPicture.pixel(640, 0), put);
    QVERIFY(view_->notice->isVisible());
    // Discard lets red.bmp load: a picture 4 wide, a title without '*', and the notice hidden.
    prompter_.chosen = {QStringLiteral("Discard")};
    form_->but_ok->click();
    QCOMPARE(images().mainPicture.width(), std::int64_t{4});
    QCOMPARE(form_->windowTitle(), QStringLiteral("Hueloft - red.bmp"));
    QVERIFY(!view_->notice->isVisible());
    QVERIFY(prompter_.boxes.empty());
}

QTEST_MAIN(ViewDrawnTest)
#include "view_drawn_test.moc"
