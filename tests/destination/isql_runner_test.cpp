// Scripts run through the engine's isql on a destination of the embedded engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "destination/destination.h"
#include "destination/isql_runner.h"
#include "destination/messages.h"
#include "support/test_support.h"

namespace korvandel::fb {
namespace {

TEST(IsqlRunnerTest, ScriptsRunWithoutThePasswordInSightAndFailuresAreReported) {
    test::TestContext tc;
    ConnectParams p;
    p.database = tc.Dir().File("dest.fdb");
    p.charset = "UTF8";
    p.password = "not-to-be-seen";
    auto db = Connection::Create(p);

    const std::string good = tc.Dir().File("good.sql");
    std::ofstream(good) << "CREATE TABLE \"made by isql\" (ID INTEGER);\nCOMMIT;\n"
                        << "INSERT INTO \"made by isql\" VALUES (1);\nCOMMIT;\nSELECT COUNT(*) FROM \"made by isql\";\n";
    const IsqlRun ok = RunIsqlScript(tc.Ctx(), *db, good);
    EXPECT_EQ(ok.result, 1) << ok.output;
    EXPECT_TRUE(db->Attached());
    EXPECT_EQ(CountRows(*db, "made by isql"), 1);
    EXPECT_EQ(ok.commandLine.find("not-to-be-seen"), std::string::npos) << ok.commandLine;
    EXPECT_NE(ok.commandLine.find(good), std::string::npos);

    const std::string bad = tc.Dir().File("bad.sql");
    std::ofstream(bad) << "SET BAIL ON;\nCREATE TABLE BROKEN (;\n";
    const IsqlRun failed = RunIsqlScript(tc.Ctx(), *db, bad);
    EXPECT_EQ(failed.result, -1);
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_NE(failed.output.find("Statement failed"), std::string::npos) << failed.output;
    EXPECT_EQ(tc.CountInLog(msg::IsqlFailed(failed.exitCode, failed.commandLine)), 1);
    EXPECT_EQ(tc.LogText().find("not-to-be-seen"), std::string::npos);
    EXPECT_TRUE(db->Attached());

    // No script, or no isql at all: nothing runs.
    EXPECT_EQ(RunIsqlScript(tc.Ctx(), *db, tc.Dir().File("missing.sql")).result, 0);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", tc.Dir().Path().c_str(), 1);
    tc.Opts().pathToISQL = "isql.exe";
    const IsqlRun none = RunIsqlScript(tc.Ctx(), *db, good);
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(tc.CountInLog(msg::kIsqlNotFound), 1);
    EXPECT_EQ(tc.Ui().questions.size(), 1u);
}

}  // namespace
}  // namespace korvandel::fb
