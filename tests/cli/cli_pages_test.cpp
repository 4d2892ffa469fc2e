// korvandel-cli pages and header, run as a process against engine-made and real databases.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace korvandel {
namespace {

using nlohmann::json;

// Each test gets its own CliRunner; Run moves the argument list into it, so callers can pass a
// braced list of strings.
class CliCensusTest : public ::testing::Test {
protected:
    test::CliRunner cli;
    test::CliResult Run(std::vector<std::string> args) { return cli.Run(std::move(args)); }
};

TEST_F(CliCensusTest, PagesJsonHasTheSummaryRowsAndRelations) {
    const std::vector<std::string> files = {test::EngineFixture("multi.fdb"), test::EngineFixture("multi.fd2"),
                                            test::EngineFixture("multi.fd3")};
    // The three volumes go in order, first file first; --list adds the per-page entries array that
    // the checks below count against.
    const auto r = Run({"pages", files[0], files[1], files[2], "--json", "--list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json doc = json::parse(r.out);
    std::uint64_t bytes = 0;
    for (const auto& f : files) bytes += std::filesystem::file_size(f);
    // Every 4096-byte page in all three files counts toward total_pages, continuation headers
    // included, so the total is simply the summed file sizes divided by the page size.
    EXPECT_EQ(doc["total_pages"], bytes / 4096);
    EXPECT_EQ(doc["page_size"], 4096);
    ASSERT_EQ(doc["rows"].size(), 13u);
    EXPECT_EQ(doc["rows"][0]["name"], "Summary, Total pages");
    // The summary row and the listed entries must agree, so a page left out of the list, or listed
    // twice, shows up here.
    EXPECT_EQ(doc["rows"][0]["count"], doc["entries"].size());
    EXPECT_EQ(doc["rows"][0]["count"].get<std::uint64_t>(), bytes / 4096 - 2);  // two continuation headers
    std::int64_t sum = 0;
    // The rows after the summary split it into kinds, and their counts must add up to exactly the
    // summary count; a page put in two kinds, or in none, breaks the sum.
    for (std::size_t i = 1; i < doc["rows"].size(); ++i) sum += doc["rows"][i]["count"].get<std::int64_t>();
    EXPECT_EQ(sum, doc["rows"][0]["count"].get<std::int64_t>());
    bool userTable = false;
    for (const auto& rel : doc["relations"]) {
        // Only the relation with id 128 sets the flag, and if it appeared more than once the last
        // entry would decide.
        if (rel["id"] == 128) userTable = rel["data_pages"].get<int>() > 300;
    }
    EXPECT_TRUE(userTable) << "the 1500 rows of 1.5 KB need hundreds of data pages";
    EXPECT_EQ(doc["entries"][0]["type"], 1);

    const auto human = Run({"pages", files[0], files[1], files[2]});
    EXPECT_EQ(human.exitCode, 0);
    EXPECT_NE(human.out.find("Record Pages"), std::string::npos);
    EXPECT_NE(human.out.find("relation   128"), std::string::npos);
}

TEST_F(CliCensusTest, MissingMiddleVolumeIsReportedAndTheRestIsCounted) {
    // The middle path names a file in the runner's folder that nothing creates, so that volume is
    // absent while the volumes on either side of it exist.
    const auto r = Run({"pages", test::EngineFixture("multi.fdb"), cli.Dir().File("gone.fd2"), test::EngineFixture("multi.fd3"),
                        "--json"});
    // Exit code 1 still comes with a JSON document on stdout. A summary count above 300 shows the
    // pages of the two volumes that are present were still counted.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("is not found!"), std::string::npos);
    const json doc = json::parse(r.out);
    EXPECT_GT(doc["rows"][0]["count"].get<int>(), 300);
}

TEST_F(CliCensusTest, HeaderJsonMatchesTheEngine) {
    const std::string path = test::EngineFixture("page16k.fdb");
    const auto r = Run({"header", path, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json doc = json::parse(r.out);
    // fbstat reads a copy, so the fixture file stays as it was for later tests.
    const auto engine = test::RunEngineToolOnCopy("fbstat", {"-h"}, {path});
    for (const char* key : {"page_size", "ods_major", "ods_minor", "pages_relation_page", "next_header_page",
                            "oldest_interesting", "oldest_active", "next_transaction", "oldest_snapshot",
                            "creation_date", "dialect", "backup_state", "backup_state_name"}) {
        EXPECT_TRUE(doc.contains(key)) << key;
    }
    EXPECT_EQ(doc["page_size"], 16384);
    EXPECT_EQ(doc["ods_major"], 32780);
    EXPECT_EQ(doc["dialect"], 3);
    EXPECT_EQ(doc["backup_state_name"], "Normal");
    // fbstat -h prints a tab between the label and the number, so the match needs the exact value
    // that the CLI reported.
    EXPECT_NE(engine.out.find("Next transaction\t" + std::to_string(doc["next_transaction"].get<int>())),
              std::string::npos);
    const auto human = Run({"header", path});
    EXPECT_NE(human.out.find("layout B"), std::string::npos);
}

TEST_F(CliCensusTest, RealInterBaseFileUsesItsOwnLayout) {
    if (!test::RealFixturesPresent()) GTEST_SKIP() << "no real fixture folder beside the repository";
    const auto r = Run({"header", test::RealFixture("fieldlogger-ib17_0-EMBEDDEDIBLITE.IB"), "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc["ods_major"], 17);
    EXPECT_EQ(doc["backup_state"], 3072);
    EXPECT_EQ(doc["creation_date"].get<std::string>().substr(0, 10), "2019-01-21");
    const auto pages = Run({"pages", test::RealFixture("fbjira-ods12_0-CORE-5505-C5501-page183-corrupted.FDB"), "--json"});
    ASSERT_EQ(pages.exitCode, 0) << pages.err;
    const json summary = json::parse(pages.out);
    // Page 183's header is torn; its body is a data page of TEST, and it is counted as one.
    EXPECT_EQ(summary["unrecognized_pages"], 0);
    // The row's name is checked before its count, so if the rows were reordered the test fails on
    // the name instead of quietly checking some other row's count.
    EXPECT_EQ(summary["rows"][5]["name"], "Bad Pages");
    EXPECT_EQ(summary["rows"][5]["count"], 0);
    // Every one of the table's 100 rows comes back, the 7 on that page among them.
    const test::TempDir dir;
    const auto dump = Run({"dump", test::RealFixture("fbjira-ods12_0-CORE-5505-C5501-page183-corrupted.FDB"), "--out",
                           dir.File("csv"), "--json"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    const json dumped = json::parse(dump.out);
    EXPECT_EQ(dumped["rows"], 100);
    EXPECT_EQ(dumped["damaged_rows"], 0);
    // The first relation in the dump report is marked whole, meaning it came back complete even
    // though one of its pages has a torn header.
    EXPECT_EQ(dumped["report"]["relations"][0]["whole"], true);
}

}  // namespace
}  // namespace korvandel
