#include "view_placement.h"

#include <algorithm>
#include <optional>

namespace {

constexpr int kGap = 8, kWidest = 1100, kTallest = 800, kNarrowest = 480, kLowest = 360;

std::optional<QRect> Beside(const QRect& main, const QRect& room) {
    const int left = main.right() + 1 + kGap;
    const int width = std::min(kWidest, room.right() + 1 - left);
    // Level with the main window.
    const int top = std::max(main.top(), room.top()), height = std::min(kTallest, room.bottom() + 1 - top);
    if (width < kNarrowest || height < kLowest) return std::nullopt;
    return QRect(left, top, width, height);
}

std::optional<QRect> Below(const QRect& main, const QRect& room) {
    const int top = main.bottom() + 1 + kGap, height = std::min(kTallest, room.bottom() + 1 - top);
    int left = std::max(main.left(), room.left()), width = std::min(kWidest, room.right() + 1 - left);
    if (width < kNarrowest) {
        width = std::min(kNarrowest, room.width());
        left = room.right() + 1 - width;
    }
    if (height < kLowest) return std::nullopt;
    return QRect(left, top, width, height);
}

}  // namespace

WindowPlaces PlaceWindows(const QRect& main, const QRect& room) {
    // The main window where it stands, then lifted to the top of the room
    // (the view below it gains all the height), then moved to its left edge.
    QRect lifted = main, moved = main;
    lifted.moveTop(room.top());
    moved.moveLeft(room.left());
    for (const QRect& at : {main, lifted, moved}) {
        if (const std::optional<QRect> view = Beside(at, room)) return {at, *view};
        if (const std::optional<QRect> view = Below(at, room)) return {at, *view};
    }
    // A small screen: as far right as the view fits, over the main window's
    // right part, lifted to keep its least height.
    const int width = std::min(kNarrowest, room.width());
    int top = std::max(main.top(), room.top()), height = std::min(kTallest, room.bottom() + 1 - top);
    if (height < kLowest) {
        height = std::min(kLowest, room.height());
        top = room.bottom() + 1 - height;
    }
    return {main, QRect(room.right() + 1 - width, top, width, height)};
}
