/*
 * Asks through the prompter where a write back goes and returns the answer as a DiscChangeOut,
 * writing nothing itself. The question box's chosen button text picks the branch: the image ends
 * at once, while a patch opens a save dialog in a loop. The loop repeats until the description
 * fits and any existing file may be replaced, or the user cancels.
 */
#include "write_back_questions.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "file_dialogs.h"
#include "platform.h"
#include "ppf_file.h"
#include "prompter.h"

namespace {

// These texts both label the buttons and are compared with the prompter's answer, so the two uses
// stay in step.
const QString kIntoImage = QStringLiteral("Into the disc image");
const QString kIntoPatch = QStringLiteral("Into a patch file\u2026");

// Qt's own save dialog with a row for the patch's description under the
// file name; the overwrite question is asked through the prompter.
class PatchFileDialog final : public QFileDialog {
public:
    PatchFileDialog(QWidget* parent, const QString& suggested) : QFileDialog(parent, QStringLiteral("Write back into a patch file")) {
        setObjectName(QStringLiteral("patch_dialog"));
        // The description row is added to the widget dialog's own layout.
        setOption(QFileDialog::DontUseNativeDialog);
        setOption(QFileDialog::DontConfirmOverwrite);
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        setNameFilters({QStringLiteral("PPF patches (*.ppf)"), QStringLiteral("All files (*)")});
        // A name typed without a suffix gets .ppf added, so "game" is saved as "game.ppf".
        setDefaultSuffix(QStringLiteral("ppf"));
        selectFile(suggested);
        description = new QLineEdit(this);
        description->setObjectName(QStringLiteral("patch_description"));
        description->setPlaceholderText(QStringLiteral("optional, at most 50 bytes"));
        auto* label = new QLabel(QStringLiteral("Description:"), this);
        label->setBuddy(description);
        // Qt's own dialog lays its rows out in a grid: the field goes under them.
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            // rowCount is one past the last row, so the label and field form a new bottom row, the
            // field spanning every column but the first.
            const int row = grid->rowCount();
            grid->addWidget(label, row, 0);
            grid->addWidget(description, row, 1, 1, grid->columnCount() - 1);
        } else if (layout()) {
            layout()->addWidget(label);
            layout()->addWidget(description);
        }
    }

    QLineEdit* description;
};

}  // namespace

std::optional<hueloft::DiscChangeOut> AskWhereToWriteBack(Prompter& prompter, QWidget* parent, const QString& what,
                                                           const QString& place, const QString& disc) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Write back"),
                    QStringLiteral("Write %1 back at %2?").arg(what, place), QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("write_back_question"));
    box.setInformativeText(
        QStringLiteral("Into the disc image: %1 itself changes, journalled, so a write cut short leaves it as it "
                       "was.\nInto a patch file: a PPF patch holds the change and the image stays as it is.")
            .arg(QFileInfo(disc).fileName()));
    box.addButton(kIntoImage, QMessageBox::AcceptRole);
    box.addButton(kIntoPatch, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is both default and escape button, so Enter or Esc without a choice returns nothing.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    const QString answer = prompter.choose(box);
    // Only the patch branch fills the DiscChangeOut; the image choice gets a default-constructed
    // one.
    if (answer == kIntoImage) return hueloft::DiscChangeOut{};
    // Cancel, or any answer other than the two labels, returns nothing.
    if (answer != kIntoPatch) return std::nullopt;

    const QFileInfo image(disc);
    // The suggestion is the image's folder and name with .ppf: /games/disc.bin gives
    // /games/disc.ppf, and completeBaseName keeps inner dots, so a.b.bin gives a.b.ppf.
    PatchFileDialog dialog(parent, image.dir().filePath(image.completeBaseName() + QStringLiteral(".ppf")));
    // The same dialog is shown again on each pass, so after a refused description or replacement
    // its description field still holds what was typed.
    for (;;) {
        const std::optional<QString> chosen = prompter.chooseFile(dialog);
        if (!chosen) return std::nullopt;
        const std::string description = dialog.description->text().toStdString();
        // size counts UTF-8 bytes, not characters, so a non-ASCII letter uses more than one of the
        // limit.
        if (description.size() > hueloft::kPpfDescriptionSize) {
            QMessageBox notice(QMessageBox::Warning, QStringLiteral("Write back"),
                               QStringLiteral("The description takes at most %1 bytes, not %2")
                                   .arg(hueloft::kPpfDescriptionSize)
                                   .arg(description.size()),
                               QMessageBox::Ok, parent);
            prompter.showNotice(notice);
            continue;
        }
        const std::string path = PathOfText(*chosen);
        // When KindAt finds something at the path, replacing must be confirmed; No reopens the
        // dialog instead of ending the questions.
        if (hueloft::KindAt(path)) {
            QMessageBox ask(QMessageBox::Question, QStringLiteral("Write back"),
                            QStringLiteral("%1 exists already.\nReplace it?").arg(*chosen),
                            QMessageBox::Yes | QMessageBox::No, parent);
            ask.setDefaultButton(QMessageBox::No);
            if (!prompter.confirm(ask)) continue;
        }
        return hueloft::DiscChangeOut{path, description, true};
    }
}
