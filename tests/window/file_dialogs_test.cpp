#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "file_dialogs.h"
#include "window_fixture.h"

using Purpose = BitmapFileDialog::Purpose;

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
};

void FileDialogsTest::settings_data() {
    QTest::addColumn<int>("purpose");
    QTest::addColumn<int>("acceptMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("open") << int(Purpose::Open) << int(QFileDialog::AcceptOpen) << int(QFileDialog::ExistingFile)
                          << "";
    QTest::newRow("save") << int(Purpose::Save) << int(QFileDialog::AcceptSave) << int(QFileDialog::AnyFile)
                          << "bmp";
}

void FileDialogsTest::settings() {
    QFETCH(int, purpose);
    QFETCH(int, acceptMode);
    QFETCH(int, fileMode);
    QFETCH(QString, suffix);

    ScriptedPrompter prompter;
    BitmapFileDialog dialog(Purpose(purpose), prompter, nullptr);
    QCOMPARE(int(dialog.acceptMode()), acceptMode);
    QCOMPARE(int(dialog.fileMode()), fileMode);
    QCOMPARE(dialog.defaultSuffix(), suffix);
    QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
    QVERIFY(!dialog.testOption(QFileDialog::DontConfirmOverwrite));  // the save dialog asks
    QVERIFY(!dialog.testOption(QFileDialog::ReadOnly));
    QCOMPARE(dialog.fileName(), std::string());

    auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
    QVERIFY(types);
    QStringList shown;
    for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
    QCOMPARE(shown, (QStringList{"Bitmaps (*.bmp;*.dib)", "All files (*)"}));
    QCOMPARE(BitmapFileDialog::filterLabels(), shown);
}

void FileDialogsTest::bitmapFilterMatchesBmpAndDib() {
    // Runs the patterns Qt takes from each filter over a folder of names.
    QTemporaryDir dir;
    for (const char* name : {"a.bmp", "b.dib", "c.BMP", "d.png", "e.bmp.dib", "f"}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    ScriptedPrompter prompter;
    BitmapFileDialog dialog(Purpose::Open, prompter, nullptr);
    const QStringList filters = dialog.nameFilters();
    QCOMPARE(filters.size(), 2);
    auto matches = [&](const QString& filter) {
        const qsizetype open = filter.lastIndexOf('(');
        const QStringList patterns = filter.mid(open + 1, filter.size() - open - 2).split(' ', Qt::SkipEmptyParts);
        return QDir(dir.path()).entryList(patterns, QDir::Files, QDir::Name | QDir::IgnoreCase);
    };
    QCOMPARE(matches(filters[0]), (QStringList{"a.bmp", "b.dib", "c.BMP", "e.bmp.dib"}));
    QCOMPARE(matches(filters[1]).size(), 6);
}

void FileDialogsTest::opensOnItsCurrentFileName() {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    const QString chosen = dir.filePath("sub/wall.bmp");
    WritePicture(chosen, hueloft::Image::Direct(1, 1));

    ScriptedPrompter prompter;
    prompter.answers = {chosen, std::nullopt};
    BitmapFileDialog dialog(Purpose::Open, prompter, nullptr);
    QVERIFY(dialog.execute());
    QCOMPARE(dialog.fileName(), Native(chosen));
    QVERIFY(!dialog.execute());
    QCOMPARE(prompter.visits.at(1).folder, dir.filePath("sub"));
    QCOMPARE(prompter.visits.at(1).filled, chosen);

    // A name set from outside is where it opens next.
    dialog.setFileName(Native(dir.filePath("other.bmp")));
    prompter.answers = {std::nullopt};
    QVERIFY(!dialog.execute());
    QCOMPARE(prompter.visits.at(2).folder, dir.path());
    QCOMPARE(prompter.visits.at(2).filled, dir.filePath("other.bmp"));
}

void FileDialogsTest::cancelKeepsTheFileName() {
    ScriptedPrompter prompter;
    prompter.answers = {QStringLiteral("/tmp/kept.bmp"), std::nullopt};
    BitmapFileDialog dialog(Purpose::Save, prompter, nullptr);
    QVERIFY(dialog.execute());
    QVERIFY(!dialog.execute());
    QCOMPARE(dialog.fileName(), std::string("/tmp/kept.bmp"));
}

void FileDialogsTest::firstFilterChosenAgainOnOpening() {
    ScriptedPrompter prompter;
    BitmapFileDialog dialog(Purpose::Open, prompter, nullptr);
    const QStringList labels = BitmapFileDialog::filterLabels();
    dialog.selectNameFilter(dialog.nameFilters().at(1));
    QCOMPARE(dialog.selectedNameFilter(), labels.at(1));
    prompter.answers = {std::nullopt};
    QVERIFY(!dialog.execute());
    QCOMPARE(dialog.selectedNameFilter(), labels.at(0));
}

void FileDialogsTest::saveDialogCompletesTheSuffix() {
    // The real modal dialog: typing "out" and accepting gives out.bmp.
    QTemporaryDir dir;
    ModalPrompter modal;
    BitmapFileDialog dialog(Purpose::Save, modal, nullptr);
    dialog.setFileName(Native(dir.filePath("start.bmp")));
    QTimer::singleShot(0, &dialog, [&dialog] {
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("start.bmp"));
        name->setText("out");
        QTest::keyClick(name, Qt::Key_Return);
    });
    QVERIFY(dialog.execute());
    QCOMPARE(dialog.fileName(), Native(dir.filePath("out.bmp")));
}

QTEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"
