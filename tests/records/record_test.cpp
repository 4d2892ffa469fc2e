// Record headers, slot directories, segments, fragment chains, rewrites and old versions, on pages
// built byte by byte.
#include <gtest/gtest.h>

#include "records/compression.h"
#include "records/custom_record.h"
#include "records/data_page.h"
#include "records/messages.h"
#include "records/record_header.h"
#include "records/versions.h"
#include "storage/lowest_db_structure.h"
#include "storage/volume_list.h"
#include "support/test_support.h"
#include "support/volume_builder.h"
#include "storage/write_guard.h"

namespace korvandel {
namespace {

using test::Bytes;
using test::DataPageWriter;
using test::Segment;
using test::VolumeBuilder;

TEST(RecordHeader, KindFollowsTheFlagsInTheirOrder) {
    struct Case { std::uint16_t flags; OdsVersion ods; HeaderKind kind; std::size_t length; };
    // 0x0010 wins over 0x0008 (0x1C is Blob), and 0x0008 wins over 0x0004 (0x0C is Incomplete).
    // The 0x0400 flag means a long header only in some engine generations, at 16 bytes for
    // Firebird and 14 for InterBase. On FB 11.2 it makes the header Unclassified with length 0.
    // The low bits 0x0003 do not change the kind.
    const Case cases[] = {
        {0x0000, ODS_FB_11_2, HeaderKind::Primary, 13},
        {0x0003, ODS_FB_12_0, HeaderKind::Primary, 13},
        {0x0400, ODS_FB_13_0, HeaderKind::PrimaryLongFirebird, 16},
        {0x0400, ODS_IB_17_0, HeaderKind::PrimaryLongInterBase, 14},
        {0x0400, ODS_FB_11_2, HeaderKind::Unclassified, 0},
        {0x0404, ODS_FB_11_2, HeaderKind::Unclassified, 0},
        {0x0004, ODS_10_1, HeaderKind::Fragment, 13},
        {0x0404, ODS_FB_13_1, HeaderKind::FragmentLongFirebird, 16},
        {0x0404, ODS_IB_16_0, HeaderKind::FragmentLongInterBase, 14},
        {0x000C, ODS_FB_12_0, HeaderKind::Incomplete, 22},
        {0x0408, ODS_FB_12_0, HeaderKind::IncompleteLongFirebird, 22},
        {0x0408, ODS_IB_18_0, HeaderKind::IncompleteLongInterBase, 22},
        {0x0408, ODS_10_0, HeaderKind::Incomplete, 22},
        {0x0014, ODS_FB_12_0, HeaderKind::Blob, 28},
        {0x001C, ODS_FB_12_0, HeaderKind::Blob, 28},
    };
    for (const auto& c : cases) {
        Bytes segment(30, 0);
        // The flags sit at bytes 10–11 of the segment, and the rest stays zero.
        EncodeLE<std::uint16_t>(segment.data() + 10, c.flags);
        const TRecordHeader h(segment, c.ods);
        EXPECT_EQ(h.Kind(), c.kind) << std::hex << c.flags << " " << OdsDisplayName(c.ods);
        EXPECT_EQ(h.HeaderLength(), c.length) << std::hex << c.flags;
    }
    Bytes fb13(20, 0);
    EncodeLE<std::uint32_t>(fb13.data(), 5);
    EncodeLE<std::uint16_t>(fb13.data() + 10, 0x0400);
    EncodeLE<std::uint16_t>(fb13.data() + 14, 2);
    const TRecordHeader h(fb13, ODS_FB_13_0);
    // Under FB 13.0 with the long flag, bytes 0–3 give the transaction's low 32 bits and bytes
    // 14–15 its high part: (2 << 32) + 5.
    EXPECT_EQ(h.TransactionNumber(), (std::uint64_t{2} << 32) + 5);
    EXPECT_TRUE(h.IsRecordStart());
    EXPECT_TRUE(h.HasFlag(11));
    // A segment shorter than its header: the missing bytes read as zero, nothing is read beyond it.
    const Bytes shortSegment = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x00};
    const TRecordHeader cut(shortSegment, ODS_FB_12_0);
    EXPECT_EQ(cut.Kind(), HeaderKind::Incomplete);
    EXPECT_EQ(cut.FragmentPage(), 0u);
    // Three bytes do not reach the flags, which read as zero and give Primary.
    EXPECT_EQ(TRecordHeader(Bytes{1, 2, 3}, ODS_FB_12_0).Kind(), HeaderKind::Primary);
}

TEST(SlotCount, EngineFormulaInterBaseTableAndOverride) {
    struct Case { OdsVersion ods; std::uint32_t pageSize; int manual; int expected; };
    // Firebird counts come from the page size alone. InterBase has a table that has no entry for
    // 32768 and gives 0 there. A nonzero manual value of 100 replaces both.
    const Case cases[] = {
        {ODS_FB_11_2, 1024, 0, 58},   {ODS_FB_12_0, 2048, 0, 118},  {ODS_FB_12_0, 4096, 0, 239},
        {ODS_FB_13_1, 8192, 0, 480},  {ODS_10_1, 16384, 0, 962},    {ODS_FB_13_0, 32768, 0, 1925},
        {ODS_IB_13_1, 1024, 0, 25},   {ODS_IB_15_0, 2048, 0, 51},   {ODS_IB_16_0, 4096, 0, 104},
        {ODS_IB_17_0, 8192, 0, 209},  {ODS_IB_18_0, 16384, 0, 419}, {ODS_IB_17_0, 32768, 0, 0},
        {ODS_FB_11_2, 1024, 100, 100}, {ODS_IB_13_1, 1024, 100, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaxSlotCount(c.ods, c.pageSize, c.manual), c.expected) << OdsDisplayName(c.ods) << " " << c.pageSize;
    }
    // With zero slots per page no record can be located.
    EXPECT_FALSE(LocateRecord(1000, 0).has_value());
    // At 480 slots per page, record 1000 falls on page sequence 1000 / 480 = 2, slot 1000 − 960 =
    // 40.
    const auto at = LocateRecord(1000, 480);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->pageSequence, 2u);
    EXPECT_EQ(at->slot, 40u);
}

class RecordPagesTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kPageSize = 1024;
    test::TestContext tc;
    VolumeBuilder volume{kPageSize, ODS_FB_12_0, 8};
    std::unique_ptr<TLowestDBStructure> image;

    // The image is opened read-write, so the rewrite tests can save pages.
    void Open() { image = test::OpenBuilt(tc, volume, ODS_FB_12_0, VolumeAccess::ReadWrite); }
    // Writes go through a write guard of their own.
    void Save(TBasicPage& page) {
        // The page is saved inside a write guard and kept only after Commit.
        WriteGuard guard(*image, "test");
        page.Save();
        guard.Commit();
    }
    std::unique_ptr<TCustomRecord> Read(std::uint32_t page, int slot) {
        TAbstractRecordConstructor factory(image->Ods(), &tc.Log());
        const TDataPage dataPage(*image, page);
        // This returns nullptr where the slot's segment cannot be used, which the segment tests
        // rely on.
        return ReadRecord(*image, dataPage, slot, factory, true);
    }
    std::string DataText(const TCustomRecord& r) {
        const auto b = r.DataImage().Bytes();
        return std::string(b.begin(), b.end());
    }
};

TEST_F(RecordPagesTest, SlotDirectoryIsReadOnlyAsFarAsThePageGoes) {
    volume.DataPage(1, 140, 3);
    // Offset 22 holds the page's slot count. With the directory starting at byte 24 and 4 bytes
    // per slot, a 1024-byte page holds only (1024 − 24) / 4 = 250 slots.
    volume.Put16(1, 22, 400);  // 400 slots need 1600 bytes of directory
    volume.DataPage(2, 140, 4);
    Open();
    const TDataPage page(*image, 1);
    EXPECT_EQ(page.SlotCount(), 400);
    EXPECT_EQ(page.SlotsRead(), (kPageSize - 24) / 4);
    // Slots past the last one read are empty instead of being read beyond the page.
    EXPECT_FALSE(page.Slot(page.SlotsRead()).has_value());
    EXPECT_EQ(tc.CountInLog(" RelID:140 datapage:2. Cannot read all segments from page. Count in header: 400 Error on: 250"), 1);
    const TDataPage empty(*image, 2);
    EXPECT_FALSE(empty.Slot(0).has_value());
}

