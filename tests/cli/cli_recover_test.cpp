// korvandel-cli recover and export against engine-made databases: what the engine reads from the new
// database equals what it reads from the source, the new database passes the engine's validation, and on a
// wounded copy every table holds the rows the dump brings back, with the losses in the report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <nlohmann/json.hpp>

#include "cli/engine_oracle.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using oracle::EngineTable;

// A row by its column names, as the engine reads it.
std::map<std::string, std::optional<std::string>> ByName(const EngineTable& t, const oracle::EngineRow& row) {
    std::map<std::string, std::optional<std::string>> named;
    for (const auto& f : t.fields) {
        if (auto it = row.find(f.id); it != row.end()) named[f.name] = it->second;
    }
    return named;
}

// gfix -v -full on the database: its complaints, empty when there are none.
std::string Validation(const std::string& database) {
    const auto r = test::RunEngineTool("gfix", {"-v", "-full", database});
    return r.exitCode == 0 ? r.out + r.err : "exit " + std::to_string(r.exitCode) + ": " + r.out + r.err;
}

std::int64_t Scalar(const std::string& database, const std::string& sql) {
    const auto rows = oracle::Isql(database).Query(sql + ";\n");
    return rows.empty() ? -1 : std::stoll(rows.front().begin()->second);
}

class RecoverFidelity : public ::testing::TestWithParam<const char*> {};

TEST_P(RecoverFidelity, TheEngineReadsTheNewDatabaseAsItReadsTheSource) {
    test::TempDir dir;
    const test::CliRunner cli;
    const std::string fixture = std::string(GetParam()) + ".fdb";
    const std::string made = dir.File("new.fdb");
    const auto run = cli.Run({"recover", test::EngineFixture(fixture), "--to", made, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const json doc = json::parse(run.out);
    EXPECT_TRUE(doc["ok"]);
    EXPECT_EQ(Validation(made), "");

    const std::string source = dir.Copy(test::EngineFixture(fixture), "source.fdb");
    const auto tables = oracle::UserTables(source);
    ASSERT_FALSE(tables.empty());
    EXPECT_EQ(oracle::UserTables(made), tables);
    for (const std::string& table : tables) {
        const EngineTable expected = oracle::ReadEngineTable(source, table);
        const EngineTable got = oracle::ReadEngineTable(made, table);
        ASSERT_EQ(got.rows.size(), expected.rows.size()) << table;
        for (const auto& [id, row] : expected.rows) {
            ASSERT_TRUE(got.rows.count(id)) << table << " " << id;
            const auto want = ByName(expected, row);
            const auto have = ByName(got, got.rows.at(id));
            for (const auto& [name, value] : want) {
                ASSERT_TRUE(have.count(name)) << table << "." << name;
                EXPECT_EQ(have.at(name), value) << table << "." << name << " of row " << id;
            }
        }
    }

    // A file that exists is never written into.
    const auto again = cli.Run({"recover", test::EngineFixture(fixture), "--to", made});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("never writes into an existing file"), std::string::npos) << again.err;
}

INSTANTIATE_TEST_SUITE_P(EngineMade, RecoverFidelity, ::testing::Values("types", "fidelity"));

// The export fixture with the first data page of PARENT destroyed (the children of the parents on it point
// nowhere) and the only one of PLAIN (the relation is left without a readable page).
struct Wounded {
    test::TempDir dir;
    std::string file;
    Wounded() {
        file = dir.Copy(test::EngineFixture("export.fdb"), "wounded.fdb");
        const std::string probe = dir.Copy(test::EngineFixture("export.fdb"), "probe.fdb");
        test::Bytes bytes = test::ReadFileBytes(file);
        constexpr std::size_t kPage = 4096;
        for (const char* table : {"PARENT", "PLAIN"}) {
            const auto id = Scalar(probe, std::string("SELECT RDB$RELATION_ID AS ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '") +
                                              table + "'");
            for (std::size_t at = 0; at + kPage <= bytes.size(); at += kPage) {
                if (bytes[at] == 5 && (bytes[at + 20] | (bytes[at + 21] << 8)) == id) {
                    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + kPage), 0);
                    break;
                }
            }
        }
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                      static_cast<std::streamsize>(bytes.size()));
    }
};

