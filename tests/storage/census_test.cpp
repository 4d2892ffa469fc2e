// The census over volumes built page by page: numbering, classification, trust, damage and summary.
#include <gtest/gtest.h>

#include "storage/basic_page.h"
#include "storage/byte_reader.h"
#include "storage/header_page.h"
#include "storage/lowest_db_structure.h"
#include "storage/structural_pages.h"
#include "storage/messages.h"
#include "storage/ods.h"
#include "storage/volume_list.h"
#include "storage/write_guard.h"
#include "support/test_support.h"
#include "support/volume_builder.h"

namespace korvandel {
namespace {

using test::Bytes;
using test::VolumeBuilder;

// Each test builds its volumes in memory, and page decoding and its log lines happen when the
// TLowestDBStructure is made, so the log is checked right after Image returns.
class CensusTest : public ::testing::Test {
protected:
    test::TestContext tc;

    // The buffers become files v0, v1 and so on, opened in order. A failed open is only a
    // non-fatal expectation, and the image is still built from the volumes that did open.
    std::unique_ptr<TLowestDBStructure> Image(const std::vector<Bytes>& volumes, OdsVersion ods) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < volumes.size(); ++i) names.push_back(tc.Dir().Write("v" + std::to_string(i), volumes[i]));
        OpenedVolumes opened = OpenVolumesInTurn(tc.Ctx(), names, false, ods, VolumeAccess::ReadWrite);
        EXPECT_TRUE(opened.failures.empty());
        return std::make_unique<TLowestDBStructure>(tc.Ctx(), std::move(opened.volumes));
    }
};

TEST_F(CensusTest, VolumesJoinIntoOnePageSpaceWithoutTheirSecondaryHeaders) {
    VolumeBuilder first(1024, ODS_FB_11_2, 100);
    VolumeBuilder second(1024, ODS_FB_11_2, 50);
    for (std::uint32_t p = 1; p < 100; ++p) first.DataPage(p, 128, p);
    for (std::uint32_t p = 1; p < 50; ++p) second.DataPage(p, 129, 1000 + p);
    auto image = Image({first.Contents(), second.Contents()}, ODS_FB_11_2);
    // 100 + 50 = 150 pages in total. The second volume's page 0 is left out of the space, so there
    // are 149 space pages. Its page 1 becomes space page 100 and its page 49 becomes 148.
    EXPECT_EQ(image->TotalPages(), 150u);
    EXPECT_EQ(image->SpacePages(), 149u);
    EXPECT_EQ(image->Census().Count(), 149u);
    EXPECT_EQ(image->Census().At(100).owner, 129);
    EXPECT_EQ(image->Census().At(100).value1, 1001);  // the second volume's page 1
    EXPECT_EQ(image->Census().At(148).value1, 1049);
    // Relation 128 owns the first volume's pages 1 to 99. Relation 129's list starts at space page
    // 100.
    EXPECT_EQ(image->DataPageLists().FindByRelation(128)->pages.size(), 99u);
    EXPECT_EQ(image->DataPageLists().FindByRelation(129)->pages.front(), 100u);
    EXPECT_EQ(tc.CountInLog("Summary info - Total pages: 150"), 1);
    // Each volume's path is followed by its page count, and the entries are joined by CRLF with no
    // trailing one.
    EXPECT_EQ(image->FileListText(), tc.Dir().File("v0") + " (100pages)\r\n" + tc.Dir().File("v1") + " (50pages)");

    TBuffer page;
    // Space page 100 is read from the second volume's page 1, whose word at offset 16 holds the
    // value DataPage was given (1001).
    image->ReadPage(page, 100);
    EXPECT_EQ(DecodeLE<std::uint32_t>(page.Data() + 16), 1001u);
    // Space pages run from 0 to 148, so 149 reads as an empty buffer, and TBasicPage refuses to
    // decode it.
    image->ReadPage(page, 149);
    EXPECT_EQ(page.Size(), 0);  // beyond the last volume nothing is read
    EXPECT_THROW(TBasicPage(*image, 149), PageDecodeError);

    // Nothing is written outside a write guard.
    image->ReadPage(page, 100);
    // This changes byte 100 of space page 100, which is byte 1024 + 100 of v1.
    page.Data()[100] = 0xAB;
    EXPECT_THROW(image->WritePage(100, page), UnrecognizedDatabaseException);
    EXPECT_NE(test::ReadFileBytes(tc.Dir().File("v1"))[1024 + 100], 0xAB);

    // Writes land where reads come from; only the page right after the end may extend the file.
    WriteGuard guard(*image, "test");
    image->WritePage(100, page);
    image->WritePage(149, page);
    try {
        image->WritePage(152, page);
        FAIL();
    } catch (const UnrecognizedDatabaseException& e) {
        EXPECT_EQ(std::string(e.what()), msg::PageBeyondEnd(152, 150));
    }
    // Before Commit, v1 still holds 50 pages. Commit reports the two changed pages, writes the
    // byte into v1 and grows it to 51 pages, so the space becomes 150.
    EXPECT_EQ(TBasicPage(*image, 149).Data()[100], 0xAB);  // read back from the guard before the commit
    EXPECT_EQ(test::ReadFileBytes(tc.Dir().File("v1")).size(), 50u * 1024);
    EXPECT_EQ(guard.Commit().pagesChanged, 2u);
    EXPECT_EQ(test::ReadFileBytes(tc.Dir().File("v1"))[1024 + 100], 0xAB);
    EXPECT_EQ(test::ReadFileBytes(tc.Dir().File("v1")).size(), 51u * 1024);
    EXPECT_EQ(image->SpacePages(), 150u);
    TBasicPage through(*image, 149);
    EXPECT_EQ(through.Data()[100], 0xAB);
}

