#include <QTest>
class PairQuestionsTest : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};
QTEST_MAIN(PairQuestionsTest)
#include "pair_questions_test.moc"
