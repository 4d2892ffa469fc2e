// recover brings back the schema beside the tables: what the engine's own extract (isql -x) lists of the
// new database equals what it lists of the source, statement for statement, for every kind of object
// beside the tables; and no trigger fired on the rows brought back.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <nlohmann/json.hpp>

#include "cli/engine_catalogue.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

using nlohmann::json;

// Collapses every run of space, tab, CR and LF into one space and drops leading and trailing
// blanks, so "  a\t\n b " becomes "a b".
std::string Fold(const std::string& text) {
    std::string folded;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (blank && (folded.empty() || folded.back() == ' ')) continue;
        folded += blank ? ' ' : c;
    }
    while (!folded.empty() && folded.back() == ' ') folded.pop_back();
    return folded;
}

// isql -x of a database as its statements, white space folded; comment lines, SET and COMMIT left out.
std::vector<std::string> Extracted(const std::string& database) {
    // isql-fb -x prints the database's DDL as a script; a nonzero exit is reported but parsing
    // goes on with whatever was printed.
    const auto r = test::RunEngineTool("isql-fb", {"-x", database});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> statements;
    std::string terminator = ";";
    std::string current;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string folded = Fold(line);
        if (current.empty()) {
            if (folded.empty() || (folded.rfind("/*", 0) == 0 && folded.size() >= 4 && folded.compare(folded.size() - 2, 2, "*/") == 0)) continue;
            // "SET TERM ^ ;" makes the text up to the next space, here "^", the terminator for the
            // statements that follow. If no space follows, find gives npos and substr takes the
            // rest of the line.
            if (folded.rfind("SET TERM ", 0) == 0) {
                terminator = folded.substr(9, folded.find(' ', 9) - 9);
                continue;
            }
        }
        current += (current.empty() ? "" : " ") + folded;
        // A statement ends on the line where the joined text ends with the current terminator. The
        // terminator is stripped and the result folded again, so a statement split over lines
        // compares equal to one on a single line.
        if (current.size() >= terminator.size() && current.compare(current.size() - terminator.size(), terminator.size(), terminator) == 0) {
            current = Fold(current.substr(0, current.size() - terminator.size()));
            if (current.rfind("SET ", 0) != 0 && current.rfind("COMMIT", 0) != 0) statements.push_back(current);
            current.clear();
        }
    }
    return statements;
}

// The kind of object a statement makes, empty for tables, keys and indices.
std::string KindOf(const std::string& s) {
    static const char* const kKinds[] = {"CREATE COLLATION", "CREATE GENERATOR", "CREATE DOMAIN", "ALTER DOMAIN", "CREATE EXCEPTION",
                                         "DECLARE EXTERNAL FUNCTION", "CREATE OR ALTER FUNCTION", "ALTER FUNCTION",
                                         "CREATE OR ALTER PROCEDURE", "ALTER PROCEDURE", "CREATE PACKAGE BODY",
                                         "CREATE PACKAGE", "CREATE VIEW", "CREATE TRIGGER", "CREATE ROLE", "GRANT",
                                         "COMMENT ON"};
    for (const char* kind : kKinds) {
        if (s.rfind(kind, 0) == 0) return kind;
    }
    if (s.rfind("ALTER TABLE", 0) == 0 && s.find("COMPUTED BY") != std::string::npos) return "COMPUTED";
    if (s.rfind("ALTER TABLE", 0) == 0 && s.find(" CHECK ") != std::string::npos) return "CHECK";
    return {};
}

// Groups each statement with a kind by that kind. The multiset keeps duplicates, so a statement
// the source makes twice must also appear twice in the other database.
std::map<std::string, std::multiset<std::string>> Objects(const std::string& database) {
    std::map<std::string, std::multiset<std::string>> objects;
    for (const std::string& s : Extracted(database)) {
        const std::string kind = KindOf(s);
        if (!kind.empty()) objects[kind].insert(s);
    }
    return objects;
}

// What one side lists and the other does not, one statement a line.
std::string Difference(const std::multiset<std::string>& want, const std::multiset<std::string>& have) {
    std::string text;
    for (const std::string& s : want) {
        if (want.count(s) != have.count(s) && text.find(s) == std::string::npos) text += "\n  only in the source: " + s;
    }
    for (const std::string& s : have) {
        if (want.count(s) != have.count(s) && text.find(s) == std::string::npos) text += "\n  only in the new one: " + s;
    }
    return text;
}

// The name becomes the gtest parameter name; an empty path makes the test skip.
struct Schema {
    const char* name;
    std::string path;
};

class RecoverSchema : public ::testing::TestWithParam<Schema> {};

