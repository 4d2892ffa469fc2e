// The window's export into a destination the engine made: one relation's rows through "Extract Current"
// (its table found by name, made from the relation's DDL, or picked by hand), the questions of "Extract All
// tables" and what each answer leads to, the generators, the exclusion toggle, the "Defaults with not null"
// tab against what isql-fb reads, and the substitution file of the Configuration tab. What arrived is
// counted through the client library and read back by isql-fb from a copy.
#include <QAction>
#include <QCheckBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <fstream>

#include "destination/destination.h"
#include "shell/config_tab.h"
#include "shell/database_tab.h"
#include "shell/defaults_tab.h"
#include "shell/export_data_dialog.h"
#include "shell/ext_proc_dialog.h"
#include "shell/extract_table_dialog.h"
#include "shell/main_window.h"
#include "support/test_support.h"
#include "window_fixture.h"

using namespace korvandel;
using namespace korvandel::shell;
using korvandel::shell::testing::EmbeddedDialog;
using korvandel::shell::testing::Fixture;
using korvandel::shell::testing::IsqlOnCopy;
using korvandel::shell::testing::ModalAnswerer;
using korvandel::shell::testing::WhenModal;

namespace {

// A destination made by isql-fb from the statements given.
std::string MakeDestination(const Fixture& f, const std::string& statements) {
    // The script and the database it creates both sit in the fixture's folder. The trailing COMMIT
    // makes the DDL and any inserts durable before the window connects. isql-fb runs quietly (-q)
    // and stops at the first error (-b), so a bad statement gives a nonzero exit code.
    const std::string db = f.dir.File("dest.fdb");
    std::ofstream(f.dir.File("make.sql")) << "CREATE DATABASE '" << db << "';\n" << statements << "\nCOMMIT;\n";
    const auto made = test::RunProgram("isql-fb", {"-q", "-b", "-i", f.dir.File("make.sql")});
    // A failed script ends the whole test run and prints everything isql-fb wrote to both streams.
    if (made.exitCode != 0) qFatal("%s", (made.out + made.err).c_str());
    return db;
}

// Four columns. The manual-pick case in extractCurrentMakesOrPicksTheTable depends on this:
// CUSTOMER has 4 fields against the 2 of CUST2.
const std::string kCustomer =
    "CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(60), BALANCE NUMERIC(12,2), BORN DATE);";
// Together with kCustomer, this gives extractAllFollowsTheAnswers two empty destination tables.
// The script makes no generator.
const std::string kOrders =
    "CREATE TABLE ORDERS (ID INTEGER NOT NULL, CUSTOMER_ID INTEGER, PLACED TIMESTAMP, NOTE BLOB SUB_TYPE TEXT);";

// The window on a copy of the small engine-made database, connected to dest (the registry allowed).
struct Connected {
    // Members are built in declaration order, so the window exists before the dialog that answers
    // its destination question.
    Fixture& f;
    ModalAnswerer& answers;
    MainWindow window;
    EmbeddedDialog dialog;
    Connected(Fixture& fixture, ModalAnswerer& a, const std::string& dest)
        : f(fixture), answers(a), window(fixture.setup), dialog(dest) {
        // The source is always a fresh copy of the engine fixture. Exports therefore never write
        // into the shared file.
        if (!window.OpenFile(f.dir.Copy(test::EngineFixture("page4k.fdb"), "source.fdb"))) qFatal("source not opened");
        // With this driver in place, ConnectDestination takes dest from the embedded dialog and
        // asks no real user.
        window.SetDialogDriver(&dialog);
        answers.buttons = {"Yes"};  // the status table may be made
        if (!window.ConnectDestination()) qFatal("destination not connected");
        // Boxes raised while connecting are dropped. That way BoxTexts in each test starts with
        // the boxes of that test's own action.
        answers.boxes.clear();
    }
    // Linear search through the session's relation list. qFatal does not return, so a missing name
    // ends the run instead of falling off the end.
    int RelationId(const std::string& name) {
        for (const RelationListRow& r : window.Session().Relations().Rows()) {
            if (r.name == name) return r.relationId;
        }
        qFatal("no relation %s", name.c_str());
    }
    // Showing the relation in the database tab makes it the current one. The extract and exclusion
    // actions act on that current relation.
    void Select(const std::string& name) { window.findChild<DatabaseTab*>()->ShowRelation(RelationId(name)); }
    // Counts through the window's own client connection to the destination, not through isql-fb,
    // so the data is checked while the window is still connected.
    std::int64_t Rows(const std::string& table) { return fb::CountRows(*window.Destination().ExportDataBase(), table); }
    // Texts in the order the modals appeared. The tests below expect an empty entry where the
    // confirmation dialog was shown.
    QStringList BoxTexts() const {
        QStringList out;
        for (const auto& b : answers.boxes) out << b.text;
        return out;
    }
};

// The next modal window is "Please confirm"; button is pressed on it.
void ConfirmWith(ModalAnswerer& answers, const char* button) {
    // Handlers run for whatever modal opens next. ModalAs gives null for any other kind of window,
    // and the handler then does nothing. The button is found by object name.
    answers.handlers.push_back([button](QWidget* modal) {
        if (auto* d = testing::ModalAs<ExtractTableDialog>(modal)) d->findChild<QPushButton*>(button)->click();
    });
}

}  // namespace

