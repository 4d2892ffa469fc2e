// korvandel-cli merge-delta and fixup-header on copies of a database locked for nbackup, judged against
// what Firebird's own nbackup -N makes of another copy of the same files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/engine_oracle.h"
#include "storage/byte_reader.h"
#include "cli/cli_json.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::JsonOf;

constexpr std::size_t kPage = 4096;

// The locked database and its delta, copied into a folder of their own.
std::string LockedCopy(const test::TempDir& dir, const std::string& folder) {
    fs::create_directories(dir.Path() / folder);
    const fs::path db = dir.Path() / folder / "locked.fdb";
    fs::copy_file(test::EngineFixture("locked.fdb"), db);
    fs::copy_file(test::EngineFixture("locked.fdb.delta"), db.string() + ".delta");
    return db.string();
}

// What the engine reads of the tables and the generator, on a copy.
std::vector<oracle::ListRow> Contents(const std::string& db) {
    const test::EngineCopies copy({db});
    return oracle::Isql(copy.Primary())
        .Query("select count(*) as N, sum(id) as S, sum(char_length(v)) as L from t;\n"
               "select count(*) as N2, max(b) as B from t2;\n"
               "select gen_id(g, 0) as G from rdb$database;\n"
               "select count(*) as CHANGED from t where v = 'changed';\n");
}

std::string HeaderAttributes(const std::string& db) {
    const auto r = test::RunEngineToolOnCopy("fbstat", {"-h"}, {db});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto at = r.out.find("Attributes");
    return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
}

TEST(CliNbackupTest, MergeAndFixupGiveWhatTheEnginesOwnMergeGives) {
    const test::CliRunner cli;
    test::TempDir dir;
    const std::string ours = LockedCopy(dir, "ourcopy");
    const std::string theirs = LockedCopy(dir, "engine");
    const test::Bytes locked = test::ReadFileBytes(ours);
    EXPECT_NE(HeaderAttributes(ours).find("backup lock"), std::string::npos);

    const auto merged = cli.Run({"merge-delta", ours, "--yes", "--json"});
    ASSERT_EQ(merged.exitCode, 0) << merged.err;
    const json m = JsonOf(merged);
    EXPECT_GT(m.value("entries", 0), 10);
    EXPECT_EQ(m.value("missing_pages", -1), 0);
    // The merge leaves the state for the fix-up; asked without --yes it writes nothing.
    const test::Bytes afterMerge = test::ReadFileBytes(ours);
    const auto asked = cli.Run({"fixup-header", ours});
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_NE(asked.err.find("--yes"), std::string::npos) << asked.err;
    EXPECT_TRUE(test::ReadFileBytes(ours) == afterMerge);
    const auto fixed = cli.Run({"fixup-header", ours, "--yes", "--json"});
    ASSERT_EQ(fixed.exitCode, 0) << fixed.err;
    EXPECT_EQ(JsonOf(fixed).value("state_before", ""), "Backup Lock");

    const auto engine = test::RunEngineTool("nbackup", {"-N", theirs});
    ASSERT_EQ(engine.exitCode, 0) << engine.out << engine.err;

    const auto ourRows = Contents(ours);
    EXPECT_EQ(ourRows, Contents(theirs));
    ASSERT_EQ(ourRows.size(), 4u);
    EXPECT_EQ(ourRows[0].at("N"), "1901");
    EXPECT_EQ(ourRows[1].at("B"), "after the lock");
    EXPECT_EQ(ourRows[2].at("G"), "77");
    EXPECT_EQ(ourRows[3].at("CHANGED"), "100");
    EXPECT_EQ(HeaderAttributes(ours).find("backup lock"), std::string::npos) << HeaderAttributes(ours);
    const auto verdict = test::RunEngineToolOnCopy("gfix", {"-v", "-full"}, {ours});
    EXPECT_EQ((verdict.out + verdict.err).find("Summary of validation errors"), std::string::npos) << verdict.out;

    // Page by page the merge is the engine's: apart from the generation and change-number words every
    // page has, only the pages the engine's own merge transaction writes differ (its transaction
    // inventory and change-number pages, and the record of RDB$FILES it removes).
    const test::Bytes a = test::ReadFileBytes(ours);
    const test::Bytes b = test::ReadFileBytes(theirs);
    ASSERT_EQ(a.size(), b.size());
    int same = 0;
    for (std::size_t p = 1; p < a.size() / kPage; ++p) {
        const std::uint8_t* x = a.data() + p * kPage;
        const std::uint8_t* y = b.data() + p * kPage;
        const bool equal = std::equal(x, x + 4, y) && std::equal(x + 12, x + kPage, y + 12);
        if (equal) {
            ++same;
            continue;
        }
        const bool theirOwn = x[0] == 3 || x[0] == 10 || (x[0] == 5 && DecodeLE<std::uint16_t>(x + 20) == 10);
        EXPECT_TRUE(theirOwn) << "page " << p << " of type " << int(x[0]);
    }
    EXPECT_GT(same, static_cast<int>(a.size() / kPage) - 6);

    // Two undo files: taken back in turn, the locked file comes back byte for byte.
    EXPECT_EQ(cli.Run({"undo", ours, "--yes"}).exitCode, 0);
    EXPECT_EQ(cli.Run({"undo", ours, "--yes"}).exitCode, 0);
    EXPECT_TRUE(test::ReadFileBytes(ours) == locked);
}

