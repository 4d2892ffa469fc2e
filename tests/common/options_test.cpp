/*
 * Checks the Options defaults and the two values derived from them: the record version bit mask
 * and the manual slot count. Further checks cover the option table's control names, the
 * ProgressPercent rule, the throttling and wait window of the scripted UI, and where the default
 * log file goes. Tests that set environment variables unset them before their expectations.
 */
#include "common/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "common/log_location.h"
#include "common/ui_services.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

TEST(Options, DefaultsAreTheDocumentedOnes) {
    const Options o;
    EXPECT_FALSE(o.logNullingFields);
    EXPECT_TRUE(o.logRecordsErrors);
    EXPECT_TRUE(o.hideWrongTr);
    EXPECT_FALSE(o.showAllRels);
    EXPECT_EQ(o.dataCharset, 0);
    EXPECT_TRUE(o.invokeDialogOnDBOpen);
    EXPECT_EQ(o.commitCnt, 1000);
    EXPECT_EQ(o.pathToISQL, "isql.exe");
    EXPECT_EQ(o.trimRDBDescFCLimit, 1000);
    EXPECT_FALSE(o.correctWrongDateTime);  // a far date is a value, not damage
    EXPECT_EQ(o.minDT, (CalendarDate{100, 1, 1}));
    EXPECT_EQ(o.maxDT, (CalendarDate{9999, 12, 31}));
    EXPECT_TRUE(o.autorefresh);
    EXPECT_EQ(o.substFileName, "default-subst.properties");
    // Only the normal bit is set by default.
    EXPECT_EQ(o.RecordVersionFlags(), 4);
    EXPECT_EQ(o.ManualSlotCount(), 0);
    EXPECT_FALSE(o.IsDestinationConnected());
    EXPECT_FALSE(o.busy);
}

// The bits are deleted 1, oldVersions 2 and normal 4. All three give 7, dropping normal leaves 3,
// and dropping oldVersions too leaves 1.
TEST(Options, RecordVersionFlagsAddTheSelectedBits) {
    Options o;
    o.oldVersions = o.deleted = true;
    EXPECT_EQ(o.RecordVersionFlags(), 7);
    o.normal = false;
    EXPECT_EQ(o.RecordVersionFlags(), 3);
    o.oldVersions = false;
    EXPECT_EQ(o.RecordVersionFlags(), 1);
}

TEST(Options, ManualSlotCountNeedsTheOverrideAndANumber) {
    struct Case { bool on; const char* text; int expected; };
    // The count is nonzero only with the override on and a whole number as text. Surrounding
    // blanks are allowed (" 40 " gives 40), while "12x" and "" give 0.
    const Case cases[] = {{true, "", 0}, {true, "250", 250}, {false, "250", 0}, {true, "12x", 0}, {true, " 40 ", 40}};
    for (const auto& c : cases) {
        Options o;
        o.manualSetMaxPageSlotCount = c.on;
        o.manualMaxPageSlotCount = c.text;
        EXPECT_EQ(o.ManualSlotCount(), c.expected) << c.on << " '" << c.text << "'";
    }
}

// Each control name appears once. cbNormal, cbDeleted and cbDoNotCreateDDL are marked as not
// stored.
TEST(Options, TableNamesEveryControlOnce) {
    std::set<std::string> names;
    for (const auto& info : OptionTable()) EXPECT_TRUE(names.insert(info.control).second) << info.control;
    EXPECT_TRUE(names.count("cbNormal"));
    for (const auto& info : OptionTable()) {
        const std::string control = info.control;
        if (control == "cbNormal" || control == "cbDeleted" || control == "cbDoNotCreateDDL") {
            EXPECT_FALSE(info.stored) << control;
        }
    }
}

TEST(Progress, PercentFollowsTheRule) {
    struct Case { std::int64_t pos, b1, b2; int expected; };
    // The percent of pos between the bounds, rounded to nearest and clamped to 0..100. Bounds in
    // either order give the same result: 50 between 200 and 0 is 25. Equal bounds give 0, and 2 of
    // 3 gives 66.7, which rounds to 67.
    const Case cases[] = {
        {50, 0, 200, 25}, {300, 0, 200, 100}, {5, 10, 20, 0}, {50, 200, 0, 25},
        {15, 10, 20, 50}, {10, 10, 10, 0},    {1, 0, 3, 33},  {2, 0, 3, 67}, {-5, -10, 10, 25},
    };
    for (const auto& c : cases) EXPECT_EQ(ProgressPercent(c.pos, c.b1, c.b2), c.expected) << c.pos << " " << c.b1 << " " << c.b2;
}

// Three calls in a row: only the first is shown, as 10 (1 of 0..10) with one pump. The later two
// fall inside the throttle window.
TEST(Progress, ThrottledUpdatesAtMostEvery500ms) {
    test::ScriptedUi ui;
    ui.SetProgressThrottled(1, 0, 10);
    ui.SetProgressThrottled(2, 0, 10);
    ui.SetProgressThrottled(3, 0, 10);
    ASSERT_EQ(ui.progress.size(), 1u);
    EXPECT_EQ(ui.progress[0], 10);
    EXPECT_EQ(ui.pumps, 1);
}

TEST(WaitWindow, ShowingItClearsTheTerminateRequest) {
    test::ScriptedUi ui;
    ui.ShowWait("Work", true, true);
    ui.RequestTerminate();
    EXPECT_TRUE(ui.TerminateRequested());
    ui.CloseWait();
    ui.ShowWait("More work", true, true);
    EXPECT_FALSE(ui.TerminateRequested());
    // Repeating the same value is shown once, so 5, 5, 6 shows twice.
    ui.SetWaitProgress(5);
    ui.SetWaitProgress(5);
    ui.SetWaitProgress(6);
    EXPECT_EQ(ui.waitProgressShown, 2);
}

TEST(LogLocation, DataFolderProgramAndStartTime) {
    test::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    // The path is the data folder, then "korvandel" and "Reduvozor Logs", then the date stamp as a
    // folder and the time stamp with .LOG as the file name.
    const std::string name = DefaultLogFileName("/usr/bin/korvandel.bin", DateTime{2026, 1, 2, 3, 4, 5, 6});
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(name, (dir.Path() / "korvandel" / "Reduvozor Logs" / "2026.01.02" / "03.04.05.006.LOG").string());
}

}  // namespace
}  // namespace korvandel