// Each slot is a separate Qt Test case. Every one builds its own Fixture and ModalAnswerer, so no
// state carries from one case to the next.
class ExportActionsTest : public QObject {
    Q_OBJECT
private slots:
    void extractCurrentIntoTheTableOfItsName();
    void extractCurrentMakesOrPicksTheTable();
    void extractAllFollowsTheAnswers();
    void exclusionToggleAndEnabling();
    void defaultsTabShowsWhatTheEngineHas();
    void substitutionFileIsChosenAndLoaded();
};

void ExportActionsTest::extractCurrentIntoTheTableOfItsName() {
    Fixture f;
    ModalAnswerer answers;
    // A row the destination held before stays, and is not counted as exported.
    const std::string dest = MakeDestination(f, kCustomer + "\nINSERT INTO CUSTOMER (ID, NAME) VALUES (99, 'Kept');");
    // The destination already holds row 99 before any export.
    Connected c(f, answers, dest);
    c.Select("CUSTOMER");
    QAction* extract = c.window.WindowActions().extractCurrent;
    QVERIFY(extract->isEnabled());
    QCOMPARE(extract->objectName(), QString("acExtractCurrent"));

    // Cancelling the confirmation dialog must export nothing. The count stays at the single kept
    // row.
    ConfirmWith(answers, "btCancel");
    extract->trigger();
    QCOMPARE(answers.boxes.size(), std::size_t(1));  // only the dialog
    QCOMPARE(c.Rows("CUSTOMER"), std::int64_t(1));

    answers.boxes.clear();
    // Automatic export goes into the table of the same name. The queued "OK" closes the completion
    // box.
    ConfirmWith(answers, "btExportAuto");
    answers.buttons = {"OK"};
    c.window.WindowActions().exportCurrentRelation->trigger();  // the pop-up entry runs the same action
    // The empty first entry is the confirmation dialog. The message then counts only the three
    // source rows.
    QCOMPARE(c.BoxTexts(), (QStringList{"", "Done!\nExtracted 3 records."}));
    // 3 exported + 1 kept = 4.
    QCOMPARE(c.Rows("CUSTOMER"), std::int64_t(4));
    // The loss report of the one relation: three read, three arrived, nothing refused or removed.
    const LossReport& report = c.window.LastLossReport();
    QCOMPARE(report.relations.size(), std::size_t(1));
    const RelationLoss& loss = report.relations.front();
    QCOMPARE(loss.name, std::string("CUSTOMER"));
    QCOMPARE(loss.read, std::int64_t(3));
    QCOMPARE(loss.rows, std::int64_t(3));
    QCOMPARE(loss.removed + loss.Refused(), std::int64_t(0));
    // The window's connection is closed before IsqlOnCopy makes its copy of the destination file.
    c.window.Disconnect();
    // isql output is joined with spaces in ID order. Row 3 has no name and prints as <null>, and
    // row 99 is still there.
    QCOMPARE(IsqlOnCopy(f, dest, "SELECT ID, NAME FROM CUSTOMER ORDER BY ID;"), QString("1 Anna 2 Bruno 3 <null> 99 Kept"));
}

