/*
 * A tool window that looks for the words of the region or palette line named by the main window's
 * fields on a disc image and lists the places found, one a line. find builds a target from the
 * fields and the view's mode, runs FindInPaths under a cancellable progress dialog and keeps a
 * Found record that maps line numbers to spots. writeBack later checks that the pair and the
 * fields still name the same target before writing the current words at the spot under the cursor.
 * searching_ keeps both from running while the progress dialog lets events through. The
 * constructor puts its actions on the main window, and addTo puts them on a view window, as
 * right-click menus.
 */
#include "disc_lookup.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextOption>

#include <memory>

#include "file_dialogs.h"
#include "disc_image.h"
#include "find_places.h"
#include "frame_view_area.h"
#include "int_syntax.h"
#include "main_window.h"
#include "prompter.h"
#include "view_window.h"
#include "write_back.h"
#include "write_back_questions.h"

namespace {

// Thrown from the progress callback when the user stops the search; no
// std::exception, so no path's failure is made of it.
struct SearchCancelled {};

// How the view reads the region's words and how long a palette line is.
hueloft::TimMode ModeOf(const ViewWindow* view, bool palette) {
    // With no view window the words are read as 15-bit colours.
    const hueloft::ViewMode mode = view ? view->area->mode() : hueloft::ViewMode::Colour15;
    if (mode == hueloft::ViewMode::Index8) return hueloft::TimMode::Index8;
    // A palette search reads a 4-bit line unless the view is in mode 8: a view in mode 24 with
    // palette gives Index4, without it Colour24; mode State without palette gives Colour16.
    if (palette || mode == hueloft::ViewMode::Index4) return hueloft::TimMode::Index4;
    return mode == hueloft::ViewMode::Packed24 ? hueloft::TimMode::Colour24 : hueloft::TimMode::Colour16;
}

}  // namespace

