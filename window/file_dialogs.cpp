#include "file_dialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QTimer>
#include <QTreeView>

#include "prompter.h"

namespace {

struct Filter {
    const char* label;
    const char* patterns;  // blank-separated, as Qt matches them
    bool openOnly;         // offered by the open dialog only
};

// Qt reads the patterns from the last pair of parentheses and splits them at
// blanks, so "*.bmp;*.dib" would match nothing. Each filter therefore carries
// its patterns in a second, hidden pair (HideNameFilterDetails) and shows the
// label untouched.
// Frame buffer files and savestates are offered by both dialogs: "Save as"
// of a dump or a state opens on its kind. Recipes are only ever opened.
// Savestates: PCSX and ePSXe slots (.000 ...), Mednafen's .mc0 to .mc9,
// RetroArch's .state, .stateN and .state.auto, DuckStation's .sav,
// PCSX-Redux's .sstate*, no$psx's .sna.
constexpr Filter kFilters[] = {
    {"Bitmaps (*.bmp;*.dib)", "*.bmp *.dib", false},
    {"Frame buffers (*.pvv;*.bin;*.raw)", "*.pvv *.bin *.raw", false},
    {"Savestates (*.000;*.mc0;*.state;*.sav;*.sstate;*.sna)",
     "*.[0-9][0-9][0-9] *.mc[0-9] *.state *.state[0-9]* *.state.auto *.sav *.sstate* *.sna", false},
    {"PNG images (*.png)", "*.png", false},
    {"Palettes (*.pal;*.gpl;*.act)", "*.pal *.gpl *.act", false},
    {"TIM textures (*.tim)", "*.tim", false},
    {"Recipes (*.toml)", "*.toml", true},
    {"All files (*)", "*", false},
};

bool Offered(const Filter& filter, BitmapFileDialog::Purpose purpose) {
    return purpose == BitmapFileDialog::Purpose::Open || !filter.openOnly;
}

// The extension a typed name without one gets in the save dialog: that of the
// chosen type's first pattern, ".bmp" for all files, none for savestates
// (whose names vary; any name that is no picture or dump writes a state). Qt
// names the type by the text the list shows, the label alone.
QString SuffixFor(const QString& shown) {
    for (const Filter& filter : kFilters) {
        if (shown != QLatin1String(filter.label) && !shown.startsWith(QLatin1String(filter.label))) continue;
        const QString first = QString::fromLatin1(filter.patterns).section(' ', 0, 0);
        if (!first.startsWith(QLatin1String("*."))) break;
        const QString suffix = first.mid(2);
        return suffix.contains(QLatin1Char('[')) || suffix.contains(QLatin1Char('*')) ? QString() : suffix;
    }
    return QStringLiteral("bmp");
}

// The label of the first type (but "All files") whose patterns take the
// file's name; empty when none does.
QString KindOf(const QString& path, BitmapFileDialog::Purpose purpose) {
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty()) return QString();
    for (const Filter& filter : kFilters) {
        if (!Offered(filter, purpose) || QLatin1String(filter.patterns) == QLatin1String("*")) continue;
        if (QDir::match(QString::fromLatin1(filter.patterns).split(QLatin1Char(' ')), name))
            return QString::fromLatin1(filter.label);
    }
    return QString();
}

// Qt's own provider sniffs a file's first bytes for its type column, which
// blocks forever on files such as /proc/kmsg. This one goes by the name.
class NameOnlyIconProvider final : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot()) return QFileIconProvider::icon(Drive);
        return QFileIconProvider::icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) return QStringLiteral("Folder");
        const QMimeType mime = database_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        if (!mime.isDefault()) return mime.comment();
        return info.suffix().isEmpty() ? QStringLiteral("File") : info.suffix().toUpper() + QStringLiteral(" File");
    }

private:
    QMimeDatabase database_;
};

}  // namespace

std::string PathOfText(const QString& text) {
    return text.toUtf8().toStdString();
}

