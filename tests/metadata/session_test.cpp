// Opening and closing a damaged database as a whole: volumes left out, cancelled choices, the settings
// the open sets from what it finds, the status panels, the relation list and the log of every stage.
#include <gtest/gtest.h>

#include <fstream>

#include "metadata/database_session.h"
#include "metadata/messages.h"
#include "storage/messages.h"
#include "storage/ods.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

// With the open dialog off, the file opens with its own settings. Every panel shows its "none"
// text until then. Each stage line below is logged exactly once for one open, and the sorted list
// holds only the two user relations.
TEST(DatabaseSessionTest, OpensWholeWithPanelsListsAndTimedStages) {
    test::TestContext tc;
    tc.Opts().invokeDialogOnDBOpen = false;
    DatabaseSession db(tc.Ctx());
    EXPECT_EQ(db.Panels().ods, msg::kPanelOdsNone);
    ASSERT_TRUE(db.OpenSingleFile(test::EngineFixture("page4k.fdb")));
    EXPECT_EQ(db.Panels().ods, "ODS:32780.0 (Firebird 3.0 (ODS 12.0))");
    EXPECT_EQ(db.Panels().dialect, "Dialect:3");
    EXPECT_EQ(db.Panels().pageSize, "PageSize:4096");
    EXPECT_EQ(db.Panels().charset, "Charset:UTF8");
    EXPECT_TRUE(tc.Opts().quoteNames);   // dialect 3 and no destination
    EXPECT_FALSE(tc.Opts().gens32bit);
    EXPECT_FALSE(db.RememberedFolder().empty());
    for (const char* stage : {"LowestDBStructure created in ", "TVizudizDBStructure created in ", "Database dialect: 3",
                              "Database charset: UTF8", "Database backup state: Normal", "FillRelationList completed in ",
                              "FillSequencesList completed in ", "Opened in "}) {
        EXPECT_EQ(tc.CountInLog(stage), 1) << stage;
    }
    std::vector<std::string> names;
    for (const RelationListRow* r : db.Relations().Sorted()) names.push_back(r->name);
    EXPECT_EQ(names, (std::vector<std::string>{"CUSTOMER", "ORDERS"}));
    ASSERT_EQ(db.Generators().Count(), 1u);
    EXPECT_EQ(db.Generators().Rows()[0].name, "ORDER_NO");
    // The generator row carries the sequence's current value, 2 here.
    EXPECT_EQ(db.Generators().Rows()[0].value, 2);

    // With every relation shown, the system relations join the list with their names and types.
    tc.Opts().showAllRels = true;
    // The list is rebuilt from scratch after the option change. Relation 6 comes back as
    // RDB$RELATIONS with pages, and relation type 3 rows are included.
    db.FillRelationList();
    const RelationListRow* relations = db.Relations().FindIf([](const RelationListRow& r) { return r.relationId == 6; });
    ASSERT_TRUE(relations);
    EXPECT_EQ(relations->name, "RDB$RELATIONS");
    EXPECT_GT(relations->pageCount, 0);
    EXPECT_TRUE(db.Relations().FindIf([](const RelationListRow& r) { return r.relType == 3; }));  // virtual MON$ tables

    // Closing resets the panels, empties the relation list and clears the primary file name. It
    // logs "Database closed" once.
    db.CloseDatabase();
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.Panels().charset, msg::kPanelCharsetNone);
    EXPECT_TRUE(db.Relations().Empty());
    EXPECT_TRUE(db.PrimaryFileName().empty());
    EXPECT_EQ(tc.CountInLog("Database closed"), 1);
    db.CloseDatabase();  // nothing open: nothing logged
    EXPECT_EQ(tc.CountInLog("Database closed"), 1);
}

