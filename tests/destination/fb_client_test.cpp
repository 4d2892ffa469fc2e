// The client layer against the engine embedded in this process: create and attach, information items,
// transactions, statements with named parameters of every kind, rows fetched back, and failures that
// carry the client's own text.
#include <gtest/gtest.h>

#include <filesystem>

#include "destination/fb_client.h"
#include "extract/records_extractor.h"
#include "metadata/database_session.h"
#include "support/test_support.h"

namespace korvandel::fb {
namespace {

// Tests the client layer against an engine running inside the test process, so no server, user or
// password is involved. ToPositional is checked on its own first. Each later test creates a
// database in a temporary folder through Local, builds its tables in one committed Transaction,
// fills them through a Statement's typed setters and reads them back as text through Rows. A
// Statement lives inside a Transaction and a Transaction inside a Connection, so the braces here
// decide when work is committed, dropped or detached. Failures are checked by the text of the
// ClientError, which must carry the engine's reason and, where given, the database path.
ConnectParams Local(const std::string& path) {
    ConnectParams p;
    p.database = path;
    p.charset = "UTF8";
    p.pageSize = 8192;
    p.defaultCharset = "UTF8";
    return p;
}

// Opens the query and fetches until Fetch returns false, turning each column into the engine's
// text. A NULL column becomes "<null>" so it stands apart from empty text in the expected rows.
// The Statement ends on return, but the Transaction stays open for the caller.
std::vector<std::vector<std::string>> Rows(Transaction& t, const std::string& sql) {
    Statement s(t, sql);
    s.Open();
    std::vector<std::vector<std::string>> rows;
    while (s.Fetch()) {
        std::vector<std::string> row;
        for (const auto& v : s.Row()) row.push_back(v.null ? "<null>" : v.text);
        rows.push_back(std::move(row));
    }
    return rows;
}

TEST(PositionalSql, NamesBecomeMarksOutsideQuotesAndComments) {
    // Only names outside string literals, quoted identifiers and both comment forms become ?. A
    // doubled quote inside a literal keeps the literal open, so ':no' after it stays text. Names
    // come back upper-cased, one entry per mark and in order, so :id and :ID take two positions.
    const PositionalSql p = ToPositional(
        "INSERT INTO \"T:X\" VALUES (:id, ':no', :Name, 'it''s :no') -- :no\n/* :no */ RETURNING :ID");
    EXPECT_EQ(p.sql, "INSERT INTO \"T:X\" VALUES (?, ':no', ?, 'it''s :no') -- :no\n/* :no */ RETURNING ?");
    EXPECT_EQ(p.names, (std::vector<std::string>{"ID", "NAME", "ID"}));
    // An array's bounds are no parameters.
    const PositionalSql bounds = ToPositional("CREATE TABLE T (A INTEGER [1:4, 0:3], B INTEGER [-1:2]) -- :x");
    EXPECT_EQ(bounds.sql, "CREATE TABLE T (A INTEGER [1:4, 0:3], B INTEGER [-1:2]) -- :x");
    EXPECT_TRUE(bounds.names.empty());
}

TEST(FbClientTest, CreateAttachAndReadBackEveryKindOfParameter) {
    test::TempDir dir;
    const std::string path = dir.File("dest.fdb");
    {
        // Create makes the file and returns an attached Connection. ServerFileName,
        // DatabaseDialect and ServerVersion are read from that attachment, and the path is
        // compared as std::filesystem::path rather than as a string.
        auto db = Connection::Create(Local(path));
        EXPECT_EQ(std::filesystem::path(db->ServerFileName()), std::filesystem::path(path));
        EXPECT_EQ(db->DatabaseDialect(), 3);
        EXPECT_NE(db->ServerVersion().find("Firebird"), std::string::npos) << db->ServerVersion();
        // The DDL commits before the scope ends, so the table exists when the connection is
        // released at the closing brace.
        Transaction ddl(*db, Tpb::ReadCommittedWrite);
        Statement(ddl, "CREATE TABLE T (ID INTEGER, N NUMERIC(12,2), D DOUBLE PRECISION, B BOOLEAN, "
                       "S VARCHAR(20) CHARACTER SET UTF8, TS TIMESTAMP, DT DATE, TM TIME, BL BLOB SUB_TYPE 0, "
                       "TX BLOB SUB_TYPE TEXT CHARACTER SET UTF8)")
            .Execute();
        ddl.Commit();
    }
    // A second create on the same file fails with the engine's reason, and leaves the file as it was.
    const auto size = std::filesystem::file_size(path);
    try {
        Connection::Create(Local(path));
        ADD_FAILURE() << "created over an existing file";
    } catch (const ClientError& e) {
        // The message must name the operation and the path, with the engine's reason following the
        // colon.
        EXPECT_NE(std::string(e.what()).find("Can not create " + path + ": "), std::string::npos) << e.what();
    }
    EXPECT_EQ(std::filesystem::file_size(path), size);

    auto db = Connection::Attach(Local(path));
    {
        Transaction t(*db, Tpb::ReadCommittedWrite);
        Statement insert(t, "INSERT INTO T VALUES (:ID, :N, :D, :B, :S, :TS, :DT, :TM, :BL, :TX)");
        // Ten named parameters give ten positions. ParameterIndexes matches "ts" to :TS and
        // returns every position the name takes, here only index 5.
        ASSERT_EQ(insert.ParameterCount(), 10u);
        EXPECT_EQ(insert.ParameterIndexes("ts"), std::vector<int>{5});
        insert.SetInt32(0, 1);
        // NUMERIC(12,2) is fed as text, so the engine does the conversion. Ten integer digits and
        // two decimals fill the column's precision exactly.
        insert.SetText(1, "-1234567890.25", TextEncoding::Utf8);
        insert.SetDouble(2, 0.1);
        insert.SetBoolean(3, true);
        insert.SetText(4, "\xC3\xB1" "and" "\xC3\xBA", TextEncoding::Utf8);
        // Times are given in ten-thousandths of a second: 432000000 is 12 × 3600 × 10000. The
        // 863999999 below is one tick short of a full day and comes back as 23:59:59.9999.
        insert.SetDateTime(5, DateTimeKind::Timestamp, 60340, 432000000);  // 2024-01-31 12:00
        insert.SetDateTime(6, DateTimeKind::Date, -678575, 0);             // 0001-01-01
        insert.SetDateTime(7, DateTimeKind::Time, 0, 863999999);
        const std::vector<std::uint8_t> bytes = {0, 0xFF, 1, 2};
        insert.SetBytes(8, bytes);
        // Only CHAR_LENGTH of this text blob is read back, 70000, so the full value is never
        // compared.
        insert.SetBytes(9, std::vector<std::uint8_t>(70000, 'x'));  // more than one segment
        EXPECT_EQ(insert.Execute(), 1);
        // Every parameter is set to NULL and then one gets a value again, so the second row is
        // NULL everywhere but ID. SetInt64 shows an INTEGER column also takes a 64-bit value that
        // fits.
        for (int i = 0; i < 10; ++i) insert.SetNull(i);
        insert.SetInt64(0, 2);
        EXPECT_EQ(insert.Execute(), 1);
        t.Commit();
    }
    // Values come back as the engine turns them into text (its own timestamp form included).
    Transaction read(*db, Tpb::ReadOnly);
    // The read runs in its own read-only transaction on the same attachment, after the commit
    // above.
    const auto rows = Rows(read, "SELECT ID, N, D, B, S, TS, DT, TM, BL, CHAR_LENGTH(TX) FROM T ORDER BY ID");
    ASSERT_EQ(rows.size(), 2u);
    // DOUBLE PRECISION comes back with sixteen decimals. The binary blob comes back as its four
    // raw bytes, leading zero included, which is why the std::string is built with an explicit
    // length.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "-1234567890.25", "0.1000000000000000", "TRUE", "\xC3\xB1" "and" "\xC3\xBA",
                                                 "31-JAN-2024 12:00:00.0000", "0001-01-01", "23:59:59.9999",
                                                 std::string("\0\xFF\x01\x02", 4), "70000"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"2", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>",
                                                 "<null>", "<null>", "<null>"}));
}

