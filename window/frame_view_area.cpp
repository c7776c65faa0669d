#include "frame_view_area.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "pixel_codec.h"

using hueloft::ViewMode;

namespace {

// Zoom steps of the wheel and the + and - keys.
constexpr int kZoomSteps[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32};

int NextZoom(int zoom, int direction) {
    if (direction > 0) {
        for (int z : kZoomSteps)
            if (z > zoom) return z;
        return FrameViewArea::kMaxZoom;
    }
    int previous = 1;
    for (int z : kZoomSteps) {
        if (z >= zoom) return previous;
        previous = z;
    }
    return previous;
}

const QColor kRegionColour(255, 214, 0);
const QColor kPaletteColour(255, 64, 200);
const QColor kSelectionColour(255, 255, 255);
const QColor kOutlineDark(24, 24, 24);

// Outlines lie in a band this wide just outside what they frame, so they never
// hide its edge pixels (at 1x a palette line is one row high), in dashes this
// long.
constexpr int kBand = 2;
constexpr int kDash = 4;

// The overlays' rectangles come from the fields and can be far larger than
// the viewport; only bands within it are drawn.
void Outline(QPainter& painter, const QRectF& rect, const QColor& light, const QRect& port) {
    const int left = static_cast<int>(std::lround(rect.left())), top = static_cast<int>(std::lround(rect.top()));
    const int right = std::max(left + 1, static_cast<int>(std::lround(rect.right())));
    const int bottom = std::max(top + 1, static_cast<int>(std::lround(rect.bottom())));
    const QRect inner(QPoint(left, top), QPoint(right - 1, bottom - 1));
    const QRect outer = inner.adjusted(-kBand, -kBand, kBand, kBand);
    const QRect bands[] = {
        {outer.left(), outer.top(), outer.width(), kBand},
        {outer.left(), inner.bottom() + 1, outer.width(), kBand},
        {outer.left(), inner.top(), kBand, inner.height()},
        {inner.right() + 1, inner.top(), kBand, inner.height()},
    };
    const QRect sight = port.adjusted(-kBand, -kBand, kBand, kBand);
    for (int i = 0; i < 4; ++i) {
        const QRect band = bands[i].intersected(sight);
        if (band.isEmpty()) continue;
        // Dark with light dashes: one of the two stands out on any picture.
        painter.fillRect(band, kOutlineDark);
        const bool across = i < 2;
        // Dashes counted from the outline's corner stay put while scrolling.
        const int origin = across ? outer.left() : outer.top();
        const int from = across ? band.left() : band.top(), to = across ? band.right() : band.bottom();
        const int period = 2 * kDash;
        for (int d = from - ((from - origin) % period + period) % period; d <= to; d += period) {
            const int first = std::max(d, from), last = std::min(d + kDash - 1, to);
            if (first > last) continue;
            painter.fillRect(across ? QRect(first, band.top(), last - first + 1, band.height())
                                    : QRect(band.left(), first, band.width(), last - first + 1),
                             light);
        }
    }
}

// A typed region is brought into sight once typing pauses this long, not at
// every digit on the way to the number.
constexpr int kRevealDelayMs = 400;
// Scrolling while a drag is past an edge.
constexpr int kAutoScrollMs = 30;

}  // namespace

int ZoomStep(int zoom, int direction) { return NextZoom(zoom, direction); }

FrameViewArea::FrameViewArea(const hueloft::Workspace& images, QWidget* parent)
    : QAbstractScrollArea(parent), images_(images) {
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    autoScroll_.setInterval(kAutoScrollMs);
    connect(&autoScroll_, &QTimer::timeout, this, &FrameViewArea::autoScroll);
    revealTimer_.setSingleShot(true);
    revealTimer_.setInterval(kRevealDelayMs);
    connect(&revealTimer_, &QTimer::timeout, this, &FrameViewArea::revealRegion);
    updateScrollBars();
}

hueloft::FrameView FrameViewArea::view() const {
    const hueloft::Image& main = images_.mainPicture;
    hueloft::ViewPalette palette = settings_.palette;
    palette.use = settings_.usePalette;
    return hueloft::FrameView(main, images_.statePicture, mode_, {0, 0, main.width(), main.height()}, palette);
}

