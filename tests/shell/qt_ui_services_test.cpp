// The desktop services on real controls: the progress arithmetic and its throttle, the status panel, the
// file-filter translation, and the boxes and windows the core opens through them.
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "modal_testing.h"
#include "common/messages.h"
#include "destination/messages.h"
#include "shell/qt_ui_services.h"
#include "shell/window_texts.h"

using namespace korvandel;
using namespace korvandel::shell;

namespace {

// Runs check on the next modal window once it is up, then closes it with the button whose text is given.
void WhenModal(std::function<void(QWidget*)> check, QString button) {
    // The check runs before any button is clicked, so it sees the window exactly as the code under
    // test left it, and only then is the window closed.
    testing::WhenModal([check = std::move(check), button](QWidget* modal) {
        check(modal);
        for (auto* b : modal->findChildren<QAbstractButton*>()) {
            // Access-key ampersands are stripped before comparing, so "&Yes" matches "Yes". The
            // first matching button is clicked and the search ends there.
            if (b->text().remove('&') == button) {
                b->click();
                return;
            }
        }
        // This is reached only when no button's text matched. The failure message carries
        // DescribeModal's account of the window, so the log names what was actually up.
        testing::FailTest("no button " + button + " in " + testing::DescribeModal(modal));
    });
}

}  // namespace

// Each slot builds its own QtUiServices and its own controls, so no progress, throttle or panel
// state carries from one slot to the next.
class QtUiServicesTest : public QObject {
    Q_OBJECT
private slots:
    void progressFollowsThePercentRule();
    void throttledProgressSkipsUpdatesWithinHalfASecond();
    void statusTextShowsInThePanel();
    void fileFiltersBecomeQtFilters();
    void questionIsTitledWithTheApplicationUnlessGiven();
    void scriptResultIsAReadOnlyUnwrappedText();
};

void QtUiServicesTest::progressFollowsThePercentRule() {
    QProgressBar bar;
    bar.setRange(0, 100);
    QtUiServices ui;
    ui.Attach(nullptr, &bar);
    struct Case {
        std::int64_t position, bound1, bound2;
        int percent;
    };
    // The bounds may come in either order. Traced: 50 in 0..200 gives 25, and the swapped bounds
    // give the same; 300 past 200 clamps to 100; 5 below 10 clamps to 0; equal bounds give 0; 1
    // and 2 of 3 give 33 and 67, so the result is rounded, not truncated.
    const Case cases[] = {
        {50, 0, 200, 25}, {50, 200, 0, 25}, {300, 0, 200, 100}, {5, 10, 20, 0},
        {7, 7, 7, 0},     {150, 100, 200, 50}, {-40, 0, 200, 0},  {1, 0, 3, 33}, {2, 0, 3, 67},
    };
    for (const Case& c : cases) {
        bar.setValue(55);  // something else first, so a percentage equal to the old value still shows it was set
        ui.SetProgress(c.position, c.bound1, c.bound2);
        QCOMPARE(bar.value(), c.percent);
    }
    // A nonzero percentage shows the strip, and ResetProgress sets it to 0 and hides it.
    ui.SetProgress(80, 0, 100);
    QVERIFY(!bar.isHidden());
    ui.ResetProgress();
    QCOMPARE(bar.value(), 0);
    // An empty strip takes no room: hidden until something is in progress.
    QVERIFY(bar.isHidden());
    // A zero percentage does not bring the hidden strip back.
    ui.SetProgress(0, 0, 100);
    QVERIFY(bar.isHidden());
}

void QtUiServicesTest::throttledProgressSkipsUpdatesWithinHalfASecond() {
    QProgressBar bar;
    bar.setRange(0, 100);
    QtUiServices ui;
    ui.Attach(nullptr, &bar);
    // The first throttled call always lands. The second, within half a second, is dropped, so the
    // bar keeps 10; after waiting 520 ms, just past the half second, 30 shows.
    ui.SetProgressThrottled(10, 0, 100);
    QCOMPARE(bar.value(), 10);
    ui.SetProgressThrottled(20, 0, 100);
    QCOMPARE(bar.value(), 10);
    QTest::qWait(520);
    ui.SetProgressThrottled(30, 0, 100);
    QCOMPARE(bar.value(), 30);
}

