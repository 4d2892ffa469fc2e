// The in-place checks and repairs on pages built byte by byte: how a page is judged for each version,
// which versions the header check accepts, the pages a repair builds, the pages it must never write, and
// the records a data page repair keeps.
#include <gtest/gtest.h>

#include "metadata/database_model.h"
#include "repair/checks.h"
#include "repair/direct_driver.h"
#include "repair/messages.h"
#include "repair/page_images.h"
#include "repair/record_faults.h"
#include "repair/repairs.h"
#include "storage/header_page.h"
#include "records/data_page.h"
#include "records/record_header.h"
#include "storage/lowest_db_structure.h"
#include "storage/structural_pages.h"
#include "storage/volume_list.h"
#include "storage/write_guard.h"
#include "support/test_support.h"
#include "support/volume_builder.h"

namespace korvandel {
namespace {

using test::Bytes;
using test::VolumeBuilder;

constexpr std::uint32_t kPageSize = 1024;

// A procedure that only offers the shared page operations.
class Probe : public TAbstractProcedure {
public:
    using TAbstractProcedure::TAbstractProcedure;
    std::string GetName() const override { return "Probe"; }
    bool Execute() override { return false; }
};

class RepairPagesTest : public ::testing::Test {
protected:
    test::TestContext tc;
    TLogger log{tc.Ui()};
    std::unique_ptr<TLowestDBStructure> image;
    std::unique_ptr<TVizudizDBStructure> model;

