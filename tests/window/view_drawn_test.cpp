// The view's "Drawn" overlay, "Textures..." list and "Which palette?" over a
// savestate whose RAM holds a drawn frame (tests/support/drawn_frame.h).

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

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

void WriteFile(const QString& name, const hueloft::testing::Bytes& bytes) {
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

QString ModeText(ViewMode mode) {
    return mode == ViewMode::Index4 ? QStringLiteral("4 bit") : mode == ViewMode::Index8 ? QStringLiteral("8 bit")
                                                                                         : QStringLiteral("15 bit");
}

QStringList ActionTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) texts << action->text();
    return texts;
}

}  // namespace

class ViewDrawnTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void overlayOnlyForAStateWithLists();
    void statusNamesTheTextureUnderThePointer();
    void clickSelectsTheTexture_data();
    void clickSelectsTheTexture();
    void severalPalettesAreOfferedAndTabCyclesThem();
    void panelRowSelectsItsTexture();
    void whichPaletteListsTheLinesUsedInsideTheRegion();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    void load(const QString& file) {
        form_->path_bmp->setText(file);
        form_->path_dib->setText(QString());
        form_->but_ok->click();
        QVERIFY(prompter_.boxes.empty());
    }
    // Clicks position (x, y) in the current mode, brought into sight first.
    void clickPosition(int x, int y) {
        FrameViewArea* area = view_->area;
        area->revealPositions(x, y, 1, 1);
        const int perWord = hueloft::StepOf(area->mode()).viewPixels;
        const QPoint at = area->viewportPointOf(QPoint(x * perWord, y)) + QPoint(area->zoom() / 2, area->zoom() / 2);
        QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, at);
    }
    QStringList regionFields() const {
        return {form_->img_x->text(), form_->img_y->text(), form_->img_w->text(), form_->img_h->text()};
    }
    QStringList paletteFields() const { return {form_->pal_x->text(), form_->pal_y->text()}; }

    std::unique_ptr<QTemporaryDir> dir_;
    ScriptedPrompter prompter_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<ViewWindow> view_;
    const hueloft::testing::Bytes vram_ = hueloft::testing::WordBytes(512 * 1024, 33);
};

void ViewDrawnTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    const DrawnFrame frame;
    WriteFile(path("drawn.000"), hueloft::testing::StateKinds()[0].build(vram_, frame.ram.bytes).file);
    form_ = std::make_unique<TForm1>();
    form_->setPrompter(prompter_);
    view_ = std::make_unique<ViewWindow>(*form_);
    view_->resize(900, 600);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
}

void ViewDrawnTest::cleanup() {
    QCOMPARE(prompter_.unanswered, 0);
    view_.reset();
    form_.reset();
    dir_.reset();
}