TEST(DatabaseSessionTest, VolumesThatFailAreLeftOutAndTheRestOpens) {
    test::TestContext tc;
    tc.Opts().invokeDialogOnDBOpen = false;
    DatabaseSession db(tc.Ctx());
    const std::string missing = tc.Dir().File("multi.fd2");
    // The second volume does not exist. The open still succeeds with one volume, and records the
    // missing file with its not-found message in IgnoredFiles and as an error line in the log.
    ASSERT_TRUE(db.OpenMultiFile({test::EngineFixture("multi.fdb"), missing}));
    ASSERT_EQ(db.IgnoredFiles().size(), 1u);
    EXPECT_EQ(db.IgnoredFiles().front().fileName, missing);
    EXPECT_NE(db.IgnoredFiles().front().message.find(msg::FileNotFound(missing)), std::string::npos);
    EXPECT_EQ(tc.CountInLog("Error> " + msg::FileIgnored(missing)), 1);
    EXPECT_EQ(db.Image().Volumes().size(), 1u);

    // Every dialog cancelled: each volume is asked for in turn and left out, and nothing opens.
    test::TestContext asking;
    asking.Opts().invokeDialogOnDBOpen = true;
    DatabaseSession none(asking.Ctx());
    // One ODS request per file shows a dialog for each volume. The failure is logged once for the
    // whole open, not once per file, and the panels stay at their "none" texts.
    EXPECT_FALSE(none.OpenDatabase({test::EngineFixture("page4k.fdb"), test::EngineFixture("page8k.fdb")}));
    EXPECT_EQ(asking.Ui().odsRequests.size(), 2u);
    EXPECT_EQ(asking.CountInLog(msg::kCannotOpenFiles), 1);
    EXPECT_FALSE(none.IsOpen());
    EXPECT_EQ(none.Panels().dialect, msg::kPanelDialectNone);
}

TEST(DatabaseSessionTest, SettingsFollowWhatTheDatabaseIs) {
    if (!test::RealFixturesPresent()) GTEST_SKIP() << "no real fixture folder beside the repository";
    // A dialect 1 database turns quoting off, unless a destination is connected.
    test::TestContext tc;
    tc.Opts().invokeDialogOnDBOpen = false;
    tc.Opts().quoteNames = true;
    DatabaseSession db(tc.Ctx());
    // OpenDatabase is called again on this session below without a close in between, each time
    // with the options as they stand then.
    ASSERT_TRUE(db.OpenDatabase({test::RealFixture("fbjira-ods10_0-CORE-4732-GOODS.fdb")}));
    EXPECT_EQ(db.Panels().dialect, "Dialect:1");
    EXPECT_FALSE(tc.Opts().quoteNames);
    tc.Opts().quoteNames = true;
    tc.Opts().destinationConnected = true;
    ASSERT_TRUE(db.OpenDatabase({test::RealFixture("fbjira-ods10_0-CORE-4732-GOODS.fdb")}));
    // With a destination connected, quoting is left as it was, even for a dialect 1 database.
    EXPECT_TRUE(tc.Opts().quoteNames);

    // InterBase 4 keeps 32-bit generators, and its user relations start at 31.
    ASSERT_TRUE(db.OpenDatabase({test::RealFixture("fbjira-ods8_0-CORE-2908-TEST.GDB")}));
    EXPECT_TRUE(tc.Opts().gens32bit);
    // The first relation in sorted order has id 31. The database charset is WIN1251.
    EXPECT_EQ(db.Relations().Sorted().front()->relationId, 31);
    EXPECT_EQ(db.Panels().charset, "Charset:WIN1251");
    EXPECT_GT(db.Generators().Count(), 3u);
}

TEST(DatabaseSessionTest, ASlotCountOverrideIsConfirmedFirst) {
    test::TestContext tc;
    tc.Opts().invokeDialogOnDBOpen = false;
    tc.Opts().manualSetMaxPageSlotCount = true;
    tc.Opts().manualMaxPageSlotCount = "40";
    DatabaseSession db(tc.Ctx());
    tc.Ui().questionAnswer = false;
    // The refused confirmation ends the open before "Open database files" is ever logged, so the
    // question comes ahead of any file access.
    EXPECT_FALSE(db.OpenSingleFile(test::EngineFixture("page4k.fdb")));
    EXPECT_EQ(tc.Ui().questions.size(), 1u);
    EXPECT_EQ(tc.CountInLog("Open database files"), 0);
    tc.Ui().questionAnswer = true;
    ASSERT_TRUE(db.OpenSingleFile(test::EngineFixture("page4k.fdb")));
    // Once confirmed, the image uses the option's 40 as its slot count.
    EXPECT_EQ(db.Image().MaxSlotCount(), 40);
    // The multi-file open does not ask.
    ASSERT_TRUE(db.OpenMultiFile({test::EngineFixture("page4k.fdb")}));
    // The count stays at 2, the two questions from the single-file opens.
    EXPECT_EQ(tc.Ui().questions.size(), 2u);
}

