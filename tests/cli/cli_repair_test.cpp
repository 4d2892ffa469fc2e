// korvandel-cli diagnose, fix and undo on damaged copies of engine-made databases. The engine judges every
// repair: gfix -v -full and the rows isql counts, always on a copy of the result.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <nlohmann/json.hpp>

#include "cli/engine_oracle.h"
#include "cli/repair_oracle.h"
#include "storage/byte_reader.h"
#include "cli/cli_json.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::JsonOf;

using namespace repair_oracle;

// Counts the entries in the runner's directory whose names contain ".korvandel-undo" anywhere. The
// tests expect zero after a fix that changed nothing or was refused, and one after a fix that
// wrote pages.
int UndoFiles(const test::CliRunner& cli) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(cli.Dir().Path())) {
        if (entry.path().filename().string().find(".korvandel-undo") != std::string::npos) ++n;
    }
    return n;
}

// isql-fb attached to a database until the object goes: the engine holds the file meanwhile.
class EngineHolding {
public:
    // Forks. The child reads from the pipe as its stdin, sends its output to /dev/null and runs
    // isql-fb -q on db, exiting with 127 if the exec fails. The parent then polls up to 200 times,
    // 50 ms apart (about 10 s in all), until a lock test shows the engine is attached.
    explicit EngineHolding(const std::string& db) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[0], STDIN_FILENO);
            ::close(fds[1]);
            // Both stdout and stderr go to this one descriptor, so nothing isql prints can fill a
            // pipe and stall the child.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execlp("isql-fb", "isql-fb", "-q", db.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[0]);
        // The parent keeps the write end open and writes nothing, so isql waits on stdin and stays
        // attached until the destructor closes it.
        input_ = fds[1];
        // Attached once the engine's lock stands in the way of ours.
        for (int i = 0; i < 200 && !held_; ++i) {
            const int fd = ::open(db.c_str(), O_RDONLY);
            // The file counts as held only if it opens but an exclusive non-blocking flock fails.
            // If the flock succeeds, closing the only descriptor on the next line releases it
            // again, so the probe itself leaves no lock behind.
            held_ = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            if (fd >= 0) ::close(fd);
            if (!held_) ::usleep(50000);
        }
    }
    // Closing the write end gives isql end of input, so it detaches and exits. waitpid blocks
    // until it has, so the file is free once the object's scope ends.
    ~EngineHolding() {
        ::close(input_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // False if no attach was seen within the polling window; callers assert on it before relying
    // on the lock.
    bool Held() const { return held_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool held_ = false;
};

// The untouched fixture must diagnose clean and report OK for both relations. A fix must report 0
// pages changed, leave every byte as it was and write no undo record.
TEST(CliRepairTest, AHealthyDatabaseIsCleanAndFixChangesNoByte) {
    const test::CliRunner cli;
    const std::string db = cli.Dir().Copy(test::EngineFixture("repair.fdb"), "healthy.fdb");
    const test::Bytes before = test::ReadFileBytes(db);
    const auto diagnosed = cli.Run({"diagnose", db, "--json"});
    EXPECT_EQ(diagnosed.exitCode, 0) << diagnosed.out.substr(0, 3000);
    const json d = JsonOf(diagnosed);
    EXPECT_TRUE(d.value("clean", false));
    EXPECT_TRUE(HasLine(d, "Relation T (128) is OK"));
    EXPECT_TRUE(HasLine(d, "Relation BIG (129) is OK"));
    EXPECT_TRUE(HasLine(d, "ODS Major = 12 (32780)"));
    EXPECT_FALSE(HasLine(d, "ERROR: "));

    const auto fixed = cli.Run({"fix", db, "--yes", "--json"});
    EXPECT_EQ(fixed.exitCode, 0) << fixed.out.substr(0, 3000);
    EXPECT_EQ(JsonOf(fixed).value("pages_changed", -1), 0);
    EXPECT_TRUE(test::ReadFileBytes(db) == before);
    EXPECT_EQ(UndoFiles(cli), 0);

    // Without --yes the question is not answered: nothing written, exit 1, the flag named.
    const auto asked = cli.Run({"fix", db});
    // Without --yes, fix exits 1 and names the flag along with the backup warning on stderr.
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_NE(asked.err.find("--yes"), std::string::npos) << asked.err;
    EXPECT_NE(asked.err.find("Please make the backup copy of your database before repair!\nIf you have no backup"), std::string::npos);
    // The earlier fix wrote no undo record, so undo has nothing to restore and exits 1; diagnose
    // with no database at all exits 2.
    EXPECT_EQ(cli.Run({"undo", db, "--yes"}).exitCode, 1);
    EXPECT_EQ(cli.Run({"diagnose"}).exitCode, 2);
}

// Of the three pages PagesOf finds, this takes the one whose 32-bit word at byte 16 reads 1 and
// zeroes it whole. The fix must log a new pointer page at that same number, and both tables must
// keep their full counts: 3600 and 5000.
TEST(CliRepairTest, AZeroedMiddlePointerPageIsRebuiltFromTheDataPagesFound) {
    const test::CliRunner cli;
    std::size_t middle = 0;
    const std::string db = DamagedCopy(cli, "repair.fdb", "pointer.fdb", [&](test::Bytes& b) {
        const auto pointers = PagesOf(b, 4, 129, 26);
        ASSERT_EQ(pointers.size(), 3u);
        for (const std::size_t p : pointers) {
            if (DecodeLE<std::uint32_t>(PageAt(b, p) + 16) == 1) middle = p;
        }
        // A middle of 0 means no page matched, and zeroing page 0 would test something else, so
        // the damage stops here.
        ASSERT_NE(middle, 0u);
        std::fill_n(PageAt(b, middle), kPage, 0);
    });
    EXPECT_EQ(cli.Run({"diagnose", db}).exitCode, 1);
    const json result = FixAndCheckUndo(cli, db);
    EXPECT_TRUE(HasLine(result, "Created new pointer page #" + std::to_string(middle)));
    const std::string verdict = Gfix(db);
    EXPECT_EQ(verdict.find("pointer page"), std::string::npos) << verdict;
    EXPECT_EQ(verdict.find("Summary of validation errors"), std::string::npos) << verdict;
    EXPECT_EQ(Count(db, "BIG"), 3600);
    EXPECT_EQ(Count(db, "T"), 5000);
}

// Overwrites the first three 4-byte slots from byte 32 of the first page found with 0xFFFFFFF0,
// leaving bytes 0–31 intact. Diagnose must then exit 1 and stop calling BIG OK; after the fix it
// must exit 0 again with no row lost.
TEST(CliRepairTest, SlotsNoPageCanHaveAreAnErrorAndFixRebuildsThemFromTheDataPages) {
    const test::CliRunner cli;
    std::size_t first = 0;
    const std::string db = DamagedCopy(cli, "repair.fdb", "slots.fdb", [&](test::Bytes& b) {
        const auto pointers = PagesOf(b, 4, 129, 26);
        ASSERT_FALSE(pointers.empty());
        first = pointers.front();
        // The header of the pointer page stays whole; three of its slots name pages at or above 2^31.
        for (std::size_t slot = 0; slot < 3; ++slot) EncodeLE<std::uint32_t>(PageAt(b, pointers.front()) + 32 + 4 * slot, 0xFFFFFFF0u);
    });
    const auto diagnose = cli.Run({"diagnose", db, "--json"});
    EXPECT_EQ(diagnose.exitCode, 1) << diagnose.out;
    const json result = JsonOf(diagnose);
    EXPECT_TRUE(HasLine(result, "Wrong data page number: cannot transformate to valid Integer."));
    EXPECT_FALSE(HasLine(result, "Relation BIG (129) is OK"));

    // The data pages those slots stood for are still there and say where they belong: no row is lost.
    const json fixed = FixAndCheckUndo(cli, db);
    EXPECT_TRUE(HasLine(fixed, "Created new pointer page #" + std::to_string(first)));
    const std::string verdict = Gfix(db);
    EXPECT_EQ(verdict.find("Summary of validation errors"), std::string::npos) << verdict;
    EXPECT_EQ(Count(db, "BIG"), 3600);
    EXPECT_EQ(Count(db, "T"), 5000);
    EXPECT_EQ(cli.Run({"diagnose", db}).exitCode, 0);
}

// Writes 7 into the header page's 32-bit word at byte 12. The fix must set it back to 0, remove no
// record (no BACKVERSION or "was fixed" line) and keep both counts.
TEST(CliRepairTest, AWrongPageNumberOnTheHeaderPageLosesNoRow) {
    const test::CliRunner cli;
    const std::string db = DamagedCopy(cli, "repair.fdb", "header.fdb", [](test::Bytes& b) { EncodeLE<std::uint32_t>(b.data() + 12, 7); });
    const json result = FixAndCheckUndo(cli, db);
    EXPECT_FALSE(HasLine(result, "BACKVERSION"));
    EXPECT_FALSE(HasLine(result, "was fixed"));
    EXPECT_EQ(DecodeLE<std::uint32_t>(test::ReadFileBytes(db).data() + 12), 0u);
    EXPECT_EQ(Count(db, "T"), 5000);
    EXPECT_EQ(Count(db, "BIG"), 3600);
    EXPECT_EQ(Gfix(db).find("Summary of validation errors"), std::string::npos);
}

// Takes the middle data page of the list and overwrites the first 32-bit word of record 3 with
// 0x7FFFFF00 = 2147483392, the number both log lines print. Exactly one row of T goes (5000 →
// 4999) and BIG keeps 3600.
TEST(CliRepairTest, ARecordWithATransactionAboveNextIsRemovedAloneAndLogged) {
    const test::CliRunner cli;
    std::size_t page = 0;
    const std::string db = DamagedCopy(cli, "repair.fdb", "transaction.fdb", [&](test::Bytes& b) {
        const auto dataPages = PagesOf(b, 5, 128, 20);
        ASSERT_FALSE(dataPages.empty());
        page = dataPages[dataPages.size() / 2];
        std::uint8_t* p = PageAt(b, page);
        // The record's 16-bit offset is read from the 4-byte entry for slot 3, which starts at 24
        // + 4 × 3 = 36.
        const std::uint16_t offset = DecodeLE<std::uint16_t>(p + 24 + 4 * 3);
        EncodeLE<std::uint32_t>(p + offset, 0x7FFFFF00);
    });
    const auto diagnosed = cli.Run({"diagnose", db, "--show-wrong-tr", "--json"});
    EXPECT_EQ(diagnosed.exitCode, 1);
    EXPECT_TRUE(HasLine(JsonOf(diagnosed), "Record #3 on dp#" + std::to_string(page) + " has wrong tr# 2147483392"));
    // The hide option hides the diagnose line only; the removal is always logged.
    const json result = FixAndCheckUndo(cli, db);
    EXPECT_TRUE(HasLine(result, "Rec#3 on dp#" + std::to_string(page) + " has wrong tr# 2147483392"));
    EXPECT_TRUE(HasLine(result, "Wrong tr rec#3 was fixed"));
    EXPECT_EQ(Count(db, "T"), 4999);
    EXPECT_EQ(Count(db, "BIG"), 3600);
}

// Zeroes the single page PagesOf returns for relation 128. The fix must rebuild it in place with
// type byte 6, its own number at byte 12 and 128 at byte 16. No other type-6 page may claim 128,
// and the file must keep its size.
TEST(CliRepairTest, AZeroedIndexRootPageIsRebuiltEmptyForItsOwnRelation) {
    const test::CliRunner cli;
    std::size_t root = 0;
    const std::string db = DamagedCopy(cli, "repair.fdb", "root.fdb", [&](test::Bytes& b) {
        const auto roots = PagesOf(b, 6, 128, 16);
        ASSERT_EQ(roots.size(), 1u);
        root = roots.front();
        std::fill_n(PageAt(b, root), kPage, 0);
    });
    const json result = FixAndCheckUndo(cli, db);
    EXPECT_TRUE(HasLine(result, "Index root page #" + std::to_string(root) + " of relation #128 was rebuilt empty"));
    const test::Bytes after = test::ReadFileBytes(db);
    EXPECT_EQ(after[root * kPage], 6);
    EXPECT_EQ(DecodeLE<std::uint32_t>(after.data() + root * kPage + 12), root);
    EXPECT_EQ(DecodeLE<std::uint16_t>(after.data() + root * kPage + 16), 128);
    for (const std::size_t other : PagesOf(after, 6)) {
        if (other != root) {
            EXPECT_NE(DecodeLE<std::uint16_t>(after.data() + other * kPage + 16), 128) << other;
        }
    }
    EXPECT_EQ(after.size(), test::ReadFileBytes(test::EngineFixture("repair.fdb")).size());
    EXPECT_EQ(Gfix(db).find("Summary of validation errors"), std::string::npos);
    // The engine reads the table; the indices rebuilt as the log says work again, the key included.
    std::string statements;
    // Keeps the text from "ALTER INDEX" onward of the last log line that holds it; those
    // statements are then run by isql on a copy.
    for (const auto& line : result["log"]) {
        const std::string text = line.get<std::string>();
        const auto at = text.find("ALTER INDEX");
        if (at != std::string::npos) statements = text.substr(at);
    }
    EXPECT_EQ(statements, "ALTER INDEX \"RDB$PRIMARY1\" ACTIVE; COMMIT; ALTER INDEX \"T_V\" ACTIVE; COMMIT;");
    const test::EngineCopies copy({db});
    const oracle::Isql isql(copy.Primary());
    isql.Query(statements + "\n");
    const auto rows = isql.Query("select count(*) as N from t where v = 'row 17';\n"
                                 "select rdb$index_name as I, rdb$index_id as K from rdb$indices where rdb$relation_name = 'T' order by 2;\n");
    // Three rows come back: the count first, then the two indices of T ordered by id, which must
    // be 1 and 2.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("N"), "1");
    EXPECT_EQ(rows[1].at("K"), "1");
    EXPECT_EQ(rows[2].at("K"), "2");
    // Query throws on a nonzero exit or any stderr text. The second row with key 17 must be
    // rejected, so the reactivated primary-key index enforces uniqueness again.
    EXPECT_THROW(isql.Query("insert into t values (17, 'again');\ncommit;\n"), std::runtime_error);
    EXPECT_EQ(Gfix(copy.Primary()).find("Summary of validation errors"), std::string::npos);
    EXPECT_EQ(Count(db, "T"), 5000);
}

TEST(CliRepairTest, AZeroedSecondPageInventoryPageIsRebuiltFromTheCensus) {
    const test::CliRunner cli;
    // 4096 × 8 − 224 − 1 = 32543, the page the test damages; the fixture must have more than 40000
    // pages and type byte 2 there.
    constexpr std::size_t kSecondPip = 4096 * 8 - 224 - 1;
    const std::string db = DamagedCopy(cli, "pipbig.fdb", "pip.fdb", [](test::Bytes& b) {
        ASSERT_GT(b.size() / kPage, 40000u);
        ASSERT_EQ(b[kSecondPip * kPage], 2);
        std::fill_n(PageAt(b, kSecondPip), kPage, 0);
    });
    const json result = FixAndCheckUndo(cli, db);
    EXPECT_TRUE(HasLine(result, "Created new PIP page #" + std::to_string(kSecondPip)));
    const test::Bytes original = test::ReadFileBytes(test::EngineFixture("pipbig.fdb"));
    const test::Bytes repaired = test::ReadFileBytes(db);
    // Every page the engine had in use is in use in the rebuilt bitmap.
    const std::uint8_t* was = original.data() + kSecondPip * kPage + 28;
    const std::uint8_t* now = repaired.data() + kSecondPip * kPage + 28;
    // now & ~was is nonzero only for a bit set after the repair that was clear before. So the
    // rebuilt bitmap may clear bits relative to the engine's own but never sets one the engine had
    // clear.
    for (std::size_t i = 0; i < kPage - 28; ++i) EXPECT_EQ(now[i] & ~was[i], 0) << "byte " << i;
    // The engine inserts 10000 rows into the repaired file and still finds it clean.
    const test::EngineCopies copy({db});
    oracle::Isql(copy.Primary())
        .Query("set term ^;\nexecute block as declare i int = 0; begin while (i < 10000) do begin "
               "insert into small values (:i, 'v' || :i); i = i + 1; end end^\nset term ;^\ncommit;\n");
    const auto verdict = test::RunEngineTool("gfix", {"-v", "-full", copy.Primary()});
    EXPECT_EQ(verdict.exitCode, 0);
    EXPECT_EQ((verdict.out + verdict.err).find("Summary of validation errors"), std::string::npos) << verdict.out;
    EXPECT_EQ(oracle::Isql(copy.Primary()).Query("select count(*) as N from big;\n").front().at("N"), "5000");
}

// The fixture has exactly three type-3 pages, and the second is zeroed. The rebuild must restore
// type 3, its own number at byte 12 and the next page's number at byte 16, and fill every byte
// from 20 on with 0xFF. The first page's next link, at byte 16, must still point to it.
TEST(CliRepairTest, ADamagedMiddleTransactionInventoryPageIsRebuiltAsCommitted) {
    const test::CliRunner cli;
    std::vector<std::size_t> tips;
    const std::string db = DamagedCopy(cli, "tips.fdb", "tips.fdb", [&](test::Bytes& b) {
        tips = PagesOf(b, 3);
        ASSERT_EQ(tips.size(), 3u);
        std::fill_n(PageAt(b, tips[1]), kPage, 0);
    });
    const json result = FixAndCheckUndo(cli, db);
    EXPECT_TRUE(HasLine(result, "Found 3 TIPs."));
    EXPECT_TRUE(HasLine(result, "Found bad TIP page - fixing..."));
    EXPECT_TRUE(HasLine(result, "Fixed. Next TIP number = " + std::to_string(tips[2])));
    const test::Bytes after = test::ReadFileBytes(db);
    const std::uint8_t* middle = after.data() + tips[1] * kPage;
    EXPECT_EQ(middle[0], 3);
    EXPECT_EQ(DecodeLE<std::uint32_t>(middle + 12), tips[1]);
    EXPECT_EQ(DecodeLE<std::uint32_t>(middle + 16), tips[2]);
    EXPECT_TRUE(std::all_of(middle + 20, middle + kPage, [](std::uint8_t v) { return v == 0xFF; }));
    EXPECT_EQ(DecodeLE<std::uint32_t>(after.data() + tips[0] * kPage + 16), tips[1]);
    EXPECT_EQ(Gfix(db).find("Summary of validation errors"), std::string::npos);
    EXPECT_EQ(Count(db, "T"), 100);  // the rolled back row stays invisible: its page was not rebuilt
}

// Every transaction the lost first page held was started before the next one the header gives: they are
// taken as committed, the log says so plainly, and the later pages keep what they knew.
TEST(CliRepairTest, ADamagedFirstTransactionInventoryPageIsRebuiltAsCommittedAndSaysSo) {
    const test::CliRunner cli;
    std::vector<std::size_t> tips;
    const std::string db = DamagedCopy(cli, "tips.fdb", "first.fdb", [&](test::Bytes& b) {
        tips = PagesOf(b, 3);
        ASSERT_EQ(tips.size(), 3u);
        std::fill_n(PageAt(b, tips[0]), kPage, 0);
    });
    EXPECT_EQ(cli.Run({"diagnose", db}).exitCode, 1);
    const json result = FixAndCheckUndo(cli, db);
    EXPECT_TRUE(HasLine(result, "The first transaction inventory page #" + std::to_string(tips[0]) + " was lost and has been rebuilt"));
    EXPECT_FALSE(HasLine(result, "Cannot repair TIPs"));
    const test::Bytes after = test::ReadFileBytes(db);
    const std::uint8_t* first = after.data() + tips[0] * kPage;
    EXPECT_EQ(first[0], 3);
    EXPECT_EQ(DecodeLE<std::uint32_t>(first + 16), tips[1]);
    EXPECT_TRUE(std::all_of(first + 20, first + kPage, [](std::uint8_t v) { return v == 0xFF; }));
    EXPECT_EQ(Gfix(db).find("Summary of validation errors"), std::string::npos);
    EXPECT_EQ(Count(db, "T"), 100);  // the rolled back row's page was never lost: it stays rolled back
}

// A zeroed header page is rebuilt from the file alone: the engine then reads from it the page size, the
// next transaction and the dialect it had written there itself.
TEST(CliRepairTest, AZeroedHeaderIsRebuiltWithWhatTheEngineHadWrittenThere) {
    // Runs fbstat -h on a copy and takes the digits after each of the three labels. A label that
    // does not match is simply absent from the map, which is why the healthy side must yield
    // exactly 3 fields.
    const auto engineHeader = [](const std::string& db) {
        const auto r = test::RunEngineToolOnCopy("fbstat", {"-h"}, {db});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::map<std::string, std::string> fields;
        for (const char* name : {"Page size", "Next transaction", "Database dialect"}) {
            std::smatch m;
            if (std::regex_search(r.out, m, std::regex(std::string(name) + R"(\s+(\d+))"))) fields[name] = m[1];
        }
        return fields;
    };
    // Each fixture gets its own runner. Page 0 is zeroed whole, and the fix is told to infer both
    // ODS and page size, so the header can only come from the rest of the file.
    for (const char* fixture : {"damage.fdb", "dialect1.fdb"}) {
        SCOPED_TRACE(fixture);
        const test::CliRunner cli;
        const auto healthy = engineHeader(test::EngineFixture(fixture));
        ASSERT_EQ(healthy.size(), 3u);
        const std::string db = DamagedCopy(cli, fixture, "headless.fdb", [](test::Bytes& b) { std::fill_n(b.begin(), kPage, 0); });
        const json result = FixAndCheckUndo(cli, db, {"--ods", "auto", "--page-size", "auto"});
        EXPECT_TRUE(HasLine(result, "Header page rebuilt from what the file shows"));
        EXPECT_EQ(engineHeader(db), healthy);
        EXPECT_EQ(Gfix(db).find("Summary of validation errors"), std::string::npos);
    }
}

// Damages record 0 of the first data page, whose offset is read at byte 24, the same way the
// transaction test does. While EngineHolding is alive, fix must refuse with a lock message, change
// 0 pages and write no undo record.
TEST(CliRepairTest, FixIsRefusedWhileTheEngineHoldsTheFile) {
    const test::CliRunner cli;
    // A damage the engine's own attach does not mend: a transaction number above the next one.
    const std::string db = DamagedCopy(cli, "repair.fdb", "held.fdb", [](test::Bytes& b) {
        std::uint8_t* p = PageAt(b, PagesOf(b, 5, 128, 20).front());
        EncodeLE<std::uint32_t>(p + DecodeLE<std::uint16_t>(p + 24), 0x7FFFFF00);
    });
    {
        const EngineHolding engine(db);
        ASSERT_TRUE(engine.Held());
        const auto refused = cli.Run({"fix", db, "--yes", "--json"});
        EXPECT_EQ(refused.exitCode, 1);
        const json r = JsonOf(refused);
        EXPECT_TRUE(r.value("refused", false));
        EXPECT_NE(r.value("refusal", "").find("locked by another process"), std::string::npos) << refused.out;
        EXPECT_EQ(r.value("pages_changed", -1), 0);
        EXPECT_EQ(UndoFiles(cli), 0);
    }
    // Once the engine has let go, the same run goes through.
    EXPECT_EQ(cli.Run({"fix", db, "--yes"}).exitCode, 0);
    // After the scope closes and isql has exited, the same fix runs, leaves exactly one undo
    // record, and undo of it succeeds.
    EXPECT_EQ(UndoFiles(cli), 1);
    const auto held = cli.Run({"undo", db, "--yes"});
    EXPECT_EQ(held.exitCode, 0) << held.err;
}

}  // namespace
}  // namespace korvandel
