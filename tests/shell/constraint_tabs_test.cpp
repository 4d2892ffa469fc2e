// The destination's constraint tabs over a database made by the engine: their order and grids, the status
// bars' counters, the tool bar and pop-up actions with their messages, and the title-click sort that keeps
// the row.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QtTest>
#include <fstream>

#include "shell/constraint_tabs.h"
#include "shell/main_window.h"
#include "support/test_support.h"
#include "window_fixture.h"

using namespace korvandel;
using namespace korvandel::shell;
using korvandel::shell::testing::EmbeddedDialog;
using korvandel::shell::testing::Fixture;
using korvandel::shell::testing::ModalAnswerer;

namespace {

// Reads the display text of one column for each row, top to bottom, so a column can be compared
// with a literal list in the grid's current order.
QStringList GridColumn(const QTableView* grid, int column) {
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r) out << grid->model()->index(r, column).data().toString();
    return out;
}

// A destination with two foreign keys, a unique key, a check, NOT NULL columns, a trigger and no domain.
std::string MakeDestination(const Fixture& f) {
    const std::string db = f.dir.File("dest.fdb");
    // The script is written to a file and run by isql-fb in quiet batch mode. FK_B is declared
    // before FK_A, so the grid's order below is not simply the declaration order.
    std::ofstream(f.dir.File("make.sql"))
        << "CREATE DATABASE '" << db << "';\n"
        << "CREATE TABLE M (ID INTEGER NOT NULL PRIMARY KEY, CODE INTEGER NOT NULL UNIQUE);\n"
        << "CREATE TABLE D (ID INTEGER, M_ID INTEGER, M_CODE INTEGER, CONSTRAINT FK_B FOREIGN KEY (M_ID) REFERENCES M (ID),"
        << " CONSTRAINT FK_A FOREIGN KEY (M_CODE) REFERENCES M (CODE), CONSTRAINT CK_D CHECK (ID > 0));\n"
        << "SET TERM ^;\nCREATE TRIGGER TR_D FOR D BEFORE INSERT AS BEGIN END^\nSET TERM ;^\nCOMMIT;\n";
    const auto made = test::RunProgram("isql-fb", {"-q", "-b", "-i", f.dir.File("make.sql")});
    // A failed build stops the whole run and prints the tool's output and error text, since no
    // check here means anything without the destination.
    if (made.exitCode != 0) qFatal("%s", (made.out + made.err).c_str());
    return db;
}

}  // namespace

class ConstraintTabsTest : public QObject {
    Q_OBJECT
private slots:
    void tabsGridsAndActions();
};