// Covers commit, rollback on destruction and CommitRetaining, and three ways a Statement fails: in
// the engine on Execute, in the client before sending, and at preparation.
TEST(FbClientTest, TransactionsAndFailuresCarryTheirReason) {
    test::TempDir dir;
    const std::string path = dir.File("t.fdb");
    auto db = Connection::Create(Local(path));
    {
        Transaction t(*db, Tpb::ReadCommittedWrite);
        Statement(t, "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)").Execute();
        t.Commit();
    }
    {
        // This insert is never committed, so the next scope must find the table empty.
        Transaction t(*db, Tpb::ReadCommittedWrite);
        Statement s(t, "INSERT INTO T VALUES (:ID)");
        s.SetInt32(0, 7);
        s.Execute();
        // Dropped without a commit: rolled back.
    }
    {
        Transaction t(*db, Tpb::ReadCommittedWrite);
        EXPECT_TRUE(Rows(t, "SELECT ID FROM T").empty());
        Statement s(t, "INSERT INTO T VALUES (:ID)");
        s.SetInt32(0, 8);
        s.Execute();
        // CommitRetaining makes row 8 durable but keeps the transaction and the prepared statement
        // usable. The same statement can therefore run again with its bound value.
        t.CommitRetaining();
        try {
            s.Execute();  // the same key again
            ADD_FAILURE() << "a duplicate key went in";
        } catch (const ClientError& e) {
            // The engine's text for the violated key names PRIMARY, so the check looks for that
            // word.
            EXPECT_NE(std::string(e.what()).find("PRIMARY"), std::string::npos) << e.what();
        }
        try {
            Statement unset(t, "INSERT INTO T VALUES (:ID)");
            // No Set call was made, so the client refuses before anything reaches the engine.
            unset.Execute();
            ADD_FAILURE() << "a parameter without a value was sent";
        } catch (const ClientError& e) {
            EXPECT_NE(std::string(e.what()).find("has no value"), std::string::npos) << e.what();
        }
        // A syntax error is thrown while the Statement is being constructed, because preparation
        // happens there and not at Execute.
        EXPECT_THROW(Statement(t, "SELEKT 1 FROM RDB$DATABASE"), ClientError);
        // The failed executions added nothing, so only row 8 survives this commit.
        t.Commit();
    }
    Transaction t(*db, Tpb::ReadOnly);
    EXPECT_EQ(Rows(t, "SELECT ID FROM T"), (std::vector<std::vector<std::string>>{{"8"}}));
    try {
        // Attaching to a file that does not exist fails, and the error text carries the file name.
        Connection::Attach(Local(dir.File("missing.fdb")));
        ADD_FAILURE() << "attached to a missing file";
    } catch (const ClientError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.fdb"), std::string::npos) << e.what();
    }
}

