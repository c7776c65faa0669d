// "Find on disc…": the region of the fields looked up in a disc chosen once,
// listed as `hueloft find` lists it; no control added to either window's face.
// "Write back…" puts the words at a listed place as region-replace does.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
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
#include "chd_builder.h"
#include "disc_builder.h"
#include "disc_lookup.h"
#include "frame_view_area.h"
#include "main_window.h"
#include "region_rows.h"
#include "sector_patch.h"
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
    void writesBackAsRegionReplaceDoes();
    void writesBackOnlyTheWordsFound();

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

namespace {

// region-replace's output line, or its failure.
std::string RegionReplace(const std::vector<std::string>& words) {
    std::vector<const char*> args = {"hueloft", "region-replace"};
    for (const std::string& w : words) args.push_back(w.c_str());
    std::ostringstream out, err;
    const int status = hueloft::RunBatch(static_cast<int>(args.size()), args.data(), out, err);
    return status == 0 ? out.str() : "failed: " + err.str();
}

}  // namespace

void DiscLookupTest::writesBackAsRegionReplaceDoes() {
    const Bytes file = hueloft::testing::Concat({Noise(2030, 1), words(500, 2, 10, 3), Noise(99, 2)});
    const auto image = hueloft::testing::BuildDisc(discDir_, "game", {{"DATA/TEX.BIN", file}});
    QVERIFY(!image.bin.empty());
    const Bytes bin = hueloft::testing::ReadBytes(image.bin);
    TForm1& form = *windows_.form;
    DiscLookup* lookup = DiscLookupOf(form);
    form.img_x->setText("500");
    form.img_y->setText("2");
    form.img_w->setText("10");
    form.img_h->setText("3");
    prompter_.answers = {QString::fromStdString(image.cue)};
    lookup->findAction->trigger();
    QVERIFY(lookup->hasPlace());
    QVERIFY(lookup->writeBackButton->isEnabled());
    QVERIFY(lookup->writeBackAction->isEnabled());

    // The words are edited after the find, as writing back is for; the
    // batch command reads the same words from a dump of them.
    const std::vector<hueloft::PixelWord> fresh = {0x7C00, 0x03E0, 0x001F, 0x8000, 0x1234, 0x4321, 0x7FFF, 0x0001,
                                                   0x0F0F, 0xF0F0};
    Bytes edited = dump_;
    for (int r = 0; r < 3; ++r) {
        hueloft::WriteRegionWords(windows_.document->images().mainPicture, windows_.document->images().statePicture, 500, 2 + r, fresh.data(), 10);
        for (int c = 0; c < 10; ++c) {
            edited[std::size_t(2 * ((2 + r) * kWidth + 500 + c))] = std::uint8_t(fresh[std::size_t(c)]);
            edited[std::size_t(2 * ((2 + r) * kWidth + 500 + c) + 1)] = std::uint8_t(fresh[std::size_t(c)] >> 8);
        }
    }
    hueloft::testing::WriteBytes(Native(path("edited.bin")), edited);
    const std::vector<std::string> replace = {image.cue, "--at", "DATA/TEX.BIN+0x7EE", "--bmp", Native(path("edited.bin")),
                                              "--x", "500", "--y", "2", "--w", "10", "--h", "3"};

    // Cancel, at the question or at the patch's file, writes nothing.
    for (const QString& answer : {QStringLiteral("Cancel"), QStringLiteral("Into a patch file\u2026")}) {
        prompter_.chosen = {answer};
        prompter_.answers = {std::nullopt};
        lookup->writeBackButton->click();
        QVERIFY(hueloft::testing::ReadBytes(image.bin) == bin);
        QVERIFY(!QFile::exists(QString::fromStdString(discDir_.file("game.ppf"))));
    }
    QCOMPARE(prompter_.choiceButtons.back(), (QStringList{"Cancel", "Into a patch file\u2026", "Into the disc image"}));
    QCOMPARE(prompter_.visits.back().dialog, QStringLiteral("patch_dialog"));
    QVERIFY(lookup->outcome->text().isEmpty());

    // Into the image: the bytes and the line of region-replace.
    prompter_.chosen = {QStringLiteral("Into the disc image")};
    lookup->writeBackAction->trigger();
    QVERIFY(prompter_.boxes.empty());
    const Bytes windowBin = hueloft::testing::ReadBytes(image.bin);
    QVERIFY(windowBin != bin);
    hueloft::testing::WriteBytes(image.bin, bin);
    const std::string line = RegionReplace(replace);
    QCOMPARE(lookup->outcome->text() + "\n", QString::fromStdString(line));
    QVERIFY(hueloft::testing::ReadBytes(image.bin) == windowBin);

    // Into a patch: the same patch as region-replace --ppf's, the image untouched.
    hueloft::testing::WriteBytes(image.bin, bin);
    prompter_.chosen = {QStringLiteral("Into a patch file\u2026")};
    prompter_.answers = {path("window.ppf")};
    lookup->writeBackButton->click();
    QVERIFY(hueloft::testing::ReadBytes(image.bin) == bin);
    std::vector<std::string> toPatch = replace;
    toPatch.insert(toPatch.end(), {"--ppf", Native(path("batch.ppf"))});
    QString batchLine = QString::fromStdString(RegionReplace(toPatch));
    batchLine.replace(path("batch.ppf"), path("window.ppf"));
    QCOMPARE(lookup->outcome->text() + "\n", batchLine);
    QVERIFY(batchLine.endsWith("; the image is unchanged\n"));
    QVERIFY(BytesOf(path("window.ppf")).size() > 0);
    QCOMPARE(BytesOf(path("window.ppf")), BytesOf(path("batch.ppf")));

    // An existing patch is asked about; no leaves it as it was.
    const QByteArray before = BytesOf(path("window.ppf"));
    prompter_.chosen = {QStringLiteral("Into a patch file\u2026")};
    prompter_.answers = {path("window.ppf")};
    prompter_.confirmations = {false};
    lookup->writeBackButton->click();
    QCOMPARE(prompter_.questions.back(), path("window.ppf") + " exists already.\nReplace it?");
    QCOMPARE(BytesOf(path("window.ppf")), before);

    // A CHD takes a patch only: in place is refused with its own line. It
    // is made of the disc that holds the edited words, for a find to list.
    hueloft::testing::WriteBytes(image.bin, windowBin);
    const std::string chd = discDir_.file("game.chd");
    hueloft::testing::NameBinByItsName(image.cue);
    QVERIFY(hueloft::testing::MakeChd(image.cue, chd, "none"));
    const QByteArray chdBytes = BytesOf(QString::fromStdString(chd));
    prompter_.answers = {QString::fromStdString(chd)};
    lookup->chooseAction->trigger();
    lookup->findAction->trigger();
    QVERIFY(lookup->hasPlace());
    prompter_.chosen = {QStringLiteral("Into the disc image")};
    lookup->writeBackButton->click();
    QCOMPARE(int(prompter_.boxes.size()), 1);
    QCOMPARE(prompter_.boxes[0].detail,
             QString::fromStdString(chd) + ": is a CHD image, which Hueloft does not change in place: make a patch with --ppf");
    QCOMPARE(lookup->outcome->text(), prompter_.boxes[0].detail);
    QCOMPARE(BytesOf(QString::fromStdString(chd)), chdBytes);
}

