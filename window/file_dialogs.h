#pragma once

#include <string>

#include <QFileDialog>
#include <QString>

#include "image_files.h"

class Prompter;

// Paths between the window's fields and the core. The core takes UTF-8 on
// every system (Qt's 8-bit file names would be the ANSI code page on
// Windows); the fields show the system's own separators (backslashes on
// Windows) and take either.
std::string PathOfText(const QString& text);
QString TextOfPath(const std::string& path);

// The window's open and save dialogs, shared by every command that asks for a
// file. Each keeps the last file the user confirmed as its current file name
// and opens on it next time (that file's folder, the name filled in), whichever
// command chose it; a cancelled visit leaves no trace. Qt's own dialog is used
// so it behaves alike everywhere. It never reads a file's content: types and
// icons come from names only, so special files (FIFOs, /proc) cannot block it.
class BitmapFileDialog : public QFileDialog, public hueloft::FileDialog {
    Q_OBJECT

public:
    enum class Purpose { Open, Save };

    BitmapFileDialog(Purpose purpose, Prompter& prompter, QWidget* parent);

    bool execute() override;
    std::string fileName() const override;
    void setFileName(const std::string& name) override;

    void setPrompter(Prompter& prompter) { prompter_ = &prompter; }
    // The next visit opens on the type with this label (it opens on the
    // first type otherwise), as a command that takes one kind of file wants.
    // Without either, it opens on the type of the file it opens on, if any.
    void openNextOn(const QString& label) { nextFilter_ = label; }
    // The next visit opens on the type of a file of that name (a dump, a
    // state, a PNG ...), if one of its types takes the name.
    void openNextFor(const std::string& path);
    // The labels of the dialog's filter list as the user sees them, first one first.
    static QStringList filterLabels(Purpose purpose);

    // The save dialog refuses a name in a folder that does not exist, as the
    // open dialog refuses a missing file.
    void accept() override;
    // Closes whatever completion list the name field opened with the dialog.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void prepare();
    void scrollToCurrent();

    Purpose purpose_;
    Prompter* prompter_;
    QString current_;
    QString startFolder_;
    QString nextFilter_;
};