// Values decoded from a damaged database's pages go into a healthy one through their parameters and
// come back as the engine made them in the first place.
TEST(FbClientTest, DecodedFieldsTravelAsParameters) {
    test::TestContext tc;
    // Turned off so that opening the source does not wait on a dialog.
    tc.Opts().invokeDialogOnDBOpen = false;
    DatabaseSession source(tc.Ctx());
    ASSERT_TRUE(source.OpenDatabase({test::EngineFixture("page4k.fdb")}));
    // The extractor takes the relation's id, not its name.
    const int customer = source.Relations().FindIf([](const RelationListRow& r) { return r.name == "CUSTOMER"; })->relationId;

    test::TempDir dir;
    auto db = Connection::Create(Local(dir.File("copy.fdb")));
    {
        Transaction t(*db, Tpb::ReadCommittedWrite);
        Statement(t, "CREATE TABLE CUSTOMER (ID INTEGER NOT NULL, NAME VARCHAR(60), BALANCE NUMERIC(12,2), BORN DATE)").Execute();
        t.Commit();
    }
    Transaction t(*db, Tpb::ReadCommittedWrite);
    Statement insert(t, "INSERT INTO CUSTOMER VALUES (:F0, :F1, :F2, :F3)");
    // The records are read from the source file's pages through the model, not through an engine.
    TTableExtractor extractor(source.Model(), customer, kSelectNormal);
    std::int64_t page = 0, sequence = 0;
    int rows = 0;
    // GotoPage starts at page 1 and says whether there is a record. Next then steps until it
    // returns false.
    for (bool more = extractor.GotoPage(1, page, sequence); more; more = extractor.Next()) {
        const TDataRecord& r = *extractor.CurrentRecord();
        // Record field numbers start at 1 and parameter positions at 0, hence the +1. A false
        // return from SetFieldParam stops the test.
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(r.SetFieldParam(static_cast<std::size_t>(i) + 1, insert, i));
        EXPECT_EQ(insert.Execute(), 1);
        ++rows;
    }
    EXPECT_EQ(rows, 3);
    // CommitRetaining keeps t open, so the read-back below runs in the same transaction.
    t.CommitRetaining();
    // The third source record carries only its ID, so its other three fields travel as NULL.
    EXPECT_EQ(Rows(t, "SELECT ID, NAME, BALANCE, BORN FROM CUSTOMER ORDER BY ID"),
              (std::vector<std::vector<std::string>>{{"1", "Anna", "120.50", "1980-02-03"},
                                                     {"2", "Bruno", "-3.25", "1975-11-30"},
                                                     {"3", "<null>", "<null>", "<null>"}}));
}

}  // namespace
}  // namespace korvandel::fb
