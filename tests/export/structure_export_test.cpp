// The structure read from engine-made databases, created in a new destination by the structure export
// and completed by the keys and indices script, compared with what the engine says of the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "destination/fb_client.h"
#include "export/structure_export.h"
#include "metadata/database_session.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

using fb::Connection;
using fb::ConnectParams;
using fb::Statement;
using fb::Tpb;
using fb::Transaction;
using Rows = std::vector<std::vector<std::string>>;

// Every row of a read-only query as text, with a NULL cell shown as "<null>".
Rows Query(Connection& c, const std::string& sql) {
    Transaction t(c, Tpb::ReadOnly);
    Statement s(t, sql);
    s.Open();
    Rows rows;
    while (s.Fetch()) {
        std::vector<std::string> row;
        for (const auto& v : s.Row()) row.push_back(v.null ? "<null>" : v.text);
        rows.push_back(row);
    }
    return rows;
}

// What the engine keeps of a user table's column.
struct Column {
    std::string table, name;
    // A charset of -1 means none; the query below also maps a missing character set id to -1.
    int type = 0, subType = 0, scale = 0, length = 0, charset = -1, precision = 0;
    bool notNull = false;
    bool computed = false;
};

// Keyed by "TABLE.COLUMN" with trimmed names, over user tables only (system flag 0 and no view
// BLR). Length prefers the character length over the byte length. NOT NULL is taken from the
// column's own flag when that is set, otherwise from its domain.
std::map<std::string, Column> Columns(Connection& c) {
    const Rows rows = Query(c,
        "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SUB_TYPE, 0), "
        "F.RDB$FIELD_SCALE, COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH), COALESCE(F.RDB$CHARACTER_SET_ID, -1), "
        "COALESCE(F.RDB$FIELD_PRECISION, 0), COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0), "
        "IIF(F.RDB$COMPUTED_BLR IS NULL, 0, 1) "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
        "WHERE R.RDB$SYSTEM_FLAG = 0 AND R.RDB$VIEW_BLR IS NULL");
    std::map<std::string, Column> columns;
    for (const auto& r : rows) {
        // The last two cells hold 0 or 1; anything but "0" reads as true.
        Column c{r[0], r[1], std::stoi(r[2]), std::stoi(r[3]), std::stoi(r[4]), std::stoi(r[5]), std::stoi(r[6]),
                 std::stoi(r[7]), r[8] != "0", r[9] != "0"};
        // Only text has a character set.
        if (c.type != 14 && c.type != 37) c.charset = -1;
        columns[c.table + "." + c.name] = c;
    }
    return columns;
}

// Three integer type codes with a negative scale; several intended differences below rely on this
// test.
bool IsScaledExact(const Column& c) { return (c.type == 7 || c.type == 8 || c.type == 16) && c.scale < 0; }

// The differences the generated DDL intends: record formats carry storage, not declarations. Each
// explains a difference when it applies, and takes over the attributes it explains.
struct Intended {
    const char* what;
    std::function<bool(const Column& source, const Column& made)> applies;
    std::function<void(Column& left, const Column& made)> explained;
};
// Entries are tried independently, so more than one may apply to a column. Each copies from the
// made column only the attributes it names, so whatever they leave unequal is reported.
const Intended kIntended[] = {
    {"NOT NULL is not in a format; the keys script sets it on primary key columns only",
     [](const Column& s, const Column& m) { return s.notNull && !m.notNull; },
     [](Column& l, const Column& m) { l.notNull = m.notNull; }},
    {"a scaled exact numeric is written with precision 18, so it is stored as BIGINT",
     [](const Column& s, const Column& m) { return IsScaledExact(s) && m.type == 16 && m.precision == 18 && m.scale == s.scale; },
     [](Column& l, const Column& m) { l.type = m.type, l.precision = m.precision, l.length = m.length; }},
    {"a dialect 1 NUMERIC stored as a double is written DOUBLE PRECISION: its scale is not in a format",
     [](const Column& s, const Column& m) { return s.type == 27 && s.scale < 0 && m.type == 27 && m.scale == 0; },
     [](Column& l, const Column& m) { l.scale = m.scale, l.subType = m.subType, l.precision = m.precision; }},
    {"a dialect 1 NUMERIC(4,1) is a scaled SMALLINT, written NUMERIC(18,1), which dialect 1 stores as a double",
     [](const Column& s, const Column& m) { return s.type == 7 && s.scale < 0 && m.type == 27 && m.scale == s.scale; },
     [](Column& l, const Column& m) { l.type = m.type, l.length = m.length, l.subType = m.subType, l.precision = m.precision; }},
    {"a computed column is written as a stored column of its type: a format has no expression, nor the "
     "precision the engine gave the expression",
     [](const Column& s, const Column& m) { return s.computed && !m.computed && s.type == m.type; },
     [](Column& l, const Column& m) { l.computed = m.computed, l.precision = m.precision; }},
    {"every blob is written BLOB SUB_TYPE 0",
     [](const Column& s, const Column& m) { return s.type == 261 && m.type == 261 && m.subType == 0; },
     [](Column& l, const Column& m) { l.subType = m.subType; }},
};

