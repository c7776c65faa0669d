#pragma once

#include <QString>
#include <QStringList>

class QMimeData;

// Where files are dropped.
enum class DropTarget { MainWindow, View };

// What a drop of files does. A pair (a main picture with its state picture
// beside it, or the two dropped together), a frame buffer file or a
// savestate opens as "OK" opens it, in either window; an image file dropped
// on the view is put there, TIM files dropped on the view go to their own
// places. A disc image is taken only to be refused in a sentence (it is no
// frame buffer; `refusal` says what reads it). Anything else is not taken by
// the view; the main window takes it to refuse it, saying why.
struct DropDecision {
    enum class Action { Nothing, OpenPair, PutImage, PlaceTims, Refuse };
    Action action = Action::Nothing;
    QString bmp, dib;  // OpenPair: what goes into BMP: and DIB: (DIB: empty for a one-file pair)
    QString image;     // PutImage: the image file
    QStringList tims;  // PlaceTims: the TIM files, in the order dropped
    QString refusal;   // Refuse: why, one sentence
};

// The one place that tells a drop's files apart, by their names and, where
// a name does not tell, by what lies beside them.
DropDecision DecideDrop(const QStringList& files, DropTarget target);

// The local files a drag carries, and whether a drop of them there does anything.
QStringList DroppedFiles(const QMimeData* data);
bool TakesDrop(const QMimeData* data, DropTarget target);