// Qt::Window makes it a separate top-level window owned by the form; with WA_QuitOnClose off,
// closing it does not end the application.
DiscLookup::DiscLookup(TForm1& form, const hueloft::Workspace& images)
    : QWidget(&form, Qt::Window), form_(form), images_(images) {
    // DiscLookupOf finds the window by this name.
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
    writeBackAction = new QAction(QStringLiteral("Write back\u2026"), this);
    writeBackAction->setToolTip(QStringLiteral("The words written at the place of the line under the cursor, into "
                                               "the disc image or into a patch file"));
    writeBackButton = new QPushButton(writeBackAction->text(), this);
    writeBackButton->setObjectName(QStringLiteral("disc_lookup_write_back"));
    writeBackButton->setToolTip(writeBackAction->toolTip());
    outcome = new QLabel(this);
    outcome->setObjectName(QStringLiteral("disc_lookup_outcome"));
    outcome->setWordWrap(true);
    outcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(another);
    buttons->addWidget(writeBackButton);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(discLabel);
    layout->addWidget(places, 1);
    layout->addWidget(outcome);
    layout->addLayout(buttons);
    // The standard menu of the lines (Copy, Select All) gains "Write back…".
    places->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(places, &QWidget::customContextMenuRequested, this, &DiscLookup::showPlacesMenu);
    connect(places, &QPlainTextEdit::cursorPositionChanged, this, &DiscLookup::placeChanged);
    connect(writeBackAction, &QAction::triggered, this, &DiscLookup::writeBack);
    connect(writeBackButton, &QPushButton::clicked, this, &DiscLookup::writeBack);
    // No search has run yet, so this starts with write back disabled.
    placeChanged();
    resize(980, 320);

    findAction = new QAction(QStringLiteral("Find on disc\u2026"), this);
    findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    findAction->setToolTip(QStringLiteral("Where the region's words lie on a disc image"));
    findPaletteAction = new QAction(QStringLiteral("Find palette line on disc\u2026"), this);
    findPaletteAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    chooseAction = new QAction(QStringLiteral("Choose disc\u2026"), this);
    // Each shortcut fires only in the window that holds the action.
    for (QAction* action : {findAction, findPaletteAction, chooseAction}) action->setShortcutContext(Qt::WindowShortcut);
    connect(findAction, &QAction::triggered, this, &DiscLookup::findRegion);
    connect(findPaletteAction, &QAction::triggered, this, &DiscLookup::findPaletteLine);
    connect(chooseAction, &QAction::triggered, this, &DiscLookup::chooseDisc);
    connect(another, &QPushButton::clicked, this, [this] {
        // The button runs the last kind of search again on the newly chosen disc; a cancelled
        // dialog does nothing.
        if (chooseDisc()) find(lastPalette_);
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    // A right-click menu: nothing shows on the window's face. Its fields keep
    // their own menus.
    form.addActions({findAction, findPaletteAction, chooseAction});
    form.setContextMenuPolicy(Qt::ActionsContextMenu);
    // Ctrl+F and Ctrl+Shift+F also work while this window has the focus.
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
    // The dialog opens on the disc chosen before.
    if (!disc_.isEmpty()) dialog.selectFile(disc_);
    // nullopt when the user cancels the dialog.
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
    // Checked before the fields are read, since both targets take their words from the main
    // picture.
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
    // The disc is asked for only once the target is known to be valid; cancelling that question
    // ends the find.
    if (disc_.isEmpty() && !chooseDisc()) return;

    QStringList lines;
    // The identities of both pictures are kept so that writeBack can tell whether another pair was
    // loaded since.
    Found found{disc_, palette, ModeOf(view_, palette), target.what, images_.mainPicture.identity(),
                images_.statePicture.identity(), {}};
    // A spot is reported just before its line: it is held here and keyed by the index that the
    // next line will get.
    std::optional<hueloft::FoundSpot> spot;
    QProgressDialog progress(QStringLiteral("Searching %1").arg(QFileInfo(disc_).fileName()), QStringLiteral("Cancel"),
                             0, 1000, &form_);
    progress.setWindowModality(Qt::WindowModal);
    // The dialog shows only once the search has taken 400 ms.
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
                if (spot) found.spots[static_cast<int>(lines.size())] = *spot;
                spot.reset();
                // The disc's path is removed from the start of each line, since discLabel already
                // names it.
                lines << (text.startsWith(prefix) ? text.mid(prefix.size()) : text);
            },
            [&](const std::string& failure) { lines << QString::fromStdString(failure); },
            [&](std::uint64_t done, std::uint64_t total) {
                // Progress runs from 0 to 1000: done 3 of total 4 gives 750, and a total of 0
                // gives 0.
                progress.setValue(static_cast<int>(total ? done * 1000 / total : 0));
                QApplication::processEvents();
                // Throwing unwinds FindInPaths; the lines gathered so far stay and are shown.
                if (progress.wasCanceled()) throw SearchCancelled{};
            },
            [&](const hueloft::FoundSpot& at) { spot = at; });
        // The summary is added only when the search ran to the end.
        if (const std::string summary = hueloft::FindSummary(report, target); !summary.empty())
            lines << QString::fromStdString(summary);
    } catch (const SearchCancelled&) {
        lines << QStringLiteral("stopped before the end of the disc");
    } catch (...) {
        // Any other failure clears searching_ and passes on, leaving found_ and the list as they
        // were.
        searching_ = false;
        throw;
    }
    searching_ = false;
    progress.reset();
    discLabel->setText(QStringLiteral("%1 on %2").arg(QString::fromStdString(target.what), disc_));
    // The previous places are replaced only once a search has ended or been stopped.
    found_ = std::move(found);
    outcome->clear();
    places->setPlainText(lines.join(QLatin1Char('\n')));
    // Called directly, since the enabled state must follow the new found_ as well as the cursor.
    placeChanged();
    show();
    raise();
    activateWindow();
}

bool DiscLookup::hasPlace() const {
    // A block is one line of the list however it wraps, so blockNumber matches the line indices
    // used as keys.
    return found_ && found_->spots.count(places->textCursor().blockNumber()) > 0;
}

