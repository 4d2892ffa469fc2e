// The destination side as a whole, on databases of the embedded engine: the create and connect flows with
// their questions and failures, the constraint manager's seam, the views, and scripts through isql.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "destination/client_library.h"
#include "destination/db_explorer.h"
#include "destination/destination.h"
#include "destination/dm_data.h"
#include "destination/isql_runner.h"
#include "destination/messages.h"
#include "support/test_support.h"

namespace korvandel::fb {
namespace {

// The user at the dialog: types with edit before each press, gives up after the presses.
class ScriptedDialog : public ConnectDialogDriver {
public:
    // Called before every press with the press number, counted from 0.
    std::function<void(ConnectForm&, int press)> edit;
    // With 0 the dialog closes at once without a press, as a cancel.
    int presses = 1;
    std::vector<std::string> captions;
    ConnectForm opened;  // as the dialog showed it
    ConnectForm closed;  // as it was left

    // Each press calls the code's own handler; the first one that returns true ends the dialog
    // with true, and if every press fails the dialog returns false.
    bool Run(ConnectForm& form, const std::string& caption, const std::function<bool()>& press) override {
        captions.push_back(caption);
        // A copy of the form as the code filled it before any edit.
        opened = form;
        for (int i = 0; i < presses; ++i) {
            if (edit) edit(form, i);
            if (press()) {
                closed = form;
                return true;
            }
        }
        closed = form;
        return false;
    }
};

// Only the first row of the result is read; a NULL becomes "<null>" and no row gives an empty
// vector.
std::vector<std::string> Row(Connection& db, const std::string& sql) {
    Transaction t(db, Tpb::ReadOnly);
    Statement s(t, sql);
    s.Open();
    std::vector<std::string> row;
    if (s.Fetch()) {
        for (const auto& v : s.Row()) row.push_back(v.null ? "<null>" : v.text);
    }
    return row;
}

// All statements share one transaction and are committed together at the end.
void Run(Connection& db, std::initializer_list<const char*> statements) {
    Transaction t(db, Tpb::ReadCommittedWrite);
    for (const char* sql : statements) Statement(t, sql).Execute();
    t.Commit();
}

std::string Trimmed(std::string s) {
    // Names from the system tables come back padded with blanks; a string of blanks only becomes
    // empty, since npos plus one wraps to 0.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// A database made outside the dialog.
void Make(const std::string& path, int dialect, const std::string& charset, std::initializer_list<const char*> ddl = {}) {
    ConnectParams p;
    p.database = path;
    p.dialect = dialect;
    p.defaultCharset = charset;
    // The connection is released when the function returns, so the file is free for the code under
    // test.
    auto db = Connection::Create(p);
    if (ddl.size()) Run(*db, ddl);
}

// A constraint manager that counts what is asked of it.
struct CountingConstraints : DestinationConstraints {
    bool ready = true;
    int* opened;
    int* rescans;
    int* alive;
    // alive goes up in the constructor and down in the destructor, so 0 means every manager made
    // has been destroyed.
    CountingConstraints(bool r, int* o, int* s, int* a) : ready(r), opened(o), rescans(s), alive(a) { ++*alive; }
    ~CountingConstraints() override { --*alive; }
    bool Ready() const override { return ready; }
    void OpenViews() override { ++*opened; }
    void Rescan(bool) override { ++*rescans; }
};

TEST(DmDataTest, CreateSetsWhatTheDialogSaysAndNeverOverwrites) {
    test::TestContext tc;
    TdmData dm(tc.Ctx(), tc.Dir().Path().string());
    const std::string path = tc.Dir().File("new.fdb");
    ScriptedDialog dialog;
    dialog.edit = [&](ConnectForm& f, int) {
        f.dbPath = path;
        f.pageSize = "4096";
        f.characterSet = "UTF8";
        f.collation = "unicode_ci";
        f.setFW = ForcedWritesChoice::On;
    };
    bool quote = false;
    // Dialect 3 and a source of ODS 0x800C.0, which maps to the integrated Firebird 3 engine; on
    // failure the error boxes are printed.
    ASSERT_TRUE(dm.RunCreateDialog(dialog, 3, 0x800C, 0, quote)) << ::testing::PrintToString(tc.Ui().errorBoxes);
    EXPECT_EQ(dialog.captions, std::vector<std::string>{msg::kCreateCaption});
    EXPECT_TRUE(dialog.opened.createMode);
    EXPECT_EQ(dialog.opened.serverType, ServerType::Integrated3);
    // The password the dialog offers is the one kept in the options.
    EXPECT_EQ(dialog.opened.password, tc.Opts().destinationPassword);
    // A dialect-3 destination sets quote to true.
    EXPECT_TRUE(quote);
    EXPECT_TRUE(dm.IsDestinationConnected());
    EXPECT_TRUE(tc.Opts().IsDestinationConnected());
    EXPECT_EQ(std::filesystem::path(dm.DestinationServerFileName()), std::filesystem::path(path));
    EXPECT_EQ(tc.CountInLog(msg::CreatingDatabase(path)), 1);
    // The password never reaches the log.
    EXPECT_EQ(tc.LogText().find(tc.Opts().destinationPassword), std::string::npos);

    Connection& db = *dm.ExportDataBase();
    // Page size 4096, forced writes 1 for On, and dialect 3, each as the form asked.
    EXPECT_EQ(Row(db, "select MON$PAGE_SIZE, MON$FORCED_WRITES, MON$SQL_DIALECT from MON$DATABASE"),
              (std::vector<std::string>{"4096", "1", "3"}));
    EXPECT_EQ(Trimmed(Row(db, "select RDB$CHARACTER_SET_NAME from RDB$DATABASE").at(0)), "UTF8");
    // The collation typed in lower case is stored upper case as UTF8's default collation.
    EXPECT_EQ(Trimmed(Row(db, "select RDB$DEFAULT_COLLATE_NAME from RDB$CHARACTER_SETS where RDB$CHARACTER_SET_NAME = 'UTF8'").at(0)),
              "UNICODE_CI");
    // The views were read: the engine's own generators with their values, in number order.
    ASSERT_FALSE(dm.Sequences().Empty());
    EXPECT_EQ(dm.Sequences().Order(), "idxItemNo");
    EXPECT_EQ(dm.Sequences().Sorted().front()->itemNo, 1);
    EXPECT_TRUE(dm.Udfs().open);

    // A second create on the same path: the earlier destination is closed, the file left as it is.
    dm.CloseDestination();
    // Size and write time are taken now to prove the refused create leaves the file untouched.
    const auto size = std::filesystem::file_size(path);
    const auto written = std::filesystem::last_write_time(path);
    ScriptedDialog again;
    again.edit = [&](ConnectForm& f, int) { f.dbPath = path; };
    EXPECT_FALSE(dm.RunCreateDialog(again, 3, 0, 0, quote));
    EXPECT_EQ(again.opened.dbPath, path);  // the path of the last press is remembered
    // Exactly one warning: the file is there and is not created over.
    EXPECT_EQ(tc.Ui().warningBoxes, std::vector<std::string>{msg::CreateOverExisting(path)});
    EXPECT_FALSE(dm.IsDestinationConnected());
    EXPECT_FALSE(tc.Opts().IsDestinationConnected());
    EXPECT_TRUE(dm.Sequences().Empty());
    EXPECT_EQ(std::filesystem::file_size(path), size);
    EXPECT_EQ(std::filesystem::last_write_time(path), written);
}

TEST(DmDataTest, AFailedCreateLeavesNoFileAndTheDialogOpen) {
    test::TestContext tc;
    TdmData dm(tc.Ctx(), tc.Dir().Path().string());
    const std::string path = tc.Dir().File("half.fdb");
    ScriptedDialog dialog;
    // Three presses: the first two fail, the third succeeds.
    dialog.presses = 3;
    dialog.edit = [&](ConnectForm& f, int press) {
        f.dbPath = path;
        f.characterSet = "UTF8";
        // An unknown character set fails the create itself, an unknown collation only after it.
        f.characterSet = press == 0 ? "NO_SUCH_SET" : "UTF8";
        f.collation = press == 1 ? "NO_SUCH_COLLATION" : "";
    };
    bool quote = false;
    // Dialect 1 this time, which shows in quote and in the database's dialect below.
    EXPECT_TRUE(dm.RunCreateDialog(dialog, 1, 0x800C, 0, quote));
    ASSERT_EQ(tc.Ui().errorBoxes.size(), 2u);
    // Each box starts with the CreatingFailed prefix and then carries the engine's text naming the
    // bad value.
    for (const auto& box : tc.Ui().errorBoxes) EXPECT_EQ(box.rfind(msg::CreatingFailed(""), 0), 0u) << box;
    EXPECT_NE(tc.Ui().errorBoxes[0].find("NO_SUCH_SET"), std::string::npos) << tc.Ui().errorBoxes[0];
    EXPECT_NE(tc.Ui().errorBoxes[1].find("NO_SUCH_COLLATION"), std::string::npos) << tc.Ui().errorBoxes[1];
    // The third press made it, in dialect 1.
    EXPECT_FALSE(quote);
    EXPECT_EQ(dm.ExportDataBase()->DatabaseDialect(), 1);
    dm.CloseDestination();

    // Given up after the failures: nothing is left on disk.
    std::filesystem::remove(path);
    ScriptedDialog failing;
    failing.presses = 1;
    failing.edit = [&](ConnectForm& f, int) {
        f.dbPath = path;
        f.characterSet = "UTF8";
        // An unknown collation fails after the database file already exists, so its absence
        // afterwards shows the failed create removes it.
        f.collation = "NO_SUCH_COLLATION";
    };
    EXPECT_FALSE(dm.RunCreateDialog(failing, 3, 0x800C, 0, quote));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(dm.IsDestinationConnected());
}

TEST(DmDataTest, ConnectAsksAboutDialectAndCharacterSetAndWarnsOfForeignUdfs) {
    test::TestContext tc;
    const std::string d1 = tc.Dir().File("dialect1.fdb");
    // A dialect-1 database with WIN1251 and external functions in three modules: my_udfs, ib_udf
    // and fbudf.dll.
    Make(d1, 1, "WIN1251",
         {"DECLARE EXTERNAL FUNCTION MY_ABS INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'my_abs' MODULE_NAME 'my_udfs'",
          "DECLARE EXTERNAL FUNCTION IB_ABS DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE ENTRY_POINT 'IB_UDF_abs' "
          "MODULE_NAME 'ib_udf'",
          "DECLARE EXTERNAL FUNCTION FB_X INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'x' MODULE_NAME 'fbudf.dll'"});
    TdmData dm(tc.Ctx(), tc.Dir().Path().string());
    // quote starts true so that its turn to false shows the connect set it.
    bool quote = true;

    // Dialect 3 chosen for a dialect-1 database, WIN1251 typed in lower case: one question, answered yes.
    tc.Ui().questionAnswers = {true};
    ScriptedDialog dialog;
    dialog.edit = [&](ConnectForm& f, int) { f.characterSet = "win1251"; };
    ASSERT_TRUE(dm.RunConnectDialog(dialog, 3, 0x800C, 0, false, msg::kConnectTargetCaption, d1, quote));
    EXPECT_EQ(dialog.captions, std::vector<std::string>{msg::kConnectTargetCaption});
    EXPECT_EQ(dialog.opened.dbPath, d1);
    // The question names the database's dialect 1 and the chosen 3.
    EXPECT_EQ(tc.Ui().questions, std::vector<std::string>{msg::WrongDialect(1, 3)});
    EXPECT_EQ(tc.Ui().questionTitles, std::vector<std::string>{msg::kWrongParametersTitle});
    // The yes answer put the database's dialect into the form.
    EXPECT_EQ(dialog.closed.sqlDialect, "1");
    EXPECT_EQ(dm.ExportDataBase()->Params().dialect, 1);
    EXPECT_FALSE(quote);
    // Only my_udfs is named: ib_udf and fbudf.dll are not reported; each module sits on its own
    // line, indented four blanks and ended by CR LF.
    EXPECT_EQ(tc.Ui().warningBoxes, std::vector<std::string>{msg::ExternalUdfs("    my_udfs\r\n")});
    EXPECT_EQ(tc.CountInLog(msg::ConnectingTo(d1)), 1);

    // The external functions: by module, then every function in a chosen order; a column of no kind is refused.
    ASSERT_EQ(dm.Udfs().rows.size(), 3u);
    // Showing modules only, the rows are sorted by module name, one per module, with no function
    // name.
    EXPECT_EQ(dm.Udfs().rows[0].moduleName, "fbudf.dll");
    EXPECT_EQ(dm.Udfs().rows[2].moduleName, "my_udfs");
    EXPECT_EQ(dm.Udfs().rows[2].functionName, "");
    dm.ShowOnlyModuleNames(false);
    // true orders descending: MY_ABS, IB_ABS, FB_X.
    EXPECT_TRUE(dm.SetUdfOrder("RDB$FUNCTION_NAME", true));
    ASSERT_EQ(dm.Udfs().rows.size(), 3u);
    EXPECT_EQ(dm.Udfs().rows[0].functionName, "MY_ABS");
    EXPECT_EQ(dm.Udfs().rows[0].entryPoint, "my_abs");
    EXPECT_EQ(dm.Udfs().rows[2].functionName, "FB_X");
    // A column name with anything after it is refused, and the order stays as it was.
    EXPECT_FALSE(dm.SetUdfOrder("RDB$FUNCTION_NAME; drop table X", false));

    // Dialect 1 chosen and the character set refused: the question is asked, the choice kept; with the
    // forced-writes flag kept no UDF check runs.
    tc.Ui().questions.clear();
    tc.Ui().warningBoxes.clear();
    tc.Ui().questionAnswers = {false};
    ScriptedDialog second;
    second.edit = [&](ConnectForm& f, int) {
        f.sqlDialect = "1";
        f.characterSet = "UTF8";
        f.keepForcedWrites = true;
    };
    ASSERT_TRUE(dm.RunConnectDialog(second, 1, 0x800C, 0, false, "", d1, quote));
    EXPECT_EQ(tc.Ui().questions, std::vector<std::string>{msg::WrongCharset("WIN1251", "UTF8")});
    // Refusing keeps the character set the user chose rather than the database's.
    EXPECT_EQ(dm.ExportDataBase()->Params().charset, "UTF8");
    EXPECT_TRUE(tc.Ui().warningBoxes.empty());

    // NONE never asks; dialect 1 for a dialect-3 database asks nothing either.
    const std::string d3 = tc.Dir().File("dialect3.fdb");
    Make(d3, 3, "UTF8");
    tc.Ui().questions.clear();
    ScriptedDialog third;
    third.edit = [&](ConnectForm& f, int) {
        f.sqlDialect = "1";
        f.characterSet = "none";
        f.setFW = ForcedWritesChoice::Off;
    };
    ASSERT_TRUE(dm.RunConnectDialog(third, 1, 0x800C, 0, false, "", d3, quote));
    EXPECT_TRUE(tc.Ui().questions.empty());
    EXPECT_FALSE(quote);
    // Forced writes Off is applied on connect, so the engine reports 0.
    EXPECT_EQ(Row(*dm.ExportDataBase(), "select MON$FORCED_WRITES from MON$DATABASE"), std::vector<std::string>{"0"});
}

TEST(DmDataTest, TheMainWindowsConnectKeepsQuoteNamesInStepWithTheDestination) {
    test::TestContext tc;
    const std::string d1 = tc.Dir().File("d1.fdb");
    Make(d1, 1, "UTF8");
    TdmData dm(tc.Ctx(), tc.Dir().Path().string());
    // Quoting starts on, so the dialect-1 destination must turn it off.
    tc.Opts().quoteNames = true;
    int rebuilt = 0;
    ScriptedDialog dialog;
    const std::string source1 = tc.Dir().File("damaged.fdb");
    dialog.edit = [&](ConnectForm& f, int) {
        f.sqlDialect = "1";
        f.dbPath = d1;
    };
    // Dialect 1, ODS 0x800C.0, the source path, and false; the same last field is true where the
    // comment below speaks of loaded metadata.
    const SourceFacts source{1, 0x800C, 0, source1, false};
    ASSERT_TRUE(dm.ConnectDestination(dialog, source, false, msg::kConnectTargetCaption, [&] { ++rebuilt; }));
    // The damaged source is never offered as the destination: the dialog starts on the last path used.
    EXPECT_EQ(dialog.opened.dbPath, "");
    // The change of quoting is applied, the rebuild callback runs once, and the change is told in
    // an info box and in the log.
    EXPECT_FALSE(tc.Opts().quoteNames);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(tc.Ui().infoBoxes, std::vector<std::string>{msg::QuotingChanged(false)});
    EXPECT_EQ(tc.CountInLog(msg::QuotingChanged(false)), 1);
    EXPECT_EQ(tc.CountInLog(msg::ConnectedTo(dm.DestinationServerFileName())), 1);

    // Create: the code-page reminder first (not with loaded metadata); a dialect-3 database turns quoting on.
    tc.Ui().infoBoxes.clear();
    ScriptedDialog create;
    create.edit = [&](ConnectForm& f, int) { f.dbPath = tc.Dir().File("d3.fdb"); };
    ASSERT_TRUE(dm.CreateDestination(create, SourceFacts{3, 0x800C, 0, d1, false}, false, [&] { ++rebuilt; }));
    EXPECT_TRUE(tc.Opts().quoteNames);
    EXPECT_EQ(rebuilt, 2);
    // The reminder comes before the quoting notice.
    EXPECT_EQ(tc.Ui().infoBoxes, (std::vector<std::string>{msg::kPayAttention, msg::QuotingChanged(true)}));
    tc.Ui().infoBoxes.clear();
    ScriptedDialog loaded;
    // No press: the dialog is cancelled, so no reminder, no notice and no rebuild.
    loaded.presses = 0;
    EXPECT_FALSE(dm.CreateDestination(loaded, SourceFacts{3, 0x800C, 0, d1, true}, false, [&] { ++rebuilt; }));
    EXPECT_TRUE(tc.Ui().infoBoxes.empty());
    EXPECT_EQ(rebuilt, 2);
}

TEST(DmDataTest, AFailedConnectKeepsTheDialogOpenAndNamesTheReason) {
    test::TestContext tc;
    const std::string good = tc.Dir().File("good.fdb");
    Make(good, 3, "UTF8");
    // A two-byte file with the client library's name, which can not be loaded.
    const std::string notALibrary = tc.Dir().Write("libfbclient.so.2", {'n', 'o'});
    TdmData dm(tc.Ctx(), tc.Dir().Path().string());
    ScriptedDialog dialog;
    dialog.presses = 4;
    dialog.edit = [&](ConnectForm& f, int press) {
        f.serverType = ServerType::Integrated3;
        f.dbPath = press == 0 ? tc.Dir().File("missing.fdb") : good;
        // Press 1 names a library that does not exist, press 2 the fake one, press 3 the client
        // this program links.
        f.library = press == 1 ? tc.Dir().File("LIBS/local3/libfbclient.so.2") : press == 2 ? notALibrary : LinkedClientPath();
    };
    bool quote = false;
    // No start path and ODS 0.0; the fourth press is the first to succeed.
    ASSERT_TRUE(dm.RunConnectDialog(dialog, 3, 0, 0, false, "", "", quote));
    const auto& boxes = tc.Ui().errorBoxes;
    ASSERT_EQ(boxes.size(), 3u);
    for (const auto& box : boxes) EXPECT_EQ(box.rfind(msg::OpeningFailed(""), 0), 0u) << box;
    EXPECT_NE(boxes[0].find("missing.fdb"), std::string::npos) << boxes[0];
    // The box for a missing database carries the engine's I/O error text.
    EXPECT_NE(boxes[0].find("I/O error"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[1].find(msg::ClientLibraryMissing(tc.Dir().File("LIBS/local3/libfbclient.so.2"))), std::string::npos) << boxes[1];
    EXPECT_NE(boxes[2].find("can not be loaded"), std::string::npos) << boxes[2];
    EXPECT_TRUE(dm.IsDestinationConnected());

    // Cancelled: closed, nothing kept.
    ScriptedDialog cancelled;
    cancelled.presses = 0;
    // A cancel also ends the connection from the earlier dialog.
    EXPECT_FALSE(dm.RunConnectDialog(cancelled, 3, 0x800C, 0, false, "", good, quote));
    EXPECT_FALSE(dm.IsDestinationConnected());
    EXPECT_EQ(cancelled.opened.dbPath, good);
}

TEST(DmDataTest, TheConstraintManagerDecidesWhetherTheDestinationStays) {
    test::TestContext tc;
    const std::string path = tc.Dir().File("c.fdb");
    Make(path, 3, "UTF8");
    TdmData dm(tc.Ctx(), tc.Dir().Path().string());
    int opened = 0, rescans = 0, alive = 0;
    bool ready = false;
    std::vector<std::pair<bool, bool>> made;  // silent, quote names
    // Each attempt builds a manager on the attached connection, passing the silent and quote
    // flags.
    dm.SetConstraintsFactory([&](Connection& c, bool silent, bool quote) {
        EXPECT_TRUE(c.Attached());
        made.emplace_back(silent, quote);
        return std::make_unique<CountingConstraints>(ready, &opened, &rescans, &alive);
    });
    ScriptedDialog dialog;
    bool quote = false;
    // Not ready (the status table refused): disconnected, as before the attempt.
    EXPECT_FALSE(dm.RunConnectDialog(dialog, 3, 0x800C, 0, false, "", path, quote));
    EXPECT_FALSE(dm.IsDestinationConnected());
    EXPECT_FALSE(tc.Opts().IsDestinationConnected());
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(opened, 0);

    ready = true;
    // The fifth argument true arrives as silent; both attempts pass quote true for this dialect-3
    // database.
    EXPECT_TRUE(dm.RunConnectDialog(dialog, 3, 0x800C, 0, true, "", path, quote));
    EXPECT_EQ(made, (std::vector<std::pair<bool, bool>>{{false, true}, {true, true}}));
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(opened, 1);

    // The browser holds a table open while the destination attaches anew, and lets it go.
    {
        Transaction t(*dm.ExportDataBase(), Tpb::ReadCommittedWrite);
        Statement(t, "CREATE TABLE SHOWN (ID INTEGER)").Execute();
        t.Commit();
    }
    TfrDBExplorer browser(tc.Ctx());
    dm.AddDetachListener([&](bool closing) { browser.OnDestinationDetach(closing); });
    browser.RefreshTableList(dm.ExportDataBase());
    ASSERT_TRUE(browser.Select("SHOWN"));
    EXPECT_TRUE(browser.ContentOpen());
    // The listener lets the browser close its content before the new attachment, and the views are
    // opened again.
    dm.ReconnectDestination();
    EXPECT_FALSE(browser.ContentOpen());
    EXPECT_EQ(opened, 2);
    ASSERT_TRUE(browser.Select("SHOWN"));

    // A script: run, a fresh attachment, the views and the constraints read again.
    const std::string script = tc.Dir().File("s.sql");
    // A lower-case sequence name, and a value beyond 32 bits.
    std::ofstream(script) << "CREATE SEQUENCE \"lower case\";\nCOMMIT;\nALTER SEQUENCE \"lower case\" RESTART WITH 5000000000;\nCOMMIT;\n";
    // A successful script returns 1, then the destination rescans its constraints once and reopens
    // the views.
    EXPECT_EQ(dm.RunScript(script), 1);
    EXPECT_EQ(rescans, 1);
    EXPECT_EQ(opened, 3);
    const auto* seq = dm.Sequences().FindIf([](const DstSeqRow& r) { return r.dstSeqName == "lower case"; });
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->dstSeqValue, 5000000000);
    // Ordered by value, 5000000000 is the largest, so the new sequence comes last.
    EXPECT_TRUE(dm.Sequences().SetOrder("idxDstSeqValue"));
    EXPECT_EQ(dm.Sequences().Sorted().back()->dstSeqName, "lower case");

    ASSERT_TRUE(browser.Select("SHOWN"));
    // Closing tells the browser through the listener, destroys the manager, empties the sequences
    // and resets their order.
    dm.CloseDestination();
    EXPECT_FALSE(browser.Menu().dropEnabled);
    EXPECT_TRUE(browser.Tables().empty());
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(dm.Sequences().Empty());
    EXPECT_EQ(dm.Sequences().Order(), "idxItemNo");
}

TEST(DmDataTest, ScriptsAskForIsqlAndShowWhatItSaid) {
    test::TestContext tc;
    const std::string path = tc.Dir().File("s.fdb");
    Make(path, 3, "UTF8");
    TdmData dm(tc.Ctx(), tc.Dir().Path().string());
    ScriptedDialog dialog;
    bool quote = false;
    ASSERT_TRUE(dm.RunConnectDialog(dialog, 3, 0x800C, 0, false, "", path, quote));
    // The tests need a real isql found without a hint.
    const std::string isql = FindIsql("");
    ASSERT_FALSE(isql.empty());
    const std::string good = tc.Dir().File("good.sql");
    std::ofstream(good) << "SELECT 'hello from isql' FROM RDB$DATABASE;\n";
    const std::string bad = tc.Dir().File("bad.sql");
    // With BAIL on, isql stops at the syntax error.
    std::ofstream(bad) << "SET BAIL ON;\nCREATE TABLE BROKEN (;\n";

    // A missing script runs nothing and asks nothing.
    std::string tool = isql;
    // A script file that does not exist gives 0 and asks nothing.
    EXPECT_EQ(dm.RunIsqlScript(tool, tc.Dir().File("none.sql")), 0);
    EXPECT_TRUE(tc.Ui().questions.empty());

    // No isql anywhere: asked; a cancelled choice asks again; the chosen file is kept and runs.
    const std::string pathVar = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", tc.Dir().Path().c_str(), 1);
    tool = "isql.exe";
    tc.Ui().questionAnswers = {true, true};
    // The first file request is cancelled, which leads to the question again; the second returns
    // the real isql.
    tc.Ui().fileAnswers = {std::nullopt, isql};
    const int ran = dm.RunIsqlScript(tool, good);
    EXPECT_EQ(ran, 1);
    // The chosen file is written back into tool through the reference.
    EXPECT_EQ(tool, isql);
    EXPECT_EQ(tc.Ui().questions, (std::vector<std::string>{msg::kIsqlMissingQuestion, msg::kIsqlMissingQuestion}));
    ASSERT_EQ(tc.Ui().fileRequests.size(), 2u);
    EXPECT_EQ(tc.Ui().fileRequests[0].title, msg::kPointToIsqlTitle);
    EXPECT_TRUE(tc.Ui().errorBoxes.empty());
    ASSERT_EQ(tc.Ui().shownTexts.size(), 1u);
    EXPECT_EQ(tc.Ui().shownTexts[0].first, msg::kScriptResultCaption);
    EXPECT_NE(tc.Ui().shownTexts[0].second.find("hello from isql"), std::string::npos);

    // Refused: logged, nothing runs.
    tool = "isql.exe";
    tc.Ui().questionAnswers = {false};
    // The question answered no: 0 is returned and the log notes isql was not found.
    EXPECT_EQ(dm.RunIsqlScript(tool, good), 0);
    ::setenv("PATH", pathVar.c_str(), 1);
    EXPECT_EQ(tc.CountInLog(msg::kIsqlNotFound), 1);

    // A failing script: the error box, and the output is still shown.
    tc.Ui().shownTexts.clear();
    tool = isql;
    // A failing script returns -1 and shows the error box and isql's output.
    EXPECT_EQ(dm.RunIsqlScript(tool, bad), -1);
    EXPECT_EQ(tc.Ui().errorBoxes, std::vector<std::string>{msg::kScriptErrors});
    ASSERT_EQ(tc.Ui().shownTexts.size(), 1u);
    EXPECT_NE(tc.Ui().shownTexts[0].second.find("Statement failed"), std::string::npos);
    // The failure does not end the connection.
    EXPECT_TRUE(dm.IsDestinationConnected());
}

}  // namespace
}  // namespace korvandel::fb
