// The questions asked before the pair's changes or a file could be lost,
// driven through the main window as a user meets them: closing, "Save !" to
// other files or to files changed on disk, "OK" over unsaved changes; and
// what the titles, the error box and the status line then say.

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "file_dialogs.h"
#include "main_window.h"
#include "pair_files.h"
#include "pair_windows.h"
#include "pixel_codec.h"
#include "view_window.h"
#include "window_fixture.h"

using hueloft::Image;

namespace {

// Red follows x and green follows y through LevelToChannel, with blue always 0, so kBlue put
// anywhere differs from what was there.
Image PairMain() {
    using hueloft::LevelToChannel;
    return MakePicture(8, 4, [](int x, int y) { return Rgb(LevelToChannel(x * 3), LevelToChannel(y * 5), 0); });
}

// Odd columns are white and even ones black: the DIB's pixel (1, 0) is white, which the save to
// other files checks.
Image PairState() {
    return MakePicture(8, 4, [](int x, int) { return x % 2 ? hueloft::kWhite : hueloft::kBlack; });
}

const hueloft::Colour kBlue = Rgb(0, 0, 255);

}  // namespace

// Each slot runs on a pair opened by init; the ScriptedPrompter answers the window's dialogs from
// queued lists (answers for file dialogs, chosen for choice boxes, confirmations for yes/no
// questions) and records what was asked.
class PairQuestionsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void closingAsks_data();
    void closingAsks();
    void theMainWindowsTitleTellsTheFileAndItsChanges();
    void saveAsksBeforeReplacingOtherFiles();
    void saveAsksWhenTheFilesChangedOnDisk_data();
    void saveAsksWhenTheFilesChangedOnDisk();
    void aPutThatChangesNothingIsNoChange();
    void openingOverChangesOffersToSaveFirst();
    void theErrorBoxGivesTheReason();
    void enterInAPathFieldLoads();
    void theSaveDialogOpensOnTheKindOfThePair();

private:
    // A blue pixel put at (x, y) with "Put 15 bit".
    void putBlue(int x = 0, int y = 0);
    QString path(const QString& name) const { return windows_.path(name); }
    PairWindows windows_;
    ScriptedPrompter& prompter() { return windows_.prompter; }
    TForm1& form() { return *windows_.form; }
    const PairDocument& document() const { return *windows_.document; }
    hueloft::Workspace& images() { return windows_.document->images(); }
    const hueloft::EditHistory& history() const { return windows_.document->history(); }
};

void PairQuestionsTest::init() {
    // Opens the 8 by 4 pair and writes the 1 by 1 blue picture that putBlue queues; the window
    // must be exposed before clicks reach it.
    windows_.open(PairMain(), PairState(), QSize(500, 400));
    WritePicture(path("blue.bmp"), MakePicture(1, 1, [](int, int) { return kBlue; }));
    form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&form()));
}

void PairQuestionsTest::cleanup() {
    windows_.close();
}

void PairQuestionsTest::putBlue(int x, int y) {
    form().img_x->setText(QString::number(x));
    form().img_y->setText(QString::number(y));
    // Queues blue.bmp as the answer to the open dialog that 'Put 15 bit' shows, then clicks it at
    // the typed coordinates.
    prompter().answers.push_back(path("blue.bmp"));
    form().img_put15->click();
}

void PairQuestionsTest::closingAsks_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saved");
    // A failing save keeps the window open and saves nothing; 'closed without a button' answers
    // with a label no button has, which must count as neither Save nor Discard.
    QTest::newRow("Save") << "Save" << false << true << true;
    QTest::newRow("Save, failing") << "Save" << true << false << false;
    QTest::newRow("Discard") << "Discard" << false << true << false;
    QTest::newRow("Cancel") << "Cancel" << false << false << false;
    QTest::newRow("closed without a button") << "" << false << false << false;
}