void DiscLookup::placeChanged() {
    const bool has = hasPlace();
    writeBackAction->setEnabled(has);
    writeBackButton->setEnabled(has);
}

void DiscLookup::showPlacesMenu(const QPoint& at) {
    // The line clicked is the one written back, unless the click falls in
    // the selection, which Copy takes.
    const QTextCursor clicked = places->cursorForPosition(at);
    const QTextCursor current = places->textCursor();
    if (!current.hasSelection() || clicked.position() < current.selectionStart() ||
        clicked.position() > current.selectionEnd())
        places->setTextCursor(clicked);
    // The menu is deleted once exec returns; writeBackAction belongs to this window, so it
    // outlives the menu.
    const std::unique_ptr<QMenu> menu(places->createStandardContextMenu(at));
    menu->addSeparator();
    menu->addAction(writeBackAction);
    menu->exec(places->viewport()->mapToGlobal(at));
}

void DiscLookup::writeBack() {
    // Not while a find reads the disc (its progress lets events through).
    if (searching_ || !hasPlace()) return;
    const Found& found = *found_;
    // at() finds the key, since hasPlace has just checked it.
    const hueloft::FoundSpot spot = found.spots.at(places->textCursor().blockNumber());
    auto fail = [this](const QString& reason) {
        outcome->setText(reason);
        form_.prompter().showError(*MakeErrorBox(reason));
    };
    // The words must be the ones found: the same fields in the same pair
    // (edited since, as writing back is for).
    if (images_.mainPicture.identity() != found.mainPicture || images_.statePicture.identity() != found.statePicture) {
        fail(QStringLiteral("Another pair was loaded since the places were found: find them again, then write back"));
        return;
    }
    hueloft::FindTarget target;
    try {
        WindowFields fields(form_);
        const hueloft::RegionParameters p = hueloft::ReadRegionParameters(fields);
        // The target is rebuilt from the current fields and the mode of the find, not the view's
        // mode now, so the words written are the ones edited since.
        target = found.palette ? hueloft::PaletteTarget(images_, p, found.mode)
                               : hueloft::RegionTarget(images_, p, found.mode);
    } catch (const std::exception& e) {
        fail(QString::fromStdString(e.what()));
        return;
    }
    // Only the description is compared: fields that name the same words in a different way are
    // refused.
    if (target.what != found.what) {
        fail(QStringLiteral("The fields name %1 now, and the places were found for %2: find again, then write back")
                 .arg(QString::fromStdString(target.what), QString::fromStdString(found.what)));
        return;
    }
    const QString place = QStringLiteral("%1 + %2 of %3")
                              .arg(QString::fromStdString(spot.file),
                                   QString::fromStdString(hueloft::OffsetText(spot.offset)),
                                   QFileInfo(found.disc).fileName());
    const std::optional<hueloft::DiscChangeOut> out =
        AskWhereToWriteBack(form_.prompter(), this, QString::fromStdString(target.what), place, found.disc);
    // nullopt when the user cancels the question.
    if (!out) return;
    try {
        const std::string path = PathOfText(found.disc);
        // The disc image is opened anew for each write back.
        const std::unique_ptr<hueloft::DiscImage> disc = hueloft::DiscImage::Open(path);
        std::string line = hueloft::WriteBackWords(*disc, path, hueloft::WordsPlaceOf(*disc, spot), target, *out);
        // Whatever undone() reports is shown above the outcome line.
        if (!disc->undone().empty()) line = disc->undone() + "\n" + line;
        outcome->setText(QString::fromStdString(line));
    } catch (const std::exception& e) {
        fail(QString::fromStdString(e.what()));
    }
}

DiscLookup* DiscLookupOf(TForm1& form) {
    // Only direct children are searched; nullptr when the form has no such window.
    return form.findChild<DiscLookup*>(QStringLiteral("disc_lookup"), Qt::FindDirectChildrenOnly);
}
