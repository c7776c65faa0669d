#include "prompter.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

std::optional<QString> ModalPrompter::chooseFile(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.constFirst();
}

void ModalPrompter::showError(QMessageBox& box) {
    box.exec();
}

std::unique_ptr<QMessageBox> MakeErrorBox() {
    // The title is whatever Qt derives from the program file; the program
    // never sets one of its own.
    return std::make_unique<QMessageBox>(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                                         QStringLiteral("Error occured!"), QMessageBox::Ok);
}
