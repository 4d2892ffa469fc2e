// The files of other engine versions, some of them really damaged, through the whole window as a user meets
// them: open (answering the version question where the header leaves it open), every relation shown on its
// first and last data page, close.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QtTest>

#include "shell/main_window.h"
#include "storage/messages.h"
#include "support/test_support.h"
#include "window_fixture.h"

using namespace korvandel;
using namespace korvandel::shell;

class RealFilesTest : public QObject {
    Q_OBJECT
private slots:
    void everyFileOpensShowsItsRelationsAndCloses_data();
    void everyFileOpensShowsItsRelationsAndCloses();
};

void RealFilesTest::everyFileOpensShowsItsRelationsAndCloses_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("version");  // what the status bar must name; the choice made when asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("relations");  // some of the relations the file is known to hold
    QTest::addColumn<bool>("rows");              // some relation holds records on its first or last data page

    struct Row {
        const char* file;
        const char* version;
        bool asked;
        QStringList relations;
        bool rows;
    };
    const Row rows[] = {
        {"bold-ods10_1-ORGCHART.GDB", "Firebird 1.5 (ODS 10.1)", false, {"BOLD_OBJECT", "EMPLOYMENT"}, true},
        {"fbjira-ods8_0-CORE-2908-TEST.GDB", "Interbase 4 (ODS 8.0)", false, {"DEPO_MAN", "PAPERS_HOLD"}, true},
        {"fbjira-ods10_0-CORE-4732-GOODS.fdb", "FB 1.0/IB 6.0 (ODS 10.0)", false, {"INVENTORY_AZS", "CARD_CLI"}, true},
        {"fbjira-ods10_1-CORE-3235-corrupted26-12.gdb", "Firebird 1.5 (ODS 10.1)", false, {"TEST_CMR", "LOGGER", "VOLUME_DESC"}, true},
        {"fbjira-ods9_1-CORE-1472-events.gdb", "FB 1.0/IB 6.0 (ODS 10.0)", true, {}, false},
        {"fdbdrv-ods11_0-fbtest20.fdb", "Firebird 2.0 (ODS 11.0)", false, {"COUNTRY", "EMPLOYEE", "SALES"}, true},
        {"fdbdrv-ods11_2-fbtest25.fdb", "Firebird 2.5 (ODS 11.2)", false, {"COUNTRY", "EMPLOYEE", "SALES"}, true},
        {"py3drv-ods12_0-fbtest30.fdb", "Firebird 3.0 (ODS 12.0)", false, {"AR", "EMPLOYEE", "T5"}, true},
        {"fbjira-ods12_0-CORE-5505-C5501-page183-corrupted.FDB", "Firebird 3.0 (ODS 12.0)", false, {"TEST"}, true},
        {"fbjira-ods12_2-DNET-816-test.fdb", "Firebird 3.0 (ODS 12.0)", true, {"IDENTITY_USER", "IDENTITY_ROLE"}, false},
        {"fbjira-ods13_0-CORE-6528-broken.fdb", "Firebird 4.0 (ODS 13.0)", false, {"COUNTRY", "EMPLOYEE"}, true},
        {"py3drv-ods13_1-fbtest50.fdb", "Firebird 5.0 (ODS 13.1)", false, {"COUNTRY", "EMPLOYEE", "SALES"}, true},
        {"skyline-ib13_2-EMPLOYEE.GDB", "Interbase 2009 (ODS 13.1)", true, {"COUNTRY", "EMPLOYEE", "SALES"}, true},
        {"rad104-ib15_0-EMPLOYEE.GDB", "Interbase XE/XE3 (ODS 15.0)", false, {"COUNTRY", "EMPLOYEE", "SALES"}, true},
        {"rad13-ib16_1-EMPLOYEE.GDB", "Interbase XE7 (ODS 16.0)", true, {"COUNTRY", "EMPLOYEE", "SALES"}, true},
        {"fieldlogger-ib17_0-EMBEDDEDIBLITE.IB", "Interbase 2017 (ODS 17.0)", false, {"LOG_ENTRIES", "PROJECTS"}, true},
        {"rizzato-ib19_0-employee.gdb", "Interbase 2020 (ODS 18.0)", true, {"COUNTRY", "EMPLOYEE", "SALES"}, true},
    };
    for (const Row& row : rows) {
        QTest::newRow(row.file) << QString(row.file) << QString(row.version) << row.asked << row.relations << row.rows;
    }
}

