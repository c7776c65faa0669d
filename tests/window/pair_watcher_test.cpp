#include "pair_watcher.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// As editors and emulators save: a new file renamed over the old one.
void Replace(const QString& path, const QByteArray& bytes) {
    Write(path + ".new", bytes);
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(path + ".new", path));
}

// Long enough for the system to tell of a change and the watcher to settle.
constexpr int kWait = 3000;
// Long enough that a change would have been told by then.
constexpr int kQuiet = 4 * PairWatcher::kSettleMs + 500;

}  // namespace

class PairWatcherTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        state = dir.filePath(QStringLiteral("slot1.sav"));
        Write(state, "first");
    }

    void aFileWrittenWhereItStandsIsReported() {
        PairWatcher watcher;
        QSignalSpy changed(&watcher, &PairWatcher::changedOnDisk);
        watcher.watch({state});
        Write(state, "second, longer");
        QVERIFY(changed.wait(kWait));
        QCOMPARE(changed.count(), 1);
    }

    void aFileReplacedByARenameIsReportedEachTime() {
        PairWatcher watcher;
        QSignalSpy changed(&watcher, &PairWatcher::changedOnDisk);
        watcher.watch({state});
        Replace(state, "second");
        QVERIFY(changed.wait(kWait));
        // The watch goes on with the new file.
        Replace(state, "third!");
        QVERIFY(changed.wait(kWait));
        QCOMPARE(changed.count(), 2);
    }

    void aBurstOfWritesIsOneChange() {
        PairWatcher watcher;
        QSignalSpy changed(&watcher, &PairWatcher::changedOnDisk);
        watcher.watch({state});
        for (int i = 0; i < 5; ++i) {
            Write(state, QByteArray(100 * (i + 1), 'x'));
            QTest::qWait(20);
        }
        QVERIFY(changed.wait(kWait));
        QTest::qWait(kQuiet);
        QCOMPARE(changed.count(), 1);
    }

    void theProgramsOwnSaveIsNoChange() {
        PairWatcher watcher;
        QSignalSpy changed(&watcher, &PairWatcher::changedOnDisk);
        watcher.watch({state, state + QStringLiteral(".dib")});
        Replace(state, "saved by us");
        watcher.remember();
        QTest::qWait(kQuiet);
        QCOMPARE(changed.count(), 0);
        // A file of the pair that appears later is a change too.
        Write(state + QStringLiteral(".dib"), "state picture");
        QVERIFY(changed.wait(kWait));
    }

    void nothingIsReportedOnceStopped() {
        PairWatcher watcher;
        QSignalSpy changed(&watcher, &PairWatcher::changedOnDisk);
        watcher.watch({state});
        watcher.stop();
        Write(state, "second");
        QTest::qWait(kQuiet);
        QCOMPARE(changed.count(), 0);
        QVERIFY(watcher.watched().isEmpty());
    }

private:
    QTemporaryDir dir;
    QString state;
};

QTEST_MAIN(PairWatcherTest)
#include "pair_watcher_test.moc"
