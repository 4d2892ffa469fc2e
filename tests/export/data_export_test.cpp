// Rows of an engine-made database moved into destinations the engine made, and what the engine then holds:
// the commit groups it counted, the rows its CHECK refused and the log lines about them, the names matched,
// the defaults that stood in for NULLs, a group whose commit the engine refused, a stop half-way and the
// generators.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "destination/fb_client.h"
#include "export/def_values.h"
#include "export/messages.h"
#include "export/relation_export.h"
#include "metadata/database_session.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

using fb::Connection;
using fb::ConnectParams;
using fb::Statement;
using fb::Tpb;
using fb::Transaction;

// Reads every row of a query as text in a read-only transaction, with each NULL cell turned into
// "<null>" so a NULL can be told apart from an empty string in the expectations. The transaction
// is committed before the rows are returned.
std::vector<std::vector<std::string>> Query(Connection& c, const std::string& sql) {
    Transaction t(c, Tpb::ReadOnly);
    Statement s(t, sql);
    s.Open();
    std::vector<std::vector<std::string>> rows;
    while (s.Fetch()) {
        std::vector<std::string> row;
        for (const auto& v : s.Row()) row.push_back(v.null ? "<null>" : v.text);
        rows.push_back(row);
    }
    t.Commit();
    return rows;
}

// Takes the single cell of select count(*). The table name is pasted into the SQL exactly as
// given.
std::int64_t Count(Connection& c, const std::string& table) { return std::stoll(Query(c, "select count(*) from " + table)[0][0]); }

// Each statement gets its own committed transaction, so a table made by one DDL line is in place
// before the next line refers to it.
void Run(Connection& c, const std::string& sql) {
    Transaction t(c, Tpb::ReadCommittedWrite);
    Statement(t, sql).Execute();
    t.Commit();
}

// The export fixture opened as the damaged source, and a new destination made by the engine with the
// tables the test writes.
struct Exporting {
    test::TestContext tc;
    test::TempDir dir;
    std::unique_ptr<DatabaseSession> session;
    std::unique_ptr<Connection> destination;

    explicit Exporting(const std::vector<std::string>& ddl) {
        // Switched off before the session is made and opens the fixture. A failed open throws with
        // the log text, so the cause shows in the test output.
        tc.Opts().invokeDialogOnDBOpen = false;
        session = std::make_unique<DatabaseSession>(tc.Ctx());
        if (!session->OpenDatabase({test::EngineFixture("export.fdb")})) throw std::runtime_error(tc.LogText());
        ConnectParams p;
        p.database = dir.File("dest.fdb");
        p.charset = "UTF8";
        destination = Connection::Create(p);
        for (const std::string& sql : ddl) Run(*destination, sql);
        // Quoting is switched on only after the DDL has run. From then on the exports name tables
        // and columns in double quotes, as the logged insert statements below expect.
        tc.Opts().quoteNames = true;
    }
    // Looks a relation up by exact name in the session's list. A name that isn't there throws
    // instead of exporting nothing.
    const RelationListRow& Row(const std::string& name) {
        const RelationListRow* row =
            session->Relations().FindIf([&](const RelationListRow& r) { return r.name == name; });
        if (!row) throw std::runtime_error("no relation " + name);
        return *row;
    }
    // A new exporter is made for each call, so the settings and substitution values (none by
    // default) apply to this relation alone. ExportRelation fills the result through the pointer.
    RelationExportResult Export(const std::string& relation, ExportSettings s, const TSubstValues* subst = nullptr) {
        DataExporter exporter(*session, *destination, s, subst);
        RelationExportResult r;
        exporter.ExportRelation(Row(relation), relation, 1, &r);
        return r;
    }
    ExportSettings Settings() { return ExportSettings::FromOptions(tc.Opts()); }
    // The engine's next transaction number. Its change over an export bounds how many transactions
    // the export started, which is how the commit groups are counted.
    std::int64_t NextTransaction() { return std::stoll(Query(*destination, "select mon$next_transaction from mon$database")[0][0]); }
};