void QtUiServicesTest::statusTextShowsInThePanel() {
    QLabel panel;
    QtUiServices ui;
    ui.Attach(&panel, nullptr);
    QVERIFY(panel.isHidden());  // nothing to say yet
    // A CRLF line end is shown as a plain newline, and an empty text hides the panel again.
    ui.SetStatusText("Opening /data/a.fdb\r\n");
    QCOMPARE(panel.text(), QString("Opening /data/a.fdb\n"));
    QVERIFY(!panel.isHidden());
    ui.SetStatusText("");
    QVERIFY(panel.isHidden());
}

void QtUiServicesTest::fileFiltersBecomeQtFilters() {
    // An empty filter, and a caption with nothing after its bar, both yield an empty Qt filter
    // string.
    const std::pair<std::string, QString> cases[] = {
        {text::kOpenSingleFilter,
         "All known databases (*.gdb *.ib *.fdb *.delta);;InterBase 7.x (*.ib);;Firebird 1.5 (*.fdb);;"
         "InterBase 4.x-6.5 and Firebird 1.0 (*.gdb);;Delta files (*.delta);;All files (*)"},
        {msg::kDestinationFileFilter,
         "Known databases (*.fdb *.gdb *.ib);;Firebird database (*.fdb);;Interbase database (*.gdb *.ib);;All Files (*)"},
        {msg::kPointToIsqlFilter, "isql (isql-fb isql);;Executable files (*);;All files (*)"},
        {"", ""},
        {"Caption without patterns|", ""},
    };
    for (const auto& [filter, expected] : cases) QCOMPARE(QtFileFilter(filter), expected);
}

void QtUiServicesTest::questionIsTitledWithTheApplicationUnlessGiven() {
    QtUiServices ui;
    QString title, body;
    // The title is recorded for any modal, the text only for a QMessageBox; for other windows body
    // keeps its earlier value.
    const auto record = [&](QWidget* w) {
        title = w->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(w)) body = box->text();
    };
    // The handler must be armed before the call, because Question blocks until a button ends its
    // box. An empty title falls back to the application title, and the CRLF in the body becomes a
    // newline.
    WhenModal(record, "Yes");
    QVERIFY(ui.Question("Run it?\r\nNow", ""));
    QCOMPARE(title, QString(msg::kAppTitle));
    QCOMPARE(body, QString("Run it?\nNow"));

    WhenModal(record, "No");
    // Clicking No makes Question return false, and a title that is given is used unchanged.
    QVERIFY(!ui.Question("Drop table \"T\"?", "Database management"));
    QCOMPARE(title, QString("Database management"));

    // ErrorBox applies the same title fallback and is closed with its OK button.
    WhenModal(record, "OK");
    ui.ErrorBox("It broke", "");
    QCOMPARE(title, QString(msg::kAppTitle));
    QCOMPARE(body, QString("It broke"));
}

void QtUiServicesTest::scriptResultIsAReadOnlyUnwrappedText() {
    QtUiServices ui;
    QString title, shown;
    bool readOnly = false;
    QPlainTextEdit::LineWrapMode wrap = QPlainTextEdit::WidgetWidth;
    // readOnly starts false and wrap starts as WidgetWidth, so a handler that never ran, or a
    // QVERIFY that left the lambda early, fails the checks below.
    WhenModal(
        [&](QWidget* w) {
            title = w->windowTitle();
            auto* view = w->findChild<QPlainTextEdit*>();
            QVERIFY(view);
            shown = view->toPlainText();
            readOnly = view->isReadOnly();
            wrap = view->lineWrapMode();
        },
        "Ok");
    // The caption constant must produce the window title "Script Result". CRLFs become newlines,
    // and the leading spaces of the result column are kept.
    ui.ShowText(msg::kScriptResultCaption, "SQL> select 1 from rdb$database;\r\n           1\r\n");
    QCOMPARE(title, QString("Script Result"));
    QCOMPARE(shown, QString("SQL> select 1 from rdb$database;\n           1\n"));
    QVERIFY(readOnly);
    QCOMPARE(wrap, QPlainTextEdit::NoWrap);
}

KORVANDEL_SHELL_TEST_MAIN(QtUiServicesTest)
#include "qt_ui_services_test.moc"
