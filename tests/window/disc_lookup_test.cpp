// "Find on disc…": the region of the fields looked up in a disc chosen once,
// listed as `hueloft find` lists it; no control added to either window's face.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>

#include <random>

#include <sstream>

#include "batch.h"
#include "disc_builder.h"
#include "disc_lookup.h"
#include "frame_view_area.h"
#include "main_window.h"
#include "test_files.h"
#include "view_window.h"
#include "window_fixture.h"
#include "window_start.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using hueloft::testing::Noise;
constexpr int kWidth = 1024, kHeight = 8;

}  // namespace

class DiscLookupTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void findsTheRegionOnADiscChosenOnce();
    void entriesAreInTheRightClickMenusOnly();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    // The dump's w x h words at (x, y), row after row.
    Bytes words(int x, int y, int w, int h) const {
        Bytes out;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < 2 * w; ++c) out.push_back(dump_[std::size_t(2 * ((y + r) * kWidth + x) + c)]);
        return out;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    hueloft::testing::TempDir discDir_;
    ScriptedPrompter prompter_;
    OpenWindows windows_;
    Bytes dump_;
};

void DiscLookupTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    prompter_ = ScriptedPrompter{};
    dump_ = Noise(2 * kWidth * kHeight, 7);
    hueloft::testing::WriteBytes(Native(path("vram.bin")), dump_);
    windows_ = ShowWindows(WindowStart{true, QString(), kWidth});
    windows_.form->setPrompter(prompter_);
    windows_.form->path_bmp->setText(path("vram.bin"));
    windows_.form->but_okClick();
    QVERIFY(prompter_.boxes.empty());
}

void DiscLookupTest::cleanup() {
    windows_ = OpenWindows{};
    dir_.reset();
}

void DiscLookupTest::findsTheRegionOnADiscChosenOnce() {
    // The region's rows cross the file's first sector; the palette line
    // lies further on.
    const Bytes file = [&] {
        Bytes f = Noise(2030, 1);
        for (const Bytes& part : {words(500, 2, 10, 3), Noise(99, 2), words(16, 7, 16, 1)})
            f.insert(f.end(), part.begin(), part.end());
        return f;
    }();
    const auto image = hueloft::testing::BuildDisc(discDir_, "game", {{"DATA/TEX.BIN", file}});
    QVERIFY(!image.bin.empty());
    const QString cue = QString::fromStdString(image.cue);

    TForm1& form = *windows_.form;
    DiscLookup* lookup = DiscLookupOf(form);
    QVERIFY(lookup);
    form.img_x->setText("500");
    form.img_y->setText("2");
    form.img_w->setText("10");
    form.img_h->setText("3");
    prompter_.answers = {cue};
    lookup->findAction->trigger();
    QCOMPARE(int(prompter_.visits.size()), 1);
    QCOMPARE(prompter_.visits[0].dialog, QStringLiteral("disc_dialog"));
    QVERIFY(lookup->isVisible());
    // The same lines as the batch command's.
    const std::string bmp = Native(path("vram.bin"));
    const char* args[] = {"hueloft", "find", "--bmp", bmp.c_str(), "--x", "500", "--y", "2", "--w", "10", "--h", "3",
                          image.cue.c_str()};
    std::ostringstream out, err;
    QCOMPARE(hueloft::RunBatch(13, args, out, err), 0);
    // The same lines as the batch command's, the disc named once above them.
    QString printed = QString::fromStdString(out.str());
    printed.replace(cue + ": ", QString());
    QCOMPARE(lookup->places->toPlainText() + "\n", printed);
    QVERIFY(lookup->places->toPlainText().startsWith("DATA/TEX.BIN + 0x000007EE (image 0x"));
    QVERIFY(!lookup->places->toPlainText().contains(cue));
    QVERIFY(lookup->discLabel->text().contains("the 10 x 3 words at 500, 2 on " + cue));
    // Each place reads whole at the window's size: long lines wrap.
    QCOMPARE(lookup->places->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(lookup->places->horizontalScrollBar()->maximum(), 0);

    // The disc is remembered: the palette line (16 words in mode 15 and 4,
    // 256 in mode 8) is looked up without asking again.
    form.pal_x->setText("16");
    form.pal_y->setText("7");
    lookup->findPaletteAction->trigger();
    QCOMPARE(int(prompter_.visits.size()), 1);
    QVERIFY(lookup->places->toPlainText().endsWith(": a row of 16 words"));
    windows_.view->modeBox->setCurrentIndex(1);  // 8 bit
    lookup->findPaletteAction->trigger();
    QVERIFY(lookup->places->toPlainText().startsWith("not found: no file searched holds the palette line's 256 words"));

    // "Choose disc…" asks again; a region past the pair's edge is refused in the error box.
    prompter_.answers = {std::nullopt};
    lookup->chooseAction->trigger();
    QCOMPARE(int(prompter_.visits.size()), 2);
    QCOMPARE(lookup->disc(), cue);
    form.img_x->setText("1020");
    lookup->findAction->trigger();
    QCOMPARE(int(prompter_.boxes.size()), 1);
    QVERIFY(prompter_.boxes[0].detail.contains("reach past the pair's edges"));
}

void DiscLookupTest::entriesAreInTheRightClickMenusOnly() {
    TForm1& form = *windows_.form;
    DiscLookup* lookup = DiscLookupOf(form);
    QVERIFY(lookup);
    QVERIFY(!lookup->isVisible());
    for (QWidget* window : {static_cast<QWidget*>(&form), static_cast<QWidget*>(windows_.view.get())}) {
        QCOMPARE(window->contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(window->actions().contains(lookup->findAction));
        QVERIFY(window->actions().contains(lookup->findPaletteAction));
    }
    QCOMPARE(lookup->findAction->text(), QStringLiteral("Find on disc\u2026"));
    QCOMPARE(lookup->findAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    // A right-click on the picture keeps setting the palette line alone.
    QCOMPARE(windows_.view->area->contextMenuPolicy(), Qt::PreventContextMenu);
    // Ctrl+F in the view opens the lookup (after the disc is asked for).
    prompter_.answers = {std::nullopt};
    QVERIFY(QTest::qWaitForWindowActive(windows_.view.get()));
    QTest::keyClick(windows_.view.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(int(prompter_.visits.size()), 1);
}

QTEST_MAIN(DiscLookupTest)
#include "disc_lookup_test.moc"
