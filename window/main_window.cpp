#include "main_window.h"

#include <iterator>
#include <stdexcept>
#include <utility>

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "answered_dialog.h"
#include "drop_decision.h"
#include "edit_keys.h"
#include "file_dialogs.h"
#include "pair_files.h"
#include "pair_questions.h"
#include "pair_watcher.h"
#include "prompter.h"
#include "recipe.h"
#include "savestate.h"
#include "spin_arrows.h"
#include "word_move.h"

namespace {

// Named colours of the layout.
const QColor kMaroon(128, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kTeal(0, 128, 128);
const QColor kPurple(128, 0, 128);
const QColor kOlive(128, 128, 0);
const QColor kNavy(0, 0, 128);
const QColor kWindowFrame(0, 0, 0);

constexpr int kHighest = 8192;

// The window is laid out in pixels, so fonts are asked for by pixel height.
// "Arial" resolves to Liberation Sans where Arial itself is missing.
QFont fontOf(const char* family, int pixels, bool bold) {
    QFont font(QString::fromLatin1(family));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont arial(int pixels, bool bold = false) {
    return fontOf("Arial", pixels, bold);
}

// Text colour of a label or check box (both draw with WindowText).
void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

template <typename Widget>
Widget* place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// A group box whose frame line runs through the middle of its caption, so
// that controls placed near the top stay inside the frame.
QGroupBox* groupBox(QWidget* parent, const char* name, QRect box, const QString& caption) {
    auto* group = place(new QGroupBox(caption, parent), name, box.x(), box.y(), box.width(), box.height());
    group->setFont(arial(13));
    group->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 2px groove palette(mid); margin-top: 7px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px; padding: 0 2px; }"));
    return group;
}

QLabel* label(QWidget* parent, const char* name, QRect box, const QString& caption, const QFont& font,
              const QColor& colour, const QString& hint) {
    auto* result = place(new QLabel(caption, parent), name, box.x(), box.y(), box.width(), box.height());
    result->setFont(font);
    result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextColour(result, colour);
    result->setToolTip(hint);
    return result;
}

QPushButton* button(QWidget* parent, const char* name, QRect box, const QString& caption, const QFont& font,
                    const QString& hint) {
    auto* result = place(new QPushButton(caption, parent), name, box.x(), box.y(), box.width(), box.height());
    result->setFont(font);
    // No button answers Enter or Escape for the window.
    result->setAutoDefault(false);
    result->setDefault(false);
    result->setToolTip(hint);
    return result;
}

// A field takes its parent's font. It is set rather than inherited because
// the group boxes' style sheet stops fonts from reaching their children.
QLineEdit* field(QWidget* parent, const char* name, QRect box, const QString& text) {
    auto* result = place(new QLineEdit(text, parent), name, box.x(), box.y(), box.width(), box.height());
    result->setFont(parent->font());
    return result;
}

SpinArrows* arrows(QWidget* parent, const char* name, QLineEdit* field, int lowest, int position) {
    const QRect box = field->geometry();
    return place(new SpinArrows(field, lowest, kHighest, position, parent), name, box.right() + 1, box.top(), 24,
                 box.height());
}

}  // namespace

TForm1::TForm1(PairDocument& document, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      document_(document),
      modalPrompter_(std::make_unique<ModalPrompter>()),
      prompter_(modalPrompter_.get()) {
    setUpWindow();
    createHeader();
    createPairRow();
    createPairCommands();
    createPaletteGroup();
    createImageGroup();
    createDialogs();
    setTabChain();
    connectHandlers();
    createEditKeys();
    watchFiles();
    FormCreate();
    connect(this, &TForm1::pairTouched, this, &TForm1::refreshTitle);
    connect(&document_, &PairDocument::changed, this, &TForm1::refreshTitle);
}

TForm1::~TForm1() = default;

void TForm1::setPrompter(Prompter& prompter) {
    prompter_ = &prompter;
    open_file->setPrompter(prompter);
    save_file->setPrompter(prompter);
}

void TForm1::setFrameBufferWidth(int words) {
    if (words < 1 || words > hueloft::kMaxFrameBufferWidth)
        throw std::invalid_argument("a frame buffer is 1 to 32768 words wide");
    fbWidth_ = words;
}

void TForm1::setUpWindow() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Hueloft"));
    setWindowIcon(HueloftIcon());
    setFixedSize(567, 303);
    move(205, 108);
    setFont(fontOf("MS Sans Serif", 11, false));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);
    setAutoFillBackground(true);
    // Pairs dropped on the window open as "OK" opens them.
    setAcceptDrops(true);
}