TEST(DataExportTest, CommitGroupsAreHardCommitsTheEngineCounts) {
    Exporting e({"create table NUMS (ID integer not null primary key, V integer, LABEL varchar(40))"});
    ExportSettings s = e.Settings();
    s.commitGroup = 1000;
    const std::int64_t before = e.NextTransaction();
    const RelationExportResult r = e.Export("NUMS", s);
    EXPECT_EQ(r.read, 10000);
    EXPECT_EQ(r.added, 10000);
    EXPECT_EQ(r.result, 10000);
    EXPECT_EQ(Count(*e.destination, "NUMS"), 10000);
    // 10000 rows in groups of 1000 need at least 10 commits, so the number must move by 10 or
    // more.
    EXPECT_GE(e.NextTransaction() - before, 10);
    EXPECT_EQ(Query(*e.destination, "select V, LABEL from NUMS where ID = 777")[0], (std::vector<std::string>{"2324", "row 777"}));
    EXPECT_EQ(r.summary, "\"NUMS\" (" + std::to_string(r.relationId) + "): 10000 of 10000 records added; 0 (0%) skipped; ");
    // The insert statement is logged once for the whole relation, not once per row or per group.
    EXPECT_EQ(e.tc.CountInLog("Export SQL:insert into \"NUMS\" (\"ID\", \"V\", \"LABEL\") values ( :f0,  :f1,  :f2);"), 1)
        << e.tc.LogText();

    // 0 is one commit at the end.
    Exporting once({"create table NUMS (ID integer, V integer, LABEL varchar(40))"});
    // The same settings object is reused with only the group size changed.
    s.commitGroup = 0;
    const std::int64_t start = once.NextTransaction();
    EXPECT_EQ(once.Export("NUMS", s).added, 10000);
    // With group size 0 the export runs as one transaction, well under the 10 the grouped export
    // needed.
    EXPECT_LT(once.NextTransaction() - start, 10);
    EXPECT_EQ(Count(*once.destination, "NUMS"), 10000);
}

TEST(DataExportTest, RowsACheckRefusesAreCountedLoggedUpToTheLimitAndTheRestArrive) {
    Exporting e({"create table CHECKED (ID integer not null, V integer check (V >= 0))"});
    ExportSettings s = e.Settings();
    // 1000 rows do not divide evenly into groups of 7.
    s.commitGroup = 7;
    const RelationExportResult r = e.Export("CHECKED", s);
    EXPECT_EQ(r.read, 1000);
    EXPECT_EQ(r.errors, 150);
    EXPECT_EQ(r.added, 850);
    EXPECT_EQ(Count(*e.destination, "CHECKED"), 850);
    // None of the 850 rows that arrived breaks the CHECK.
    EXPECT_EQ(std::stoll(Query(*e.destination, "select count(*) from CHECKED where V < 0")[0][0]), 0);
    // Only 99 of the 150 refusals get their own log line. After that, the too-many-errors message
    // is logged once (compared on its first 60 characters) and a closing line gives the full
    // count.
    EXPECT_EQ(e.tc.CountInLog("Error on export of record #"), 99);
    EXPECT_EQ(e.tc.CountInLog(msg::TooManyErrors(r.relationId, "\"CHECKED\"").substr(0, 60)), 1);
    EXPECT_EQ(e.tc.CountInLog("There are 150 export errors for RelID: " + std::to_string(r.relationId)), 1);
    // Refusals are grouped by the engine's message. All 150 share one message, and that message
    // names the CHECK.
    ASSERT_EQ(r.refused.size(), 1u);
    EXPECT_EQ(r.refused.begin()->second, 150);
    EXPECT_NE(r.refused.begin()->first.find("CHECK"), std::string::npos) << r.refused.begin()->first;
    // The skipped share is 150 of the 1000 rows read, shown as 15%.
    EXPECT_EQ(r.summary, "\"CHECKED\" (" + std::to_string(r.relationId) + "): 850 of 1000 records added; 150 (15%) skipped; ");
}

