#pragma once

#include <cstddef>
#include <cstdint>

#include <QWidget>

#include "drawn_overlay.h"
#include "workspace.h"

class QTreeWidget;
class QTreeWidgetItem;

// "Hueloft textures": the textures the frame drew, one row for each with each
// palette line it was drawn through, shown through that line as the get of
// its depth cuts it, with its depth, words, palette line and primitives. A
// click on a row picks it. A small window of the view's.
class TexturePanel : public QWidget {
    Q_OBJECT

public:
    // `images` and the overlay handed over must outlive the panel.
    explicit TexturePanel(const hueloft::Workspace& images, QWidget* parent = nullptr);

    // The textures to list (none: an empty list); thumbnails are drawn when
    // the panel is shown.
    void setOverlay(const hueloft::DrawnOverlay* overlay);
    // The pair may have changed: the thumbnails are drawn again.
    void pairChanged();

    QTreeWidget* list;

    static constexpr int kThumbnail = 64;

signals:
    // A row was clicked: texture `texture` of the overlay through its palette `palette`.
    void picked(std::size_t texture, std::size_t palette);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fill();
    void drawThumbnails();
    void onClicked(QTreeWidgetItem* item);

    const hueloft::Workspace& images_;
    const hueloft::DrawnOverlay* overlay_ = nullptr;
    bool thumbnailsStale_ = true;
    bool sized_ = false;  // made wide enough for its columns when first shown
    std::uint64_t drawnMain_ = 0, drawnState_ = 0;
};