void TForm1::createHeader() {
    lab_head = label(this, "lab_head", {19, 11, 233, 22}, QStringLiteral("Hueloft v1.1,"), arial(19, true), kMaroon,
                     QStringLiteral("Made for pixelattic.example, the meeting place of the frame buffer "
                                    "picture community. Dedicated to everyone who keeps its pictures alive."));
    lab_c = label(this, "lab_c", {259, 11, 189, 22}, QStringLiteral("Marrowgate!"), arial(19, true), kGreen,
                  QStringLiteral("Please, sorry my bad English…"));
}

void TForm1::createPairRow() {
    lab_bmp = label(this, "lab_bmp", {8, 48, 42, 19}, QStringLiteral("BMP:"), arial(16, true), kTeal,
                    QStringLiteral("Path to general bitmap file. It should be from <Rastermint.exe>"));
    lab_bmp->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lab_dib = label(this, "lab_dib", {16, 80, 34, 19}, QStringLiteral("DIB:"), arial(16, true), kPurple,
                    QStringLiteral("Path to second special dib bitmap. It strictly must be from <Rastermint.exe>"));
    lab_dib->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    path_bmp = field(this, "path_bmp", {56, 48, 289, 24}, QString());
    path_bmp->setFont(arial(13));
    path_dib = field(this, "path_dib", {56, 80, 289, 24}, QString());
    path_dib->setFont(arial(13));

    browse_bmp = button(this, "browse_bmp", {352, 48, 25, 25}, QStringLiteral("..."), arial(16, true),
                        QStringLiteral("Browse for open BMP. Path for DIB automatically will be as <…bmp.dib>"));
    browse_dib = button(this, "browse_dib", {352, 80, 25, 25}, QStringLiteral("..."), arial(16, true),
                        QStringLiteral("Browse for DIB. If you have not it then copy bmp and make it full black"));
    but_ok = button(this, "but_ok", {384, 48, 65, 57}, QStringLiteral("OK"), arial(29, true),
                    QStringLiteral("Clear memory, accept two source files and reload picture from them"));
    but_ok->setCursor(Qt::PointingHandCursor);
}

void TForm1::createPairCommands() {
    but_save = button(this, "but_save", {464, 8, 89, 33}, QStringLiteral("Save !"), arial(16, true),
                      QStringLiteral("Save modified images in memory to paths from source textboxes."));
    but_saveas = button(this, "but_saveas", {464, 48, 89, 33}, QStringLiteral("Save as"), arial(16, true),
                        QStringLiteral("Browse to save main image as bitmap. DIB will be saved as <…bmp.dib>"));
    ch_color = place(new QCheckBox(QStringLiteral("Use Palette"), this), "ch_color", 456, 96, 105, 20);
    ch_color->setFont(arial(16, true));
    setTextColour(ch_color, kNavy);
    ch_color->setToolTip(QStringLiteral(
        "For <image get/put 4/8 bit>: use palette 8bit instead of grayscale 32bit. Palette will be changed too!"));
}

void TForm1::createPaletteGroup() {
    gr_pal = groupBox(this, "gr_pal", {8, 112, 193, 185}, QStringLiteral("Palette"));

    lab_palx = label(gr_pal, "lab_palx", {24, 24, 29, 22}, QStringLiteral("X ="), arial(19), kGreen,
                     QStringLiteral("X coordinate of beginning of palette line in image"));
    lab_paly = label(gr_pal, "lab_paly", {24, 56, 28, 22}, QStringLiteral("Y ="), arial(19), kGreen,
                     QStringLiteral("Y coordinate of palette line in image"));
    pal_x = field(gr_pal, "pal_x", {64, 24, 81, 24}, QStringLiteral("0"));
    ud_palx = arrows(gr_pal, "ud_palx", pal_x, 0, 0);
    pal_y = field(gr_pal, "pal_y", {64, 56, 81, 24}, QStringLiteral("0"));
    ud_paly = arrows(gr_pal, "ud_paly", pal_y, 0, 0);

    const QFont font = arial(16, true);
    pal_get8 = button(gr_pal, "pal_get8", {8, 96, 81, 33}, QStringLiteral("8 bit get"), font,
                      QStringLiteral("Extract palette as is, 256x1 pixels"));
    pal_get4 = button(gr_pal, "pal_get4", {104, 96, 81, 33}, QStringLiteral("4 bit get"), font,
                      QStringLiteral("Extract first 16 pixels from palette to 256x1 bitmap, where other pixels will "
                                     "be black"));
    pal_put8 = button(gr_pal, "pal_put8", {8, 144, 81, 33}, QStringLiteral("Put 8 bit"), font,
                      QStringLiteral("Include 256 pixels from bitmap to current palette"));
    pal_put4 = button(gr_pal, "pal_put4", {104, 144, 81, 33}, QStringLiteral("Put 4 bit"), font,
                      QStringLiteral("Include first 16 pixels from bitmap to current palette"));
}

