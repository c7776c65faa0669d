/*
 * Builds the pair's questions as QMessageBox boxes and hands each to the prompter rather than
 * running it, so a test can answer in its place. The two three-way questions share Ask, which
 * labels the buttons with their own words and maps the answer's text back to a position. The
 * replace question uses the standard Yes and No buttons.
 */
#include "pair_questions.h"

#include <QMessageBox>
#include <QPushButton>

#include "prompter.h"

namespace {

// A question whose buttons carry their own words; the index of the button
// chosen, or `fallback` when the box was closed without one.
int Ask(Prompter& prompter, QWidget* parent, const QString& title, const QString& text,
        const QStringList& buttons, int fallback) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    // Roles go by position: the first button accepts, the second is destructive, the third and any
    // after it reject.
    const QMessageBox::ButtonRole roles[] = {QMessageBox::AcceptRole, QMessageBox::DestructiveRole,
                                             QMessageBox::RejectRole};
    QList<QPushButton*> added;
    for (int i = 0; i < buttons.size(); ++i) added << box.addButton(buttons[i], roles[std::min(i, 2)]);
    // The fallback is both default and Escape button, so it must be a valid index into buttons.
    box.setDefaultButton(added[fallback]);
    box.setEscapeButton(added[fallback]);
    const QString answer = prompter.choose(box);
    // The answer is matched by its words, so one matching no button gives the fallback. Example:
    // with Save, Discard, Cancel, "Discard" gives 1 and an unknown answer 2.
    const int chosen = static_cast<int>(buttons.indexOf(answer));
    return chosen < 0 ? fallback : chosen;
}

}  // namespace

QString NamesInText(const QStringList& files) {
    // One name stays as it is; three give "a and b and c".
    return files.join(QStringLiteral(" and "));
}

UnsavedAnswer AskAboutUnsaved(Prompter& prompter, QWidget* parent, const QString& title, const QString& text,
                              const QString& save) {
    const int answer = Ask(prompter, parent, title, text,
                           {save, QStringLiteral("Discard"), QStringLiteral("Cancel")}, 2);
    return answer == 0 ? UnsavedAnswer::Save : answer == 1 ? UnsavedAnswer::Discard : UnsavedAnswer::Cancel;
}

bool AskToReplace(Prompter& prompter, QWidget* parent, const QStringList& files) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Hueloft"),
                    QStringLiteral("%1 %2 not the pair that was loaded.\nReplace %3?")
                        .arg(NamesInText(files), files.size() == 1 ? QStringLiteral("exists and is")
                                                                   : QStringLiteral("exist and are"),
                             files.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")),
                    QMessageBox::Yes | QMessageBox::No, parent);
    // No is the default, so Enter alone never replaces the files.
    box.setDefaultButton(QMessageBox::No);
    return prompter.confirm(box);
}

ChangedOnDiskAnswer AskAboutChangedOnDisk(Prompter& prompter, QWidget* parent, const QStringList& files) {
    // Cancel at index 2 is the fallback, so a box closed without an answer cancels.
    const int answer = Ask(prompter, parent, QStringLiteral("Hueloft"),
                           QStringLiteral("%1 changed on disk since it was loaded.\nOverwrite it with the pair "
                                          "shown, load it again (losing the changes not saved), or cancel?")
                               .arg(NamesInText(files)),
                           {QStringLiteral("Overwrite"), QStringLiteral("Reload"), QStringLiteral("Cancel")}, 2);
    return answer == 0 ? ChangedOnDiskAnswer::Overwrite
                       : answer == 1 ? ChangedOnDiskAnswer::Reload : ChangedOnDiskAnswer::Cancel;
}
