#include "pair_watcher.h"

#include <QDir>
#include <QFileInfo>

PairWatcher::PairWatcher(QObject* parent) : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &PairWatcher::settled);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &PairWatcher::somethingMoved);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &PairWatcher::somethingMoved);
}

PairWatcher::Known PairWatcher::StatusOf(const QString& path) {
    const QFileInfo info(path);
    Known known;
    known.exists = info.exists();
    if (!known.exists) return known;
    known.size = info.size();
    known.modified = info.lastModified();
    // A file renamed over the old one has a change time of its own even
    // where its size and modification time happen to match.
    known.changed = info.metadataChangeTime();
    return known;
}

void PairWatcher::watch(const QStringList& paths) {
    stop();
    paths_ = paths;
    rewatch();
    remember();
}

void PairWatcher::stop() {
    settle_.stop();
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    paths_.clear();
    known_.clear();
}

void PairWatcher::remember() {
    known_.clear();
    for (const QString& path : paths_) known_.push_back(StatusOf(path));
}

QStringList PairWatcher::watched() const { return paths_; }

void PairWatcher::rewatch() {
    // A file replaced by a rename is a new file: the watch on the old one
    // ended with it. The folder's watch sees the new one arrive.
    for (const QString& path : paths_) {
        const QFileInfo info(path);
        const QString folder = info.absolutePath();
        if (QDir(folder).exists() && !watcher_.directories().contains(folder)) watcher_.addPath(folder);
        if (info.exists() && !watcher_.files().contains(path)) watcher_.addPath(path);
    }
}

void PairWatcher::somethingMoved() {
    if (paths_.isEmpty()) return;
    rewatch();
    settle_.start();
}

void PairWatcher::settled() {
    bool changed = false;
    for (std::size_t i = 0; i < known_.size() && i < static_cast<std::size_t>(paths_.size()); ++i)
        changed = changed || !(StatusOf(paths_[static_cast<int>(i)]) == known_[i]);
    if (!changed) return;
    remember();
    emit changedOnDisk();
}