TEST_F(CensusTest, PagesSaveThroughTheImage) {
    VolumeBuilder v(1024, ODS_FB_12_0, 4);
    // The header word at offset 42 starts as 0x0C10. After SetBackupState and Save the test
    // expects 0x0010 there.
    v.Put16(0, 42, 0x0C10);
    v.SetType(2, kPageTransactionInventory);
    v.Put32(2, 16, 0);
    auto image = Image({v.Contents()}, ODS_FB_12_0);
    WriteGuard guard(*image, "test");
    THeaderPage header(*image, 0, image->Ods());
    EXPECT_EQ(header.BackupState(), kBackupUnknown);
    header.SetBackupState(kBackupNormal);
    header.Save();
    TTransactionPage tip(*image, 2);
    tip.SetNextTip(3);
    tip.SetFlag(1, true);
    // Page 3 gets next-TIP 3 at offset 16 and byte 0x01 at offset 1, while page 2 keeps 0 at
    // offset 16.
    tip.SaveAs(3);  // a copy of the page, written at another number
    guard.Commit();
    const Bytes file = test::ReadFileBytes(tc.Dir().File("v0"));
    EXPECT_EQ(DecodeLE<std::uint16_t>(file.data() + 42), 0x0010);
    EXPECT_EQ(DecodeLE<std::uint32_t>(file.data() + 3 * 1024 + 16), 3u);
    EXPECT_EQ(file[3 * 1024 + 1], 0x01);
    EXPECT_EQ(DecodeLE<std::uint32_t>(file.data() + 2 * 1024 + 16), 0u);
    // A header read again after the commit sees the saved state.
    EXPECT_EQ(THeaderPage(*image, 0, image->Ods()).BackupState(), kBackupNormal);
}

