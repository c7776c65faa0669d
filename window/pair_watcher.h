#pragma once

#include <vector>

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Watches the files a pair was loaded from and says when one of them has
// changed on disk: written where it stands, or replaced under its name by
// another file (as editors and emulators save, writing a new file and
// renaming it over the old). A burst of writes is reported once it has
// settled. Changes the program made itself (told by remember()) are not
// reported.
class PairWatcher : public QObject {
    Q_OBJECT

public:
    explicit PairWatcher(QObject* parent = nullptr);

    // Watches these files, and no longer any other; as they are now is how
    // they are known.
    void watch(const QStringList& paths);
    void stop();
    // The files as they are now are how they are known: the program's own
    // save is no change.
    void remember();
    QStringList watched() const;

    // How long the files must stay unchanged before a change is reported.
    static constexpr int kSettleMs = 250;

signals:
    // A watched file differs from how it was known (it may also be gone).
    void changedOnDisk();

private:
    struct Known {
        bool exists = false;
        qint64 size = 0;
        QDateTime modified, changed;
        bool operator==(const Known& o) const {
            return exists == o.exists && size == o.size && modified == o.modified && changed == o.changed;
        }
    };
    static Known StatusOf(const QString& path);
    void somethingMoved();
    void settled();
    void rewatch();

    QFileSystemWatcher watcher_;
    QTimer settle_;
    QStringList paths_;
    std::vector<Known> known_;
};