// The column attributes that differ, each as "attribute source->made".
std::vector<std::string> Differences(const Column& s, const Column& m) {
    std::vector<std::string> d;
    // Booleans arrive as 0 and 1, so a lost NOT NULL reads "not_null 1->0".
    const auto add = [&](const char* what, int a, int b) {
        if (a != b) d.push_back(std::string(what) + " " + std::to_string(a) + "->" + std::to_string(b));
    };
    add("type", s.type, m.type);
    add("sub_type", s.subType, m.subType);
    add("scale", s.scale, m.scale);
    add("length", s.length, m.length);
    add("charset", s.charset, m.charset);
    add("precision", s.precision, m.precision);
    add("not_null", s.notNull, m.notNull);
    add("computed", s.computed, m.computed);
    return d;
}

// Builds a destination from one fixture in one dialect and runs the structure export inside the
// constructor, keeping its result.
struct Made {
    test::TestContext tc;
    test::TempDir dir;
    std::string source;
    std::unique_ptr<DatabaseSession> session;
    std::unique_ptr<Connection> destination;
    StructureExportResult result;

    Made(const std::string& fixture, int dialect) {
        // Source attaches to this copy, not to the fixture file the session opens.
        source = dir.Copy(test::EngineFixture(fixture), "source.fdb");
        tc.Opts().invokeDialogOnDBOpen = false;
        session = std::make_unique<DatabaseSession>(tc.Ctx());
        if (!session->OpenDatabase({test::EngineFixture(fixture)})) throw std::runtime_error("source did not open: " + tc.LogText());
        ConnectParams p;
        p.database = dir.File("made.fdb");
        p.dialect = dialect;
        p.charset = "UTF8";
        destination = Connection::Create(p);
        // Names are quoted unless the destination is dialect 1.
        tc.Opts().quoteNames = dialect != 1;
        // The destination's ODS is set before the relation and index lists are filled and before
        // the export runs.
        session->SetDestinationOds(destination->OdsMajor());
        session->FillRelationList();
        session->FillIndicesList();
        result = ExportStructure(*session, *destination);
    }
    std::unique_ptr<Connection> Source() {
        ConnectParams p;
        p.database = source;
        p.charset = "UTF8";
        return Connection::Attach(p);
    }
    // Runs the keys and indices script in the destination with the engine's isql.
    test::CliResult RunKeysScript() {
        const std::string script = dir.File("keys.sql");
        std::ofstream out(script);
        // A dialect 1 destination gets its dialect set first, and the script ends with a COMMIT so
        // what it made is kept.
        if (destination->Params().dialect == 1) out << "SET SQL DIALECT 1;\n";
        for (const auto& line : session->IndicesScript()) out << line << "\n";
        out << "COMMIT;\n";
        out.close();
        // The test's attachment is dropped before isql opens the file, and a new one with the same
        // dialect is made afterwards, so later queries see what the script committed.
        destination->Detach();
        const auto run = test::RunProgram("isql-fb", {"-q", "-b", "-ch", "UTF8", "-i", script, dir.File("made.fdb")});
        ConnectParams p;
        p.database = dir.File("made.fdb");
        p.dialect = destination->Params().dialect;
        p.charset = "UTF8";
        destination = Connection::Attach(p);
        return run;
    }
};

// Each parameter is a fixture file and the destination dialect.
class StructureRoundTrip : public ::testing::TestWithParam<std::pair<const char*, int>> {};

