// Scripts run through the engine's isql on a destination of the embedded engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
    const std::string tool = FindIsql("isql.exe");
    ASSERT_FALSE(tool.empty());
    const IsqlRun ok = RunIsql(tc.Ctx(), *db, tool, good);
    EXPECT_EQ(ok.result, 1) << ok.output;
    EXPECT_TRUE(db->Attached());
    EXPECT_EQ(CountRows(*db, "made by isql"), 1);
    EXPECT_EQ(ok.commandLine.find("not-to-be-seen"), std::string::npos) << ok.commandLine;
    EXPECT_NE(ok.commandLine.find(good), std::string::npos);

    const std::string bad = tc.Dir().File("bad.sql");
    std::ofstream(bad) << "SET BAIL ON;\nCREATE TABLE BROKEN (;\n";
    const IsqlRun failed = RunIsql(tc.Ctx(), *db, tool, bad);
    EXPECT_EQ(failed.result, -1);
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_NE(failed.output.find("Statement failed"), std::string::npos) << failed.output;
    EXPECT_EQ(tc.CountInLog(msg::IsqlFailed(failed.exitCode, failed.commandLine)), 1);
    EXPECT_EQ(tc.LogText().find("not-to-be-seen"), std::string::npos);
    EXPECT_TRUE(db->Attached());

    // Relative paths of ours still reach isql, which runs in its own folder.
    {
        const auto cwd = std::filesystem::current_path();
        std::filesystem::current_path(tc.Dir().Path());
        ConnectParams rel;
        rel.database = "rel.fdb";
        auto r = Connection::Create(rel);
        std::ofstream("rel.sql") << "CREATE TABLE R (ID INTEGER);\nCOMMIT;\n";
        const IsqlRun relative = RunIsql(tc.Ctx(), *r, tool, "rel.sql");
        EXPECT_EQ(relative.result, 1) << relative.output;
        EXPECT_EQ(ListDestinationTables(*r, false), std::vector<std::string>{"R"});
        r.reset();
        std::filesystem::current_path(cwd);
    }

    // No script, or no tool: nothing runs.
    EXPECT_EQ(RunIsql(tc.Ctx(), *db, tool, tc.Dir().File("missing.sql")).result, 0);
    EXPECT_EQ(RunIsql(tc.Ctx(), *db, tc.Dir().File("isql.exe"), good).result, 0);
    EXPECT_EQ(CountRows(*db, "made by isql"), 1);
}

}  // namespace
}  // namespace korvandel::fb
