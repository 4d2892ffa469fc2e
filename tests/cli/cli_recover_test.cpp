// korvandel-cli recover and export against engine-made databases: what the engine reads from the new
// database equals what it reads from the source, the new database passes the engine's validation, and on a
// wounded copy every table holds the rows the dump brings back, with the losses in the report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "cli/engine_oracle.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

using nlohmann::json;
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

}  // namespace
}  // namespace korvandel
