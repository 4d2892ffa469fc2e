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
    test::CliResult Run(std::vector<std::string> args) { return cli.Run(std::move(args)); }
};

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
    for (int relation = 128; relation < 160; ++relation) {
        const auto r = Run({"records", file, "--relation-id", std::to_string(relation), "--select", "normal,old", "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const json doc = json::parse(r.out);
        EXPECT_EQ(doc["relation_id"], relation);
        for (const auto& rec : doc["records"]) {
            for (const char* key : {"page", "slot", "kind", "flags", "transaction", "format", "back_page", "back_line", "length"}) {
                ASSERT_TRUE(rec.contains(key)) << key;
            }
            if (rec["version"] == "old") {
                ++withOld;
                if (rec["from_differences"].get<bool>() && rec["resolved"].get<bool>()) ++rebuilt;
            }
        }
    }
    EXPECT_EQ(withOld, 3);
    EXPECT_EQ(rebuilt, 3);
    const auto normal = Run({"records", test::EngineFixture("page4k.fdb"), "--relation-id", "128"});
    EXPECT_EQ(normal.exitCode, 0);
    EXPECT_NE(normal.out.find("normal"), std::string::npos);
}

}  // namespace
}  // namespace korvandel
