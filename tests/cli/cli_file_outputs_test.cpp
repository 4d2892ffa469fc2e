// korvandel-cli blobs, xml, html and page-list: exit statuses, the questions their flags answer, and the
// files against what the engine stored in files.fdb.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/cli_json.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::JsonOf;

// Writes the blobs of files.fdb into a new folder, then checks that a second run into the now
// non-empty folder needs --yes, and that leaving out the database is a usage error.
TEST(CliFileOutputsTest, BlobsAskBeforeWritingIntoAFolderThatHoldsFiles) {
    const test::CliRunner cli;
    const std::string db = test::EngineFixture("files.fdb");
    const std::string out = cli.Dir().File("blobs");
    const auto first = cli.Run({"blobs", db, "--out", out, "--json"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const json counts = JsonOf(first);
    // files.fdb gives 20 inline and 29 external blobs, and a Lost folder is created under out.
    EXPECT_EQ(counts.value("inline", -1), 20);
    EXPECT_EQ(counts.value("external", -1), 29);
    EXPECT_TRUE(fs::is_directory(fs::path(out) / "Lost"));

    // The folder now holds the first run's files, so without --yes the command stops with exit 1.
    const auto asked = cli.Run({"blobs", db, "--out", out});
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_NE(asked.err.find("Destination directory is not empty!"), std::string::npos) << asked.err;
    EXPECT_NE(asked.err.find("--yes"), std::string::npos);
    EXPECT_EQ(cli.Run({"blobs", db, "--out", out, "--yes"}).exitCode, 0);
    EXPECT_EQ(cli.Run({"blobs", "--out", out}).exitCode, 2);
}

// The relation name we"ird< holds characters that XML and HTML markup must escape.
TEST(CliFileOutputsTest, XmlAndHtmlOfARelationWhoseNamesMarkupMustEscape) {
    const test::CliRunner cli;
    const std::string db = test::EngineFixture("files.fdb");
    const std::string xml = cli.Dir().File("weird.xml");
    const auto written = cli.Run({"xml", db, "--relation", "we\"ird<", "--out", xml, "--json"});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(JsonOf(written).value("written", -1), 3);
    // xmllint --noout exits 0 only for well-formed XML, so an unescaped " or < would fail here.
    EXPECT_EQ(test::RunProgram("xmllint", {"--noout", xml}).exitCode, 0);
    // Replacing the file needs a yes; a relation without fields has nothing to write.
    const auto again = cli.Run({"xml", db, "--relation", "we\"ird<", "--out", xml});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("--yes"), std::string::npos) << again.err;
    EXPECT_EQ(cli.Run({"xml", db, "--relation", "we\"ird<", "--out", xml, "--yes", "--utf8"}).exitCode, 0);
    // RDB$FILES gives no fields, so xml exits 1 without creating none.xml.
    const auto empty = cli.Run({"xml", db, "--relation", "RDB$FILES", "--out", cli.Dir().File("none.xml")});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_NE(empty.err.find("There are no fileds detected in RelID "), std::string::npos) << empty.err;
    EXPECT_FALSE(fs::exists(cli.Dir().File("none.xml")));

    const std::string html = cli.Dir().File("page.html");
    // Page 99 is past the relation's pages; the reported page_index must be above 0 and below 99,
    // and the heading shows that same index.
    const auto shown = cli.Run({"html", db, "--relation", "we\"ird<", "--page", "99", "--out", html, "--json"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const int clamped = JsonOf(shown).value("page_index", 0);
    EXPECT_TRUE(clamped > 0 && clamped < 99);
    const std::string page = test::ReadFileText(html);
    // Stored text holding <script> must appear as &#60; and &#62; references, never as a raw tag.
    EXPECT_NE(page.find("&#60;script&#62;"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("PREVIEW DATA PAGE " + std::to_string(clamped) + " RELATION ID"), std::string::npos);
}

TEST(CliFileOutputsTest, PageListReadsOneFileAndAppends) {
    const test::CliRunner cli;
    const std::string db = test::EngineFixture("page4k.fdb");
    const std::string out = cli.Dir().File("pages.txt");
    // Two database paths is a usage error (exit 2): page-list reads one file.
    EXPECT_EQ(cli.Run({"page-list", db, db, "--out", out}).exitCode, 2);
    const auto all = cli.Run({"page-list", db, "--out", out, "--json"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    const json first = JsonOf(all);
    // Sums the per-relation data-page counts from test::EngineDataPages; a full scan must report
    // that total.
    const auto engine = test::EngineDataPages({db}, {"-a", "-s"});
    int engineTotal = 0;
    for (const auto& [relation, pages] : engine) engineTotal += pages;
    EXPECT_EQ(first.value("data_pages", -1), engineTotal);
    // --start 5 --stop 5 scans a single page, so at most one data page is found.
    const auto range = cli.Run({"page-list", db, "--out", out, "--start", "5", "--stop", "5", "--json"});
    ASSERT_EQ(range.exitCode, 0) << range.err;
    EXPECT_LE(JsonOf(range).value("data_pages", -1), 1);
    // Both runs wrote to the same file, and both headers with CRLF line ends are present, which
    // shows the second run appended.
    const std::string text = test::ReadFileText(out);
    EXPECT_NE(text.find("Scan starts from page 0 to page 0\r\n"), std::string::npos);
    EXPECT_NE(text.find("Scan starts from page 5 to page 5\r\n"), std::string::npos);
}

}  // namespace
}  // namespace korvandel
