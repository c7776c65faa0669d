#include <QBoxLayout>
#include <QPushButton>
#include <QTest>

#include "fitting_row.h"

// A tool row as the view has them: a button, then a fitting row of three,
// then a stretch and a button at the right.
class FittingRowTest : public QObject {
    Q_OBJECT

private slots:
    void showsWhatFitsInOrderAndMovesNothing();
};

void FittingRowTest::showsWhatFitsInOrderAndMovesNothing() {
    auto build = [](QWidget& window, bool withRow, std::vector<QPushButton*>& fitted) {
        auto* layout = new QHBoxLayout(&window);
        auto* left = new QPushButton(QStringLiteral("Left"), &window);
        left->setObjectName(QStringLiteral("left"));
        layout->addWidget(left);
        if (withRow) {
            for (const char* name : {"First", "Second one", "Third"}) fitted.push_back(new QPushButton(QString::fromLatin1(name)));
            layout->addWidget(new FittingRow(&window, {fitted[0], fitted[1], fitted[2]}, 6, 6), 100);
        }
        layout->addStretch(1);
        auto* right = new QPushButton(QStringLiteral("Right"), &window);
        right->setObjectName(QStringLiteral("right"));
        layout->addWidget(right);
    };
    QWidget plain, fitting;
    std::vector<QPushButton*> none, fitted;
    build(plain, false, none);
    build(fitting, true, fitted);
    // The least width grows by the layout's spacing before the row only.
    QCOMPARE(fitting.minimumSizeHint().width(), plain.minimumSizeHint().width() + fitting.layout()->spacing());

    const int all = fitting.findChild<QPushButton*>(QStringLiteral("left"))->sizeHint().width() +
                    fitting.findChild<QPushButton*>(QStringLiteral("right"))->sizeHint().width() +
                    fitted[0]->sizeHint().width() + fitted[1]->sizeHint().width() + fitted[2]->sizeHint().width() + 100;
    const struct {
        int width;
        int shown;
    } cases[] = {{all, 3}, {all - fitted[2]->sizeHint().width() - 20, 2}, {fitting.minimumSizeHint().width(), 0}};
    for (const auto& c : cases) {
        for (QWidget* window : {&plain, &fitting}) {
            window->resize(c.width, 40);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }
        // The other controls stand where they stand without the row.
        for (const char* name : {"left", "right"})
            QCOMPARE(fitting.findChild<QPushButton*>(QString::fromLatin1(name))->geometry(),
                     plain.findChild<QPushButton*>(QString::fromLatin1(name))->geometry());
        int shown = 0;
        for (QPushButton* button : fitted) shown += button->isVisible() ? 1 : 0;
        QCOMPARE(shown, c.shown);
        // In order, each at its own width.
        for (int i = 0; i < c.shown; ++i) QCOMPARE(fitted[i]->width(), fitted[i]->sizeHint().width());
    }
}

QTEST_MAIN(FittingRowTest)
#include "fitting_row_test.moc"
