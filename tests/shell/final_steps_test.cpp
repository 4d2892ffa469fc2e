// "Final Steps" in the real window: the commands shown for the open database, and "Run these steps" taking
// a repaired file through the engine's gfix and gbak into a new file the engine validates.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <filesystem>

#include "repair/final_steps.h"
#include "repair/final_steps_texts.h"
#include "shell/final_steps_texts.h"
#include "shell/main_window.h"
#include "support/test_support.h"
#include "window_fixture.h"

using namespace korvandel;
using namespace korvandel::shell;
using korvandel::shell::testing::Fixture;
using korvandel::shell::testing::IsqlOnCopy;
using korvandel::shell::testing::ModalAnswerer;

namespace {

namespace fs = std::filesystem;
// Byte size of one page in the fixture: the second page starts at offset kPage and is kPage bytes
// long, so this one value gives both where the zeroing starts and how far it goes.
constexpr std::size_t kPage = 4096;

// Runs the engine's full validation through RunEngineToolOnCopy and joins stdout and stderr, so a
// caller can look for the validation summary whichever stream the tool wrote it to.
QString Validation(const std::string& db) {
    const auto r = test::RunEngineToolOnCopy("gfix", {"-v", "-full"}, {db});
    return QString::fromStdString(r.out + r.err);
}

}  // namespace

class FinalStepsTest : public QObject {
    Q_OBJECT
private slots:
    void commandsNameTheOpenFileAndPlaceholdersWithoutOne();
    void runTurnsARepairedFileIntoANewOneWithEveryRow();
};

// Opens the Final Steps dialog twice, once with no database and once with a path that has a blank,
// and compares what each dialog shows.
void FinalStepsTest::commandsNameTheOpenFileAndPlaceholdersWithoutOne() {
    Fixture f;
    ModalAnswerer answers;
    MainWindow window(f.setup);
    const std::string db = f.dir.Copy(test::EngineFixture("repair.fdb"), "my base.fdb");
    QStringList texts;
    QList<bool> runEnabled;
    const auto look = [&](QWidget* modal) {
        texts << modal->findChild<QPlainTextEdit*>("memoFinalSteps")->toPlainText();
        runEnabled << modal->findChild<QPushButton*>("btRun")->isEnabled();
        QVERIFY(modal->findChild<QLabel*>("laAttention")->text().startsWith("Attention! If you have failed"));
        modal->findChild<QPushButton*>("btClose")->click();
    };
    // One handler for each dialog, used in order: the first for the trigger with nothing open, the
    // second for the trigger after OpenFile.
    answers.handlers = {look, look};
    window.WindowActions().finalSteps->trigger();
    QVERIFY(window.OpenFile(db));
    window.WindowActions().finalSteps->trigger();
    QCOMPARE(texts.size(), 2);
    // Run stays disabled until a database is open, because until then the commands only hold the
    // placeholder.
    QCOMPARE(runEnabled, (QList<bool>{false, true}));
    for (const QString& shown : texts) {
        QVERIFY(shown.startsWith("FINAL STEPS\n\n"));
        // Both texts are plain commands: no executable suffix, no password option and no drive
        // prefix.
        QVERIFY(!shown.contains(".exe") && !shown.contains("-password") && !shown.contains("Disk:"));
        QVERIFY(shown.contains("close it first"));
    }
    // The open file's own path, quoted for a shell where it has a blank; the restore goes into a new file.
    const std::string restored = f.dir.File("my base-restored.fdb");
    const std::string backup = f.dir.File("my base-restored.fbk");
    const QString open = texts[1];
    // Each command must fill a whole line, bounded by newlines on both sides, so a command that
    // only shows up inside a longer line does not pass.
    for (const std::string& line : {"gfix -v -full '" + db + "'", "gfix -mend -ig '" + db + "'",
                                    "gbak -b -g -ig '" + db + "' '" + backup + "'", "gbak -c '" + backup + "' '" + restored + "'",
                                    "gfix -v -full '" + restored + "'"}) {
        QVERIFY2(open.contains("\n" + QString::fromStdString(line) + "\n"), line.c_str());
    }
    // With no file open, the placeholder text takes the place of the database path.
    QVERIFY(texts[0].contains(QString("gfix -v -full ") + text::kFinalStepsPlaceholder));
}