QSize FrameViewArea::viewSize() const {
    // The size alone, without the palette colours a whole FrameView looks up.
    const hueloft::Image& main = images_.mainPicture;
    return {static_cast<int>(hueloft::ViewWidthOf(mode_, main.width())),
            static_cast<int>(std::max<std::int64_t>(main.height(), 0))};
}

void FrameViewArea::setMode(ViewMode mode) {
    if (mode == mode_) return;
    // Keep the same positions in sight: scale the scroll position by the
    // change in view pixels per position.
    const hueloft::ModeStep before = hueloft::StepOf(mode_), after = hueloft::StepOf(mode);
    const double factor = (double(after.viewPixels) / after.words) / (double(before.viewPixels) / before.words);
    const int h = horizontalScrollBar()->value();
    mode_ = mode;
    updateScrollBars();
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(h * factor)));
    viewport()->update();
    refreshDescription();
}

void FrameViewArea::setZoom(int zoom, std::optional<QPoint> anchor) {
    zoom = std::clamp(zoom, 1, kMaxZoom);
    if (zoom == zoom_) return;
    const QPoint at = anchor.value_or(viewport()->rect().center());
    const double fx = (horizontalScrollBar()->value() + at.x()) / double(zoom_);
    const double fy = (verticalScrollBar()->value() + at.y()) / double(zoom_);
    zoom_ = zoom;
    updateScrollBars();
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(fx * zoom_ - at.x())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(fy * zoom_ - at.y())));
    viewport()->update();
    refreshDescription();
    emit zoomChanged(zoom_);
}

void FrameViewArea::setGrid(Grid grid) {
    grid_ = grid;
    viewport()->update();
}

void FrameViewArea::setSettings(const Settings& settings) {
    const bool regionMoved = settings.region.x != settings_.region.x || settings.region.y != settings_.region.y ||
                             settings.region.w != settings_.region.w || settings.region.h != settings_.region.h;
    settings_ = settings;
    if (regionMoved) revealTimer_.start();
    viewport()->update();
}

void FrameViewArea::setDrawn(const hueloft::DrawnOverlay* drawn) {
    drawn_ = drawn;
    viewport()->update();
    // Words kept from before the pointer left told of another overlay.
    if (!pointer_) emit drawnDescribed(QString());
    refreshDescription();
}

void FrameViewArea::setTransparency(bool on) {
    transparency_ = on;
    viewport()->update();
}

void FrameViewArea::revealRegion() {
    // A region typed into the fields that lies wholly out of sight is brought
    // to the middle of the view; one partly in sight stays where it is.
    reveal(regionOverlay());
}

void FrameViewArea::revealPositions(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    reveal(positionsToView(x, y, w, h));
}

void FrameViewArea::showPositionAt(std::int64_t x, std::int64_t y, QPoint viewportPoint) {
    const QRectF at = positionsToView(x, y, 1, 1);
    horizontalScrollBar()->setValue(static_cast<int>(std::floor(at.center().x() * zoom_)) - viewportPoint.x());
    verticalScrollBar()->setValue(static_cast<int>(std::floor(at.center().y() * zoom_)) - viewportPoint.y());
}

void FrameViewArea::reveal(const QRectF& region) {
    if (region.isEmpty()) return;
    const QRectF shown(horizontalScrollBar()->value() / double(zoom_), verticalScrollBar()->value() / double(zoom_),
                       viewport()->width() / double(zoom_), viewport()->height() / double(zoom_));
    if (shown.intersects(region)) return;
    const QPointF centre = region.center() * zoom_;
    horizontalScrollBar()->setValue(static_cast<int>(centre.x() - viewport()->width() / 2.0));
    verticalScrollBar()->setValue(static_cast<int>(centre.y() - viewport()->height() / 2.0));
}

