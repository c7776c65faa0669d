/*
 * Checks PairDocument's bookkeeping with no window and no files. Each table row is a script of
 * named steps, and Run turns each name into one document call. After every step the test records
 * three flags as '*' or '-' and compares the resulting strings with the row. Loads and disk reads
 * hand in pictures built by Pictures, so values rather than files decide what differs. Two further
 * tests cover PlacedTim entries across undo and a load, and a document that has loaded nothing.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <QSignalSpy>
#include <QTest>

#include "pair_document.h"

// The document's rules, with no window: what counts as unsaved, where the
// pair goes by after a save, what a change on disk does, and undo across a
// save. Nothing is read or written; a "load" hands the document pictures.

Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// The two locations differ only in their paths, so a save to kOther is what moves the document's
// name to other.bmp in the table.
const hueloft::PairLocation kPair{"pair.bmp", "pair.bmp.dib", 1024};
const hueloft::PairLocation kOther{"other.bmp", "other.bmp.dib", 1024};

// Both pictures are 4 by 2 and every word holds value; a load uses 0 and the disk reader 0x5555,
// so a read from disk differs from what was loaded.
hueloft::Workspace Pictures(std::uint32_t value) {
    hueloft::Workspace read;
    read.mainPicture = hueloft::Image::Direct(4, 2);
    read.statePicture = hueloft::Image::Direct(4, 2);
    for (std::int64_t y = 0; y < 2; ++y)
        for (std::int64_t x = 0; x < 4; ++x)
            read.mainPicture.directRow(y)[x] = read.statePicture.directRow(y)[x] = value;
    return read;
}

// One command that changes a word, as the window records it.
void Edit(PairDocument& document, std::uint32_t value) {
    hueloft::Workspace& images = document.images();
    // The recorder watches both pictures, and aboutToWrite marks the 1 by 1 area at (1, 1) before
    // the word there is written; finish then yields the step that addStep keeps for undo.
    hueloft::StepRecorder recorder(images.mainPicture, images.statePicture);
    recorder.aboutToWrite({1, 1, 1, 1});
    images.mainPicture.directRow(1)[1] = value;
    document.addStep(recorder.finish("edit"));
}

// A command that writes a word as it was: no step, and nothing to save.
void WriteSame(PairDocument& document) {
    hueloft::Workspace& images = document.images();
    // The revisions are read before the write and handed to keepRevisions after it, so the
    // document can count the write as no change; the 'words written as they were' row expects '-'
    // after a lone 'same'.
    const std::uint64_t main = images.mainPicture.revision(), state = images.statePicture.revision();
    images.mainPicture.directRow(0)[0] = images.mainPicture.directRow(0)[0];
    document.keepRevisions(main, state);
}

// next starts at 1 and each 'edit' takes one more, so no edit writes the 0 a load put there, and
// an edit after an undo writes a word other than the one undone.
void Run(PairDocument& document, const std::string& step, std::uint32_t& next) {
    const auto reader = [](const hueloft::PairLocation&) { return Pictures(0x5555); };
    // Throws instead of returning pictures; the table expects the document to mark the change on
    // disk and keep its pictures.
    const auto unreadable = [](const hueloft::PairLocation&) -> hueloft::Workspace {
        throw std::runtime_error("caught while being written");
    };
    if (step == "load") document.takeLoaded(Pictures(0), kPair);
    else if (step == "edit") Edit(document, next++);
    else if (step == "same") WriteSame(document);
    else if (step == "undo") document.undo();
    else if (step == "redo") document.redo();
    else if (step == "save") document.recordSaved(kPair, 2);
    else if (step == "save other") document.recordSaved(kOther, 2);
    else if (step == "copy other") document.recordCopy(kOther);
    else if (step == "disk") document.filesChanged(reader);
    else if (step == "disk unreadable") document.filesChanged(unreadable);
    else QFAIL(("no step " + step).c_str());
}

// One character a step: '*' true, '-' false.
QString Flags(bool flag) { return flag ? QStringLiteral("*") : QStringLiteral("-"); }

}  // namespace

class PairDocumentTest : public QObject {
    Q_OBJECT

private slots:
    void rulesAfterEachStep_data();
    void rulesAfterEachStep();
    void undoTakesAPlacedTimBack();
    void nothingLoadedHasNothingToSave();
};

void PairDocumentTest::rulesAfterEachStep_data() {
    QTest::addColumn<std::vector<std::string>>("steps");
    // After each step: unsaved changes, words other than the files', changed on disk.
    QTest::addColumn<QString>("unsaved");
    QTest::addColumn<QString>("differs");
    QTest::addColumn<QString>("onDisk");
    QTest::addColumn<QString>("name");  // at the end

    using Steps = std::vector<std::string>;
    QTest::newRow("an edit, undone and made again")
        << Steps{"load", "edit", "undo", "redo"} << "-*-*" << "-*-*" << "----" << "pair.bmp";
    QTest::newRow("words written as they were")
        << Steps{"load", "same", "edit", "same"} << "--**" << "--**" << "----" << "pair.bmp";
    QTest::newRow("undo across a save")
        << Steps{"load", "edit", "save", "undo", "redo"} << "-*-*-" << "-*-*-" << "-----" << "pair.bmp";
    // Trace: the save records the state after the first edit, and undo leaves it ('*'); the new
    // edit drops the saved state from the redo path, so the final undo back to the loaded pictures
    // is still unsaved.
    QTest::newRow("a new step after undo leaves the saved state behind")
        << Steps{"load", "edit", "save", "undo", "edit", "undo"} << "-*-***" << "-*-***" << "------" << "pair.bmp";
    QTest::newRow("saved to other files, the pair goes by them")
        << Steps{"load", "edit", "save other", "undo", "redo"} << "-*-*-" << "-*-*-" << "-----" << "other.bmp";
    // recordCopy writes elsewhere without changing where the pair goes by, so the edit stays
    // unsaved and the name stays pair.bmp.
    QTest::newRow("a copy elsewhere saves nothing of the pair's")
        << Steps{"load", "edit", "copy other", "undo"} << "-**-" << "-**-" << "----" << "pair.bmp";
    QTest::newRow("a change on disk without edits is loaded")
        << Steps{"load", "disk", "edit", "undo"} << "--*-" << "--*-" << "----" << "pair.bmp";
    // With an edit pending, the disk's pictures are not taken, only marked ('--*'); without edits,
    // as in the row above, the disk step leaves every flag '-'.
    QTest::newRow("a change on disk with edits is marked")
        << Steps{"load", "edit", "disk"} << "-**" << "-**" << "--*" << "pair.bmp";
    QTest::newRow("an edit undone before the change on disk: loaded")
        << Steps{"load", "edit", "undo", "disk"} << "-*--" << "-*--" << "----" << "pair.bmp";
    QTest::newRow("a save over a change on disk ends the mark")
        << Steps{"load", "edit", "disk", "save"} << "-**-" << "-**-" << "--*-" << "pair.bmp";
    // An unreadable read leaves a mark and no unsaved change; the next read, readable and with no
    // edits, loads the pictures and clears the mark.
    QTest::newRow("a change on disk that cannot be read is marked")
        << Steps{"load", "disk unreadable", "disk"} << "---" << "---" << "-*-" << "pair.bmp";
}

void PairDocumentTest::rulesAfterEachStep() {
    QFETCH(std::vector<std::string>, steps);
    QFETCH(QString, unsaved);
    QFETCH(QString, differs);
    QFETCH(QString, onDisk);
    QFETCH(QString, name);

    PairDocument document;
    // The spy counts 'changed' signals so that each step can be required to emit at least one.
    QSignalSpy changed(&document, &PairDocument::changed);
    QString seenUnsaved, seenDiffers, seenOnDisk;
    std::uint32_t next = 1;
    for (const std::string& step : steps) {
        const int before = changed.count();
        Run(document, step, next);
        QVERIFY2(changed.count() > before, ("no \"changed\" after " + step).c_str());
        seenUnsaved += Flags(document.hasUnsavedChanges());
        seenDiffers += Flags(document.differsFromFiles());
        seenOnDisk += Flags(document.changedOnDisk());
    }
    QCOMPARE(seenUnsaved, unsaved);
    QCOMPARE(seenDiffers, differs);
    QCOMPARE(seenOnDisk, onDisk);
    QCOMPARE(document.name(), name);
}

// One undo after addPlacedTims and Edit leaves no placed entries, so those placed before the edit
// are undone with it, and redo brings them back.
void PairDocumentTest::undoTakesAPlacedTimBack() {
    PairDocument document;
    document.takeLoaded(Pictures(0), kPair);
    hueloft::PlacedTim tim;
    tim.path = "font.tim";
    tim.image = {0, 0, 2, 2};
    document.addPlacedTims({tim});
    Edit(document, 7);
    QCOMPARE(document.placedTims().size(), std::size_t{1});
    document.undo();
    QVERIFY(document.placedTims().empty());
    document.redo();
    QCOMPARE(document.placedTims().size(), std::size_t{1});
    // A load starts again with none.
    document.takeLoaded(Pictures(0), kPair);
    QVERIFY(document.placedTims().empty());
    // The load also empties the history.
    QVERIFY(!document.history().canUndo());
}

void PairDocumentTest::nothingLoadedHasNothingToSave() {
    PairDocument document;
    QVERIFY(!document.hasUnsavedChanges());
    QVERIFY(!document.files());
    QVERIFY(document.fileNames().isEmpty());
    QVERIFY(document.drawn().empty());
    // No files to have changed.
    QCOMPARE(document.filesChanged([](const hueloft::PairLocation&) { return Pictures(1); }),
             PairDocument::DiskChange::None);
    // filesChanged with nothing loaded reports None and still leaves files() empty.
    QVERIFY(!document.files());
}

QTEST_GUILESS_MAIN(PairDocumentTest)
#include "pair_document_test.moc"