TEST(DatabaseModelTest, NamesSegmentsAndNoExternalMetadataUntilOneIsLoaded) {
    test::TestContext tc;
    tc.Opts().invokeDialogOnDBOpen = false;
    DatabaseSession db(tc.Ctx());
    ASSERT_TRUE(db.OpenDatabase({test::EngineFixture("page4k.fdb")}));
    TVizudizDBStructure& model = db.Model();
    // ORDERS (129): ID, CUSTOMER_ID, PLACED, NOTE by field id.
    int counter = 0;
    // A field id that is not found gives "" when the flag is false. When it is true, it gives
    // "UNKFLD_n" numbered by the shared counter (1, then 2), and each call advances the counter.
    EXPECT_EQ(model.FieldName(129, 3, true, counter), "PLACED");
    EXPECT_EQ(model.FieldName(129, 9, false, counter), "");
    EXPECT_EQ(model.FieldName(129, 9, true, counter), "UNKFLD_1");
    EXPECT_EQ(model.FieldName(129, 10, true, counter), "UNKFLD_2");
    // FieldName and FieldNameById give different names for the same number 3. A failed
    // FieldNameById lookup writes one FieldIdNotFound line to the log.
    EXPECT_EQ(model.FieldNameById(129, 3), "NOTE");
    EXPECT_EQ(model.FieldNameById(129, 17), "");
    EXPECT_EQ(tc.CountInLog(msg::FieldIdNotFound(129, 4, 17)), 1);
    // With the flag true, segment names are quoted and joined with ", ". With it false they come
    // back bare. An unknown index gives "".
    EXPECT_EQ(model.IndexSegmentList("RDB$INDEX_15", true), "\"RDB$FIELD_NAME\", \"RDB$RELATION_NAME\"");
    EXPECT_EQ(model.IndexSegmentList("ORDERS_PLACED", false), "PLACED");
    EXPECT_EQ(model.IndexSegmentList("NO_SUCH_INDEX", false), "");
    // No metadata folder is loaded: every answer comes from the database itself, and dropping the slot
    // changes nothing.
    EXPECT_FALSE(model.HasExternalMetadata());
    model.DropExternalMetadata();
    // The format count comes back as text, "1" for ORDERS.
    EXPECT_EQ(model.Formats().FormatCount(129), "1");
    EXPECT_EQ(model.RelationsReader().GetRelationInfo(129).name, "ORDERS");
    EXPECT_EQ(model.SlotLimit(129), db.Image().MaxSlotCount());
}

TEST(DatabaseModelTest, WithoutADatabaseRecordTheCharacterSetIsNone) {
    test::TestContext tc;
    tc.Opts().invokeDialogOnDBOpen = false;
    // A copy whose RDB$DATABASE data page (relation 1) is zeroed.
    const std::string path = tc.Dir().Copy(test::EngineFixture("page4k.fdb"), "nodb.fdb");
    std::uint32_t page = 0;
    {
        // The probe session lives only inside this block and is destroyed before the file is
        // rewritten. It exists only to find the first data page of relation 1.
        DatabaseSession probe(tc.Ctx());
        ASSERT_TRUE(probe.OpenDatabase({path}));
        const TRelDataPages* pages = probe.Image().DataPageLists().FindByRelation(kRdbDatabase);
        ASSERT_TRUE(pages && !pages->pages.empty());
        page = pages->pages.front();
    }
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // The page number times 4096 is the page's byte offset, since this database has 4096-byte
        // pages, as the panel check in the first test shows.
        f.seekp(static_cast<std::streamoff>(page) * 4096);
        const std::string zeros(4096, '\0');
        f.write(zeros.data(), 4096);
    }
    DatabaseSession db(tc.Ctx());
    ASSERT_TRUE(db.OpenDatabase({path}));
    // With no database record, the charset falls back to NONE and kNoDatabaseRecord is logged
    // once, yet both relations still load.
    EXPECT_EQ(db.Panels().charset, "Charset:NONE");
    EXPECT_EQ(tc.CountInLog(msg::kNoDatabaseRecord), 1);
    EXPECT_EQ(db.Relations().Count(), 2u);  // the relations are still all there
}

