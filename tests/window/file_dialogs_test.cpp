/*
 * Exercises BitmapFileDialog in two ways: with a scripted prompter that answers each visit from a
 * queued list and records the folder and name each visit opened on, and through the real modal
 * path, where zero-delay timers act on the dialog's child widgets once its event loop runs. The
 * scripted cases check the dialog's settings and filter lists, and which file name, folder and
 * filter it restores between visits. The modal cases type into the name field, step through the
 * type list with keys and read back the accepted name. sys/stat.h is needed for mkfifo, which
 * makes a named pipe to show that file types come from names alone.
 */
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTreeView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "file_dialogs.h"
#include "window_fixture.h"

using Purpose = BitmapFileDialog::Purpose;

// Each private slot is one QtTest case; settings_data supplies the rows that settings runs once
// each.
class FileDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void settings_data();
    void settings();
    void bitmapFilterMatchesBmpAndDib();
    void opensOnItsCurrentFileName();
    void cancelKeepsTheFileName();
    void firstFilterChosenAgainOnOpening();
    void saveDialogCompletesTheSuffix();
    void saveSuffixFollowsTheChosenType();
    void typesComeFromNamesOnly();
    void completionListClosesWithTheDialog();
    void cancelForgetsWhatWasTyped();
    void saveRefusesAMissingFolder();
    void opensLargeEnoughAndOnTheChosenFile();
};

