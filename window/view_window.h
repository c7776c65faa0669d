#pragma once

#include <QRect>
#include <QWidget>

class FrameViewArea;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TForm1;

// "Hueloft view": the frame buffer as the main window's pair, in the mode
// chosen here, with Use Palette and the palette line from the main window.
// A drag writes the region fields, a right click the palette fields; the
// overlays follow the fields as the next command would read them.
class ViewWindow : public QWidget {
    Q_OBJECT

public:
    explicit ViewWindow(TForm1& form, QWidget* parent = nullptr);

    FrameViewArea* area;
    QComboBox* modeBox;
    QSpinBox* zoomBox;
    QComboBox* gridBox;
    QPushButton* placeTimButton;
    QPushButton* reloadButton;
    QLabel* notice;  // shown while the loaded files changed on disk and were not loaded again
    QLabel* status;

    // F5 and "Reload": loads the files "OK" loaded again, asking first when
    // the pair has changes those files do not hold. Nothing before a load.
    void reload();

    // Puts the window beside `main` within the available area of its screen
    // (ViewFramePlacement), or within `room`.
    void placeBeside(const QWidget& main);
    void placeBeside(const QRect& mainFrame, const QRect& room);

private:
    void createControls();
    void connectForm();
    void connectControls();
    void readFields();
    void refreshTitle();
    void refreshNotice();
    void pairTouched();
    void writeRegion(qint64 x, qint64 y, qint64 w, qint64 h);
    void writePalette(qint64 x, qint64 y);

    TForm1& form_;
    bool writingFields_ = false;
};

// Where the view window's frame goes for a main window whose frame is
// `main`, inside `room` (a screen's available area): to its right, up to
// 1100 x 800, shrunk to the room there; where that leaves it narrower than
// 480, as far right as it fits, overlapping the main window's right part.
QRect ViewFramePlacement(const QRect& main, const QRect& room);
