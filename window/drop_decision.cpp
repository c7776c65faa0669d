#include "drop_decision.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "file_dialogs.h"
#include "file_kind.h"
#include "frame_buffer.h"
#include "main_window.h"
#include "pair_files.h"
#include "savestate.h"

namespace {

std::string Native(const QString& path) { return PathOfText(path); }

DropDecision Refused(const QString& why) {
    DropDecision d;
    d.action = DropDecision::Action::Refuse;
    d.refusal = why;
    return d;
}

// Why the main window takes none of `files`: it opens pairs only, and a
// drop that does nothing would leave the user guessing.
DropDecision MainWindowRefusal(const QStringList& files) {
    const auto allTims = std::all_of(files.begin(), files.end(), [](const QString& file) {
        return QFileInfo(file).isFile() && hueloft::FileKindOf(Native(file)) == hueloft::FileKind::Tim;
    });
    if (allTims)
        return Refused(QStringLiteral("TIM files are placed from the view: drop them there (F4 opens it)"));
    if (files.size() == 2)
        return Refused(QStringLiteral("%1 and %2 are no pair: the state picture's name is the main picture's with "
                                      ".dib appended")
                           .arg(files[0], files[1]));
    if (files.size() > 2)
        return Refused(QStringLiteral("%1 files dropped: the main window opens one pair at a time").arg(files.size()));
    const QString& file = files.front();
    const QFileInfo info(file);
    if (!info.isFile()) return Refused(QStringLiteral("%1 is no file").arg(file));
    if (info.size() == 0) return Refused(QStringLiteral("%1 is empty (0 bytes): there is no picture in it to load").arg(file));
    // Any name is a picture's by the rules of the pair; a file that opens
    // as no BMP or PNG is told as what it is not.
    QFile opened(file);
    const QByteArray start = opened.open(QIODevice::ReadOnly) ? opened.read(8) : QByteArray();
    const bool picture = start.startsWith("BM") || start.startsWith("\x89PNG");
    if (picture)
        return Refused(QStringLiteral("%1 opens only with its state picture, and %2 is not beside it: drop both, or "
                                      "drop the picture on the view to put it")
                           .arg(file, StatePathShownFor(file)));
    return Refused(QStringLiteral("%1 is no savestate, frame buffer file or picture pair").arg(file));
}

DropDecision Pair(const QString& bmp, const QString& dib) {
    DropDecision d;
    d.action = DropDecision::Action::OpenPair;
    d.bmp = bmp;
    d.dib = dib;
    return d;
}

// The drop as each window takes it, before the main window says why it does not.
DropDecision DecideDropOf(const QStringList& files, DropTarget target) {
    // TIMs, one or many: each knows its own place.
    const bool allTims = std::all_of(files.begin(), files.end(), [](const QString& file) {
        return QFileInfo(file).isFile() && hueloft::FileKindOf(Native(file)) == hueloft::FileKind::Tim;
    });
    if (allTims) {
        if (target != DropTarget::View) return {};
        DropDecision d;
        d.action = DropDecision::Action::PlaceTims;
        d.tims = files;
        return d;
    }
    // Both pictures of a pair at once, in either order.
    if (files.size() == 2) {
        for (int i = 0; i < 2; ++i) {
            const QString& bmp = files[i];
            const QString& dib = files[1 - i];
            if (Native(dib) == hueloft::StatePathFor(Native(bmp))) return Pair(bmp, dib);
        }
        return {};
    }
    if (files.size() != 1) return {};
    const QString& file = files.front();
    if (!QFileInfo(file).isFile()) return {};
    const std::string path = Native(file);
    // A game's .bin would pass for a frame buffer file by its name.
    if (const std::optional<std::string> refusal = hueloft::DiscImageRefusal(path)) {
        DropDecision d;
        d.action = DropDecision::Action::Refuse;
        d.refusal = QString::fromStdString(*refusal);
        return d;
    }
    // A savestate is told by its content, whatever its name.
    if (hueloft::IsSavestateFile(path) || hueloft::IsFrameBufferName(path)) return Pair(file, QString());
    // A state picture names its pair: the main picture is its name without ".dib".
    if (file.endsWith(QStringLiteral(".dib"), Qt::CaseInsensitive)) {
        const QString bmp = file.left(file.size() - 4);
        if (QFileInfo(bmp).isFile()) return Pair(bmp, file);
    }
    const hueloft::FileKind kind = hueloft::FileKindOf(path);
    // A main picture with its state picture beside it is a pair, not an image.
    if (kind == hueloft::FileKind::Bmp && QFileInfo(StatePathShownFor(file)).isFile())
        return Pair(file, StatePathShownFor(file));
    if (target == DropTarget::View && (kind == hueloft::FileKind::Bmp || kind == hueloft::FileKind::Png)) {
        DropDecision d;
        d.action = DropDecision::Action::PutImage;
        d.image = file;
        return d;
    }
    return {};
}

}  // namespace

DropDecision DecideDrop(const QStringList& files, DropTarget target) {
    if (files.isEmpty()) return {};
    DropDecision decision = DecideDropOf(files, target);
    if (decision.action == DropDecision::Action::Nothing && target == DropTarget::MainWindow)
        decision = MainWindowRefusal(files);
    return decision;
}

QStringList DroppedFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

bool TakesDrop(const QMimeData* data, DropTarget target) {
    return DecideDrop(DroppedFiles(data), target).action != DropDecision::Action::Nothing;
}
