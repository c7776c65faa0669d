// The questions of "Write back…": where to, and for a patch its file and
// description; every step can cancel, and nothing here writes.

#include <QFileDialog>
#include <QLayout>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "write_back_questions.h"
#include "window_fixture.h"

namespace {

// The scripted prompter, typing a description into the patch dialog before
// each answer.
class TypingPrompter final : public Prompter {
public:
    ScriptedPrompter script;
    std::deque<QString> descriptions;
    bool laidOut = false;

    std::optional<QString> chooseFile(QFileDialog& dialog) override {
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("patch_description"));
        // The field shows in the dialog, under its own rows.
        laidOut = field && dialog.layout() && dialog.layout()->indexOf(field) >= 0;
        if (field && !descriptions.empty()) {
            field->setText(descriptions.front());
            descriptions.pop_front();
        }
        return script.chooseFile(dialog);
    }
    void showError(QMessageBox& box) override { script.showError(box); }
    void showNotice(QMessageBox& box) override { script.showNotice(box); }
    bool confirm(QMessageBox& box) override { return script.confirm(box); }
    QString choose(QMessageBox& box) override { return script.choose(box); }
};

const QString kImage = QStringLiteral("Into the disc image");
const QString kPatch = QStringLiteral("Into a patch file\u2026");

}  // namespace

class WriteBackQuestionsTest : public QObject {
    Q_OBJECT

private slots:
    void eachStepCanCancel();
    void thePatchTakesAFileAndADescription();
};

void WriteBackQuestionsTest::eachStepCanCancel() {
    QTemporaryDir dir;
    const QString disc = dir.filePath("game.cue");
    const struct {
        QStringList chosen;
        std::deque<std::optional<QString>> answers;
        bool asked;  // the patch dialog opened
    } cases[] = {
        {{"Cancel"}, {}, false},
        {{QString()}, {}, false},  // the box closed without a button
        {{kPatch}, {std::nullopt}, true},
    };
    for (const auto& c : cases) {
        TypingPrompter prompter;
        prompter.script.chosen = {c.chosen.begin(), c.chosen.end()};
        prompter.script.answers = c.answers;
        QVERIFY(!AskWhereToWriteBack(prompter, nullptr, "the 4 x 2 words at 8, 3", "DATA/TEX.BIN + 0x00000010 of game.cue",
                                     disc));
        QCOMPARE(prompter.script.choices,
                 QStringList{"Write the 4 x 2 words at 8, 3 back at DATA/TEX.BIN + 0x00000010 of game.cue?"});
        QCOMPARE(prompter.script.visits.size(), std::size_t(c.asked ? 1 : 0));
    }
    TypingPrompter prompter;
    prompter.script.chosen = {kImage};
    const auto image = AskWhereToWriteBack(prompter, nullptr, "w", "p", disc);
    QVERIFY(image);
    QVERIFY(image->ppf.empty());
}

void WriteBackQuestionsTest::thePatchTakesAFileAndADescription() {
    QTemporaryDir dir;
    const QString disc = dir.filePath("game.cue");
    const QString patch = dir.filePath("fix.ppf");
    TypingPrompter prompter;
    // 26 two-byte letters are 52 bytes: asked again; 50 bytes are taken.
    prompter.script.chosen = {kPatch};
    prompter.script.answers = {patch, patch};
    prompter.descriptions = {QString(26, QChar(0xE9)), QString(50, 'x')};
    auto out = AskWhereToWriteBack(prompter, nullptr, "w", "p", disc);
    QVERIFY(out);
    QCOMPARE(out->ppf, Native(patch));
    QCOMPARE(out->description, std::string(50, 'x'));
    QVERIFY(prompter.laidOut);
    QVERIFY(out->undo);
    QCOMPARE(prompter.script.notices, QStringList{"The description takes at most 50 bytes, not 52"});
    QCOMPARE(prompter.script.visits.size(), std::size_t(2));
    QCOMPARE(prompter.script.visits[0].dialog, QStringLiteral("patch_dialog"));
    QCOMPARE(prompter.script.visits[0].filled, dir.filePath("game.ppf"));  // beside the disc, named for it
    QVERIFY(prompter.script.questions.isEmpty());

    // An existing file: no goes back to the dialog, yes takes it.
    QFile file(patch);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    for (const bool replace : {false, true}) {
        TypingPrompter again;
        again.script.chosen = {kPatch};
        again.script.answers = {patch};
        again.script.confirmations = {replace};
        out = AskWhereToWriteBack(again, nullptr, "w", "p", disc);
        QCOMPARE(bool(out), replace);
        QCOMPARE(again.script.questions, QStringList{patch + " exists already.\nReplace it?"});
        QCOMPARE(again.script.visits.size(), std::size_t(replace ? 1 : 2));
    }
}

QTEST_MAIN(WriteBackQuestionsTest)
#include "write_back_questions_test.moc"