TEST_F(RecordPagesTest, UnusableSegmentsAreInvalidWithTheirMessages) {
    DataPageWriter page(volume, 1, kPageSize, 141, 0);
    page.Add(Segment(0, {0x03, 'a', 'b', 'c'}));
    page.SetSlot(1, 10, 30);      // inside the page header
    page.SetSlot(2, 2000, 30);    // beyond the page
    page.SetSlot(3, 1000, 100);   // runs off the page
    page.SetSlot(4, 0, 0);        // empty
    Open();
    EXPECT_EQ(DataText(*Read(1, 0)), "abc");
    for (int slot = 1; slot <= 4; ++slot) EXPECT_EQ(Read(1, slot), nullptr) << slot;
    EXPECT_EQ(tc.CountInLog("Relation 141, page 1, record 1: Segment offset  (10) is less than size of page header."), 1);
    EXPECT_EQ(tc.CountInLog("Relation 141, page 1, record 2: Segment offset  (2000) out of bounds."), 1);
    EXPECT_EQ(tc.CountInLog("Relation 141, page 1, record 3: Segment size (100) too large."), 1);
    // With record-error logging off, a second failed read of slot 1 must add no message, so the
    // count stays 1.
    tc.Opts().logRecordsErrors = false;
    const TDataPage dataPage(*image, 1);
    TAbstractRecordConstructor factory(image->Ods(), &tc.Log());
    auto quiet = factory.CreateRecord(1);
    EXPECT_FALSE(ReadSegment(dataPage, *quiet, false));
    EXPECT_EQ(tc.CountInLog("Segment offset  (10)"), 1);
}

TEST_F(RecordPagesTest, FragmentChainsAreFollowedAndGuarded) {
    DataPageWriter first(volume, 1, kPageSize, 142, 0);
    DataPageWriter second(volume, 2, kPageSize, 142, 1);
    // A record in three segments: first (incomplete), middle (fragment + incomplete), last (fragment).
    first.Add(Segment(0x08, {0x03, 'o', 'n', 'e'}, 0, 0, 2, 0));
    second.Add(Segment(0x0C, {0x03, 't', 'w', 'o'}, 0, 0, 2, 1));
    second.Add(Segment(0x04, {0x05, 't', 'h', 'r', 'e', 'e'}));
    // A chain whose pointer is (0, 0) keeps only its own data.
    first.Add(Segment(0x08, {0x04, 'a', 'l', 'o', 'n'}));
    // A chain that comes back to itself.
    first.Add(Segment(0x08, {0x01, 'x'}, 0, 0, 2, 2));
    // Page 1 slot 2 points to page 2 slot 2, which points back to page 1 slot 2. The loop is cut
    // after both parts are read, and it is logged.
    second.Add(Segment(0x0C, {0x01, 'y'}, 0, 0, 1, 2));
    Open();
    EXPECT_EQ(DataText(*Read(1, 0)), "onetwothree");
    EXPECT_EQ(DataText(*Read(1, 1)), "alon");
    EXPECT_EQ(DataText(*Read(1, 2)), "xy");
    EXPECT_EQ(tc.CountInLog("its fragment chain returns to page 1, slot 2"), 1);
}

TEST_F(RecordPagesTest, RewritesKeepTheSlotDecodable) {
    DataPageWriter page(volume, 1, kPageSize, 143, 0);
    // Stored longer than we would store it: one literal byte per run.
    page.Add(Segment(0, {0x01, 'A', 0x01, 'B', 0x01, 'C', 0x01, 'D'}));
    // Stored shorter than we would: a long repeat of 300 blanks.
    page.Add(Segment(0, {0xFF, 0x2C, 0x01, ' '}));
    // Stored without compression: must stay so.
    page.Add(Segment(0x0800, {0x03, 0x03, 0x03, 0x03}));
    Open();
    auto shorter = Read(1, 0);
    ASSERT_EQ(DataText(*shorter), "ABCD");
    // Store re-encodes the data image, and WriteToPage then puts the encoded bytes into the slot.
    shorter->Store();
    TDataPage dataPage(*image, 1);
    ASSERT_TRUE(shorter->WriteToPage(dataPage));
    Save(dataPage);
    EXPECT_EQ(DataText(*Read(1, 0)), "ABCD");

    auto longer = Read(1, 1);
    ASSERT_EQ(longer->DataSize(), 300);
    longer->Store();
    TDataPage again(*image, 1);
    // The re-encoded 300 blanks need more room than the slot's 4 bytes, so the write is refused
    // and logged.
    EXPECT_FALSE(longer->WriteToPage(again));
    EXPECT_EQ(tc.CountInLog("slot 1 needs"), 1);
    // After the refused write the page still holds the original 300-blank record.
    EXPECT_EQ(Read(1, 1)->DataSize(), 300);

    auto raw = Read(1, 2);
    EXPECT_EQ(raw->DataImage().Bytes().size(), 4u);
    // 0x7F is changed directly in the raw data image, which has no compression to keep valid.
    raw->DataImage().Data()[0] = 0x7F;
    raw->Store();
    TDataPage third(*image, 1);
    ASSERT_TRUE(raw->WriteToPage(third));
    Save(third);
    const auto reread = Read(1, 2);
    EXPECT_EQ(reread->DataImage().Bytes()[0], 0x7F);
    // The rewritten record is still 4 bytes, so it was stored uncompressed again.
    EXPECT_EQ(reread->DataSize(), 4);
}