void ConstraintTabsTest::tabsGridsAndActions() {
    Fixture f;
    ModalAnswerer answers;
    MainWindow window(f.setup);
    QVERIFY(window.OpenFile(f.dir.Copy(test::EngineFixture("page4k.fdb"), "source.fdb")));
    EmbeddedDialog dialog(MakeDestination(f));
    window.SetDialogDriver(&dialog);
    // One "Yes" is queued for the question about creating the status table, and the first box
    // shown must be that question.
    answers.buttons = {"Yes"};  // the status table may be made
    QVERIFY(window.ConnectDestination());
    QVERIFY2(answers.boxes.front().text.startsWith("To run export the extractor has to create persistent table"),
             qPrintable(answers.boxes.front().text));

    auto* pages = window.findChild<QTabWidget*>("pcDestination");
    QStringList titles;
    for (int i = 0; i < pages->count(); ++i) {
        // Hidden tabs are skipped, so only the visible order is compared, and only its first eight
        // titles.
        if (pages->isTabVisible(i)) titles << pages->tabText(i);
    }
    QCOMPARE(titles.mid(0, 8), (QStringList{"Tables", "Triggers", "Domains", "Foreign Keys", "Checks", "Nulls", "Uniques",
                                            "User Indices"}));

    auto* fk = window.findChild<ConstraintTab*>("tsForeignKeys");
    QVERIFY(fk);
    QTableView* grid = fk->Grid();
    QCOMPARE(grid->model()->columnCount(), 13);
    QCOMPARE(grid->model()->headerData(12, Qt::Horizontal).toString(), QString("TempIndex"));
    QCOMPARE(GridColumn(grid, 1), (QStringList{"FK_A", "FK_B"}));
    QCOMPARE(GridColumn(grid, 0), (QStringList{"Active", "Active"}));
    QCOMPARE(GridColumn(grid, 6), (QStringList{"Unknown", "Unknown"}));
    const auto panels = fk->findChildren<QLabel*>();
    QStringList panelTexts;
    for (QLabel* l : panels) panelTexts << l->text();
    // "2/0" reads as two keys that exist and none deactivated; both the caption and the value are
    // found among the tab's labels by their text.
    QVERIFY2(panelTexts.contains("Exists/Deactivated:") && panelTexts.contains("2/0"), qPrintable(panelTexts.join("|")));

    // The pop-up names the current row and offers what applies to its state.
    grid->selectRow(1);
    QStringList items;
    for (QAction* a : fk->PreparedMenu()->actions()) items << a->text();
    QCOMPARE(items, (QStringList{"Delete inconsistent items for FK_B", "Count inconsistent items for FK_B",
                                 "Emulate FK_B by index on D (M_ID)", "Deactivate FK_B", "Copy cell value to clipboard"}));
    fk->PreparedMenu()->findChild<QAction*>("miDeactivate")->trigger();
    QCOMPARE(GridColumn(grid, 0), (QStringList{"Active", "Deactivated"}));
    QCOMPARE(grid->currentIndex().row(), 1);
    // The changed row is drawn bold and stays current, so the deactivation did not move the
    // selection.
    QVERIFY(grid->model()->index(1, 0).data(Qt::FontRole).value<QFont>().bold());

    // A title click sorts by that column in the status table and keeps the row.
    grid->horizontalHeader()->sectionClicked(0);
    grid->horizontalHeader()->sectionClicked(0);  // descending: Deactivated (2) first
    QCOMPARE(GridColumn(grid, 1), (QStringList{"FK_B", "FK_A"}));
    // The current index moved with FK_B to the top row instead of staying on row 1.
    QCOMPARE(grid->model()->index(grid->currentIndex().row(), 1).data().toString(), QString("FK_B"));

    // Tool bar: the whole kind, then the box; a kind without rows says so.
    answers.boxes.clear();
    answers.buttons = {"OK"};
    // Disabling the whole kind ends with a "Done!" box titled "Constraint cleanup", and every row
    // turns Deactivated.
    fk->Tools()->findChild<QAction*>("acDisableAllForeignKeys")->trigger();
    QCOMPARE(answers.boxes.back().text, QString("Done!"));
    QCOMPARE(answers.boxes.back().title, QString("Constraint cleanup"));
    QCOMPARE(GridColumn(grid, 0), (QStringList{"Deactivated", "Deactivated"}));
    auto* domains = window.findChild<ConstraintTab*>("tsDomains");
    QVERIFY(domains);
    answers.buttons = {"OK"};
    domains->Tools()->findChild<QAction*>("acDisableAllDomainsConstraints")->trigger();
    // The script made no domain, so the domain action only reports the empty set.
    QCOMPARE(answers.boxes.back().text, QString("Dataset is empty"));
    answers.buttons = {"OK"};
    fk->Tools()->findChild<QAction*>("acEnableAllForeignKeys")->trigger();
    QCOMPARE(GridColumn(grid, 0), (QStringList{"Active", "Active"}));

    auto* triggers = window.findChild<ConstraintTab*>("tsTriggers");
    QCOMPARE(GridColumn(triggers->Grid(), 2), QStringList{"TR_D"});
    auto* nulls = window.findChild<ConstraintTab*>("tsNulls");
    // Column 1 is hidden on the Nulls tab, and column 3 lists M's two NOT NULL columns.
    QVERIFY(nulls->Grid()->isColumnHidden(1));
    QCOMPARE(GridColumn(nulls->Grid(), 3), (QStringList{"CODE", "ID"}));
    // Disconnecting before the window goes away closes the destination this test opened.
    window.Disconnect();
}

KORVANDEL_SHELL_TEST_MAIN(ConstraintTabsTest)
#include "constraint_tabs_test.moc"
