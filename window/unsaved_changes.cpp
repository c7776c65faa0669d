#include <QCloseEvent>

#include "file_dialogs.h"
#include "main_window.h"
#include "pair_files.h"
#include "pair_questions.h"
#include "prompter.h"

// What the main window does before the pair's changes or a file could be
// lost, and the title that tells whether they are.

bool TForm1::settleUnsaved(const QString& title, const QString& text, const QString& save,
                           const std::optional<hueloft::PairLocation>& saveTo) {
    if (!document_.hasUnsavedChanges()) return true;
    switch (AskAboutUnsaved(*prompter_, this, title, text, save)) {
        case UnsavedAnswer::Save: return saveTo ? savePair(*saveTo) : savePair();
        case UnsavedAnswer::Discard: return true;
        case UnsavedAnswer::Cancel: break;
    }
    return false;
}

void TForm1::closeEvent(QCloseEvent* event) {
    const QString name = document_.name().isEmpty() ? QStringLiteral("The pair") : document_.name();
    if (settleUnsaved(QStringLiteral("Hueloft"),
                      QStringLiteral("%1 has changes that are not saved.\nSave them before closing?").arg(name),
                      QStringLiteral("Save")))
        event->accept();
    else
        event->ignore();
}

void TForm1::refreshTitle() {
    // Nothing loaded: the title the window always had.
    QString title = QStringLiteral("Hueloft");
    if (!document_.name().isEmpty()) title += QStringLiteral(" - ") + document_.name();
    if (document_.hasUnsavedChanges()) title += QLatin1Char('*');
    setWindowTitle(title);
}

bool TForm1::maySaveTo(const hueloft::PairLocation& where) {
    if (document_.sameFiles(where)) {
        if (!document_.changedOnDisk()) return true;
        switch (AskAboutChangedOnDisk(*prompter_, this, document_.fileNames())) {
            case ChangedOnDiskAnswer::Overwrite: return true;
            case ChangedOnDiskAnswer::Reload: reloadPair(); return false;
            case ChangedOnDiskAnswer::Cancel: return false;
        }
        return false;
    }
    // Nothing loaded: the save itself refuses to wipe files with content.
    if (!document_.files()) return true;
    QStringList others;
    for (const std::string& target : hueloft::SaveTargets(document_.images(), where))
        if (hueloft::IsOtherExistingFile(target, *document_.files())) others << TextOfPath(target);
    return others.isEmpty() || AskToReplace(*prompter_, this, others);
}
