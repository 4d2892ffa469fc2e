// The table browser on a real destination: the list it offers, the content of a table, and the menu's
// commands with their questions, answers and failures.
#include <gtest/gtest.h>

#include "destination/db_explorer.h"
#include "destination/destination.h"
#include "destination/messages.h"
#include "support/test_support.h"

namespace korvandel::fb {
namespace {

TEST(DbExplorerTest, ListsContentAndMenuCommands) {
    test::TestContext tc;
    ConnectParams p;
    p.database = tc.Dir().File("b.fdb");
    p.charset = "UTF8";
    p.defaultCharset = "UTF8";
    // The destination is made new in the test's directory, with UTF8 both for the attachment and
    // as the database's default character set.
    auto db = Connection::Create(p);
    const std::string odd = "He said \"hi\" x";
    {
        Transaction t(*db, Tpb::ReadCommittedWrite);
        // Inside the quoted name the inner quotes are doubled, so the stored table name is exactly
        // odd; the TARNWIDGE$SC$001 table and the view VA are there only so the list can be seen
        // to leave them out.
        for (const char* sql : {"CREATE TABLE A (ID INTEGER, NAME VARCHAR(10))", "CREATE TABLE \"He said \"\"hi\"\" x\" (ID INTEGER)",
                                "CREATE TABLE \"TARNWIDGE$SC$001\" (ID INTEGER)", "CREATE VIEW VA AS SELECT ID FROM A"}) {
            Statement(t, sql).Execute();
        }
        t.Commit();
        // The rows go in only after the DDL is committed, in a transaction of their own; A gets
        // one NULL name for the null check further down.
        Transaction d(*db, Tpb::ReadCommittedWrite);
        for (const char* sql : {"INSERT INTO A VALUES (1, 'one')", "INSERT INTO A VALUES (2, NULL)",
                                "INSERT INTO \"He said \"\"hi\"\" x\" VALUES (7)"}) {
            Statement(d, sql).Execute();
        }
        d.Commit();
    }
    TfrDBExplorer browser(tc.Ctx());
    int refreshed = 0;
    browser.SetAfterRefresh([&] { ++refreshed; });
    // With no list loaded and nothing selected, the count item carries its disabled caption and
    // drop is off.
    EXPECT_EQ(browser.Menu().countCaption, msg::kCountRowsDisabled);
    EXPECT_FALSE(browser.Menu().dropEnabled);

    browser.RefreshTableList(db.get());
    EXPECT_EQ(browser.Tables(), (std::vector<std::string>{"A", odd}));  // no status table, view or system table
    // The after-refresh callback runs once per RefreshTableList.
    EXPECT_EQ(refreshed, 1);
    ASSERT_TRUE(browser.Select("A"));
    EXPECT_EQ(browser.ContentColumns(), (std::vector<std::string>{"ID", "NAME"}));
    ASSERT_EQ(browser.ContentRows().size(), 2u);
    EXPECT_EQ(browser.ContentRows()[0][1].text, "one");
    EXPECT_TRUE(browser.ContentRows()[1][1].null);
    // VA is a view and so not in Tables(), so selecting it fails.
    EXPECT_FALSE(browser.Select("VA"));

    ASSERT_TRUE(browser.Select(odd));
    const ExplorerMenu menu = browser.Menu();
    EXPECT_TRUE(menu.dropEnabled);
    // The caption shows the name as stored, its inner quotes not doubled.
    EXPECT_EQ(menu.dropCaption, "Drop table \"He said \"hi\" x\"");
    EXPECT_EQ(menu.countCaption, msg::CountRowsItem(odd));
    // The odd table holds the single row 7, so the count is 1, and the same number is shown in an
    // info box.
    EXPECT_EQ(browser.CountRowsCommand(), std::optional<std::int64_t>(1));
    EXPECT_EQ(tc.Ui().infoBoxes.back(), msg::TableRows(odd, 1));

    // Refused: nothing happens.
    tc.Ui().questionAnswer = false;
    // With the question answered no, the command returns false and both tables stay listed.
    EXPECT_FALSE(browser.DropTableCommand());
    EXPECT_EQ(tc.Ui().questions.back(), msg::DropTableQuestion(odd));
    EXPECT_EQ(tc.Ui().questionTitles.back(), msg::kDatabaseManagement);
    EXPECT_EQ(browser.Tables().size(), 2u);

    tc.Ui().questionAnswer = true;
    EXPECT_TRUE(browser.EmptyTableCommand());
    EXPECT_EQ(tc.Ui().infoBoxes.back(), msg::TableEmptied(odd));
    EXPECT_EQ(CountRows(*db, odd), 0);
    EXPECT_EQ(browser.Selected(), odd);  // kept over the refresh
    EXPECT_TRUE(browser.DropTableCommand());
    EXPECT_EQ(tc.Ui().infoBoxes.back(), msg::TableDropped(odd));
    EXPECT_EQ(browser.Tables(), std::vector<std::string>{"A"});
    // Dropping the selected table clears the selection.
    EXPECT_EQ(browser.Selected(), "");

    // Empty all: every table, the progress shown, then cleared.
    tc.Ui().progress.clear();
    EXPECT_TRUE(browser.EmptyAllTablesCommand());
    EXPECT_EQ(tc.Ui().questions.back(), msg::kEmptyAllQuestion);
    EXPECT_EQ(tc.Ui().infoBoxes.back(), msg::kAllTablesEmpty);
    EXPECT_EQ(CountRows(*db, "A"), 0);
    // With only A left, progress goes straight to 100 and is then reset to 0.
    EXPECT_EQ(tc.Ui().progress, (std::vector<int>{100, 0}));
    EXPECT_NE(std::find(tc.Ui().statusTexts.begin(), tc.Ui().statusTexts.end(), "delete from \"A\";"), tc.Ui().statusTexts.end());

    // A table that went away behind the browser's back: the content fails with its message, in the log too.
    ASSERT_TRUE(browser.Select("A"));
    browser.CloseContent();
    // The content is closed and the attachment renewed before the drop; VA depends on A and is
    // dropped first.
    db->Reconnect();
    {
        Transaction t(*db, Tpb::ReadCommittedWrite);
        Statement(t, "DROP VIEW VA").Execute();
        Statement(t, "DROP TABLE A").Execute();
        t.Commit();
    }
    EXPECT_FALSE(browser.ShowTableContent("A"));
    ASSERT_FALSE(tc.Ui().errorBoxes.empty());
    // rfind with position 0 is a starts-with test: the box begins with the ContentFailed text for
    // A and the ClientError kind.
    EXPECT_EQ(tc.Ui().errorBoxes.back().rfind(msg::ContentFailed("A", "ClientError", ""), 0), 0u) << tc.Ui().errorBoxes.back();
    EXPECT_EQ(tc.CountInLog("Can't get data from table \"A\""), 1);
    EXPECT_FALSE(browser.ContentOpen());
}

}  // namespace
}  // namespace korvandel::fb
