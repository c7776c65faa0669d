#pragma once

// What the window tests share: a prompter that answers dialogs from a script
// and records every message box, and small picture files.

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include "image.h"
#include "image_files.h"
#include "prompter.h"

struct DialogVisit {
    QString dialog;  // objectName of the dialog that was opened
    QString folder;  // the folder it opened in
    QString filled;  // the file it offered (folder + filled-in name)
    QString filter;  // the type it opened on
};

struct BoxSeen {
    QString text;
    QString title;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    bool hasParent;
    QString detail;  // the text under the box's own words
};

class ScriptedPrompter final : public Prompter {
public:
    // One answer per dialog, in order: a path chooses it, nullopt cancels.
    std::deque<std::optional<QString>> answers;
    std::vector<DialogVisit> visits;
    std::vector<BoxSeen> boxes;
    int unanswered = 0;

    std::optional<QString> chooseFile(QFileDialog& dialog) override {
        visits.push_back({dialog.objectName(), dialog.directory().absolutePath(), dialog.selectedFiles().value(0),
                          dialog.selectedNameFilter()});
        if (answers.empty()) {
            ++unanswered;
            return std::nullopt;
        }
        const bool chosen = answers.front().has_value();
        const QString answer = answers.front().value_or(QString());
        answers.pop_front();
        if (!chosen) return std::nullopt;
        return answer;
    }

    void showError(QMessageBox& box) override {
        boxes.push_back({box.text(), box.windowTitle(), box.icon(), box.standardButtons(), box.parent() != nullptr,
                         box.informativeText()});
    }

    // A dialog's own messages, kept apart from the command errors.
    QStringList notices;
    void showNotice(QMessageBox& box) override { notices << box.text(); }

    // Questions asked, and the answers to give them in order (no answer: no).
    QStringList questions;
    std::deque<bool> confirmations;
    bool confirm(QMessageBox& box) override {
        questions << box.text();
        if (confirmations.empty()) return false;
        const bool yes = confirmations.front();
        confirmations.pop_front();
        return yes;
    }

    // Questions with buttons of their own, and the buttons to choose in order
    // (no answer: the box's default button).
    QStringList choices;
    std::vector<QStringList> choiceButtons;  // each question's buttons, sorted by their text
    std::deque<QString> chosen;
    QString choose(QMessageBox& box) override {
        choices << box.text();
        QStringList buttons;
        for (QAbstractButton* button : box.buttons()) buttons << button->text();
        buttons.sort();
        choiceButtons.push_back(buttons);
        if (chosen.empty()) return box.defaultButton() ? box.defaultButton()->text() : QString();
        const QString answer = chosen.front();
        chosen.pop_front();
        return answer;
    }

    QStringList messages() const {
        QStringList texts;
        for (const BoxSeen& box : boxes) texts << box.text;
        return texts;
    }
};

// A colour from its 8-bit channels.
inline hueloft::Colour Rgb(int r, int g, int b) {
    return static_cast<hueloft::Colour>(r) | static_cast<hueloft::Colour>(g) << 8 |
           static_cast<hueloft::Colour>(b) << 16;
}

inline std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

inline hueloft::Image MakePicture(int width, int height, const std::function<hueloft::Colour(int, int)>& colour) {
    hueloft::Image image = hueloft::Image::Direct(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, colour(x, y));
    return image;
}

inline void WritePicture(const QString& path, const hueloft::Image& image) {
    hueloft::WriteImageFile(image, Native(path));
}

inline hueloft::Image ReadPicture(const QString& path) {
    hueloft::Image image;
    hueloft::LoadImageFile(image, Native(path));
    return image;
}

inline QByteArray BytesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return file.readAll();
}

inline bool SamePixels(const hueloft::Image& a, const hueloft::Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (std::int64_t y = 0; y < a.height(); ++y)
        for (std::int64_t x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}