void TForm1::createImageGroup() {
    gr_img = groupBox(this, "gr_img", {216, 112, 345, 185}, QStringLiteral("Image"));
    // The caption takes the system's window frame colour, black wherever that
    // colour is set (Qt has no role for it; its nearest, Shadow, is a grey that
    // makes the caption look disabled). The fields keep the window text colour.
    QPalette caption = gr_img->palette();
    caption.setColor(QPalette::WindowText, kWindowFrame);
    gr_img->setPalette(caption);

    lab_imgx = label(gr_img, "lab_imgx", {8, 24, 29, 22}, QStringLiteral("X ="), arial(19), kMaroon,
                     QStringLiteral("X coordinate of left-top corner of output rectangle and location for import"));
    lab_imgy = label(gr_img, "lab_imgy", {8, 64, 28, 22}, QStringLiteral("Y ="), arial(19), kMaroon,
                     QStringLiteral("Y coordinate of top-left corner of output rectangle and location for import"));
    lab_imgw = label(gr_img, "lab_imgw", {8, 104, 30, 22}, QStringLiteral("W="), arial(19), kOlive,
                     QStringLiteral("Width of output rectangle"));
    lab_imgh = label(gr_img, "lab_imgh", {8, 144, 29, 22}, QStringLiteral("H ="), arial(19), kOlive,
                     QStringLiteral("Height of output rectangle"));

    img_x = field(gr_img, "img_x", {40, 24, 81, 24}, QStringLiteral("0"));
    ud_imgx = arrows(gr_img, "ud_imgx", img_x, 0, 0);
    img_y = field(gr_img, "img_y", {40, 64, 81, 24}, QStringLiteral("0"));
    ud_imgy = arrows(gr_img, "ud_imgy", img_y, 0, 0);
    img_w = field(gr_img, "img_w", {40, 104, 81, 24}, QStringLiteral("1"));
    ud_imgw = arrows(gr_img, "ud_imgw", img_w, 1, 1);
    img_h = field(gr_img, "img_h", {40, 144, 81, 24}, QStringLiteral("1"));
    ud_imgh = arrows(gr_img, "ud_imgh", img_h, 1, 1);

    const QFont font = arial(16, true);
    img_put8 = button(gr_img, "img_put8", {152, 16, 81, 33}, QStringLiteral("Put 8 bit"), font,
                      QStringLiteral("Import red channel or indexed image to both bitmaps. Width will be twice from "
                                     "source"));
    img_put4 = button(gr_img, "img_put4", {152, 56, 81, 33}, QStringLiteral("Put 4 bit"), font,
                      QStringLiteral("Import red channel (>15 interpreted as 0) or indexed image to both bitmaps. "
                                     "Width will be multiplied on 4"));
    img_get8 = button(gr_img, "img_get8", {152, 104, 81, 33}, QStringLiteral("8 bit get"), font,
                      QStringLiteral("Extract 8bpp grayscale or indexed image from both bitmaps. It will be 1/2 from "
                                     "original width (keep multiple 2!)"));
    img_get4 = button(gr_img, "img_get4", {152, 144, 81, 33}, QStringLiteral("4 bit get"), font,
                      QStringLiteral("Extract 4bpp grayscale (almost black!) or indexed image from both bitmaps. "
                                     "Width will be divided on 4"));
    img_put15 = button(gr_img, "img_put15", {248, 16, 89, 33}, QStringLiteral("Put 15 bit"), font,
                       QStringLiteral("Import any image to bitmap through converting to 15bpp"));
    img_put24 = button(gr_img, "img_put24", {248, 56, 89, 33}, QStringLiteral("Put 24 bit"), font,
                       QStringLiteral("Import image as true color to BMP and DIB. Width will be increased on half"));
    img_get15 = button(gr_img, "img_get15", {248, 104, 89, 33}, QStringLiteral("15 bit get"), font,
                       QStringLiteral("Extract image as is from bitmap, without DIB state."));
    img_get24 = button(gr_img, "img_get24", {248, 144, 89, 33}, QStringLiteral("24 bit get"), font,
                       QStringLiteral("Extract true color image from BMP and DIB. It will be 2/3 from original width "
                                      "(keep multiple 6!)"));
}

void TForm1::createDialogs() {
    open_file = new BitmapFileDialog(BitmapFileDialog::Purpose::Open, *prompter_, this);
    open_file->setObjectName(QStringLiteral("open_file"));
    save_file = new BitmapFileDialog(BitmapFileDialog::Purpose::Save, *prompter_, this);
    save_file->setObjectName(QStringLiteral("save_file"));
}