namespace {

// Shows the real dialog modally, as the program does, and keeps the dialog's
// own messages instead of showing them.
class RealDialogPrompter final : public Prompter {
public:
    // Text of every error and notice box the dialog raises, in order, kept instead of being shown.
    QStringList notices;
    // Hands the real QFileDialog to ModalPrompter so the dialog runs its own modal loop.
    std::optional<QString> chooseFile(QFileDialog& dialog) override { return modal_.chooseFile(dialog); }
    void showError(QMessageBox& box) override { notices << box.text(); }
    void showNotice(QMessageBox& box) override { notices << box.text(); }
    // Any confirmation is declined and any choice answered with an empty string; these boxes are
    // never shown.
    bool confirm(QMessageBox&) override { return false; }
    QString choose(QMessageBox&) override { return QString(); }

private:
    ModalPrompter modal_;
};

// Creates or truncates path and writes content; a failed open fails the current case through
// QVERIFY, which returns from this void helper only, so the caller keeps running.
void Touch(const QString& path, const QByteArray& content = {}) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Finds the file name line edit by the object name the non-native QFileDialog gives it; the result
// is null if there is none.
QLineEdit* NameField(QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

}  // namespace

// Enum values travel as int columns, so QFETCH needs no metatype for them; the open row lists one
// filter more than the save row, the recipes entry.
void FileDialogsTest::settings_data() {
    QTest::addColumn<int>("purpose");
    QTest::addColumn<int>("acceptMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QStringList>("filters");
    QTest::newRow("open") << int(Purpose::Open) << int(QFileDialog::AcceptOpen) << int(QFileDialog::ExistingFile)
                          << ""
                          << QStringList{"Bitmaps (*.bmp;*.dib)", "Frame buffers (*.pvv;*.bin;*.raw)",
                                         "Savestates (*.000;*.mc0;*.state;*.sav;*.sstate;*.sna)",
                                         "PNG images (*.png)", "Palettes (*.pal;*.gpl;*.act)",
                                         "TIM textures (*.tim)", "Recipes (*.toml)", "All files (*)"};
    QTest::newRow("save") << int(Purpose::Save) << int(QFileDialog::AcceptSave) << int(QFileDialog::AnyFile)
                          << "bmp"
                          << QStringList{"Bitmaps (*.bmp;*.dib)", "Frame buffers (*.pvv;*.bin;*.raw)",
                                         "Savestates (*.000;*.mc0;*.state;*.sav;*.sstate;*.sna)",
                                         "PNG images (*.png)", "Palettes (*.pal;*.gpl;*.act)",
                                         "TIM textures (*.tim)", "All files (*)"};
}

void FileDialogsTest::settings() {
    QFETCH(int, purpose);
    QFETCH(int, acceptMode);
    QFETCH(int, fileMode);
    QFETCH(QString, suffix);
    QFETCH(QStringList, filters);

    ScriptedPrompter prompter;
    BitmapFileDialog dialog(Purpose(purpose), prompter, nullptr);
    QCOMPARE(int(dialog.acceptMode()), acceptMode);
    QCOMPARE(int(dialog.fileMode()), fileMode);
    QCOMPARE(dialog.defaultSuffix(), suffix);
    QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
    QVERIFY(!dialog.testOption(QFileDialog::DontConfirmOverwrite));  // the save dialog asks
    QVERIFY(!dialog.testOption(QFileDialog::ReadOnly));
    // A fresh dialog has no current file name, given as an empty std::string.
    QCOMPARE(dialog.fileName(), std::string());

    // fileTypeCombo is the object name of the type list inside Qt's widget-based dialog, which is
    // used because DontUseNativeDialog is set.
    auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
    QVERIFY(types);
    QStringList shown;
    for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
    QCOMPARE(shown, filters);
    QCOMPARE(types->currentIndex(), 0);
    // The static filterLabels must give the same strings the combo shows for that purpose.
    QCOMPARE(BitmapFileDialog::filterLabels(Purpose(purpose)), shown);
}

void FileDialogsTest::bitmapFilterMatchesBmpAndDib() {
    // Runs the patterns Qt takes from each filter over a folder of names.
    QTemporaryDir dir;
    // The names mix letter cases, double extensions and near misses, so the expected lists below
    // show exactly which names each filter takes.
    for (const char* name : {"a.bmp", "b.dib", "c.BMP", "d.png", "e.bmp.dib", "f", "g.pvv", "h.BIN", "i.raw",
                             "j.pvv.bmp", "k.PNG", "l.pal", "m.gpl", "n.ACT", "o.png.bmp", "p.tim", "q.TIM",
                             "r.tim.bmp", "s.004", "SLUS_123.45.000", "t.mc0", "u.MC9", "v.state", "w.state3",
                             "x.state.auto", "y.sav", "z.sstate", "za.sstate1", "zb.sna", "zc.0001", "zd.mc",
                             "ze.state.bak", "zf.toml"}) {
        // An empty file is enough because matching goes by name; QFile closes it at the end of
        // each iteration.
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    ScriptedPrompter prompter;
    BitmapFileDialog dialog(Purpose::Open, prompter, nullptr);
    const QStringList filters = dialog.nameFilters();
    // Eight filters for Open, the count settings_data lists.
    QCOMPARE(filters.size(), 8);
    // Takes the text between the last '(' and the final character and splits it on spaces into
    // patterns; QDir matches name filters without regard to case unless told otherwise, and the
    // sort flags list the names ordered ignoring case.
    auto matches = [&](const QString& filter) {
        const qsizetype open = filter.lastIndexOf('(');
        const QStringList patterns = filter.mid(open + 1, filter.size() - open - 2).split(' ', Qt::SkipEmptyParts);
        return QDir(dir.path()).entryList(patterns, QDir::Files, QDir::Name | QDir::IgnoreCase);
    };
    // c.BMP is taken because matching ignores case, and a name counts by its last extension, so
    // e.bmp.dib, j.pvv.bmp and o.png.bmp are all bitmaps.
    QCOMPARE(matches(filters[0]),
             (QStringList{"a.bmp", "b.dib", "c.BMP", "e.bmp.dib", "j.pvv.bmp", "o.png.bmp", "r.tim.bmp"}));
    QCOMPARE(matches(filters[1]), (QStringList{"g.pvv", "h.BIN", "i.raw"}));
    // The expected list also takes s.004, u.MC9, w.state3, za.sstate1 and x.state.auto, while
    // zc.0001, zd.mc and ze.state.bak match no savestate pattern.
    QCOMPARE(matches(filters[2]), (QStringList{"s.004", "SLUS_123.45.000", "t.mc0", "u.MC9", "v.state", "w.state3",
                                               "x.state.auto", "y.sav", "z.sstate", "za.sstate1", "zb.sna"}));
    QCOMPARE(matches(filters[3]), (QStringList{"d.png", "k.PNG"}));
    QCOMPARE(matches(filters[4]), (QStringList{"l.pal", "m.gpl", "n.ACT"}));
    QCOMPARE(matches(filters[5]), (QStringList{"p.tim", "q.TIM"}));
    // Only the Open dialog has the recipes filter, and zf.toml is its one match.
    QCOMPARE(matches(filters[6]), (QStringList{"zf.toml"}));
    // All files takes each of the 33 names created, including f, which has no extension.
    QCOMPARE(matches(filters[7]).size(), 33);
}

void FileDialogsTest::opensOnItsCurrentFileName() {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    const QString chosen = dir.filePath("sub/wall.bmp");
    // A real one-pixel picture, so the chosen path names a file on disk.
    WritePicture(chosen, hueloft::Image::Direct(1, 1));

    ScriptedPrompter prompter;
    // The first visit accepts chosen, and the second is cancelled.
    prompter.answers = {chosen, std::nullopt};
    BitmapFileDialog dialog(Purpose::Open, prompter, nullptr);
    QVERIFY(dialog.execute());
    QCOMPARE(dialog.fileName(), Native(chosen));
    // The cancelled second visit returns false; visits[1] shows it opened in the folder of the
    // previous choice, with the full path filled in.
    QVERIFY(!dialog.execute());
    QCOMPARE(prompter.visits.at(1).folder, dir.filePath("sub"));
    QCOMPARE(prompter.visits.at(1).filled, chosen);

    // A name set from outside is where it opens next.
    dialog.setFileName(Native(dir.filePath("other.bmp")));
    prompter.answers = {std::nullopt};
    QVERIFY(!dialog.execute());
    // setFileName moves both the folder and the filled name, here to the temporary folder's root.
    QCOMPARE(prompter.visits.at(2).folder, dir.path());
    QCOMPARE(prompter.visits.at(2).filled, dir.filePath("other.bmp"));
}

void FileDialogsTest::cancelKeepsTheFileName() {
    ScriptedPrompter prompter;
    prompter.answers = {QStringLiteral("/tmp/kept.bmp"), std::nullopt};
    BitmapFileDialog dialog(Purpose::Save, prompter, nullptr);
    QVERIFY(dialog.execute());
    // A cancelled visit leaves the name from the accepted one; with the scripted prompter the path
    // need not exist.
    QVERIFY(!dialog.execute());
    // Save purpose is used, so the name is kept exactly as answered.
    QCOMPARE(dialog.fileName(), std::string("/tmp/kept.bmp"));
}

void FileDialogsTest::firstFilterChosenAgainOnOpening() {
    ScriptedPrompter prompter;
    BitmapFileDialog dialog(Purpose::Open, prompter, nullptr);
    const QStringList labels = BitmapFileDialog::filterLabels(Purpose::Open);
    // Selecting the second filter by its full entry makes selectedNameFilter give that filter's
    // label.
    dialog.selectNameFilter(dialog.nameFilters().at(1));
    QCOMPARE(dialog.selectedNameFilter(), labels.at(1));
    prompter.answers = {std::nullopt};
    QVERIFY(!dialog.execute());
    // One visit later, the first filter is selected again.
    QCOMPARE(dialog.selectedNameFilter(), labels.at(0));
    // A command that takes one kind asks for its type once.
    dialog.openNextOn(QStringLiteral("TIM textures"));
    // Two cancelled visits: the first opens on TIM textures and the next on the first filter
    // again, so openNextOn lasts for one visit only.
    prompter.answers = {std::nullopt, std::nullopt};
    QVERIFY(!dialog.execute());
    QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("TIM textures (*.tim)"));
    QVERIFY(!dialog.execute());
    QCOMPARE(dialog.selectedNameFilter(), labels.at(0));
}

void FileDialogsTest::saveDialogCompletesTheSuffix() {
    // The real modal dialog: typing "out" and accepting gives out.bmp.
    QTemporaryDir dir;
    ModalPrompter modal;
    BitmapFileDialog dialog(Purpose::Save, modal, nullptr);
    dialog.setFileName(Native(dir.filePath("start.bmp")));
    // A zero-delay timer fires once execute has entered the modal loop, so the lambda acts on the
    // shown dialog; a QVERIFY inside returns only from the lambda.
    QTimer::singleShot(0, &dialog, [&dialog] {
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        // The name field shows only the base name of the current file, not its folder.
        QCOMPARE(name->text(), QStringLiteral("start.bmp"));
        name->setText("out");
        // Return accepts the dialog, and the default suffix bmp is added because the typed name
        // has none.
        QTest::keyClick(name, Qt::Key_Return);
    });
    QVERIFY(dialog.execute());
    QCOMPARE(dialog.fileName(), Native(dir.filePath("out.bmp")));
}

void FileDialogsTest::saveSuffixFollowsTheChosenType() {
    // A name typed without an extension takes the chosen type's (a state's
    // none); each visit opens on the type of the file it opens on, the last
    // one saved.
    QTemporaryDir dir;
    ModalPrompter modal;
    BitmapFileDialog dialog(Purpose::Save, modal, nullptr);
    dialog.setFileName(Native(dir.filePath("start.bmp")));
    // Each row gives the combo index the visit must open on, the index to move to, the text to
    // type and the name expected; opensOn follows the previous row's saved name, e.g. 3 after
    // tiles.png and 0 after any.bmp or the suffixless slot.
    const struct {
        int opensOn;
        int type;
        const char* typed;
        const char* saved;
    } visits[] = {{0, 3, "tiles", "tiles.png"}, {3, 4, "colours", "colours.pal"}, {4, 5, "font", "font.tim"},
                  {5, 3, "again", "again.png"}, {3, 6, "any", "any.bmp"},           {0, 1, "dump", "dump.pvv"},
                  {1, 2, "slot", "slot"},       {0, 0, "plain", "plain.bmp"}};
    for (const auto& visit : visits) {
        // Each visit gets its own timer, set before its execute, because each execute runs a
        // separate modal loop; visit is captured by reference and outlives that loop.
        QTimer::singleShot(0, &dialog, [&dialog, &visit] {
            auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
            QVERIFY(types);
            QCOMPARE(types->currentIndex(), visit.opensOn);
            // As the user picks a type: arrow keys on the list, not selectNameFilter.
            types->setFocus();
            // Moves one step per key press, e.g. from 0 to 3 takes three Down presses, and from 5
            // to 3 takes two Up presses.
            for (int i = visit.opensOn; i < visit.type; ++i) QTest::keyClick(types, Qt::Key_Down);
            for (int i = visit.opensOn; i > visit.type; --i) QTest::keyClick(types, Qt::Key_Up);
            QCOMPARE(types->currentIndex(), visit.type);
            NameField(dialog)->setText(QString::fromLatin1(visit.typed));
            QTest::keyClick(NameField(dialog), Qt::Key_Return);
        });
        QVERIFY(dialog.execute());
        // fileName returns a std::string, so it is converted before it is compared with the folder
        // path.
        QCOMPARE(QString::fromStdString(dialog.fileName()), dir.filePath(QString::fromLatin1(visit.saved)));
    }
}

void FileDialogsTest::typesComeFromNamesOnly() {
    // A file without a name extension that holds a PNG signature: a dialog
    // that sniffs contents calls it a PNG image (and one that reads a FIFO or
    // /proc/kmsg waits forever); by name it is just a file.
    QTemporaryDir dir;
    // The length is given as 16, so the embedded zero bytes are written rather than ending the
    // string.
    Touch(dir.filePath("vram"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    Touch(dir.filePath("notes.bmp"), "not a bitmap at all");
    // A named pipe with a bitmap name; opening it for reading would wait for a writer, so any type
    // shown for it must come from its name.
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.bmp")).constData(), 0644), 0);

    ScriptedPrompter prompter;
    BitmapFileDialog dialog(Purpose::Open, prompter, nullptr);
    dialog.setDirectory(dir.path());
    // The dialog's own file system model, where column 2 holds the type text of the detail view.
    auto* model = dialog.findChild<QFileSystemModel*>();
    QVERIFY(model);
    // The model is filled only after the dialog is shown and has read the folder, hence the wait
    // below.
    dialog.show();
    auto typeOf = [&](const char* name) {
        const QModelIndex index = model->index(dir.filePath(name));
        return model->data(index.siblingAtColumn(2)).toString();
    };
    // Waits up to ten seconds for both type texts to appear.
    QVERIFY(QTest::qWaitFor([&] { return !typeOf("vram").isEmpty() && !typeOf("pipe.bmp").isEmpty(); }, 10000));
    QCOMPARE(typeOf("vram"), QStringLiteral("File"));
    // The pipe and a plain file with the same extension must get the same type text.
    QCOMPARE(typeOf("notes.bmp"), typeOf("pipe.bmp"));
    // Either the bitmap's type text is not the plain File text, or it mentions BMP.
    QVERIFY(!typeOf("notes.bmp").contains("File") || typeOf("notes.bmp").contains("BMP"));
    dialog.hide();
}

void FileDialogsTest::completionListClosesWithTheDialog() {
    QTemporaryDir dir;
    Touch(dir.filePath("apple.bmp"));
    Touch(dir.filePath("apricot.bmp"));
    ModalPrompter modal;
    BitmapFileDialog dialog(Purpose::Open, modal, nullptr);
    dialog.setFileName(Native(dir.filePath("start.bmp")));
    QCompleter* completer = nullptr;
    bool listShown = false;
    QTimer::singleShot(0, &dialog, [&] {
        // Whatever happens in here, the dialog closes so the test goes on.
        const auto close = qScopeGuard([&] {
            // reject ends execute's modal loop; the guard runs on every early return below as
            // well.
            if (dialog.isVisible()) dialog.reject();
        });
        QLineEdit* name = NameField(dialog);
        auto* model = dialog.findChild<QFileSystemModel*>();
        // Each early return leaves completer or listShown unset, so the checks after execute fail
        // once the guard has closed the dialog.
        if (!name || !model || !name->completer()) return;
        completer = name->completer();
        // Waits until the model has read the folder, since the completer draws its entries from
        // that model.
        if (!QTest::qWaitFor([&] { return model->index(dir.filePath("apple.bmp")).isValid(); }, 10000)) return;
        dialog.activateWindow();
        // The key presses below need the dialog active; if it never becomes active, the lambda
        // returns early.
        if (!QTest::qWaitForWindowActive(&dialog)) return;
        name->setFocus();
        name->clear();
        // Both apple.bmp and apricot.bmp begin with these two letters, so the popup has more than
        // one entry to show.
        QTest::keyClicks(name, "ap");
        listShown = QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, 10000);
        // Enter picks the completion; a second Enter accepts the dialog.
        QTest::keyClick(completer->popup(), Qt::Key_Down);
        QTest::keyClick(completer->popup(), Qt::Key_Return);
        QTest::keyClick(name, Qt::Key_Return);
    });
    QVERIFY(dialog.execute());
    QVERIFY(completer);
    QVERIFY(listShown);
    // After the dialog closes, its completion popup must be hidden too.
    QVERIFY(!completer->popup()->isVisible());
    QVERIFY(QString::fromStdString(dialog.fileName()).contains("ap"));
}

void FileDialogsTest::cancelForgetsWhatWasTyped() {
    QTemporaryDir dir;
    for (Purpose purpose : {Purpose::Open, Purpose::Save}) {
        ModalPrompter modal;
        BitmapFileDialog dialog(purpose, modal, nullptr);
        // The folder a fresh dialog starts in, whatever the platform gives, and the second visit
        // must show it again.
        const QString startFolder = dialog.directory().absolutePath();
        QTimer::singleShot(0, &dialog, [&] {
            // Changes the folder and the typed text, then cancels, all inside the first visit.
            dialog.setDirectory(dir.path());
            NameField(dialog)->setText(dir.filePath("typed.bmp"));
            dialog.reject();
        });
        QVERIFY(!dialog.execute());
        QString shownText, shownFolder;
        QTimer::singleShot(0, &dialog, [&] {
            shownText = NameField(dialog)->text();
            shownFolder = dialog.directory().absolutePath();
            dialog.reject();
        });
        QVERIFY(!dialog.execute());
        // The second visit shows neither the typed text nor the changed folder, and no file name
        // was set.
        QCOMPARE(shownText, QString());
        QCOMPARE(shownFolder, startFolder);
        QCOMPARE(dialog.fileName(), std::string());

        // With a current file name, a cancelled visit goes back to it.
        dialog.setFileName(Native(dir.filePath("kept.bmp")));
        QTimer::singleShot(0, &dialog, [&] {
            NameField(dialog)->setText("other");
            dialog.reject();
        });
        QVERIFY(!dialog.execute());
        QTimer::singleShot(0, &dialog, [&] {
            shownText = NameField(dialog)->text();
            dialog.reject();
        });
        QVERIFY(!dialog.execute());
        // A cancelled visit with a current file name returns to that name's base name.
        QCOMPARE(shownText, QStringLiteral("kept.bmp"));
    }
}

void FileDialogsTest::saveRefusesAMissingFolder() {
    QTemporaryDir dir;
    RealDialogPrompter prompter;
    BitmapFileDialog dialog(Purpose::Save, prompter, nullptr);
    bool stillOpen = false;
    QTimer::singleShot(0, &dialog, [&] {
        // The first accept names a path under folders that do not exist; the dialog must stay open
        // and report it through the prompter, which only records the text.
        NameField(dialog)->setText(dir.filePath("no/such/folder/out.bmp"));
        dialog.accept();
        // Read straight after accept, inside the same modal loop.
        stillOpen = dialog.isVisible();
        NameField(dialog)->setText(dir.filePath("out.bmp"));
        // The second accept, in a folder that exists, closes the dialog.
        dialog.accept();
    });
    QVERIFY(dialog.execute());
    QVERIFY(stillOpen);
    // Exactly one message, and it names the missing folder.
    QCOMPARE(prompter.notices.size(), 1);
    QVERIFY(prompter.notices.first().contains(dir.filePath("no/such/folder")));
    QCOMPARE(dialog.fileName(), Native(dir.filePath("out.bmp")));
}

void FileDialogsTest::opensLargeEnoughAndOnTheChosenFile() {
    QTemporaryDir dir;
    // Names tile-000 to tile-299, zero-padded to three digits, so the last one sorts at the bottom
    // of a long list.
    for (int i = 0; i < 300; ++i) Touch(dir.filePath(QStringLiteral("tile-%1.bmp").arg(i, 3, 10, QLatin1Char('0'))));
    const QString last = dir.filePath("tile-299.bmp");
    ModalPrompter modal;
    BitmapFileDialog dialog(Purpose::Open, modal, nullptr);
    // First visit: the user picks the last file of a long folder.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.setDirectory(dir.path());
        NameField(dialog)->setText(last);
        dialog.accept();
    });
    QVERIFY(dialog.execute());
    // Second visit: the folder is known already, and the list opens on the file.
    bool visibleAtOnce = false;
    QList<int> cut;
    QTimer::singleShot(0, &dialog, [&] {
        // reject ends the second visit however the lambda returns.
        const auto close = qScopeGuard([&] { dialog.reject(); });
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* model = dialog.findChild<QFileSystemModel*>();
        if (!view || !model) return;
        // Kept for its parent, the folder's index, which is used to walk every file row below.
        const QModelIndex index = model->index(last);
        // The last file's row must come into the viewport by itself within ten seconds, with no
        // scrolling by the test.
        visibleAtOnce = QTest::qWaitFor([&] {
            const QRect row = view->visualRect(model->index(last));
            return row.isValid() && view->viewport()->rect().contains(row.center());
        }, 10000);
        // Every size, type and date text fits its column.
        for (int column = 1; column < 4; ++column) {
            int widest = 0;
            for (int row = 0; row < model->rowCount(index.parent()); ++row) {
                const QString text = model->data(model->index(row, column, index.parent())).toString();
                widest = std::max(widest, view->fontMetrics().horizontalAdvance(text));
            }
            // A column narrower than its widest text is recorded rather than failed here, so the
            // guard still closes the dialog; columns 1 to 3 are the model's size, type and date.
            if (view->header()->sectionSize(column) < widest) cut << column;
        }
    });
    QVERIFY(!dialog.execute());
    QVERIFY(visibleAtOnce);
    QVERIFY2(cut.isEmpty(), "a column is narrower than its content");
    // The dialog itself must open at least 800 by 480.
    QVERIFY(dialog.width() >= 800 && dialog.height() >= 480);
}

QTEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"
