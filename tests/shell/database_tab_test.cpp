// The "Database" tab over a database the engine made: the relation grid and its status bar against the
// session's list, the check boxes that fill the lists again, the Pages Summary, paging and record
// selection in the preview, the generators with their copy actions, and a close that empties it all.
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

#include "modal_testing.h"
#include "metadata/database_session.h"
#include "shell/database_tab.h"
#include "support/test_support.h"

namespace korvandel::shell {

namespace {

// versions.fdb, opened as the window opens it, with the tab showing it.
struct Opened {
    // tc is declared before db, so it is built first and db's constructor receives a ready
    // context.
    test::TestContext tc;
    DatabaseSession db{tc.Ctx()};
    std::unique_ptr<DatabaseTab> tab;

    Opened() {
        // Switched off so that the open below runs without asking anything.
        tc.Opts().invokeDialogOnDBOpen = false;
        // If the open fails, tab stays null, and each slot's QVERIFY(o.tab) then fails at once.
        if (!db.OpenDatabase({test::EngineFixture("versions.fdb")})) return;
        tab = std::make_unique<DatabaseTab>(tc.Ctx(), db);
        tab->resize(1366, 700);
        // Reload fills the grids from the session once it is open.
        tab->Reload();
    }
    template <class T>
    T* Child(const char* name) const { return tab->findChild<T*>(QString::fromUtf8(name)); }
    QAbstractItemModel* Grid(const char* name) const { return Child<QTableView>(name)->model(); }
    QTableView* Relations() const { return Child<QTableView>("dbgRelList"); }
    QAbstractItemModel* Preview() const { return Grid("dbgPreview"); }
    QString Position() const { return Child<QLineEdit>("edDataPagePos")->text(); }
    QString Info() const { return Child<QLabel>("laPreviewInfo")->text(); }
    void Click(const char* name) const { Child<QAbstractButton>(name)->click(); }

    // Makes the relation of that name current as a user's click would; false when it is not listed.
    bool Select(const QString& name) const {
        QAbstractItemModel* model = Relations()->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->index(r, 1).data().toString() == name) {
                Relations()->setCurrentIndex(model->index(r, 1));
                return true;
            }
        }
        return false;
    }
};

QString Cell(const QAbstractItemModel* model, int row, int column) { return model->index(row, column).data().toString(); }

QStringList Column(const QAbstractItemModel* model, int column) {
    QStringList values;
    for (int r = 0; r < model->rowCount(); ++r) values << Cell(model, r, column);
    return values;
}

// Only the root and its direct children are searched, and a name found nowhere gives null.
QTreeWidgetItem* SummaryRow(QTreeWidget* tree, const QString& name) {
    QTreeWidgetItem* root = tree->topLevelItem(0);
    if (root && root->text(0) == name) return root;
    for (int i = 0; root && i < root->childCount(); ++i) {
        if (root->child(i)->text(0) == name) return root->child(i);
    }
    return nullptr;
}

}  // namespace

class DatabaseTabTest : public QObject {
    Q_OBJECT

private slots:
    void relationGridFollowsTheSessionList();
    void showAllRelationsFillsTheListAgain();
    void pagesSummaryShowsTheCensus();
    void previewPagesThroughTheRelation();
    void recordSelectionChangesTheRows();
    void autoRefreshAndRelationsWithoutData();
    void generatorsAreListedAndCopied();
    void viewStructureShowsTheDdl();
    void closeEmptiesEverything();
};