void RealFilesTest::everyFileOpensShowsItsRelationsAndCloses() {
    if (!test::RealFixturesPresent()) QSKIP("no real fixture folder beside the repository");
    QFETCH(QString, file);
    QFETCH(QString, version);
    QFETCH(bool, asked);
    QFETCH(QStringList, relations);
    QFETCH(bool, rows);

    testing::Fixture f;
    testing::ModalAnswerer answers;
    int versionQuestions = 0;
    QString offered, evidence;  // what the dialog preselected, and why
    // The version dialog: the user picks what the file really is.
    answers.handlers.push_back([&](QWidget* modal) {
        auto* combo = modal->findChild<QComboBox*>("choiceCombo");
        auto* ok = modal->findChild<QAbstractButton*>("okButton");
        if (modal->objectName() != "odsDialog" || !combo || !ok) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            return;
        }
        ++versionQuestions;
        offered = combo->currentText();
        if (auto* label = modal->findChild<QLabel*>("messageLabel")) evidence = label->text();
        combo->setCurrentIndex(combo->findText(version));
        ok->click();
    });
    MainWindow window(f.setup);
    window.resize(1366, 768);
    QVERIFY(window.OpenFile(test::RealFixture(file.toStdString())));
    QCOMPARE(versionQuestions, asked ? 1 : 0);
    if (asked) {
        // The file's pages were read for the version the header does not give, and that one is offered.
        QVERIFY2(evidence.contains("Detected from the file's own pages: " + offered + ": "), qPrintable(evidence));
        qInfo("%s: offered %s, the user takes %s", qPrintable(file), qPrintable(offered), qPrintable(version));
    }
    QVERIFY2(window.PanelText(0).contains(version), qPrintable(window.PanelText(0)));
    QVERIFY(window.windowTitle().contains(file));

    auto* grid = window.findChild<QTableView*>("dbgRelList");
    auto* preview = window.findChild<QTableView*>("dbgPreview");
    QVERIFY(grid && preview);
    QStringList listed;
    for (int r = 0; r < grid->model()->rowCount(); ++r) listed << grid->model()->index(r, 1).data().toString();
    for (const QString& name : relations) QVERIFY2(listed.contains(name), qPrintable(name + " not in " + listed.join(',')));

    // Every relation, on its first and its last data page: what can be read is shown, the rest is reported.
    int withRows = 0;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        grid->setCurrentIndex(grid->model()->index(r, 1));
        window.findChild<QAbstractButton*>("btLastPage")->click();
        if (preview->model()->rowCount() > 0) ++withRows;
        window.findChild<QAbstractButton*>("btFirstPage")->click();
        if (preview->model()->rowCount() > 0) ++withRows;
    }
    QCOMPARE(withRows > 0, rows);
    // Damage is logged, never put in the user's way: the version question is the only box, also for the
    // broken files.
    for (const auto& box : answers.boxes) {
        QVERIFY2(box.title == QString::fromUtf8(msg::kChooseOdsTitle), qPrintable(box.title + ": " + box.text));
    }

    window.CloseDatabase();
    QCOMPARE(window.PanelText(0), QString("ODS:NA"));
    QCOMPARE(grid->model()->rowCount(), 0);
}

KORVANDEL_SHELL_TEST_MAIN(RealFilesTest)
#include "real_files_test.moc"