TEST(CliNbackupTest, ReadingThroughTheDeltaSeesWhatTheEnginesMergeGivesAndWritesNothing) {
    const test::CliRunner cli;
    test::TempDir dir;
    const std::string theirs = LockedCopy(dir, "engine");
    ASSERT_EQ(test::RunEngineTool("nbackup", {"-N", theirs}).exitCode, 0);
    const test::EngineCopies merged({theirs});
    const std::string ours = LockedCopy(dir, "ourcopy");
    const test::Bytes main = test::ReadFileBytes(ours);
    const test::Bytes delta = test::ReadFileBytes(ours + ".delta");

    const fs::path out = dir.Path() / "csv";
    const auto dumped = cli.Run({"dump", ours, "--delta", ours + ".delta", "--out", out.string(), "--json"});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    for (const char* table : {"T", "T2"}) {
        SCOPED_TRACE(table);
        const oracle::EngineTable t = oracle::ReadEngineTable(merged.Primary(), table);
        EXPECT_FALSE(t.rows.empty());
        oracle::ExpectCsvEqualsEngine(t, oracle::CheckCsv(t, oracle::ReadCsvFile((out / (std::string(table) + ".csv")).string())));
    }
    EXPECT_TRUE(test::ReadFileBytes(ours) == main);
    EXPECT_TRUE(test::ReadFileBytes(ours + ".delta") == delta);

    // Without the delta, the main file alone lacks the table made after the lock, and the log says why.
    const auto alone = cli.Run({"relations", ours, "--json"});
    EXPECT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_EQ(alone.out.find("\"T2\""), std::string::npos);
    EXPECT_NE(test::ReadFileText(cli.LogFile()).find("--delta"), std::string::npos);
    EXPECT_NE(alone.err.find("locked by nbackup"), std::string::npos) << alone.err;
    const auto through = cli.Run({"relations", ours, "--delta", ours + ".delta", "--json"});
    EXPECT_NE(through.out.find("\"T2\""), std::string::npos) << through.out.substr(0, 500);
    // Nothing is repaired through a delta.
    const auto fix = cli.Run({"fix", ours, "--delta", ours + ".delta", "--yes", "--json"});
    EXPECT_EQ(fix.exitCode, 1);
    EXPECT_NE(JsonOf(fix).value("refusal", "").find("nbackup delta"), std::string::npos) << fix.out;
    EXPECT_TRUE(test::ReadFileBytes(ours) == main);
}