void PairQuestionsTest::closingAsks() {
    QFETCH(QString, answer);
    QFETCH(bool, saveFails);
    QFETCH(bool, closes);
    QFETCH(bool, saved);
    // Nothing unsaved: the window closes without a word.
    QVERIFY(form().close());
    QVERIFY(prompter().choices.isEmpty());
    form().show();

    // putBlue leaves an unsaved change, and pair.bmp's bytes are taken so that a close that saves
    // nothing can be shown to leave the file as it was.
    putBlue(2, 1);
    const QByteArray before = BytesOf(path("pair.bmp"));
    if (saveFails) form().path_dib->clear();  // "Save" as "Save !" would: refused
    if (!answer.isEmpty()) prompter().chosen = {answer};
    else prompter().chosen = {QStringLiteral("no such button")};
    QCOMPARE(form().close(), closes);
    QCOMPARE(prompter().choices.size(), 1);
    // The question names the pair by its file name and offers the three buttons in this order.
    QVERIFY(prompter().choices[0].startsWith(QStringLiteral("pair.bmp has changes that are not saved.")));
    QCOMPARE(prompter().choiceButtons[0], (QStringList{"Cancel", "Discard", "Save"}));
    QCOMPARE(form().isVisible(), !closes);
    // Only the refused save shows an error box.
    QCOMPARE(prompter().boxes.size(), std::size_t(saveFails ? 1 : 0));
    prompter().boxes.clear();
    // A successful save writes kBlue at (2, 1), where putBlue(2, 1) put it.
    if (saved)
        QCOMPARE(ReadPicture(path("pair.bmp")).pixel(2, 1), kBlue);
    else
        QCOMPARE(BytesOf(path("pair.bmp")), before);
}

void PairQuestionsTest::theMainWindowsTitleTellsTheFileAndItsChanges() {
    QCOMPARE(form().windowTitle(), QStringLiteral("Hueloft - pair.bmp"));
    putBlue();
    // The '*' follows the title while the pair has unsaved changes.
    QCOMPARE(form().windowTitle(), QStringLiteral("Hueloft - pair.bmp*"));
    // Save as writes a copy: pair.bmp still lacks the change.
    prompter().answers = {path("copy.bmp")};
    form().but_saveas->click();
    QCOMPARE(ReadPicture(path("copy.bmp")).pixel(0, 0), kBlue);
    QCOMPARE(form().windowTitle(), QStringLiteral("Hueloft - pair.bmp*"));
    // Undo back to the loaded pictures removes the '*'; redo followed by a save then reaches the
    // same title by the other way.
    form().undo();
    QCOMPARE(form().windowTitle(), QStringLiteral("Hueloft - pair.bmp"));
    form().redo();
    form().but_save->click();
    QCOMPARE(form().windowTitle(), QStringLiteral("Hueloft - pair.bmp"));
    QCOMPARE(windows_.view->notice->text(), QStringLiteral("Saved pair.bmp and pair.bmp.dib"));
    // A window that has loaded nothing keeps the title it always had.
    PairDocument nothing;
    TForm1 fresh(nothing);
    QCOMPARE(fresh.windowTitle(), QStringLiteral("Hueloft"));
}

void PairQuestionsTest::saveAsksBeforeReplacingOtherFiles() {
    putBlue();
    // Another name typed into BMP: without "OK"; a file of that name exists.
    WritePicture(path("other.bmp"), MakePicture(2, 2, [](int, int) { return Rgb(0, 255, 0); }));
    const QByteArray other = BytesOf(path("other.bmp"));
    form().path_bmp->setText(path("other.bmp"));
    form().path_dib->setText(path("other.bmp.dib"));
    // The first question is answered no: neither file is written and the change stays unsaved.
    prompter().confirmations = {false};
    form().but_save->click();
    QCOMPARE(prompter().questions.size(), 1);
    // Named, alone: other.bmp.dib does not exist.
    QCOMPARE(prompter().questions[0],
             QStringLiteral("%1 exists and is not the pair that was loaded.\nReplace it?").arg(path("other.bmp")));
    QCOMPARE(BytesOf(path("other.bmp")), other);
    QVERIFY(!QFileInfo::exists(path("other.bmp.dib")));
    QCOMPARE(form().windowTitle(), QStringLiteral("Hueloft - pair.bmp*"));

    // Answered yes, both files are written from the pair: the blue put at (0, 0) and PairState's
    // white column at x = 1.
    prompter().confirmations = {true};
    form().but_save->click();
    QCOMPARE(prompter().questions.size(), 2);
    QCOMPARE(ReadPicture(path("other.bmp")).pixel(0, 0), kBlue);
    QCOMPARE(ReadPicture(path("other.bmp.dib")).pixel(1, 0), hueloft::kWhite);
    // The pair goes by the files it was saved to now.
    QCOMPARE(form().windowTitle(), QStringLiteral("Hueloft - other.bmp"));
    QCOMPARE(windows_.view->windowTitle(), QStringLiteral("Hueloft view - other.bmp"));
    // Saved there again, or to names that do not exist: no question.
    putBlue(1, 1);
    form().but_save->click();
    form().path_bmp->setText(path("new.bmp"));
    form().path_dib->setText(path("new.bmp.dib"));
    form().but_save->click();
    // The count is still 2: neither the save to other.bmp, now the pair's own files, nor the save
    // to new names asked again.
    QCOMPARE(prompter().questions.size(), 2);
    QVERIFY(QFileInfo::exists(path("new.bmp.dib")));
    QVERIFY(prompter().boxes.empty());
}