void ExportActionsTest::extractCurrentMakesOrPicksTheTable() {
    Fixture f;
    ModalAnswerer answers;
    // The destination has no CUSTOMER table, only CUST2 with two columns.
    const std::string dest = MakeDestination(f, "CREATE TABLE CUST2 (ID INTEGER, NAME VARCHAR(60));");
    Connected c(f, answers, dest);
    c.Select("CUSTOMER");
    QAction* extract = c.window.WindowActions().extractCurrent;
    // Kept as a reference so the destination's table list can be read directly after the first
    // refusal.
    fb::Connection& destination = *c.window.Destination().ExportDataBase();

    // No table of its name, none made, none picked: nothing happens.
    ConfirmWith(answers, "btExportAuto");
    // The first "No" refuses to create the table. The second refuses the manual pick, so the
    // action ends with no change.
    answers.buttons = {"No", "No"};
    extract->trigger();
    QCOMPARE(c.BoxTexts(), (QStringList{"", "There is no destination table \"CUSTOMER\" in the database! Create a new one?",
                                        "Do you want to manually select destination table?"}));
    // After both refusals CUST2 is still the only table, which shows nothing was created.
    QCOMPARE(fb::ListDestinationTables(destination, false), std::vector<std::string>{"CUST2"});

    // Made from the relation's DDL without a further question, then filled.
    answers.boxes.clear();
    ConfirmWith(answers, "btExportAuto");
    // "Yes" creates CUSTOMER from the source relation's DDL, and "OK" closes the completion box.
    // mid(1) skips the confirmation dialog's entry.
    answers.buttons = {"Yes", "OK"};
    extract->trigger();
    QCOMPARE(c.BoxTexts().mid(1), (QStringList{"There is no destination table \"CUSTOMER\" in the database! Create a new one?",
                                               "Done!\nExtracted 3 records."}));
    // A freshly made table holds exactly the three source rows.
    QCOMPARE(c.Rows("CUSTOMER"), std::int64_t(3));

    // Picked by hand: a table of two columns takes the two fields it has, after the count question.
    answers.boxes.clear();
    ConfirmWith(answers, "btExportManual");
    // This handler answers the "Export Table Data" pick dialog. It selects CUST2, then queues a
    // "Yes" for the question that AppendButton raises before the pick is accepted.
    answers.handlers.push_back([](QWidget* modal) {
        auto* pick = testing::ModalAs<ExportDataDialog>(modal);
        if (!pick) return;
        const auto found = pick->Tables()->findItems("CUST2", Qt::MatchExactly);
        QCOMPARE(found.size(), qsizetype(1));
        pick->Tables()->setCurrentItem(found.front());
        WhenModal([](QWidget* question) { testing::ModalAs<QMessageBox>(question)->button(QMessageBox::Yes)->click(); },
                  pick);
        pick->AppendButton()->click();
    });
    // "Yes" answers the field-count question and "OK" the completion box.
    answers.buttons = {"Yes", "OK"};
    extract->trigger();
    // mid(2) skips the two entries before the count question. The numbers come from kCustomer's 4
    // columns against CUST2's 2.
    QCOMPARE(c.BoxTexts().mid(2), (QStringList{"The source table has 4 field(s) \nbut the destination table has 2 field(s)"
                                               "\nData export may lost some data!\nDo you want to continue?",
                                               "Done!\nExtracted 3 records."}));
    c.window.Disconnect();
    // Only the columns CUST2 has arrived. BALANCE and BORN have no place in that table.
    QCOMPARE(IsqlOnCopy(f, dest, "SELECT ID, NAME FROM CUST2 ORDER BY ID;"), QString("1 Anna 2 Bruno 3 <null>"));
}

