#include "disc_lookup.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextOption>

#include "file_dialogs.h"
#include "find_places.h"
#include "frame_view_area.h"
#include "main_window.h"
#include "prompter.h"
#include "view_window.h"

namespace {

// Thrown from the progress callback when the user stops the search; no
// std::exception, so no path's failure is made of it.
struct SearchCancelled {};

// How the view reads the region's words and how long a palette line is.
hueloft::TimMode ModeOf(const ViewWindow* view, bool palette) {
    const hueloft::ViewMode mode = view ? view->area->mode() : hueloft::ViewMode::Colour15;
    if (mode == hueloft::ViewMode::Index8) return hueloft::TimMode::Index8;
    if (palette || mode == hueloft::ViewMode::Index4) return hueloft::TimMode::Index4;
    return mode == hueloft::ViewMode::Packed24 ? hueloft::TimMode::Colour24 : hueloft::TimMode::Colour16;
}

}  // namespace

DiscLookup::DiscLookup(TForm1& form, const hueloft::Workspace& images)
    : QWidget(&form, Qt::Window), form_(form), images_(images) {
    setObjectName(QStringLiteral("disc_lookup"));
    setWindowTitle(QStringLiteral("Find on disc"));
    setAttribute(Qt::WA_QuitOnClose, false);

    discLabel = new QLabel(this);
    discLabel->setObjectName(QStringLiteral("disc_lookup_disc"));
    discLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    places = new QPlainTextEdit(this);
    places->setObjectName(QStringLiteral("disc_lookup_places"));
    places->setReadOnly(true);
    // Long places wrap: the word and the row at the end of a line are what
    // tell where the words lie.
    places->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    places->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    places->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* another = new QPushButton(QStringLiteral("Choose disc\u2026"), this);
    another->setObjectName(QStringLiteral("disc_lookup_choose"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(another);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(discLabel);
    layout->addWidget(places, 1);
    layout->addLayout(buttons);
    resize(980, 320);

    findAction = new QAction(QStringLiteral("Find on disc\u2026"), this);
    findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    findAction->setToolTip(QStringLiteral("Where the region's words lie on a disc image"));
    findPaletteAction = new QAction(QStringLiteral("Find palette line on disc\u2026"), this);
    findPaletteAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    chooseAction = new QAction(QStringLiteral("Choose disc\u2026"), this);
    for (QAction* action : {findAction, findPaletteAction, chooseAction}) action->setShortcutContext(Qt::WindowShortcut);
    connect(findAction, &QAction::triggered, this, &DiscLookup::findRegion);
    connect(findPaletteAction, &QAction::triggered, this, &DiscLookup::findPaletteLine);
    connect(chooseAction, &QAction::triggered, this, &DiscLookup::chooseDisc);
    connect(another, &QPushButton::clicked, this, [this] {
        if (chooseDisc()) find(lastPalette_);
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    // A right-click menu: nothing shows on the window's face. Its fields keep
    // their own menus.
    form.addActions({findAction, findPaletteAction, chooseAction});
    form.setContextMenuPolicy(Qt::ActionsContextMenu);
    addActions({findAction, findPaletteAction});
}

void DiscLookup::addTo(ViewWindow& view) {
    view_ = &view;
    view.addActions({findAction, findPaletteAction, chooseAction});
    view.setContextMenuPolicy(Qt::ActionsContextMenu);
    // A right-click on the picture sets the palette line, and only that.
    view.area->setContextMenuPolicy(Qt::PreventContextMenu);
}

void DiscLookup::findRegion() { find(false); }

void DiscLookup::findPaletteLine() { find(true); }

bool DiscLookup::chooseDisc() {
    QFileDialog dialog(&form_, QStringLiteral("Choose a disc image"));
    dialog.setObjectName(QStringLiteral("disc_dialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Disc images (*.cue *.bin *.img *.iso *.chd)"), QStringLiteral("All files (*)")});
    if (!disc_.isEmpty()) dialog.selectFile(disc_);
    const std::optional<QString> chosen = form_.prompter().chooseFile(dialog);
    if (!chosen) return false;
    disc_ = *chosen;
    return true;
}

void DiscLookup::find(bool palette) {
    // The progress dialog lets events through: a second Ctrl+F waits its turn.
    if (searching_) return;
    lastPalette_ = palette;
    auto refuse = [this](const QString& reason) { form_.prompter().showError(*MakeErrorBox(reason)); };
    if (!images_.mainPicture.hasPixels()) {
        refuse(QStringLiteral("Load a pair first: the words to look for come from it"));
        return;
    }
    hueloft::FindTarget target;
    try {
        WindowFields fields(form_);
        const hueloft::RegionParameters p = hueloft::ReadRegionParameters(fields);
        const hueloft::TimMode mode = ModeOf(view_, palette);
        target = palette ? hueloft::PaletteTarget(images_, p, mode) : hueloft::RegionTarget(images_, p, mode);
    } catch (const std::exception& e) {
        refuse(QString::fromStdString(e.what()));
        return;
    }
    if (disc_.isEmpty() && !chooseDisc()) return;

    QStringList lines;
    QProgressDialog progress(QStringLiteral("Searching %1").arg(QFileInfo(disc_).fileName()), QStringLiteral("Cancel"),
                             0, 1000, &form_);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    hueloft::FindReport report;
    searching_ = true;
    try {
        // The disc is named once, above the lines: each line starts at its file.
        const QString prefix = QString::fromStdString(PathOfText(disc_)) + QStringLiteral(": ");
        report = hueloft::FindInPaths(
            {PathOfText(disc_)}, target,
            [&](const std::string& line) {
                const QString text = QString::fromStdString(line);
                lines << (text.startsWith(prefix) ? text.mid(prefix.size()) : text);
            },
            [&](const std::string& failure) { lines << QString::fromStdString(failure); },
            [&](std::uint64_t done, std::uint64_t total) {
                progress.setValue(static_cast<int>(total ? done * 1000 / total : 0));
                QApplication::processEvents();
                if (progress.wasCanceled()) throw SearchCancelled{};
            });
        if (const std::string summary = hueloft::FindSummary(report, target); !summary.empty())
            lines << QString::fromStdString(summary);
    } catch (const SearchCancelled&) {
        lines << QStringLiteral("stopped before the end of the disc");
    } catch (...) {
        searching_ = false;
        throw;
    }
    searching_ = false;
    progress.reset();
    discLabel->setText(QStringLiteral("%1 on %2").arg(QString::fromStdString(target.what), disc_));
    places->setPlainText(lines.join(QLatin1Char('\n')));
    show();
    raise();
    activateWindow();
}

DiscLookup* DiscLookupOf(TForm1& form) {
    return form.findChild<DiscLookup*>(QStringLiteral("disc_lookup"), Qt::FindDirectChildrenOnly);
}