void FrameViewArea::keyPressEvent(QKeyEvent* event) {
    // Arrows, Page Up/Down, Home and End scroll the view.
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    switch (event->key()) {
        case Qt::Key_Left: h->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case Qt::Key_Right: h->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case Qt::Key_Up: v->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case Qt::Key_Down: v->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case Qt::Key_PageUp: v->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case Qt::Key_PageDown: v->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        case Qt::Key_Home: h->setValue(0); v->setValue(0); break;
        case Qt::Key_End: h->setValue(h->maximum()); v->setValue(v->maximum()); break;
        case Qt::Key_Escape:
            if (!selecting_ && !moving_) {
                QAbstractScrollArea::keyPressEvent(event);
                return;
            }
            cancelSelection();
            break;
        default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void FrameViewArea::pairChanged() {
    const QSize size(static_cast<int>(images_.mainPicture.width()), static_cast<int>(images_.mainPicture.height()));
    if (size != knownPairSize_) {
        knownPairSize_ = size;
        updateScrollBars();
    }
    // The rendered part is keyed by the pictures' revisions: a changed pair
    // renders again, an unchanged one only repaints.
    viewport()->update();
    refreshDescription();
}

void FrameViewArea::invalidate() {
    haveRendered_ = false;
    viewport()->update();
}

void FrameViewArea::updateScrollBars() {
    const QSize view = viewSize() * zoom_;
    const QSize port = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, view.width() - port.width()));
    verticalScrollBar()->setRange(0, std::max(0, view.height() - port.height()));
    horizontalScrollBar()->setPageStep(port.width());
    verticalScrollBar()->setPageStep(port.height());
    horizontalScrollBar()->setSingleStep(std::max(zoom_ * 8, 16));
    verticalScrollBar()->setSingleStep(std::max(zoom_ * 8, 16));
}

void FrameViewArea::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void FrameViewArea::scrollContentsBy(int, int) {
    viewport()->update();
    // Another word is under the pointer now, and a drag reaches further.
    if ((selecting_ || moving_) && pointer_) followPointer(*pointer_);
    refreshDescription();
}

QPoint FrameViewArea::viewPixelAt(QPoint p) const {
    const int x = horizontalScrollBar()->value() + p.x(), y = verticalScrollBar()->value() + p.y();
    // Floor division, so points left of or above the view give negative pixels.
    return {x >= 0 ? x / zoom_ : -((-x + zoom_ - 1) / zoom_), y >= 0 ? y / zoom_ : -((-y + zoom_ - 1) / zoom_)};
}

std::optional<QPoint> FrameViewArea::positionAt(QPoint viewportPoint) const {
    const QSize size = viewSize();
    const QPoint v = viewPixelAt(viewportPoint);
    if (v.x() < 0 || v.y() < 0 || v.x() >= size.width() || v.y() >= size.height()) return std::nullopt;
    return QPoint(static_cast<int>(positionOfViewX(v.x())), v.y());
}

QPoint FrameViewArea::viewportPointOf(QPoint v) const {
    return {v.x() * zoom_ - horizontalScrollBar()->value(), v.y() * zoom_ - verticalScrollBar()->value()};
}

QRectF FrameViewArea::positionsToView(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) const {
    const hueloft::ModeStep step = hueloft::StepOf(mode_);
    const double scale = double(step.viewPixels) / step.words;
    return QRectF(x * scale, double(y), w * scale, double(h));
}

std::int64_t FrameViewArea::positionOfViewX(std::int64_t vx) const {
    const hueloft::ModeStep step = hueloft::StepOf(mode_);
    return vx / step.viewPixels * step.words;
}

QRectF FrameViewArea::regionOverlay() const {
    const hueloft::ViewRegion& r = settings_.region;
    // Mode 24 cuts whole groups of three positions only.
    const std::int64_t w = mode_ == ViewMode::Packed24 ? r.w / 3 * 3 : r.w;
    if (w <= 0 || r.h <= 0) return {};
    return positionsToView(r.x, r.y, w, r.h);
}

QRectF FrameViewArea::paletteOverlay() const {
    const std::int64_t entries = mode_ == ViewMode::Index4 ? 16 : 256;
    return positionsToView(settings_.palette.x, settings_.palette.y, entries, 1);
}

