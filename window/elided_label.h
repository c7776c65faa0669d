#pragma once

#include <QLabel>

// A one-line label that never widens its window: a text too long for the
// room it has is drawn cut short with an ellipsis, and the whole text shows
// as its tooltip. text() is always the whole text.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Whether the text is drawn cut short at the label's width, and what is drawn.
    bool elided() const;
    QString shownText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
