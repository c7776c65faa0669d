/*
 * Builds the main window: a fixed-size widget whose every control sits at an absolute pixel
 * position, made through the small helpers below that name, place, style and add a tooltip to each
 * widget. The constructor runs the build steps in an order the code depends on: the file dialogs
 * take the prompter set in the initializer list, the tab chain and the signal wiring need every
 * widget to exist already, and FormCreate stops the watcher, so watchFiles must come before it.
 * Buttons, path fields, region fields and the check box are then tied to handler methods, and the
 * file watcher to pairFileChanged.
 */
#include "main_window.h"

#include <iterator>
#include <stdexcept>
#include <utility>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "edit_keys.h"
#include "file_dialogs.h"
#include "pair_watcher.h"
#include "prompter.h"
#include "spin_arrows.h"

namespace {

// Named colours of the layout.
const QColor kMaroon(128, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kTeal(0, 128, 128);
const QColor kPurple(128, 0, 128);
const QColor kOlive(128, 128, 0);
const QColor kNavy(0, 0, 128);
// Pure black, used only for the Image group's caption in createImageGroup.
const QColor kWindowFrame(0, 0, 0);

// Upper bound of every spin arrow; the lower bound is set per field: 0 for the X and Y fields, 1
// for W and H.
constexpr int kHighest = 8192;

// The window is laid out in pixels, so fonts are asked for by pixel height.
// "Arial" resolves to Liberation Sans where Arial itself is missing.
QFont fontOf(const char* family, int pixels, bool bold) {
    QFont font(QString::fromLatin1(family));
    font.setStyleHint(QFont::SansSerif);
    // A pixel size rather than a point size keeps text matching the pixel layout whatever the
    // screen's DPI.
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Not bold unless asked, so arial(13) gives the plain face used by the group captions and path
// fields.
QFont arial(int pixels, bool bold = false) {
    return fontOf("Arial", pixels, bold);
}

// Text colour of a label or check box (both draw with WindowText).
void setTextColour(QWidget* widget, const QColor& colour) {
    // The widget's current palette is copied and one role changed, so every other role it
    // inherited stays as it was.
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
    // margin-top pushes the frame 7 pixels down and the title is placed in that margin, which puts
    // the frame line across the middle of the caption.
    group->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 2px groove palette(mid); margin-top: 7px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px; padding: 0 2px; }"));
    return group;
}

QLabel* label(QWidget* parent, const char* name, QRect box, const QString& caption, const QFont& font,
              const QColor& colour, const QString& hint) {
    // Captions read from the top left; the BMP: and DIB: labels later switch to vertical centring
    // to line up with their fields.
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
    // setAutoDefault(false) also keeps a button from turning into the default one when it takes
    // the focus.
    result->setDefault(false);
    result->setToolTip(hint);
    return result;
}

// A field takes its parent's font. It is set rather than inherited because
// the group boxes' style sheet stops fonts from reaching their children.
QLineEdit* field(QWidget* parent, const char* name, QRect box, const QString& text) {
    auto* result = place(new QLineEdit(text, parent), name, box.x(), box.y(), box.width(), box.height());
    // The font is copied once, at creation; the path fields replace it afterwards with arial(13).
    result->setFont(parent->font());
    return result;
}

SpinArrows* arrows(QWidget* parent, const char* name, QLineEdit* field, int lowest, int position) {
    // The arrows start one pixel right of the field, because QRect::right() is left + width - 1.
    // For pal_x at {64, 24, 81, 24}, right() is 144, so the arrows take x 145, y 24, 24 by 24
    // pixels; `position` is the starting value.
    const QRect box = field->geometry();
    return place(new SpinArrows(field, lowest, kHighest, position, parent), name, box.right() + 1, box.top(), 24,
                 box.height());
}

}  // namespace

// CustomizeWindowHint with only these hints gives no maximize button, which fits the fixed size.
// prompter_ starts at the window's own ModalPrompter; reading modalPrompter_.get() here works only
// if modalPrompter_ is declared before prompter_, since members initialise in declaration order.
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
    // The title is refreshed both on the window's own pairTouched signal and on any change the
    // document reports.
    connect(this, &TForm1::pairTouched, this, &TForm1::refreshTitle);
    connect(&document_, &PairDocument::changed, this, &TForm1::refreshTitle);
}

// Defined here rather than in the header, so the unique_ptr to ModalPrompter is destroyed where
// prompter.h makes that type complete.
TForm1::~TForm1() = default;

void TForm1::setPrompter(Prompter& prompter) {
    // Only a pointer is kept, so the prompter must outlive the window; both file dialogs get it
    // too, so every question goes through the same prompter.
    prompter_ = &prompter;
    open_file->setPrompter(prompter);
    save_file->setPrompter(prompter);
}

void TForm1::setFrameBufferWidth(int words) {
    // An out-of-range width throws and leaves fbWidth_ as it was. The width is only read when a
    // pair location is built, as by pairLocation, openPair and Save as, so the pair already loaded
    // is not re-read.
    if (words < 1 || words > hueloft::kMaxFrameBufferWidth)
        throw std::invalid_argument("a frame buffer is 1 to 32768 words wide");
    fbWidth_ = words;
}