void TForm1::setTabChain() {
    QWidget* const chain[] = {
        path_bmp, path_dib, browse_bmp, browse_dib, but_ok,
        pal_x, pal_y, pal_get8, pal_get4, pal_put8, pal_put4,
        img_x, img_y, img_w, img_h, img_put8, img_put4, img_get8, img_get4,
        img_put15, img_put24, img_get15, img_get24,
        but_save, but_saveas, ch_color,
    };
    for (QWidget* widget : chain) widget->setFocusPolicy(Qt::StrongFocus);
    for (std::size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);
    path_bmp->setFocus();
}

void TForm1::connectHandlers() {
    const std::pair<QPushButton*, void (TForm1::*)()> wiring[] = {
        {browse_bmp, &TForm1::browse_bmpClick}, {browse_dib, &TForm1::browse_dibClick},
        {but_ok, &TForm1::but_okClick},         {but_save, &TForm1::but_saveClick},
        {but_saveas, &TForm1::but_saveasClick}, {pal_get8, &TForm1::pal_get8Click},
        {pal_get4, &TForm1::pal_get4Click},     {pal_put8, &TForm1::pal_put8Click},
        {pal_put4, &TForm1::pal_put4Click},     {img_get8, &TForm1::img_get8Click},
        {img_get4, &TForm1::img_get4Click},     {img_put8, &TForm1::img_put8Click},
        {img_put4, &TForm1::img_put4Click},     {img_get15, &TForm1::img_get15Click},
        {img_put15, &TForm1::img_put15Click},   {img_get24, &TForm1::img_get24Click},
        {img_put24, &TForm1::img_put24Click},
    };
    for (const auto& [control, handler] : wiring) connect(control, &QPushButton::clicked, this, handler);
    // Enter in a path field loads, as "OK".
    for (QLineEdit* path : {path_bmp, path_dib}) connect(path, &QLineEdit::returnPressed, this, &TForm1::but_okClick);
    connect(ch_color, &QCheckBox::clicked, this, &TForm1::ch_colorClick);
}

void TForm1::createEditKeys() {
    // A field with the focus keeps its own undo while it has typing to take
    // back; then the keys go to the pair again.
    using FieldFirst = WindowKeys::FieldFirst;
    auto* keys = new WindowKeys(*this);
    keys->add(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { undo(); }, FieldFirst::Undo);
    keys->add(QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { redo(); }, FieldFirst::Redo);
    keys->add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { redo(); }, FieldFirst::Redo);
}

void TForm1::watchFiles() {
    watcher_ = new PairWatcher(this);
    connect(watcher_, &PairWatcher::changedOnDisk, this, &TForm1::pairFileChanged);
}

// ---- Failure guard --------------------------------------------------------

template <typename Work>
void TForm1::guarded(Work&& work) {
    // The one place a command's failure is caught: whatever it was, the user
    // sees the one message and the window carries on.
    try {
        work();
    } catch (const std::runtime_error& e) {
        emit said(QString::fromStdString(e.what()));
        ShowError(QString::fromStdString(e.what()));
    } catch (...) {
        ShowError();
    }
    emit pairTouched();
}

template <typename Work>
void TForm1::explained(Work&& work) {
    try {
        work();
    } catch (const std::runtime_error& e) {
        // A command of the view says why: a colour the palette line lacks,
        // a file that is no image.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Hueloft view"), QString::fromStdString(e.what()),
                        QMessageBox::Ok, this);
        prompter_->showNotice(box);
    } catch (...) {
        ShowError();
    }
    emit pairTouched();
}

void TForm1::ShowError(const QString& reason) {
    const std::unique_ptr<QMessageBox> box = MakeErrorBox(reason);
    prompter_->showError(*box);
}

template <typename Work, typename Name>
void TForm1::recorded(hueloft::CommandEnv& env, Work&& work, Name&& name) {
    const hueloft::Workspace& images = document_.images();
    hueloft::StepRecorder recorder(images.mainPicture, images.statePicture);
    env.recorder = &recorder;
    const std::uint64_t main = images.mainPicture.revision(), state = images.statePicture.revision();
    try {
        work();
    } catch (...) {
        // What a failed command wrote stays in the pair, and can be undone.
        if (recorder.changed())
            addStep(recorder.finish(name()));
        else
            document_.keepRevisions(main, state);
        throw;
    }
    if (recorder.changed())
        addStep(recorder.finish(name()));
    else  // words written as they were: no step, and no change to save
        document_.keepRevisions(main, state);
}

