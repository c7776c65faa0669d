/*
 * Keeps the picture pair being edited and decides what counts as unsaved by comparing the
 * pictures' revisions with two records: those at the last load or save under any name, and those
 * at the last match with the files the pair goes by. Each record also keeps the history's state,
 * so historyMoved renews it when undo or redo comes back there, and swaps in the TIMs placed at
 * that state. Loads through clear or takeLoaded start a new history and bump loads_. Saves go
 * through recordSaved or recordCopy into recordSavedHere, and filesChanged either reads the pair
 * again through a reader or marks it changed on disk.
 */
#include "pair_document.h"

#include <utility>

#include <QFileInfo>

#include "file_dialogs.h"
#include "frame_buffer.h"
#include "savestate.h"
#include "textures.h"

namespace {

QString FileNameOf(const std::string& path) { return QFileInfo(TextOfPath(path)).fileName(); }

// Only a pair with a savestate origin gets its format in parentheses after the name; a pair
// without an origin keeps the bare file name.
QString WithFormat(QString name, const hueloft::Workspace& images) {
    if (images.origin) name += QStringLiteral(" (%1)").arg(QString::fromStdString(images.origin->format()));
    return name;
}

}  // namespace

PairDocument::PairDocument(QObject* parent) : QObject(parent) { clear(); }

bool PairDocument::sameFiles(const hueloft::PairLocation& where) const {
    // A savestate or a frame buffer file is the whole pair: its DIB path is not used.
    return files_ && files_->bmp == where.bmp && files_->fbWidth == where.fbWidth &&
           (oneFile_ || files_->dib == where.dib);
}

// Before any load the list is empty; a one-file pair gives one name, a BMP pair two with the main
// picture first.
QStringList PairDocument::fileNames() const {
    if (!files_) return {};
    QStringList names{TextOfPath(files_->bmp)};
    if (!oneFile_) names << TextOfPath(files_->dib);
    return names;
}

// Revisions only go up as the pictures are written, so any write since the record counts, until
// historyMoved or keepRevisions moves the record itself.
bool PairDocument::hasUnsavedChanges() const {
    return images_.mainPicture.revision() != mainRevision_ || images_.statePicture.revision() != stateRevision_;
}

bool PairDocument::differsFromFiles() const {
    return images_.mainPicture.revision() != filesMainRevision_ ||
           images_.statePicture.revision() != filesStateRevision_;
}

const hueloft::DrawnOverlay& PairDocument::drawn() const {
    const std::shared_ptr<hueloft::Savestate>& origin = images_.origin;
    // The overlay is current while the weak pointer still locks to the same savestate; an expired
    // one locks to null and never matches. Without a savestate it is rebuilt, from no bytes, only
    // when left over from an earlier one.
    const bool current = origin ? drawnFrom_.lock() == origin : drawn_.empty();
    if (!current) {
        drawn_ = hueloft::DrawnOverlay(hueloft::drawing::DrawnLists(origin ? origin->ram() : hueloft::ConstBytes{}));
        drawnFrom_ = origin;
    }
    return drawn_;
}

void PairDocument::clear() {
    images_ = hueloft::Workspace{};
    history_.clear();
    name_.clear();
    files_.reset();
    oneFile_ = false;
    // Both records start at zero with the emptied history's state, so a cleared pair has nothing
    // unsaved.
    mainRevision_ = stateRevision_ = filesMainRevision_ = filesStateRevision_ = 0;
    savedState_ = filesState_ = history_.state();
    changedOnDisk_ = diskLoadFailed_ = false;
    forgetPlacedTims();
    ++loads_;
    emit changed();
}

void PairDocument::takeLoaded(hueloft::Workspace&& read, const hueloft::PairLocation& where) {
    images_.mainPicture = std::move(read.mainPicture);
    images_.statePicture = std::move(read.statePicture);
    images_.origin = std::move(read.origin);
    // The history is cleared before recordLoaded so the records take the new history's state, and
    // before forgetPlacedTims so the TIM map is keyed on it; the name is built after origin has
    // moved in, as WithFormat reads it.
    history_.clear();
    name_ = WithFormat(FileNameOf(where.bmp), images_);
    recordLoaded(where);
    forgetPlacedTims();
    ++loads_;
    emit changed();
}

void PairDocument::recordLoaded(const hueloft::PairLocation& where) {
    files_ = where;
    // Reads images_.origin, so it must follow the move of the read workspace.
    oneFile_ = images_.origin || hueloft::IsFrameBufferName(where.bmp);
    recordSavedHere(where);
}