TEST_P(StructureRoundTrip, EveryColumnAsTheSourceHasItOrAsIntended) {
    Made made(GetParam().first, GetParam().second);
    auto source = made.Source();
    const auto expected = Columns(*source);
    const auto got = Columns(*made.destination);
    // With an empty source, every check below would pass without comparing anything.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(made.result.failed, 0) << made.tc.LogText();
    std::set<std::string> tables;
    for (const auto& [key, c] : expected) tables.insert(c.table);
    // One table must be created for each distinct table in the source.
    EXPECT_EQ(made.result.created, static_cast<int>(tables.size()));

    std::map<std::string, int> explainedBy;
    for (const auto& [key, s] : expected) {
        const auto it = got.find(key);
        ASSERT_NE(it, got.end()) << "column missing in the destination: " << key;
        const Column& m = it->second;
        const auto differences = Differences(s, m);
        // A column with no difference needs no explanation.
        if (differences.empty()) continue;
        // Every difference of a column is one the generator means to make.
        Column left = s;
        // left starts as the source column. Each entry that applies overwrites the attributes it
        // explains with the made ones, and whatever still differs afterwards is unexplained.
        for (const Intended& i : kIntended) {
            if (!i.applies(s, m)) continue;
            ++explainedBy[i.what];
            i.explained(left, m);
        }
        const auto unexplained = Differences(left, m);
        std::string text;
        for (const auto& d : unexplained) text += d + "; ";
        EXPECT_TRUE(unexplained.empty()) << key << ": " << text;
    }
    EXPECT_FALSE(explainedBy.empty()) << "no intended difference seen: the comparison compared nothing";
}

INSTANTIATE_TEST_SUITE_P(EngineMade, StructureRoundTrip,
                         ::testing::Values(std::make_pair("types.fdb", 3), std::make_pair("fidelity.fdb", 3),
                                           std::make_pair("names.fdb", 3), std::make_pair("dialect1.fdb", 1),
                                           std::make_pair("versions.fdb", 3), std::make_pair("damage.fdb", 3),
                                           std::make_pair("page4k.fdb", 3)),
                         [](const auto& info) {
                             // The test name is the fixture name up to its first dot; for example,
                             // types.fdb gives types.
                             std::string n = info.param.first;
                             return n.substr(0, n.find('.'));
                         });

// Keys and indices as the engine lists them, engine-made names replaced by what they stand for.
std::set<std::string> Keys(Connection& c) {
    std::set<std::string> keys;
    // Names the engine chose (INTEG_ or RDB$ prefix) differ between source and destination, so
    // they become a placeholder and only names a user gave are compared.
    const auto normal = [](const std::string& name, const char* what) {
        return name.rfind("INTEG_", 0) == 0 || name.rfind("RDB$", 0) == 0 ? std::string("<") + what + ">" : name;
    };
    for (const auto& r : Query(c,
             "SELECT TRIM(RC.RDB$CONSTRAINT_NAME), TRIM(RC.RDB$CONSTRAINT_TYPE), TRIM(RC.RDB$RELATION_NAME), "
             "TRIM(RC.RDB$INDEX_NAME), COALESCE(I.RDB$INDEX_TYPE, 0), "
             "(SELECT LIST(TRIM(S.RDB$FIELD_NAME), ',') FROM (SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS "
             "  WHERE RDB$INDEX_NAME = RC.RDB$INDEX_NAME ORDER BY RDB$FIELD_POSITION) S), "
             "COALESCE(TRIM(REF.RDB$UPDATE_RULE), ''), COALESCE(TRIM(REF.RDB$DELETE_RULE), ''), "
             "COALESCE((SELECT TRIM(U.RDB$RELATION_NAME) FROM RDB$RELATION_CONSTRAINTS U "
             "  WHERE U.RDB$CONSTRAINT_NAME = REF.RDB$CONST_NAME_UQ), '') "
             "FROM RDB$RELATION_CONSTRAINTS RC JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RC.RDB$RELATION_NAME "
             "LEFT JOIN RDB$INDICES I ON I.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
             "LEFT JOIN RDB$REF_CONSTRAINTS REF ON REF.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME "
             "WHERE R.RDB$SYSTEM_FLAG = 0 AND RC.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY')")) {
        // One string per key: name, type, table, fields in position order, backing index and its
        // direction, and, for a foreign key, the referenced table with its update and delete
        // rules.
        keys.insert("constraint " + normal(r[0], "engine-named") + " " + r[1] + " on " + r[2] + " (" + r[5] +
                    ") index " + normal(r[3], "engine-named") + (r[4] != "0" ? " descending" : "") +
                    (r[8].empty() ? "" : " references " + r[8] + " update " + r[6] + " delete " + r[7]));
    }
    // Indices that back no constraint, with unique, descending and inactive marks. An index with
    // no segments is shown as <expression>.
    for (const auto& r : Query(c,
             "SELECT TRIM(I.RDB$INDEX_NAME), TRIM(I.RDB$RELATION_NAME), COALESCE(I.RDB$UNIQUE_FLAG, 0), "
             "COALESCE(I.RDB$INDEX_TYPE, 0), COALESCE(I.RDB$INDEX_INACTIVE, 0), "
             "COALESCE((SELECT LIST(TRIM(S.RDB$FIELD_NAME), ',') FROM (SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS "
             "  WHERE RDB$INDEX_NAME = I.RDB$INDEX_NAME ORDER BY RDB$FIELD_POSITION) S), '<expression>') "
             "FROM RDB$INDICES I JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = I.RDB$RELATION_NAME "
             "WHERE R.RDB$SYSTEM_FLAG = 0 AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS RC "
             "  WHERE RC.RDB$INDEX_NAME = I.RDB$INDEX_NAME)")) {
        keys.insert("index " + r[0] + " on " + r[1] + " (" + r[5] + ")" + (r[2] != "0" ? " unique" : "") +
                    (r[3] != "0" ? " descending" : "") + (r[4] != "0" ? " inactive" : ""));
    }
    // Kept as a set, so order doesn't matter and two keys that print alike count once.
    return keys;
}

