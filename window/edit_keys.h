#pragma once

#include <functional>
#include <vector>

#include <QKeySequence>
#include <QObject>

class QWidget;

// Keys a window takes for itself, whichever of its controls has the focus:
// the pair's undo, redo, copy and paste come before a field's own. Each key
// runs its action as a window shortcut.
class WindowKeys : public QObject {
public:
    explicit WindowKeys(QWidget& window);
    // A text field with the focus keeps the key while it can take back
    // (Undo) or make again (Redo) typing of its own.
    enum class FieldFirst { Never, Undo, Redo };
    void add(const QKeySequence& keys, std::function<void()> action, FieldFirst fieldFirst = FieldFirst::Never);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    struct Claim {
        QKeySequence keys;
        FieldFirst fieldFirst;
    };
    std::vector<Claim> claimed_;
};