bool PairDocument::recordSaved(const hueloft::PairLocation& where, std::size_t targets) {
    // Example: a savestate saved as a.bmp and a.bmp.dib has targets 2, so the name is a bare a.bmp
    // and oneFile_ is false. Before any load files_ is empty, so nothing counts as moved and
    // recordSavedHere renews only the saved record.
    const bool moved = files_ && !sameFiles(where);
    if (moved) {
        // A frame buffer file saved from a savestate is no savestate.
        name_ = FileNameOf(where.bmp);
        if (targets == 1 && !hueloft::IsFrameBufferName(where.bmp)) name_ = WithFormat(name_, images_);
        // recordLoaded sets files_ to where first, so its recordSavedHere renews both records.
        recordLoaded(where);
        oneFile_ = targets == 1;
    } else {
        recordSavedHere(where);
    }
    emit changed();
    return moved;
}

void PairDocument::recordCopy(const hueloft::PairLocation& where) {
    recordSavedHere(where);
    emit changed();
}

void PairDocument::recordSavedHere(const hueloft::PairLocation& where) {
    // A copy elsewhere: the files the pair goes by still lack the changes.
    if (files_ && !sameFiles(where)) return;
    mainRevision_ = images_.mainPicture.revision();
    stateRevision_ = images_.statePicture.revision();
    savedState_ = history_.state();
    // True only when where names the files the pair goes by; a save before any load moves just the
    // first record.
    if (sameFiles(where)) {
        filesMainRevision_ = mainRevision_;
        filesStateRevision_ = stateRevision_;
        filesState_ = savedState_;
        changedOnDisk_ = diskLoadFailed_ = false;  // what is on disk now is what was saved
    }
}

void PairDocument::forgetPlacedTims() {
    placedTims_.clear();
    // The current state is mapped to no TIMs, so undo back to it empties the list again.
    placedTimsAt_ = {{history_.state(), {}}};
}

void PairDocument::addPlacedTims(const std::vector<hueloft::PlacedTim>& placed) {
    // Sends no changed; the addStep that follows stores the list under the step's new state.
    placedTims_.insert(placedTims_.end(), placed.begin(), placed.end());
}

void PairDocument::addStep(hueloft::EditStep step) {
    history_.add(std::move(step));
    historyMoved();
    emit changed();
}

void PairDocument::undo() {
    history_.undo(images_.mainPicture, images_.statePicture);
    historyMoved();
    emit changed();
}

void PairDocument::redo() {
    history_.redo(images_.mainPicture, images_.statePicture);
    historyMoved();
    emit changed();
}

void PairDocument::historyMoved() {
    // A state seen before brings back its TIMs; a new one keeps those placed now.
    if (const auto known = placedTimsAt_.find(history_.state()); known != placedTimsAt_.end())
        placedTims_ = known->second;
    else
        placedTimsAt_[history_.state()] = placedTims_;
    // Back where it was saved: the pictures hold what they held then, though
    // they have been written since.
    if (history_.state() == savedState_) {
        // Example: saved at revision 5 in state S, a put makes 6 and its undo 7; back in S the
        // record becomes 7, so the pair is not unsaved.
        mainRevision_ = images_.mainPicture.revision();
        stateRevision_ = images_.statePicture.revision();
    }
    if (files_ && history_.state() == filesState_) {
        filesMainRevision_ = images_.mainPicture.revision();
        filesStateRevision_ = images_.statePicture.revision();
    }
}

void PairDocument::keepRevisions(std::uint64_t main, std::uint64_t state) {
    const std::uint64_t nowMain = images_.mainPicture.revision(), nowState = images_.statePicture.revision();
    // Only a record that matched the pictures before the command follows them: saved at (5, 3) and
    // rewritten with the same words to (6, 3), the saved record becomes (6, 3).
    if (mainRevision_ == main && stateRevision_ == state) mainRevision_ = nowMain, stateRevision_ = nowState;
    if (filesMainRevision_ == main && filesStateRevision_ == state)
        filesMainRevision_ = nowMain, filesStateRevision_ = nowState;
    emit changed();
}

PairDocument::DiskChange PairDocument::filesChanged(const Reader& read) {
    if (!files_) return DiskChange::None;
    diskLoadFailed_ = false;
    DiskChange result = DiskChange::Marked;
    // Changes of its own are never lost to a reload here; the pair is only marked.
    if (differsFromFiles()) {
        changedOnDisk_ = true;
    } else {
        // As Reload: the pair as on disk starts a new history. A file caught
        // while being written, or gone, leaves the pair as it is.
        const hueloft::PairLocation where = *files_;
        try {
            // read(where) runs before takeLoaded is entered, so a throw leaves the pictures and
            // history as they were; on success takeLoaded already clears both disk flags through
            // recordSavedHere.
            takeLoaded(read(where), where);
            changedOnDisk_ = false;
            result = DiskChange::Reloaded;
        } catch (...) {
            changedOnDisk_ = diskLoadFailed_ = true;
            result = DiskChange::Unreadable;
        }
    }
    emit changed();
    return result;
}