// Recovers into new.fdb. Each kind's statements must match in both directions, and no kind may
// exist only in the new database. Then per-column domain, default and NOT NULL are compared, and
// finally every user table's rows.
TEST_P(RecoverSchema, TheEnginesExtractOfTheNewDatabaseListsTheSourcesObjects) {
    const std::string path = GetParam().path;
    if (path.empty()) GTEST_SKIP() << "the real files are not here";
    test::TempDir dir;
    const test::CliRunner cli;
    const std::string made = dir.File("new.fdb");
    const auto run = cli.Run({"recover", path, "--to", made, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const json doc = json::parse(run.out);
    const std::string source = dir.Copy(path, "source.fdb");

    const auto want = Objects(source);
    const auto have = Objects(made);
    ASSERT_FALSE(want.empty());
    for (const auto& [kind, statements] : want) {
        const auto got = have.find(kind);
        EXPECT_EQ(Difference(statements, got == have.end() ? std::multiset<std::string>{} : got->second), "") << kind;
    }
    for (const auto& [kind, statements] : have) {
        // A kind the source lacks entirely; its first statement is printed as the example.
        EXPECT_TRUE(want.count(kind) > 0) << kind << " only in the new database: " << *statements.begin();
    }
    EXPECT_EQ(doc["report"]["objects_not_created"], json::array()) << doc["report"]["objects_not_created"].dump(1);

    // Every stored column of a table has its domain (array domains aside), default and NOT NULL as in the source.
    const std::string columns =
        "SELECT TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) AS COL, "
        "IIF(RF.RDB$FIELD_SOURCE STARTING 'RDB$' OR F.RDB$DIMENSIONS > 0, '', TRIM(RF.RDB$FIELD_SOURCE)) AS DOMAIN_NAME, "
        "COALESCE(CAST(RF.RDB$DEFAULT_SOURCE AS VARCHAR(200)), '') AS DEFAULT_TEXT, COALESCE(RF.RDB$NULL_FLAG, 0) AS NOT_NULL "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL AND F.RDB$COMPUTED_BLR IS NULL "
        "ORDER BY 1;\n";
    const auto wantColumns = oracle::Isql(source).Query(columns);
    ASSERT_FALSE(wantColumns.empty());
    std::map<std::string, oracle::ListRow> haveColumns;
    // Keyed by column name so row order does not matter; each row is compared whole, all four
    // fields.
    for (const oracle::ListRow& row : oracle::Isql(made).Query(columns)) haveColumns[row.at("COL")] = row;
    for (const oracle::ListRow& row : wantColumns) {
        const auto have = haveColumns.find(row.at("COL"));
        ASSERT_NE(have, haveColumns.end()) << row.at("COL");
        EXPECT_EQ(have->second, row) << row.at("COL");
    }

    // Triggers came after the rows: every row is as the source holds it.
    for (const std::string& table : oracle::UserTables(source)) {
        const auto columns = oracle::TableColumns(source, table);
        EXPECT_EQ(oracle::EngineRowTexts(made, table, columns), oracle::EngineRowTexts(source, table, columns)) << table;
    }
}

// The script ddl --all prints makes, run by the engine's isql as it stands, a database whose extract lists
// every object of the source's.
TEST(CliSchemaTest, TheWholeScriptRunByIsqlMakesTheSourcesObjects) {
    test::TempDir dir;
    const test::CliRunner cli;
    const auto ddl = cli.Run({"ddl", test::EngineFixture("schema.fdb"), "--all"});
    ASSERT_EQ(ddl.exitCode, 0) << ddl.err;
    const std::string made = dir.File("made.fdb");
    const std::string script = dir.File("schema.sql");
    std::ofstream(script) << "SET SQL DIALECT 3;\nCREATE DATABASE '" << made << "' PAGE_SIZE 4096 DEFAULT CHARACTER SET UTF8;\n"
                          << ddl.out << "COMMIT;\n";
    const auto run = test::RunEngineTool("isql-fb", {"-q", "-b", "-i", script});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto want = Objects(dir.Copy(test::EngineFixture("schema.fdb"), "source.fdb"));
    const auto have = Objects(made);
    for (const auto& [kind, statements] : want) {
        const auto got = have.find(kind);
        EXPECT_EQ(Difference(statements, got == have.end() ? std::multiset<std::string>{} : got->second), "") << kind;
    }
}

// Empty when the real fixtures are absent, which makes that instance skip.
std::string RealFile(const char* name) { return test::RealFixturesPresent() ? test::RealFixture(name) : std::string(); }

INSTANTIATE_TEST_SUITE_P(Files, RecoverSchema,
                         ::testing::Values(Schema{"schema", test::EngineFixture("schema.fdb")},
                                           Schema{"fbtest30", RealFile("py3drv-ods12_0-fbtest30.fdb")}),
                         [](const ::testing::TestParamInfo<Schema>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace korvandel
