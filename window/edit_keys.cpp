#include "edit_keys.h"

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QWidget>

WindowKeys::WindowKeys(QWidget& window) : QObject(&window), window_(window) {
    // Text fields claim undo, copy and paste keys before the window's
    // shortcuts see them; they are told to let these go.
    for (QLineEdit* field : window.findChildren<QLineEdit*>()) field->installEventFilter(this);
    for (QAbstractSpinBox* box : window.findChildren<QAbstractSpinBox*>()) box->installEventFilter(this);
}

void WindowKeys::add(const QKeySequence& keys, std::function<void()> action) {
    auto* shortcut = new QShortcut(keys, &window_);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, std::move(action));
    claimed_.push_back(keys);
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QKeySequence& keys : claimed_)
            if (keys == pressed) {
                // Not accepted: the shortcut takes the key.
                event->ignore();
                return true;
            }
    }
    return QObject::eventFilter(watched, event);
}