    void Open(const VolumeBuilder& volume, OdsVersion ods) {
        model.reset();
        image = test::OpenBuilt(tc, volume, ods);
        model = std::make_unique<TVizudizDBStructure>(*image);
    }
    // The same file again, as the last commit left it.
    void Reopen(OdsVersion ods) {
        model.reset();
        image.reset();
        OpenedVolumes opened = OpenVolumesInTurn(tc.Ctx(), {tc.Dir().File("db.fdb")}, false, ods, VolumeAccess::ReadOnly);
        image = std::make_unique<TLowestDBStructure>(tc.Ctx(), std::move(opened.volumes));
        model = std::make_unique<TVizudizDBStructure>(*image);
    }
    ProcedureContext Ctx() { return {*image, model.get(), log, tc.Opts()}; }
    std::uint8_t CheckBits(std::size_t page) const { return image->Census().Status(page) & (kStatusGood | kStatusBad); }
};

TEST_F(RepairPagesTest, APageIsJudgedTheWayItsVersionMarksGoodPages) {
    struct Case {
        OdsVersion ods;
        std::uint8_t type;
        std::uint16_t checksum;
        std::uint32_t pageNumber;
        bool bad;
        bool undefinedLine;
    };
    const Case cases[] = {
        {ODS_FB_11_2, kPageData, kPageChecksumConstant, 0, false, false},
        {ODS_FB_11_2, kPageData, 0, 0, true, false},
        {ODS_FB_12_0, kPageData, 0, 2, false, false},
        {ODS_FB_12_0, kPageData, kPageChecksumConstant, 3, true, false},
        {ODS_FB_13_1, kPageData, 0, 2, false, false},
        {ODS_IB_8_0, kPageData, 0, 0, false, false},
        {ODS_IB_17_0, kPageData, 7, 0, true, false},
        {ODS_FB_12_0, 15, 0, 2, true, true},
        {ODS_FB_11_2, 255, kPageChecksumConstant, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(OdsMajor(c.ods)) + " type " + std::to_string(c.type));
        test::TestContext local;
        TLogger localLog(local.Ui());
        VolumeBuilder v(kPageSize, c.ods, 4);
        v.At(2)[0] = c.type;
        v.Put16(2, 2, c.checksum);
        v.Put32(2, 12, c.pageNumber);
        auto img = test::OpenBuilt(local, v, c.ods);
        Probe probe({*img, nullptr, localLog, local.Opts()});
        EXPECT_EQ(probe.CheckPage(2), c.bad);
        EXPECT_EQ(img->Census().Status(2) & (kStatusGood | kStatusBad), c.bad ? kStatusBad : kStatusGood);
        EXPECT_EQ(local.Ui().CountDirectFix("Probe: Undefined page type for pagenum = 2"), c.undefinedLine ? 1 : 0);
        // The page count itself lies beyond the end; its status is not touched.
        EXPECT_TRUE(probe.CheckPage(4));
        EXPECT_EQ(local.Ui().CountDirectFix("ERROR: Page with #4 is over the end of file."), 1);
        EXPECT_TRUE(probe.CheckPage(-1));
    }
}

TEST_F(RepairPagesTest, AGoodPageIsNotReadAgainAndABadOneIs) {
    VolumeBuilder v(kPageSize, ODS_FB_12_0, 6);
    v.DataPage(2, 130, 0);
    v.DataPage(3, 130, 1);
    v.Put32(3, 12, 99);  // not its own number
    Open(v, ODS_FB_12_0);
    Probe probe(Ctx());
    WriteGuard guard(*image, "test");
    ASSERT_FALSE(probe.CheckPage(2));
    ASSERT_TRUE(probe.CheckPage(3));
    // Page 2 is now damaged and page 3 mended, as the image reads them.
    TBuffer page;
    image->ReadPage(page, 2);
    page.Data()[0] = 0;
    image->WritePage(2, page);
    image->ReadPage(page, 3);
    EncodeLE<std::uint32_t>(page.Data() + 12, 3);
    image->WritePage(3, page);
    EXPECT_FALSE(probe.CheckPage(2));  // verified good before: not read again
    EXPECT_FALSE(probe.CheckPage(3));  // verified bad before: read again, and good now
    EXPECT_EQ(CheckBits(3), kStatusGood);
}

TEST_F(RepairPagesTest, TheHeaderCheckAcceptsEveryVersionThisProgramReads) {
    for (const OdsInfo& info : KnownOdsVersions()) {
        SCOPED_TRACE(info.displayName);
        test::TestContext local;
        TLogger localLog(local.Ui());
        auto img = test::OpenBuilt(local, VolumeBuilder(kPageSize, info.version, 4), info.version);
        TVizudizDBStructure m(*img);
        TProcHeaderCheck({*img, &m, localLog, local.Opts()}).Execute();
        const std::uint32_t w = OdsMajor(info.version);
        EXPECT_EQ(local.Ui().CountDirectFix(msg::OdsMajorLine(w > 0x8000 ? w - 0x8000 : w, w)), 1);
        EXPECT_EQ(local.Ui().CountDirectFix("names no known on-disk structure version"), 0);
    }
    VolumeBuilder unknown(kPageSize, ODS_FB_12_0, 4);
    unknown.Put16(0, 18, 0x800F);
    Open(unknown, ODS_FB_12_0);
    EXPECT_TRUE(TProcHeaderCheck(Ctx()).Execute());
    EXPECT_EQ(tc.Ui().CountDirectFix(msg::UnknownOds(0x800F)), 1);
}

TEST(RepairPageImagesTest, NewPagesAreWholeForTheirVersion) {
    // What the engine itself puts on a page of 4096 bytes.
    EXPECT_EQ(PagesPerPip(4096, 0x800C), 4096u * 8 - 224);
    EXPECT_EQ(PagesPerPip(4096, 0x800B), 4096u * 8 - 160);
    EXPECT_EQ(PipPageNumber(0, 32544), 1u);
    EXPECT_EQ(PipPageNumber(1, 32544), 32543u);
    EXPECT_EQ(DataPagesPerPointerPage(4096, 0x800C), 808u);
    EXPECT_EQ(TransactionsPerTip(4096), 16304u);

    const PageImage tip = CommittedTipPage(kPageSize, 9, 0x800C, 12, TransactionsPerTip(kPageSize) + 7);
    EXPECT_EQ(tip[0], kPageTransactionInventory);
    EXPECT_EQ(DecodeLE<std::uint32_t>(tip.data() + 12), 9u);
    EXPECT_EQ(DecodeLE<std::uint32_t>(tip.data() + 16), 12u);
    EXPECT_TRUE(std::all_of(tip.begin() + 20, tip.end(), [](std::uint8_t b) { return b == 0xFF; }));
    // Six transactions committed: the first byte whole, two states of the second, nothing after.
    const PageImage oldTip = CommittedTipPage(kPageSize, 9, 0x800B, 0, 6);
    EXPECT_EQ(DecodeLE<std::uint16_t>(oldTip.data() + 2), kPageChecksumConstant);
    EXPECT_EQ(oldTip[20], 0xFF);
    EXPECT_EQ(oldTip[21], 0x0F);
    EXPECT_TRUE(std::all_of(oldTip.begin() + 22, oldTip.end(), [](std::uint8_t b) { return b == 0; }));

    // A header page rebuilt for each version whose header this program writes whole reads back its values.
    for (const std::uint16_t major : {std::uint16_t{10}, std::uint16_t{0x800B}, std::uint16_t{0x800C}, std::uint16_t{0x800D}}) {
        SCOPED_TRACE(major);
        ASSERT_TRUE(CanBuildHeaderPage(major));
        HeaderValues values;
        values.pageSize = 4096;
        values.odsMajorWord = major;
        values.odsMinor = 1;
        values.pagesRelationPage = 3;
        values.next = 70000;
        values.oldestInteresting = 65000;
        values.oldestActive = 65001;
        values.oldestSnapshot = 65002;
        values.dialect = 1;
        const PageImage bytes = BuildHeaderPage(values);
        TBuffer buffer;
        buffer.SetSize(static_cast<std::int64_t>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), buffer.Data());
        const THeaderPage header(std::move(buffer), MakeOds(major, 1));
        EXPECT_EQ(header.Type(), kPageHeader);
        EXPECT_EQ(header.PageSize(), 4096);
        EXPECT_EQ(header.OdsMajor(), major);
        EXPECT_EQ(header.OdsMinor(), 1);
        EXPECT_EQ(header.PagesRelationPage(), 3u);
        EXPECT_EQ(header.NextTransactionNumber(), 70000u);
        EXPECT_EQ(header.OldestInteresting(), 65000u);
        EXPECT_EQ(header.OldestActive(), 65001u);
        EXPECT_EQ(header.OldestSnapshot(), 65002u);
        EXPECT_EQ(header.Dialect(), 1);
        // The clumplets end where the version's header ends.
        const std::uint16_t end = DecodeLE<std::uint16_t>(bytes.data() + 66);
        EXPECT_EQ(end, major == 0x800C ? 132 : major == 0x800D ? 128 : 96);
        EXPECT_EQ(bytes[end], 0);
    }
    EXPECT_FALSE(CanBuildHeaderPage(8));
    EXPECT_FALSE(CanBuildHeaderPage(16));

