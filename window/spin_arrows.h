#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A vertical pair of arrows at the right edge of a number field. An arrow, or
// the Up and Down key in the field, steps the field's number by one within
// [lowest, highest] and writes it back in plain decimal; it never wraps. The
// field stays free text: the commands read the text, never the position.
class SpinArrows : public QWidget {
    Q_OBJECT

public:
    SpinArrows(QLineEdit* field, int lowest, int highest, int position, QWidget* parent);

    QLineEdit* field() const { return field_; }
    int lowest() const { return lowest_; }
    int highest() const { return highest_; }
    int position() const { return position_; }
    QToolButton* upArrow() const { return up_; }
    QToolButton* downArrow() const { return down_; }

    void stepBy(int steps);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* field_;
    QToolButton* up_;
    QToolButton* down_;
    int lowest_;
    int highest_;
    int position_;
};