void ExportActionsTest::extractAllFollowsTheAnswers() {
    Fixture f;
    ModalAnswerer answers;
    const std::string dest = MakeDestination(f, kCustomer + "\n" + kOrders);
    Connected c(f, answers, dest);
    QAction* all = c.window.WindowActions().extractAll;
    QVERIFY(all->isEnabled());
    // The text of the first question, which every branch below must show.
    const QString ready = "Have you the ready structure in the destination database to export data?\n\nP.S. There must be "
                          "empty (recommended) tables with the same structure as in source.\nP.P.S. All data will be "
                          "added to data from existing tables!\n";

    // Each branch is a sequence of canned answers that stops before any row is written.
    struct Branch {
        const char* name;
        QStringList buttons;
        bool optionsDialog;  // reached, and cancelled there
        // The options dialog adds one more entry, so the expected total is boxes + 1 when
        // optionsDialog is set.
        int boxes;           // message boxes seen
    };
    const Branch stops[] = {
        {"cancel", {"Cancel"}, false, 1},
        {"yes, then no", {"Yes", "No"}, false, 2},
        {"no, cancel", {"No", "Cancel"}, false, 2},
        {"no, no, no", {"No", "No", "No"}, false, 3},
        {"yes, yes, options cancelled", {"Yes", "Yes"}, true, 2},
        // Return on each box takes the way that goes on: the structure is there, export into it.
        {"return, return, options cancelled", {testing::kReturnKey, testing::kReturnKey}, true, 2},
        {"no, no, return, options cancelled", {"No", "No", testing::kReturnKey}, true, 3},
    };
    for (const Branch& b : stops) {
        answers.boxes.clear();
        // The answers are replaced, not appended, so a branch never uses answers left over from
        // the one before.
        answers.buttons.assign(b.buttons.begin(), b.buttons.end());
        bool dialogSeen = false;
        if (b.optionsDialog) {
            // The flag is captured by reference. It records whether the options dialog really
            // opened for this branch.
            answers.handlers.push_back([&dialogSeen](QWidget* modal) {
                auto* options = testing::ModalAs<ExtProcDialog>(modal);
                dialogSeen = options != nullptr;
                if (options) options->findChild<QPushButton*>("btCancel")->click();
            });
        }
        all->trigger();
        QVERIFY2(answers.boxes.size() == std::size_t(b.boxes + (b.optionsDialog ? 1 : 0)), b.name);
        QCOMPARE(answers.boxes.front().text, ready);
        QCOMPARE(dialogSeen, b.optionsDialog);
        // Every canned answer and handler is used up. The action therefore asked exactly the
        // questions listed, no more and no fewer.
        QVERIFY2(answers.buttons.empty() && answers.handlers.empty(), b.name);
        // No branch reaches the export itself, so both tables stay empty.
        QCOMPARE(c.Rows("CUSTOMER"), std::int64_t(0));
        QCOMPARE(c.Rows("ORDERS"), std::int64_t(0));
    }

    // ORDERS left out; every table exists, no constraint is touched, and the generators follow.
    c.Select("ORDERS");
    // Excludes the selected ORDERS relation, so only CUSTOMER is exported.
    c.window.WindowActions().disableForExport->trigger();
    answers.boxes.clear();
    answers.buttons = {"Yes", "Yes"};
    answers.handlers.push_back([](QWidget* modal) {
        auto* options = testing::ModalAs<ExtProcDialog>(modal);
        if (!options) return;
        // Preset 2 is "Not Manage", which switches no constraint. OK then accepts it.
        options->PresetButton(2)->click();
        options->findChild<QPushButton*>("btOk")->click();
    });
    // These answers come after the options dialog: "OK" for the completion box, "Yes" for the
    // generator question and "OK" for its confirmation.
    answers.buttons.insert(answers.buttons.end(), {"OK", "Yes", "OK"});
    all->trigger();
    const QStringList texts = c.BoxTexts();
    // mid(3) skips the two questions and the options dialog entry. "1 table(s)" reflects the
    // excluded ORDERS.
    QCOMPARE(texts.mid(3), (QStringList{"Done!\n Data for 1 table(s) has been exported!\n See logs for details...",
                                        "Do You want to update values of all generators?", "Generators updated!!!"}));
    QCOMPARE(c.Rows("CUSTOMER"), std::int64_t(3));
    QCOMPARE(c.Rows("ORDERS"), std::int64_t(0));
    // The exclusion and the summary are read from the window's log file. The message boxes do not
    // carry them.
    const std::string log = test::ReadFileText(f.setup.logFile);
    const std::string excluded =
        "Relation ID " + std::to_string(c.RelationId("ORDERS")) + " (ORDERS) is excluded from export.";
    QVERIFY(log.find(excluded) != std::string::npos);
    QVERIFY(log.find("-------[Summary info]-------") != std::string::npos);
    // Names are quoted in a dialect 3 database; the summary names the source file first.
    const std::string summary = "Database: " + c.window.Session().PrimaryFileName() + "\r\n\"CUSTOMER\" (" +
                                std::to_string(c.RelationId("CUSTOMER")) + "): 3 of 3 records added";
    QVERIFY2(log.find(summary) != std::string::npos, log.substr(log.find("-------[Summary info")).c_str());
    c.window.Disconnect();
    // GEN_ID with a step of 0 reads the generator without moving it. The destination script made
    // no ORDER_NO, so the generator and its value come from the update.
    QCOMPARE(IsqlOnCopy(f, dest, "SELECT GEN_ID(ORDER_NO, 0) FROM RDB$DATABASE;"), QString("2"));
}