void PairQuestionsTest::saveAsksWhenTheFilesChangedOnDisk_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("Overwrite") << "Overwrite";
    QTest::newRow("Reload") << "Reload";
    QTest::newRow("Cancel") << "Cancel";
}

void PairQuestionsTest::saveAsksWhenTheFilesChangedOnDisk() {
    QFETCH(QString, answer);
    putBlue();
    // Another program writes the main picture; the window hears of it.
    const Image outside = MakePicture(8, 4, [](int, int) { return Rgb(255, 0, 0); });
    WritePicture(path("pair.bmp"), outside);
    // The change arrives while an edit is pending, so the document only marks it and the in-memory
    // pixel (0, 0) stays blue.
    form().pairFileChanged();
    QVERIFY(document().changedOnDisk());

    prompter().chosen = {answer};
    form().but_save->click();
    QCOMPARE(prompter().choices.size(), 1);
    QCOMPARE(prompter().choiceButtons[0], (QStringList{"Cancel", "Overwrite", "Reload"}));
    QVERIFY(prompter().choices[0].contains(path("pair.bmp")));
    const Image onDisk = ReadPicture(path("pair.bmp"));
    // Overwrite writes the in-memory picture over the outside one (blue at (0, 0), the pair's own
    // pixel at (1, 0)) and ends the mark; any other answer leaves the outside red picture on disk.
    if (answer == "Overwrite") {
        QCOMPARE(onDisk.pixel(0, 0), kBlue);
        QCOMPARE(onDisk.pixel(1, 0), images().mainPicture.pixel(1, 0));
        QVERIFY(!document().changedOnDisk());
    } else {
        QVERIFY(SamePixels(onDisk, outside));
    }
    // Reload takes the outside picture, empties the history and drops the '*'; Cancel keeps the
    // blue edit.
    if (answer == "Reload") {
        QVERIFY(SamePixels(images().mainPicture, outside));
        QVERIFY(!history().canUndo());
        QCOMPARE(form().windowTitle(), QStringLiteral("Hueloft - pair.bmp"));
    }
    if (answer == "Cancel") QCOMPARE(images().mainPicture.pixel(0, 0), kBlue);
    QVERIFY(prompter().boxes.empty());
}

void PairQuestionsTest::aPutThatChangesNothingIsNoChange() {
    // The pixel at (3, 2) put back as it is: no step, no mark.
    WritePicture(path("same.bmp"), MakePicture(1, 1, [](int, int) { return PairMain().pixel(3, 2); }));
    form().img_x->setText("3");
    form().img_y->setText("2");
    prompter().answers = {path("same.bmp")};
    form().img_put15->click();
    QVERIFY(!history().canUndo());
    QVERIFY(!document().hasUnsavedChanges());
    QCOMPARE(form().windowTitle(), QStringLiteral("Hueloft - pair.bmp"));
    // After a change, the same again keeps the mark and adds no step.
    putBlue(3, 2);
    prompter().answers = {path("blue.bmp")};
    form().img_put15->click();
    QVERIFY(document().hasUnsavedChanges());
    // A single undo empties the history, which shows that the second blue put added no step, and
    // it returns to the saved state.
    form().undo();
    QVERIFY(!history().canUndo());
    QVERIFY(!document().hasUnsavedChanges());
}

void PairQuestionsTest::openingOverChangesOffersToSaveFirst() {
    WritePicture(path("next.bmp"), MakePicture(3, 3, [](int, int) { return Rgb(255, 255, 0); }));
    WritePicture(path("next.bmp.dib"), MakePicture(3, 3, [](int, int) { return hueloft::kBlack; }));
    // The change is on pair.bmp at (4, 3); 'Save first' must write it there before next.bmp, 3 by
    // 3, is opened.
    putBlue(4, 3);
    prompter().chosen = {"Save first"};
    form().openPair(path("next.bmp"), path("next.bmp.dib"));
    QCOMPARE(prompter().choiceButtons.at(0), (QStringList{"Cancel", "Discard", "Save first"}));
    QCOMPARE(ReadPicture(path("pair.bmp")).pixel(4, 3), kBlue);
    // Width 3 is next.bmp's, against the 8 of the first pair.
    QCOMPARE(images().mainPicture.width(), std::int64_t{3});
    QCOMPARE(form().windowTitle(), QStringLiteral("Hueloft - next.bmp"));
    // The changes go to the files the pair came from, whatever the fields
    // name by now; a save that fails opens nothing.
    putBlue(1, 1);
    form().path_bmp->setText(path("pair.bmp"));
    form().path_dib->setText(path("pair.bmp.dib"));
    // next.bmp.dib, a source of the pair now loaded, becomes a folder so that the save to it
    // fails.
    QVERIFY(QFile::remove(path("next.bmp.dib")));
    QVERIFY(QDir().mkdir(path("next.bmp.dib")));  // no file can replace a folder
    const QByteArray named = BytesOf(path("pair.bmp"));
    prompter().chosen = {"Save first"};
    form().openPair(path("pair.bmp"), path("pair.bmp.dib"));
    // The failed save shows one error box, pair.bmp named in the fields keeps its bytes, and the
    // pair stays next.bmp's 3 by 3 pictures with the blue put at (1, 1).
    QCOMPARE(prompter().boxes.size(), std::size_t{1});
    prompter().boxes.clear();
    QCOMPARE(BytesOf(path("pair.bmp")), named);
    QCOMPARE(images().mainPicture.width(), std::int64_t{3});
    QCOMPARE(images().mainPicture.pixel(1, 1), kBlue);
}