TEST(CliRecoverTest, AWoundedDatabaseUnderBothPresets) {
    Wounded w;
    const test::CliRunner cli;
    // What the dump brings back of each table.
    const auto dump = cli.Run({"dump", w.file, "--out", w.dir.File("csv"), "--json"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    std::map<std::string, std::int64_t> dumped, dumpLostPages;
    const json dumpDoc = json::parse(dump.out);
    for (const auto& r : dumpDoc["report"]["relations"]) {
        dumpLostPages[r["name"].get<std::string>()] = r["unreadable_pages"].get<std::int64_t>();
        dumped[r["name"].get<std::string>()] = r["rows"].get<std::int64_t>() + r["damaged_rows"].get<std::int64_t>();
    }
    ASSERT_EQ(dumped.count("PARENT"), 1u) << dump.out;
    ASSERT_LT(dumped.at("PARENT"), 300);
    EXPECT_EQ(dumped.at("CHILD"), 600);

    const std::string kept = w.dir.File("kept.fdb");
    const std::string report = w.dir.File("kept.json");
    const auto data = cli.Run({"recover", w.file, "--to", kept, "--preset", "data", "--report", report, "--json"});
    ASSERT_EQ(data.exitCode, 0) << data.out << data.err;
    EXPECT_EQ(Validation(kept), "");
    for (const auto& [table, rows] : dumped) {
        EXPECT_EQ(Scalar(kept, "SELECT COUNT(*) AS N FROM \"" + table + "\""), rows) << table;
    }
    const std::int64_t orphans = Scalar(
        kept, "SELECT COUNT(*) AS N FROM CHILD C WHERE NOT EXISTS (SELECT 1 FROM PARENT P WHERE P.ID = C.PARENT_ID)");
    EXPECT_GT(orphans, 0);
    // The foreign key could not come back over the orphans: it stays off and the report says so.
    EXPECT_EQ(Scalar(kept, "SELECT COUNT(*) AS N FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"), 0);
    const json kept_report = json::parse(test::ReadFileText(report));
    ASSERT_EQ(kept_report["constraints_left_deactivated"].size(), 1u) << kept_report.dump(1);
    EXPECT_EQ(kept_report["constraints_left_deactivated"][0].get<std::string>().rfind("FOREIGN KEY", 0), 0u);
    // The recovery's own registry is gone; the report's statement brings the key back once the orphans are.
    EXPECT_EQ(Scalar(kept, "SELECT COUNT(*) AS N FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING 'TARNWIDGE$'"), 0);
    EXPECT_EQ(Scalar(kept, "SELECT COUNT(*) AS N FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME STARTING 'TARNWIDGE$'"), 0);
    ASSERT_EQ(kept_report["switch_on_statements"].size(), 1u) << kept_report.dump(1);
    {
        const std::string switched = w.dir.Copy(kept, "switched.fdb");
        const std::string script = w.dir.File("switch.sql");
        std::ofstream(script) << "CONNECT '" << switched << "';\n"
                              << "DELETE FROM CHILD C WHERE NOT EXISTS (SELECT 1 FROM PARENT P WHERE P.ID = C.PARENT_ID);\nCOMMIT;\n"
                              << kept_report["switch_on_statements"][0].get<std::string>() << ";\nCOMMIT;\n";
        const auto on = test::RunEngineTool("isql-fb", {"-q", "-b", "-i", script});
        ASSERT_EQ(on.exitCode, 0) << on.out << on.err;
        EXPECT_EQ(Scalar(switched, "SELECT COUNT(*) AS N FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"), 1);
    }
    EXPECT_EQ(kept_report["total"]["removed_inconsistent"], 0);
    // The report names the same lost pages as the dump's.
    for (const auto& r : kept_report["relations"]) {
        EXPECT_EQ(r["unreadable_pages"], dumpLostPages.at(r["name"].get<std::string>())) << r["name"];
    }
    EXPECT_EQ(dumpLostPages.at("PARENT"), 1);
    EXPECT_EQ(dumpLostPages.at("PLAIN"), 1);
    EXPECT_EQ(dumped.at("PLAIN"), 0);

    const std::string clean = w.dir.File("clean.fdb");
    const auto integrity = cli.Run({"recover", w.file, "--to", clean, "--preset", "integrity", "--json"});
    ASSERT_EQ(integrity.exitCode, 0) << integrity.out << integrity.err;
    EXPECT_EQ(Validation(clean), "");
    EXPECT_EQ(Scalar(clean, "SELECT COUNT(*) AS N FROM CHILD"), 600 - orphans);
    EXPECT_EQ(Scalar(clean, "SELECT COUNT(*) AS N FROM PARENT"), dumped.at("PARENT"));
    EXPECT_EQ(Scalar(clean, "SELECT COUNT(*) AS N FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"), 1);
    const json doc = json::parse(integrity.out);
    EXPECT_TRUE(doc["report"]["constraints_left_deactivated"].empty()) << doc["report"].dump(1);
    EXPECT_EQ(doc["report"]["total"]["removed_inconsistent"], orphans);
    EXPECT_EQ(Scalar(clean, "SELECT GEN_ID(BIG_GEN, 0) AS G FROM RDB$DATABASE"), 5000000000LL);
}

TEST(CliRecoverTest, ExportIntoAnExistingDestinationPrintsTheSummaryAndATablePerRelation) {
    test::TempDir dir;
    const test::CliRunner cli;
    const std::string dest = dir.File("dest.fdb");
    ASSERT_EQ(cli.Run({"dest", "create", dest, "--charset", "UTF8"}).exitCode, 0);
    const std::string source = test::EngineFixture("export.fdb");
    const auto run = cli.Run({"export", source, "--to", dest, "--structure", "--relation", "NUMS", "--relation", "PLAIN",
                              "--commit-group", "100", "--last", "50", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const json doc = json::parse(run.out);
    ASSERT_EQ(doc["relations"].size(), 2u);
    const json& nums = doc["relations"][0];
    EXPECT_EQ(nums["name"], "NUMS");
    EXPECT_GT(nums["added"].get<int>(), 0);
    EXPECT_LT(nums["added"].get<int>(), 10000);
    EXPECT_EQ(nums["added"], Scalar(dest, "SELECT COUNT(*) AS N FROM NUMS"));
    EXPECT_EQ(doc["relations"][1]["added"], 2);

    const auto bad = cli.Run({"export", source, "--to", dest, "--commit-group", "-1"});
    EXPECT_EQ(bad.exitCode, 2);
    const auto both = cli.Run({"export", source, "--to", dest, "--from-page", "2", "--last", "5"});
    EXPECT_EQ(both.exitCode, 2);
    // A relation whose table the destination lacks fails, and says so in its row.
    const auto human = cli.Run({"export", source, "--to", dest, "--relation", "CHECKED"});
    EXPECT_EQ(human.exitCode, 1);
    EXPECT_NE(human.out.find("CHECKED"), std::string::npos) << human.out;
    EXPECT_NE(human.out.find("Table unknown"), std::string::npos) << human.out;
}

// A Firebird 3 file the engine reads too: arrays of fifteen element types, COMPUTED BY columns, text blobs,
// small NUMERICs and columns whose field ids run otherwise than their positions. The new tables declare
// every column as the source does (COMPUTED BY ones as stored columns, which the report names), in the
// source's order, and hold the same rows, array elements included.
TEST(CliRecoverTest, ARealFirebird3FileComesBackWithItsArraysTypesAndOrder) {
    if (!test::RealFixturesPresent()) GTEST_SKIP() << "no real fixture folder beside the repository";
    test::TempDir dir;
    const test::CliRunner cli;
    const std::string source = dir.Copy(test::RealFixture("py3drv-ods12_0-fbtest30.fdb"), "source.fdb");
    const std::string made = dir.File("new.fdb");
    const auto run = cli.Run({"recover", test::RealFixture("py3drv-ods12_0-fbtest30.fdb"), "--to", made, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Validation(made), "");
    const json report = json::parse(run.out)["report"];

    const auto tables = oracle::UserTables(source);
    ASSERT_EQ(tables.size(), 16u);
    EXPECT_EQ(oracle::UserTables(made), tables);
    std::set<std::string> computed, converted;
    std::size_t arrays = 0;
    for (const std::string& table : tables) {
        SCOPED_TRACE(table);
        const auto theirs = oracle::TableColumns(source, table);
        const auto ours = oracle::TableColumns(made, table);
        ASSERT_EQ(ours.size(), theirs.size());
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            EXPECT_EQ(ours[i].name, theirs[i].name) << "position " << i;
            if (theirs[i].computed) {
                computed.insert(table + "." + theirs[i].name);
                continue;
            }
            EXPECT_EQ(ours[i].Signature(), theirs[i].Signature()) << theirs[i].name;
            arrays += theirs[i].bounds.empty() ? 0 : 1;
        }
        EXPECT_EQ(oracle::EngineRowTexts(made, table, theirs), oracle::EngineRowTexts(source, table, theirs));
    }
    EXPECT_GE(arrays, 17u);
    for (const auto& r : report["relations"]) {
        for (const auto& c : r["converted_columns"]) {
            const std::string text = c.get<std::string>();
            converted.insert(r["name"].get<std::string>() + "." + text.substr(0, text.find(':')));
        }
    }
    EXPECT_EQ(converted, computed);
    EXPECT_EQ(computed.size(), 3u);
}

// A header page zeroed takes the dialect with it: the file's fields tell it again, a dialect 1 database comes
// back in dialect 1 and a dialect 3 one in dialect 3, every value as it was.
TEST(CliRecoverTest, TheDialectOfALostHeaderComesFromTheFields) {
    struct Case {
        const char* fixture;
        const char* table;
        int dialect;
    };
    for (const Case& c : {Case{"dialect1.fdb", "D1_PARENT", 1}, Case{"types.fdb", "ALL_TYPES", 3}}) {
        SCOPED_TRACE(c.fixture);
        test::TempDir dir;
        const test::CliRunner cli;
        const std::string source = dir.Copy(test::EngineFixture(c.fixture), "source.fdb");
        test::Bytes bytes = test::ReadFileBytes(test::EngineFixture(c.fixture));
        std::fill(bytes.begin(), bytes.begin() + 4096, 0);
        const std::string wounded = dir.Write("wounded.fdb", bytes);
        const std::string made = dir.File("new.fdb");
        const auto run = cli.Run({"recover", wounded, "--ods", "auto", "--page-size", "auto", "--to", made, "--json"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(test::ReadFileText(cli.LogFile()).find("dialect " + std::to_string(c.dialect) + " is taken"), std::string::npos);
        EXPECT_EQ(Scalar(made, "SELECT MON$SQL_DIALECT AS D FROM MON$DATABASE"), c.dialect);
        const auto columns = oracle::TableColumns(source, c.table);
        EXPECT_EQ(oracle::EngineRowTexts(made, c.table, columns), oracle::EngineRowTexts(source, c.table, columns));
        // Said the other way, the user's word holds, and a value the other dialect can not hold is not changed:
        // the types that dialect lacks arrive as text, and the report names them.
        const int other = c.dialect == 1 ? 3 : 1;
        const std::string told = dir.File("told.fdb");
        const auto given = cli.Run({"recover", wounded, "--ods", "auto", "--page-size", "auto", "--source-dialect",
                                    std::to_string(other), "--to", told, "--json"});
        ASSERT_EQ(given.exitCode, 0) << given.out << given.err;
        EXPECT_EQ(Scalar(told, "SELECT MON$SQL_DIALECT AS D FROM MON$DATABASE"), other);
        EXPECT_EQ(Scalar(told, "SELECT COUNT(*) AS N FROM " + oracle::Ident(c.table)),
                  Scalar(source, "SELECT COUNT(*) AS N FROM " + oracle::Ident(c.table)));
    }
}

// Every real file of other engines: every user table the dump reads is made, and holds the rows the dump
// writes for it (the engine counts them), the rows that are not whole in the table beside it.
TEST(CliRecoverTest, EveryRealFileGivesEveryTableItsRows) {
    if (!test::RealFixturesPresent()) GTEST_SKIP() << "no real fixture folder beside the repository";
    const std::string folder = fs::path(test::RealFixture("manifest.tsv")).parent_path().string();
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".txt" || ext == ".tsv" || ext == ".md") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        test::TempDir dir;
        const test::CliRunner cli;
        const std::vector<std::string> open = {entry.path().string(), "--ods", "auto", "--page-size", "auto"};
        auto args = open;
        args.insert(args.begin(), "dump");
        args.insert(args.end(), {"--out", dir.File("csv"), "--json"});
        const auto dumped = cli.Run(args);
        ASSERT_TRUE(dumped.exitCode == 0 || dumped.exitCode == 1) << dumped.err;
        const std::string made = dir.File("new.fdb");
        args = open;
        args.insert(args.begin(), "recover");
        args.insert(args.end(), {"--to", made, "--json"});
        const auto recovered = cli.Run(args);
        ASSERT_EQ(recovered.exitCode, 0) << recovered.out.substr(0, 3000) << recovered.err;
        EXPECT_EQ(Validation(made), "");
        const json report = json::parse(recovered.out)["report"];
        std::map<int, const json*> made_rows;
        for (const auto& r : report["relations"]) made_rows[r["relation_id"].get<int>()] = &r;
        const auto tables = oracle::UserTables(made);
        std::cout << "[ " << entry.path().filename().string() << " ]";
        const json dumpDoc = json::parse(dumped.out);
        std::size_t tablesSeen = 0;
        for (const auto& r : dumpDoc.at("report").at("relations")) {
            const std::string name = r["name"].get<std::string>();
            const auto rows = r["rows"].get<std::int64_t>(), damaged = r["damaged_rows"].get<std::int64_t>();
            if (rows + damaged == 0 && r.contains("error")) continue;  // nothing was read of it at all
            ++tablesSeen;
            const auto id = r["relation_id"].get<int>();
            ASSERT_TRUE(made_rows.count(id)) << name;
            const json& made_entry = *made_rows.at(id);
            // A relation of which nothing is known but its pages (no field, no row) has no table to make.
            if (rows + damaged == 0 && made_entry.value("table_not_created", "") == "its format has no fields") continue;
            ASSERT_FALSE(made_entry.contains("table_not_created")) << name << " not created: " << made_entry["table_not_created"];
            const std::string& table = name;
            EXPECT_EQ(Scalar(made, "SELECT COUNT(*) AS N FROM " + oracle::Ident(table)), rows) << name;
            if (damaged > 0) {
                EXPECT_EQ(Scalar(made, "SELECT COUNT(*) AS N FROM " + oracle::Ident(table + "$DAMAGED")), damaged);
            }
            std::cout << " " << name << " " << rows << (damaged ? "+" + std::to_string(damaged) : std::string());
        }
        std::cout << "\n";
        // Every file but the events demonstrations holds tables.
        if (entry.path().filename().string().find("events") == std::string::npos &&
            entry.path().filename().string().find("EVENTS") == std::string::npos) {
            EXPECT_GT(tablesSeen, 0u);
        }
    }
    EXPECT_EQ(files, 21u);
}

}  // namespace
}  // namespace korvandel