TEST_F(CensusTest, ChecksumDecidesTrustWhereTheVersionUsesIt) {
    struct Case { OdsVersion ods; bool trusted; };
    // Page 2's checksum is 999. For 11.2 and 10.1 it is rejected: one page for relation 130, one
    // bad page, one unrecognized-page line and census type 0. For 12.0 and IB 8.0 it stays an
    // ordinary data page.
    const Case cases[] = {{ODS_FB_11_2, false}, {ODS_10_1, false}, {ODS_FB_12_0, true}, {ODS_IB_8_0, true}};
    for (const auto& c : cases) {
        // Each case has its own context, so log counts do not carry over from one version to the
        // next.
        test::TestContext local;
        VolumeBuilder v(1024, c.ods, 4);
        v.DataPage(1, 130, 0);
        v.DataPage(2, 130, 1);
        v.Put16(2, 2, 999);  // a checksum that is not the constant
        v.Put32(2, 12, 2);
        const std::string path = local.Dir().Write("db", v.Contents());
        OpenedVolumes opened = OpenVolumesInTurn(local.Ctx(), {path}, false, c.ods, VolumeAccess::ReadOnly);
        TLowestDBStructure image(local.Ctx(), std::move(opened.volumes));
        SCOPED_TRACE(OdsDisplayName(c.ods));
        EXPECT_EQ(image.DataPageLists().FindByRelation(130)->pages.size(), c.trusted ? 2u : 1u);
        EXPECT_EQ(image.Counters()[kBadPagesCounter], c.trusted ? 0 : 1);
        EXPECT_EQ(local.CountInLog(msg::UnrecognizedPage(2, 5)), c.trusted ? 0 : 1);
        EXPECT_EQ(image.Census().At(2).type, c.trusted ? 5 : 0);
    }
}

TEST_F(CensusTest, EveryKindGetsItsEntryAndList) {
    // Sixteen pages cover each decoded kind plus types 13 and 200. Pages 14 and 15 are left as
    // built.
    VolumeBuilder v(1024, ODS_FB_12_0, 16);
    v.SetType(1, kPageInventory);
    v.SetType(2, kPageTransactionInventory);
    v.Put32(2, 8, 3);    // sequence word
    v.Put32(2, 16, 11);  // next inventory page
    v.SetType(3, kPagePointer);
    v.Put32(3, 16, 4);
    v.Put32(3, 20, 12);
    v.Put16(3, 26, 140);
    v.DataPage(4, 140, 7);
    v.DataPage(5, 0, 0);
    v.SetType(6, kPageIndexRoot);
    v.Put16(6, 16, 140);
    v.Put16(6, 18, 2);
    v.SetType(7, kPageIndex);
    v.Put32(7, 16, 9);
    v.Put32(7, 20, 8);
    v.Put16(7, 28, 140);
    v.SetType(8, kPageBlob);
    v.Put32(8, 16, 4);
    v.Put32(8, 20, 2);
    v.SetType(9, kPageBlob, 1);  // a blob pointer page: no link
    v.SetType(10, kPageGenerator);
    v.SetType(11, kPageSmallBlobs);
    v.Put32(11, 16, 6);
    v.Put16(11, 20, 141);
    v.SetType(12, 13);
    v.SetType(13, 200);
    auto image = Image({v.Contents()}, ODS_FB_12_0);
    struct Row { std::uint32_t page; int type, owner, v1, v2; };
    // Each row is page, type, owner, value1 and value2. For example, pointer page 3 stores 12
    // (offset 20) as value1 and 4 (offset 16) as value2. The TIP stores next page 11 and sequence
    // 3, and pages with no relation carry owner -1.
    const Row rows[] = {
        {0, 1, -1, 0, 0},    {1, 2, -1, -1, 0},    {2, 3, -1, 11, 3},  {3, 4, 140, 12, 4},      {4, 5, 140, 7, 0},
        {5, 5, 0, 0, 0},     {6, 6, 140, 2, 0},    {7, 7, 140, 8, 9},  {8, 8, 4, 2, 2},         {9, 8, 0, 0, 0},
        {10, 9, -1, -1, 0},  {11, 12, 141, 6, 0},  {12, 13, -1, -1001, 0}, {13, 0, -1, -1001, 0}, {14, 0, -1, -1001, 0},
    };
    for (const auto& r : rows) {
        const CensusEntry& e = image->Census().At(r.page);
        EXPECT_EQ(e.page, static_cast<std::int32_t>(r.page));
        EXPECT_EQ(e.type, r.type) << r.page;
        EXPECT_EQ(e.owner, r.owner) << r.page;
        EXPECT_EQ(e.value1, r.v1) << r.page;
        EXPECT_EQ(e.value2, r.v2) << r.page;
    }
    // Each kind list holds only its own pages. Relation 0's data page 5 gets a list of its own.
    // Only page 8, not the flagged page 9, yields a blob link, with lead page 4 from offset 16.
    EXPECT_EQ(image->HeaderPages(), std::vector<std::uint32_t>{0});
    EXPECT_EQ(image->TransactionInventoryPages(), std::vector<std::uint32_t>{2});
    EXPECT_EQ(image->PointerPages(), std::vector<std::uint32_t>{3});
    EXPECT_EQ(image->Relation0DataPages(), std::vector<std::uint32_t>{5});
    EXPECT_EQ(image->IndexPages(), std::vector<std::uint32_t>{7});
    EXPECT_EQ(image->GeneratorPages(), std::vector<std::uint32_t>{10});
    EXPECT_EQ(image->SmallBlobPages(), std::vector<std::uint32_t>{11});
    ASSERT_EQ(image->BlobLinks().size(), 1u);
    EXPECT_EQ(image->BlobLinks()[0].page, 8u);
    EXPECT_EQ(image->BlobLinks()[0].leadPage, 4u);
    // Type 13 is logged by type, while 200 is logged as unrecognized. One bad page is counted, and
    // the sum of 16 shows every page was counted once.
    EXPECT_EQ(tc.CountInLog(msg::TypeOfPage(12, 13)), 1);
    EXPECT_EQ(tc.CountInLog(msg::UnrecognizedPage(13, 200)), 1);
    const auto& c = image->Counters();
    EXPECT_EQ(c[kBadPagesCounter], 1);
    EXPECT_EQ(c[0], 2);  // pages 14 and 15
    std::int64_t sum = 0;
    for (auto n : c) sum += n;
    EXPECT_EQ(sum, 16);
}

