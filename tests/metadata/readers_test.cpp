// The relation reader's selection rules on hand-made pages, and the system-relation readers and lookups
// on engine-made and real databases.
#include <gtest/gtest.h>

#include "metadata/messages.h"
#include "metadata/relation_reader.h"
#include "metadata/system_readers.h"
#include "storage/lowest_db_structure.h"
#include "storage/messages.h"
#include "storage/slot_count.h"
#include "storage/volume_list.h"
#include "support/test_support.h"
#include "support/volume_builder.h"

namespace korvandel {
namespace {

using test::Bytes;
using test::DataPageWriter;
using test::Segment;
using test::VolumeBuilder;

// Opens the files read-only in the order given. An ods of 0 leaves the version to the files. The
// image takes the opened volumes over by move.
std::unique_ptr<TLowestDBStructure> OpenImage(test::TestContext& tc, const std::vector<std::string>& files,
                                              OdsVersion ods = 0) {
    OpenedVolumes opened = OpenVolumesInTurn(tc.Ctx(), files, false, ods, VolumeAccess::ReadOnly);
    return std::make_unique<TLowestDBStructure>(tc.Ctx(), std::move(opened.volumes));
}

// One page of relation 150 holds a segment for each record flag plus one broken line. Blob,
// fragment and skipped segments never appear in any selection. A flags value of 0 reads the same
// as kReadNormal.
TEST(RelationReader, FlagsChooseTheVersionsAndBlobsOrFragmentsNeverCome) {
    test::TestContext tc;
    VolumeBuilder volume(1024, ODS_FB_12_0, 4);
    // The page is numbered 1, matching the CannotReadRecord(1, 6, 150) message counted below.
    DataPageWriter page(volume, 1, 1024, 150, 0);
    page.Add(Segment(0, {0x02, 'n', '1'}));
    page.Add(Segment(kRecordDeleted, {0x02, 'd', '1'}));
    page.Add(Segment(kRecordOldVersion, {0x02, 'o', '1'}));
    page.Add(Segment(kRecordBlob, Bytes(20, 'b')));
    page.Add(Segment(kRecordFragment, {0x02, 'f', '1'}));
    page.Add(Segment(kRecordSkipped, {0x02, 's', '1'}));
    // Slot 6, after the six segments at slots 0 to 5, is given offset 3 and length 10, which lie
    // inside the page header. The record at that slot cannot be read and is logged on every pass.
    page.SetSlot(6, 3, 10);  // a line pointing into the page header
    page.Add(Segment(0, {0x02, 'n', '2'}));
    const std::string path = tc.Dir().Write("db", volume.Contents());
    auto image = OpenImage(tc, {path}, ODS_FB_12_0);
    TRelationRecordExtracter extracter(*image);
    TAbstractRecordConstructor plain(image->Ods(), &tc.Log());
    struct Case { int flags; std::string expected; };
    // Each data image holds two letters, so the text gathered from a read shows which segments
    // were returned and in what order.
    const Case cases[] = {{kReadNormal, "n1 n2 "}, {0, "n1 n2 "}, {kReadDeleted, "n1 d1 n2 "}, {kReadOldVersions, "n1 o1 n2 "},
                          {kReadNormal | kReadDeleted | kReadOldVersions, "n1 d1 o1 n2 "}};
    for (const auto& c : cases) {
        std::string got;
        for (const auto& r : extracter.ReadRelation(150, plain, c.flags)) {
            const auto b = r->DataImage().Bytes();
            got += std::string(b.begin(), b.end()) + " ";
        }
        EXPECT_EQ(got, c.expected) << c.flags;
    }
    // Five passes over the page give five messages: the bad slot is reported on each read and not
    // remembered between reads.
    EXPECT_EQ(tc.CountInLog(msg::CannotReadRecord(1, 6, 150)), 5);  // once per read above
    // Relation 151 owns no data pages. The read returns nothing and logs one warning.
    EXPECT_TRUE(extracter.ReadRelation(151, plain, kReadNormal).empty());
    EXPECT_EQ(tc.CountInLog("Warning> " + msg::RelationHasNoDataPages(151)), 1);
}

TEST(SystemReaders, LookupsOnAnEngineDatabase) {
    test::TestContext tc;
    auto image = OpenImage(tc, {test::EngineFixture("page8k.fdb")});
    TRDBRelationsHelper relations(*image);
    // Relation 128 has slot limit 480. An unknown id 999 gets an empty name but still the same
    // limit.
    const RelationInfo customer = relations.GetRelationInfo(128);
    EXPECT_EQ(customer.name, "CUSTOMER");
    EXPECT_EQ(customer.slotLimit, 480);
    const RelationInfo missing = relations.GetRelationInfo(999);
    EXPECT_EQ(missing.name, "");
    EXPECT_EQ(missing.slotLimit, 480);
    // With the override on, the limit comes from the option text. Only one answer is cached:
    // asking 129 again gives 77 after the option becomes "55", while asking 128 recomputes with 55
    // and replaces the cached answer.
    tc.Opts().manualSetMaxPageSlotCount = true;
    tc.Opts().manualMaxPageSlotCount = "77";
    EXPECT_EQ(relations.GetRelationInfo(129).slotLimit, 77);  // ORDERS, not cached before
    tc.Opts().manualMaxPageSlotCount = "55";
    EXPECT_EQ(relations.GetRelationInfo(129).slotLimit, 77);  // the one cached answer
    EXPECT_EQ(relations.GetRelationInfo(128).slotLimit, 55);  // another id replaces it
    tc.Opts().manualMaxPageSlotCount = "77";
    // MaxSlotCount reads the option as it stands now ("77"), not the cached relation answer.
    EXPECT_EQ(image->MaxSlotCount(), 77);
    EXPECT_TRUE(image->IsSlotCountOverridden());

    TRDBRelationListHolder names;
    for (std::size_t i = 0; i < relations.Count(); ++i) {
        names.Add(TRDBRelationLItem{static_cast<int>(relations.At(i).Int("RDB$RELATION_ID")), relations.At(i).Text("RDB$RELATION_NAME")});
    }
    // Adding an empty item leaves the count unchanged. FindByName matches exactly, so a lower-case
    // name or one with a trailing space finds nothing.
    names.Add(std::nullopt);
    EXPECT_EQ(names.Count(), relations.Count());
    ASSERT_NE(names.FindByName("ORDERS"), nullptr);
    EXPECT_EQ(names.FindByName("ORDERS")->relationId, 129);
    EXPECT_EQ(names.FindByName("orders"), nullptr);
    EXPECT_EQ(names.FindByName("ORDERS "), nullptr);

    const TRDBFieldsHelper fields(*image);
    const TRDBFieldsRecList domains = TRDBFieldsRecList::From(fields);
    const TRDBFields* relationName = domains.FindByName("RDB$RELATION_NAME");
    ASSERT_NE(relationName, nullptr);
    EXPECT_EQ(relationName->type, 14);  // CHAR
    EXPECT_EQ(relationName->length, 31);

    // Reading the page list registers relations in the census as it goes: the count rises and
    // includes CUSTOMER (128).
    const std::size_t before = image->Census().RelationCount();
    const RecordList pages = ReadPagesList(*image);
    EXPECT_GT(pages.size(), 40u);
    EXPECT_GT(image->Census().RelationCount(), before);
    bool customerRegistered = false;
    for (std::size_t i = 0; i < image->Census().RelationCount(); ++i) customerRegistered |= image->Census().RelationAt(i) == 128;
    EXPECT_TRUE(customerRegistered);

    const TRDBGeneratorsHelper generators(*image);
    bool orderNo = false;
    for (std::size_t i = 0; i < generators.Count(); ++i) orderNo |= generators.At(i).Text("RDB$GENERATOR_NAME") == "ORDER_NO";
    EXPECT_TRUE(orderNo);
}

TEST(SystemReaders, InterBaseBlobBlockingFactorIsTheSlotLimit) {
    if (!test::RealFixturesPresent()) GTEST_SKIP() << "no real fixture folder beside the repository";
    test::TestContext tc;
    auto image = OpenImage(tc, {test::RealFixture("rad104-ib15_0-EMPLOYEE.GDB")});
    TRDBRelationsHelper relations(*image);
    int employee = 0;
    std::int64_t factor = 0;
    for (std::size_t i = 0; i < relations.Count(); ++i) {
        if (relations.At(i).Text("RDB$RELATION_NAME") == "EMPLOYEE") {
            employee = static_cast<int>(relations.At(i).Int("RDB$RELATION_ID"));
            factor = relations.At(i).Int("RDB$BLOB_BLOCKING_FACTOR");
        }
    }
    ASSERT_GT(employee, 0);
    const RelationInfo info = relations.GetRelationInfo(employee);
    EXPECT_EQ(info.name, "EMPLOYEE");
    // The expected limit is the relation's RDB$BLOB_BLOCKING_FACTOR when it is positive, and
    // otherwise the image's MaxSlotCount.
    EXPECT_EQ(info.slotLimit, factor > 0 ? factor : image->MaxSlotCount());
}

TEST(SlotCountQuestion, AskedOnlyWhenTheOverrideIsInForce) {
    test::TestContext tc;
    // Without the override no question is asked and the answer is yes.
    EXPECT_TRUE(ConfirmManualSlotCount(tc.Ctx()));
    EXPECT_TRUE(tc.Ui().questions.empty());
    tc.Opts().manualSetMaxPageSlotCount = true;
    tc.Opts().manualMaxPageSlotCount = "250";
    tc.Ui().questionAnswer = false;
    EXPECT_FALSE(ConfirmManualSlotCount(tc.Ctx()));
    ASSERT_EQ(tc.Ui().questions.size(), 1u);
    EXPECT_EQ(tc.Ui().questions[0], msg::ManualSlotCountQuestion(250));
    // The question text carries the number from the option and a "\r\n" between its two sentences.
    EXPECT_NE(tc.Ui().questions[0].find("You've chosen that max slot count on database is 250\r\nAre you sure to use it?"),
              std::string::npos);
    tc.Ui().questionAnswer = true;
    EXPECT_TRUE(ConfirmManualSlotCount(tc.Ctx()));
}

}  // namespace
}  // namespace korvandel
