// korvandel-cli dest against databases of the embedded engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "destination/client_library.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

using nlohmann::json;

// Walks one database through create, listing, counting, content, emptying, dropping and scripts;
// each step relies on the state the earlier ones left, so the order of the assertions matters.
TEST(CliDestTest, CreateBrowseCountEmptyAndDrop) {
    test::TempDir dir;
    const test::CliRunner cli;
    const std::string db = dir.File("dest.fdb");
    // No --dialect is given, and the JSON from create reports dialect 3.
    const auto created = cli.Run({"dest", "create", db, "--page-size", "8192", "--charset", "UTF8", "--json"});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(json::parse(created.out)["dialect"], 3);
    // A second create on the same path exits 1 with a message containing "Can not create".
    const auto again = cli.Run({"dest", "create", db});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("Can not create"), std::string::npos) << again.err;

    // Tables made by the engine's own tool; one name needs its quotes.
    const std::string script = dir.File("make.sql");
    // The script commits after the DDL so the inserts and the sequence restart run against
    // committed objects; once its doubled quotes are undone, the quoted table is named odd "name",
    // and that unquoted form is what the CLI takes and returns.
    std::ofstream(script) << "CONNECT '" << db << "';\n"
                          << "CREATE TABLE T1 (ID INTEGER);\nCREATE TABLE \"odd \"\"name\"\"\" (ID INTEGER);\n"
                          << "CREATE SEQUENCE G1;\nCOMMIT;\n"
                          << "INSERT INTO T1 VALUES (1);\nINSERT INTO T1 VALUES (2);\nINSERT INTO \"odd \"\"name\"\"\" VALUES (3);\n"
                          << "ALTER SEQUENCE G1 RESTART WITH 77;\nCOMMIT;\n";
    // isql-fb runs with -b so a failing statement gives a nonzero exit, which the ASSERT turns
    // into a stopped test instead of confusing counts later.
    const auto made = test::RunProgram("isql-fb", {"-q", "-b", "-i", script});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;

    const auto tables = cli.Run({"dest", "tables", db, "--json"});
    ASSERT_EQ(tables.exitCode, 0) << tables.err;
    // Table names come back as stored, without SQL quoting: T1 first, then the odd name.
    EXPECT_EQ(json::parse(tables.out)["tables"], json::parse(R"(["T1", "odd \"name\""])"));
    // The raw name with its embedded quotes is passed as one argument; the single row inserted
    // into that table gives rows 1.
    const auto count = cli.Run({"dest", "count", db, "odd \"name\"", "--json"});
    ASSERT_EQ(count.exitCode, 0) << count.err;
    EXPECT_EQ(json::parse(count.out)["rows"], 1);
    const auto sequences = cli.Run({"dest", "sequences", db, "--json"});
    ASSERT_EQ(sequences.exitCode, 0) << sequences.err;
    // The list may hold more than G1, so the loop looks for any entry named G1 whose value is 77,
    // the script's restart value; found stays false if none matches.
    bool found = false;
    const json listed = json::parse(sequences.out);
    for (const auto& s : listed["sequences"]) found |= s["name"] == "G1" && s["value"] == 77;
    EXPECT_TRUE(found) << sequences.out;

    // What the table holds, NULL kept apart from text.
    const auto content = cli.Run({"dest", "content", db, "T1", "--json"});
    ASSERT_EQ(content.exitCode, 0) << content.err;
    // Values come back as JSON strings, so the integers 1 and 2 appear as "1" and "2", in the
    // order inserted.
    EXPECT_EQ(json::parse(content.out)["columns"], json::parse(R"(["ID"])"));
    EXPECT_EQ(json::parse(content.out)["rows"], json::parse(R"([["1"], ["2"]])"));

    // Emptying and dropping ask first: without --yes the command stops and nothing changes.
    const auto unasked = cli.Run({"dest", "empty", db, "T1"});
    // Without --yes the prompt goes to stderr with exit 1; the count of 2 that follows shows T1
    // was not touched.
    EXPECT_EQ(unasked.exitCode, 1);
    EXPECT_NE(unasked.err.find("Empty table \"T1\"?"), std::string::npos) << unasked.err;
    EXPECT_EQ(json::parse(cli.Run({"dest", "count", db, "T1", "--json"}).out)["rows"], 2);
    // Dropping a table that does not exist fails with exit 1 even with --yes.
    EXPECT_EQ(cli.Run({"dest", "drop", db, "NO_SUCH", "--yes"}).exitCode, 1);
    ASSERT_EQ(cli.Run({"dest", "empty", db, "T1", "--yes"}).exitCode, 0);
    EXPECT_EQ(json::parse(cli.Run({"dest", "count", db, "T1", "--json"}).out)["rows"], 0);
    // With --yes and no table name, empty covers every table: T1 is already at 0, and the
    // odd-named table going from 1 row to 0 shows the whole database was emptied.
    ASSERT_EQ(cli.Run({"dest", "empty", db, "--yes"}).exitCode, 0);
    EXPECT_EQ(json::parse(cli.Run({"dest", "count", db, "odd \"name\"", "--json"}).out)["rows"], 0);
    // After the drop only T1 remains, and counting a missing table fails with exit 1 rather than
    // reporting 0 rows.
    ASSERT_EQ(cli.Run({"dest", "drop", db, "odd \"name\"", "--yes"}).exitCode, 0);
    EXPECT_EQ(json::parse(cli.Run({"dest", "tables", db, "--json"}).out)["tables"], json::parse(R"(["T1"])"));
    EXPECT_EQ(cli.Run({"dest", "count", db, "NO_SUCH"}).exitCode, 1);
    // Scripts run through the engine's isql; a failing one fails the command with isql's own words.
    const std::string good = dir.File("good.sql");
    // The script has no CONNECT line, so the CLI supplies the connection to db; T1 was emptied
    // above, so this one insert leaves exactly one row.
    std::ofstream(good) << "INSERT INTO T1 VALUES (5);\nCOMMIT;\n";
    EXPECT_EQ(cli.Run({"dest", "isql", db, good}).exitCode, 0);
    EXPECT_EQ(json::parse(cli.Run({"dest", "count", db, "T1", "--json"}).out)["rows"], 1);
    const std::string bad = dir.File("bad.sql");
    // SET BAIL ON stops isql at the failing insert; the command exits 1, and isql's output naming
    // NOWHERE is passed through on stdout.
    std::ofstream(bad) << "SET BAIL ON;\nINSERT INTO NOWHERE VALUES (1);\n";
    const auto failed = cli.Run({"dest", "isql", db, bad});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.out.find("NOWHERE"), std::string::npos) << failed.out << failed.err;
    // A password never comes from the command line: only the name of a variable that holds it.
    EXPECT_EQ(cli.Run({"dest", "tables", db, "--password-env", "KORVANDEL_TEST_UNSET_VARIABLE"}).exitCode, 2);
    EXPECT_EQ(cli.Run({"dest", "tables", db, "--password", "x"}).exitCode, 2);
}