void PairQuestionsTest::theErrorBoxGivesTheReason() {
    struct Case {
        QString bmp, dib;
        QPushButton* button;
        QString detail;
    };
    // The first two cases leave the DIB field empty for Save and for OK; the third names files
    // that do not exist, and the reason must begin with the missing BMP's path.
    const Case cases[] = {
        {path("pair.bmp"), QString(), form().but_save,
         QStringLiteral("The DIB: field is empty: it names the state picture's file (the BMP's name with .dib "
                        "appended)")},
        {path("pair.bmp"), QString(), form().but_ok,
         QStringLiteral("The DIB: field is empty: it names the state picture's file (the BMP's name with .dib "
                        "appended)")},
        {path("missing.bmp"), path("missing.bmp.dib"), form().but_ok, path("missing.bmp")},
    };
    for (const Case& c : cases) {
        form().path_bmp->setText(c.bmp);
        form().path_dib->setText(c.dib);
        c.button->click();
        QCOMPARE(prompter().boxes.size(), std::size_t{1});
        // The specified words first, the reason under them.
        QCOMPARE(prompter().boxes[0].text, QStringLiteral("Error occured!"));
        QVERIFY2(prompter().boxes[0].detail.startsWith(c.detail), qPrintable(prompter().boxes[0].detail));
        prompter().boxes.clear();
    }
}

void PairQuestionsTest::enterInAPathFieldLoads() {
    WritePicture(path("next.bmp"), MakePicture(3, 3, [](int, int) { return Rgb(255, 255, 0); }));
    WritePicture(path("next.bmp.dib"), MakePicture(3, 3, [](int, int) { return hueloft::kBlack; }));
    // Return in the BMP field loads next.bmp (width 3); in the DIB field, with the fields naming
    // pair.bmp again, it loads the 8-wide pair back.
    for (QLineEdit* field : {form().path_bmp, form().path_dib}) {
        form().path_bmp->setText(field == form().path_bmp ? path("next.bmp") : path("pair.bmp"));
        form().path_dib->setText(field == form().path_bmp ? path("next.bmp.dib") : path("pair.bmp.dib"));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(images().mainPicture.width(), std::int64_t{field == form().path_bmp ? 3 : 8});
    }
    QVERIFY(prompter().boxes.empty());
}

void PairQuestionsTest::theSaveDialogOpensOnTheKindOfThePair() {
    // A frame buffer file loaded: "Save as" opens on frame buffers.
    hueloft::SavePicturePair(images(), hueloft::PairAt(Native(path("pair.pvv")), 8));
    form().setFrameBufferWidth(8);
    form().path_bmp->setText(path("pair.pvv"));
    QTest::keyClick(form().path_bmp, Qt::Key_Return);
    // std::nullopt cancels the dialog; only the filter it opened with is checked.
    prompter().answers = {std::nullopt};
    form().but_saveas->click();
    QCOMPARE(prompter().visits.back().filter, QStringLiteral("Frame buffers (*.pvv;*.bin;*.raw)"));
    // After a PNG was chosen to put, the open dialog opens on PNG images.
    WritePicture(path("blue.png"), MakePicture(1, 1, [](int, int) { return kBlue; }));
    // The first put takes blue.png; the second dialog is cancelled, and its filter is the one
    // checked.
    prompter().answers = {path("blue.png"), std::nullopt};
    form().img_put15->click();
    form().img_put15->click();
    QCOMPARE(prompter().visits.back().filter, QStringLiteral("PNG images (*.png)"));
    QVERIFY(prompter().boxes.empty());
}

QTEST_MAIN(PairQuestionsTest)
#include "pair_questions_test.moc"
