// korvandel-cli records and system, run as a process.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace korvandel {
namespace {

using nlohmann::json;

class CliRecordsTest : public ::testing::Test {
protected:
    test::CliRunner cli;
    // Moves the argument list into the shared runner, so each test can pass its arguments inline
    // as a braced list.
    test::CliResult Run(std::vector<std::string> args) { return cli.Run(std::move(args)); }
};

// The system command reads a system relation by its name, and it refuses a user table such as
// CUSTOMER with exit 2. Combining --select with system also exits 2.
TEST_F(CliRecordsTest, SystemRelationColumnsByName) {
    const auto r = Run({"system", test::EngineFixture("page4k.fdb"), "--relation", "RDB$RELATIONS", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc["relation"], "RDB$RELATIONS");
    EXPECT_EQ(doc["layout"], "TRelationsRecordFBODS12_0");
    bool customer = false;
    for (const auto& rec : doc["records"]) {
        EXPECT_TRUE(rec.contains("page"));
        EXPECT_TRUE(rec.contains("slot"));
        // The flag is reassigned on every CUSTOMER row, so it ends true only if the last CUSTOMER
        // row seen has relation id 128.
        if (rec["RDB$RELATION_NAME"] == "CUSTOMER") customer = rec["RDB$RELATION_ID"] == 128;
    }
    EXPECT_TRUE(customer);
    const auto constraints = Run({"system", test::EngineFixture("page4k.fdb"), "--relation", "RDB$REF_CONSTRAINTS"});
    EXPECT_EQ(constraints.exitCode, 0);
    EXPECT_NE(constraints.out.find("RDB$DELETE_RULE=CASCADE"), std::string::npos) << constraints.out;
    EXPECT_EQ(Run({"system", test::EngineFixture("page4k.fdb"), "--relation", "CUSTOMER"}).exitCode, 2);
    EXPECT_EQ(Run({"system", test::EngineFixture("page4k.fdb"), "--relation", "RDB$PAGES", "--select", "all"}).exitCode, 2);
}

TEST_F(CliRecordsTest, RawRecordsWithTheirVersions) {
    if (!test::RealFixturesPresent()) GTEST_SKIP() << "no real fixture folder beside the repository";
    // This file keeps back versions stored as differences.
    const std::string file = test::RealFixture("bold-ods10_1-ORGCHART.GDB");
    int withOld = 0;
    int rebuilt = 0;
    // Covers the 32 relation ids from 128 to 159; the counts below are totals over all of them,
    // not per relation.
    for (int relation = 128; relation < 160; ++relation) {
        const auto r = Run({"records", file, "--relation-id", std::to_string(relation), "--select", "normal,old", "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const json doc = json::parse(r.out);
        EXPECT_EQ(doc["relation_id"], relation);
        for (const auto& rec : doc["records"]) {
            // Each record carries all of these keys, whichever version it is.
            for (const char* key : {"page", "slot", "kind", "flags", "transaction", "format", "back_page", "back_line", "length"}) {
                ASSERT_TRUE(rec.contains(key)) << key;
            }
            if (rec["version"] == "old") {
                ++withOld;
                if (rec["from_differences"].get<bool>() && rec["resolved"].get<bool>()) ++rebuilt;
            }
        }
    }
    // Since rebuilt counts only old versions that were both taken from differences and resolved,
    // withOld equal to rebuilt means every old version found was rebuilt.
    EXPECT_EQ(withOld, 3);
    EXPECT_EQ(rebuilt, 3);
    // Without --select or --json, the human output for relation 128 still shows the normal
    // versions.
    const auto normal = Run({"records", test::EngineFixture("page4k.fdb"), "--relation-id", "128"});
    EXPECT_EQ(normal.exitCode, 0);
    EXPECT_NE(normal.out.find("normal"), std::string::npos);
}

TEST_F(CliRecordsTest, BlobsWrittenIntoTheirFolderOnly) {
    test::TempDir dir;
    const std::string folder = (dir.Path() / "blobs").string();
    const auto r = Run({"records", test::EngineFixture("page4k.fdb"), "--relation-id", "129", "--blobs", folder, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json doc = json::parse(r.out);
    std::vector<std::string> notes;
    for (const auto& rec : doc["records"]) {
        ASSERT_TRUE(rec.contains("blob_files")) << rec.dump();
        // The keys of blob_files are field indexes written as strings, so "3" is the fourth field.
        const std::string text = rec["blob_files"]["3"];
        // "BLOB [Saved to "<folder>/BLOB129-<lead page>-<record>.BLOB"]"
        const std::string prefix = "BLOB [Saved to \"" + folder + "/BLOB129-0-";
        ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
        // The prefix BLOB [Saved to " is 16 characters long and the closing "] is 2, so for
        // example a text of 60 characters gives a path that starts at 16 and is 42 characters
        // long.
        const std::string file = text.substr(16, text.size() - 18);
        notes.push_back(test::ReadFileText(file));
        // The decoded field holds exactly the bytes written to its blob file.
        EXPECT_EQ(rec["fields"][3], notes.back());
    }
    // The records come in page and slot order, so the two notes arrive in the order they are
    // stored.
    EXPECT_EQ(notes, (std::vector<std::string>{"first order", "second order"}));

    // A folder that can not be made is an error before anything is read.
    const std::string file = dir.Write("plain-file", test::Bytes{'x'});
    const auto bad = Run({"records", test::EngineFixture("page4k.fdb"), "--relation-id", "129", "--blobs", file + "/sub"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("Can not create the folder"), std::string::npos) << bad.err;
}

TEST_F(CliRecordsTest, OldVersionDecodesWithTheFormatItWasWrittenIn) {
    // Row 2 of EVOLVING was written under format 1 and updated under format 4; its back version is
    // stored as differences.
    const auto r = Run({"records", test::EngineFixture("types.fdb"), "--relation-id", "129", "--decode", "--select",
                        "old", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json doc = json::parse(r.out);
    // Relation 129 holds a single old version, so the select returns exactly one record.
    ASSERT_EQ(doc["records"].size(), 1u);
    const json& old = doc["records"][0];
    EXPECT_EQ(old["format"], 1);
    EXPECT_TRUE(old["from_differences"].get<bool>());
    // The old version is decoded with format 1, the format it was written in. Its fourth value is
    // null because deleted_fields lists index 3 as deleted.
    EXPECT_EQ(old["fields"], json::parse(R"([2, -7, "", null, "0.01", null, null, null])"));
    EXPECT_EQ(old["deleted_fields"], json::parse("[3]"));
    const auto human = Run({"records", test::EngineFixture("types.fdb"), "--relation-id", "129", "--decode"});
    // The human output marks the record as updated and shows "Field is deleted" in place of the
    // field's value.
    EXPECT_NE(human.out.find("\"updated\""), std::string::npos) << human.out;
    EXPECT_NE(human.out.find("Field is deleted"), std::string::npos);
}

}  // namespace
}  // namespace korvandel
