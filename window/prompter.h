#pragma once

#include <memory>
#include <optional>

#include <QString>

class QFileDialog;
class QMessageBox;
class QWidget;

// Everything in the window that waits for the user: the file dialogs and
// the message boxes. The program shows them modally; tests answer them without
// showing anything.
class Prompter {
public:
    virtual ~Prompter() = default;
    // Shows a dialog that is ready to open; the chosen file's path, or nothing
    // when the user cancels.
    virtual std::optional<QString> chooseFile(QFileDialog& dialog) = 0;
    // Shows the error box and returns once it is closed.
    virtual void showError(QMessageBox& box) = 0;
    // Shows a dialog's own message (a refused name) and returns once closed.
    virtual void showNotice(QMessageBox& box) = 0;
    // Asks a yes/no question; true for yes.
    virtual bool confirm(QMessageBox& box) = 0;
    // Asks a question with buttons of its own; the text of the button
    // chosen, or nothing when the box was closed without one.
    virtual QString choose(QMessageBox& box) = 0;
};

class ModalPrompter final : public Prompter {
public:
    std::optional<QString> chooseFile(QFileDialog& dialog) override;
    void showError(QMessageBox& box) override;
    void showNotice(QMessageBox& box) override;
    bool confirm(QMessageBox& box) override;
    QString choose(QMessageBox& box) override;
};

// The program's one message: "Error occured!", an OK button, no icon, titled
// with the application's default title and centred on the screen (no parent);
// the reason, when known, under those words.
std::unique_ptr<QMessageBox> MakeErrorBox(const QString& reason = QString());

// Moves a top-level window, title bar and frame included, to the middle of
// the screen it is on.
void CentreOnScreen(QWidget& window);
