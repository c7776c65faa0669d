/*
 * Lists the textures of a drawn overlay in a tool window, one row for each texture and palette
 * line, each with a thumbnail cut from the workspace's pair, and turns a click or a keyboard move
 * onto a row into the picked signal with its texture and palette indices. setOverlay rebuilds the
 * rows at once, while thumbnails are drawn only while the panel is visible; otherwise they are
 * marked stale and drawn in the next showEvent. The revisions of both pictures at the last drawing
 * let pairChanged skip a redraw when neither changed. Each row carries its two indices in item
 * data, read back by the thumbnail pass and by onClicked.
 */
#include "texture_panel.h"

#include <algorithm>
#include <vector>

#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frame_view.h"

namespace {

// Both roles sit on column 0: the texture's index in the overlay and the row's index among its
// palette lines; fill writes them, drawThumbnails and onClicked read them.
constexpr int kTextureRole = Qt::UserRole, kPaletteRole = Qt::UserRole + 1;

hueloft::ViewMode ModeOf(int depth) {
    // Any depth but 4 and 8 is viewed as 15-bit colour.
    return depth == 4 ? hueloft::ViewMode::Index4 : depth == 8 ? hueloft::ViewMode::Index8 : hueloft::ViewMode::Colour15;
}

// The texture's words inside the pair as the get of its depth shows them
// through its palette line, scaled to fit a thumbnail pixel for pixel.
QPixmap Thumbnail(const hueloft::Workspace& images, const hueloft::DrawnTexture& t, std::size_t palette) {
    const hueloft::Image& main = images.mainPicture;
    const std::optional<hueloft::DrawnChoice> choice = hueloft::ChoiceOf(t, palette, main.width(), main.height());
    QPixmap blank(TexturePanel::kThumbnail, TexturePanel::kThumbnail);
    blank.fill(Qt::transparent);
    // A texture ChoiceOf cannot place in the main picture gets a transparent square, so every row
    // keeps the same icon size.
    if (!choice) return blank;
    const hueloft::drawing::WordRect& r = choice->region;
    const hueloft::FrameView view(main, images.statePicture, ModeOf(t.depth), {r.x, r.y, r.w, r.h},
                                  {choice->usePalette, choice->palX, choice->palY});
    if (view.width() <= 0 || view.height() <= 0) return blank;
    QImage image(static_cast<int>(view.width()), static_cast<int>(view.height()), QImage::Format_RGB32);
    // The stride is given in 32-bit pixels: Format_RGB32 takes four bytes a pixel, so bytesPerLine
    // is divided by 4.
    view.render(0, 0, view.width(), view.height(), reinterpret_cast<std::uint32_t*>(image.bits()),
                image.bytesPerLine() / 4);
    // A 128 x 32 region becomes 64 x 16, its pixels sampled rather than blended.
    return QPixmap::fromImage(image.scaled(TexturePanel::kThumbnail, TexturePanel::kThumbnail, Qt::KeepAspectRatio,
                                           Qt::FastTransformation));
}

}  // namespace

TexturePanel::TexturePanel(const hueloft::Workspace& images, QWidget* parent)
    : QWidget(parent, Qt::Tool), images_(images) {
    setObjectName(QStringLiteral("texture_panel"));
    setWindowTitle(QStringLiteral("Hueloft textures"));
    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("texture_list"));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setIconSize(QSize(kThumbnail, kThumbnail));
    list->setHeaderLabels({QStringLiteral("Texture"), QStringLiteral("Words"), QStringLiteral("Palette"),
                           QStringLiteral("Primitives")});
    list->setToolTip(QStringLiteral("Click a texture to select it: the region, the mode, Use Palette and the palette "
                                    "line are set, so a get cuts it at once"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(list);
    resize(440, 320);
    connect(list, &QTreeWidget::itemClicked, this, &TexturePanel::onClicked);
    connect(list, &QTreeWidget::itemActivated, this, &TexturePanel::onClicked);
    // The arrow keys pick as they move. From no row to the first (the list
    // taking the focus) picks nothing: opening the panel changes no field.
    connect(list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
        // Changes made while the list lacks the focus, such as its clearing in fill, emit nothing;
        // a null current item is dropped by onClicked.
        if (previous && list->hasFocus()) onClicked(current);
    });
}

void TexturePanel::setOverlay(const hueloft::DrawnOverlay* overlay) {
    overlay_ = overlay;
    // Only the rows are rebuilt while hidden; the thumbnails wait until the panel is shown.
    fill();
}

