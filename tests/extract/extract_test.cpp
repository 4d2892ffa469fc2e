// The extraction engine's filter, the preview's paging and availability, and CSV files as written.
#include <gtest/gtest.h>

#include <filesystem>

#include "extract/csv_writer.h"
#include "extract/data_preview.h"
#include "extract/messages.h"
#include "extract/relation_dump.h"
#include "records/charsets.h"
#include "records/record_header.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

TEST(RecordFilter, EachKindNeedsItsBox) {
    struct Case { std::uint16_t flags; int filter; bool admitted; };
    const Case cases[] = {
        {0, kSelectNormal, true},
        {kRecordDeleted, kSelectNormal, false},
        {kRecordOldVersion, kSelectNormal, false},
        {kRecordDeleted, kSelectDeleted, true},
        {0, kSelectDeleted, false},
        {kRecordOldVersion, kSelectOldVersions, true},
        {kRecordDeleted | kRecordOldVersion, kSelectDeleted, false},  // needs both boxes
        {kRecordDeleted | kRecordOldVersion, kSelectDeleted | kSelectOldVersions, true},
        {0, kSelectNormal | kSelectDeleted | kSelectOldVersions, true},
    };
    for (const auto& c : cases) EXPECT_EQ(AdmittedByFilter(c.flags, c.filter), c.admitted) << c.flags << " " << c.filter;
}

TEST(PreviewPaging, PositionsAreClampedAndOnlyTablesShowData) {
    struct Case { const char* typed; std::int64_t count; int page; };
    const Case cases[] = {{"1", 5, 1}, {"0", 5, 1}, {"99", 5, 5}, {"3", 5, 3}, {"x", 5, 1}, {"", 5, 1}, {"-2", 5, 1}, {"4", 0, 1}};
    for (const auto& c : cases) EXPECT_EQ(ClampPagePosition(c.typed, c.count), c.page) << c.typed;

    test::TestContext tc;
    tc.Opts().invokeDialogOnDBOpen = false;
    DatabaseSession db(tc.Ctx());
    ASSERT_TRUE(db.OpenDatabase({test::EngineFixture("page4k.fdb")}));
    DataPreview preview(db.Model(), DisplayStyle::Machine());
    RelationListRow row = *db.Relations().FindIf([](const RelationListRow& r) { return r.name == "CUSTOMER"; });
    const PreviewPage shown = preview.Show(row, "7", kSelectNormal);
    ASSERT_TRUE(shown.available);
    EXPECT_EQ(shown.pageIndex, 1);
    EXPECT_EQ(shown.columns, (std::vector<std::string>{"Rec #", "ID", "NAME", "BALANCE", "BORN"}));
    ASSERT_EQ(shown.rows.size(), 3u);
    EXPECT_EQ(shown.rows[0], (std::vector<std::string>{"1", "1", "Anna", "120.50", "1980-02-03"}));
    EXPECT_EQ(shown.rows[2], (std::vector<std::string>{"3", "3", "NULL", "NULL", "NULL"}));
    EXPECT_TRUE(IsNullCell(shown.rows[2][2]));
    EXPECT_EQ(shown.info, msg::PreviewInfo(row.relationId, shown.page, shown.sequence));
    // A view, an id below the user relations, a relation without pages: no grid.
    for (const auto& change : std::vector<std::function<void(RelationListRow&)>>{
             [](RelationListRow& r) { r.relType = 1; }, [](RelationListRow& r) { r.relationId = 100; },
             [](RelationListRow& r) { r.pageCount = 0; }}) {
        RelationListRow other = row;
        change(other);
        const PreviewPage none = preview.Show(other, "1", kSelectNormal);
        EXPECT_FALSE(none.available);
        EXPECT_EQ(none.info, msg::kDataUnavailable);
    }
    // The extractor is kept while relation and filter stay, and replaced when they change.
    TTableExtractor* first = &preview.ExtractorFor(row.relationId, kSelectNormal);
    EXPECT_EQ(&preview.ExtractorFor(row.relationId, kSelectNormal), first);
    EXPECT_EQ(preview.ExtractorFor(row.relationId, kSelectNormal | kSelectDeleted).Filter(), kSelectNormal | kSelectDeleted);
}

TEST(PreviewCharsets, TextNotInUtf8IsReadInTheChosenCodePage) {
    const std::string cp1251 = "\xCF\xF0\xE8";  // "При" in Windows-1251
    const std::string cp1250 = "\xC8";            // "Č" in Windows-1250
    EXPECT_EQ(InDataCharset(cp1251, 204), "\xD0\x9F\xD1\x80\xD0\xB8");
    EXPECT_EQ(InDataCharset(cp1250, 238), "\xC4\x8C");
    EXPECT_EQ(InDataCharset("\xC3\xA9", 204), "\xC3\xA9");  // already UTF-8: kept
    EXPECT_EQ(InDataCharset(cp1251, 1), cp1251);             // DEFAULT_CHARSET: as stored
    EXPECT_EQ(DataCharsets().size(), 19u);
}