QString TextOfPath(const std::string& path) {
    return QDir::toNativeSeparators(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
}

void BitmapFileDialog::openNextFor(const std::string& path) {
    const QString kind = KindOf(TextOfPath(path), purpose_);
    if (!kind.isEmpty()) nextFilter_ = kind;
}

QStringList BitmapFileDialog::filterLabels(Purpose purpose) {
    QStringList labels;
    for (const Filter& filter : kFilters)
        if (Offered(filter, purpose)) labels << QString::fromLatin1(filter.label);
    return labels;
}

BitmapFileDialog::BitmapFileDialog(Purpose purpose, Prompter& prompter, QWidget* parent)
    : QFileDialog(parent), purpose_(purpose), prompter_(&prompter), startFolder_(directory().absolutePath()) {
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    static NameOnlyIconProvider iconProvider;
    setIconProvider(&iconProvider);
    QStringList filters;
    for (const Filter& filter : kFilters)
        if (Offered(filter, purpose))
            filters << QStringLiteral("%1 (%2)").arg(QLatin1String(filter.label), QLatin1String(filter.patterns));
    setNameFilters(filters);

    if (purpose == Purpose::Open) {
        setAcceptMode(QFileDialog::AcceptOpen);
        setFileMode(QFileDialog::ExistingFile);
    } else {
        // Qt asks before replacing an existing file unless told otherwise.
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        setDefaultSuffix(QStringLiteral("bmp"));
        connect(this, &QFileDialog::filterSelected, this,
                [this](const QString& filter) { setDefaultSuffix(SuffixFor(filter)); });
    }

    // Large enough that name, size, type and date show in full.
    resize(880, 520);
    setViewMode(QFileDialog::Detail);
    if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    // The folder's entries arrive, and are sorted, after the dialog opens;
    // each time the chosen file is scrolled into view again.
    if (auto* model = findChild<QFileSystemModel*>()) {
        connect(model, &QFileSystemModel::directoryLoaded, this, &BitmapFileDialog::scrollToCurrent,
                Qt::QueuedConnection);
        connect(model, &QAbstractItemModel::rowsInserted, this, &BitmapFileDialog::scrollToCurrent,
                Qt::QueuedConnection);
        connect(model, &QAbstractItemModel::layoutChanged, this, &BitmapFileDialog::scrollToCurrent,
                Qt::QueuedConnection);
    }
}

void BitmapFileDialog::prepare() {
    // The filter first: in save mode Qt re-suffixes the typed name when a
    // filter is chosen, which must not touch the name filled in below.
    // The type asked for, else that of the file the dialog opens on, else the first.
    const QString wanted = !nextFilter_.isEmpty() ? nextFilter_ : KindOf(current_, purpose_);
    QString filter = nameFilters().constFirst();
    for (const QString& offered : nameFilters())
        if (!wanted.isEmpty() && offered.startsWith(wanted)) filter = offered;
    nextFilter_.clear();
    selectNameFilter(filter);
    if (purpose_ == Purpose::Save) setDefaultSuffix(SuffixFor(filter));
    // Whatever a cancelled visit typed or browsed is dropped: the dialog
    // opens on its current file name, or empty in its first folder.
    if (current_.isEmpty()) {
        setDirectory(startFolder_);
        if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->clear();
        return;
    }
    const QFileInfo current(current_);
    setDirectory(current.absolutePath());
    selectFile(current.fileName());
}

void BitmapFileDialog::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    QTimer::singleShot(0, this, &BitmapFileDialog::scrollToCurrent);
}

void BitmapFileDialog::scrollToCurrent() {
    if (!isVisible()) return;
    const QStringList selected = selectedFiles();
    if (selected.isEmpty()) return;
    auto* model = findChild<QFileSystemModel*>();
    if (!model) return;
    const QModelIndex index = model->index(selected.constFirst());
    if (!index.isValid()) return;
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
        if (view->model() == model) view->scrollTo(index);
    }
}

void BitmapFileDialog::accept() {
    if (purpose_ == Purpose::Save) {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty()) {
            const QFileInfo target(chosen.constFirst());
            if (!target.absoluteDir().exists()) {
                QMessageBox box(QMessageBox::Warning, windowTitle(),
                                QStringLiteral("%1\nThe folder does not exist.\nPlease verify the correct folder "
                                               "name was given.")
                                    .arg(target.absolutePath()),
                                QMessageBox::Ok, this);
                prompter_->showNotice(box);
                return;
            }
        }
    }
    QFileDialog::accept();
}

void BitmapFileDialog::done(int result) {
    // A completion list is a window of its own: left open, it would float
    // over the main window and swallow the next click.
    for (QCompleter* completer : findChildren<QCompleter*>())
        if (completer->popup()) completer->popup()->hide();
    QFileDialog::done(result);
}

bool BitmapFileDialog::execute() {
    prepare();
    const std::optional<QString> chosen = prompter_->chooseFile(*this);
    if (!chosen || chosen->isEmpty()) return false;
    current_ = QFileInfo(*chosen).absoluteFilePath();
    return true;
}

std::string BitmapFileDialog::fileName() const {
    return PathOfText(current_);
}

void BitmapFileDialog::setFileName(const std::string& name) {
    current_ = TextOfPath(name);
}