QRect FrameViewArea::movedRegion() const {
    const hueloft::ViewRegion& r = settings_.region;
    const std::int64_t w = mode_ == ViewMode::Packed24 ? r.w / 3 * 3 : r.w;
    return QRect(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(w), static_cast<int>(r.h));
}

QPoint FrameViewArea::moveTarget() const {
    // Whole units of the mode: the words keep their place in their groups.
    const hueloft::ModeStep step = hueloft::StepOf(mode_);
    auto unit = [&](int vx) { return vx >= 0 ? vx / step.viewPixels : -((-vx + step.viewPixels - 1) / step.viewPixels); };
    const int dx = (unit(selectTo_.x()) - unit(selectFrom_.x())) * step.words;
    const QRect r = movedRegion();
    return {r.x() + dx, r.y() + selectTo_.y() - selectFrom_.y()};
}

QRect FrameViewArea::selectionRect() const {
    const hueloft::ModeStep step = hueloft::StepOf(mode_);
    const std::int64_t u0 = selectFrom_.x() / step.viewPixels, u1 = selectTo_.x() / step.viewPixels;
    std::int64_t w = (std::abs(u1 - u0) + 1) * step.words;
    // Use Palette makes an odd W even (one more word at the right). Where a
    // word is a unit, widen the selection the same way so the get cuts
    // exactly what is shown; in mode 24 the extra word makes no whole group,
    // so the odd width stays and the get still cuts the groups shown.
    if (settings_.usePalette && w % 2 != 0 && step.words == 1) ++w;
    const int y = std::min(selectFrom_.y(), selectTo_.y());
    return QRect(static_cast<int>(std::min(u0, u1) * step.words), y, static_cast<int>(w),
                 std::abs(selectTo_.y() - selectFrom_.y()) + 1);
}

void FrameViewArea::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QRect port = viewport()->rect();
    hueloft::FrameView v = view();
    v.markTransparent(transparency_);
    const int hs = horizontalScrollBar()->value(), vs = verticalScrollBar()->value();
    // Visible view pixels, partly visible ones at the edges included.
    const int vx0 = hs / zoom_, vy0 = vs / zoom_;
    const int vx1 = static_cast<int>(std::min<std::int64_t>(v.width(), (hs + port.width() + zoom_ - 1) / zoom_));
    const int vy1 = static_cast<int>(std::min<std::int64_t>(v.height(), (vs + port.height() + zoom_ - 1) / zoom_));
    const QRect visible(vx0, vy0, std::max(0, vx1 - vx0), std::max(0, vy1 - vy0));
    const QRect target(vx0 * zoom_ - hs, vy0 * zoom_ - vs, visible.width() * zoom_, visible.height() * zoom_);

    // Background beyond the view's right and bottom edges.
    painter.fillRect(port, palette().color(QPalette::Dark));
    if (!visible.isEmpty()) {
        const RenderKey key{images_.mainPicture.revision(),
                            images_.statePicture.revision(),
                            mode_,
                            settings_.usePalette,
                            settings_.palette.x,
                            settings_.palette.y,
                            visible,
                            transparency_};
        if (!haveRendered_ || !(key == renderedKey_)) {
            const QImage::Format format = transparency_ ? QImage::Format_ARGB32 : QImage::Format_RGB32;
            if (rendered_.size() != visible.size() || rendered_.format() != format)
                rendered_ = QImage(visible.size(), format);
            v.render(vx0, vy0, visible.width(), visible.height(), reinterpret_cast<std::uint32_t*>(rendered_.bits()),
                     rendered_.bytesPerLine() / 4);
            renderedKey_ = key;
            haveRendered_ = true;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (transparency_) {
            // Squares of the screen, not of the view: they stay put at every zoom.
            QImage checker(16, 16, QImage::Format_RGB32);
            checker.fill(QColor(204, 204, 204));
            QPainter squares(&checker);
            squares.fillRect(0, 0, 8, 8, QColor(153, 153, 153));
            squares.fillRect(8, 8, 8, 8, QColor(153, 153, 153));
            squares.end();
            painter.setBrushOrigin(-hs, -vs);
            painter.fillRect(target, QBrush(checker));
        }
        painter.drawImage(target, rendered_);
        drawGrid(painter, visible);
    }

    auto toPort = [&](const QRectF& r) {
        return QRectF(r.x() * zoom_ - hs, r.y() * zoom_ - vs, r.width() * zoom_, r.height() * zoom_);
    };
    drawDrawn(painter, port);
    const QRectF paletteLine = paletteOverlay();
    if (!paletteLine.isEmpty()) Outline(painter, toPort(paletteLine), kPaletteColour, port);
    const QRectF region = regionOverlay();
    if (!region.isEmpty()) Outline(painter, toPort(region), kRegionColour, port);
    if (selecting_) {
        const QRect s = selectionRect();
        Outline(painter, toPort(positionsToView(s.x(), s.y(), s.width(), s.height())), kSelectionColour, port);
    }
    if (moving_) {
        const QRect r = movedRegion();
        const QPoint to = moveTarget();
        Outline(painter, toPort(positionsToView(to.x(), to.y(), r.width(), r.height())), kSelectionColour, port);
    }
}