void ExportActionsTest::exclusionToggleAndEnabling() {
    Fixture f;
    ModalAnswerer answers;
    MainWindow window(f.setup);
    const auto& a = window.WindowActions();
    // With no database open, the action shows its generic text and is disabled.
    QCOMPARE(a.disableForExport->text(), QString("disable/enable relation for export"));
    QVERIFY(!a.disableForExport->isEnabled());
    QVERIFY(window.OpenFile(f.dir.Copy(test::EngineFixture("page4k.fdb"), "source.fdb")));
    // Without a destination nothing can be exported.
    QVERIFY(!a.extractCurrent->isEnabled() && !a.extractAll->isEnabled() && !a.updateGenerators->isEnabled());
    QVERIFY(!a.exportCurrentRelation->isEnabled());

    int id = -1;
    for (const RelationListRow& r : window.Session().Relations().Rows()) {
        if (r.name == "CUSTOMER") id = r.relationId;
    }
    auto* tab = window.findChild<DatabaseTab*>();
    tab->ShowRelation(id);
    // Once a relation is shown, the action's text names that relation's ID and offers to exclude
    // it.
    const QString exclude = "Exclude Relation ID=" + QString::number(id) + " from export";
    QCOMPARE(a.disableForExport->text(), exclude);
    // Each trigger flips the exclusion, and the text flips between Exclude and Include with it.
    a.disableForExport->trigger();
    QCOMPARE(a.disableForExport->text(), "Include Relation ID=" + QString::number(id) + " for export");
    auto* grid = window.findChild<QTableView*>("dbgRelList");
    const int row = grid->currentIndex().row();
    QCOMPARE(grid->model()->index(row, 0).data().toInt(), id);
    // Column 0 of the list holds the ID. The name in column 1 is struck out while the relation is
    // excluded.
    QVERIFY(grid->model()->index(row, 1).data(Qt::FontRole).value<QFont>().strikeOut());
    bool excluded = false;
    for (const RelationListRow& r : window.Session().Relations().Rows()) {
        // The grid's look must agree with the flag held in the session's relation list.
        if (r.relationId == id) excluded = r.excludeFromExport;
    }
    QVERIFY(excluded);
    // A second trigger restores both the text and the normal font.
    a.disableForExport->trigger();
    QCOMPARE(a.disableForExport->text(), exclude);
    QVERIFY(!grid->model()->index(row, 1).data(Qt::FontRole).value<QFont>().strikeOut());

    // Closing the database puts the action back to its generic text and disabled state.
    window.CloseDatabase();
    QCOMPARE(a.disableForExport->text(), QString("disable/enable relation for export"));
    QVERIFY(!a.disableForExport->isEnabled());
}

