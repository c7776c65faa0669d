#include "view_window.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>

#include "frame_view_area.h"
#include "main_window.h"
#include "prompter.h"

using hueloft::ViewMode;

namespace {

struct ModeChoice {
    const char* label;
    ViewMode mode;
};

constexpr ModeChoice kModes[] = {
    {"15 bit", ViewMode::Colour15}, {"8 bit", ViewMode::Index8}, {"4 bit", ViewMode::Index4},
    {"24 bit", ViewMode::Packed24}, {"State", ViewMode::State},
};

struct GridChoice {
    const char* label;
    FrameViewArea::Grid grid;
};

constexpr GridChoice kGrids[] = {
    {"No grid", FrameViewArea::Grid::None},     {"Grid 8", FrameViewArea::Grid::Every8},
    {"Grid 16", FrameViewArea::Grid::Every16},  {"Grid 32", FrameViewArea::Grid::Every32},
    {"Grid 64", FrameViewArea::Grid::Every64},  {"Word grid", FrameViewArea::Grid::Words},
};

}  // namespace

ViewWindow::ViewWindow(TForm1& form, QWidget* parent) : QWidget(parent, Qt::Window), form_(form) {
    setObjectName(QStringLiteral("view"));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowIcon(form.windowIcon());
    createControls();
    connectControls();
    connectForm();
    readFields();
    refreshTitle();
}

void ViewWindow::createControls() {
    modeBox = new QComboBox(this);
    modeBox->setObjectName(QStringLiteral("view_mode"));
    for (const ModeChoice& choice : kModes) modeBox->addItem(QString::fromLatin1(choice.label));
    modeBox->setToolTip(QStringLiteral("How the words are read, as the get command of that depth reads them"));

    zoomBox = new QSpinBox(this);
    zoomBox->setObjectName(QStringLiteral("view_zoom"));
    zoomBox->setRange(1, FrameViewArea::kMaxZoom);
    zoomBox->setSuffix(QStringLiteral("x"));
    zoomBox->setToolTip(QStringLiteral("Zoom (Ctrl + wheel, + and -)"));

    gridBox = new QComboBox(this);
    gridBox->setObjectName(QStringLiteral("view_grid"));
    for (const GridChoice& choice : kGrids) gridBox->addItem(QString::fromLatin1(choice.label));
    gridBox->setToolTip(QStringLiteral("Lines every 8 to 64 view pixels, or at every word from 4x up"));

    placeTimButton = new QPushButton(QStringLiteral("Place TIM\u2026"), this);
    placeTimButton->setObjectName(QStringLiteral("view_place_tim"));
    placeTimButton->setToolTip(QStringLiteral("Open a TIM texture and write it into the pair at its own places"));

    reloadButton = new QPushButton(QStringLiteral("Reload"), this);
    reloadButton->setObjectName(QStringLiteral("view_reload"));
    reloadButton->setToolTip(QStringLiteral("Load the pair again from the files OK loaded it from (F5)"));

    notice = new QLabel(this);
    notice->setObjectName(QStringLiteral("view_notice"));
    notice->setStyleSheet(QStringLiteral("QLabel { color: #8B0000; font-weight: bold; }"));
    notice->hide();

    area = new FrameViewArea(Images, this);
    area->setObjectName(QStringLiteral("view_area"));

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("view_status"));
    // A long description is cut off rather than widening the window past
    // the screen.
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status->setText(QStringLiteral("Drag to select a region, right-click to set the palette line"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Mode"), this));
    bar->addWidget(modeBox);
    bar->addSpacing(12);
    bar->addWidget(new QLabel(QStringLiteral("Zoom"), this));
    bar->addWidget(zoomBox);
    bar->addSpacing(12);
    bar->addWidget(gridBox);
    bar->addStretch(1);
    bar->addWidget(notice);
    bar->addWidget(reloadButton);
    // Beside the status line: the tool bar has no room left at the view's
    // narrowest.
    auto* foot = new QHBoxLayout;
    foot->addWidget(status, 1);
    foot->addWidget(placeTimButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->addLayout(bar);
    layout->addWidget(area, 1);
    layout->addLayout(foot);
}

void ViewWindow::connectControls() {
    connect(modeBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) area->setMode(kModes[index].mode);
        readFields();
    });
    connect(gridBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) area->setGrid(kGrids[index].grid);
    });
    connect(zoomBox, &QSpinBox::valueChanged, this, [this](int zoom) { area->setZoom(zoom); });
    connect(area, &FrameViewArea::zoomChanged, zoomBox, &QSpinBox::setValue);
    connect(reloadButton, &QPushButton::clicked, this, &ViewWindow::reload);
    connect(placeTimButton, &QPushButton::clicked, &form_, &TForm1::placeTimClick);
    // The status line names the TIM under the pointer among those placed.
    area->setPositionNote([](std::int64_t x, std::int64_t y) {
        const std::string name = hueloft::PlacedTimAt(LoadedPair.placedTims, x, y);
        return name.empty() ? QString() : QStringLiteral("TIM ") + QString::fromStdString(name);
    });
    connect(area, &FrameViewArea::regionSelected, this, &ViewWindow::writeRegion);
    connect(area, &FrameViewArea::positionPicked, this, &ViewWindow::writePalette);
    connect(area, &FrameViewArea::described, status, &QLabel::setText);

    auto shortcut = [this](const QKeySequence& keys, auto&& action) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(Qt::Key_F5), [this] { reload(); });
    for (auto key : {Qt::Key_Plus, Qt::Key_Equal})
        shortcut(QKeySequence(key), [this] { area->setZoom(ZoomStep(area->zoom(), 1)); });
    shortcut(QKeySequence(Qt::Key_Minus), [this] { area->setZoom(ZoomStep(area->zoom(), -1)); });
}

