// korvandel-cli ddl and export --structure on engine-made databases.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace korvandel {
namespace {

using nlohmann::json;

TEST(CliDdlTest, PrintsTablesKeysAndGeneratorsQuotedOrNot) {
    const test::CliRunner cli;
    const std::string db = test::EngineFixture("names.fdb");
    const auto all = cli.Run({"ddl", db, "--keys", "--generators", "--json"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    const json doc = json::parse(all.out);
    EXPECT_TRUE(doc["quote_names"]);
    ASSERT_EQ(doc["relations"].size(), 3u);
    EXPECT_EQ(doc["relations"][0]["name"], "Parent \"Q\" table");
    // The DDL is checked only up to its first column, so later columns and clauses can change
    // without failing this line.
    EXPECT_NE(doc["relations"][0]["ddl"].get<std::string>().find("create table \"Parent \"\"Q\"\" table\" (\n\"Id\" INTEGER,"),
              std::string::npos);
    const auto keys = doc["keys"].get<std::vector<std::string>>();
    // The key list has to hold the whole foreign key statement, with the quoted parent name, both
    // column lists and both referential actions.
    EXPECT_NE(std::find(keys.begin(), keys.end(),
                        "ALTER TABLE \"CHILD\" ADD CONSTRAINT \"FK_CHILD_PARENT\" FOREIGN KEY (\"PARENT_ID\") REFERENCES "
                        "\"Parent \"\"Q\"\" table\" (\"Id\") ON UPDATE CASCADE ON DELETE SET NULL;"),
              keys.end());
    // Generators are compared exactly, as a one-element array, so any extra statement or a changed
    // value fails.
    EXPECT_EQ(doc["generators"], json::parse(R"(["SET GENERATOR \"seq \"\"x\"\"\" TO 41;"])"));

    // The lowercase relation argument still selects CHILD; with --no-quote the uppercase names
    // print bare, while the lowercase column "value" stays quoted.
    const auto bare = cli.Run({"ddl", db, "--relation", "child", "--no-quote"});
    ASSERT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_NE(bare.out.find("create table CHILD (\nID INTEGER,\nPARENT_ID INTEGER,\n\"value\" NUMERIC(9,2),"), std::string::npos)
        << bare.out;
    // Only the chosen relation is printed, so GRANDCHILD, whose name contains CHILD, must not
    // appear.
    EXPECT_EQ(bare.out.find("GRANDCHILD"), std::string::npos);
    // Lines end with a bare \n, with no carriage return.
    EXPECT_EQ(bare.out.find('\r'), std::string::npos);

    const auto unknown = cli.Run({"ddl", db, "--relation", "NOPE"});
    // A relation that is not in the database makes the command exit with 1.
    EXPECT_EQ(unknown.exitCode, 1);
}

TEST(CliDdlTest, ExportStructureCreatesTheTablesAndReportsEachRelation) {
    test::TempDir dir;
    const test::CliRunner cli;
    const std::string dest = dir.File("dest.fdb");
    // The destination starts empty, with no tables, so the export below has nowhere to put its
    // rows.
    ASSERT_EQ(cli.Run({"dest", "create", dest, "--charset", "UTF8"}).exitCode, 0);
    const std::string source = test::EngineFixture("names.fdb");

    // Without --structure only rows move: the destination has no tables for them yet.
    const auto missing = cli.Run({"export", source, "--to", dest});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("Table unknown"), std::string::npos) << missing.out;

    // --relation limits structure creation to CHILD, so both created and total count that one
    // relation.
    const auto one = cli.Run({"export", source, "--to", dest, "--structure", "--relation", "CHILD", "--json"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    const json doc = json::parse(one.out);
    EXPECT_EQ(doc["structure"]["created"], 1);
    EXPECT_EQ(doc["structure"]["total"], 1);
    EXPECT_TRUE(doc["quote_names"]);

    // CHILD exists now: the engine refuses it again, the others are made, and the run says it failed.
    const auto rest = cli.Run({"export", source, "--to", dest, "--structure"});
    EXPECT_EQ(rest.exitCode, 1);
    // The failed relation gets its own report line with the number 129 and its name; the summary
    // line below counts created, skipped and failed relations over all three.
    EXPECT_NE(rest.out.find("failed      129  CHILD"), std::string::npos) << rest.out;
    EXPECT_NE(rest.out.find("Created 2 tables of 3; 0 skipped, 1 failed"), std::string::npos) << rest.out;
    // The destination now lists all three tables: CHILD from the earlier run and the other two
    // from this one.
    const auto tables = cli.Run({"dest", "tables", dest, "--json"});
    EXPECT_EQ(json::parse(tables.out)["tables"], json::parse(R"(["CHILD", "GRANDCHILD", "Parent \"Q\" table"])"));
}

}  // namespace
}  // namespace korvandel