void TexturePanel::fill() {
    list->clear();
    // Marked stale even with no overlay, so the next drawing records the pictures' revisions
    // afresh.
    thumbnailsStale_ = true;
    if (!overlay_) return;
    const std::vector<hueloft::DrawnTexture>& textures = overlay_->textures();
    for (std::size_t t = 0; t < textures.size(); ++t) {
        const hueloft::DrawnTexture& texture = textures[t];
        const hueloft::drawing::WordRect& r = texture.texels;
        const QString words = QStringLiteral("%1 x %2 at %3, %4").arg(r.w).arg(r.h).arg(r.x).arg(r.y);
        // One row for each palette line, which shows the texture as it was drawn.
        const std::size_t rows = std::max<std::size_t>(1, texture.palettes.size());
        for (std::size_t p = 0; p < rows; ++p) {
            auto* item = new QTreeWidgetItem(list);
            item->setText(0, QString::fromStdString(std::to_string(texture.depth) + "-bit page " +
                                                    std::to_string(texture.pageX) + ", " + std::to_string(texture.pageY)));
            item->setText(1, words);
            const bool line = p < texture.palettes.size();
            item->setText(2, line ? QStringLiteral("%1, %2").arg(texture.palettes[p].x).arg(texture.palettes[p].y)
                                  : QStringLiteral("none"));
            // By list where several drew it, as `textures` counts them.
            const hueloft::ListCounts& byList = line ? texture.palettes[p].byList : texture.byList;
            QStringList counts;
            for (const int count : byList) counts << QString::number(count);
            // With no counts by list, the single total is shown; otherwise the counts are joined,
            // for example "3 + 5".
            item->setText(3, counts.isEmpty() ? QString::number(line ? texture.palettes[p].primitives : texture.primitives)
                                              : counts.join(QStringLiteral(" + ")));
            // The indices go in as qulonglong so that a size_t comes back whole from the QVariant.
            item->setData(0, kTextureRole, QVariant::fromValue<qulonglong>(t));
            item->setData(0, kPaletteRole, QVariant::fromValue<qulonglong>(p));
        }
    }
    for (int c = 0; c < list->columnCount(); ++c) list->resizeColumnToContents(c);
    if (isVisible()) drawThumbnails();
}

void TexturePanel::pairChanged() {
    // Revisions recorded by drawThumbnails: when both pictures are unchanged, the icons still
    // match the pair and nothing is redrawn.
    if (images_.mainPicture.revision() == drawnMain_ && images_.statePicture.revision() == drawnState_) return;
    thumbnailsStale_ = true;
    if (isVisible()) drawThumbnails();
}

void TexturePanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (thumbnailsStale_) drawThumbnails();
    if (!sized_) {
        // Wide enough for every column at first, within the screen.
        sized_ = true;
        int columns = 0;
        for (int c = 0; c < list->columnCount(); ++c) columns += list->columnWidth(c);
        const QMargins margins = layout()->contentsMargins();
        const int wanted = columns + 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width() +
                           margins.left() + margins.right();
        // The room is the screen's available width less 40; with no screen the wanted width is
        // taken as it is. A panel already wider is never narrowed.
        const int room = screen() ? screen()->availableGeometry().width() - 40 : wanted;
        if (width() < wanted) resize(std::min(wanted, room), height());
    }
}

void TexturePanel::drawThumbnails() {
    // Stale is cleared and the revisions are taken before the overlay check, so pairChanged
    // compares against this pass even when there is nothing to draw.
    thumbnailsStale_ = false;
    drawnMain_ = images_.mainPicture.revision();
    drawnState_ = images_.statePicture.revision();
    if (!overlay_) return;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        const auto t = static_cast<std::size_t>(item->data(0, kTextureRole).toULongLong());
        const auto p = static_cast<std::size_t>(item->data(0, kPaletteRole).toULongLong());
        // The indices were written by fill for the overlay now set, so they index its textures.
        item->setIcon(0, QIcon(Thumbnail(images_, overlay_->textures()[t], p)));
    }
    // The first column's width takes the thumbnails in.
    for (int c = 0; c < list->columnCount(); ++c) list->resizeColumnToContents(c);
}

void TexturePanel::onClicked(QTreeWidgetItem* item) {
    // A null item, as currentItemChanged can give, emits nothing.
    if (!item) return;
    emit picked(static_cast<std::size_t>(item->data(0, kTextureRole).toULongLong()),
                static_cast<std::size_t>(item->data(0, kPaletteRole).toULongLong()));
}