TEST_F(CensusTest, DamagedPagesAreLoggedAndTheCensusGoesOn) {
    VolumeBuilder v(1024, ODS_FB_12_0, 8);
    // The damage planted here is a TIP whose next page is 0xFFFFFFFF, a pointer page claiming 5000
    // slots, a data page with sequence 0x80000000 and an index page with length 60000.
    v.SetType(1, kPageTransactionInventory);
    v.Put32(1, 16, 0xFFFFFFFF);
    v.SetType(2, kPagePointer);
    v.Put16(2, 24, 5000);  // more slots than the page holds
    v.Put16(2, 26, 150);
    v.DataPage(3, 150, 0x80000000u);  // a sequence no engine writes
    v.SetType(4, kPageIndex);
    v.Put16(4, 30, 60000);
    v.DataPage(5, 150, 1);
    Bytes bytes = v.Contents();
    // Removing 100 bytes leaves 7 whole pages, and the torn eighth is never censused.
    bytes.resize(bytes.size() - 100);  // a torn last page: only whole pages are counted
    auto image = Image({bytes}, ODS_FB_12_0);
    EXPECT_EQ(tc.CountInLog("Error decoding page #1, type 3 Page skipped. "), 1);
    EXPECT_EQ(tc.CountInLog(msg::ErrorInDataPage(2)), 1);
    // The pointer page keeps owner 150 although it was logged as an error. Data page 3 is left out
    // of relation 150's list.
    EXPECT_EQ(image->Census().At(2).owner, 150);
    EXPECT_EQ(tc.CountInLog("Error decoding page #3, type 5"), 1);
    EXPECT_EQ(image->Census().At(4).owner, 0);  // an ODS 12 index page is not walked
    EXPECT_EQ(image->Census().Count(), 7u);
    EXPECT_EQ(image->DataPageLists().FindByRelation(150)->pages, std::vector<std::uint32_t>{5});
}

