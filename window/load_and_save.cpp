#include <stdexcept>
#include <utility>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include "drop_decision.h"
#include "file_dialogs.h"
#include "frame_buffer.h"
#include "main_window.h"
#include "pair_files.h"
#include "pair_questions.h"
#include "pair_watcher.h"
#include "savestate.h"

// How the main window opens, reloads and saves the pair: its paths, the
// questions first, and the watch on the files loaded.

void TForm1::openPair(const QString& bmp, const QString& dib) {
    // As browsing fills the fields, then "OK"; a pair that does not load
    // leaves the fields naming the pair shown, so a save still goes there.
    if (loadPair({PathOfText(bmp), PathOfText(dib), fbWidth_}, AskFirst::Yes)) {
        path_bmp->setText(bmp);
        path_dib->setText(dib);
    }
}

void TForm1::dropFiles(const QStringList& files) {
    const DropDecision decision = DecideDrop(files, DropTarget::MainWindow);
    if (decision.action == DropDecision::Action::OpenPair) openPair(decision.bmp, decision.dib);
    if (decision.action == DropDecision::Action::Refuse) ShowError(decision.refusal);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (TakesDrop(event->mimeData(), DropTarget::MainWindow)) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    if (!TakesDrop(event->mimeData(), DropTarget::MainWindow)) return;
    event->acceptProposedAction();
    dropFiles(DroppedFiles(event->mimeData()));
}

void TForm1::FormCreate() {
    document_.clear();
    moves_.clear();
    watcher_->stop();
}

void TForm1::browse_bmpClick() {
    guarded([&] {
        if (!open_file->execute()) return;
        path_bmp->setText(TextOfPath(open_file->fileName()));
        path_dib->setText(StatePathShownFor(path_bmp->text()));
        but_ok->setFocus();
    });
}

void TForm1::browse_dibClick() {
    guarded([&] {
        if (!open_file->execute()) return;
        path_dib->setText(TextOfPath(open_file->fileName()));
        but_ok->setFocus();
    });
}

hueloft::PairLocation TForm1::pairLocation() const {
    return {PathOfText(path_bmp->text()), PathOfText(path_dib->text()), fbWidth_};
}

namespace {

// A pair of two pictures needs both paths: an empty DIB: field is named,
// rather than a file without a name.
void RequireBothPaths(const std::vector<std::string>& files) {
    if (files.size() == 2 && files[1].empty())
        throw std::runtime_error("The DIB: field is empty: it names the state picture's file (the BMP's "
                                     "name with .dib appended)");
}

QStringList FileNamesOf(const std::vector<std::string>& paths) {
    QStringList names;
    for (const std::string& path : paths) names << QFileInfo(TextOfPath(path)).fileName();
    return names;
}

// A file of 0 bytes reads as a picture without pixels: loaded, it would
// pass for a pair and replace the one shown with nothing.
void RefuseEmptyFile(const std::string& path) {
    const QFileInfo file(TextOfPath(path));
    if (file.isFile() && file.size() == 0)
        throw std::runtime_error(path + " is empty (0 bytes): there is no picture in it to load");
}

bool OneFilePair(const hueloft::PairLocation& where) {
    return hueloft::IsFrameBufferName(where.bmp) || hueloft::IsSavestateFile(where.bmp);
}

// The pair at `where`, read apart from the one shown. The file in BMP: is
// checked first, so its own fault is named (missing, empty, a disc image,
// no picture) before anything about DIB:.
hueloft::Workspace ReadPair(const hueloft::PairLocation& where) {
    if (where.bmp.empty())
        throw std::runtime_error("The BMP: field is empty: it names the main picture's file, a savestate or a "
                                 "frame buffer file");
    if (const std::optional<std::string> refusal = hueloft::DiscImageRefusal(where.bmp))
        throw std::runtime_error(*refusal);
    RefuseEmptyFile(where.bmp);
    hueloft::Workspace loaded;
    try {
        hueloft::LoadPicturePair(loaded, where);
    } catch (const std::runtime_error&) {
        // The main picture loads first: had it failed, its reason stands.
        if (loaded.mainPicture.hasPixels() && !OneFilePair(where)) RequireBothPaths({where.bmp, where.dib});
        throw;
    }
    if (!OneFilePair(where)) RefuseEmptyFile(where.dib);
    return loaded;
}

}  // namespace