void DatabaseTabTest::relationGridFollowsTheSessionList() {
    Opened o;
    QVERIFY(o.tab);
    const QAbstractItemModel* grid = o.Relations()->model();
    // Sorted() is the session's list in its current order, and each grid row must show the same
    // id, name, field count and page count.
    const auto& rows = o.db.Relations().Sorted();
    QCOMPARE(grid->rowCount(), static_cast<int>(rows.size()));
    for (int r = 0; r < grid->rowCount(); ++r) {
        const RelationListRow& row = *rows[static_cast<std::size_t>(r)];
        QCOMPARE(Cell(grid, r, 0).toInt(), row.relationId);
        QCOMPARE(Cell(grid, r, 1), QString::fromStdString(row.name));
        QCOMPARE(Cell(grid, r, 2).toInt(), row.fieldsCount);
        QCOMPARE(Cell(grid, r, 3).toLongLong(), row.pageCount);
    }
    // What the script made: three tables (the view only with "Show all"), ITEMS with six fields on two pages.
    QCOMPARE(Column(grid, 1), (QStringList{"ITEMS", "LINES", "NOTHING_YET"}));
    QCOMPARE(Cell(grid, 0, 2), QString("6"));
    QCOMPARE(Cell(grid, 0, 3), QString("2"));
    QCOMPARE(Cell(grid, 0, 4), QString("Persistent"));
    QCOMPARE(o.tab->CurrentRelationId(), 128);  // the first row is current after a fill

    QCOMPARE(o.Child<QLabel>("laRelations")->text(), QString("Relations:"));
    QCOMPARE(o.Child<QLabel>("laNonEmptyDp")->text(), QString("Non empty DP:"));
    QCOMPARE(o.Child<QLabel>("laRelationCount")->text(), QString("3"));
    const QString dataPages = o.Child<QLabel>("laDataPageCount")->text();
    QCOMPARE(dataPages, QString::fromStdString(o.db.Summary().panel.dataPages));
    // The data-page count opens with 3, followed by more text in brackets; the label copies the
    // session summary's panel text exactly.
    QVERIFY2(dataPages.startsWith("3 ("), qPrintable(dataPages));
    QVERIFY(o.Child<QLabel>("laRelationCount")->toolTip().startsWith("Relations: 3\n"));

    // A relation without data pages is drawn maroon; a whole, filled one in the window's text colour.
    QCOMPARE(grid->index(2, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(128, 0, 0));
    QVERIFY(!grid->index(0, 1).data(Qt::ForegroundRole).isValid());
    QVERIFY(!grid->index(0, 1).data(Qt::BackgroundRole).isValid());

    // A column title sorts by its order; the current relation stays current.
    QVERIFY(o.Select("LINES"));
    // Sorting by page count keeps this same order, and the session's order name changes with it.
    o.Relations()->horizontalHeader()->sectionClicked(3);
    QCOMPARE(o.db.Relations().Order(), std::string("idxPageCount"));
    QCOMPARE(Column(grid, 1), (QStringList{"ITEMS", "LINES", "NOTHING_YET"}));
    o.Relations()->horizontalHeader()->sectionClicked(1);
    QCOMPARE(o.db.Relations().Order(), std::string("idxName"));
    // After both sorts LINES is still current, with relation id 129.
    QCOMPARE(o.tab->CurrentRelationId(), 129);
}

void DatabaseTabTest::showAllRelationsFillsTheListAgain() {
    Opened o;
    QVERIFY(o.tab);
    QSignalSpy actions(o.tab.get(), &DatabaseTab::actionsChanged);
    auto* showAll = o.Child<QCheckBox>("cbShowAllRels");
    QCOMPARE(showAll->text(), QString("Show all available relations (include system, temp and views)"));
    QVERIFY(!showAll->isChecked());

    showAll->click();
    QVERIFY(o.tc.Opts().showAllRels);
    // Each click writes showAllRels and raises actionsChanged once, and the list is filled again
    // from the session with every relation it holds.
    QCOMPARE(actions.count(), 1);
    const QAbstractItemModel* grid = o.Relations()->model();
    QCOMPARE(grid->rowCount(), static_cast<int>(o.db.Relations().Count()));
    const QStringList names = Column(grid, 1);
    QVERIFY(names.contains("RDB$RELATIONS"));
    const int view = static_cast<int>(names.indexOf("ITEM_NAMES"));
    QVERIFY(view >= 0);
    // The view is listed only now, with View in the kind column.
    QCOMPARE(Cell(grid, view, 4), QString("View"));
    QCOMPARE(o.Child<QLabel>("laRelationCount")->text(), QString::number(grid->rowCount()));

    showAll->click();
    QCOMPARE(Column(grid, 1), (QStringList{"ITEMS", "LINES", "NOTHING_YET"}));
    // The second click takes the list back to the three tables and raises the signal a second
    // time.
    QCOMPARE(actions.count(), 2);
}

void DatabaseTabTest::pagesSummaryShowsTheCensus() {
    Opened o;
    QVERIFY(o.tab);
    auto* tree = o.Child<QTreeWidget>("tvPagesSummary");
    QCOMPARE(tree->topLevelItemCount(), 1);
    // One root holds twelve rows of page kinds.
    QCOMPARE(tree->topLevelItem(0)->childCount(), 12);
    const auto& c = o.db.Image().Counters();
    std::int64_t total = 0;
    // Total pages is the sum of every counter, and it is shown as 100 percent.
    for (auto v : c) total += v;
    QCOMPARE(SummaryRow(tree, "Summary, Total pages")->text(1).toLongLong(), total);
    QCOMPARE(SummaryRow(tree, "Summary, Total pages")->text(2), QString("100"));
    // Record pages must be nonzero, or the comparison below would mean nothing.
    QVERIFY(c[5] > 0);
    QCOMPARE(SummaryRow(tree, "Record Pages")->text(1).toInt(), c[5]);
    // Blob pages add five counters together; the trace below sets two of them, to 3 and 1, and
    // expects 4.
    QCOMPARE(SummaryRow(tree, "Blob Pages")->text(1).toInt(), c[8] + c[11] + c[12] + c[13] + c[14]);
    // The Bad Pages tip includes the support address taken from the options.
    QVERIFY(SummaryRow(tree, "Bad Pages")->toolTip(0).contains(QString::fromStdString(o.tc.Opts().supportAddress)));

    // As the census grows it reports again; the rows take the new counts in place.
    std::array<std::int32_t, 16> counters{};
    counters[0] = 10;
    counters[1] = 1;
    counters[5] = 89;
    counters[12] = 3;
    counters[13] = 1;
    o.tab->ShowCensus(counters, 4096);
    // Still one root: the new counts replace the text of the same rows instead of adding a second
    // tree.
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(SummaryRow(tree, "Summary, Total pages")->text(1), QString("104"));
    QCOMPARE(SummaryRow(tree, "Record Pages")->text(1), QString("89"));
    QCOMPARE(SummaryRow(tree, "Record Pages")->text(2), QString("86"));
    QCOMPARE(SummaryRow(tree, "Record Pages")->text(3), QString("0.35"));
    QCOMPARE(SummaryRow(tree, "Unused (free)")->text(1), QString("10"));
    QCOMPARE(SummaryRow(tree, "Blob Pages")->text(1), QString("4"));
}

void DatabaseTabTest::previewPagesThroughTheRelation() {
    Opened o;
    QVERIFY(o.tab);
    QVERIFY(o.Select("ITEMS"));
    // ITEMS's first data page holds no record the selection admits; its second holds the five rows.
    QCOMPARE(o.Position(), QString("1"));
    QVERIFY2(o.Info().startsWith("Relation 128: Datapage #") && o.Info().endsWith(": No data entry "), qPrintable(o.Info()));
    QCOMPARE(o.Preview()->rowCount(), 0);

    o.Click("btNextPage");
    // Next moves to page 2, whose rows are all admitted, so the info line no longer reports an
    // empty page.
    QCOMPARE(o.Position(), QString("2"));
    QVERIFY2(!o.Info().contains("No data entry"), qPrintable(o.Info()));
    // Seven columns: one for the record number, then the six fields of ITEMS, with NAME in column
    // 2.
    QCOMPARE(o.Preview()->columnCount(), 7);
    QCOMPARE(o.Preview()->headerData(2, Qt::Horizontal).toString(), QString("NAME"));
    QCOMPARE(Column(o.Preview(), 0), (QStringList{"1", "2", "3", "4", "5"}));
    QCOMPARE(Column(o.Preview(), 2), (QStringList{"apple pie", "banana split", "date", "grape", "was null"}));
    QCOMPARE(o.Preview()->index(4, 4).data().toString(), QString("NULL"));
    // A null field shows the text NULL in light grey, (204, 204, 204).
    QCOMPARE(o.Preview()->index(4, 4).data(Qt::ForegroundRole).value<QColor>(), QColor(204, 204, 204));
    // The number column's tip gives the record's place on the data page, here the second.
    QCOMPARE(o.Preview()->index(1, 0).data(Qt::ToolTipRole).toString(), QString(" record # 2 on data page"));
    // Columns take the width of their texts: the record numbers stay narrow, the names are whole.
    {
        QTableView* view = o.Child<QTableView>("dbgPreview");
        const QFontMetrics metrics = view->fontMetrics();
        QVERIFY(view->columnWidth(0) < view->columnWidth(2));
        // The name column is at least as wide as the longest name drawn in the view's font.
        QVERIFY(view->columnWidth(2) >= metrics.horizontalAdvance("banana split"));
    }

    // Next on the last page leaves the position at 2, while first, last and previous move as their
    // names say.
    o.Click("btNextPage");  // already on the last page
    QCOMPARE(o.Position(), QString("2"));
    o.Click("btFirstPage");
    QCOMPARE(o.Position(), QString("1"));
    // Back on page 1 the grid is empty again, and the last page brings the five rows back.
    QCOMPARE(o.Preview()->rowCount(), 0);
    o.Click("btLastPage");
    QCOMPARE(o.Position(), QString("2"));
    QCOMPARE(o.Preview()->rowCount(), 5);
    o.Click("btPreviousPage");
    QCOMPARE(o.Position(), QString("1"));

    // A typed position beyond the relation's pages is clamped when Enter shows it.
    auto* position = o.Child<QLineEdit>("edDataPagePos");
    position->clear();
    // The x is refused; Return then asks for page 7 of 2 and gets page 2 with its five rows.
    QTest::keyClicks(position, "7x");  // only digits are taken
    QCOMPARE(position->text(), QString("7"));
    QTest::keyClick(position, Qt::Key_Return);
    QCOMPARE(o.Position(), QString("2"));
    QCOMPARE(o.Preview()->rowCount(), 5);

    // Another relation starts at its first page again.
    QVERIFY(o.Select("LINES"));
    // The new relation opens at position 1, and LINES's first page already holds five rows, with
    // CODE in column 5.
    QCOMPARE(o.Position(), QString("1"));
    QCOMPARE(o.Preview()->rowCount(), 5);
    QCOMPARE(o.Preview()->headerData(5, Qt::Horizontal).toString(), QString("CODE"));
}

void DatabaseTabTest::recordSelectionChangesTheRows() {
    Opened o;
    QVERIFY(o.tab);
    QVERIFY(o.Select("ITEMS"));
    // All three cases read the last page, position 2, which the boxes must not move.
    o.Click("btLastPage");
    struct Case {
        bool normal, oldVersions, deleted;
        QStringList ids;
        QStringList names;
    };
    // Deleted alone gives four rows; old versions alone gives ten, repeating ids 1 and 6 and
    // showing a NULL name; normal alone gives the five current rows.
    const Case cases[] = {
        {false, false, true, {"3", "5", "6", "9"}, {"cherry", "elderberry", "fig jam", "kiwi"}},
        {false, true, false, {"1", "2", "3", "4", "6", "8", "1", "5", "6", "9"},
         {"apple", "banana", "cherry", "date", "fig", "NULL", "apple", "elderberry", "fig jam", "kiwi"}},
        {true, false, false, {"1", "2", "4", "7", "8"}, {"apple pie", "banana split", "date", "grape", "was null"}},
    };
    for (const Case& c : cases) {
        // Boxes are switched on before others go off, so that no step selects nothing at all.
        for (auto [name, on] : {std::pair{"cbDeleted", c.deleted}, {"cbOldVersions", c.oldVersions}, {"cbNormal", c.normal}}) {
            auto* box = o.Child<QCheckBox>(name);
            if (on && !box->isChecked()) box->click();
        }
        for (auto [name, on] : {std::pair{"cbDeleted", c.deleted}, {"cbOldVersions", c.oldVersions}, {"cbNormal", c.normal}}) {
            auto* box = o.Child<QCheckBox>(name);
            if (!on && box->isChecked()) box->click();
        }
        // Each box writes its option at once, so after the clicks the options match the case.
        QCOMPARE(o.tc.Opts().normal, c.normal);
        QCOMPARE(o.tc.Opts().oldVersions, c.oldVersions);
        QCOMPARE(o.tc.Opts().deleted, c.deleted);
        QCOMPARE(o.Position(), QString("2"));
        // Column 1 holds the id and column 2 the name, compared in the order the page gives them.
        QCOMPARE(Column(o.Preview(), 1), c.ids);
        QCOMPARE(Column(o.Preview(), 2), c.names);
    }
    QCOMPARE(o.Child<QCheckBox>("cbOldVersions")->text(), QString("Old versions (check it if you need to undelete records)"));
}

void DatabaseTabTest::autoRefreshAndRelationsWithoutData() {
    Opened o;
    QVERIFY(o.tab);
    auto* autorefresh = o.Child<QCheckBox>("cbAutorefresh");
    QCOMPARE(autorefresh->text(), QString("Auto-refresh data in grid"));
    // Auto-refresh starts on, so choosing LINES shows its five rows without pressing a button.
    QVERIFY(autorefresh->isChecked());
    QVERIFY(o.Select("LINES"));
    QCOMPARE(o.Preview()->rowCount(), 5);

    autorefresh->click();
    QVERIFY(!o.tc.Opts().autorefresh);
    // Switching auto-refresh off writes the option and empties the grid down to no columns.
    QCOMPARE(o.Preview()->columnCount(), 0);
    QVERIFY(o.Select("ITEMS"));
    QCOMPARE(o.Preview()->columnCount(), 0);  // moving on reads nothing
    o.Click("btPreviewSrcData");               // the button always shows the page
    QCOMPARE(o.Preview()->columnCount(), 7);
    QVERIFY(o.Info().startsWith("Relation 128: "));
    // The menu's refresh reads the current relation's page again, which leaves seven columns.
    o.tab->RelationMenu()->findChild<QAction*>("miRefreshPreview")->trigger();
    QCOMPARE(o.Preview()->columnCount(), 7);
    QVERIFY(o.Select("LINES"));
    autorefresh->click();  // on again: the current relation is shown at once
    QCOMPARE(o.Preview()->rowCount(), 5);

    // A table without data pages has no grid, and its Preview Data page is not offered.
    auto* pages = o.Child<QTabWidget>("pcDataPreview");
    // Five tabs in this order; index 2, Preview Data, is the one that depends on the relation
    // having data pages.
    QCOMPARE(pages->count(), 5);
    QCOMPARE(pages->tabText(0), QString("Pages Summary"));
    QCOMPARE(pages->tabText(1), QString("DDL"));
    QCOMPARE(pages->tabText(2), QString("Preview Data"));
    QCOMPARE(pages->tabText(3), QString("Indices and Constraints"));
    QCOMPARE(pages->tabText(4), QString("Generators"));
    QVERIFY(pages->isTabEnabled(2));
    QVERIFY(o.Select("NOTHING_YET"));
    // Selecting a relation without data pages disables Preview Data but leaves the other tabs
    // alone.
    QVERIFY(!pages->isTabEnabled(2));
    QVERIFY(pages->isTabEnabled(1));  // its DDL is there all the same
    o.Click("btPreviewSrcData");
    auto* unavailable = o.Child<QLabel>("laDataUnavailable");
    QCOMPARE(unavailable->text(), QString("Data is unavailable..."));
    // With no data, the stacked panel shows the "unavailable" label instead of the grid, and
    // choosing a relation with data brings the grid back.
    QVERIFY(o.Child<QStackedWidget>("pnPreviewGrid")->currentWidget() == unavailable);
    QVERIFY(o.Select("ITEMS"));
    QVERIFY(pages->isTabEnabled(2));
    QVERIFY(o.Child<QStackedWidget>("pnPreviewGrid")->currentWidget() == o.Child<QTableView>("dbgPreview"));
}

void DatabaseTabTest::generatorsAreListedAndCopied() {
    Opened o;
    QVERIFY(o.tab);
    const QAbstractItemModel* grid = o.Grid("dbgGenerators");
    const auto& rows = o.db.Generators().Sorted();
    QCOMPARE(grid->rowCount(), static_cast<int>(rows.size()));
    for (int r = 0; r < grid->rowCount(); ++r) {
        // Each row matches the session's generator at the same place in sort order, by id, name
        // and value.
        QCOMPARE(Cell(grid, r, 0).toLongLong(), rows[static_cast<std::size_t>(r)]->id);
        QCOMPARE(Cell(grid, r, 1), QString::fromStdString(rows[static_cast<std::size_t>(r)]->name));
        QCOMPARE(Cell(grid, r, 2).toLongLong(), rows[static_cast<std::size_t>(r)]->value);
    }
    const QStringList names = Column(grid, 1);
    const int big = static_cast<int>(names.indexOf("BIG_SEQ"));
    const int neg = static_cast<int>(names.indexOf("NEG_SEQ"));
    QVERIFY(big >= 0 && neg >= 0);
    // 5000000000 is beyond 32 bits, so it appears only while values are read as 64-bit; the
    // negative value keeps its sign.
    QCOMPARE(Cell(grid, big, 2), QString("5000000000"));
    QCOMPARE(Cell(grid, neg, 2), QString("-7"));

    auto* view = o.Child<QTableView>("dbgGenerators");
    auto* copyName = o.tab->findChild<QAction*>("miCopyName");
    auto* copyValue = o.tab->findChild<QAction*>("miCopyValue");
    QCOMPARE(copyName->text(), QString("Copy Name"));
    QCOMPARE(copyValue->text(), QString("Copy Value"));
    QVERIFY(copyName->isEnabled() && copyValue->isEnabled());
    QClipboard* clipboard = QApplication::clipboard();

    // A dialect 3 source quotes names; the box shows it and decides how a name is copied.
    auto* quote = o.Child<QCheckBox>("cbQuoteNames");
    QVERIFY(quote->isChecked());
    view->selectRow(big);
    copyName->trigger();
    // With quoting on, Copy Name puts the name on the clipboard in double quotes.
    QCOMPARE(clipboard->text(), QString("\"BIG_SEQ\""));
    // The spy starts here, so only the click below is counted.
    QSignalSpy actions(o.tab.get(), &DatabaseTab::actionsChanged);
    quote->click();
    QVERIFY(!o.tc.Opts().quoteNames);
    QCOMPARE(actions.count(), 1);
    copyName->trigger();
    // The name is unquoted now that the box is off; Copy Value then copies the value as shown, -7
    // for NEG_SEQ.
    QCOMPARE(clipboard->text(), QString("BIG_SEQ"));
    view->selectRow(neg);
    copyValue->trigger();
    QCOMPARE(clipboard->text(), QString("-7"));

    // "32bit generators" reads the values again, now as the page's 32-bit words; no such word holds 5000000000.
    o.Child<QCheckBox>("cb32bitGens")->click();
    QVERIFY(o.tc.Opts().gens32bit);
    const auto& narrow = o.db.Generators().Sorted();
    QCOMPARE(grid->rowCount(), static_cast<int>(narrow.size()));
    for (int r = 0; r < grid->rowCount(); ++r) {
        QCOMPARE(Cell(grid, r, 2).toLongLong(), narrow[static_cast<std::size_t>(r)]->value);
        // Every value read in 32-bit mode fits an int32.
        QVERIFY(narrow[static_cast<std::size_t>(r)]->value >= INT32_MIN && narrow[static_cast<std::size_t>(r)]->value <= INT32_MAX);
    }
    QVERIFY(!Column(grid, 2).contains("5000000000"));

    // A title sorts by its column: by value, by name.
    o.Child<QCheckBox>("cb32bitGens")->click();
    QVERIFY(Column(grid, 2).contains("5000000000"));
    view->horizontalHeader()->sectionClicked(2);
    // Ascending by value gives -7, 0, then 5000000000.
    QCOMPARE(Column(grid, 2), (QStringList{"-7", "0", "5000000000"}));
    view->horizontalHeader()->sectionClicked(1);
    // Sorting by name puts the three generators in alphabetical order.
    QCOMPARE(Column(grid, 1), (QStringList{"BIG_SEQ", "NEG_SEQ", "UNUSED_SEQ"}));
}

void DatabaseTabTest::viewStructureShowsTheDdl() {
    Opened o;
    QVERIFY(o.tab);
    QVERIFY(o.Select("ITEMS"));
    QAction* structure = o.tab->RelationMenu()->findChild<QAction*>("miViewStructure");
    QCOMPARE(structure->text(), QString("View structure"));
    QVERIFY(structure->isEnabled());
    structure->trigger();
    // The DDL comes out in one information box and is compared as exact text, including its first
    // line saying it comes from rdb$formats.
    QCOMPARE(o.tc.Ui().infoBoxes.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(o.tc.Ui().infoBoxes.back()),
             QString("/*This DDL based on rdb$formats data and does not match exact structure...*/\n"
                     "create table \"ITEMS\" (\n\"ID\" INTEGER,\n\"NAME\" VARCHAR(40) CHARACTER SET UTF8,\n\"QTY\" INTEGER,\n"
                     "\"PRICE\" NUMERIC(9,2),\n\"ADDED\" DATE,\n\"NOTE\" BLOB SUB_TYPE 1 SEGMENT SIZE 80 CHARACTER SET UTF8\n);"));
}

void DatabaseTabTest::closeEmptiesEverything() {
    Opened o;
    QVERIFY(o.tab);
    QVERIFY(o.Select("ITEMS"));
    o.Click("btLastPage");
    QCOMPARE(o.Preview()->rowCount(), 5);

    // The session is closed first and the tab is told through Reload; every grid, count and action
    // must then be empty or off.
    o.db.CloseDatabase();
    o.tab->Reload();
    QCOMPARE(o.Relations()->model()->rowCount(), 0);
    // -1 is the current relation id when no relation is listed.
    QCOMPARE(o.tab->CurrentRelationId(), -1);
    QCOMPARE(o.Child<QTreeWidget>("tvPagesSummary")->topLevelItemCount(), 0);
    QCOMPARE(o.Grid("dbgGenerators")->rowCount(), 0);
    QCOMPARE(o.Preview()->rowCount(), 0);
    QCOMPARE(o.Preview()->columnCount(), 0);
    QVERIFY(o.Info().isEmpty());
    QCOMPARE(o.Child<QLabel>("laRelationCount")->text(), QString("0"));
    QVERIFY(!o.tab->findChild<QAction*>("miCopyName")->isEnabled());
    QVERIFY(!o.tab->RelationMenu()->findChild<QAction*>("miViewStructure")->isEnabled());
    QVERIFY(!o.tab->RelationMenu()->findChild<QAction*>("miRefreshPreview")->isEnabled());
    o.Click("btPreviewSrcData");  // nothing to show, and nothing breaks
    QCOMPARE(o.Preview()->rowCount(), 0);
    o.Child<QCheckBox>("cbShowAllRels")->click();  // no database: nothing to fill
    QCOMPARE(o.Relations()->model()->rowCount(), 0);
}

}  // namespace korvandel::shell

KORVANDEL_SHELL_TEST_MAIN(korvandel::shell::DatabaseTabTest)
#include "database_tab_test.moc"