TEST_F(CensusTest, OldIndexPagesWhoseNodesRunOffThePageAreSkipped) {
    // ODS 10.1 index pages are walked. Page 1's length of 5000 runs past its 1024 bytes, so it is
    // logged, keeps owner -1 and stays out of the index list. Page 2, with length 40, goes to
    // relation 141.
    VolumeBuilder v(1024, ODS_10_1, 4);
    v.SetType(1, kPageIndex);
    v.Put16(1, 28, 140);
    v.Put16(1, 30, 5000);  // the length word promises more nodes than the page holds
    v.SetType(2, kPageIndex);
    v.Put16(2, 28, 141);
    v.Put16(2, 30, 40);
    auto image = Image({v.Contents()}, ODS_10_1);
    EXPECT_EQ(tc.CountInLog("Error> " + msg::IndexPageError(1)), 1);
    EXPECT_EQ(tc.CountInLog("Error decoding page #1, type 7 Page skipped. "), 1);
    EXPECT_EQ(image->Census().At(1).owner, -1);
    EXPECT_EQ(image->Census().At(2).owner, 141);
    EXPECT_EQ(image->IndexPages(), std::vector<std::uint32_t>{2});
}

TEST_F(CensusTest, LostAndFreeSharesRaiseTheirErrors) {
    struct Case { int unrecognized; bool lostError; };
    // With 60 of the 99 non-header pages of an unknown type, the lost-pages error appears, and
    // with 50 it does not. In both cases the remaining pages (39 or 49) are reported as free.
    for (const Case c : {Case{60, true}, Case{50, false}}) {
        test::TestContext local;
        VolumeBuilder v(1024, ODS_FB_12_0, 100);
        for (int p = 1; p <= c.unrecognized; ++p) v.SetType(static_cast<std::uint32_t>(p), 77);
        const std::string path = local.Dir().Write("db", v.Contents());
        OpenedVolumes opened = OpenVolumesInTurn(local.Ctx(), {path}, false, 0, VolumeAccess::ReadOnly);
        TLowestDBStructure image(local.Ctx(), std::move(opened.volumes));
        EXPECT_EQ(image.UnrecognizedPages(), c.unrecognized);
        EXPECT_EQ(local.CountInLog("Warning> " + msg::FoundUnrecognized(c.unrecognized)), 1);
        EXPECT_EQ(local.CountInLog("% of lost (undefined or unrecognized) pages"), c.lostError ? 1 : 0);
        const int freePages = 99 - c.unrecognized;
        EXPECT_EQ(local.CountInLog(msg::FoundFree(freePages)), 1);
    }
}

TEST_F(CensusTest, EncryptedPagesAreCountedButNotDecoded) {
    VolumeBuilder v(1024, ODS_FB_13_0, 6);
    v.Put16(0, 42, 0x40);
    v.DataPage(1, 140, 0);
    v.DataPage(2, 140, 1);
    v.At(2)[1] = 0x80;  // this one is ciphertext after its header
    // Page 3 would claim 0xFFFF slots, yet no data page error is logged because flagged pages are
    // not decoded.
    v.SetType(3, kPagePointer, 0x80);
    v.Put16(3, 24, 0xFFFF);
    auto image = Image({v.Contents()}, ODS_FB_13_0);
    // Pages 2 and 3 are the encrypted ones. Page 2 is left out of relation 140's list with owner
    // -1, but it still counts as one of the 2 data pages.
    EXPECT_TRUE(image->IsEncrypted());
    EXPECT_EQ(image->EncryptedPages(), 2);
    EXPECT_EQ(image->DataPageLists().FindByRelation(140)->pages, std::vector<std::uint32_t>{1});
    EXPECT_EQ(image->Census().At(2).owner, -1);
    EXPECT_EQ(image->Counters()[kPageData], 2);
    EXPECT_EQ(tc.CountInLog(msg::kDatabaseEncrypted), 1);
    EXPECT_EQ(tc.CountInLog(msg::FoundEncrypted(2)), 1);
    EXPECT_EQ(tc.CountInLog("Error in datapage#"), 0);
}