void FrameViewArea::drawGrid(QPainter& painter, const QRect& visible) const {
    int every = 0;
    switch (grid_) {
        case Grid::None: return;
        case Grid::Every8: every = 8; break;
        case Grid::Every16: every = 16; break;
        case Grid::Every32: every = 32; break;
        case Grid::Every64: every = 64; break;
        case Grid::Words:
            if (zoom_ < 4) return;  // denser than that it hides the pixels
            every = hueloft::StepOf(mode_).viewPixels;
            break;
    }
    if (every * zoom_ < 4) return;
    const int hs = horizontalScrollBar()->value(), vs = verticalScrollBar()->value();
    painter.setPen(QPen(QColor(128, 128, 128, 140), 1));
    const int rows = grid_ == Grid::Words ? 1 : every;
    const int left = visible.left() * zoom_ - hs, right = (visible.right() + 1) * zoom_ - hs;
    const int top = visible.top() * zoom_ - vs, bottom = (visible.bottom() + 1) * zoom_ - vs;
    for (int x = (visible.left() + every - 1) / every * every; x <= visible.right() + 1; x += every)
        painter.drawLine(x * zoom_ - hs, top, x * zoom_ - hs, bottom);
    for (int y = (visible.top() + rows - 1) / rows * rows; y <= visible.bottom() + 1; y += rows)
        painter.drawLine(left, y * zoom_ - vs, right, y * zoom_ - vs);
}

void FrameViewArea::drawDrawn(QPainter& painter, const QRect& port) const {
    if (!drawn_) return;
    // The frames `render --drawn` draws: thinner than the dashed outlines of
    // the fields, which stay on top.
    const int hs = horizontalScrollBar()->value(), vs = verticalScrollBar()->value();
    painter.setBrush(Qt::NoBrush);
    for (const hueloft::DrawnMark& mark : hueloft::DrawnMarks(*drawn_, mode_)) {
        const hueloft::PixelRect r = hueloft::ZoomedRect(mark, zoom_, hs, vs);
        const QRect inner(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w), static_cast<int>(r.h));
        if (!inner.adjusted(-2, -2, 2, 2).intersects(port)) continue;
        painter.setPen(QPen(QColor::fromRgb(hueloft::kDrawnDark), 1));
        painter.drawRect(inner.adjusted(-2, -2, 1, 1));
        painter.setPen(QPen(QColor::fromRgb(mark.rgb), 1));
        painter.drawRect(inner.adjusted(-1, -1, 0, 0));
    }
}

