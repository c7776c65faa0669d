/*
 * Lays its controls out by hand, left to right from the indent, each at its preferred size and
 * centred vertically; controls that run past the right edge are hidden, and the row asks only for
 * its tallest control's height.
 */
#include "fitting_row.h"

#include <algorithm>

FittingRow::FittingRow(QWidget* parent, std::initializer_list<QWidget*> controls, int indent, int spacing)
    : QWidget(parent), controls_(controls), indent_(indent), spacing_(spacing) {
    for (QWidget* control : controls_) control->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Width 0: the row never widens its window; it hides controls instead.
QSize FittingRow::sizeHint() const { return {0, tallest()}; }

QSize FittingRow::minimumSizeHint() const { return {0, tallest()}; }

void FittingRow::resizeEvent(QResizeEvent*) {
    // In order: once one does not fit, none after it shows either.
    int x = indent_;
    bool room = true;
    for (QWidget* control : controls_) {
        const QSize size = control->sizeHint();
        // With width 200, indent 4, spacing 6 and two controls 100 wide, the first ends at 104 and
        // the second would end at 210, so it hides.
        room = room && x + size.width() <= width();
        control->setVisible(room);
        if (room) control->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
        x += size.width() + spacing_;
    }
}

int FittingRow::tallest() const {
    int h = 0;
    for (QWidget* control : controls_) h = std::max(h, control->sizeHint().height());
    return h;
}