TEST_F(CensusTest, SummaryRowsLogTextAndPanel) {
    // These counters total 50 pages.
    PageCounters c{};
    c[0] = 10;
    c[1] = 1;
    c[5] = 30;
    c[8] = 2;
    c[12] = 3;
    c[15] = 4;
    const auto rows = CensusRows(c, 8192, "https://help.example");
    // Row 0 is the total of 50 at 100%. Bad Pages are 4/50 = 8% and Record Pages 30/50 = 60%. At
    // 8192 bytes a page, 30 pages make 245760 bytes, about 0.23 MB.
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0].name, "Summary, Total pages");
    EXPECT_EQ(rows[0].count, 50);
    EXPECT_EQ(rows[0].percent, 100);
    EXPECT_EQ(rows[5].name, "Bad Pages");
    EXPECT_EQ(rows[5].percent, 8);
    EXPECT_EQ(rows[9].name, "Record Pages");
    EXPECT_EQ(rows[9].percent, 60);
    EXPECT_EQ(rows[12].count, 5);
    EXPECT_EQ(FormatMegabytes(rows[9].megabytes), "     0.23");
    EXPECT_NE(rows[5].hint.find("https://help.example"), std::string::npos);
    // Every hint is wrapped at CRLF into lines of at most 80 characters, the last line included.
    for (const auto& row : rows) {
        std::size_t start = 0;
        for (std::size_t pos; (pos = row.hint.find("\r\n", start)) != std::string::npos; start = pos + 2) {
            EXPECT_LE(pos - start, 80u) << row.hint;
        }
        EXPECT_LE(row.hint.size() - start, 80u);
    }
    // The log text starts with the total passed in (51), not the counters' sum. Each row then
    // gives its count, percent and megabytes, e.g. 50 × 8192 bytes ≈ 0.39 MB and 5 blob pages ≈
    // 0.04 MB.
    const std::string log = CensusLogText(51, rows);
    EXPECT_TRUE(log.starts_with("Summary info - Total pages: 51\r\nSummary, Total pages: 50 (100%)      0.39mb;"));
    EXPECT_NE(log.find("\r\nBlob Pages: 5 (10%)      0.04mb;"), std::string::npos);
    // With every counter zero, the percentages come out as 0.
    const auto empty = CensusRows(PageCounters{}, 1024, "");
    EXPECT_EQ(empty[1].percent, 0);

    // 30 data pages of 200 is 15%. With no pages at all, the percent is left out.
    const auto panel = DescribeDatabaseSummary(12, 30, 200);
    EXPECT_EQ(panel.dataPages, "30 (15%)");
    EXPECT_EQ(panel.hint, "Relations: 12\r\nPages in database: 200\r\nData pages: 30 (15%)");
    EXPECT_EQ(DescribeDatabaseSummary(1, 0, 0).dataPages, "0");

    // TMemTable takes each relation id once and refuses 0 and 40000. Accepted ids keep their
    // order, so index 1 holds 3.
    TMemTable table;
    EXPECT_TRUE(table.RegisterRelation(200));
    EXPECT_FALSE(table.RegisterRelation(200));
    EXPECT_FALSE(table.RegisterRelation(0));
    EXPECT_FALSE(table.RegisterRelation(40000));
    EXPECT_TRUE(table.RegisterRelation(3));
    EXPECT_EQ(table.RelationCount(), 2u);
    EXPECT_EQ(table.RelationAt(1), 3);
}

}  // namespace
}  // namespace korvandel
