#include "file_dialogs.h"

#include <QFile>
#include <QFileInfo>

#include "prompter.h"

namespace {

struct Filter {
    const char* label;
    const char* patterns;  // blank-separated, as Qt matches them
};

// Qt reads the patterns from the last pair of parentheses and splits them at
// blanks, so "*.bmp;*.dib" would match nothing. Each filter therefore carries
// its patterns in a second, hidden pair (HideNameFilterDetails) and shows the
// label untouched.
constexpr Filter kFilters[] = {
    {"Bitmaps (*.bmp;*.dib)", "*.bmp *.dib"},
    {"All files (*)", "*"},
};

}  // namespace

QStringList BitmapFileDialog::filterLabels() {
    QStringList labels;
    for (const Filter& filter : kFilters) labels << QString::fromLatin1(filter.label);
    return labels;
}

BitmapFileDialog::BitmapFileDialog(Purpose purpose, Prompter& prompter, QWidget* parent)
    : QFileDialog(parent), prompter_(&prompter) {
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    QStringList filters;
    for (const Filter& filter : kFilters)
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
    }
}

void BitmapFileDialog::prepare() {
    // The filter first: in save mode Qt re-suffixes the typed name when a
    // filter is chosen, which must not touch the name filled in below.
    selectNameFilter(nameFilters().constFirst());
    if (current_.isEmpty()) return;
    const QFileInfo current(current_);
    setDirectory(current.absolutePath());
    selectFile(current.fileName());
}

bool BitmapFileDialog::execute() {
    prepare();
    const std::optional<QString> chosen = prompter_->chooseFile(*this);
    if (!chosen || chosen->isEmpty()) return false;
    current_ = QFileInfo(*chosen).absoluteFilePath();
    return true;
}

std::string BitmapFileDialog::fileName() const {
    return QFile::encodeName(current_).toStdString();
}

void BitmapFileDialog::setFileName(const std::string& name) {
    current_ = QFile::decodeName(QByteArray::fromStdString(name));
}