// Creates a dialect-1 database with a chosen charset, collation, forced-writes setting and page
// size, then checks how connect, isql and --library handle the questions and choices a dialog
// would otherwise ask for.
TEST(CliDestTest, ConnectAnswersTheDialogsQuestionsFromFlags) {
    test::TempDir dir;
    const test::CliRunner cli;
    const std::string db = dir.File("d1.fdb");
    const auto created = cli.Run({"dest", "create", db, "--dialect", "1", "--charset", "WIN1252", "--collation", "PXW_INTL",
                                  "--forced-writes", "off", "--page-size", "4096", "--json"});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(json::parse(created.out)["database_dialect"], 1);

    // Dialect 3 for a dialect-1 database is a question: unanswered, the command names it and stops.
    const auto asked = cli.Run({"dest", "connect", db});
    // connect without --dialect asks for dialect 3; against this dialect-1 database that is the
    // question, and with no answer the command exits 1, naming the native dialect and pointing at
    // --yes.
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_NE(asked.err.find("Native SQL dialect for this database is 1"), std::string::npos) << asked.err;
    EXPECT_NE(asked.err.find("--yes"), std::string::npos) << asked.err;
    // With --yes the connection uses the database's dialect 1 with quote_names false; the sequence
    // count is above zero although the test created no sequence.
    const auto connected = cli.Run({"dest", "connect", db, "--yes", "--json"});
    ASSERT_EQ(connected.exitCode, 0) << connected.err;
    const json doc = json::parse(connected.out);
    EXPECT_EQ(doc["dialect"], 1);
    EXPECT_EQ(doc["quote_names"], false);
    EXPECT_GT(doc["sequences"].get<int>(), 0);
    // The CLI's log file records the connection with the database path in quotes.
    EXPECT_NE(test::ReadFileText(cli.LogFile()).find("Connected to database \"" + db + "\""), std::string::npos);

    // What the engine's own tool says of it.
    const std::string check = dir.File("check.sql");
    // isql reads the settings straight from MON$DATABASE and RDB$CHARACTER_SETS, so this check
    // does not rely on the CLI's own report; only the page size and the collation are asserted.
    std::ofstream(check) << "CONNECT '" << db << "';\nSELECT MON$PAGE_SIZE, MON$FORCED_WRITES, MON$SQL_DIALECT FROM MON$DATABASE;\n"
                         << "SELECT RDB$DEFAULT_COLLATE_NAME FROM RDB$CHARACTER_SETS WHERE RDB$CHARACTER_SET_NAME = 'WIN1252';\n";
    const auto seen = test::RunProgram("isql-fb", {"-q", "-i", check});
    EXPECT_NE(seen.out.find("4096"), std::string::npos) << seen.out;
    EXPECT_NE(seen.out.find("PXW_INTL"), std::string::npos) << seen.out;

    // A script with an isql that is not there and no way to choose one here: nothing runs.
    const std::string script = dir.File("s.sql");
    std::ofstream(script) << "CREATE TABLE NEVER (ID INTEGER);\n";
    // PATH is saved (empty when unset) and pointed at the temp folder, which holds no isql; only
    // the run sits between the two setenv calls, so nothing can return early and PATH is always
    // restored for later steps.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", dir.Path().c_str(), 1);
    // The --isql path names a file that does not exist, and PATH offers nothing else, so the
    // command exits 1 and its message points at --isql.
    const auto noTool = cli.Run({"dest", "isql", db, script, "--dialect", "1", "--isql", dir.File("no-isql"), "--yes"});
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(noTool.exitCode, 1);
    EXPECT_NE(noTool.err.find("--isql"), std::string::npos) << noTool.err;
    // A client library of its own beside the program is loaded for the connection; a missing one is named.
    const std::string copy = dir.File("LIBS/local3/libfbclient.so.2");
    // The client library linked into the test is copied under LIBS/local3 in the temp folder, and
    // --library makes the connection load that copy.
    std::filesystem::create_directories(dir.Path() / "LIBS/local3");
    std::filesystem::copy_file(fb::LinkedClientPath(), copy);
    const auto own = cli.Run({"dest", "connect", db, "--dialect", "1", "--library", copy, "--json"});
    ASSERT_EQ(own.exitCode, 0) << own.err;
    EXPECT_EQ(json::parse(own.out)["dialect"], 1);
    // local4 was never created, so opening fails with exit 1; the message carries both the generic
    // opening error and the missing path ending in local4/libfbclient.so.2.
    const auto missing = cli.Run({"dest", "connect", db, "--dialect", "1", "--library", dir.File("LIBS/local4/libfbclient.so.2")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Error during opening database!"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("local4/libfbclient.so.2\" does not exist"), std::string::npos) << missing.err;

    // The fresh dialect-1 database holds no user-defined functions and no user tables, so both
    // lists are empty JSON arrays.
    const auto udfs = cli.Run({"dest", "udfs", db, "--dialect", "1", "--json"});
    ASSERT_EQ(udfs.exitCode, 0) << udfs.err;
    EXPECT_EQ(json::parse(udfs.out)["udfs"], json::array());
    EXPECT_EQ(json::parse(cli.Run({"dest", "tables", db, "--dialect", "1", "--json"}).out)["tables"], json::array());
}

