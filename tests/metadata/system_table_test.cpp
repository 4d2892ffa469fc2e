// The system relations no layout table lists, read through the formats their own fields give, must
// return what the engine returns for the same file, column for column.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "metadata/database_session.h"
#include "metadata/system_table.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

using Row = std::vector<std::string>;

// Removes spaces, tabs and carriage returns at both ends; for example "  AB \r" becomes "AB", and
// a string of only those characters becomes empty.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The engine's scalar columns of a system relation (blobs and floating point left out), by name.
std::vector<std::string> EngineColumns(const std::string& db, const std::string& relation) {
    // Joins each field of the relation to its domain and keeps only the fields whose domain type
    // is in the listed set; each result row holds just the field name.
    std::vector<std::string> names;
    for (const Row& r : test::IsqlListRows(db,
                                 "SELECT RF.RDB$FIELD_NAME FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
                                 "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = '" +
                                     relation + "' AND F.RDB$FIELD_TYPE IN (7, 8, 14, 16, 23, 37)",
                                 1)) {
        names.push_back(r.at(0));
    }
    return names;
}

// Renders one decoded column the way the engine's listing is compared: null as "<null>", text
// trimmed, booleans as "<true>" or "<false>", and anything else as the integer Int gives for it.
std::string Shown(const SystemRow& row, const std::string& column) {
    if (row.IsNull(column)) return "<null>";
    const FieldValue* v = row.Value(column);
    if (std::holds_alternative<TextValue>(*v)) return Trim(row.Text(column));
    if (const auto* b = std::get_if<bool>(v)) return *b ? "<true>" : "<false>";
    return std::to_string(row.Int(column, -999999));
}

// Each file is read twice. The engine gets a copy, so its attachment cannot change the file the
// session decodes. Every listed relation must then match row for row over the engine's scalar
// columns.
TEST(SystemTable, EveryRelationTheSchemaNeedsReadsAsTheEngineReturnsIt) {
    const std::vector<std::string> relations = {
        "RDB$PROCEDURES", "RDB$PROCEDURE_PARAMETERS", "RDB$TRIGGERS", "RDB$EXCEPTIONS", "RDB$FUNCTIONS",
        "RDB$FUNCTION_ARGUMENTS", "RDB$PACKAGES", "RDB$CHECK_CONSTRAINTS", "RDB$USER_PRIVILEGES", "RDB$ROLES",
        "RDB$CHARACTER_SETS", "RDB$COLLATIONS", "RDB$FIELDS", "RDB$RELATION_FIELDS", "RDB$FIELD_DIMENSIONS",
        "RDB$GENERATORS"};
    std::vector<std::string> files = {test::EngineFixture("schema.fdb")};
    // The larger real-world file is added only when such fixtures are on disk; otherwise only the
    // built schema file is checked.
    if (test::RealFixturesPresent()) files.push_back(test::RealFixture("py3drv-ods12_0-fbtest30.fdb"));
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        test::TempDir dir;
        const std::string copy = dir.Copy(file, "copy.fdb");
        test::TestContext tc;
        // This is set before the session is built and opened, so opening runs without stopping for
        // a dialog.
        tc.Opts().invokeDialogOnDBOpen = false;
        DatabaseSession db(tc.Ctx());
        ASSERT_TRUE(db.OpenSingleFile(file));
        for (const std::string& relation : relations) {
            SCOPED_TRACE(relation);
            const std::vector<std::string> columns = EngineColumns(copy, relation);
            // An empty column list would make the SELECT below invalid and the comparison
            // meaningless.
            ASSERT_FALSE(columns.empty());
            std::string select;
            for (const std::string& c : columns) select += (select.empty() ? "" : ", ") + c;
            std::vector<Row> engine = test::IsqlListRows(copy, "SELECT " + select + " FROM " + relation, columns.size());
            const SystemTable table = ReadSystemTable(db.Model(), relation);
            // An empty problem and no undecoded rows mean every record of the relation was
            // decoded.
            EXPECT_EQ(table.problem, "");
            EXPECT_EQ(table.undecoded, 0);
            std::vector<Row> ours;
            for (const SystemRow& row : table.rows) {
                Row shown;
                for (const std::string& c : columns) shown.push_back(Shown(row, c));
                ours.push_back(shown);
            }
            // Neither the engine nor the page reader promises an order, so both sides are sorted
            // and compared as multisets of rows.
            std::sort(engine.begin(), engine.end());
            std::sort(ours.begin(), ours.end());
            EXPECT_EQ(ours, engine);
        }
    }
}

// The relations the schema is read from may be lost with their fields: the reader says so and reads nothing.
TEST(SystemTable, ARelationWithoutFieldsGivesItsProblemAndNoRows) {
    test::TestContext tc;
    tc.Opts().invokeDialogOnDBOpen = false;
    DatabaseSession db(tc.Ctx());
    ASSERT_TRUE(db.OpenSingleFile(test::EngineFixture("schema.fdb")));
    // The name matches no relation, so the reader has no fields to decode with. It must return no
    // rows, name the relation in its problem, and log it exactly once.
    const SystemTable table = ReadSystemTable(db.Model(), "RDB$NO_SUCH_RELATION");
    EXPECT_TRUE(table.rows.empty());
    EXPECT_NE(table.problem.find("RDB$NO_SUCH_RELATION"), std::string::npos);
    EXPECT_EQ(tc.CountInLog("RDB$NO_SUCH_RELATION"), 1);
}

}  // namespace
}  // namespace korvandel
