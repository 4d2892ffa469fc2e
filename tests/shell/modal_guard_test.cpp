// The window tests' guard against modal windows left open: a probe program whose test functions go wrong
// around a modal window in every way seen so far must end quickly, fail exactly those functions with the
// window's name, and run the rest. A real file dialog that holds the keyboard focus still takes its file.
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

#include "modal_testing.h"
#include "support/test_support.h"

using namespace korvandel;
using namespace korvandel::shell::testing;

class ModalGuardTest : public QObject {
    Q_OBJECT
private slots:
    void everyStuckWindowFailsItsFunctionByName();
    void aFocusedFileDialogTakesTheChosenFile();
};

void ModalGuardTest::everyStuckWindowFailsItsFunctionByName() {
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KORVANDEL_MODAL_LIMIT_MS", "1500");
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    probe.start(KORVANDEL_MODAL_GUARD_PROBE, QStringList{});
    const bool ended = probe.waitForFinished(60000);
    const QString out = QString::fromLocal8Bit(probe.readAll());
    if (!ended) probe.kill();
    QVERIFY2(ended, qPrintable(out));
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 4);  // the number of failed functions

    // Each failure names its function and its window; the window closed and the function went on.
    const struct {
        const char* function;
        const char* window;
        const char* after;
    } cases[] = {
        {"aCheckFailingInsideTheAnswer", "wrong window", "the failed check's window closed"},
        {"anAnswerThatLeavesItsWindowOpen", "the answer left \"Looked at only\" (QDialog) open", "the unanswered window closed"},
        {"aButtonTheBoxDoesNotHave", "no button \"Maybe\" in \"Two buttons only\" (QMessageBox", "the box without the button closed"},
        {"aWindowNobodyAnswers", "\"Nobody answers me\" (QDialog) was left open for ", "the forgotten window closed"},
    };
    for (const auto& c : cases) {
        const QString fail = QString("FAIL!  : ModalGuardProbe::%1() ").arg(c.function);
        const qsizetype at = out.indexOf(fail);
        QVERIFY2(at >= 0, qPrintable(fail + "missing in\n" + out));
        QVERIFY2(out.mid(at, 400).contains(c.window), qPrintable(out.mid(at, 400)));
        QVERIFY2(out.contains(QString("probe: ") + c.after), c.after);
    }
    QVERIFY2(out.contains("closing \"Checked and failed\" (QDialog): its answer failed"), qPrintable(out));
    QVERIFY2(out.contains("PASS   : ModalGuardProbe::aLaterFunctionStillRuns()"), qPrintable(out));
    QVERIFY2(out.contains("Totals: 3 passed, 4 failed"), qPrintable(out));  // init, cleanup and the last one
}

void ModalGuardTest::aFocusedFileDialogTakesTheChosenFile() {
    test::TempDir dir;
    const QString file = QString::fromStdString(dir.Write("chosen.fdb", test::Bytes(4, 0)));
    QFileDialog dialog(nullptr, "Open", QString::fromStdString(dir.Path().string()));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The state in which the dialog's own selectFile leaves the name box as it is.
    auto* name = qobject_cast<QLineEdit*>(dialog.focusWidget());
    QVERIFY(name);
    QTRY_VERIFY(name->hasFocus());

    ChooseFileInDialog(&dialog, file);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.selectedFiles(), QStringList{file});
}

KORVANDEL_SHELL_TEST_MAIN(ModalGuardTest)
#include "modal_guard_test.moc"
