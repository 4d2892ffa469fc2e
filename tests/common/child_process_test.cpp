// Running a tool as a child: its output, its environment, and how it ends when the user or the program
// will not wait for it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

#include "common/child_process.h"
#include "common/errors.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

ChildRequest Shell(const std::string& script) { return {{"/bin/sh", "-c", script}, {}, {}}; }

TEST(ChildProcessTest, OutputOfBothStreamsExitCodeAndEnvironment) {
    test::ScriptedUi ui;
    ::setenv("KORVANDEL_TEST_KEEP", "kept", 1);
    ::setenv("KORVANDEL_TEST_DROP", "dropped", 1);
    ChildRequest r = Shell("echo out; echo err >&2; echo \"$KORVANDEL_TEST_KEEP ${KORVANDEL_TEST_DROP-unset} $KORVANDEL_TEST_NEW\"; exit 7");
    r.environment = {"KORVANDEL_TEST_DROP", "KORVANDEL_TEST_NEW=given"};
    const ChildRun run = RunChild(ui, r);
    EXPECT_EQ(run.exitCode, 7);
    EXPECT_EQ(run.output, "out\nerr\nkept unset given\n");
    EXPECT_FALSE(run.cut || run.terminated);
    // A cap on what is kept; the rest is read and dropped, not left to block the child.
    ChildRequest big = Shell("head -c 100000 /dev/zero; echo done >&2");
    big.maxOutput = 4096;
    const ChildRun capped = RunChild(ui, big);
    EXPECT_EQ(capped.exitCode, 0);
    EXPECT_TRUE(capped.cut);
    EXPECT_LE(capped.output.size(), 4096u + 4096u);
    EXPECT_THROW(RunChild(ui, {{"/no/such/tool"}, {}, {}}), KorvandelError);
}

TEST(ChildProcessTest, TerminateEndsAToolThatWouldNotEndAndClosingAbandonsIt) {
    test::ScriptedUi ui;
    ui.terminateAfterPumps = 2;
    ChildRequest r = Shell("echo started; exec sleep 60");
    r.endOnTerminate = true;
    const auto started = std::chrono::steady_clock::now();
    const ChildRun run = RunChild(ui, r);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_TRUE(run.terminated);
    EXPECT_EQ(run.exitCode, 128 + SIGTERM);
    EXPECT_EQ(run.output, "started\n");
    // Without endOnTerminate the request is not the child's business; a closing program is.
    test::ScriptedUi closing;
    closing.terminateAfterPumps = 1;
    closing.closingAfterPumps = 3;
    EXPECT_THROW(RunChild(closing, Shell("exec sleep 60")), SilentAbort);
}

}  // namespace
}  // namespace korvandel