void ExportActionsTest::defaultsTabShowsWhatTheEngineHas() {
    Fixture f;
    ModalAnswerer answers;
    // The test covers both ways a default can arise. DM_FLAG gives D its default and NOT NULL
    // through the domain, while A and B declare their own. C has no default.
    const std::string dest = MakeDestination(
        f, "CREATE DOMAIN DM_FLAG AS CHAR(1) DEFAULT 'N' NOT NULL;\n"
           "CREATE TABLE DEFS (A INTEGER DEFAULT 5 NOT NULL, B VARCHAR(10) DEFAULT 'x', C INTEGER, D DM_FLAG, "
           "E TIMESTAMP DEFAULT CURRENT_TIMESTAMP);");
    Connected c(f, answers, dest);
    auto* tab = c.window.findChild<DefaultsTab*>();
    QVERIFY(tab);
    QTableView* grid = tab->Grid();
    QCOMPARE(grid->objectName(), QString("dbgDefNN"));
    QStringList titles;
    for (int i = 0; i < grid->model()->columnCount(); ++i) titles << grid->model()->headerData(i, Qt::Horizontal).toString();
    // The titles are the catalog column names the tab's query returns.
    QCOMPARE(titles, (QStringList{"RDB$RELATION_NAME", "RDB$FIELD_NAME", "NULL_FLAG", "DEFAULT_SOURCE", "RDB$FIELD_SOURCE"}));

    QStringList shown;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        QStringList cells;
        // Only the first four columns are compared. RDB$FIELD_SOURCE is left out of the engine
        // query.
        for (int col = 0; col < 4; ++col) cells << grid->model()->index(r, col).data().toString();
        shown << cells.join("|");
    }
    // The engine's own answer: every field with a default, its relation's or domain's NOT NULL, its default.
    const QString engine = IsqlOnCopy(
        f, dest,
        "SELECT TRIM(r.RDB$RELATION_NAME) || '|' || TRIM(r.RDB$FIELD_NAME) || '|' || "
        "TRIM(IIF(COALESCE(r.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0) <> 0, 'NOT NULL', '0')) || '|' || "
        "CAST(COALESCE(r.RDB$DEFAULT_SOURCE, f.RDB$DEFAULT_SOURCE) AS VARCHAR(200)) || ';' "
        "FROM RDB$RELATION_FIELDS r JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE "
        "WHERE r.RDB$DEFAULT_SOURCE IS NOT NULL OR f.RDB$DEFAULT_SOURCE IS NOT NULL "
        "ORDER BY r.RDB$RELATION_NAME, r.RDB$FIELD_NAME;");
    QStringList expected;
    for (const QString& line : engine.split(';', Qt::SkipEmptyParts)) expected << line.trimmed();
    QCOMPARE(shown, expected);
    // D shows NOT NULL and DEFAULT 'N' even though both come only from the domain.
    QVERIFY(shown.contains("DEFS|A|NOT NULL|DEFAULT 5") && shown.contains("DEFS|D|NOT NULL|DEFAULT 'N'"));
    QVERIFY(shown.contains("DEFS|B|0|DEFAULT 'x'"));

    // NOT NULL in red and bold, the rest in blue.
    const int a = static_cast<int>(shown.indexOf("DEFS|A|NOT NULL|DEFAULT 5"));
    const int b = static_cast<int>(shown.indexOf("DEFS|B|0|DEFAULT 'x'"));
    // The colour and bold font are read from the model's roles, not from painted pixels.
    QCOMPARE(grid->model()->index(a, 2).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    QVERIFY(grid->model()->index(a, 2).data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(grid->model()->index(b, 2).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));

    const QStringList labels = [&] {
        QStringList out;
        for (QLabel* l : tab->StatusBar()->findChildren<QLabel*>()) out << l->text();
        return out;
    }();
    // The status bar shows "Total:" and a label with the number of rows the engine returned.
    QVERIFY2(labels.contains("Total:") && labels.contains(QString::number(expected.size())), qPrintable(labels.join("|")));
    QVERIFY(tab->CopyAction()->isVisible());

    // A title click orders by that column, a second one the other way round.
    grid->horizontalHeader()->sectionClicked(1);
    const QString first = grid->model()->index(0, 1).data().toString();
    grid->horizontalHeader()->sectionClicked(1);
    // After the second click, the value that was first is last, and the new first value sorts
    // above it.
    QCOMPARE(grid->model()->index(grid->model()->rowCount() - 1, 1).data().toString(), first);
    QVERIFY(grid->model()->index(0, 1).data().toString() > first);

    // A double-click on the tab's status bar switches the pages to the Configuration tab.
    QTest::mouseDClick(tab->StatusBar(), Qt::LeftButton);
    QCOMPARE(c.window.Pages()->currentWidget(), static_cast<QWidget*>(c.window.Configuration()));
    c.window.Disconnect();
    // Disconnecting empties the defaults grid.
    QCOMPARE(grid->model()->rowCount(), 0);
}

