// korvandel-cli relations, fields, generators, indices and constraints against the engine's own system
// tables, read through isql from a copy of the same file.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cli/engine_oracle.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

using nlohmann::json;
using oracle::Isql;
using oracle::ListRow;

// The engine-made fixtures every model test loops over.
const char* const kFixtures[] = {"page4k.fdb", "types.fdb", "versions.fdb"};

using oracle::Copies;

// The args are taken by value, so adding --json leaves the caller's vector alone. The joined line
// only labels failure messages.
json RunJson(const test::CliRunner& cli, std::vector<std::string> args) {
    args.push_back("--json");
    const auto r = cli.Run(args);
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_EQ(r.exitCode, 0) << line << "\n" << r.err << r.out.substr(0, 500);
    // On unparsable output the failure is recorded and an empty object is returned, so later Array
    // lookups report a failure instead of throwing.
    try {
        return json::parse(r.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << line << ": no JSON (" << e.what() << "), exit " << r.exitCode << ": " << r.err << r.out.substr(0, 500);
        return json::object();
    }
}

// A name or text as the command writes it; null reads as empty, as the engine's NULL does here.
std::string Text(const json& doc, const char* key) {
    if (!doc.contains(key) || doc[key].is_null()) return "";
    if (doc[key].is_string()) return doc[key].get<std::string>();
    // Non-string values are dumped as JSON text; for example, the number 7 becomes "7".
    return doc[key].dump();
}

long long Number(const json& doc, const char* key) {
    // A missing or non-integer value reads as -999999, so it shows up in the mismatch instead of
    // passing as 0.
    if (!doc.contains(key) || !doc[key].is_number_integer()) return -999999;
    return doc[key].get<long long>();
}

const json& Array(const json& doc, const char* key) {
    // A static empty array is returned by reference, so it outlives the call, and loops over a
    // missing key simply run zero times.
    static const json empty = json::array();
    if (!doc.is_object() || !doc.contains(key) || !doc[key].is_array()) {
        ADD_FAILURE() << "no array \"" << key << "\" in " << doc.dump().substr(0, 300);
        return empty;
    }
    return doc[key];
}

// A flag written as a number or as a boolean, as 0 or 1.
std::string Flag(const json& doc, const char* key) {
    // true reads as "1" and false as "0"; any other value goes through Number and keeps its
    // digits.
    if (doc.contains(key) && doc[key].is_boolean()) return doc[key].get<bool>() ? "1" : "0";
    return std::to_string(Number(doc, key));
}

std::string Value(const ListRow& row, const char* key) {
    const std::string& v = row.at(key);
    return v == "<null>" ? "" : v;
}


class CliModelTest : public ::testing::Test {
protected:
    test::CliRunner cli;
};

// The field count is that of the newest format, which keeps a slot for every field, computed ones too
// (they are never stored, but the format counts them as RDB$RELATION_FIELDS does).
TEST_F(CliModelTest, RelationsAndTheirFieldsMatchTheEngine) {
    for (const char* name : kFixtures) {
        SCOPED_TRACE(name);
        const Copies files(name);
        const Isql isql(files.engine);
        // Three queries run in one isql script. Their rows are told apart below by the columns
        // each one has.
        const auto engine = isql.Query(
            "SELECT R.RDB$RELATION_ID AS ID, TRIM(R.RDB$RELATION_NAME) AS NAME, COALESCE(R.RDB$RELATION_TYPE, 0) AS RTYPE,"
            " COALESCE(R.RDB$SYSTEM_FLAG, 0) AS SYS,"
            " (SELECT COUNT(*) FROM RDB$RELATION_FIELDS RF WHERE RF.RDB$RELATION_NAME = R.RDB$RELATION_NAME) AS FIELDS,"
            " (SELECT COUNT(*) FROM RDB$FORMATS FM WHERE FM.RDB$RELATION_ID = R.RDB$RELATION_ID) AS FORMATS"
            " FROM RDB$RELATIONS R ORDER BY 1;\n"
            "SELECT MON$ODS_MAJOR AS ODS_MAJOR, MON$ODS_MINOR AS ODS_MINOR, MON$SQL_DIALECT AS DIALECT,"
            " MON$PAGE_SIZE AS PAGE_SIZE FROM MON$DATABASE;\n"
            "SELECT TRIM(RDB$CHARACTER_SET_NAME) AS CHARSET FROM RDB$DATABASE;\n");
        // The relation ids map to their data page counts, looked up below for each user table.
        const std::map<int, int> dataPages = test::EngineDataPages({files.engine}, {"-d"});

        // The user tables with their field counts, formats and data pages; every relation with --all.
        using Table = std::tuple<int, std::string, int, std::string, int>;  // id, name, fields, formats, pages
        std::set<Table> tables;
        std::set<std::tuple<int, std::string, int>> all;  // id, name, type
        ListRow status;
        for (const auto& row : engine) {
            // The MON$DATABASE row and the charset row are merged into one status row, and neither
            // is counted as a relation.
            if (row.count("ODS_MAJOR") || row.count("CHARSET")) {
                status.insert(row.begin(), row.end());
                continue;
            }
            const int id = std::stoi(row.at("ID"));
            const int type = std::stoi(row.at("RTYPE"));
            all.emplace(id, row.at("NAME"), type);
            // A user table has an id of 128 or more, type 0 and system flag 0. One without data
            // pages is expected with 0 pages.
            if (id >= 128 && type == 0 && row.at("SYS") == "0") {
                const auto pages = dataPages.find(id);
                // Formats are kept as text on both sides, since the command's value is read
                // through Text.
                tables.emplace(id, row.at("NAME"), std::stoi(row.at("FIELDS")), row.at("FORMATS"),
                               pages == dataPages.end() ? 0 : pages->second);
            }
        }
        ASSERT_GE(tables.size(), 2u);

        const json doc = RunJson(cli, {"relations", files.ours});
        std::set<Table> listed;
        for (const auto& rel : Array(doc, "relations")) {
            // On a healthy file, the names and field counts read from the system tables must equal
            // those detected from the pages.
            EXPECT_EQ(Text(rel, "name"), Text(rel, "detected_name")) << rel.dump();
            EXPECT_EQ(Number(rel, "fields"), Number(rel, "detected_fields")) << rel.dump();
            EXPECT_EQ(Number(rel, "type"), 0) << rel.dump();
            EXPECT_EQ(Text(rel, "type_text"), "Persistent") << rel.dump();
            listed.emplace(Number(rel, "id"), Text(rel, "name"), Number(rel, "fields"), Text(rel, "formats"),
                           Number(rel, "pages"));
        }
        EXPECT_EQ(listed, tables);

        const json& st = doc.value("status", json::object());
        const int major = std::stoi(status.at("ODS_MAJOR"));
        // The expected ODS prefix, worked through: ODS_MAJOR 12 and ODS_MINOR 0 give 0x8000|12 =
        // 32780, so "32780.0 (" must begin the text.
        const std::string ods = std::to_string(0x8000 | major) + "." + status.at("ODS_MINOR") + " (";
        // rfind(ods, 0) == 0 is a prefix test: the search starts only at position 0.
        EXPECT_EQ(Text(st, "ods").rfind(ods, 0), 0u) << st.dump();
        EXPECT_NE(Text(st, "ods").find("ODS " + status.at("ODS_MAJOR") + "." + status.at("ODS_MINOR")), std::string::npos)
            << st.dump();
        EXPECT_EQ(std::to_string(Number(st, "dialect")), status.at("DIALECT"));
        EXPECT_EQ(std::to_string(Number(st, "page_size")), status.at("PAGE_SIZE"));
        EXPECT_EQ(Text(st, "charset"), status.at("CHARSET"));

        std::set<std::tuple<int, std::string, int>> listedAll;
        const json allDoc = RunJson(cli, {"relations", files.ours, "--all"});
        for (const auto& rel : Array(allDoc, "relations")) {
            listedAll.emplace(Number(rel, "id"), Text(rel, "name"), Number(rel, "type"));
        }
        // With --all every relation is listed, system ones included, and ids, names and types must
        // equal the engine's full set.
        EXPECT_EQ(listedAll, all);
    }
}

TEST_F(CliModelTest, FieldsInPositionOrderWithTheirDomains) {
    for (const char* name : kFixtures) {
        SCOPED_TRACE(name);
        const Copies files(name);
        const Isql isql(files.engine);
        std::map<std::string, std::pair<int, std::vector<std::string>>> engine;  // table -> id, fields
        for (const auto& row : isql.Query(
                 "SELECT TRIM(R.RDB$RELATION_NAME) AS REL, R.RDB$RELATION_ID AS REL_ID, RF.RDB$FIELD_POSITION AS POS,"
                 " RF.RDB$FIELD_ID AS FID, TRIM(RF.RDB$FIELD_NAME) AS NAME, TRIM(RF.RDB$FIELD_SOURCE) AS SRC,"
                 " F.RDB$FIELD_TYPE AS FTYPE, F.RDB$FIELD_LENGTH AS LEN, COALESCE(F.RDB$FIELD_SCALE, 0) AS SCALE,"
                 " COALESCE(F.RDB$FIELD_SUB_TYPE, 0) AS SUB"
                 " FROM RDB$RELATIONS R JOIN RDB$RELATION_FIELDS RF ON RF.RDB$RELATION_NAME = R.RDB$RELATION_NAME"
                 " JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"
                 " WHERE R.RDB$RELATION_ID >= 128 AND COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL"
                 " ORDER BY 1, 3;\n")) {
            // The rows come ordered by relation and position, so each table's list is already in
            // field position order.
            auto& table = engine[row.at("REL")];
            table.first = std::stoi(row.at("REL_ID"));
            // Each field becomes one line: position, id, name, domain, type, length, scale and
            // sub-type, built the same way on both sides.
            table.second.push_back(row.at("POS") + " " + row.at("FID") + " " + row.at("NAME") + " " + row.at("SRC") + " " +
                                   row.at("FTYPE") + " " + row.at("LEN") + " " + row.at("SCALE") + " " + row.at("SUB"));
        }
        ASSERT_GE(engine.size(), 2u);
        for (const auto& [table, expected] : engine) {
            SCOPED_TRACE(table);
            const json byName = RunJson(cli, {"fields", files.ours, "--relation", table});
            EXPECT_EQ(Number(byName, "relation_id"), expected.first);
            EXPECT_EQ(Text(byName, "name"), table);
            std::vector<std::string> got;
            for (const auto& f : Array(byName, "fields")) {
                got.push_back(std::to_string(Number(f, "position")) + " " + std::to_string(Number(f, "id")) + " " +
                              Text(f, "name") + " " + Text(f, "source") + " " + std::to_string(Number(f, "type")) + " " +
                              std::to_string(Number(f, "length")) + " " + std::to_string(Number(f, "scale")) + " " +
                              std::to_string(Number(f, "sub_type")));
            }
            // The vectors are compared in order, so the command must list the fields by position
            // too.
            EXPECT_EQ(got, expected.second);
            // The relation named by its id reads the same.
            EXPECT_EQ(RunJson(cli, {"fields", files.ours, "--relation", std::to_string(expected.first)}), byName);
        }
    }
}

TEST_F(CliModelTest, GeneratorValuesMatchTheEngine) {
    std::size_t seen = 0;
    for (const char* name : kFixtures) {
        SCOPED_TRACE(name);
        const Copies files(name);
        const Isql isql(files.engine);
        const auto generators = isql.Query(
            "SELECT RDB$GENERATOR_ID AS ID, TRIM(RDB$GENERATOR_NAME) AS NAME FROM RDB$GENERATORS"
            " WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;\n");
        std::string values;
        for (const auto& g : generators) {
            // One SELECT per generator, all in one script. The name is also returned as a literal
            // so each value row can be matched back.
            values += "SELECT '" + g.at("NAME") + "' AS NAME, GEN_ID(" + oracle::Quoted(g.at("NAME")) +
                      ", 0) AS VAL FROM RDB$DATABASE;\n";
        }
        std::map<std::string, std::string> valueOf;
        // With no user generators, isql is not run at all.
        if (!values.empty()) {
            for (const auto& row : isql.Query(values)) valueOf[row.at("NAME")] = row.at("VAL");
        }
        std::set<std::string> expected;
        // valueOf.at throws if isql gave no value for a generator, so a lost row cannot pass
        // unnoticed.
        for (const auto& g : generators) expected.insert(g.at("ID") + " " + g.at("NAME") + " " + valueOf.at(g.at("NAME")));
        seen += expected.size();

        std::set<std::string> got;
        const json doc = RunJson(cli, {"generators", files.ours});
        for (const auto& g : Array(doc, "generators")) {
            got.insert(std::to_string(Number(g, "id")) + " " + Text(g, "name") + " " + std::to_string(Number(g, "value")));
        }
        EXPECT_EQ(got, expected);
    }
    EXPECT_GE(seen, 4u) << "ORDER_NO and the three sequences of versions.sql";
}

TEST_F(CliModelTest, IndicesWithTheirSegmentsMatchTheEngine) {
    std::size_t seen = 0;
    for (const char* name : kFixtures) {
        SCOPED_TRACE(name);
        const Copies files(name);
        const Isql isql(files.engine);
        // The segment query runs first in the script, so every index's segment list is complete
        // before its index row reads it.
        std::map<std::string, std::string> segmentsOf;
        std::map<std::string, std::string> expected;
        for (const auto& row : isql.Query(
                 "SELECT TRIM(RDB$INDEX_NAME) AS SEG_INDEX, TRIM(RDB$FIELD_NAME) AS SEG_FIELD FROM RDB$INDEX_SEGMENTS"
                 " ORDER BY RDB$INDEX_NAME, RDB$FIELD_POSITION;\n"
                 "SELECT TRIM(RDB$INDEX_NAME) AS NAME, TRIM(RDB$RELATION_NAME) AS REL, COALESCE(RDB$INDEX_ID, 0) AS IID,"
                 " COALESCE(RDB$UNIQUE_FLAG, 0) AS UNIQ, RDB$SEGMENT_COUNT AS SEGS, COALESCE(RDB$INDEX_INACTIVE, 0) AS INACTIVE,"
                 " COALESCE(RDB$INDEX_TYPE, 0) AS ITYPE, TRIM(RDB$FOREIGN_KEY) AS FK"
                 " FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;\n")) {
            if (row.count("SEG_INDEX")) {
                std::string& list = segmentsOf[row.at("SEG_INDEX")];
                // The segments are joined with commas in field position order.
                list += (list.empty() ? "" : ",") + row.at("SEG_FIELD");
                continue;
            }
            expected[row.at("NAME")] = Value(row, "REL") + " " + row.at("IID") + " " + row.at("UNIQ") + " " +
                                       row.at("SEGS") + " " + row.at("INACTIVE") + " " + row.at("ITYPE") + " " +
                                       Value(row, "FK") + " [" + segmentsOf[row.at("NAME")] + "]";
        }
        seen += expected.size();

        std::map<std::string, std::string> got;
        const json doc = RunJson(cli, {"indices", files.ours});
        for (const auto& i : Array(doc, "indices")) {
            // System indices are skipped, just as the engine query keeps only system flag 0.
            if (Number(i, "system_flag") != 0) continue;
            std::string segments;
            // A segment given as a string is used as is; any other form is dumped so it still
            // shows in the mismatch.
            for (const auto& s : i.value("segments", json::array())) {
                segments += (segments.empty() ? "" : ",") + (s.is_string() ? s.get<std::string>() : s.dump());
            }
            const std::string unique = Flag(i, "unique");
            const std::string inactive = Flag(i, "inactive");
            // emplace fails on a name already seen, which catches an index listed twice.
            EXPECT_TRUE(got.emplace(Text(i, "name"),
                                    Text(i, "relation") + " " + std::to_string(i.value("id", json()).is_null() ? 0 : Number(i, "id")) + " " + unique + " " +
                                        std::to_string(Number(i, "segment_count")) + " " + inactive + " " +
                                        std::to_string(Number(i, "type")) + " " + Text(i, "foreign_key") + " [" +
                                        segments + "]")
                            .second)
                << "listed twice: " << i.dump();
        }
        EXPECT_EQ(got, expected);
    }
    EXPECT_GE(seen, 8u) << "the fixtures hold keys, a descending two-field index and an inactive one";
}

TEST_F(CliModelTest, ConstraintsMatchTheEngine) {
    std::size_t seen = 0;
    for (const char* name : kFixtures) {
        SCOPED_TRACE(name);
        const Copies files(name);
        const Isql isql(files.engine);
        std::set<std::string> relationConstraints;
        std::set<std::string> refConstraints;
        for (const auto& row : isql.Query(
                 "SELECT TRIM(RDB$CONSTRAINT_NAME) AS NAME, TRIM(RDB$CONSTRAINT_TYPE) AS CTYPE,"
                 " TRIM(RDB$RELATION_NAME) AS REL, TRIM(RDB$INDEX_NAME) AS IDX FROM RDB$RELATION_CONSTRAINTS;\n"
                 "SELECT TRIM(RDB$CONSTRAINT_NAME) AS REF_NAME, TRIM(RDB$CONST_NAME_UQ) AS UQ, TRIM(RDB$MATCH_OPTION) AS MATCH_OPT,"
                 " TRIM(RDB$UPDATE_RULE) AS UPD, TRIM(RDB$DELETE_RULE) AS DEL FROM RDB$REF_CONSTRAINTS;\n")) {
            // Only rows from RDB$RELATION_CONSTRAINTS have CTYPE; the others come from
            // RDB$REF_CONSTRAINTS.
            if (row.count("CTYPE")) {
                relationConstraints.insert(row.at("NAME") + " " + row.at("CTYPE") + " " + Value(row, "REL") + " " + Value(row, "IDX"));
            } else {
                refConstraints.insert(row.at("REF_NAME") + " " + Value(row, "UQ") + " " + Value(row, "MATCH_OPT") + " " +
                                      Value(row, "UPD") + " " + Value(row, "DEL"));
            }
        }
        // The count adds both kinds, so the floor below covers relation and referential
        // constraints together.
        seen += relationConstraints.size() + refConstraints.size();

        const json doc = RunJson(cli, {"constraints", files.ours});
        std::set<std::string> gotRelation;
        for (const auto& c : Array(doc, "relation_constraints")) {
            gotRelation.insert(Text(c, "name") + " " + Text(c, "type") + " " + Text(c, "relation") + " " + Text(c, "index"));
        }
        std::set<std::string> gotRef;
        for (const auto& c : Array(doc, "ref_constraints")) {
            gotRef.insert(Text(c, "name") + " " + Text(c, "unique_constraint") + " " + Text(c, "match_option") + " " +
                          Text(c, "update_rule") + " " + Text(c, "delete_rule"));
        }
        // Both sets must match exactly, with missing and extra constraints alike failing the test.
        EXPECT_EQ(gotRelation, relationConstraints);
        EXPECT_EQ(gotRef, refConstraints);
    }
    EXPECT_GE(seen, 12u) << "keys, a unique, a check, NOT NULL and two foreign keys with their rules";
}

}  // namespace
}  // namespace korvandel