void DiscLookupTest::writesBackOnlyTheWordsFound() {
    const Bytes file = hueloft::testing::Concat({words(100, 4, 8, 2), Noise(50, 3), words(100, 4, 8, 2)});
    const auto image = hueloft::testing::BuildDisc(discDir_, "game", {{"DATA/TEX.BIN", file}});
    QVERIFY(!image.bin.empty());
    const Bytes bin = hueloft::testing::ReadBytes(image.bin);
    TForm1& form = *windows_.form;
    DiscLookup* lookup = DiscLookupOf(form);
    form.img_x->setText("100");
    form.img_y->setText("4");
    form.img_w->setText("8");
    form.img_h->setText("2");
    prompter_.answers = {QString::fromStdString(image.cue)};
    lookup->findAction->trigger();
    QVERIFY(lookup->hasPlace());

    // A right-click on the second line makes it the one written back, and
    // its menu offers "Write back…".
    QCOMPARE(lookup->places->blockCount(), 2);
    QTextCursor second(lookup->places->document()->findBlockByNumber(1));
    const QPoint at = lookup->places->cursorRect(second).center();
    QStringList offered;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                if (action->isEnabled()) offered << action->text();
            menu->close();
        }
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, lookup->places->viewport()->mapToGlobal(at));
    QApplication::sendEvent(lookup->places->viewport(), &click);
    QCOMPARE(lookup->places->textCursor().blockNumber(), 1);
    QVERIFY(offered.contains(QStringLiteral("Write back\u2026")));

    // Fields moved since the find: refused before any question.
    form.img_x->setText("101");
    lookup->writeBackButton->click();
    QCOMPARE(int(prompter_.boxes.size()), 1);
    QCOMPARE(prompter_.boxes[0].detail, QStringLiteral("The fields name the 8 x 2 words at 101, 4 now, and the places "
                                                       "were found for the 8 x 2 words at 100, 4: find again, then write back"));
    // Another pair loaded: refused too.
    form.img_x->setText("100");
    form.but_okClick();
    lookup->writeBackButton->click();
    QCOMPARE(int(prompter_.boxes.size()), 2);
    QVERIFY(prompter_.boxes[1].detail.startsWith("Another pair was loaded since the places were found"));
    QVERIFY(prompter_.choices.isEmpty());
    QVERIFY(hueloft::testing::ReadBytes(image.bin) == bin);

    // A line that names no place on the disc offers nothing to write back.
    form.img_x->setText("1000");
    lookup->findAction->trigger();
    QVERIFY(lookup->places->toPlainText().startsWith("not found"));
    QVERIFY(!lookup->hasPlace());
    QVERIFY(!lookup->writeBackButton->isEnabled());
    QVERIFY(!lookup->writeBackAction->isEnabled());
}

QTEST_MAIN(DiscLookupTest)
#include "disc_lookup_test.moc"