void ExportActionsTest::substitutionFileIsChosenAndLoaded() {
    Fixture f;
    ModalAnswerer answers;
    const std::string file = f.dir.File("subst.properties");
    // Five of the lines are not comments. Together with the check below, they test which lines
    // count as pairs and how ';' ends a value.
    std::ofstream(file) << "; a comment\nCURRENT_TIMESTAMP=2001-02-03 04:05:06\nCURRENT_USER=\n=nokey\nnovalue\n"
                           "current_date='';note\n";
    MainWindow window(f.setup);
    ConfigTab* config = window.Configuration();
    auto* label = config->findChild<QLabel*>("laSubstDefLoadedInfo");
    // The name field can only be set through the browse button, as the read-only check shows.
    auto* field = qobject_cast<QLineEdit*>(config->Control("edSubstFileName"));
    QVERIFY(label && field);
    QVERIFY(field->isReadOnly());
    QCOMPARE(label->text(), QString("[loaded 0 pair]"));  // no definitions in the working folder

    // The handler checks the file dialog's title, then chooses the file written above.
    answers.handlers.push_back([&](QWidget* modal) {
        QCOMPARE(modal->windowTitle(), QString("Point to file with default subst definition"));
        testing::ChooseFileInDialog(modal, QString::fromStdString(file));
    });
    config->findChild<QPushButton*>("btSubstFileName")->click();
    // Three of the five non-comment lines count as pairs.
    QCOMPARE(label->text(), QString("[loaded 3 pair]"));
    QCOMPARE(field->text(), QString::fromStdString(file));
    // The key written in lower case is found by its upper-case name. The value stops before
    // ";note".
    QCOMPARE(window.Substitution().Lookup("CURRENT_DATE"), std::string("''"));

    // Cancelled: the file shown is read again.
    std::ofstream(file, std::ios::app) << "CURRENT_TIME=04:05:06\n";
    // Closing the file dialog cancels the choice. The label still changes, because the file
    // already in the field is read again.
    answers.handlers.push_back([](QWidget* modal) { testing::CloseModal(modal); });
    config->findChild<QPushButton*>("btSubstFileName")->click();
    QCOMPARE(label->text(), QString("[loaded 4 pair]"));
}

KORVANDEL_SHELL_TEST_MAIN(ExportActionsTest)
#include "export_actions_test.moc"
