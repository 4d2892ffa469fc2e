// korvandel-cli dest against databases of the embedded engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace korvandel {
namespace {

using nlohmann::json;

TEST(CliDestTest, CreateBrowseCountEmptyAndDrop) {
    test::TempDir dir;
    const test::CliRunner cli;
    const std::string db = dir.File("dest.fdb");
    const auto created = cli.Run({"dest", "create", db, "--page-size", "8192", "--charset", "UTF8", "--json"});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(json::parse(created.out)["dialect"], 3);
    const auto again = cli.Run({"dest", "create", db});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("Can not create"), std::string::npos) << again.err;

    // Tables made by the engine's own tool; one name needs its quotes.
    const std::string script = dir.File("make.sql");
    std::ofstream(script) << "CONNECT '" << db << "';\n"
                          << "CREATE TABLE T1 (ID INTEGER);\nCREATE TABLE \"odd \"\"name\"\"\" (ID INTEGER);\n"
                          << "CREATE SEQUENCE G1;\nCOMMIT;\n"
                          << "INSERT INTO T1 VALUES (1);\nINSERT INTO T1 VALUES (2);\nINSERT INTO \"odd \"\"name\"\"\" VALUES (3);\n"
                          << "ALTER SEQUENCE G1 RESTART WITH 77;\nCOMMIT;\n";
    const auto made = test::RunProgram("isql-fb", {"-q", "-b", "-i", script});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;

    const auto tables = cli.Run({"dest", "tables", db, "--json"});
    ASSERT_EQ(tables.exitCode, 0) << tables.err;
    EXPECT_EQ(json::parse(tables.out)["tables"], json::parse(R"(["T1", "odd \"name\""])"));
    const auto count = cli.Run({"dest", "count", db, "odd \"name\"", "--json"});
    ASSERT_EQ(count.exitCode, 0) << count.err;
    EXPECT_EQ(json::parse(count.out)["rows"], 1);
    const auto sequences = cli.Run({"dest", "sequences", db, "--json"});
    ASSERT_EQ(sequences.exitCode, 0) << sequences.err;
    bool found = false;
    const json listed = json::parse(sequences.out);
    for (const auto& s : listed["sequences"]) found |= s["name"] == "G1" && s["value"] == 77;
    EXPECT_TRUE(found) << sequences.out;

    ASSERT_EQ(cli.Run({"dest", "empty", db, "T1"}).exitCode, 0);
    EXPECT_EQ(json::parse(cli.Run({"dest", "count", db, "T1", "--json"}).out)["rows"], 0);
    ASSERT_EQ(cli.Run({"dest", "empty", db}).exitCode, 0);
    EXPECT_EQ(json::parse(cli.Run({"dest", "count", db, "odd \"name\"", "--json"}).out)["rows"], 0);
    ASSERT_EQ(cli.Run({"dest", "drop", db, "odd \"name\""}).exitCode, 0);
    EXPECT_EQ(json::parse(cli.Run({"dest", "tables", db, "--json"}).out)["tables"], json::parse(R"(["T1"])"));
    EXPECT_EQ(cli.Run({"dest", "count", db, "NO_SUCH"}).exitCode, 1);
    // Scripts run through the engine's isql; a failing one fails the command with isql's own words.
    const std::string good = dir.File("good.sql");
    std::ofstream(good) << "INSERT INTO T1 VALUES (5);\nCOMMIT;\n";
    EXPECT_EQ(cli.Run({"dest", "isql", db, good}).exitCode, 0);
    EXPECT_EQ(json::parse(cli.Run({"dest", "count", db, "T1", "--json"}).out)["rows"], 1);
    const std::string bad = dir.File("bad.sql");
    std::ofstream(bad) << "SET BAIL ON;\nINSERT INTO NOWHERE VALUES (1);\n";
    const auto failed = cli.Run({"dest", "isql", db, bad});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.out.find("NOWHERE"), std::string::npos) << failed.out << failed.err;
    // A password never comes from the command line: only the name of a variable that holds it.
    EXPECT_EQ(cli.Run({"dest", "tables", db, "--password-env", "KORVANDEL_TEST_UNSET_VARIABLE"}).exitCode, 2);
    EXPECT_EQ(cli.Run({"dest", "tables", db, "--password", "x"}).exitCode, 2);
}

}  // namespace
}  // namespace korvandel