    const PageImage root = EmptyIndexRootPage(kPageSize, 40, 0x800C, 131);
    EXPECT_EQ(root[0], kPageIndexRoot);
    EXPECT_EQ(DecodeLE<std::uint32_t>(root.data() + 12), 40u);
    EXPECT_EQ(DecodeLE<std::uint16_t>(root.data() + 16), 131);
    EXPECT_EQ(DecodeLE<std::uint16_t>(root.data() + 18), 0);

    // Only the last pointer page of a chain ends it; slots keep their pages and bits.
    const std::vector<PointerSlot> slots = {{50, PointerSlotBits(0x02, 3, 0x800C)}, {0, 0}, {52, PointerSlotBits(0, 0, 0x800C)}};
    const PageImage middle = BuildPointerPage(kPageSize, 7, 0x800C, 16, 131, 1, 8, slots, false);
    const PageImage last = BuildPointerPage(kPageSize, 8, 0x800C, 16, 131, 2, 0, slots, true);
    EXPECT_EQ(middle[1], 0);
    EXPECT_EQ(last[1], 1);
    EXPECT_EQ(DecodeLE<std::uint32_t>(middle.data() + 16), 1u);
    EXPECT_EQ(DecodeLE<std::uint32_t>(middle.data() + 20), 8u);
    EXPECT_EQ(DecodeLE<std::uint16_t>(middle.data() + 24), 3);
    EXPECT_EQ(DecodeLE<std::uint16_t>(middle.data() + 26), 131);
    EXPECT_EQ(DecodeLE<std::uint32_t>(middle.data() + 32), 50u);
    EXPECT_EQ(DecodeLE<std::uint32_t>(middle.data() + 40), 52u);
    EXPECT_EQ(middle[32 + 16 * 4], 0x01);      // full
    EXPECT_EQ(middle[32 + 16 * 4 + 2], 0x10);  // empty
    // A count larger than the page holds is cut to what fits.
    const PageImage crowded = BuildPointerPage(kPageSize, 8, 0x800C, 100000, 131, 0, 0, std::vector<PointerSlot>(5000, {60, 1}), true);
    EXPECT_EQ(crowded.size(), kPageSize);
    EXPECT_LE(DecodeLE<std::uint16_t>(crowded.data() + 24), (kPageSize - 32) / 5);
}

TEST(RepairPageImagesTest, AnInventoryPageMarksFreeOnlyWhatIsNotInUse) {
    std::uint64_t used = 0;
    const std::uint32_t bits = PagesPerPip(kPageSize, 0x800C);
    // Pages 0..99 exist; every third page is in use.
    const PageImage pip = BuildPipPage(kPageSize, 1, 0x800C, 0, 100, [](std::uint64_t p) { return p % 3 == 0; }, used);
    EXPECT_EQ(pip[0], kPageInventory);
    EXPECT_EQ(DecodeLE<std::uint32_t>(pip.data() + 12), 1u);
    EXPECT_EQ(used, 34u);
    for (std::uint32_t i = 0; i < bits; ++i) {
        const bool free = pip[28 + i / 8] & (1u << (i % 8));
        EXPECT_EQ(free, i >= 100 || i % 3 != 0) << i;
    }
    EXPECT_EQ(DecodeLE<std::uint32_t>(pip.data() + 16), 1u);   // the first free page
    EXPECT_EQ(DecodeLE<std::uint32_t>(pip.data() + 20), 104u);  // the first wholly free group of eight
    EXPECT_EQ(DecodeLE<std::uint32_t>(pip.data() + 24), 100u);  // the pages of the file it covers
    const PageImage old = BuildPipPage(kPageSize, 1, 0x800B, 0, 100, [](std::uint64_t) { return true; }, used);
    EXPECT_EQ(old[20 + 100 / 8] & 0x0F, 0);
    EXPECT_EQ(old[20 + 100 / 8] & 0xF0, 0xF0);
}

TEST_F(RepairPagesTest, PagesARepairMustNeverWrite) {
    VolumeBuilder v(kPageSize, ODS_FB_12_0, 12);
    v.SetType(1, kPageInventory);
    v.DataPage(3, 130, 0);
    v.SetType(4, kPagePointer);
    v.Put16(4, 26, 130);
    v.DataPage(5, 128, 0);
    Open(v, ODS_FB_12_0);
    struct Case {
        std::int64_t page;
        int kind;
        std::int64_t relation;
        bool good;
        bool allowed;
    };
    const Case cases[] = {
        {0, kPageIndexRoot, 128, false, false},   // the header
        {1, kPageTransactionInventory, -1, false, false},  // a page inventory page
        {12, kPagePointer, 128, false, false},    // beyond the end
        {3, kPageIndexRoot, 128, false, false},   // another relation's data page
        {4, kPagePointer, 128, false, false},     // another relation's pointer page
        {5, kPageTransactionInventory, -1, true, false},  // a good page of another kind
        {5, kPagePointer, 128, false, false},     // the relation's own data page
        {4, kPagePointer, 130, false, true},      // its own pointer page, damaged
        {7, kPageIndexRoot, 128, false, true},    // a blank page
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WhyNotWritable(*image, c.page, c.kind, c.relation, c.good).empty(), c.allowed) << c.page << " as " << c.kind;
    }
}

