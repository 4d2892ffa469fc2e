// korvandel-cli final-steps: the engine's own gfix and gbak after a repair, the restore into a new file.
// The engine judges the result: gfix -v -full and the rows isql counts, on copies of the new file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cli/cli_json.h"
#include "cli/repair_oracle.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace repair_oracle;

// repair.fdb with its page inventory page zeroed, then repaired with fix.
std::string RepairedCopy(const test::CliRunner& cli) {
    const std::string db = DamagedCopy(cli, "repair.fdb", "zeroed-pip.fdb", [](test::Bytes& b) {
        ASSERT_EQ(b[1 * kPage], 2);  // the first page inventory page
        std::fill_n(PageAt(b, 1), kPage, 0);
    });
    const auto fixed = cli.Run({"fix", db, "--yes", "--json"});
    EXPECT_EQ(fixed.exitCode, 0) << fixed.err;
    EXPECT_TRUE(HasLine(test::JsonOf(fixed), "Created new PIP page #1"));
    return db;
}

TEST(CliFinalStepsTest, ARepairedFileIsRestoredIntoANewFileTheEngineValidatesWithEveryRow) {
    const test::CliRunner cli;
    const std::string db = RepairedCopy(cli);
    const std::string restored = cli.Dir().File("restored.fdb");
    const auto run = cli.Run({"final-steps", db, "--to", restored, "--yes", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out.substr(0, 4000);
    const json doc = test::JsonOf(run);
    ASSERT_EQ(doc["steps"].size(), 5u);
    for (const auto& step : doc["steps"]) EXPECT_TRUE(step.value("ok", false)) << step.dump(2);
    EXPECT_EQ(doc["steps"][0]["command_line"].get<std::string>().find("-password"), std::string::npos);
    EXPECT_TRUE(doc.value("clean", false));
    EXPECT_FALSE(doc.value("replaced", true));
    // The backup lies beside the new file; the original keeps its name.
    EXPECT_EQ(doc.value("backup_file", ""), cli.Dir().File("restored.fbk"));
    EXPECT_TRUE(fs::exists(cli.Dir().File("restored.fbk")));
    EXPECT_TRUE(fs::exists(db));

    // The engine as the judge, on copies of the new file.
    EXPECT_EQ(Gfix(restored).find("Summary of validation errors"), std::string::npos);
    EXPECT_EQ(Count(restored, "T"), 5000);
    EXPECT_EQ(Count(restored, "BIG"), 3600);
    // Each tool's output and the steps are in the run's log.
    const std::string log = test::ReadFileText(cli.LogFile());
    EXPECT_NE(log.find("Final step 4) Restore the backup into the new database (gbak -c)"), std::string::npos);
    EXPECT_NE(log.find("Final step 5) passed"), std::string::npos);
}

TEST(CliFinalStepsTest, ReplaceKeepsTheDamagedFileAsideAndPutsTheNewOneInItsPlace) {
    const test::CliRunner cli;
    const std::string db = RepairedCopy(cli);
    const test::Bytes repaired = test::ReadFileBytes(db);
    const std::string restored = cli.Dir().File("new.fdb");
    const auto run = cli.Run({"final-steps", db, "--to", restored, "--yes", "--replace", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json doc = test::JsonOf(run);
    EXPECT_TRUE(doc.value("replaced", false));
    EXPECT_EQ(doc.value("damaged_kept_as", ""), db + ".damaged");
    EXPECT_FALSE(fs::exists(restored));
    // The file under the old name is the engine's restore (a new file), the damaged one is kept as it was
    // after gfix mended it.
    EXPECT_TRUE(fs::exists(db + ".damaged"));
    EXPECT_NE(test::ReadFileBytes(db), repaired);
    EXPECT_EQ(Count(db, "T"), 5000);
    EXPECT_EQ(Gfix(db).find("Summary of validation errors"), std::string::npos);
}

TEST(CliFinalStepsTest, NothingRunsWhereTheRestoreWouldHitAFileOrNoOneSaidYes) {
    const test::CliRunner cli;
    const std::string db = cli.Dir().Copy(test::EngineFixture("repair.fdb"), "db.fdb");
    const std::string other = cli.Dir().Copy(test::EngineFixture("repair.fdb"), "other.fdb");
    const test::Bytes before = test::ReadFileBytes(db);
    fs::create_directories(cli.Dir().File("sub"));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string said;
    };
    const Case cases[] = {
        {{"final-steps", db, "--to", db, "--yes"}, 1, "is the damaged database itself"},
        {{"final-steps", db, "--to", cli.Dir().File("sub/../db.fdb"), "--yes"}, 1, "is the damaged database itself"},
        {{"final-steps", db, "--to", other, "--yes"}, 1, "exists already"},
        {{"final-steps", db, "--to", cli.Dir().File("new.fdb")}, 1, "--yes"},
        {{"final-steps", db, "--to", cli.Dir().File("new.fdb"), "--gbak", cli.Dir().File("no-gbak"), "--yes"}, 1, "no-gbak"},
        {{"final-steps", db}, 2, "--to"},
    };
    for (const Case& c : cases) {
        const auto run = cli.Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back() << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    EXPECT_TRUE(test::ReadFileBytes(db) == before);
    EXPECT_TRUE(test::ReadFileBytes(other) == before);
    EXPECT_FALSE(fs::exists(cli.Dir().File("new.fdb")));
    EXPECT_FALSE(fs::exists(cli.Dir().File("new.fbk")));
}

TEST(CliFinalStepsTest, AFailedGfixIsReportedWithItsMessageAndTheBackupIsStillTried) {
    const test::CliRunner cli;
    const std::string db = cli.Dir().Copy(test::EngineFixture("repair.fdb"), "db.fdb");
    // A gfix that refuses every run, as the engine's does on a file it can not open.
    const std::string gfix = cli.Dir().File("refusing-gfix");
    std::ofstream(gfix) << "#!/bin/sh\necho \"unsuccessful metadata update: refused by the test\" >&2\nexit 3\n";
    ::chmod(gfix.c_str(), 0755);
    const std::string restored = cli.Dir().File("restored.fdb");
    const auto run = cli.Run({"final-steps", db, "--to", restored, "--gfix", gfix, "--yes", "--json"});
    EXPECT_EQ(run.exitCode, 1);
    const json doc = test::JsonOf(run);
    const auto& steps = doc["steps"];
    ASSERT_EQ(steps.size(), 5u);
    for (int i : {0, 1, 4}) {
        EXPECT_TRUE(steps[i].value("ran", false));
        EXPECT_FALSE(steps[i].value("ok", true));
        EXPECT_EQ(steps[i].value("exit_code", 0), 3);
        EXPECT_NE(steps[i].value("output", "").find("refused by the test"), std::string::npos);
    }
    // gbak still ran after both gfix steps failed, and restored the rows.
    EXPECT_TRUE(steps[2].value("ok", false)) << steps[2].dump(2);
    EXPECT_TRUE(steps[3].value("ok", false)) << steps[3].dump(2);
    EXPECT_TRUE(doc.value("restored", false));
    EXPECT_FALSE(doc.value("clean", true));
    EXPECT_EQ(Count(restored, "BIG"), 3600);
    EXPECT_NE(test::ReadFileText(cli.LogFile()).find("Final step 1) failed (exit code 3)"), std::string::npos);
}

}  // namespace
}  // namespace korvandel