void FinalStepsTest::runTurnsARepairedFileIntoANewOneWithEveryRow() {
    Fixture f;
    ModalAnswerer answers;
    MainWindow window(f.setup);
    // An engine-made database with its page inventory page zeroed, repaired with Direct Fix.
    test::Bytes bytes = test::ReadFileBytes(test::EngineFixture("repair.fdb"));
    // Checks that the first byte at this offset is 2 before zeroing, so a different fixture layout
    // fails here instead of the test damaging the wrong page.
    QCOMPARE(int(bytes[kPage]), 2);
    std::fill_n(bytes.begin() + kPage, kPage, 0);
    const std::string db = f.dir.Write("zeroed.fdb", bytes);
    QVERIFY(window.OpenFile(db));
    // These two answers go to Direct Fix: its question, then its report.
    answers.buttons = {"Yes", "OK"};
    window.WindowActions().directFix->trigger();
    // Direct Fix must change the bytes on disk and leave the session open, because Final Steps
    // works on the open file.
    QVERIFY(test::ReadFileBytes(db) != bytes);
    QVERIFY(window.Session().IsOpen());

    const std::string restored = f.dir.File("new.fdb");
    QString report;
    answers.boxes.clear();
    // The first dialog is Final Steps itself: it names the new file and presses Run. The second is
    // the report, which is read and then closed.
    answers.handlers.push_back([&](QWidget* modal) {
        QCOMPARE(modal->objectName(), QString("TfmFinalSteps"));
        modal->findChild<QLineEdit*>("edNewFile")->setText(QString::fromStdString(restored));
        modal->findChild<QPushButton*>("btRun")->click();
    });
    answers.handlers.push_back([&](QWidget* modal) {
        report = modal->findChild<QPlainTextEdit*>()->toPlainText();
        modal->close();
    });
    // Run them; keep the new file beside the damaged one.
    answers.buttons = {"Yes", "No"};
    window.WindowActions().finalSteps->trigger();
    // Four boxes in all: the mend question is box 1 and the note about the new file is box 3. The
    // report is printed if the count is wrong.
    QVERIFY2(answers.boxes.size() == 4, qPrintable(report));
    QCOMPARE(answers.boxes[1].text, QString::fromStdString(msg::FinalStepsMendQuestion(db, restored)).replace("\r\n", "\n"));
    // Each of the five steps shows up numbered and ends in ": ok", and the report ends with the
    // restored-file message.
    for (int step = 1; step <= 5; ++step) QVERIFY2(report.contains(QString("%1) ").arg(step)), qPrintable(report));
    QCOMPARE(report.count(": ok\n"), 5);
    QVERIFY(report.endsWith(QString::fromStdString(msg::FinalStepsRestored(restored, true))));
    QVERIFY(answers.boxes[3].text.startsWith("The new database \"" + QString::fromStdString(restored) + "\" stays beside"));

    // The engine as the judge: the new file validates and holds every row; the damaged file keeps its name
    // and is open again.
    QVERIFY(fs::exists(restored));
    QVERIFY(!Validation(restored).contains("Summary of validation errors"));
    // Rows are counted with isql on a copy, so the new file is not changed by the check.
    QCOMPARE(IsqlOnCopy(f, restored, "SELECT COUNT(*) FROM T;"), QString("5000"));
    QCOMPARE(IsqlOnCopy(f, restored, "SELECT COUNT(*) FROM BIG;"), QString("3600"));
    QVERIFY(window.Session().IsOpen());
    // No ".damaged" file exists, so the damaged file was not renamed.
    QVERIFY(!fs::exists(db + ".damaged"));
    QVERIFY(window.LogView() != nullptr);
    // Step 5 passing is written to the log file as well as the report.
    QVERIFY(test::ReadFileText(f.setup.logFile).find("Final step 5) passed") != std::string::npos);
}

KORVANDEL_SHELL_TEST_MAIN(FinalStepsTest)
#include "final_steps_test.moc"
