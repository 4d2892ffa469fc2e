// The destination browser's operations on a real database of the embedded engine, with names that need
// their quotes.
#include <gtest/gtest.h>

#include "destination/destination.h"
#include "destination/messages.h"
#include "support/test_support.h"

namespace korvandel::fb {
namespace {

TEST(QuotedIdentifierTest, QuotesDoubledInDialect3AndRefusedInDialect1) {
    struct Case { const char* name; int dialect; const char* quoted; };
    const Case cases[] = {
        {"CUSTOMER", 3, "\"CUSTOMER\""},
        {"with \"quote\" and blanks", 3, "\"with \"\"quote\"\" and blanks\""},
        {"RDB$X_1", 1, "RDB$X_1"},
    };
    // Dialect 3 wraps the name in quotes and doubles inner ones; in dialect 1 an upper-case name
    // of letters, digits, $ and _ passes unchanged.
    for (const auto& c : cases) EXPECT_EQ(QuotedIdentifier(c.name, c.dialect), c.quoted);
    // Each of these would need quotes in dialect 1: lower case, a blank, a quote, a leading digit,
    // or nothing at all; each throws ClientError.
    for (const char* bad : {"lower", "TWO WORDS", "A\"B", "1ST", ""}) {
        EXPECT_THROW(QuotedIdentifier(bad, 1), ClientError) << bad;
    }
}

TEST(DestinationTest, TablesRowsAndSequencesOfARealDatabase) {
    test::TempDir dir;
    ConnectParams p;
    p.database = dir.File("dest.fdb");
    p.charset = "UTF8";
    p.defaultCharset = "UTF8";
    auto db = Connection::Create(p);
    const std::string odd = "with \"quote\" and blanks";
    {
        Transaction t(*db, Tpb::ReadCommittedWrite);
        // The sequence's doubled quotes leave the stored name seq "one"; V depends on PLAIN.
        for (const char* sql : {"CREATE TABLE PLAIN (ID INTEGER)", "CREATE TABLE \"with \"\"quote\"\" and blanks\" (ID INTEGER)",
                                       "CREATE VIEW V AS SELECT ID FROM PLAIN", "CREATE SEQUENCE \"seq \"\"one\"\"\"",
                                       "CREATE SEQUENCE S2"}) {
            Statement(t, sql).Execute();
        }
        t.Commit();
    }
    {
        Transaction t(*db, Tpb::ReadCommittedWrite);
        for (const char* sql : {"INSERT INTO PLAIN VALUES (1)", "INSERT INTO PLAIN VALUES (2)",
                                       "INSERT INTO \"with \"\"quote\"\" and blanks\" VALUES (3)",
                                       "ALTER SEQUENCE S2 RESTART WITH 5000000000"}) {
            Statement(t, sql).Execute();
        }
        t.Commit();
    }
    // With false the engine's system tables are left out; views are never listed either way.
    EXPECT_EQ(ListDestinationTables(*db, false), (std::vector<std::string>{"PLAIN", odd}));
    const auto all = ListDestinationTables(*db, true);
    EXPECT_TRUE(std::find(all.begin(), all.end(), "RDB$RELATIONS") != all.end());
    EXPECT_TRUE(std::find(all.begin(), all.end(), "V") == all.end());  // views are no tables

    EXPECT_EQ(CountRows(*db, "PLAIN"), 2);
    EXPECT_EQ(CountRows(*db, odd), 1);
    // Counting a table that does not exist throws instead of returning a number.
    EXPECT_THROW(CountRows(*db, "NO_SUCH_TABLE"), ClientError);

    std::string error;
    // Failures come back through the error string, not as an exception.
    const auto sequences = DestinationSequences(*db, &error);
    EXPECT_TRUE(error.empty()) << error;
    std::vector<std::pair<std::string, std::int64_t>> named;
    for (const auto& s : sequences) {
        if (s.name == "S2" || s.name == "seq \"one\"") named.emplace_back(s.name, s.value);
    }
    // The sequence never restarted stays at 0.
    EXPECT_EQ(named, (std::vector<std::pair<std::string, std::int64_t>>{{"seq \"one\"", 0}, {"S2", 5000000000}}));
    EXPECT_GT(sequences.size(), 2u);  // the engine's own generators are listed too
    EXPECT_EQ(AllowSystemRelationChanges(*db), "");

    EmptyTable(*db, odd);
    EXPECT_EQ(CountRows(*db, odd), 0);
    std::vector<std::string> seen;
    // The callback gets each table in the order given, with an index that this test ignores.
    EmptyAllTables(*db, {"PLAIN", odd}, [&](const std::string& table, std::size_t) { seen.push_back(table); });
    EXPECT_EQ(seen, (std::vector<std::string>{"PLAIN", odd}));
    EXPECT_EQ(CountRows(*db, "PLAIN"), 0);
    {
        Transaction t(*db, Tpb::ReadCommittedWrite);
        Statement(t, "DROP VIEW V").Execute();
        t.Commit();
    }
    DropTable(*db, odd);
    EXPECT_EQ(ListDestinationTables(*db, false), std::vector<std::string>{"PLAIN"});
    // A second drop of the same table throws ClientError.
    EXPECT_THROW(DropTable(*db, odd), ClientError);
}

}  // namespace
}  // namespace korvandel::fb
