// The destination side of the window on databases of the embedded engine: the database dialog driven as a
// user drives it, and the destination tab (table browser, sequences, external functions) over a live
// destination.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <filesystem>

#include "modal_testing.h"
#include "destination/client_library.h"
#include "destination/dm_data.h"
#include "destination/fb_client.h"
#include "destination/messages.h"
#include "shell/create_db_dialog.h"
#include "shell/destination_tab.h"
#include "shell/destination_texts.h"
#include "support/test_support.h"

using namespace korvandel;
using korvandel::shell::CreateDbDialog;
using korvandel::shell::DestinationTab;

namespace {

// Presses the dialog's button once per call to Run, as the core's own tests do, with no window at all.
class ScriptedDialog : public fb::ConnectDialogDriver {
public:
    // Ignores the form and the caption and returns whatever press returns. The connect call
    // therefore succeeds exactly when the scripted press does.
    bool Run(fb::ConnectForm&, const std::string&, const std::function<bool()>& press) override { return press(); }
};

// All the statements share one read-committed write transaction, which is committed once after the
// last one runs.
void Execute(fb::Connection& db, std::initializer_list<const char*> statements) {
    fb::Transaction t(db, fb::Tpb::ReadCommittedWrite);
    for (const char* sql : statements) fb::Statement(t, sql).Execute();
    t.Commit();
}

// Reads only the first row. Each column becomes its text, and a NULL becomes "<null>". An empty
// vector means the query gave no row.
std::vector<std::string> Row(fb::Connection& db, const std::string& sql) {
    fb::Transaction t(db, fb::Tpb::ReadOnly);
    fb::Statement s(t, sql);
    s.Open();
    std::vector<std::string> row;
    if (s.Fetch())
        for (const auto& v : s.Row()) row.push_back(v.null ? "<null>" : v.text);
    return row;
}

// The name as stored in the catalog. The SQL in MakeDestination writes it inside quotes, with each
// inner quote doubled.
const std::string kQuotedTable = "He said \"hi\" x";
// 300 'd' characters followed by " the end", 308 in all. The UDF test compares it whole against a
// tooltip, so any cut in the description shows up there.
const std::string kLongDescription = std::string(300, 'd') + " the end";

// Two tables (one whose name needs quotes, one longer than a batch of the grid), two sequences of our
// own beside the engine's, and external functions of two modules.
void MakeDestination(const std::string& path) {
    // The destination is created with a UTF8 default character set.
    fb::ConnectParams p;
    p.database = path;
    p.defaultCharset = "UTF8";
    auto db = fb::Connection::Create(p);
    // The tables and sequences are made and committed in a first transaction, and the rows and
    // values go in a second one. B_SEQ is created before A_SEQ, so ordering by name gives a
    // different order from creation. Two of the three functions share the my_udfs module.
    Execute(*db, {"CREATE TABLE \"He said \"\"hi\"\" x\" (ID INTEGER, NOTE VARCHAR(20))", "CREATE TABLE PLAIN (N INTEGER)",
                  "CREATE SEQUENCE B_SEQ", "CREATE SEQUENCE A_SEQ",
                  "DECLARE EXTERNAL FUNCTION MY_ABS INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'my_abs' MODULE_NAME 'my_udfs'",
                  "DECLARE EXTERNAL FUNCTION MY_NEG INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'my_neg' MODULE_NAME 'my_udfs'",
                  "DECLARE EXTERNAL FUNCTION IB_ABS DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE "
                  "ENTRY_POINT 'IB_UDF_abs' MODULE_NAME 'ib_udf'"});
    // The comment statement is built into a named string so that the c_str() passed below stays
    // valid until Execute has run it.
    const std::string comment = "COMMENT ON EXTERNAL FUNCTION MY_NEG IS '" + kLongDescription + "'";
    // The recursive query gives PLAIN the rows 0 to 249, 250 in all, which is more than the grid's
    // first batch of 200. B_SEQ at 5 and A_SEQ at 100 make ordering by value put B_SEQ before
    // A_SEQ.
    Execute(*db, {"INSERT INTO \"He said \"\"hi\"\" x\" VALUES (1, 'one')", "INSERT INTO \"He said \"\"hi\"\" x\" VALUES (2, NULL)",
                  "INSERT INTO PLAIN WITH RECURSIVE R(N) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM R "
                  "WHERE N < 249) SELECT N FROM R",
                  "SET GENERATOR B_SEQ TO 5", "SET GENERATOR A_SEQ TO 100", comment.c_str()});
}

// Reads a cell under any role, with the display text as the default.
QString Cell(QAbstractItemModel* model, int row, int column, int role = Qt::DisplayRole) {
    return model->index(row, column).data(role).toString();
}

// Covers only the rows the model holds right now. Rows not yet fetched are not included.
QStringList Column(QAbstractItemModel* model, int column) {
    QStringList values;
    for (int r = 0; r < model->rowCount(); ++r) values << Cell(model, r, column);
    return values;
}

QStringList Items(QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

// A real click on a column title.
void ClickTitle(QTableView* grid, int column) {
    // Clicks the middle of the section, in the header viewport's coordinates, so the click goes
    // through the header's own handling, including sorting, as a user's click would.
    QHeaderView* header = grid->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The width the grid's shown columns take together.
int ColumnsWidth(const QTableView* grid) {
    // Hidden columns are skipped. The sum is compared with the viewport width to check that the
    // shown columns fill the grid exactly.
    int sum = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (!grid->isColumnHidden(c)) sum += grid->columnWidth(c);
    }
    return sum;
}

// Red text in the editor's palette is the sign the dialog uses to flag a path or library.
bool DrawnRed(QLineEdit* edit) { return edit->palette().color(QPalette::Text) == QColor(Qt::red); }

// A connected destination and the tab over it.
struct Destination {
    // Members are initialised in declaration order, so tc exists before path and dm use it. The
    // constructor body then creates the file and connects.
    test::TestContext tc;
    std::string path = tc.Dir().File("dest.fdb");
    fb::TdmData dm{tc.Ctx(), tc.Dir().Path().string()};
    bool connected = false;

    Destination() {
        MakeDestination(path);
        ScriptedDialog driver;
        bool quote = false;
        // connected holds the result of the scripted press, and every test that uses this struct
        // checks it first.
        connected = dm.RunConnectDialog(driver, 3, 0x800C, 0, true, "", path, quote);
    }
};

}  // namespace

class DestinationWidgetsTest : public QObject {
    Q_OBJECT
private slots:
    void filtersTakeQtsForm();
    void dialogCreatesWhatItsControlsSay();
    void dialogFollowsWhatIsTyped();
    void browserListsTablesAndPagesThroughContent();
    void browserMenuRunsItsCommandsAndSurvivesAReconnect();
    void sequencesAndUdfsFollowTheirTitles();
};

// QtFilter turns "description|pattern" pairs into Qt's "description (patterns)" entries joined by
// ";;". In the third case, "Odd" has an empty pattern and is dropped, which leaves only "SQL files
// (*.sql)".
void DestinationWidgetsTest::filtersTakeQtsForm() {
    const std::pair<std::string, QString> cases[] = {
        {msg::kDestinationFileFilter,
         "Known databases (*.fdb *.gdb *.ib);;Firebird database (*.fdb);;Interbase database (*.gdb *.ib);;All Files (*)"},
        {msg::kLibraryFileFilter,
         "Known library files (libfbclient.so* libgds.so*);;libfbclient.so.2 (libfbclient.so.2);;"
         "All shared objects (*.so*);;All files (*)"},
        // A pair without patterns offers nothing.
        {"Odd||SQL files (*.sql)|*.sql", "SQL files (*.sql)"},
    };
    for (const auto& [filter, expected] : cases) QCOMPARE(CreateDbDialog::QtFilter(filter), expected);
}

// The checks run inside the modal callback but only record flags, because a QVERIFY there would
// return from the lambda and not from the test. The flags are asserted after RunCreateDialog
// returns.
void DestinationWidgetsTest::dialogCreatesWhatItsControlsSay() {
    test::TestContext tc;
    fb::TdmData dm(tc.Ctx(), tc.Dir().Path().string());
    CreateDbDialog dialog(tc.Dir().Path().string());
    const std::string path = tc.Dir().File("made.fdb");
    // A one-byte file, there only so that a file exists at this path.
    const std::string taken = tc.Dir().Write("taken.fdb", {'x'});

    QString title, button;
    bool disabledWhenEmpty = false, redOverExisting = false, stayedOpen = false, plainForNew = false, enabledWithPath = false;
    bool createOnlyShown = false;
    shell::testing::WhenModal([&](QWidget*) {
        auto* ok = dialog.findChild<QPushButton*>("btOk");
        auto* edDBPath = dialog.findChild<QLineEdit*>("edDBPath");
        title = dialog.windowTitle();
        button = ok->text();
        createOnlyShown = dialog.findChild<QComboBox*>("cbPageSize")->isVisibleTo(&dialog) &&
                          dialog.findChild<QLineEdit*>("edCollation")->isVisibleTo(&dialog);
        disabledWhenEmpty = edDBPath->text().isEmpty() && !ok->isEnabled();
        edDBPath->setText(QString::fromStdString(taken));
        redOverExisting = DrawnRed(edDBPath);
        // The press over an existing file is refused. A warning naming that path is recorded, and
        // the dialog stays open.
        ok->click();  // refused: the file is there
        stayedOpen = dialog.isVisible();
        edDBPath->setText(QString::fromStdString(path));
        plainForNew = !DrawnRed(edDBPath);
        enabledWithPath = ok->isEnabled();
        dialog.findChild<QComboBox*>("cbSQLDialect")->setCurrentText("1");
        auto* pageSize = dialog.findChild<QComboBox*>("cbPageSize");
        pageSize->setCurrentIndex(pageSize->findText("4096"));
        dialog.findChild<QComboBox*>("cbCharacterSet")->setCurrentText("UTF8");
        // The enumerator cast to int is used as the combo index, so the combo's item order must
        // follow ForcedWritesChoice.
        dialog.findChild<QComboBox*>("cbSetFW")->setCurrentIndex(static_cast<int>(fb::ForcedWritesChoice::On));
        ok->click();
        // If the second press fails, the dialog is rejected so RunCreateDialog can return.
        if (dialog.isVisible()) dialog.reject();  // a failed press must not hang the test
    });
    // quote starts true, and the create flow turns it off, as checked further down.
    bool quote = true;
    QVERIFY(dm.RunCreateDialog(dialog, 3, 0x800C, 0, quote));
    QCOMPARE(title, QString(msg::kCreateCaption));
    QCOMPARE(button, QString(msg::kCreateButton));
    QVERIFY(createOnlyShown);
    QVERIFY(disabledWhenEmpty);
    QVERIFY(redOverExisting);
    QVERIFY(stayedOpen);
    QVERIFY(plainForNew);
    QVERIFY(enabledWithPath);
    // Exactly one warning was shown, and it names the taken path. No error box appeared.
    QCOMPARE(tc.Ui().warningBoxes, std::vector<std::string>{msg::CreateOverExisting(taken)});
    QVERIFY(tc.Ui().errorBoxes.empty());

    QVERIFY(dm.IsDestinationConnected());
    QVERIFY(!quote);
    fb::Connection& db = *dm.ExportDataBase();
    // The monitoring table confirms the choices made in the dialog: page size 4096, forced writes
    // on, and dialect 1.
    QCOMPARE(Row(db, "select MON$PAGE_SIZE, MON$FORCED_WRITES, MON$SQL_DIALECT from MON$DATABASE"),
             (std::vector<std::string>{"4096", "1", "1"}));
    auto charset = Row(db, "select trim(RDB$CHARACTER_SET_NAME) from RDB$DATABASE");
    QCOMPARE(charset, std::vector<std::string>{"UTF8"});
}

// Drives Run directly. The press copies the form as it stands when pressed and returns false, so
// OK never closes the dialog and each press is recorded.
void DestinationWidgetsTest::dialogFollowsWhatIsTyped() {
    test::TempDir dir;
    const std::string folder = dir.Path().string();
    const std::string existing = dir.Write("there.fdb", {'x'});
    CreateDbDialog dialog(folder);
    fb::ConnectForm form;
    form.library = fb::LinkedClientPath();

    struct Seen {
        QString title, button;
        bool createOnlyHidden = false, disabledWhenEmpty = false, redWhenMissing = false, plainWhenThere = false;
        QString integratedLibrary;
        bool integratedFixed = false, integratedRed = false, externalFree = false;
        QString typedUser;
    } seen;
    std::vector<fb::ConnectForm> pressed;
    auto press = [&] {
        pressed.push_back(form);
        return false;
    };
    shell::testing::WhenModal([&](QWidget*) {
        auto* ok = dialog.findChild<QPushButton*>("btOk");
        auto* edDBPath = dialog.findChild<QLineEdit*>("edDBPath");
        auto* edLibrary = dialog.findChild<QLineEdit*>("edLibrary");
        auto* edServerName = dialog.findChild<QLineEdit*>("edServerName");
        auto* btLibrary = dialog.findChild<QToolButton*>("btLibrary");
        auto* cbServerType = dialog.findChild<QComboBox*>("cbServerType");
        auto* edUserName = dialog.findChild<QLineEdit*>("edUserName");
        seen.title = dialog.windowTitle();
        seen.button = ok->text();
        seen.createOnlyHidden = !dialog.findChild<QComboBox*>("cbPageSize")->isVisibleTo(&dialog) &&
                                !dialog.findChild<QLineEdit*>("edCollation")->isVisibleTo(&dialog);
        seen.disabledWhenEmpty = !ok->isEnabled();
        // For a connection, a missing file is drawn red, yet OK stays enabled.
        edDBPath->setText(QString::fromStdString(dir.File("missing.fdb")));
        seen.redWhenMissing = DrawnRed(edDBPath) && ok->isEnabled();
        edDBPath->setText(QString::fromStdString(existing));
        seen.plainWhenThere = !DrawnRed(edDBPath);

        cbServerType->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
        // signal is emitted by hand to run the dialog's handler.
        emit cbServerType->activated(2);
        // With the integrated server type, the library becomes LIBS/local4 plus the client file
        // name under the dialog's folder. The field is read-only and drawn red, and the library
        // button and server name are disabled.
        seen.integratedLibrary = edLibrary->text();
        seen.integratedFixed = edLibrary->isReadOnly() && !btLibrary->isEnabled() && !edServerName->isEnabled();
        seen.integratedRed = DrawnRed(edLibrary);
        cbServerType->setCurrentIndex(0);
        emit cbServerType->activated(0);
        seen.externalFree = !edLibrary->isReadOnly() && btLibrary->isEnabled() && edServerName->isEnabled();
        // The linked client library is put back before OK is pressed, so the form the press
        // records carries it.
        edLibrary->setText(QString::fromStdString(fb::LinkedClientPath()));

        edUserName->clear();
        // keyClicks types lower case, and the field shows ADMIN as checked below.
        QTest::keyClicks(edUserName, "admin");
        seen.typedUser = edUserName->text();
        ok->click();  // the press refuses: the dialog stays
        // Cancel closes the dialog, and Run returns false.
        dialog.findChild<QPushButton*>("btCancel")->click();
    });
    QVERIFY(!dialog.Run(form, msg::kConnectTargetCaption, press));
    QCOMPARE(seen.title, QString(msg::kConnectTargetCaption));
    QCOMPARE(seen.button, QString(msg::kConnectButton));
    QVERIFY(seen.createOnlyHidden);
    QVERIFY(seen.disabledWhenEmpty);
    QVERIFY(seen.redWhenMissing);
    QVERIFY(seen.plainWhenThere);
    QCOMPARE(seen.integratedLibrary,
             QString::fromStdString((std::filesystem::path(folder) / "LIBS/local4" / fb::kFbClientFile).string()));
    QVERIFY(seen.integratedFixed);
    QVERIFY(seen.integratedRed);
    QVERIFY(seen.externalFree);
    QCOMPARE(seen.typedUser, QString("ADMIN"));
    // The press saw the controls written back.
    QCOMPARE(pressed.size(), std::size_t{1});
    QCOMPARE(pressed[0].userName, std::string("ADMIN"));
    QCOMPARE(pressed[0].dbPath, existing);
    QCOMPARE(pressed[0].serverType, fb::ServerType::External);
    // The forced-writes choice, left untouched, comes back as Off.
    QCOMPARE(pressed[0].setFW, fb::ForcedWritesChoice::Off);

    // Kept forced writes leave the choice empty; Escape gives up like Cancel.
    form.keepForcedWrites = true;
    int forcedWritesIndex = 0;
    shell::testing::WhenModal([&](QWidget*) {
        forcedWritesIndex = dialog.findChild<QComboBox*>("cbSetFW")->currentIndex();
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    QVERIFY(!dialog.Run(form, msg::kConnectCaption, press));
    QCOMPARE(forcedWritesIndex, -1);
    // Escape closes the dialog without calling press, so the count stays at one.
    QCOMPARE(pressed.size(), std::size_t{1});
}

void DestinationWidgetsTest::browserListsTablesAndPagesThroughContent() {
    Destination d;
    QVERIFY(d.connected);
    DestinationTab tab(d.tc.Ctx(), d.dm);
    auto* label = tab.findChild<QLabel*>("laDstDBName");
    tab.RefreshAll();
    QCOMPARE(label->text(), QString::fromStdString(d.dm.ConnectionString()));

    auto* tables = tab.findChild<QListWidget*>("lbTables");
    QCOMPARE(Items(tables), (QStringList{QString::fromStdString(kQuotedTable), "PLAIN"}));
    auto* content = tab.findChild<QTableView*>("dbgContent")->model();
    // With no table selected, the content model has no columns.
    QCOMPARE(content->columnCount(), 0);

    tables->setCurrentRow(0);
    QCOMPARE(content->columnCount(), 2);
    QCOMPARE(content->headerData(1, Qt::Horizontal).toString(), QString("NOTE"));
    QCOMPARE(content->rowCount(), 2);
    QCOMPARE(Cell(content, 0, 1), QString("one"));
    // A NULL value is shown as the kNullCell text.
    QCOMPARE(Cell(content, 1, 1), QString(shell::text::kNullCell));
    // Both rows of the small table came in the first batch, so there is nothing more to fetch.
    QVERIFY(!content->canFetchMore({}));

    // Longer than one batch: the rest comes when asked for.
    tables->setCurrentRow(1);
    QCOMPARE(content->columnCount(), 1);
    // The first batch holds 200 of the 250 rows. One fetchMore brings in the remaining 50.
    QCOMPARE(content->rowCount(), 200);
    QVERIFY(content->canFetchMore({}));
    content->fetchMore({});
    QCOMPARE(content->rowCount(), 250);
    QVERIFY(!content->canFetchMore({}));
    QStringList numbers = Column(content, 0);
    // The grid's row order is not relied on, so the values are sorted as numbers. 250 distinct
    // values running from 0 to 249 means every number is present.
    std::sort(numbers.begin(), numbers.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    QCOMPARE(numbers.front(), QString("0"));
    QCOMPARE(numbers.back(), QString("249"));
    QCOMPARE(numbers.removeDuplicates(), qsizetype{0});

    // Closing the destination empties the browser and, once it is done, the other views.
    d.dm.CloseDestination();
    QCOMPARE(tables->count(), 0);
    QCOMPARE(content->rowCount(), 0);
    QCOMPARE(content->columnCount(), 0);
    // The label and the sequence and action views update only once the queued events have run.
    QCoreApplication::processEvents();
    QCOMPARE(label->text(), QString(msg::kNoDestination));
    QCOMPARE(tab.findChild<QTableView*>("dbgDstSeq")->model()->rowCount(), 0);
    QVERIFY(!tab.findChild<QAction*>("acCopySeqCell")->isVisible());
    QCOMPARE(tab.findChild<QAction*>("acCountRows")->text(), QString(msg::kCountRowsDisabled));
}

void DestinationWidgetsTest::browserMenuRunsItsCommandsAndSurvivesAReconnect() {
    Destination d;
    QVERIFY(d.connected);
    DestinationTab tab(d.tc.Ctx(), d.dm);
    // The tab is shown at a fixed size so the layout gives the grids real widths.
    tab.resize(1366, 700);
    tab.show();
    tab.RefreshAll();
    auto* tables = tab.findChild<QListWidget*>("lbTables");
    auto* content = tab.findChild<QTableView*>("dbgContent")->model();
    auto* drop = tab.findChild<QAction*>("acDropTable");
    auto* empty = tab.findChild<QAction*>("acEmptyTable");
    auto* count = tab.findChild<QAction*>("acCountRows");
    auto* emptyAll = tab.findChild<QAction*>("acEmptyAll");
    // The pop-up offers exactly the four commands.
    QCOMPARE(tables->contextMenuPolicy(), Qt::ActionsContextMenu);
    // Only these four actions are attached to the list.
    QCOMPARE(tables->actions().size(), qsizetype{4});
    for (QAction* a : {drop, empty, count, emptyAll}) QVERIFY(tables->actions().contains(a));

    // Nothing selected: the table commands are off.
    QCOMPARE(count->text(), QString(msg::kCountRowsDisabled));
    QCOMPARE(emptyAll->text(), QString(msg::kEmptyAllItem));
    for (QAction* a : {drop, empty, count}) QVERIFY(!a->isEnabled());

    tables->setCurrentRow(0);
    // A table opened while the grid is in sight: its columns still take the grid's whole width.
    auto* contentGrid = tab.findChild<QTableView*>("dbgContent");
    // QTRY_COMPARE retries while events are processed, because column widths settle only after
    // layout.
    QTRY_COMPARE(ColumnsWidth(contentGrid), contentGrid->viewport()->width());
    QCOMPARE(drop->text(), QString::fromStdString(msg::DropTableItem(kQuotedTable)));
    QCOMPARE(empty->text(), QString::fromStdString(msg::EmptyTableItem(kQuotedTable)));
    QCOMPARE(count->text(), QString::fromStdString(msg::CountRowsItem(kQuotedTable)));
    for (QAction* a : {drop, empty, count}) QVERIFY(a->isEnabled());
    QCOMPARE(content->rowCount(), 2);

    // Emptied with the user's yes: the same table is shown again, now without rows.
    d.tc.Ui().questionAnswers = {true};
    empty->trigger();
    QCOMPARE(d.tc.Ui().questions, std::vector<std::string>{msg::EmptyTableQuestion(kQuotedTable)});
    QCOMPARE(d.tc.Ui().infoBoxes, std::vector<std::string>{msg::TableEmptied(kQuotedTable)});
    QCOMPARE(tables->currentItem()->text(), QString::fromStdString(kQuotedTable));
    QCOMPARE(content->columnCount(), 2);
    QCOMPARE(content->rowCount(), 0);
    count->trigger();
    // The row count is reported in an info box, and it shows 0 after the table was emptied.
    QCOMPARE(d.tc.Ui().infoBoxes.back(), msg::TableRows(kQuotedTable, 0));

    // A fresh attachment while a table is open: the grid lets it go and opens again afterwards.
    tables->setCurrentRow(1);
    QCOMPARE(content->rowCount(), 200);
    // Reconnecting empties the content grid at once. The table list is rebuilt after events run,
    // and row 1 stays current.
    d.dm.ReconnectDestination();
    QVERIFY(d.dm.IsDestinationConnected());
    QCOMPARE(content->rowCount(), 0);
    QVERIFY(!content->canFetchMore({}));
    QCoreApplication::processEvents();
    QCOMPARE(Items(tables), (QStringList{QString::fromStdString(kQuotedTable), "PLAIN"}));
    QCOMPARE(tables->currentRow(), 1);
    // A click on the table still selected opens it again.
    QTest::mouseClick(tables->viewport(), Qt::LeftButton, {}, tables->visualItemRect(tables->item(1)).center());
    QCOMPARE(content->rowCount(), 200);
    // The table can be dropped now that nothing holds it: the list loses it.
    d.tc.Ui().questionAnswers = {true};
    // The drop acts on PLAIN, the current table. No error box appears, and the content grid
    // empties.
    drop->trigger();
    QCOMPARE(d.tc.Ui().infoBoxes.back(), msg::TableDropped("PLAIN"));
    QVERIFY(d.tc.Ui().errorBoxes.empty());
    QCOMPARE(Items(tables), QStringList{QString::fromStdString(kQuotedTable)});
    QCOMPARE(content->rowCount(), 0);
}

void DestinationWidgetsTest::sequencesAndUdfsFollowTheirTitles() {
    Destination d;
    QVERIFY(d.connected);
    DestinationTab tab(d.tc.Ctx(), d.dm);
    tab.resize(1366, 700);
    tab.show();
    tab.RefreshAll();
    auto* pages = tab.findChild<QTabWidget*>("pcDestination");

    // Sequences: number order first; a title click orders by its column.
    pages->setCurrentIndex(1);
    auto* seqGrid = tab.findChild<QTableView*>("dbgDstSeq");
    QAbstractItemModel* seq = seqGrid->model();
    QCOMPARE(seq->columnCount(), 3);
    QCOMPARE(seq->headerData(0, Qt::Horizontal).toString(), QString("No"));
    QCOMPARE(seq->headerData(1, Qt::Horizontal).toString(), QString("Sequence Name"));
    QCOMPARE(seq->headerData(2, Qt::Horizontal).toString(), QString("Value"));
    // The grid shows every sequence the data module holds, including the engine's own.
    QCOMPARE(seq->rowCount(), static_cast<int>(d.dm.Sequences().Count()));
    // The names take the width; number and value keep to their contents.
    QTRY_COMPARE(ColumnsWidth(seqGrid), seqGrid->viewport()->width());
    QVERIFY(seqGrid->columnWidth(1) > seqGrid->columnWidth(0) + seqGrid->columnWidth(2));
    QCOMPARE(seqGrid->horizontalHeader()->sectionResizeMode(2), QHeaderView::ResizeToContents);
    QVERIFY(Column(seq, 1).contains("A_SEQ") && Column(seq, 1).contains("B_SEQ"));
    QStringList numbers = Column(seq, 0);
    // The No column numbers the rows 1, 2, 3 and so on, in the order shown.
    for (int i = 0; i < numbers.size(); ++i) QCOMPARE(numbers[i].toInt(), i + 1);

    ClickTitle(seqGrid, 1);
    QCOMPARE(d.dm.Sequences().Order(), std::string("idxDstSeqName"));
    QStringList names = Column(seq, 1);
    QStringList sortedNames = names;
    std::sort(sortedNames.begin(), sortedNames.end(), [](const QString& a, const QString& b) {
        // The names are compared as std::string, that is byte by byte, to match the order the name
        // index gives.
        return a.toStdString() < b.toStdString();
    });
    QCOMPARE(names, sortedNames);
    ClickTitle(seqGrid, 2);
    QCOMPARE(d.dm.Sequences().Order(), std::string("idxDstSeqValue"));
    const QStringList values = Column(seq, 2);
    // The values do not decrease down the grid, so B_SEQ at 5 comes before A_SEQ at 100.
    for (int i = 1; i < values.size(); ++i) QVERIFY(values[i - 1].toLongLong() <= values[i].toLongLong());
    const int b = Column(seq, 1).indexOf("B_SEQ"), a = Column(seq, 1).indexOf("A_SEQ");
    QVERIFY(b < a);
    QCOMPARE(Cell(seq, a, 2), QString("100"));

    // The pop-up copies the selected cell.
    auto* copySeq = tab.findChild<QAction*>("acCopySeqCell");
    QVERIFY(copySeq->isVisible() && copySeq->isEnabled());
    // The copy action is the grid's only action.
    QCOMPARE(seqGrid->actions(), QList<QAction*>{copySeq});
    // Selecting the B_SEQ name cell makes it the cell the action copies.
    seqGrid->selectionModel()->select(seq->index(b, 1), QItemSelectionModel::ClearAndSelect);
    copySeq->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QString("B_SEQ"));

    // External functions: the module names first, then every function; titles order both ways.
    pages->setCurrentIndex(2);
    auto* udfGrid = tab.findChild<QTableView*>("dbgUDFs");
    QAbstractItemModel* udfs = udfGrid->model();
    auto* modulesOnly = tab.findChild<QAction*>("acShowModulesOnly");
    auto* showAll = tab.findChild<QAction*>("acShowAll");
    QCOMPARE(modulesOnly->text(), QString("Show only module names"));
    QCOMPARE(showAll->text(), QString("Show all"));
    QVERIFY(modulesOnly->isChecked() && !showAll->isChecked());
    // Modules-only mode shows one row per module in name order, with an empty function column.
    QCOMPARE(Column(udfs, 0), (QStringList{"ib_udf", "my_udfs"}));
    QCOMPARE(Column(udfs, 1), (QStringList{"", ""}));

    showAll->trigger();
    QVERIFY(showAll->isChecked() && !modulesOnly->isChecked());
    QCOMPARE(Column(udfs, 1), (QStringList{"IB_ABS", "MY_ABS", "MY_NEG"}));
    // The first click leaves the names ascending, since they already are, and the second reverses
    // them. The sort indicator follows each click.
    ClickTitle(udfGrid, 1);
    QCOMPARE(Column(udfs, 1), (QStringList{"IB_ABS", "MY_ABS", "MY_NEG"}));
    QCOMPARE(udfGrid->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    ClickTitle(udfGrid, 1);
    QCOMPARE(Column(udfs, 1), (QStringList{"MY_NEG", "MY_ABS", "IB_ABS"}));
    QCOMPARE(udfGrid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(udfGrid->horizontalHeader()->sortIndicatorSection(), 1);
    ClickTitle(udfGrid, 2);
    // Sorting by entry point puts IB_UDF_abs first, followed by my_abs and my_neg.
    QCOMPARE(Column(udfs, 2), (QStringList{"IB_UDF_abs", "my_abs", "my_neg"}));
    // After that sort, row 2 is MY_NEG. Its tooltip in column 3 holds the full 308-character
    // description.
    QCOMPARE(Cell(udfs, 2, 3, Qt::ToolTipRole), QString::fromStdString(kLongDescription));

    modulesOnly->trigger();
    // Switching back gives the two module rows again, and the UDF copy action is visible.
    QCOMPARE(Column(udfs, 0), (QStringList{"ib_udf", "my_udfs"}));
    QVERIFY(tab.findChild<QAction*>("acCopyUdfCell")->isVisible());

}

KORVANDEL_SHELL_TEST_MAIN(DestinationWidgetsTest)
#include "destination_widgets_test.moc"
