// Where the main window and the view window go when the view opens: beside,
// below, or with the main window moved, never one over the other's controls
// while the screen has room for both.

#include <QTest>

#include "view_placement.h"

class ViewPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void placedWithinTheScreen();
};

void ViewPlacementTest::placedWithinTheScreen() {
    const QRect main(205, 108, 567, 303);
    struct Case {
        QRect room, main, view;
    };
    const Case cases[] = {
        {{0, 0, 1280, 1024}, main, {780, 108, 500, 800}},  // beside, as wide as the room leaves
        {{0, 0, 1920, 1080}, main, {780, 108, 1100, 800}},
        {{0, 0, 1440, 900}, main, {780, 108, 660, 792}},
        // No room beside nor below: the main window goes up, the view below it.
        {{0, 0, 1024, 768}, {205, 0, 567, 303}, {205, 311, 819, 457}},
        {{0, 40, 1024, 728}, {205, 40, 567, 303}, {205, 351, 819, 417}},  // a panel above
        {{0, 0, 1366, 768}, main, {780, 108, 586, 660}},
        // Room below where it stands.
        {{0, 0, 1024, 1024}, main, {205, 419, 819, 605}},
        // Too small for both: the view over the main window's right part.
        {{0, 0, 800, 600}, main, {320, 108, 480, 492}},
        {{0, 0, 640, 400}, main, {160, 40, 480, 360}},  // lifted to keep its least height
    };
    for (const Case& c : cases) {
        const WindowPlaces places = PlaceWindows(main, c.room);
        QCOMPARE(places.main, c.main);
        QCOMPARE(places.view, c.view);
        QVERIFY(c.room.contains(places.view));
        if (places.main != main) QVERIFY(c.room.contains(places.main));  // moved only within the room
        // Placed again from where they went, they stay.
        QCOMPARE(PlaceWindows(places.main, c.room).view, places.view);
        if (c.room.width() >= 1024) QVERIFY(!places.main.intersects(places.view));
    }
}

QTEST_MAIN(ViewPlacementTest)
#include "view_placement_test.moc"
