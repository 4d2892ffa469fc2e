// Blob ids, blob records on data pages and small-blob pages, and blobs spread over blob pages, on pages
// built byte by byte.
#include <gtest/gtest.h>

#include "records/blob_reader.h"
#include "records/messages.h"
#include "storage/lowest_db_structure.h"
#include "storage/volume_list.h"
#include "support/test_support.h"
#include "support/volume_builder.h"

namespace korvandel {
namespace {

using test::BlobRecord;
using test::Bytes;
using test::DataPageWriter;
using test::Segments;
using test::VolumeBuilder;

constexpr std::uint16_t kRelation = 140;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string Text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

BlobId Id(std::uint16_t relation, std::uint64_t record) {
    Bytes raw(8, 0);
    EncodeLE<std::uint16_t>(raw.data(), relation);
    raw[3] = static_cast<std::uint8_t>(record >> 32);
    EncodeLE<std::uint32_t>(raw.data() + 4, static_cast<std::uint32_t>(record));
    return BlobId::FromBytes(raw);
}

TEST(BlobIdTest, RecordNumberHasFortyBits) {
    // Relation 140, reserved byte set, bits 32-39 in byte 3, low 32 bits after.
    const Bytes raw = {0x8C, 0x00, 0x7F, 0x01, 0x05, 0x00, 0x00, 0x80};
    const BlobId id = BlobId::FromBytes(raw);
    EXPECT_EQ(id.relationId, 140);
    EXPECT_EQ(id.recordNumber, (std::uint64_t{1} << 32) + 0x80000005u);
    EXPECT_EQ(id.Text(), "140:6442450949");
    EXPECT_FALSE(id.IsNull());
    EXPECT_TRUE(BlobId::FromBytes(Bytes(8, 0)).IsNull());
    EXPECT_TRUE(BlobId::FromBytes(Bytes{0xFF, 0xFF, 0, 0, 1, 0, 0, 0}).IsUnbound());
}

class BlobReaderTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kPageSize = 1024;
    test::TestContext tc;
    VolumeBuilder volume{kPageSize, ODS_FB_12_0, 12};
    std::unique_ptr<TLowestDBStructure> image;
    std::unique_ptr<TBlobIBXEExtractor> reader;
    int slots = 0;
    int errorsAtOpen = 0;