void FrameViewArea::mousePressEvent(QMouseEvent* event) {
    // A click gives the view the keyboard, whichever control had it before.
    setFocus(Qt::MouseFocusReason);
    const QSize size = viewSize();
    const QPoint v = viewPixelAt(event->position().toPoint());
    const bool inside = v.x() >= 0 && v.y() >= 0 && v.x() < size.width() && v.y() < size.height();
    const bool onRegion = regionOverlay().contains(QPointF(v.x() + 0.5, v.y() + 0.5));
    if (event->button() == Qt::LeftButton && inside && onRegion && (event->modifiers() & Qt::ShiftModifier)) {
        // Shift + drag on the region takes its words elsewhere.
        moving_ = true;
        dragged_ = false;
        selectFrom_ = selectTo_ = v;
        pointer_ = event->position().toPoint();
        viewport()->update();
    } else if (event->button() == Qt::LeftButton && inside) {
        selecting_ = true;
        dragged_ = false;
        selectFrom_ = selectTo_ = v;
        pointer_ = event->position().toPoint();
        viewport()->update();
    } else if (event->button() == Qt::RightButton && inside) {
        emit positionPicked(positionOfViewX(v.x()), v.y());
    } else if (event->button() == Qt::RightButton) {
        emit besidePictureMenuAsked(event->position().toPoint());
    }
}

void FrameViewArea::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    pointer_ = at;
    if (selecting_ || moving_) {
        followPointer(at);
        // Past an edge the view scrolls on its own, as long as the pointer
        // stays out there.
        if (viewport()->rect().contains(at))
            autoScroll_.stop();
        else if (!autoScroll_.isActive())
            autoScroll_.start();
    }
    refreshDescription();
}

void FrameViewArea::followPointer(QPoint viewportPoint) {
    const QSize size = viewSize();
    const QPoint v = viewPixelAt(viewportPoint);
    if (moving_) {
        // The words may go partly past an edge: what lands outside is dropped.
        selectTo_ = v;
        dragged_ = dragged_ || moveTarget() != movedRegion().topLeft();
        viewport()->update();
        return;
    }
    selectTo_ = QPoint(std::clamp(v.x(), 0, size.width() - 1), std::clamp(v.y(), 0, size.height() - 1));
    const int unitPixels = hueloft::StepOf(mode_).viewPixels;
    if (selectTo_.x() / unitPixels != selectFrom_.x() / unitPixels || selectTo_.y() != selectFrom_.y())
        dragged_ = true;
    viewport()->update();
}

void FrameViewArea::autoScroll() {
    if ((!selecting_ && !moving_) || !pointer_) {
        autoScroll_.stop();
        return;
    }
    // Faster the further out the pointer is, never more than half a page.
    const QRect port = viewport()->rect();
    auto speed = [this](int beyond, int page) {
        if (beyond == 0) return 0;
        const int step = std::min(std::max(std::abs(beyond), zoom_), std::max(1, page / 2));
        return beyond < 0 ? -step : step;
    };
    const QPoint at = *pointer_;
    const int bx = at.x() < port.left() ? at.x() - port.left() : at.x() > port.right() ? at.x() - port.right() : 0;
    const int by = at.y() < port.top() ? at.y() - port.top() : at.y() > port.bottom() ? at.y() - port.bottom() : 0;
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setValue(h->value() + speed(bx, port.width()));
    v->setValue(v->value() + speed(by, port.height()));
}

void FrameViewArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && moving_) {
        const QRect r = movedRegion();
        const QPoint to = moveTarget();
        cancelSelection();
        if (to != r.topLeft()) emit regionMoved(r.x(), r.y(), r.width(), r.height(), to.x(), to.y());
        return;
    }
    if (event->button() != Qt::LeftButton || !selecting_) return;
    const bool dragged = dragged_;
    const QRect s = selectionRect();
    const QPoint from = selectFrom_;
    cancelSelection();
    // A plain click gives the view the keyboard, and may pick what the frame drew there.
    if (dragged) {
        emit regionSelected(s.x(), s.y(), s.width(), s.height());
    } else {
        emit clicked(positionOfViewX(from.x()), from.y(), event->position().toPoint());
    }
}

void FrameViewArea::cancelSelection() {
    selecting_ = false;
    moving_ = false;
    dragged_ = false;
    autoScroll_.stop();
    viewport()->update();
    refreshDescription();
}

bool FrameViewArea::viewportEvent(QEvent* event) {
    // The words stay once the pointer leaves, to be read (or their tooltip).
    if (event->type() == QEvent::Leave && !selecting_ && !moving_) pointer_.reset();
    return QAbstractScrollArea::viewportEvent(event);
}