void ViewDrawnTest::overlayOnlyForAStateWithLists() {

    const QString noLists = QStringLiteral(" holds no drawing list: only a savestate holds the console's memory");
    auto offered = [&] {
        return view_->drawnBox->isEnabled() && view_->texturesButton->isEnabled() && view_->area->drawn() != nullptr;
    };
    view_->drawnBox->setChecked(true);
    // A picture pair: nothing to offer, and the controls say why.
    WritePicture(path("pair.bmp"), MakePicture(64, 8, [](int x, int) { return Rgb(8 * x, 0, 0); }));
    WritePicture(path("pair.bmp.dib"), MakePicture(64, 8, [](int, int) { return hueloft::kBlack; }));
    form_->path_bmp->setText(path("pair.bmp"));
    form_->path_dib->setText(path("pair.bmp.dib"));
    form_->but_ok->click();
    QVERIFY(!offered());
    QVERIFY(!view_->whichPaletteButton->isEnabled());
    QCOMPARE(view_->drawnBox->toolTip(), QStringLiteral("pair.bmp") + noLists);
    QCOMPARE(view_->texturesButton->toolTip(), QStringLiteral("pair.bmp") + noLists);

    // The state's lists are read by the time "OK" is done: nothing waits for events.
    load(path("drawn.000"));
    QVERIFY(offered());
    QCOMPARE(view_->drawn().textures().size(), std::size_t{4});
    QCOMPARE(view_->area->drawn(), &view_->drawn());
    // Unticked: the overlay goes, the control stays.
    view_->drawnBox->setChecked(false);
    QVERIFY(view_->drawnBox->isEnabled());
    QVERIFY(!view_->area->drawn());
    view_->drawnBox->setChecked(true);

    // An edit of the frame buffer leaves the lists as they were; a reload reads them again.
    form_->img_x->setText("640");
    WritePicture(path("red.bmp"), MakePicture(4, 4, [](int, int) { return Rgb(255, 0, 0); }));
    prompter_.answers = {path("red.bmp")};
    form_->img_put15->click();
    QVERIFY(offered());
    form_->reloadPair();
    QVERIFY(offered());
    QCOMPARE(view_->drawn().textures().size(), std::size_t{4});
    // The file now holds a state whose RAM holds no list: Reload reads that.
    WriteFile(path("drawn.000"), hueloft::testing::StateKinds()[0].build(vram_, {}).file);
    form_->reloadPair();
    QVERIFY(!offered());
    QVERIFY(view_->drawn().textures().empty());
    QCOMPARE(view_->drawnBox->toolTip(), QStringLiteral("drawn.000 (PCSX-Reloaded state)") + noLists);

    // Another state with lists, and one without.
    const DrawnFrame frame;
    WriteFile(path("other.000"), hueloft::testing::StateKinds()[0].build(vram_, frame.ram.bytes).file);
    load(path("other.000"));
    QVERIFY(offered());
    WriteFile(path("plain.000"), hueloft::testing::StateKinds()[0].build(vram_, {}).file);
    load(path("plain.000"));
    QVERIFY(!offered());
    QCOMPARE(view_->drawnBox->toolTip(), QStringLiteral("plain.000 (PCSX-Reloaded state)") + noLists);
}

void ViewDrawnTest::statusNamesTheTextureUnderThePointer() {
    load(path("drawn.000"));
    FrameViewArea* area = view_->area;
    area->revealPositions(650, 30, 1, 1);
    const QPoint at = area->viewportPointOf(QPoint(650, 30));
    auto statusAt = [&] {
        QTest::mouseMove(area->viewport(), at + QPoint(0, 1));
        QTest::mouseMove(area->viewport(), at);
        return view_->status->text();
    };
    const QString quad = QStringLiteral("texture 4-bit page (640, 0) palettes (0, 490), (0, 491), 3 primitives");
    QVERIFY(!statusAt().contains(QStringLiteral("texture")));
    view_->drawnBox->setChecked(true);
    QVERIFY2(statusAt().endsWith(quad), qPrintable(view_->status->text()));
}

void ViewDrawnTest::clickSelectsTheTexture_data() {
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("region");
    QTest::addColumn<bool>("usePalette");
    QTest::addColumn<QStringList>("palette");
    QTest::addColumn<int>("viewPixelsPerWord");
    QTest::newRow("8-bit rectangle") << QPoint(523, 260) << int(ViewMode::Index8)
                                     << QStringList{"520", "256", "8", "16"} << true << QStringList{"16", "491"} << 2;
    // Inside the quad, the smaller texture wins.
    QTest::newRow("4-bit sprite") << QPoint(643, 9) << int(ViewMode::Index4) << QStringList{"642", "8", "2", "8"}
                                  << true << QStringList{"32", "492"} << 4;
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
    form_->ch_color->setChecked(!usePalette);
    clickPosition(position.x(), position.y());
    QCOMPARE(regionFields(), region);
    QCOMPARE(view_->modeBox->currentText(), ModeText(ViewMode(mode)));
    QCOMPARE(form_->ch_color->isChecked(), usePalette);
    QCOMPARE(paletteFields(), palette);
    QVERIFY(!view_->paletteMenu->isVisible());

    // The get of that depth cuts the texture at once.
    QPushButton* get = ViewMode(mode) == ViewMode::Index4   ? form_->img_get4
                       : ViewMode(mode) == ViewMode::Index8 ? form_->img_get8
                                                            : form_->img_get15;
    prompter_.answers = {path("texture.png")};
    get->click();
    QVERIFY(prompter_.boxes.empty());
    QCOMPARE(Images.scratch.width(), std::int64_t{region[2].toInt() * viewPixelsPerWord});
    QCOMPARE(Images.scratch.height(), std::int64_t{region[3].toInt()});

    // Without the overlay, a click selects nothing.
    view_->drawnBox->setChecked(false);
    form_->img_x->setText("0");
    clickPosition(position.x(), position.y());
    QCOMPARE(form_->img_x->text(), QStringLiteral("0"));
}