void TForm1::setUpWindow() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Hueloft"));
    setWindowIcon(HueloftIcon());
    // Fixed to the size that the absolute geometry of every control below was laid out for.
    setFixedSize(567, 303);
    move(205, 108);
    setFont(fontOf("MS Sans Serif", 11, false));
    QPalette palette = this->palette();
    // The window background takes the button colour; setAutoFillBackground is what makes the
    // widget actually paint that Window colour.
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
    // Centred vertically so the 19-pixel-high caption lines up with the 24-pixel field beside it.
    lab_bmp->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lab_dib = label(this, "lab_dib", {16, 80, 34, 19}, QStringLiteral("DIB:"), arial(16, true), kPurple,
                    QStringLiteral("Path to second special dib bitmap. It strictly must be from <Rastermint.exe>"));
    lab_dib->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Both path fields start empty; browsing, a drop or a load fills them.
    path_bmp = field(this, "path_bmp", {56, 48, 289, 24}, QString());
    path_bmp->setFont(arial(13));
    path_dib = field(this, "path_dib", {56, 80, 289, 24}, QString());
    path_dib->setFont(arial(13));

    browse_bmp = button(this, "browse_bmp", {352, 48, 25, 25}, QStringLiteral("..."), arial(16, true),
                        QStringLiteral("Browse for open BMP. Path for DIB automatically will be as <…bmp.dib>"));
    browse_dib = button(this, "browse_dib", {352, 80, 25, 25}, QStringLiteral("..."), arial(16, true),
                        QStringLiteral("Browse for DIB. If you have not it then copy bmp and make it full black"));
    // The OK button spans both rows: it starts at y 48 and is 57 high, ending at 105, the same
    // bottom as browse_dib (80 + 25).
    but_ok = button(this, "but_ok", {384, 48, 65, 57}, QStringLiteral("OK"), arial(29, true),
                    QStringLiteral("Clear memory, accept two source files and reload picture from them"));
    but_ok->setCursor(Qt::PointingHandCursor);
}

void TForm1::createPairCommands() {
    but_save = button(this, "but_save", {464, 8, 89, 33}, QStringLiteral("Save !"), arial(16, true),
                      QStringLiteral("Save modified images in memory to paths from source textboxes."));
    but_saveas = button(this, "but_saveas", {464, 48, 89, 33}, QStringLiteral("Save as"), arial(16, true),
                        QStringLiteral("Browse to save main image as bitmap. DIB will be saved as <…bmp.dib>"));
    // Built in place rather than through button(), as it is a check box; its text colour is set
    // through the WindowText role, like a label's.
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
    // Palette coordinates start at 0 and their arrows go no lower than 0.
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
    // Width and height start at 1 and their arrows go no lower than 1, so the arrows never make
    // the rectangle empty.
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
    // Both dialogs are given the prompter current at construction, the window's own modal one;
    // setPrompter later passes any replacement to them as well.
    open_file = new BitmapFileDialog(BitmapFileDialog::Purpose::Open, *prompter_, this);
    open_file->setObjectName(QStringLiteral("open_file"));
    save_file = new BitmapFileDialog(BitmapFileDialog::Purpose::Save, *prompter_, this);
    save_file->setObjectName(QStringLiteral("save_file"));
}

void TForm1::setTabChain() {
    // Focus goes through the pair row, then the Palette group, then the Image group, and ends with
    // the save commands and the check box.
    QWidget* const chain[] = {
        path_bmp, path_dib, browse_bmp, browse_dib, but_ok,
        pal_x, pal_y, pal_get8, pal_get4, pal_put8, pal_put4,
        img_x, img_y, img_w, img_h, img_put8, img_put4, img_get8, img_get4,
        img_put15, img_put24, img_get15, img_get24,
        but_save, but_saveas, ch_color,
    };
    // StrongFocus makes each of these take the focus by both Tab and click, buttons included.
    for (QWidget* widget : chain) widget->setFocusPolicy(Qt::StrongFocus);
    // Each widget is linked to the one before it: 26 widgets give 25 setTabOrder calls.
    for (std::size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);
    // The window opens with the BMP: field ready for typing.
    path_bmp->setFocus();
}

void TForm1::connectHandlers() {
    // One table of button and handler, each joined through the button's clicked signal in the loop
    // below.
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
    // clicked comes only from the user, so ch_colorClick is not run by a programmatic setChecked;
    // toggled also fires then, so fieldsEdited still hears of every change of state.
    connect(ch_color, &QCheckBox::clicked, this, &TForm1::ch_colorClick);
    // textChanged fires on every keystroke and on any setText, so fieldsEdited is called for typed
    // and set values alike.
    for (QLineEdit* region : {pal_x, pal_y, img_x, img_y, img_w, img_h})
        connect(region, &QLineEdit::textChanged, this, &TForm1::fieldsEdited);
    connect(ch_color, &QCheckBox::toggled, this, &TForm1::fieldsEdited);
}

void TForm1::createEditKeys() {
    // A field with the focus keeps its own undo while it has typing to take
    // back; then the keys go to the pair again.
    using FieldFirst = WindowKeys::FieldFirst;
    auto* keys = new WindowKeys(*this);
    keys->add(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { undo(); }, FieldFirst::Undo);
    keys->add(QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { redo(); }, FieldFirst::Redo);
    // Ctrl+Shift+Z is a second key for redo, beside Ctrl+Y.
    keys->add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { redo(); }, FieldFirst::Redo);
}

void TForm1::watchFiles() {
    // Parented to the window, so Qt deletes the watcher with it; its changedOnDisk signal is the
    // only route into pairFileChanged.
    watcher_ = new PairWatcher(this);
    connect(watcher_, &PairWatcher::changedOnDisk, this, &TForm1::pairFileChanged);
}

QIcon HueloftIcon() {
    QIcon icon;
    // Two sizes from the application's resources; Qt chooses the nearer one for each place the
    // icon is drawn.
    icon.addFile(QStringLiteral(":/icons/hueloft-48.png"), QSize(48, 48));
    icon.addFile(QStringLiteral(":/icons/hueloft-32.png"), QSize(32, 32));
    return icon;
}
