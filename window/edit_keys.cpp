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

void WindowKeys::add(const QKeySequence& keys, std::function<void()> action, FieldFirst fieldFirst) {
    auto* shortcut = new QShortcut(keys, &window_);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, std::move(action));
    claimed_.push_back({keys, fieldFirst});
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        const auto* field = qobject_cast<QLineEdit*>(watched);
        for (const Claim& claim : claimed_)
            if (claim.keys == pressed) {
                // Typing of the field's own is what the key takes back there.
                if (field && ((claim.fieldFirst == FieldFirst::Undo && field->isUndoAvailable()) ||
                              (claim.fieldFirst == FieldFirst::Redo && field->isRedoAvailable())))
                    return false;
                // Not accepted: the shortcut takes the key.
                event->ignore();
                return true;
            }
    }
    return QObject::eventFilter(watched, event);
}
