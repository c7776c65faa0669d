#pragma once

#include <initializer_list>
#include <vector>

#include <QWidget>

// Controls laid left to right at their own widths, `indent` pixels in and
// `spacing` apart, as many as there is room for; the rest are hidden. The row
// asks for no width of its own and takes what the others of its layout leave
// (give it a large stretch), so a window's least width and its other
// controls' places stay as they were without it (but for the layout's
// spacing before the row).
class FittingRow final : public QWidget {
public:
    FittingRow(QWidget* parent, std::initializer_list<QWidget*> controls, int indent, int spacing);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int tallest() const;

    std::vector<QWidget*> controls_;
    int indent_, spacing_;
};