// A savestate or frame buffer file in path_bmp is the whole pair; path_dib is
// then not used.
void TForm1::but_okClick() { loadPair(pairLocation(), AskFirst::Yes); }

void TForm1::reloadPair() {
    if (document_.files()) loadPair(*document_.files(), AskFirst::No);
}

// The files loaded are watched from then on. The pair is read whole before
// anything is asked or replaced: a load that fails leaves the pair shown, its
// edits and its history as they were.
bool TForm1::loadPair(const hueloft::PairLocation& where, AskFirst ask) {
    bool loaded = false;
    guarded([&] {
        hueloft::Workspace read = ReadPair(where);
        if (ask == AskFirst::Yes) {
            const bool hadChanges = document_.hasUnsavedChanges();
            // The fields may name the files to load by now: the changes go
            // where the pair came from.
            if (!settleUnsaved(QStringLiteral("Hueloft"),
                               QStringLiteral("The pair has changes that are not saved.\n"
                                              "Save them first, or open %1 and lose them?")
                                   .arg(QFileInfo(TextOfPath(where.bmp)).fileName()),
                               QStringLiteral("Save first"), document_.files() ? document_.files() : pairLocation()))
                return;
            // Saved first: the save may have written the very files to load.
            if (hadChanges && !document_.hasUnsavedChanges()) read = ReadPair(where);
        }
        moves_.clear();
        document_.takeLoaded(std::move(read), where);
        watcher_->watch(document_.fileNames());
        // A failure told before is no longer the state of things.
        emit said(QString());
        loaded = true;
    });
    return loaded;
}

// A save of ours is no change on disk to load again. Saved to other files
// than those loaded, the pair goes by the files saved from then on.
void TForm1::but_saveClick() { savePair(); }

bool TForm1::savePair() { return savePair(pairLocation()); }

bool TForm1::savePair(const hueloft::PairLocation& where) {
    bool saved = false;
    guarded([&] {
        const std::vector<std::string> targets = hueloft::SaveTargets(document_.images(), where);
        RequireBothPaths(targets);
        if (!maySaveTo(where)) return;
        hueloft::SavePicturePair(document_.images(), where);
        if (document_.recordSaved(where, targets.size()))
            watcher_->watch(document_.fileNames());
        else
            watcher_->remember();
        emit said(QStringLiteral("Saved %1").arg(NamesInText(FileNamesOf(targets))));
        saved = true;
    });
    return saved;
}

// The chosen name decides the form: a copy of a loaded savestate, a frame
// buffer file, or the pair name and name.dib.
void TForm1::but_saveasClick() {
    guarded([&] {
        // The dialog opens on the kind of the pair shown.
        if (document_.files()) save_file->openNextFor(document_.files()->bmp);
        if (!save_file->execute()) return;
        const hueloft::PairLocation where = hueloft::PairAt(save_file->fileName(), fbWidth_);
        hueloft::SavePicturePair(document_.images(), where);
        document_.recordCopy(where);
        watcher_->remember();
    });
}

// Not a command of the user's: a failure shows no box; the next change tries again.
void TForm1::pairFileChanged() {
    const PairDocument::DiskChange change = document_.filesChanged(ReadPair);
    if (change == PairDocument::DiskChange::None) return;
    if (change == PairDocument::DiskChange::Reloaded) {
        moves_.clear();
        emit said(QStringLiteral("%1 changed on disk and was loaded again").arg(document_.name()));
    }
    emit pairTouched();
    emit pairChangedOnDisk();
}

QString StatePathShownFor(const QString& bmpPath) {
    const std::string bmp = PathOfText(bmpPath);
    if (hueloft::IsFrameBufferName(bmp) || hueloft::IsSavestateFile(bmp)) return QString();
    return TextOfPath(hueloft::StatePathFor(bmp));
}