TEST_F(RepairPagesTest, DataPageRepairKeepsRecordsAndCutsOnlyBadBackLinks) {
    VolumeBuilder v(kPageSize, ODS_FB_12_0, 8);
    v.SetType(2, kPagePointer);
    v.Put16(2, 26, 130);
    v.Put16(2, 24, 2);
    v.Put32(2, 32, 3);
    v.Put32(2, 36, 5000);  // beyond the end of the file
    test::DataPageWriter page(v, 3, kPageSize, 130, 0);
    page.Add(test::Segment(0, {0x03, 'a', 'b', 'c'}));                         // no older version
    page.Add(test::Segment(kRecordDelta, {0x03, 'd', 'e', 'f'}, 7, 0));        // older version on a blank page
    page.Add(test::Segment(0, {0x03, 'g', 'h', 'i'}, 0, 0, 0, 0, 0x7FFFFF00));  // beyond the next transaction
    page.Add(test::Segment(0, {0x03, 'j', 'k', 'l'}, 4, 0));                   // older version on a good data page
    v.DataPage(4, 130, 1);
    v.Put32(0, 12, 5);  // the header page is not its own: the back links of 0 must not be judged by it
    Open(v, ODS_FB_12_0);
    {
        WriteGuard guard(*image, "test");
        THeaderPage header(*image, 0, image->Ods());
        header.SetNextTransactionNumber(100);
        header.Save();
        guard.Commit();
    }
    Reopen(ODS_FB_12_0);
    WriteGuard guard(*image, "fix");
    EXPECT_FALSE(TRelationRepair(Ctx(), 130).Execute());
    TDataPage after(*image, 3);
    EXPECT_FALSE(after.Slot(0)->Empty());
    EXPECT_FALSE(after.Slot(1)->Empty());
    EXPECT_TRUE(after.Slot(2)->Empty());
    EXPECT_FALSE(after.Slot(3)->Empty());
    const auto second = TRecordHeader(std::span<const std::uint8_t>(after.Data() + after.Slot(1)->offset, 13), image->Ods());
    EXPECT_EQ(second.BackPage(), 0u);
    EXPECT_EQ(second.Flags() & kRecordDelta, 0);
    const auto fourth = TRecordHeader(std::span<const std::uint8_t>(after.Data() + after.Slot(3)->offset, 13), image->Ods());
    EXPECT_EQ(fourth.BackPage(), 4u);
    EXPECT_EQ(tc.Ui().CountDirectFix(msg::RecBadBackLink(1, 3, 7)), 1);
    EXPECT_EQ(tc.Ui().CountDirectFix(msg::BackLinkCut(1)), 1);
    EXPECT_EQ(tc.Ui().CountDirectFix(msg::WrongTransactionFixed(2)), 1);  // logged although the option hides diagnose lines
    EXPECT_TRUE(tc.Opts().hideWrongTr);
    EXPECT_EQ(tc.Ui().CountDirectFix("BACKVERSION link:0"), 0);
    // The link beyond the end is dropped from the pointer page; the page itself keeps its data page.
    const TDataPointerPage pointer(*image, 2);
    EXPECT_EQ(pointer.dataPages, (std::vector<std::uint32_t>{3, 0}));
    EXPECT_EQ(tc.Ui().CountDirectFix(msg::DataPageLinkOverEndFixing(2, 5000)), 1);
}