void ViewWindow::connectForm() {
    for (QLineEdit* field : {form_.pal_x, form_.pal_y, form_.img_x, form_.img_y, form_.img_w, form_.img_h})
        connect(field, &QLineEdit::textChanged, this, &ViewWindow::readFields);
    connect(form_.ch_color, &QCheckBox::toggled, this, &ViewWindow::readFields);
    connect(form_.path_bmp, &QLineEdit::textChanged, this, &ViewWindow::refreshTitle);
    connect(&form_, &TForm1::pairTouched, this, &ViewWindow::pairTouched);
    connect(&form_, &TForm1::pairChangedOnDisk, this, &ViewWindow::refreshNotice);
}

void ViewWindow::readFields() {
    if (writingFields_) return;
    // The fields as the next command will read them, on a copy: the view
    // never rewrites what the user is typing.
    WindowFields window(form_);
    hueloft::TextRegionFields copy;
    for (int f = 0; f < hueloft::RegionFields::kFieldCount; ++f) {
        const auto field = static_cast<hueloft::RegionFields::Field>(f);
        copy.setText(field, window.text(field));
    }
    copy.setUsePalette(window.usePalette());
    const hueloft::RegionParameters p = hueloft::ReadRegionParameters(copy);
    FrameViewArea::Settings settings;
    settings.usePalette = window.usePalette();
    settings.palette = {settings.usePalette, p.palX, p.palY};
    settings.region = {p.imgX, p.imgY, p.w, p.h};
    area->setSettings(settings);
}

void ViewWindow::pairTouched() {
    area->pairChanged();
    readFields();
    refreshTitle();
    refreshNotice();
}

void ViewWindow::refreshNotice() {
    notice->setVisible(LoadedPair.changedOnDisk);
    if (!LoadedPair.changedOnDisk) return;
    notice->setText(LoadedPair.differsFromFiles()
                        ? QStringLiteral("%1 changed on disk; Reload loads it, dropping the changes not saved")
                              .arg(LoadedPair.name)
                        : QStringLiteral("%1 changed on disk but could not be loaded; Reload tries again")
                              .arg(LoadedPair.name));
}

void ViewWindow::refreshTitle() {
    QString title = QStringLiteral("Hueloft view");
    if (!LoadedPair.name.isEmpty()) title += QStringLiteral(" - ") + LoadedPair.name;
    if (LoadedPair.hasUnsavedChanges()) title += QLatin1Char('*');
    setWindowTitle(title);
    reloadButton->setEnabled(LoadedPair.files.has_value());
}

void ViewWindow::reload() {
    // What the path fields hold now may name other files: only the pair
    // shown is reloaded.
    if (!LoadedPair.files) return;
    if (LoadedPair.differsFromFiles()) {
        const QStringList files = LoadedPair.fileNames();
        const QString named = files.size() == 1 ? files[0] : files.join(QStringLiteral(" and "));
        QMessageBox question(QMessageBox::Question, QStringLiteral("Hueloft view"),
                             QStringLiteral("The pair has changes that are not in %1.\n"
                                            "Load %2 again and lose the changes?")
                                 .arg(named, files.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")),
                             QMessageBox::Yes | QMessageBox::No, this);
        question.setDefaultButton(QMessageBox::No);
        if (!form_.prompter().confirm(question)) return;
    }
    form_.reloadPair();
}

void ViewWindow::writeRegion(qint64 x, qint64 y, qint64 w, qint64 h) {
    // Read once all four are written: a half-written region is never shown.
    writingFields_ = true;
    form_.img_x->setText(QString::number(x));
    form_.img_y->setText(QString::number(y));
    form_.img_w->setText(QString::number(w));
    form_.img_h->setText(QString::number(h));
    writingFields_ = false;
    readFields();
}

void ViewWindow::writePalette(qint64 x, qint64 y) {
    writingFields_ = true;
    form_.pal_x->setText(QString::number(x));
    form_.pal_y->setText(QString::number(y));
    writingFields_ = false;
    readFields();
}

void ViewWindow::placeBeside(const QWidget& main) {
    QScreen* screen = main.screen() ? main.screen() : QGuiApplication::primaryScreen();
    placeBeside(main.frameGeometry(), screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768));
}

void ViewWindow::placeBeside(const QRect& mainFrame, const QRect& room) {
    // The frame around the client area, known once the window has been shown.
    const QRect frame = frameGeometry(), client = geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    const QRect place = ViewFramePlacement(mainFrame, room);
    setGeometry(place.marginsRemoved(margins));
}

QRect ViewFramePlacement(const QRect& main, const QRect& room) {
    constexpr int kGap = 8, kWidest = 1100, kTallest = 800, kNarrowest = 480, kLowest = 360;
    const int besideLeft = main.right() + 1 + kGap;
    const int roomBeside = room.right() + 1 - besideLeft;
    int left = besideLeft, width = std::min(kWidest, roomBeside);
    if (roomBeside < kNarrowest) {
        width = std::min(kNarrowest, room.width());
        left = room.right() + 1 - width;
    }
    // Level with the main window, lower only as far as the room allows.
    int top = std::max(main.top(), room.top()), height = std::min(kTallest, room.bottom() + 1 - top);
    if (height < kLowest) {
        height = std::min(kLowest, room.height());
        top = room.bottom() + 1 - height;
    }
    return QRect(left, top, width, height);
}