// Builds a master table M and a detail table whose name and foreign-key name need quoting, then
// drives the constraint commands through deactivate, orphan insert, count, refused activation,
// delete and activation.
TEST(CliDestTest, TheConstraintRegistryListsSwitchesOffCountsCleansAndSwitchesOn) {
    test::TempDir dir;
    const test::CliRunner cli;
    const std::string db = dir.File("dest.fdb");
    const std::string script = dir.File("make.sql");
    // isql creates the database itself here; M holds only ID 1, so once the key is off, any detail
    // row whose M_ID is neither 1 nor NULL breaks it.
    std::ofstream(script) << "CREATE DATABASE '" << db << "';\n"
                          << "CREATE TABLE M (ID INTEGER NOT NULL PRIMARY KEY);\n"
                          << "CREATE TABLE \"d 'x'\" (ID INTEGER, M_ID INTEGER, CONSTRAINT \"fk d\" FOREIGN KEY (M_ID) "
                             "REFERENCES M (ID));\nCOMMIT;\nINSERT INTO M VALUES (1);\nCOMMIT;\n";
    ASSERT_EQ(test::RunProgram("isql-fb", {"-q", "-b", "-i", script}).exitCode, 0);

    const auto listed = cli.Run({"dest", "constraints", db, "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const json all = json::parse(listed.out)["constraints"];
    // Two constraints are listed: the foreign key first, then M's primary key, which the script
    // left unnamed and which appears as M:ID.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["kind"], "FOREIGN KEY");
    EXPECT_EQ(all[0]["name"], "fk d");
    EXPECT_EQ(all[0]["relation"], "d 'x'");
    EXPECT_EQ(all[0]["status"], "Active");
    EXPECT_EQ(all[1]["name"], "M:ID");

    // --kind fk with a name switches off only that foreign key, which lets the next script insert
    // rows that break it.
    ASSERT_EQ(cli.Run({"dest", "deactivate", db, "--kind", "fk", "fk d"}).exitCode, 0);
    std::ofstream(dir.File("orphan.sql")) << "CONNECT '" << db << "';\nINSERT INTO \"d 'x'\" VALUES (5, 9);\n"
                                          << "INSERT INTO \"d 'x'\" VALUES (6, NULL);\nCOMMIT;\n";
    // (5, 9) points at an M row that does not exist, while (6, NULL) points at nothing, so only
    // the first counts and inconsistent is 1.
    ASSERT_EQ(test::RunProgram("isql-fb", {"-q", "-b", "-i", dir.File("orphan.sql")}).exitCode, 0);
    const auto counted = cli.Run({"dest", "inconsistent", db, "--kind", "fk", "--json"});
    ASSERT_EQ(counted.exitCode, 0) << counted.err;
    EXPECT_EQ(json::parse(counted.out)["constraints"][0]["inconsistent"], 1);
    // Activation fails with exit 1 while the orphan remains, and the JSON still shows the
    // constraint as Deactivated.
    const auto refused = cli.Run({"dest", "activate", db, "--kind", "fk", "fk d", "--json"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(json::parse(refused.out)["constraints"][0]["status"], "Deactivated");
    // --delete removes rows, so it needs --yes; without it the exit is 1 and the message names
    // --yes.
    const auto unasked = cli.Run({"dest", "inconsistent", db, "--kind", "fk", "--delete"});
    EXPECT_EQ(unasked.exitCode, 1);
    EXPECT_NE(unasked.err.find("--yes"), std::string::npos) << unasked.err;
    // With --yes the one orphan is deleted and reported as 1 row; activation then succeeds with
    // --kind fk and no name.
    const auto deleted = cli.Run({"dest", "inconsistent", db, "--kind", "fk", "--delete", "--yes"});
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_NE(deleted.err.find("Deleted 1 rows"), std::string::npos) << deleted.err;
    const auto on = cli.Run({"dest", "activate", db, "--kind", "fk", "--json"});
    ASSERT_EQ(on.exitCode, 0) << on.err;
    EXPECT_EQ(json::parse(on.out)["constraints"][0]["status"], "Active");
    // Only the row with the NULL reference survives, and its M_ID comes back as JSON null, not as
    // a string.
    EXPECT_EQ(json::parse(cli.Run({"dest", "content", db, "d 'x'", "--json"}).out)["rows"],
              json::parse(R"([["6", null]])"));
    // temp-index given a constraint name exits 2, the usage-error code.
    EXPECT_EQ(cli.Run({"dest", "temp-index", db, "fk d"}).exitCode, 2);
}

}  // namespace
}  // namespace korvandel