TEST(DataExportTest, NamesAreMatchedExactlyAndComputedColumnsLeftOut) {
    Exporting e({"create table PLAIN (A integer, C integer, D integer, B computed by (A + 1))"});
    const RelationExportResult r = e.Export("PLAIN", e.Settings());
    EXPECT_EQ(r.added, 2);
    // Only A and C reach the insert. B is computed in the destination and is logged as such, and D
    // is left out. The report says 2 of the destination's 4 fields matched.
    EXPECT_EQ(e.tc.CountInLog("Export SQL:insert into \"PLAIN\" (\"A\", \"C\") values ( :f0,  :f1);"), 1) << e.tc.LogText();
    EXPECT_EQ(e.tc.CountInLog(msg::FieldCalculated("\"PLAIN\"", "B")), 1);
    EXPECT_EQ(e.tc.CountInLog(msg::OnlySomeMatched(2, 4)), 1);
    // D stays NULL in both rows, and the destination works B out from A: 1 gives 2, and 4 gives 5.
    EXPECT_EQ(Query(*e.destination, "select A, C, D, B from PLAIN order by A"),
              (std::vector<std::vector<std::string>>{{"1", "3", "<null>", "2"}, {"4", "6", "<null>", "5"}}));

    // A table the destination does not have is a setup error with a summary line; nothing reaches SQL.
    Exporting none({});
    const RelationExportResult missing = none.Export("PLAIN", none.Settings());
    // A destination without the table gives -1 and a setup error. The summary stops after the
    // added count, with no skipped part.
    EXPECT_EQ(missing.result, -1);
    EXPECT_FALSE(missing.setupError.empty());
    EXPECT_EQ(missing.summary, "\"PLAIN\" (" + std::to_string(missing.relationId) + "): 0 of 0 records added; ");
}

TEST(DataExportTest, DefaultsStandInForNullsAsTheDestinationDefinesThem) {
    Exporting e({"create table NULLS (ID integer not null, T varchar(10) default 'it''s' not null, Q varchar(10) default null,"
                 " D date default current_date not null, N integer default 0 not null, Z varchar(10) default 'x')"});
    TSubstValues subst;
    // The file maps current_date to a fixed date, so a default written as that expression yields a
    // known value. The ';' line is a comment, not a pair.
    subst.LoadFromText("; the file's own comment\ncurrent_date=2030-01-02\n");
    ExportSettings s = e.Settings();
    s.substitute = true;
    s.onlyNotNull = true;
    const RelationExportResult r = e.Export("NULLS", s, &subst);
    EXPECT_EQ(r.added, 2) << e.tc.LogText();
    EXPECT_EQ(Query(*e.destination, "select T, Q, D, N, Z from NULLS order by ID"),
              (std::vector<std::vector<std::string>>{{"it's", "<null>", "2030-01-02", "0", "<null>"},
                                                     {"given", "given", "2001-02-03", "5", "given"}}));

    // Without the file, the destination works the expression out itself; with every field, Z takes its default.
    Exporting all({"create table NULLS (ID integer not null, T varchar(10), Q varchar(10), D date default current_date,"
                   " N integer, Z varchar(10) default 'x')"});
    // Substitution is still on; only the NOT NULL limit is lifted, and no file is passed to this
    // export.
    s.onlyNotNull = false;
    EXPECT_EQ(all.Export("NULLS", s).added, 2) << all.tc.LogText();
    // The destination's own current_date, read back so the expected D matches the day the test
    // runs.
    const auto today = Query(*all.destination, "select current_date from rdb$database")[0][0];
    EXPECT_EQ(Query(*all.destination, "select D, Z from NULLS where ID = 1"),
              (std::vector<std::vector<std::string>>{{today, "x"}}));
}

TEST(DataExportTest, AGroupWhoseCommitFailsIsInsertedAgainRowByRow) {
    // The engine refuses every commit of a transaction that inserted the row with ID 1234.
    Exporting e({"create table NUMS (ID integer not null, V integer, LABEL varchar(40))",
                 "create exception NO_1234 'row 1234 refused at commit'",
                 "create trigger REFUSE on transaction commit as begin if (exists(select 1 from NUMS where ID = 1234)) "
                 "then exception NO_1234; end"});
    ExportSettings s = e.Settings();
    // 10000 rows in groups of 500 put ID 1234 in exactly one group. That commit fails and its rows
    // go in again singly. Only 1234 is refused, so 9999 arrive with one error, and the failed
    // commit is logged once.
    s.commitGroup = 500;
    const RelationExportResult r = e.Export("NUMS", s);
    EXPECT_EQ(Count(*e.destination, "NUMS"), 9999);
    EXPECT_EQ(r.added, 9999);
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(e.tc.CountInLog("Commit of 500 records failed"), 1) << e.tc.LogText();
}

