/*
 * Checks SpinArrows, a pair of arrow buttons bound to a QLineEdit that steps the number written in
 * it between a lowest and a highest value. Each test builds the field and the arrows on a stack
 * parent, which owns the field. It then drives them by arrow clicks, keys in the field or typing,
 * and reads back both the field's text and the arrows' position.
 */
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "spin_arrows.h"

class SpinArrowsTest : public QObject {
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void typingIsFree();
    void arrowsSplitTheirBox();
};

void SpinArrowsTest::steps_data() {
    QTest::addColumn<int>("lowest");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("action");  // "up", "down": arrows; "Up", "Down": keys in the field
    QTest::addColumn<QString>("expected");

    QTest::newRow("arrow up") << 0 << "41" << "up" << "42";
    QTest::newRow("arrow down") << 0 << "41" << "down" << "40";
    QTest::newRow("key up") << 0 << "41" << "Up" << "42";
    QTest::newRow("key down") << 0 << "41" << "Down" << "40";
    QTest::newRow("no wrap at the bottom") << 0 << "0" << "down" << "0";
    QTest::newRow("no wrap at the bottom of 1") << 1 << "1" << "Down" << "1";
    QTest::newRow("no wrap at the top") << 0 << "8192" << "up" << "8192";
    // Text outside the range is first brought inside it, then stepped: 9000 becomes 8192, so up
    // stays there and down gives 8191; -5 becomes 1, so up gives 2.
    QTest::newRow("typed beyond the top, up") << 1 << "9000" << "up" << "8192";
    QTest::newRow("typed beyond the top, down") << 1 << "9000" << "Down" << "8191";
    QTest::newRow("typed below the bottom, up") << 1 << "-5" << "up" << "2";
    QTest::newRow("plain decimal") << 0 << "4999" << "up" << "5000";
    // $10 is taken as hexadecimal 16, so one step up writes 17 in decimal.
    QTest::newRow("hex is read as a number") << 0 << "$10" << "up" << "17";
    // Text that holds no number steps from the arrows' own position, the 7 given to the
    // constructor, so up gives 8.
    QTest::newRow("no number: from the last position") << 0 << "abc" << "up" << "8";
}

void SpinArrowsTest::steps() {
    QFETCH(int, lowest);
    QFETCH(QString, text);
    QFETCH(QString, action);
    QFETCH(QString, expected);

    QWidget parent;
    auto* field = new QLineEdit(&parent);
    // The arguments after the field are the lowest value, the highest (8192) and the starting
    // position.
    SpinArrows arrows(field, lowest, 8192, 7, &parent);
    field->setText(text);
    if (action == "up") arrows.upArrow()->click();
    if (action == "down") arrows.downArrow()->click();
    if (action == "Up") QTest::keyClick(field, Qt::Key_Up);
    if (action == "Down") QTest::keyClick(field, Qt::Key_Down);
    QCOMPARE(field->text(), expected);
    QCOMPARE(arrows.position(), expected.toInt());
}

void SpinArrowsTest::typingIsFree() {
    QWidget parent;
    auto* field = new QLineEdit(&parent);
    SpinArrows arrows(field, 1, 8192, 1, &parent);
    QTest::keyClicks(field, "9000");
    QCOMPARE(field->text(), QStringLiteral("9000"));
    QTest::keyClicks(field, "x");
    QCOMPARE(field->text(), QStringLiteral("9000x"));
    QCOMPARE(arrows.position(), 1);  // typing never moves the arrows
}

void SpinArrowsTest::arrowsSplitTheirBox() {
    QWidget parent;
    auto* field = new QLineEdit(&parent);
    SpinArrows arrows(field, 0, 8192, 0, &parent);
    // A 24 x 24 box: each arrow should take half its height, 12 pixels, with the up arrow on top.
    arrows.setGeometry(145, 24, 24, 24);
    parent.show();  // a hidden widget gets its resize only when shown
    QCOMPARE(arrows.upArrow()->geometry(), QRect(0, 0, 24, 12));
    QCOMPARE(arrows.downArrow()->geometry(), QRect(0, 12, 24, 12));
    QCOMPARE(arrows.upArrow()->arrowType(), Qt::UpArrow);
    QCOMPARE(arrows.downArrow()->arrowType(), Qt::DownArrow);
    QCOMPARE(arrows.focusPolicy(), Qt::NoFocus);
    QCOMPARE(arrows.upArrow()->focusPolicy(), Qt::NoFocus);
    QVERIFY(arrows.upArrow()->toolTip().isEmpty());
}

QTEST_MAIN(SpinArrowsTest)
#include "spin_arrows_test.moc"