TEST(CsvFiles, ValuesQuotedAsTheirKindWantsAndOnlyWholeFilesKeepTheirName) {
    test::TempDir dir;
    const std::string path = dir.File("t.csv");
    {
        CsvWriter w(path);
        w.Row({"ID", "NOTE \"x\"", "WHEN"});
        w.Value(ScaledInteger{12345, -2});
        w.Value(TextValue{"say \"hi\",\nbye", 4});
        w.Value(DateValue{0});
        w.EndRow();
        w.Value(true);
        w.Null();
        w.Value(TextValue{"\x41\x00", 1});  // OCTETS
        w.EndRow();
        EXPECT_FALSE(std::filesystem::exists(path));
        w.Commit();
        EXPECT_EQ(w.Rows(), 2);
    }
    EXPECT_EQ(test::ReadFileText(path),
              "\"ID\",\"NOTE \"\"x\"\"\",\"WHEN\"\r\n123.45,\"say \"\"hi\"\",\nbye\",\"1858-11-17\"\r\ntrue,,\"0x41\"\r\n");
    {
        CsvWriter abandoned(dir.File("half.csv"));
        abandoned.Row({"A"});
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("half.csv")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("half.csv.part")));

    // Text of a single-byte character set becomes UTF-8; NONE that is no UTF-8 stays bytes, as hex.
    EXPECT_EQ(CsvText(TextValue{"\xCF\xF0\xE8\xE2\xE5\xF2", 52}), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    EXPECT_EQ(CsvText(TextValue{"\xE9t\xE9", 0}), "0xe974e9");
    EXPECT_EQ(CsvText(TextValue{"\xC3\xA9", 0}), "\xC3\xA9");
    // The character set alone decides: bytes of WIN1252 that happen to be UTF-8 are still WIN1252, a byte
    // the set does not map leaves the value as hex, and UTF8 that is not UTF-8 is hex too.
    EXPECT_EQ(CsvText(TextValue{"\xD6\xA9", 53}), "\xC3\x96\xC2\xA9");
    EXPECT_EQ(CsvText(TextValue{"a\x81", 53}), "0x6181");
    EXPECT_EQ(CsvText(TextValue{"\xE9", 4}), "0xe9");
    EXPECT_EQ(CsvText(TextValue{"\xC3\xA9", 1}), "0xc3a9");
    EXPECT_STREQ(CharsetName(52), "WIN1251");
}

TEST(DumpColumnsTest, StoredFieldsInPositionOrder) {
    test::TestContext tc;
    tc.Opts().invokeDialogOnDBOpen = false;
    DatabaseSession db(tc.Ctx());
    ASSERT_TRUE(db.OpenDatabase({test::EngineFixture("types.fdb")}));
    const int evolving = db.Relations().FindIf([](const RelationListRow& r) { return r.name == "EVOLVING"; })->relationId;
    std::vector<std::string> names;
    std::vector<int> ids;
    for (const auto& c : DumpColumns(db, evolving)) {
        names.push_back(c.name);
        ids.push_back(c.fieldId);
    }
    // C was dropped: its id 3 has no column.
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "A", "B", "D", "E", "F", "G"}));
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 4, 5, 6, 7}));
}

// Pages are read and decoded on a thread of their own while this one writes: whole or terminated early,
// the files hold exactly the rows the result counts, in page order, each once.
TEST(DumpRelationsTest, AllRowsInPageOrderOrTheRunStopsWhereTheUserAsked) {
    for (const int terminateAt : {-1, 3}) {
        SCOPED_TRACE(terminateAt);
        test::TestContext tc;
        tc.Opts().invokeDialogOnDBOpen = false;
        tc.Ui().terminateAfterPumps = terminateAt;
        DatabaseSession db(tc.Ctx());
        ASSERT_TRUE(db.OpenMultiFile({test::EngineFixture("multi.fdb"), test::EngineFixture("multi.fd2"),
                                      test::EngineFixture("multi.fd3")}));
        DumpRequest request;
        request.folder = tc.Dir().File("out");
        const DumpResult result = DumpRelations(db, request);
        ASSERT_EQ(result.relations.size(), 1u);
        const std::string csv = test::ReadFileText(result.relations[0].file);
        // Rows "ID,S": the IDs were inserted in order, so page order is ID order.
        std::vector<long long> ids;
        for (std::size_t at = csv.find("\r\n") + 2; at < csv.size(); at = csv.find("\r\n", at) + 2) {
            ids.push_back(std::stoll(csv.substr(at, csv.find(',', at) - at)));
        }
        EXPECT_EQ(static_cast<long long>(ids.size()), result.rows);
        for (std::size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], static_cast<long long>(i)) << "row " << i;
        EXPECT_EQ(result.terminated, terminateAt > 0);
        if (terminateAt > 0) {
            EXPECT_GT(result.rows, 0);
            EXPECT_LT(result.rows, 1500);
        } else {
            EXPECT_EQ(result.rows, 1500);
        }
    }
}

}  // namespace
}  // namespace korvandel