void TForm1::addStep(hueloft::EditStep step) {
    const hueloft::PairRect changed = step.bounds();
    document_.addStep(std::move(step));
    if (changed.w > 0 && changed.h > 0) emit stepMade(changed.x, changed.y, changed.w, changed.h);
}

namespace {

// The region parameters the fields give now, without rewriting them.
hueloft::RegionParameters ParametersOf(const hueloft::RegionFields& fields) {
    hueloft::TextRegionFields copy = hueloft::TextRegionFields::CopyOf(fields);
    return hueloft::ReadRegionParameters(copy);
}

}  // namespace

void TForm1::prepare(hueloft::CommandEnv& env) {
    env.alpha = transparentGets_;
    env.warn = [this](const std::string& text) { emit said(QString::fromStdString(text)); };
    env.choosePalette = [this, &env](const hueloft::PaletteComparison& comparison) {
        return askPalette(comparison, env.openFile.fileName(), ParametersOf(env.fields));
    };
}

std::optional<hueloft::PaletteUse> TForm1::askPalette(const hueloft::PaletteComparison& comparison,
                                                      const std::string& file, const hueloft::RegionParameters& p) {
    // Only where keeping the line can work and changes something is there a
    // choice to make.
    if (comparison.equal || comparison.missing) return hueloft::PaletteUse::File;
    const QString name = QFileInfo(TextOfPath(file)).fileName();
    const QString line = QStringLiteral("the palette line at %1, %2").arg(p.palX).arg(p.palY);
    const QString what =
        comparison.indexed
            ? QStringLiteral("The palette of %1 differs from %2, but every colour of its pixels is in the line.")
                  .arg(name, line)
            : QStringLiteral("%1 has no palette of its own (the halftone palette would go into %2), but every "
                             "colour of its pixels is in the line.")
                  .arg(name, line);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Hueloft"),
                    what + QStringLiteral("\n\nKeep the line and give each pixel the index of its colour there, or "
                                          "write the file's palette into the line?"),
                    QMessageBox::NoButton, this);
    QPushButton* keep = box.addButton(QStringLiteral("Keep the palette line"), QMessageBox::AcceptRole);
    QPushButton* write = box.addButton(QStringLiteral("Write the file's palette"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(cancel);
    const QString answer = prompter_->choose(box);
    if (answer == keep->text()) return hueloft::PaletteUse::Keep;
    if (answer == write->text()) return hueloft::PaletteUse::File;
    return std::nullopt;
}

void TForm1::runTransfer(hueloft::TransferCommand command) {
    const hueloft::TransferCommandInfo& info = hueloft::InfoOf(command);
    guarded([&] {
        WindowFields fields(*this);
        hueloft::CommandEnv env{document_.images(), fields, *open_file, *save_file};
        prepare(env);
        recorded(env, [&] { info.run(env); }, [&] { return hueloft::StepName(info, ParametersOf(fields)); });
    });
}

// ---- Commands of the view -------------------------------------------------

namespace {

// The window's fields and Use Palette, with the region's corner at (x, y).
hueloft::TextRegionFields FieldsAt(TForm1& form, qint64 x, qint64 y) {
    hueloft::TextRegionFields fields = hueloft::TextRegionFields::CopyOf(WindowFields(form));
    fields.setText(hueloft::RegionFields::ImgX, std::to_string(x));
    fields.setText(hueloft::RegionFields::ImgY, std::to_string(y));
    return fields;
}

std::string At(qint64 x, qint64 y) { return " at " + std::to_string(x) + ", " + std::to_string(y); }

}  // namespace

void TForm1::putDropped(hueloft::TransferCommand command, qint64 x, qint64 y, const QString& file) {
    explained([&] {
        hueloft::TextRegionFields fields = FieldsAt(*this, x, y);
        hueloft::AnsweredDialog openFile(PathOfText(file)), saveFile(std::nullopt);
        hueloft::CommandEnv env{document_.images(), fields, openFile, saveFile};
        prepare(env);
        recorded(env, [&] { hueloft::InfoOf(command).run(env); },
                 [&] { return "Drop " + QFileInfo(file).fileName().toStdString() + At(x, y); });
    });
}

void TForm1::paste(hueloft::TransferCommand command, qint64 x, qint64 y, const hueloft::Image& image) {
    explained([&] {
        hueloft::TextRegionFields fields = FieldsAt(*this, x, y);
        hueloft::AnsweredDialog openFile(std::nullopt), saveFile(std::nullopt);
        hueloft::CommandEnv env{document_.images(), fields, openFile, saveFile};
        prepare(env);
        env.image = &image;
        env.imageName = "the pasted image";
        // Indices go by colour into the line as it stands, as --palette keep finds them.
        if (command == hueloft::TransferCommand::ImgPut8 || command == hueloft::TransferCommand::ImgPut4) {
            fields.setUsePalette(true);
            env.choosePalette = [](const hueloft::PaletteComparison&) { return hueloft::PaletteUse::Keep; };
        }
        recorded(env, [&] { hueloft::InfoOf(command).run(env); }, [&] { return "Paste" + At(x, y); });
    });
}

void TForm1::moveWords(const hueloft::PairRect& from, qint64 toX, qint64 toY) {
    explained([&] {
        WindowFields fields(*this);
        hueloft::CommandEnv env{document_.images(), fields, *open_file, *save_file};
        recorded(env, [&] { hueloft::MoveWords(document_.images(), from, toX, toY, env.recorder); },
                 [&] {
                     return "Move " + std::to_string(from.w) + " x " + std::to_string(from.h) + " words to " +
                            std::to_string(toX) + ", " + std::to_string(toY);
                 });
        // The selection goes with its words, also on undo and redo.
        moves_[document_.history().state()] = {from.x, from.y, toX, toY};
        img_x->setText(QString::number(toX));
        img_y->setText(QString::number(toY));
    });
}

void TForm1::undo() {
    guarded([&] {
        const auto move = moves_.find(document_.history().state());
        document_.undo();
        if (move == moves_.end()) return;
        img_x->setText(QString::number(move->second.fromX));
        img_y->setText(QString::number(move->second.fromY));
    });
}

void TForm1::redo() {
    guarded([&] {
        document_.redo();
        const auto move = moves_.find(document_.history().state());
        if (move == moves_.end()) return;
        img_x->setText(QString::number(move->second.toX));
        img_y->setText(QString::number(move->second.toY));
    });
}

void TForm1::openPair(const QString& bmp, const QString& dib) {
    // As browsing fills the fields, then "OK"; a pair that does not load
    // leaves the fields naming the pair shown, so a save still goes there.
    if (loadPair({PathOfText(bmp), PathOfText(dib), fbWidth_}, AskFirst::Yes)) {
        path_bmp->setText(bmp);
        path_dib->setText(dib);
    }
}

void TForm1::dropFiles(const QStringList& files) {
    const DropDecision decision = DecideDrop(files, DropTarget::MainWindow);
    if (decision.action == DropDecision::Action::OpenPair) openPair(decision.bmp, decision.dib);
    if (decision.action == DropDecision::Action::Refuse) ShowError(decision.refusal);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (TakesDrop(event->mimeData(), DropTarget::MainWindow)) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    if (!TakesDrop(event->mimeData(), DropTarget::MainWindow)) return;
    event->acceptProposedAction();
    dropFiles(DroppedFiles(event->mimeData()));
}

// ---- Handlers -------------------------------------------------------------

void TForm1::FormCreate() {
    document_.clear();
    moves_.clear();
    watcher_->stop();
}

void TForm1::browse_bmpClick() {
    guarded([&] {
        if (!open_file->execute()) return;
        path_bmp->setText(TextOfPath(open_file->fileName()));
        path_dib->setText(StatePathShownFor(path_bmp->text()));
        but_ok->setFocus();
    });
}

void TForm1::browse_dibClick() {
    guarded([&] {
        if (!open_file->execute()) return;
        path_dib->setText(TextOfPath(open_file->fileName()));
        but_ok->setFocus();
    });
}

hueloft::PairLocation TForm1::pairLocation() const {
    return {PathOfText(path_bmp->text()), PathOfText(path_dib->text()), fbWidth_};
}

namespace {

// A pair of two pictures needs both paths: an empty DIB: field is named,
// rather than a file without a name.
void RequireBothPaths(const std::vector<std::string>& files) {
    if (files.size() == 2 && files[1].empty())
        throw std::runtime_error("The DIB: field is empty: it names the state picture's file (the BMP's "
                                     "name with .dib appended)");
}

QStringList FileNamesOf(const std::vector<std::string>& paths) {
    QStringList names;
    for (const std::string& path : paths) names << QFileInfo(TextOfPath(path)).fileName();
    return names;
}

// A file of 0 bytes reads as a picture without pixels: loaded, it would
// pass for a pair and replace the one shown with nothing.
void RefuseEmptyFile(const std::string& path) {
    const QFileInfo file(TextOfPath(path));
    if (file.isFile() && file.size() == 0)
        throw std::runtime_error(path + " is empty (0 bytes): there is no picture in it to load");
}

bool OneFilePair(const hueloft::PairLocation& where) {
    return hueloft::IsFrameBufferName(where.bmp) || hueloft::IsSavestateFile(where.bmp);
}

// The pair at `where`, read apart from the one shown. The file in BMP: is
// checked first, so its own fault is named (missing, empty, a disc image,
// no picture) before anything about DIB:.
hueloft::Workspace ReadPair(const hueloft::PairLocation& where) {
    if (where.bmp.empty())
        throw std::runtime_error("The BMP: field is empty: it names the main picture's file, a savestate or a "
                                 "frame buffer file");
    if (const std::optional<std::string> refusal = hueloft::DiscImageRefusal(where.bmp))
        throw std::runtime_error(*refusal);
    RefuseEmptyFile(where.bmp);
    hueloft::Workspace loaded;
    try {
        hueloft::LoadPicturePair(loaded, where);
    } catch (const std::runtime_error&) {
        // The main picture loads first: had it failed, its reason stands.
        if (loaded.mainPicture.hasPixels() && !OneFilePair(where)) RequireBothPaths({where.bmp, where.dib});
        throw;
    }
    if (!OneFilePair(where)) RefuseEmptyFile(where.dib);
    return loaded;
}

}  // namespace

// A savestate or frame buffer file in path_bmp is the whole pair; path_dib is
// then not used.
void TForm1::but_okClick() { loadPair(pairLocation(), AskFirst::Yes); }

void TForm1::reloadPair() {
    if (document_.files()) loadPair(*document_.files(), AskFirst::No);
}

// The files loaded are watched from then on. The pair is read whole before
// anything is asked or replaced: a load that fails leaves the pair shown, its
// edits and its history as they were.
bool TForm1::loadPair(const hueloft::PairLocation& where, AskFirst ask) {
    bool loaded = false;
    guarded([&] {
        hueloft::Workspace read = ReadPair(where);
        if (ask == AskFirst::Yes) {
            const bool hadChanges = document_.hasUnsavedChanges();
            // The fields may name the files to load by now: the changes go
            // where the pair came from.
            if (!settleUnsaved(QStringLiteral("Hueloft"),
                               QStringLiteral("The pair has changes that are not saved.\n"
                                              "Save them first, or open %1 and lose them?")
                                   .arg(QFileInfo(TextOfPath(where.bmp)).fileName()),
                               QStringLiteral("Save first"), document_.files() ? document_.files() : pairLocation()))
                return;
            // Saved first: the save may have written the very files to load.
            if (hadChanges && !document_.hasUnsavedChanges()) read = ReadPair(where);
        }
        moves_.clear();
        document_.takeLoaded(std::move(read), where);
        watcher_->watch(document_.fileNames());
        // A failure told before is no longer the state of things.
        emit said(QString());
        loaded = true;
    });
    return loaded;
}

// A save of ours is no change on disk to load again. Saved to other files
// than those loaded, the pair goes by the files saved from then on.
void TForm1::but_saveClick() { savePair(); }

bool TForm1::savePair() { return savePair(pairLocation()); }

bool TForm1::savePair(const hueloft::PairLocation& where) {
    bool saved = false;
    guarded([&] {
        const std::vector<std::string> targets = hueloft::SaveTargets(document_.images(), where);
        RequireBothPaths(targets);
        if (!maySaveTo(where)) return;
        hueloft::SavePicturePair(document_.images(), where);
        if (document_.recordSaved(where, targets.size()))
            watcher_->watch(document_.fileNames());
        else
            watcher_->remember();
        emit said(QStringLiteral("Saved %1").arg(NamesInText(FileNamesOf(targets))));
        saved = true;
    });
    return saved;
}

// The chosen name decides the form: a copy of a loaded savestate, a frame
// buffer file, or the pair name and name.dib.
void TForm1::but_saveasClick() {
    guarded([&] {
        // The dialog opens on the kind of the pair shown.
        if (document_.files()) save_file->openNextFor(document_.files()->bmp);
        if (!save_file->execute()) return;
        const hueloft::PairLocation where = hueloft::PairAt(save_file->fileName(), fbWidth_);
        hueloft::SavePicturePair(document_.images(), where);
        document_.recordCopy(where);
        watcher_->remember();
    });
}

// Not a command of the user's: a failure shows no box; the next change tries again.
void TForm1::pairFileChanged() {
    const PairDocument::DiskChange change = document_.filesChanged(ReadPair);
    if (change == PairDocument::DiskChange::None) return;
    if (change == PairDocument::DiskChange::Reloaded) {
        moves_.clear();
        emit said(QStringLiteral("%1 changed on disk and was loaded again").arg(document_.name()));
    }
    emit pairTouched();
    emit pairChangedOnDisk();
}

void TForm1::ch_colorClick() {
    WindowFields fields(*this);
    hueloft::ReadRegionParameters(fields);
}

void TForm1::pal_get8Click() { runTransfer(hueloft::TransferCommand::PalGet8); }
void TForm1::pal_get4Click() { runTransfer(hueloft::TransferCommand::PalGet4); }
void TForm1::pal_put8Click() { runTransfer(hueloft::TransferCommand::PalPut8); }
void TForm1::pal_put4Click() { runTransfer(hueloft::TransferCommand::PalPut4); }
void TForm1::img_get8Click() { runTransfer(hueloft::TransferCommand::ImgGet8); }
void TForm1::img_get4Click() { runTransfer(hueloft::TransferCommand::ImgGet4); }
void TForm1::img_put8Click() { runTransfer(hueloft::TransferCommand::ImgPut8); }
void TForm1::img_put4Click() { runTransfer(hueloft::TransferCommand::ImgPut4); }
void TForm1::img_get15Click() { runTransfer(hueloft::TransferCommand::ImgGet15); }
void TForm1::img_put15Click() { runTransfer(hueloft::TransferCommand::ImgPut15); }
void TForm1::img_get24Click() { runTransfer(hueloft::TransferCommand::ImgGet24); }
void TForm1::img_put24Click() { runTransfer(hueloft::TransferCommand::ImgPut24); }

void TForm1::placeTimClick() {
    guarded([&] {
        open_file->openNextOn(QStringLiteral("TIM textures"));
        if (open_file->execute()) placeAndRemember({open_file->fileName()});
    });
}

void TForm1::runRecipeClick() {
    guarded([&] {
        open_file->openNextOn(QStringLiteral("Recipes"));
        if (open_file->execute()) runRecipe(open_file->fileName());
    });
}

void TForm1::runRecipe(const std::string& path) {
    explained([&] {
        const hueloft::Recipe recipe = hueloft::ReadRecipe(path);
        const std::vector<const hueloft::RecipeRegion*> regions = hueloft::SelectRegions(recipe, {});
        WindowFields fields(*this);
        hueloft::CommandEnv env{document_.images(), fields, *open_file, *save_file};
        const std::string name = QFileInfo(TextOfPath(path)).fileName().toStdString();
        std::int64_t changed = 0;
        recorded(
            env,
            [&] {
                const std::vector<std::int64_t> counts = hueloft::InsertRegions(
                    document_.images(), regions, [this](const std::string& text) { emit said(QString::fromStdString(text)); },
                    env.recorder);
                for (const std::int64_t count : counts) changed += count;
            },
            [&] { return "Recipe " + name; });
        emit said(QStringLiteral("Recipe %1: %2 regions put, %3 words changed")
                      .arg(QString::fromStdString(name))
                      .arg(regions.size())
                      .arg(changed));
    });
}

void TForm1::placeTimFiles(const std::vector<std::string>& paths) {
    guarded([&] { placeAndRemember(paths); });
}

void TForm1::placeAndRemember(const std::vector<std::string>& paths) {
    WindowFields fields(*this);
    hueloft::CommandEnv env{document_.images(), fields, *open_file, *save_file};
    recorded(
        env,
        [&] {
            const std::vector<hueloft::PlacedTim> placed =
                hueloft::PlaceTimFiles(document_.images(), paths, {},
                                       [&](std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
                                           env.recorder->aboutToWrite({x, y, w, h});
                                       });
            // Before the step is made, which keeps them with its state.
            document_.addPlacedTims(placed);
        },
        [&] {
            return paths.size() == 1 ? "Place TIM " + QFileInfo(TextOfPath(paths[0])).fileName().toStdString()
                                     : "Place " + std::to_string(paths.size()) + " TIMs";
        });
}

// ---- Region fields --------------------------------------------------------

QLineEdit* WindowFields::edit(Field field) const {
    switch (field) {
        case PalX: return form_.pal_x;
        case PalY: return form_.pal_y;
        case ImgX: return form_.img_x;
        case ImgY: return form_.img_y;
        case ImgW: return form_.img_w;
        case ImgH: return form_.img_h;
    }
    return form_.img_h;
}

std::string WindowFields::text(Field field) const {
    return edit(field)->text().toStdString();
}

void WindowFields::setText(Field field, const std::string& text) {
    edit(field)->setText(QString::fromStdString(text));
}

bool WindowFields::usePalette() const {
    return form_.ch_color->isChecked();
}

QString StatePathShownFor(const QString& bmpPath) {
    const std::string bmp = PathOfText(bmpPath);
    if (hueloft::IsFrameBufferName(bmp) || hueloft::IsSavestateFile(bmp)) return QString();
    return TextOfPath(hueloft::StatePathFor(bmp));
}

QIcon HueloftIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/hueloft-48.png"), QSize(48, 48));
    icon.addFile(QStringLiteral(":/icons/hueloft-32.png"), QSize(32, 32));
    return icon;
}