TEST_F(RecordPagesTest, OldVersionsStoredAsDifferencesAreRebuilt) {
    DataPageWriter page(volume, 1, kPageSize, 144, 0);
    // Newest version "HELLO WORLD", flagged: its back version is a difference string against it.
    page.Add(Segment(kRecordDelta, {0x0B, 'H', 'E', 'L', 'L', 'O', ' ', 'W', 'O', 'R', 'L', 'D'}, 1, 1));
    // Back version: keep 6, replace 5 with "THERE"; it is a delta again against an older one.
    page.Add(Segment(kRecordOldVersion | kRecordDelta, {0x07, 0xFA, 0x05, 'T', 'H', 'E', 'R', 'E'}, 1, 2));
    // Oldest: keep 5, and end there.
    page.Add(Segment(kRecordOldVersion, {0x01, 0xFB}));
    // A newest version flagged as differences whose back version is damaged beyond use.
    page.Add(Segment(kRecordDelta, {0x03, 'a', 'b', 'c'}, 1, 4));
    // The difference 0x05 'x' announces 5 new bytes but carries only one, so it cannot be applied
    // to "abc".
    page.Add(Segment(kRecordOldVersion, {0x02, 0x05, 'x'}));
    Open();
    TAbstractRecordConstructor factory(image->Ods(), &tc.Log());
    const auto chain = ReadVersionChain(*image, 1, 0, factory);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(std::string(chain[0].data.begin(), chain[0].data.end()), "HELLO WORLD");
    EXPECT_TRUE(chain[1].fromDifferences);
    EXPECT_EQ(std::string(chain[1].data.begin(), chain[1].data.end()), "HELLO THERE");
    EXPECT_EQ(std::string(chain[2].data.begin(), chain[2].data.end()), "HELLO");

    // The index is built from page 1 and records which slots hold differences.
    const VersionIndex index(*image, {1});
    // Slot 1 is a difference because slot 0, its newer version, carries the delta flag. Slot 0
    // itself is a full record.
    EXPECT_TRUE(index.IsDifference(1, 1));
    EXPECT_FALSE(index.IsDifference(1, 0));
    // Slot 2 is rebuilt through the index by applying the differences from slot 0 down: "HELLO
    // WORLD", then "HELLO THERE", then "HELLO".
    const RecordVersion middle = ResolveVersion(*image, index, 1, 2, factory);
    EXPECT_TRUE(middle.resolved);
    EXPECT_EQ(std::string(middle.data.begin(), middle.data.end()), "HELLO");
    const RecordVersion damaged = ResolveVersion(*image, index, 1, 4, factory);
    EXPECT_FALSE(damaged.resolved);
    // The slot is still known to be a difference even though it cannot be rebuilt, so its bytes
    // are never taken as a record.
    EXPECT_TRUE(damaged.fromDifferences);
    EXPECT_EQ(tc.CountInLog("Old version on page 1, slot 4: its differences do not fit the newer version"), 1);
}

TEST_F(RecordPagesTest, DifferenceWhoseNewerVersionIsLostIsNeverDecodedAsARecord) {
    DataPageWriter page(volume, 1, kPageSize, 145, 0);
    page.Add(Segment(kRecordDelta, {0x03, 'n', 'e', 'w'}, 1, 1));
    page.Add(Segment(kRecordOldVersion, {0x01, 0xFE}));
    Open();
    // The index is built while the newest version is intact and still marks slot 1 as a difference
    // afterwards.
    const VersionIndex index(*image, {1});
    // Now the newest version's segment is destroyed.
    TDataPage dataPage(*image, 1);
    // The newest version's slot now points to offset 5, inside the page header, so its segment can
    // no longer be read.
    dataPage.SetSlot(0, SlotEntry{5, 40});
    Save(dataPage);
    TAbstractRecordConstructor factory(image->Ods(), &tc.Log());
    const RecordVersion lost = ResolveVersion(*image, index, 1, 1, factory);
    EXPECT_FALSE(lost.resolved);
    // Without the newer version the difference yields no data instead of being decoded as a record
    // of its own.
    EXPECT_TRUE(lost.data.empty());
    EXPECT_EQ(tc.CountInLog(msg::DeltaWithoutBase(1, 1)), 1);
}

}  // namespace
}  // namespace korvandel
