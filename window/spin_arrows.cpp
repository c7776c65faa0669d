/*
 * Keeps a number typed in a QLineEdit steppable with two arrow buttons and with the field's own Up
 * and Down keys. The constructor makes both arrows, wires their clicks to stepBy and filters the
 * field's key presses; every path ends in stepBy, which reads the field's text, clamps and writes
 * it back. position_ is the only state kept between steps, and it is used only when the text does
 * not parse.
 */
#include "spin_arrows.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include "int_syntax.h"

namespace {

QToolButton* makeArrow(Qt::ArrowType type, QWidget* parent) {
    auto* arrow = new QToolButton(parent);
    arrow->setArrowType(type);
    // A held arrow repeats its click, so it steps again and again.
    arrow->setAutoRepeat(true);
    // Tab never visits the arrows; the field keeps the focus.
    arrow->setFocusPolicy(Qt::NoFocus);
    return arrow;
}

}  // namespace

SpinArrows::SpinArrows(QLineEdit* field, int lowest, int highest, int position, QWidget* parent)
    : QWidget(parent),
      field_(field),
      up_(makeArrow(Qt::UpArrow, this)),
      down_(makeArrow(Qt::DownArrow, this)),
      lowest_(lowest),
      highest_(highest),
      position_(std::clamp(position, lowest, highest)) {
    setFocusPolicy(Qt::NoFocus);
    connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
    field_->installEventFilter(this);
}

void SpinArrows::stepBy(int steps) {
    // Start from the number the user sees; a text that is no number leaves
    // the arrows where they last stood.
    const std::optional<std::int32_t> shown = hueloft::ParseInteger(field_->text().toStdString());
    // long long keeps from + steps from overflowing int at the ends of the range, and a shown
    // number outside the range is first pulled in: "-5" with the range 0 to 15 steps up to 1, not
    // to -4.
    const long long from = shown ? std::clamp<long long>(*shown, lowest_, highest_) : position_;
    position_ = static_cast<int>(std::clamp<long long>(from + steps, lowest_, highest_));
    const QString text = QString::number(position_);
    // At an end the text stays as it is: "15" stepped up with highest 15 is not set again.
    if (field_->text() != text) field_->setText(text);
}

bool SpinArrows::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            stepBy(key->key() == Qt::Key_Up ? 1 : -1);
            // Returning true keeps the key from the field; any other key goes on to the base
            // filter.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SpinArrows::resizeEvent(QResizeEvent* event) {
    // The up arrow takes the rounded-down half: a height of 21 gives 10 and 11.
    const int upper = height() / 2;
    up_->setGeometry(0, 0, width(), upper);
    down_->setGeometry(0, upper, width(), height() - upper);
    QWidget::resizeEvent(event);
}