    void Open(OdsVersion ods = ODS_FB_12_0) {
        image = test::OpenBuilt(tc, volume, ods);
        slots = image->MaxSlotCount();
        reader = std::make_unique<TBlobIBXEExtractor>(*image, [](int) { return 0; });
        errorsAtOpen = tc.CountInLog("Error>");  // the census speaks of the mostly empty test file
    }
    int NewErrors() const { return tc.CountInLog("Error>") - errorsAtOpen; }
    // Reads the blob in slot of the data page with the given sequence.
    std::pair<bool, std::string> Read(std::uint32_t sequence, std::uint32_t slot) {
        std::vector<std::uint8_t> out;
        const bool ok = reader->ReadBlob(Id(kRelation, std::uint64_t{sequence} * slots + slot), out);
        return {ok, Text(out)};
    }
    void BlobPage(std::uint32_t page, std::uint32_t lead, std::uint32_t sequence, const Bytes& data, std::uint8_t flags = 0) {
        volume.BlobPage(page, lead, sequence, data, flags);
    }
};

TEST_F(BlobReaderTest, LevelZeroBlobsReadFromTheirRecordOnly) {
    DataPageWriter page(volume, 1, kPageSize, kRelation, 0);
    page.Add(BlobRecord({.segments = 2, .total = 5, .data = Segments({"abc", "de"})}));
    page.Add(BlobRecord({.stream = true, .total = 6, .data = Text("stream")}));
    page.Add(BlobRecord({.stream = true, .total = 0, .data = {}}));
    // A record of 10 data bytes claiming 50: the bytes after it on the page belong to the records above.
    page.Add(BlobRecord({.stream = true, .total = 50, .data = Text("0123456789")}));
    // The second segment claims 600 bytes and only 3 are there.
    Bytes cut = Segments({"first"});
    cut.insert(cut.end(), {0x58, 0x02, 'x', 'y', 'z'});
    page.Add(BlobRecord({.segments = 2, .total = 605, .data = cut}));
    // Padding after the level byte is not part of the level.
    page.Add(BlobRecord({.stream = true, .total = 3, .padding = 0xFF, .data = Text("pad")}));
    Open();

    EXPECT_EQ(Read(0, 0), std::make_pair(true, std::string("abcde")));
    EXPECT_EQ(reader->LastHeader().SegmentCount(), 2u);
    EXPECT_EQ(reader->CurrentRelation(), kRelation);
    EXPECT_EQ(Read(0, 1), std::make_pair(true, std::string("stream")));
    EXPECT_EQ(Read(0, 2), std::make_pair(true, std::string()));
    EXPECT_EQ(NewErrors(), 0) << tc.LogText();

    EXPECT_EQ(Read(0, 3), std::make_pair(true, std::string("0123456789")));
    EXPECT_EQ(tc.CountInLog("Can't read all requested data of level-0 streamed unsegmented blob 140:3 (Seq:0)  on page #1 at slot #3; Expected size: 50"), 1);
    EXPECT_EQ(Read(0, 4), std::make_pair(true, std::string("firstxyz")));
    EXPECT_EQ(tc.CountInLog(msg::BlobSegmentTooLong("140:4", 0, 1, 4, 1)), 1);
    EXPECT_EQ(Read(0, 5), std::make_pair(true, std::string("pad")));
}

TEST_F(BlobReaderTest, WhatIsNotABlobFailsWithItsReason) {
    DataPageWriter page(volume, 1, kPageSize, kRelation, 0);
    page.Add(test::Segment(0, Text("a plain record, not a blob")));
    page.Add(Bytes(20, 0x10));  // blob flag set, but shorter than a blob header
    Open();
    std::vector<std::uint8_t> out;

    EXPECT_FALSE(reader->ReadBlob(Id(0, 0), out));
    EXPECT_EQ(tc.CountInLog("Warning> " + msg::NullBlob()), 1);
    EXPECT_EQ(NewErrors(), 0) << tc.LogText();
    EXPECT_FALSE(reader->ReadBlob(BlobId::FromBytes(Bytes{0xFF, 0xFF, 0, 0, 1, 0, 0, 0}), out));
    EXPECT_EQ(tc.CountInLog(msg::BlobUnboundRelation("65535:1")), 1);

    EXPECT_FALSE(Read(0, 0).first);
    EXPECT_EQ(tc.CountInLog("Slot #0 on page #1 for blob 140:0 holds no blob record"), 1);
    EXPECT_FALSE(Read(0, 1).first);
    EXPECT_EQ(tc.CountInLog(msg::NoBlobHeader("140:1", 0, 1, 1)), 1);
    EXPECT_FALSE(Read(0, 9).first);
    EXPECT_EQ(tc.CountInLog(msg::NoBlobSlot(9, 1, "140:9", 0)), 1);
    EXPECT_FALSE(Read(4, 0).first);
    EXPECT_EQ(tc.CountInLog(msg::NoBlobRootPage(Id(kRelation, 4u * slots).Text(), 4, 0)), 1);
    EXPECT_FALSE(reader->ReadBlob(Id(141, 1), out));
    EXPECT_EQ(tc.CountInLog(msg::NoBlobDataPages("141:1")), 1);
    EXPECT_TRUE(out.empty());
}

TEST_F(BlobReaderTest, PageHoldingTailsOfLargeRecordsIsNeverTheFirstPage) {
    // Page 1 holds the tail of a large record: flagged 0x01, sequence 0, found first in page order.
    DataPageWriter orphan(volume, 1, kPageSize, kRelation, 0);
    orphan.Add(BlobRecord({.stream = true, .total = 5, .data = Text("wrong")}));
    volume.At(1)[1] = 0x01;
    DataPageWriter first(volume, 2, kPageSize, kRelation, 0);
    first.Add(BlobRecord({.stream = true, .total = 5, .data = Text("right")}));
    Open();
    EXPECT_EQ(Read(0, 0), std::make_pair(true, std::string("right")));
}

TEST_F(BlobReaderTest, BlobPagesAreFoundByLeadPageAndSequenceNotByThePageVector) {
    const std::uint32_t lead = 5;
    // The page vector is zeroed, as a damaged blob header would leave it; the pages are out of order.
    DataPageWriter page(volume, 1, kPageSize, kRelation, 0);
    page.Add(BlobRecord({.level = 1, .stream = true, .total = 9, .lead = lead, .data = Bytes(12, 0)}));
    page.Add(BlobRecord({.level = 1, .segments = 2, .total = 7, .lead = 9, .data = Bytes(8, 0)}));
    page.Add(BlobRecord({.level = 2, .stream = true, .total = 3, .lead = 11, .padding = 0xAA, .data = Bytes(4, 0)}));
    BlobPage(7, lead, 2, Text("ghi"));
    BlobPage(5, lead, 0, Text("abc"));
    BlobPage(6, lead, 1, Text("def"));
    BlobPage(4, lead, 1, Text("pointers"), 0x01);  // a pointer page of a level-2 blob: no data
    // A segmented blob whose segments cross from one page to the next.
    Bytes segs = Segments({"seg", "ment"});
    BlobPage(9, 9, 0, Bytes(segs.begin(), segs.begin() + 4));
    BlobPage(10, 9, 1, Bytes(segs.begin() + 4, segs.end()));
    // Length beyond what a page can hold.
    BlobPage(11, 11, 0, Text("xyz"));
    volume.Put16(11, 24, 2000);
    Open();

    EXPECT_EQ(Read(0, 0), std::make_pair(true, std::string("abcdefghi")));
    EXPECT_EQ(Read(0, 1), std::make_pair(true, std::string("segment")));
    const auto big = Read(0, 2);
    EXPECT_TRUE(big.first);
    EXPECT_EQ(big.second.size(), kPageSize - 28);
    EXPECT_EQ(big.second.substr(0, 3), "xyz");
    EXPECT_EQ(tc.CountInLog(msg::BlobPageTooLong("140:2", 11, 2000)), 1);
}

TEST_F(BlobReaderTest, AMissingBlobPageMakesTheBlobUnreadable) {
    DataPageWriter page(volume, 1, kPageSize, kRelation, 0);
    page.Add(BlobRecord({.level = 1, .stream = true, .total = 9, .lead = 5, .data = {}}));
    BlobPage(5, 5, 0, Text("abc"));
    BlobPage(7, 5, 2, Text("ghi"));
    Open();
    // What is there is kept, but the blob is not whole: it must not pass for its content.
    EXPECT_EQ(Read(0, 0), std::make_pair(false, std::string("abcghi")));
    EXPECT_EQ(tc.CountInLog(msg::BlobPageMissing(Id(kRelation, 0).Text(), 5, 1)), 1);
}

TEST_F(BlobReaderTest, InterBaseXeReadsBlobsFromSmallBlobPages) {
    VolumeBuilder ib(kPageSize, ODS_IB_15_0, 6);
    // A small-blob page: sequence 0 of relation 140 with two slots.
    ib.SetType(2, kPageSmallBlobs);
    ib.Put32(2, 16, 0);
    ib.Put16(2, 20, kRelation);
    ib.Put16(2, 22, 2);
    const Bytes record = BlobRecord({.stream = true, .total = 4, .data = Text("blob")});
    std::copy(record.begin(), record.end(), ib.At(2) + 600);
    ib.Put16(2, 24, 0);
    ib.Put16(2, 26, 0);
    ib.Put16(2, 28, 600);
    ib.Put16(2, 30, static_cast<std::uint16_t>(record.size()));
    volume = ib;
    Open(ODS_IB_15_0);
    EXPECT_EQ(Read(0, 1), std::make_pair(true, std::string("blob")));
    EXPECT_FALSE(Read(0, 0).first);
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(reader->ReadBlob(Id(141, 1), out));
    EXPECT_EQ(tc.CountInLog(msg::NoSmallBlobPages("141:1")), 1);
    EXPECT_FALSE(Read(3, 0).first);
    EXPECT_EQ(tc.CountInLog("Can't find Type12-page for blob 140:" + std::to_string(3 * slots) + " (Seq:3; slot:0)"), 1);
}

}  // namespace
}  // namespace korvandel