TEST_F(RepairPagesTest, TheTransactionLimitOfTheNarrowVersionsIsFoundAndMoved) {
    struct Case {
        OdsVersion ods;
        std::uint64_t next;
        bool limit;  // reached: found by the check and moved by the repair
    };
    const Case cases[] = {{ODS_FB_11_2, 2147483647, true}, {ODS_FB_11_2, 2147483646, true},
                          {ODS_FB_11_2, 2147483645, false}, {ODS_FB_12_0, 2147483647, false}, {ODS_IB_17_0, 2147483647, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(OdsMajor(c.ods)) + " " + std::to_string(c.next));
        test::TestContext local;
        TLogger localLog(local.Ui());
        const std::string path = local.Dir().Write("db.fdb", VolumeBuilder(kPageSize, c.ods, 4).Contents());
        auto open = [&] {
            OpenedVolumes opened = OpenVolumesInTurn(local.Ctx(), {path}, false, c.ods, VolumeAccess::ReadOnly);
            return std::make_unique<TLowestDBStructure>(local.Ctx(), std::move(opened.volumes));
        };
        {
            auto img = open();
            WriteGuard guard(*img, "test");
            THeaderPage header(*img, 0, img->Ods());
            header.SetNextTransactionNumber(c.next);
            header.SetOldestInteresting(c.next - 10);
            header.Save();
            guard.Commit();
        }
        auto img = open();
        TVizudizDBStructure m(*img);
        TProcHeaderCheck({*img, &m, localLog, local.Opts()}).Execute();
        EXPECT_EQ(local.Ui().CountDirectFix("ERROR: " + std::string(msg::kTransactionLimitReached)), c.limit ? 1 : 0);
        // The repair moves the numbers back from the limit it has reached or is about to reach.
        const bool moved = c.next >= 2147483646 && !HasWideTransactions(OdsMajor(c.ods));
        {
            WriteGuard guard(*img, "fix");
            EXPECT_FALSE(THeaderRecovery({*img, &m, localLog, local.Opts()}).Execute());
            EXPECT_EQ(guard.Commit().pagesChanged, moved ? 1u : 0u);
        }
        img.reset();
        img = open();
        const THeaderPage after(*img, 0, img->Ods());
        EXPECT_EQ(after.NextTransactionNumber(), moved ? 2147483644u : c.next);
        if (moved) {
            EXPECT_EQ(after.OldestInteresting(), 2147483643u);
            EXPECT_EQ(after.OldestActive(), 2147483643u);
            EXPECT_EQ(after.OldestSnapshot(), 2147483643u);
            EXPECT_EQ(local.Ui().CountDirectFix(msg::kTransactionLimitFixed), 1);
        }
    }
}

