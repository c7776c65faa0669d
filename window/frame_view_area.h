#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QAbstractScrollArea>
#include <QImage>
#include <QRectF>
#include <QTimer>

#include "drawn_overlay.h"
#include "frame_view.h"
#include "workspace.h"

// The zoom after `zoom` one step up (direction > 0) or down: 1, 2, 3, 4, 6,
// 8, 12, 16, 24, 32.
int ZoomStep(int zoom, int direction);

// The frame buffer drawn in one mode at a zoom, with scroll bars, a grid and
// two overlays: the region the next command would cut and the palette line.
// Only the visible part is rendered (one image of it is kept); a drag selects
// whole words (scrolling when it goes past an edge, Escape cancels it), a
// right click picks a position.
class FrameViewArea : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Grid every 8, 16, 32 or 64 view pixels, or at each word from 4x up.
    enum class Grid { None, Every8, Every16, Every32, Every64, Words };

    // What the view shows besides the pixels, read from the main window.
    struct Settings {
        hueloft::ViewPalette palette;
        bool usePalette = false;
        hueloft::ViewRegion region;  // the next command's region (positions)
    };

    explicit FrameViewArea(const hueloft::Workspace& images, QWidget* parent = nullptr);

    hueloft::ViewMode mode() const { return mode_; }
    int zoom() const { return zoom_; }
    Grid grid() const { return grid_; }
    void setMode(hueloft::ViewMode mode);
    // Keeps the view pixel at `anchor` (viewport coordinates) under it; the
    // viewport's centre when none is given.
    void setZoom(int zoom, std::optional<QPoint> anchor = std::nullopt);
    void setGrid(Grid grid);
    void setSettings(const Settings& settings);
    // Draws the pixels the console takes as transparent (FrameView's marks)
    // over a checkerboard.
    void setTransparency(bool on);
    bool transparency() const { return transparency_; }
    // A few words about a position, shown after the position in the line
    // that describes it (empty: nothing shown).
    void setPositionNote(std::function<QString(std::int64_t x, std::int64_t y)> note) { note_ = std::move(note); }
    // What the frame drew, outlined over the pixels by depth with its
    // palette lines; none: nothing drawn. The overlay must outlive its use.
    void setDrawn(const hueloft::DrawnOverlay* drawn);
    const hueloft::DrawnOverlay* drawn() const { return drawn_; }

    // The pair may have changed: redraws if it did.
    void pairChanged();
    // Brings positions into the middle of the view unless some of them are
    // in sight already.
    void revealPositions(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h);
    // Scrolls so that position (x, y) lies under a viewport point, as far
    // as the scroll bars go: what was clicked stays under the pointer when
    // the mode changes.
    void showPositionAt(std::int64_t x, std::int64_t y, QPoint viewportPoint);
    // Drops the rendered image so the next paint renders again (benchmarks).
    void invalidate();

    // The view of the whole pair in the current mode, and its size.
    hueloft::FrameView view() const;
    // Overlays in view pixels.
    QRectF regionOverlay() const;
    QRectF paletteOverlay() const;
    // The view pixel under a viewport point.
    QPoint viewPixelAt(QPoint viewportPoint) const;
    // Viewport point of a view pixel's top-left corner.
    QPoint viewportPointOf(QPoint viewPixel) const;
    // The position (its first word in mode 24) shown at a viewport point,
    // when the point lies on the picture.
    std::optional<QPoint> positionAt(QPoint viewportPoint) const;
    // The viewport point under the pointer, while it is over the view.
    std::optional<QPoint> pointer() const { return pointer_; }

    static constexpr int kMaxZoom = 32;

signals:
    // A drag of at least one word ended: the positions of the selection,
    // snapped to whole words (and with Use Palette to the width whose even
    // form the get cuts as shown). A plain click selects nothing.
    void regionSelected(qint64 x, qint64 y, qint64 w, qint64 h);
    // A right click on a position.
    void positionPicked(qint64 x, qint64 y);
    // A right click beside the picture, at a viewport point.
    void besidePictureMenuAsked(QPoint viewportPoint);
    // A left click that selected nothing, on a position, at a viewport point.
    void clicked(qint64 x, qint64 y, QPoint viewportPoint);
    // A Shift + drag that started on the region ended elsewhere: the region's
    // words (in positions) are to go to (toX, toY).
    void regionMoved(qint64 x, qint64 y, qint64 w, qint64 h, qint64 toX, qint64 toY);
    // What the status line should say: the word under the pointer (empty
    // when the pointer is off the picture) or, while dragging, the
    // selection's size. Once the pointer leaves the view, the last words
    // stay (their tooltip can be read).
    void described(const QString& text);
    // What the frame drew under the pointer, with the overlay on (empty
    // elsewhere): a line of its own, so that a long one is read whole.
    void drawnDescribed(const QString& text);
    void zoomChanged(int zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void revealRegion();
    void reveal(const QRectF& region);  // in view pixels
    void autoScroll();
    void followPointer(QPoint viewportPoint);
    void cancelSelection();
    void refreshDescription();
    // The region a Shift + drag moves, and where it is being taken (positions).
    QRect movedRegion() const;
    QPoint moveTarget() const;
    struct RenderKey {
        std::uint64_t main = 0, state = 0;
        hueloft::ViewMode mode = hueloft::ViewMode::Colour15;
        bool usePalette = false;
        std::int64_t palX = 0, palY = 0;
        QRect part;
        bool transparency = false;
        bool operator==(const RenderKey& o) const {
            return main == o.main && state == o.state && mode == o.mode && usePalette == o.usePalette &&
                   palX == o.palX && palY == o.palY && part == o.part && transparency == o.transparency;
        }
    };

    QSize viewSize() const;
    void updateScrollBars();
    // Positions [first, first + count) of a row, as view pixels.
    QRectF positionsToView(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) const;
    std::int64_t positionOfViewX(std::int64_t vx) const;
    QRect selectionRect() const;  // positions
    void drawGrid(QPainter& painter, const QRect& visible) const;
    void drawDrawn(QPainter& painter, const QRect& port) const;
    QString describe(QPoint viewportPoint) const;
    QString describeDrawn(QPoint viewportPoint) const;
    QString describeSelection() const;

    const hueloft::Workspace& images_;
    hueloft::ViewMode mode_ = hueloft::ViewMode::Colour15;
    int zoom_ = 1;
    Grid grid_ = Grid::None;
    Settings settings_;
    std::function<QString(std::int64_t, std::int64_t)> note_;
    const hueloft::DrawnOverlay* drawn_ = nullptr;

    QImage rendered_;
    RenderKey renderedKey_;
    bool haveRendered_ = false;
    QSize knownPairSize_;

    bool transparency_ = false;

    bool selecting_ = false;
    bool moving_ = false;   // a Shift + drag of the region: selectFrom_ is where it started
    bool dragged_ = false;  // the pointer left the word it was pressed on
    QPoint selectFrom_, selectTo_;  // view pixels
    std::optional<QPoint> pointer_;  // viewport point under the pointer
    QTimer autoScroll_;   // while a drag is past an edge
    QTimer revealTimer_;  // a typed region comes into sight once typing pauses
};
