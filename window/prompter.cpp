#include "prompter.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

std::optional<QString> ModalPrompter::chooseFile(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.constFirst();
}

void ModalPrompter::showError(QMessageBox& box) {
    // Qt places a box without parent by its size before the frame is known,
    // which leaves it a title bar's height too high: centred once it shows.
    QTimer::singleShot(0, &box, [&box] { CentreOnScreen(box); });
    box.exec();
}

void ModalPrompter::showNotice(QMessageBox& box) {
    box.exec();
}

bool ModalPrompter::confirm(QMessageBox& box) {
    return box.exec() == QMessageBox::Yes;
}

QString ModalPrompter::choose(QMessageBox& box) {
    box.exec();
    return box.clickedButton() ? box.clickedButton()->text() : QString();
}

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& reason) {
    // The title is whatever Qt derives from the program file; the program
    // never sets one of its own.
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                                             QStringLiteral("Error occured!"), QMessageBox::Ok);
    box->setInformativeText(reason);
    return box;
}

void CentreOnScreen(QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const QRect frame = window.frameGeometry();
    // move() places the frame's top-left corner.
    window.move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}