void FrameViewArea::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    const int delta = event->angleDelta().y();
    if (delta != 0) setZoom(NextZoom(zoom_, delta > 0 ? 1 : -1), event->position().toPoint());
    event->accept();
}

void FrameViewArea::refreshDescription() {
    if (moving_) {
        const QRect r = movedRegion();
        const QPoint to = moveTarget();
        emit described(QStringLiteral("Move %1 x %2 words from %3, %4 to %5, %6   (Escape cancels)")
                           .arg(r.width())
                           .arg(r.height())
                           .arg(r.x())
                           .arg(r.y())
                           .arg(to.x())
                           .arg(to.y()));
    } else if (selecting_)
        emit described(describeSelection());
    else if (pointer_) {
        const bool over = viewport()->rect().contains(*pointer_);
        emit described(over ? describe(*pointer_) : QString());
        emit drawnDescribed(over ? describeDrawn(*pointer_) : QString());
    }
}

QString FrameViewArea::describeSelection() const {
    const QRect s = selectionRect();
    return QStringLiteral("Selection %1, %2   %3 x %4 words   %5 x %4 pixels")
        .arg(s.x())
        .arg(s.y())
        .arg(s.width())
        .arg(s.height())
        .arg(hueloft::ViewWidthOf(mode_, s.width()));
}

QString FrameViewArea::describe(QPoint viewportPoint) const {
    const QSize size = viewSize();
    const QPoint v = viewPixelAt(viewportPoint);
    if (v.x() < 0 || v.y() < 0 || v.x() >= size.width() || v.y() >= size.height()) return QString();
    const std::int64_t x = positionOfViewX(v.x()), y = v.y();
    auto wordAt = [&](std::int64_t px) {
        return hueloft::ColorToWord(images_.mainPicture.pixel(px, y), images_.statePicture.pixel(px, y));
    };
    const hueloft::PixelWord word = wordAt(x);
    auto hex = [](unsigned value) { return QStringLiteral("$%1").arg(value, 4, 16, QLatin1Char('0')).toUpper(); };
    // What matters most comes first, so that a narrow line cuts only the
    // rest: the position, the index or colour, the word; a TIM's name last.
    QString text = QStringLiteral("Position %1, %2   View %3, %4   ").arg(x).arg(y).arg(v.x()).arg(v.y());
    if (mode_ == ViewMode::Packed24) {
        // The colour drawn at this view pixel, made of bytes of the three words.
        std::uint32_t argb = 0;
        view().render(v.x(), v.y(), 1, 1, &argb, 1);
        text += QStringLiteral("Colour R %1 G %2 B %3   Words %4 %5 %6")
                    .arg((argb >> 16) & 0xFF)
                    .arg((argb >> 8) & 0xFF)
                    .arg(argb & 0xFF)
                    .arg(hex(word), hex(wordAt(x + 1)), hex(wordAt(x + 2)));
    } else {
        if (mode_ == ViewMode::Index8)
            text += QStringLiteral("Index %1   ").arg(v.x() % 2 ? hueloft::HighByte(word) : hueloft::LowByte(word));
        if (mode_ == ViewMode::Index4) text += QStringLiteral("Index %1   ").arg((word >> (4 * (v.x() % 4))) & 15);
        text += QStringLiteral("Word %1   R %2 G %3 B %4   State %5")
                    .arg(hex(word))
                    .arg(word & 31)
                    .arg((word >> 5) & 31)
                    .arg((word >> 10) & 31)
                    .arg(word >> 15);
    }
    if (note_) {
        const QString note = note_(x, y);
        if (!note.isEmpty()) text += QStringLiteral("   ") + note;
    }
    return text;
}

QString FrameViewArea::describeDrawn(QPoint viewportPoint) const {
    if (!drawn_) return QString();
    const std::optional<QPoint> at = positionAt(viewportPoint);
    return at ? QString::fromStdString(drawn_->describeAt(at->x(), at->y())) : QString();
}
