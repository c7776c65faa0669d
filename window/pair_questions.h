#pragma once

#include <QString>
#include <QStringList>

class Prompter;
class QWidget;

// The questions asked before the pair's changes or a file could be lost,
// each answered through the window's prompter (tests answer them).

// Unsaved changes are about to go (closing, opening another pair, loading
// the files again). `save` names the button that saves first ("Save",
// "Save first"); the others are "Discard" and "Cancel", the default.
enum class UnsavedAnswer { Save, Discard, Cancel };
UnsavedAnswer AskAboutUnsaved(Prompter& prompter, QWidget* parent, const QString& title, const QString& text,
                              const QString& save);

// A save would replace `files`, which are not the files the pair was loaded
// from: true to replace them.
bool AskToReplace(Prompter& prompter, QWidget* parent, const QStringList& files);

// A save would overwrite `files`, which changed on disk since they were
// loaded: "Overwrite", "Reload" (the files as they are now, without the
// changes) or "Cancel", the default.
enum class ChangedOnDiskAnswer { Overwrite, Reload, Cancel };
ChangedOnDiskAnswer AskAboutChangedOnDisk(Prompter& prompter, QWidget* parent, const QStringList& files);

// Names for a sentence: "a.bmp", "a.bmp and a.bmp.dib".
QString NamesInText(const QStringList& files);
