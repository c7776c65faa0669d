#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "drawn_overlay.h"
#include "edit_history.h"
#include "pair_files.h"
#include "tim_files.h"
#include "workspace.h"

namespace hueloft {
class Savestate;
}

// The picture pair being edited: its working images and their history, the
// files it goes by, the TIMs placed, whether those files changed on disk,
// and what a loaded state drew. It decides what counts as unsaved and says
// "changed" after each change of its own; the windows hold a reference and
// ask it. No rule here needs a widget.
//
// Two records tell unsaved changes: the revisions the pictures had when the
// pair was last loaded or saved (under any name), and those they had when
// they last matched the files it goes by. Each keeps the history's state
// then, so that undo or redo back to it is the pair as saved again.
class PairDocument : public QObject {
    Q_OBJECT

public:
    explicit PairDocument(QObject* parent = nullptr);

    // Commands write the pictures in place; a write that is to be undone
    // goes through addStep.
    hueloft::Workspace& images() { return images_; }
    const hueloft::Workspace& images() const { return images_; }
    const hueloft::EditHistory& history() const { return history_; }

    // The name it goes by, with the format of a savestate
    // ("slot1.sav (DuckStation state)"); empty before a load.
    const QString& name() const { return name_; }
    const std::optional<hueloft::PairLocation>& files() const { return files_; }
    // The files' paths: the savestate or frame buffer file, or both BMP files.
    QStringList fileNames() const;
    bool sameFiles(const hueloft::PairLocation& where) const;

    bool hasUnsavedChanges() const;
    // The pictures hold other words than the files it goes by.
    bool differsFromFiles() const;
    // Those files changed on disk and were not loaded again; diskLoadFailed:
    // the last change could not be read.
    bool changedOnDisk() const { return changedOnDisk_; }
    bool diskLoadFailed() const { return diskLoadFailed_; }

    // The TIMs placed since the load, in the order placed; undo takes a
    // placement back with its step.
    const std::vector<hueloft::PlacedTim>& placedTims() const { return placedTims_; }
    // What the loaded state's drawing lists drew, read once per state
    // loaded (edits change the frame buffer, never the lists in its RAM);
    // empty for a pair without them.
    const hueloft::DrawnOverlay& drawn() const;
    // Counts the loads: a holder of anything read from the pair before
    // (picks of the overlay) can tell it is stale.
    std::uint64_t loads() const { return loads_; }

    // Nothing loaded: empty pictures, no history, no files.
    void clear();
    // `read` from `where` becomes the pair, as a new history.
    void takeLoaded(hueloft::Workspace&& read, const hueloft::PairLocation& where);
    // "Save !" wrote `targets` files at `where`. To other files than those
    // loaded, the pair goes by the files saved from then on: true then, so
    // that a watcher follows them.
    bool recordSaved(const hueloft::PairLocation& where, std::size_t targets);
    // "Save as" wrote a copy at `where`: the files the pair goes by still
    // lack the changes, unless it had none.
    void recordCopy(const hueloft::PairLocation& where);

    // A command's step, made once it has run.
    void addStep(hueloft::EditStep step);
    // A command wrote words as they were: from revisions (main, state) to
    // the pictures' revisions now, nothing changed.
    void keepRevisions(std::uint64_t main, std::uint64_t state);
    // Before the step that placed them is made, which keeps them with its state.
    void addPlacedTims(const std::vector<hueloft::PlacedTim>& placed);
    void undo();
    void redo();

    // The files it goes by changed on disk. Without changes of its own the
    // pair is read again with `read` as a new history; with changes, or when
    // `read` throws, it is marked changed on disk.
    enum class DiskChange { None, Marked, Reloaded, Unreadable };
    using Reader = std::function<hueloft::Workspace(const hueloft::PairLocation&)>;
    DiskChange filesChanged(const Reader& read);

signals:
    // After every change it made: the pictures, the history, the name or
    // the files' status.
    void changed();

private:
    void recordLoaded(const hueloft::PairLocation& where);
    void recordSavedHere(const hueloft::PairLocation& where);
    void historyMoved();
    void forgetPlacedTims();

    hueloft::Workspace images_;
    hueloft::EditHistory history_;
    QString name_;
    std::optional<hueloft::PairLocation> files_;
    bool oneFile_ = false;  // a savestate or a frame buffer file: no DIB file
    std::uint64_t mainRevision_ = 0, stateRevision_ = 0, savedState_ = 0;
    std::uint64_t filesMainRevision_ = 0, filesStateRevision_ = 0, filesState_ = 0;
    std::vector<hueloft::PlacedTim> placedTims_;
    std::map<std::uint64_t, std::vector<hueloft::PlacedTim>> placedTimsAt_;  // by history state
    bool changedOnDisk_ = false;
    bool diskLoadFailed_ = false;
    std::uint64_t loads_ = 0;
    mutable hueloft::DrawnOverlay drawn_;
    mutable std::weak_ptr<const hueloft::Savestate> drawnFrom_;
};