TEST_F(RepairPagesTest, TheHeaderCheckSaysWhichTestFailed) {
    VolumeBuilder v(kPageSize, ODS_FB_12_0, 4);
    v.Put32(0, 20, 7);  // RDB$PAGES elsewhere than page 3
    Open(v, ODS_FB_12_0);
    EXPECT_TRUE(TProcHeaderCheck(Ctx()).Execute());
    EXPECT_EQ(tc.Ui().CountDirectFix(msg::PagesRelationNotAt3(7)), 1);
    // Oldest and next transaction both 0: none of the five transaction lines, one line that says why.
    EXPECT_EQ(tc.Ui().CountDirectFix("Next transaction = "), 0);
    EXPECT_EQ(tc.Ui().CountDirectFix(msg::OldestNotBelowNext(0, 0)), 1);
}

// A lost header whose every field this program does not know (InterBase's) is not guessed at: nothing is
// written, the procedures after it do not run, and the log says why.
TEST_F(RepairPagesTest, ALostHeaderThatCanNotBeRebuiltHaltsTheRepair) {
    VolumeBuilder v(kPageSize, ODS_IB_17_0, 6);
    v.At(0)[0] = 0;  // no header page any more; page size and version are answered by the forced version
    v.DataPage(2, 130, 0);
    Open(v, ODS_IB_17_0);
    tc.Ui().questionAnswer = true;
    const test::Bytes before = test::ReadFileBytes(tc.Dir().File("db.fdb"));
    const FixResult result = RunFix(*image, *model, tc.Ui(), tc.Opts());
    EXPECT_EQ(result.pagesChanged, 0u);
    EXPECT_EQ(result.withErrors, result.procedures);
    EXPECT_EQ(tc.Ui().CountDirectFix(msg::HeaderNotRebuildable(msg::kWhyInterBaseHeader)), 1);
    EXPECT_EQ(tc.Ui().CountDirectFix(msg::RunHalted(msg::kPipRepairName)), 1);
    EXPECT_TRUE(test::ReadFileBytes(tc.Dir().File("db.fdb")) == before);
}

// RDB$PAGES that does not list its own pointer page is found through the header, as the engine finds it.
TEST_F(RepairPagesTest, ThePointerPageOfRdbPagesIsLookedForWhereTheHeaderSays) {
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole);
        test::TestContext local;
        TLogger localLog(local.Ui());
        VolumeBuilder v(kPageSize, ODS_FB_12_0, 5);
        v.Put32(0, 20, 3);
        if (whole) {
            v.SetType(3, kPagePointer);
            v.Put16(3, 26, 0);
        }
        auto img = test::OpenBuilt(local, v, ODS_FB_12_0);
        TVizudizDBStructure m(*img);
        EXPECT_EQ(TRDBPageChecking({*img, &m, localLog, local.Opts()}).Execute(), !whole);
        EXPECT_EQ(local.Ui().CountDirectFix(msg::PagesPointerPageLost(3)), whole ? 0 : 1);
    }
}