// What the script leaves out on purpose: an index on an expression has no fields to name.
const std::set<std::string> kNotRecreated = {"index IX_EXPR on CHILD (<expression>)"};

TEST_P(StructureRoundTrip, TheKeysScriptGivesTheSourcesKeysAndIndices) {
    Made made(GetParam().first, GetParam().second);
    auto source = made.Source();
    std::set<std::string> expected = Keys(*source);
    // Left-out entries are removed from the expectation; erase does nothing for a fixture that
    // doesn't have them.
    for (const auto& k : kNotRecreated) expected.erase(k);
    const auto run = made.RunKeysScript();
    // isql's output and errors are shown when it fails.
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Keys(*made.destination), expected);
}

TEST(StructureExport, NamesWithQuotesBlanksAndLowerCaseSurviveInDialect3) {
    Made made("names.fdb", 3);
    const auto got = Columns(*made.destination);
    // Keys are the stored names, with embedded quotes, blanks, lower case and non-ASCII letters
    // kept as given.
    for (const char* key : {"Parent \"Q\" table.Id", "Parent \"Q\" table.two words", "CHILD.value", "CHILD.Größe"}) {
        EXPECT_TRUE(got.count(key)) << key;
    }
}

TEST(StructureExport, DialectOneWritesPlainNamesBareAndRefusesOthersLoudly) {
    Made made("dialect1.fdb", 1);
    // Both tables of the dialect 1 fixture are made, and the DDL text kept for 128 writes names
    // bare, with CRLF line ends.
    EXPECT_EQ(made.result.created, 2);
    EXPECT_NE(made.session->DdlText(128).find("create table D1_PARENT (\r\nID INTEGER,"), std::string::npos)
        << made.session->DdlText(128);
    // A name a dialect 1 destination can not hold is not quietly made upper case: the statement fails, and
    // the table is then made of the columns the destination takes; a table whose own name it refuses is lost.
    Made names("names.fdb", 1);
    // Of the three tables in names.fdb, two are made and one fails.
    EXPECT_EQ(names.result.created, 2) << "GRANDCHILD whole, CHILD without its two quoted columns";
    EXPECT_EQ(names.result.failed, 1);
    auto tables = Query(*names.destination, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1");
    EXPECT_EQ(tables, (Rows{{"CHILD"}, {"GRANDCHILD"}}));
    // Two creation errors are logged, one per relation id, although only one relation counts as
    // failed.
    EXPECT_EQ(names.tc.CountInLog("Error while executing script to create relation RelID=128"), 1);
    EXPECT_EQ(names.tc.CountInLog("Error while executing script to create relation RelID=129"), 1);
    std::map<std::string, std::string> refused;
    for (const StructureOutcome& o : names.result.relations) {
        // The refused columns of CHILD, by name, each with the engine's error text.
        if (o.name == "CHILD") refused = o.refusedColumns;
    }
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_TRUE(refused.count("value") && refused.count("Größe"));
    EXPECT_NE(refused["value"].find("Dynamic SQL Error"), std::string::npos) << refused["value"];
    // CHILD is left with three columns after losing its two quoted ones.
    EXPECT_EQ(Query(*names.destination, "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'CHILD'"), (Rows{{"3"}}));
}

TEST(StructureExport, TheUserEndsItBetweenRelations) {
    test::TestContext tc;
    tc.Opts().invokeDialogOnDBOpen = false;
    test::TempDir dir;
    DatabaseSession session(tc.Ctx());
    ASSERT_TRUE(session.OpenDatabase({test::EngineFixture("names.fdb")}));
    ConnectParams p;
    p.database = dir.File("made.fdb");
    auto destination = Connection::Create(p);
    // The loop pumps before each relation: the second pump brings the request.
    tc.Ui().terminateAfterPumps = tc.Ui().pumps + 2;
    // One of the three relations is made before the stop; the log, the closing info box and the
    // destination all agree on one.
    const StructureExportResult result = ExportStructure(session, *destination);
    EXPECT_TRUE(result.terminated);
    EXPECT_EQ(result.created, 1);
    EXPECT_EQ(result.total, 3);
    EXPECT_EQ(tc.CountInLog("Structure export terminated by the user."), 1);
    ASSERT_FALSE(tc.Ui().infoBoxes.empty());
    EXPECT_EQ(tc.Ui().infoBoxes.back(), "Structure export is done!\r\nCreated 1 tables of 3");
    EXPECT_EQ(Query(*destination, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0"), (Rows{{"1"}}));
}

TEST(StructureExport, OneRelationAsksAndAnArrayPlaceholderAsksAgain) {
    test::TestContext tc;
    test::TempDir dir;
    ConnectParams p;
    p.database = dir.File("made.fdb");
    auto destination = Connection::Create(p);
    RelationListRow row;
    row.relationId = 140;
    row.name = "ARR";
    row.fieldsCount = 2;
    // The second column's type is a placeholder, not a type the engine accepts.
    const std::string ddl = "create table \"ARR\" (\r\n\"ID\" INTEGER,\r\n\"A\" ARRAY_IS_NOT_SUPPORTED_BY_QUELM_EXTRACTOR\r\n);";

    // Answers are queued before each call; false stands for No.
    tc.Ui().questionAnswers = {false};
    // When not silent, the script is shown and the user is asked; No declines with nothing run.
    EXPECT_EQ(ExecuteRelationDDL(*destination, tc.Ctx(), row, ddl, false), DdlRunResult::Declined);
    EXPECT_EQ(tc.Ui().questions, std::vector<std::string>{"Do You want to execute the shown script?"});
    // Silent, the placeholder still asks; No leaves the destination as it was.
    tc.Ui().questionAnswers = {false};
    EXPECT_EQ(ExecuteRelationDDL(*destination, tc.Ctx(), row, ddl, true), DdlRunResult::Declined);
    EXPECT_EQ(tc.Ui().questions.back().rfind("We are sorry, but array-type is not supported yet...", 0), 0u);
    // Yes: the engine refuses the placeholder; the failure is logged with the script and passed on.
    tc.Ui().questionAnswers = {true};
    // Yes sends the placeholder to the engine, which refuses it. The error is logged with the
    // relation id and passed on as an exception, and no table exists afterwards.
    EXPECT_THROW(ExecuteRelationDDL(*destination, tc.Ctx(), row, ddl, true), std::exception);
    EXPECT_EQ(tc.CountInLog("Error while executing script to create relation RelID=140: "), 1);
    EXPECT_EQ(Query(*destination, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0"), (Rows{{"0"}}));
    // Nothing to run: no fields, or a text that creates no table.
    row.fieldsCount = 0;
    // No fields gives NoFields; a text without a create table gives NoTable.
    EXPECT_EQ(ExecuteRelationDDL(*destination, tc.Ctx(), row, ddl, false), DdlRunResult::NoFields);
    row.fieldsCount = 3;
    EXPECT_EQ(ExecuteRelationDDL(*destination, tc.Ctx(), row, "/* DDL for view is not available! */", false),
              DdlRunResult::NoTable);
    EXPECT_TRUE(tc.Ui().infoBoxes.empty()) << "\"Done!\" only after a table was made";
}

}  // namespace
}  // namespace korvandel
