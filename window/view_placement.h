#pragma once

#include <QRect>

// Where the main window's frame and the view window's frame go when the view
// opens, inside `room` (a screen's available area), so that neither covers
// the other. The view goes to the right of the main window (up to 1100 x 800,
// shrunk to the room there, at least 480 x 360), else below it (as wide as
// the room leaves from the main window's left); where neither has room, the
// main window moves up, then left, as far as needed. Only where even that
// cannot make room does the view cover the main window's right part.
struct WindowPlaces {
    QRect main;
    QRect view;
};
WindowPlaces PlaceWindows(const QRect& main, const QRect& room);