// GROWN was made after the lock and runs far past the main file's end: every page the delta holds past
// it belongs to the database, and every row arrives, in a dump and in a recovery.
TEST(CliNbackupTest, ADatabaseThatGrewWhileLockedIsReadToItsLastPage) {
    const test::CliRunner cli;
    test::TempDir dir;
    const auto copy = [&](const char* folder) {
        fs::create_directories(dir.Path() / folder);
        const fs::path db = dir.Path() / folder / "grown.fdb";
        fs::copy_file(test::EngineFixture("grown.fdb"), db);
        fs::copy_file(test::EngineFixture("grown.fdb.delta"), db.string() + ".delta");
        return db.string();
    };
    const std::string theirs = copy("engine");
    ASSERT_EQ(test::RunEngineTool("nbackup", {"-N", theirs}).exitCode, 0);
    const std::int64_t engineRows =
        std::stoll(oracle::Isql(test::EngineCopies({theirs}).Primary()).Query("select count(*) as N from grown;\n").at(0).at("N"));
    ASSERT_EQ(engineRows, 3000);
    const std::string ours = copy("ours");
    ASSERT_GT(fs::file_size(ours + ".delta"), 20 * kPage) << "the fixture no longer grows past its file";

    const auto dumped = cli.Run({"dump", ours, "--delta", ours + ".delta", "--out", (dir.Path() / "csv").string(), "--json"});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    // The report is held by name: a range over a member of a temporary would read freed memory.
    const json report = JsonOf(dumped);
    bool seen = false;
    for (const auto& r : report["report"]["relations"]) {
        if (r["name"] != "GROWN") continue;
        seen = true;
        EXPECT_EQ(r["rows"], engineRows);
        EXPECT_EQ(r["unreadable_pages"], 0);
    }
    EXPECT_TRUE(seen) << "GROWN is missing from the dump's report";
    const std::string made = (dir.Path() / "new.fdb").string();
    const auto recovered = cli.Run({"recover", ours, "--delta", ours + ".delta", "--to", made, "--json"});
    ASSERT_EQ(recovered.exitCode, 0) << recovered.out << recovered.err;
    EXPECT_EQ(std::stoll(oracle::Isql(made).Query("select count(*) as N from grown;\n").at(0).at("N")), engineRows);
}

TEST(CliNbackupTest, DeltasThatLieOrBelongElsewhereAreRefusedAndNothingIsWritten) {
    const test::CliRunner cli;
    test::TempDir dir;
    const std::string db = LockedCopy(dir, "lockeddb");
    const test::Bytes before = test::ReadFileBytes(db);
    const test::Bytes delta = test::ReadFileBytes(db + ".delta");
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint32_t value;
        const char* why;
    };
    const Case cases[] = {
        {"a garbage target", 4 * 3, 0x7FFFFFF0, "is damaged"},
        {"a count beyond the map page", 0, 5000, "is damaged"},
        {"a page another page's image stands for", 4 * 3, 1, "does not belong"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Bytes bad = delta;
        EncodeLE<std::uint32_t>(bad.data() + c.offset, c.value);
        const std::string path = dir.Write("bad.delta", bad);
        const auto refused = cli.Run({"merge-delta", db, "--delta", path, "--yes"});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.err.find(c.why), std::string::npos) << refused.err;
        EXPECT_TRUE(test::ReadFileBytes(db) == before);
    }
    // A delta another process holds (a server still writing to it) is not merged.
    {
        const int held = ::open((db + ".delta").c_str(), O_RDONLY);
        ASSERT_EQ(::flock(held, LOCK_SH | LOCK_NB), 0);
        const auto busy = cli.Run({"merge-delta", db, "--yes"});
        ::close(held);
        EXPECT_EQ(busy.exitCode, 1);
        EXPECT_NE(busy.err.find("held by another process"), std::string::npos) << busy.err;
        EXPECT_TRUE(test::ReadFileBytes(db) == before);
    }
    // Another database: first its state (normal) stops the merge, then its header copy does.
    const std::string other = dir.Copy(test::EngineFixture("repair.fdb"), "other.fdb");
    const test::Bytes otherBefore = test::ReadFileBytes(other);
    const auto normal = cli.Run({"merge-delta", other, "--delta", db + ".delta", "--yes"});
    EXPECT_EQ(normal.exitCode, 1);
    EXPECT_NE(normal.err.find("--any-state"), std::string::npos) << normal.err;
    const auto foreign = cli.Run({"merge-delta", other, "--delta", db + ".delta", "--yes", "--any-state"});
    EXPECT_EQ(foreign.exitCode, 1);
    EXPECT_NE(foreign.err.find("does not belong to this database"), std::string::npos) << foreign.err;
    EXPECT_TRUE(test::ReadFileBytes(other) == otherBefore);
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        EXPECT_EQ(entry.path().string().find("korvandel-undo"), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace korvandel
