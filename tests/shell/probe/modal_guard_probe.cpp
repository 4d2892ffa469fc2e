// Test functions that go wrong on purpose around a modal window, one way each, run by modal_guard_test as
// a child program: each must fail quickly and name its window, and the run must go on to the end.
#include <QDialog>
#include <QtTest>

#include "../modal_testing.h"

using namespace korvandel::shell::testing;

namespace {

// A modal dialog with the given title, run until something ends it.
int RunDialog(const QString& title) {
    QDialog dialog;
    dialog.setWindowTitle(title);
    return dialog.exec();
}

}  // namespace

class ModalGuardProbe : public QObject {
    Q_OBJECT
private slots:
    void aCheckFailingInsideTheAnswer() {
        ModalAnswerer answers;
        answers.handlers.push_back([](QWidget* modal) { QVERIFY2(modal->windowTitle() == "Another title", "wrong window"); });
        RunDialog("Checked and failed");
        qInfo("probe: the failed check's window closed");
    }
    void anAnswerThatLeavesItsWindowOpen() {
        ModalAnswerer answers;
        answers.handlers.push_back([](QWidget*) {});
        RunDialog("Looked at only");
        qInfo("probe: the unanswered window closed");
    }
    void aButtonTheBoxDoesNotHave() {
        ModalAnswerer answers;
        answers.buttons.push_back("Maybe");
        QMessageBox::question(nullptr, "Two buttons only", "Yes or no?");
        qInfo("probe: the box without the button closed");
    }
    void aWindowNobodyAnswers() {
        RunDialog("Nobody answers me");
        qInfo("probe: the forgotten window closed");
    }
    void aLaterFunctionStillRuns() { QVERIFY(!QApplication::activeModalWidget()); }
};

KORVANDEL_SHELL_TEST_MAIN(ModalGuardProbe)
#include "modal_guard_probe.moc"