TEST(DataExportTest, AStopHalfWayKeepsACommittedPrefixAndReportsNothingItDidNotAdd) {
    Exporting e({"create table NUMS (ID integer not null, V integer, LABEL varchar(40))"});
    ExportSettings s = e.Settings();
    s.commitGroup = 300;
    s.reportEveryMs = -1;  // a report, and the window's turn, at every page
    // The stop request comes 20 window turns from now, and there is a turn at every page.
    e.tc.Ui().terminateAfterPumps = e.tc.Ui().pumps + 20;
    const RelationExportResult r = e.Export("NUMS", s);
    EXPECT_TRUE(r.terminated);
    // A stopped export reports -1 and no summary. Even so, added must equal exactly the rows the
    // destination kept.
    EXPECT_EQ(r.result, -1);
    EXPECT_TRUE(r.summary.empty());
    const std::int64_t there = Count(*e.destination, "NUMS");
    EXPECT_GT(there, 0);
    EXPECT_LT(there, 10000);
    EXPECT_EQ(r.added, there);
    // The prefix is the rows in page order: no hole.
    EXPECT_EQ(std::stoll(Query(*e.destination, "select max(ID) from NUMS")[0][0]), there);
}

TEST(DataExportTest, AStopBetweenRelationsEndsTheWholeExportAndSaysSo) {
    Exporting e({"create table NUMS (ID integer not null, V integer, LABEL varchar(40))",
                 "create table CHECKED (ID integer not null, V integer)"});
    e.tc.Ui().terminateAfterPumps = e.tc.Ui().pumps + 1;  // the first turn the window gets from now on
    DataExporter exporter(*e.session, *e.destination, e.Settings());
    const ExportAllResult all = ExportAllRelations(exporter, 3, nullptr);
    EXPECT_TRUE(all.ran);
    EXPECT_TRUE(all.terminated);
    // The stop ends the run after NUMS. Only NUMS is listed, all the rows counted as added are
    // there, CHECKED gets none, and the last status text says the user ended it.
    ASSERT_EQ(all.relations.size(), 1u);
    EXPECT_EQ(all.relations[0].name, "NUMS");
    EXPECT_EQ(Count(*e.destination, "NUMS"), all.relations[0].added);
    EXPECT_EQ(Count(*e.destination, "CHECKED"), 0);
    ASSERT_FALSE(e.tc.Ui().statusTexts.empty());
    EXPECT_EQ(e.tc.Ui().statusTexts.back(), msg::kTerminatedByUser);
}

TEST(DataExportTest, GeneratorsAreMadeWhenMissingAndSetInFull) {
    Exporting e({"create sequence SMALL_GEN"});
    // BIG_GEN is missing in the destination and must be made, while SMALL_GEN already exists and
    // is only set. The log is shown if the call doesn't return 0.
    EXPECT_EQ(UpdateDestinationGenerators(*e.session, *e.destination, true), 0) << e.tc.LogText();
    // One rdb$generators row carries both current values, each read with gen_id(..., 0), which
    // does not step the generator. 5000000000 is beyond the 32-bit range, so only a value set in
    // full matches.
    const auto values = Query(*e.destination,
                              "select trim(rdb$generator_name), gen_id(\"BIG_GEN\", 0), gen_id(\"SMALL_GEN\", 0) from rdb$generators "
                              "where rdb$generator_name = 'BIG_GEN'");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], (std::vector<std::string>{"BIG_GEN", "5000000000", "42"}));
}

TEST(DataExportTest, RoundingAndTheLastPercentOfPages) {
    const struct {
        double value;
        std::int64_t rounded;
    } rounding[] = {{12.5, 12}, {3.5, 4}, {0.5, 0}, {2.4, 2}, {2.6, 3}, {-1.5, -2}};
    for (const auto& c : rounding) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
    const struct {
        std::int64_t pages;
        int percent;
        std::optional<int> start;
    } last[] = {{7, 100, 1}, {7, 0, 7}, {7, 50, 4}, {7, 101, std::nullopt}, {7, -1, std::nullopt}, {1, 100, 1}};
    for (const auto& c : last) EXPECT_EQ(LastPercentStartPage(c.pages, c.percent), c.start) << c.pages << " " << c.percent;
}

}  // namespace
}  // namespace korvandel