// A red background marks a format list with more than one entry ("2/1") or differing field counts.
// A detected name that differs beyond letter case gives maroon text that is bold and struck out.
// Zero pages gives maroon text alone. Exclusion from export turns the text grey but keeps bold and
// strike-out. In every case bold and strike-out go together.
TEST(RelationListLook, RowsAreDrawnByTheirDisagreements) {
    struct Case {
        RelationListRow row;
        bool red;
        RowText text;
        bool bold;
    };
    const auto row = [](std::string name, std::string detected, int fields, int detectedFields, std::string formats,
                        std::int64_t pages, bool excluded) {
        RelationListRow r;
        r.name = std::move(name);
        r.detectedName = std::move(detected);
        r.fieldsCount = fields;
        r.detectedFCount = detectedFields;
        r.formats = std::move(formats);
        r.pageCount = pages;
        r.excludeFromExport = excluded;
        return r;
    };
    const Case cases[] = {
        {row("T", "T", 3, 3, "1", 2, false), false, RowText::Normal, false},
        {row("T", "t", 3, 3, "1", 2, false), false, RowText::Normal, false},  // names compared ignoring case
        {row("T", "T", 3, 3, "2/1", 2, false), true, RowText::Normal, false},
        {row("T", "T", 3, 4, "1", 2, false), true, RowText::Normal, false},
        {row("T", "U", 3, 3, "1", 2, false), false, RowText::Maroon, true},
        {row("T", "T", 3, 3, "1", 0, false), false, RowText::Maroon, false},
        {row("T", "U", 3, 3, "1", 0, true), false, RowText::Grey, true},
    };
    for (const auto& c : cases) {
        const RowLook look = LookOf(c.row);
        EXPECT_EQ(look.redBackground, c.red) << c.row.detectedName << c.row.formats;
        EXPECT_EQ(look.text, c.text) << c.row.detectedName << c.row.pageCount;
        EXPECT_EQ(look.bold, c.bold);
        EXPECT_EQ(look.struckOut, c.bold);
    }
    EXPECT_STREQ(RelationTypeText(0), "Persistent");
    EXPECT_STREQ(RelationTypeText(5), "GLOBAL TEMPORARY DELETE");
    // Any type number outside the known list gives "Unknown".
    EXPECT_STREQ(RelationTypeText(-1), "Unknown");
}

TEST(KeyedTableTest, NamedOrdersKeepTiesInInsertionOrder) {
    RelationList list = MakeRelationList();
    for (const auto& [id, pages] : std::vector<std::pair<int, int>>{{130, 5}, {128, 9}, {129, 5}}) {
        RelationListRow r;
        r.relationId = id;
        r.pageCount = pages;
        list.Add(r);
    }
    const auto ids = [&] {
        std::vector<int> out;
        for (const auto* r : list.Sorted()) out.push_back(r->relationId);
        return out;
    };
    // The default order is by relation id, ascending.
    EXPECT_EQ(ids(), (std::vector<int>{128, 129, 130}));
    EXPECT_TRUE(list.SetOrder("idxPageCount"));  // descending
    // Descending by page count: 130 and 129 tie at 5 and keep the order they were added, 130
    // first.
    EXPECT_EQ(ids(), (std::vector<int>{128, 130, 129}));
    // An unknown order name is refused and leaves the current order in place.
    EXPECT_FALSE(list.SetOrder("idxNothing"));
    EXPECT_EQ(list.Order(), "idxPageCount");
}

}  // namespace
}  // namespace korvandel
