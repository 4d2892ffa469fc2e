// Scripts run through the engine's isql on a destination of the embedded engine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "destination/destination.h"
#include "destination/isql_runner.h"
#include "destination/messages.h"
#include "support/test_support.h"

namespace korvandel::fb {
namespace {

// Drives RunIsql, which runs an isql program on a script against a Connection and returns an
// IsqlRun with result, exitCode, output and commandLine. The result is 1 for a good run and -1 for
// a failed script. It is 0 when the script or the tool does not exist. The connection stays
// attached after each run, and the password set in ConnectParams is checked to stay out of the
// command line and the log. The second test replaces isql with small shell scripts to show that
// closing the program ends the child and that huge output is cut.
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
    // FindIsql returns an empty string when it finds no tool, and the test stops there.
    const std::string tool = FindIsql("isql.exe");
    ASSERT_FALSE(tool.empty());
    const IsqlRun ok = RunIsql(tc.Ctx(), *db, tool, good);
    EXPECT_EQ(ok.result, 1) << ok.output;
    EXPECT_TRUE(db->Attached());
    // The count goes through db, which stayed attached, and sees the row that isql committed.
    EXPECT_EQ(CountRows(*db, "made by isql"), 1);
    EXPECT_EQ(ok.commandLine.find("not-to-be-seen"), std::string::npos) << ok.commandLine;
    EXPECT_NE(ok.commandLine.find(good), std::string::npos);

    const std::string bad = tc.Dir().File("bad.sql");
    // SET BAIL ON makes isql stop at the broken statement and exit nonzero. RunIsql turns that
    // into -1 and logs it exactly once, in the form IsqlFailed builds.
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
        // The working directory changes only for this block. r.reset() detaches before it is set
        // back.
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
    // A path where no tool exists gives 0, and nothing ran, so the row count stays 1.
    EXPECT_EQ(RunIsql(tc.Ctx(), *db, tc.Dir().File("isql.exe"), good).result, 0);
    EXPECT_EQ(CountRows(*db, "made by isql"), 1);
}

// A stand-in for isql: a shell script with the body given.
std::string FakeTool(test::TempDir& dir, const std::string& name, const std::string& body) {
    const std::string path = dir.File(name);
    // The body runs under /bin/sh, and the file is made executable for its owner only.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

TEST(IsqlRunnerTest, AClosingProgramEndsTheChildAndAFloodOfOutputIsCut) {
    test::TestContext tc;
    ConnectParams p;
    p.database = tc.Dir().File("dest.fdb");
    auto db = Connection::Create(p);
    const std::string script = tc.Dir().File("s.sql");
    std::ofstream(script) << "COMMIT;\n";

    // Silent for half a minute; the program closes after the second step of waiting.
    const std::string quiet = FakeTool(tc.Dir(), "quiet", "exec sleep 30");
    // The test UI reports the program closing after two waiting steps. RunIsql must then end the
    // sleeping child and throw SilentAbort long before the 30 seconds are up.
    tc.Ui().closingAfterPumps = 2;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(RunIsql(tc.Ctx(), *db, quiet, script), SilentAbort);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(db->Attached());

    // 20 MiB of output: the first 16 MiB are kept, and the cut is said.
    tc.Ui().closingAfterPumps = -1;
    const std::string loud = FakeTool(tc.Dir(), "loud", "head -c 20971520 /dev/zero | tr '\\0' x");
    const IsqlRun run = RunIsql(tc.Ctx(), *db, loud, script);
    EXPECT_EQ(run.result, 1);
    // 16u << 20 is 16777216 bytes. The output may pass that by less than 8192 bytes, which leaves
    // room for the cut notice appended at its end.
    EXPECT_GE(run.output.size(), 16u << 20);
    EXPECT_LT(run.output.size(), (16u << 20) + 8192);
    EXPECT_EQ(run.output.substr(run.output.size() - std::string(msg::kIsqlOutputCut).size()), msg::kIsqlOutputCut);
}

}  // namespace
}  // namespace korvandel::fb