// Each slot the engine would trip on is found with its slot and kind, and nothing else is: a whole record,
// a whole blob, a fragment (judged with its record), a deleted stub.
TEST_F(RepairPagesTest, RecordFaultsAreFoundByTheirSlotAndKindAndNothingElse) {
    VolumeBuilder v(kPageSize, ODS_FB_12_0, 12);
    test::DataPageWriter page(v, 2, kPageSize, 130, 0);
    page.Add(test::Segment(0, {0x03, 'a', 'b', 'c'}));                      // 0: whole
    page.Add(test::Segment(0x4000, {0x03, 'a', 'b', 'c'}));                 // 1: a flag no engine writes
    page.Add(test::Segment(kRecordIncomplete, {0x02, 'd', 'e'}, 0, 0, 3, 5));  // 2: its next fragment is not there
    auto blob = [](std::uint8_t level, std::uint32_t lead, std::uint32_t maxSequence, const test::Bytes& pages) {
        test::Bytes r = test::BlobRecord({.level = level, .segments = 1, .total = 10, .lead = lead, .data = pages});
        EncodeLE<std::uint32_t>(r.data() + 4, maxSequence);
        return r;
    };
    const test::Bytes twoPages = {6, 0, 0, 0, 7, 0, 0, 0};
    page.Add(blob(1, 6, 1, twoPages));                                      // 3: whole, on pages 6 and 7
    const test::Bytes oneLost = {8, 0, 0, 0, 9, 0, 0, 0};
    page.Add(blob(1, 8, 1, oneLost));                                       // 4: its second page is blank
    page.Add(blob(3, 0, 0, {}));                                            // 5: a level no engine writes
    page.SetSlot(6, kPageSize - 10, 50);                                    // 6: runs off the page
    page.Add(test::Segment(0, {0x05, 'x'}));                                // 7: a literal run cut short
    page.Add(test::Segment(0, {0x04, 'w', 'x', 'y', 'z'}));                 // 8: four bytes where its format has three
    page.Add(test::Segment(kRecordFragment, {0x7F}));                       // 9: a fragment: its record judges it
    page.Add(test::Segment(kRecordDeleted, {}));                            // 10: a deleted stub
    v.DataPage(3, 130, 1);
    v.BlobPage(6, 6, 0, {1, 2, 3});
    v.BlobPage(7, 6, 1, {4, 5, 6});
    v.BlobPage(8, 8, 0, {7, 8, 9});
    Open(v, ODS_FB_12_0);

    TDataPage data(*image, 2);
    const auto kinds = [&](const FormatLength& lengths) {
        std::map<std::size_t, RecordFaultKind> found;
        for (const RecordFault& f : FindRecordFaults(*image, data, lengths)) found[f.slot] = f.kind;
        return found;
    };
    const std::map<std::size_t, RecordFaultKind> unjudgedByLength = {
        {1, RecordFaultKind::Flags}, {2, RecordFaultKind::Chain}, {4, RecordFaultKind::Blob},
        {5, RecordFaultKind::Blob},  {6, RecordFaultKind::SlotOffPage}, {7, RecordFaultKind::Chain}};
    EXPECT_EQ(kinds(nullptr), unjudgedByLength);
    auto byLength = unjudgedByLength;
    byLength[8] = RecordFaultKind::Length;
    EXPECT_EQ(kinds([](int, int) { return std::optional<std::size_t>(3); }), byLength);

    // The blob with a blank page: its own page is named to be freed with it, and the blank one apart.
    for (const RecordFault& f : FindRecordFaults(*image, data, nullptr)) {
        if (f.slot != 4) continue;
        EXPECT_EQ(f.blobPages, std::vector<std::uint32_t>{8});
        EXPECT_EQ(f.strayPage, 9u);
    }
    // Emptied, it is a blob of nothing that no longer trips anything.
    EmptyBlob(data, 4);
    EXPECT_EQ(data.Slot(4)->length, 28);
    const std::uint8_t* emptied = data.Data() + data.Slot(4)->offset;
    EXPECT_EQ(DecodeLE<std::uint16_t>(emptied + 10), kRecordBlob);
    EXPECT_EQ(emptied[12], 0);
    EXPECT_EQ(DecodeLE<std::uint32_t>(emptied + 20), 0u);
    EXPECT_EQ(kinds(nullptr).count(4), 0u);
}

}  // namespace
}  // namespace korvandel