void ViewDrawnTest::severalPalettesAreOfferedAndTabCyclesThem() {
    load(path("drawn.000"));
    view_->drawnBox->setChecked(true);
    clickPosition(650, 30);
    QMenu* menu = view_->paletteMenu;
    QVERIFY(menu->isVisible());
    QCOMPARE(ActionTexts(*menu),
             (QStringList{"Palette 0, 490: 2 primitives", "Palette 0, 491: 1 primitive"}));
    // Nothing written before a line is picked.
    QCOMPARE(regionFields(), (QStringList{"0", "0", "1", "1"}));
    menu->actions().at(1)->trigger();
    menu->hide();
    QCOMPARE(regionFields(), (QStringList{"640", "0", "16", "64"}));
    QCOMPARE(paletteFields(), (QStringList{"0", "491"}));
    QVERIFY(form_->ch_color->isChecked());
    QCOMPARE(view_->modeBox->currentText(), QStringLiteral("4 bit"));

    // Tab and Shift+Tab step through the lines, round.
    view_->area->setFocus();
    const struct {
        Qt::Key key;
        const char* y;
    } steps[] = {{Qt::Key_Tab, "490"}, {Qt::Key_Tab, "491"}, {Qt::Key_Backtab, "490"}};
    for (const auto& step : steps) {
        QTest::keyClick(view_->area, step.key);
        QCOMPARE(paletteFields(), (QStringList{"0", step.y}));
        QVERIFY(view_->area->hasFocus());
    }
    // Once the fields show something else, Tab is Tab again.
    form_->img_x->setText("600");
    QTest::keyClick(view_->area, Qt::Key_Tab);
    QCOMPARE(paletteFields(), (QStringList{"0", "490"}));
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
    QCOMPARE(list->topLevelItemCount(), 5);
    for (int i = 0; i < 5; ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        QCOMPARE((QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}), rows[i]);
        QVERIFY(!item->icon(0).isNull());
    }
    // The 15-bit thumbnail shows the words themselves: 8 x 4 scaled to 64 x 32.
    const QImage thumb = list->topLevelItem(4)->icon(0).pixmap(TexturePanel::kThumbnail).toImage();
    QCOMPARE(thumb.size(), QSize(64, 32));
    const hueloft::Colour first = Images.mainPicture.pixel(768, 0);
    QCOMPARE(thumb.pixel(0, 0) & 0xFFFFFF, (first & 0xFF) << 16 | (first & 0xFF00) | (first >> 16 & 0xFF));

    QTreeWidgetItem* second = list->topLevelItem(1);
    list->scrollToItem(second);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(second).center());
    QCOMPARE(regionFields(), (QStringList{"640", "0", "16", "64"}));
    QCOMPARE(paletteFields(), (QStringList{"0", "491"}));
    QVERIFY(form_->ch_color->isChecked());
    QCOMPARE(view_->modeBox->currentText(), QStringLiteral("4 bit"));
    panel.hide();
}

void ViewDrawnTest::whichPaletteListsTheLinesUsedInsideTheRegion() {
    load(path("drawn.000"));
    QPushButton* which = view_->whichPaletteButton;
    view_->modeBox->setCurrentIndex(view_->modeBox->findText(QStringLiteral("15 bit")));
    QVERIFY(!which->isEnabled());
    view_->modeBox->setCurrentIndex(view_->modeBox->findText(QStringLiteral("4 bit")));
    QVERIFY(which->isEnabled());
    // A region typed by hand over the quad's left and the sprite.
    const QStringList region{"640", "0", "4", "16"};
    QLineEdit* const fields[] = {form_->img_x, form_->img_y, form_->img_w, form_->img_h};
    for (int i = 0; i < 4; ++i) fields[i]->setText(region[i]);
    which->click();
    QMenu* menu = view_->paletteMenu;
    QVERIFY(menu->isVisible());
    QCOMPARE(ActionTexts(*menu), (QStringList{"Palette 0, 490: 2 primitives", "Palette 0, 491: 1 primitive",
                                              "Palette 32, 492: 1 primitive"}));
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

QTEST_MAIN(ViewDrawnTest)
#include "view_drawn_test.moc"
