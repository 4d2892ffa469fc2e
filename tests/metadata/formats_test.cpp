// RDB$FORMATS read into formats: from pages built byte by byte, where every failure of a descriptor blob
// can be placed, and from the engine's own database, whose formats are known from the script that made it.
#include <gtest/gtest.h>

#include "metadata/formats_helper.h"
#include "records/compression.h"
#include "records/data_record.h"
#include "records/messages.h"
#include "storage/volume_list.h"
#include "support/test_support.h"
#include "support/volume_builder.h"

namespace korvandel {
namespace {

using test::Bytes;
using test::DataPageWriter;
using test::Segment;
using test::VolumeBuilder;

// Each hand-built record image is run through the record compression before it goes on a page, so
// the reader decompresses it as it would a stored record.
Bytes Stored(const Bytes& image) { return CompressRecordData(image); }

// An RDB$FORMATS record: null flags, relation id, format number, descriptor blob id.
Bytes FormatRecord(std::uint16_t relation, std::uint16_t format, std::uint32_t blobRecord) {
    // Bytes 0 to 3 stay zero, so no field is flagged null. The blob id at 8 to 15 names the
    // relation that holds the blob, here RDB$FORMATS itself, and the record within it. The log
    // messages later show such an id as "8:5".
    Bytes image(16, 0);
    EncodeLE<std::uint16_t>(image.data() + 4, relation);
    EncodeLE<std::uint16_t>(image.data() + 6, format);
    EncodeLE<std::uint16_t>(image.data() + 8, kRdbFormats);
    EncodeLE<std::uint32_t>(image.data() + 12, blobRecord);
    return Segment(0, Stored(image));
}

// A level-0 stream blob record holding data.
Bytes StreamBlob(const Bytes& data) {
    // Blob records are added to the page raw, without Segment or compression, so the reader does
    // not count them as format records. The data length goes at offset 20, and the data follows
    // the 28-byte header.
    Bytes r(28, 0);
    EncodeLE<std::uint16_t>(r.data() + 10, 0x30);
    EncodeLE<std::uint32_t>(r.data() + 20, static_cast<std::uint32_t>(data.size()));
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

// A descriptor blob of the count-prefixed 12-byte form.
Bytes Descriptors(const std::vector<std::array<int, 4>>& fields) {  // type, scale, length, offset
    // The two-byte count is followed by one 12-byte entry per field. Two fields make a 26-byte
    // blob. Bytes 4 to 7 of each entry stay zero.
    Bytes blob(2, 0);
    EncodeLE<std::uint16_t>(blob.data(), static_cast<std::uint16_t>(fields.size()));
    for (const auto& f : fields) {
        Bytes d(12, 0);
        d[0] = static_cast<std::uint8_t>(f[0]);
        // A negative scale goes through int8_t so that -2 is stored as the byte 0xFE and is read
        // back as -2.
        d[1] = static_cast<std::uint8_t>(static_cast<std::int8_t>(f[1]));
        EncodeLE<std::uint16_t>(d.data() + 2, static_cast<std::uint16_t>(f[2]));
        EncodeLE<std::uint32_t>(d.data() + 8, static_cast<std::uint32_t>(f[3]));
        blob.insert(blob.end(), d.begin(), d.end());
    }
    return blob;
}

// Records are added to the volume first, and Open is called after that, because it builds the
// database image from the volume as it stands at that moment.
class FormatsPagesTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kPageSize = 4096;
    test::TestContext tc;
    VolumeBuilder volume{kPageSize, ODS_FB_12_0, 4};
    std::unique_ptr<TLowestDBStructure> image;

    void Open() { image = test::OpenBuilt(tc, volume, ODS_FB_12_0); }
};

// Slots alternate between format records and the blobs they name: each record's last argument is
// the slot number of its descriptor blob. Relation 140 gets two good formats, 141 points at an
// empty blob, 142 points at slot 40 where nothing is stored, and 143 claims far more descriptors
// than its blob holds.
TEST_F(FormatsPagesTest, EveryDescriptorBlobFailureIsLoggedAndSkipped) {
    DataPageWriter formats(volume, 1, kPageSize, kRdbFormats, 0);
    formats.Add(FormatRecord(140, 1, 1));                                        // slot 0
    formats.Add(StreamBlob(Descriptors({{9, 0, 4, 4}, {3, 0, 7, 8}})));          // slot 1
    formats.Add(FormatRecord(140, 2, 3));                                        // slot 2
    formats.Add(StreamBlob(Descriptors({{9, 0, 4, 4}, {0, 0, 0, 0}, {16, 0, 8, 8}})));  // slot 3
    formats.Add(FormatRecord(141, 1, 5));                                        // slot 4
    formats.Add(StreamBlob(Bytes{}));                                            // slot 5: count 0
    formats.Add(FormatRecord(142, 1, 40));                                       // slot 6: no blob there
    Bytes huge = Descriptors({{8, -2, 2, 4}, {8, 0, 2, 6}, {8, 0, 2, 8}});
    // The count is overwritten with 60000 while only three 12-byte entries follow (38 bytes in
    // all), so the reader must cut the count to what the blob actually holds.
    EncodeLE<std::uint16_t>(huge.data(), 60000);
    formats.Add(FormatRecord(143, 7, 8));                                        // slot 7
    formats.Add(StreamBlob(huge));                                               // slot 8
    Open();

    TRDBRelationsHelper relations(*image);
    // The blob extractor asks for each relation's slot limit through the relations helper when it
    // looks up a blob record.
    TBlobIBXEExtractor blobs(*image, [&](int id) { return relations.GetRelationInfo(id).slotLimit; });
    TSystemRelationReader records(*image, kRdbFormats);
    // Five records sit in slots 0, 2, 4, 6 and 7; the four blobs in slots 1, 3, 5 and 8 are not
    // counted.
    ASSERT_EQ(records.Count(), 5u);  // the blobs are no records
    TRDBFormatsHelper helper(*image, blobs, records.Records());
    // Three formats are kept: 140/1, 140/2 and 143/7. The format of 141, whose blob is empty, and
    // the format of 142, whose blob is missing, are each logged once and dropped.
    ASSERT_EQ(helper.Formats().size(), 3u);
    EXPECT_EQ(tc.CountInLog(msg::FormatCountZero(141, "8:5")), 1);
    EXPECT_EQ(tc.CountInLog(msg::FormatBlobMissing(142, "8:40")), 1);

    // Latest returns the highest format number of a relation, here 2. Find returns null for a
    // format number that was never stored.
    const TRDBFormat* latest = helper.Latest(140);
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->FormatNumber(), 2);
    EXPECT_EQ(latest->DescriptorCount(), 3u);
    EXPECT_EQ(latest->Descriptor(2).DataType(), 16);
    EXPECT_EQ(helper.Find(140, 1)->DescriptorCount(), 2u);
    EXPECT_EQ(helper.Find(140, 3), nullptr);
    // FormatCount returns text. Relation 141 gives "0" because its only format was dropped.
    EXPECT_EQ(helper.FormatCount(140), "2");
    EXPECT_EQ(helper.FormatCount(141), "0");
    // A count far beyond the blob is cut to the descriptors it holds.
    EXPECT_EQ(helper.Find(143, 7)->DescriptorCount(), 3u);

    // The trim setting: only the first N descriptors.
    tc.Opts().trimRDBDescFC = true;
    // The options are set before the second helper is built, because they take effect while it
    // reads the formats. Format 140/2 holds three descriptors, so it is cut to two and logged with
    // both numbers.
    tc.Opts().trimRDBDescFCLimit = 2;
    // The fourth argument limits reading to relation 140, so format 143/7 is left out.
    TRDBFormatsHelper trimmed(*image, blobs, records.Records(), 140);
    ASSERT_EQ(trimmed.Formats().size(), 2u);
    EXPECT_EQ(trimmed.Latest(140)->DescriptorCount(), 2u);
    EXPECT_EQ(tc.CountInLog(msg::FormatTrimmed(140, "8:3", 3, 2)), 1);
    EXPECT_EQ(trimmed.Latest(143), nullptr);  // filtered out
}

TEST_F(FormatsPagesTest, BlobFieldsReadTheirBlobsAndALostBlobIsNull) {
    DataPageWriter formats(volume, 1, kPageSize, kRdbFormats, 0);
    formats.Add(FormatRecord(140, 1, 1));
    // The format has two fields: a four-byte value at offset 4 and an eight-byte field at offset 8
    // that is decoded as a blob field.
    formats.Add(StreamBlob(Descriptors({{9, 0, 4, 4}, {17, 0, 8, 8}})));
    DataPageWriter data(volume, 2, kPageSize, 140, 0);
    // A data record has the same 16-byte shape as a format record: an int32 at offset 4 and, at
    // offset 8, a blob id naming relation 140 and a slot.
    const auto record = [](std::int32_t value, std::uint32_t blobRecord) {
        Bytes image(16, 0);
        EncodeLE<std::int32_t>(image.data() + 4, value);
        EncodeLE<std::uint16_t>(image.data() + 8, 140);
        EncodeLE<std::uint32_t>(image.data() + 12, blobRecord);
        return Segment(0, Stored(image));
    };
    data.Add(record(1, 1));                         // slot 0
    data.Add(StreamBlob(Bytes{'h', 'e', 'l', 'l', 'o'}));  // slot 1
    data.Add(record(2, 9));                         // slot 2: slot 9 does not exist
    Open();

    TRDBRelationsHelper relations(*image);
    TBlobIBXEExtractor blobs(*image, [&](int id) { return relations.GetRelationInfo(id).slotLimit; });
    TSystemRelationReader records(*image, kRdbFormats);
    TRDBFormatsHelper helper(*image, blobs, records.Records(), 140);
    // blobFolder is where FieldText with true saves a blob's content.
    FieldDecoding decoding = FieldDecoding::For(*image, &blobs);
    decoding.blobFolder = tc.Dir().Path().string();
    TDataRecordConstructor constructor(image->Ods(), decoding);
    // Only the records in slots 0 and 2 come back. The blob in slot 1 is not a record.
    RecordList list = TRelationRecordExtracter(*image).ReadRelation(140, constructor, kReadNormal);
    ASSERT_EQ(list.size(), 2u);
    auto& first = static_cast<TDataRecord&>(*list[0]);
    // SetFormat and DecodeAndUpgrade must both succeed before any field is read. FieldText counts
    // fields from 1 while Field counts them from 0, so FieldText(2) and Field(1) are the same blob
    // field.
    ASSERT_TRUE(first.SetFormat(140, helper, 0, helper.Latest(140)) && first.DecodeAndUpgrade());
    EXPECT_EQ(first.FieldText(1, false), "1");
    EXPECT_EQ(first.FieldText(2, false), msg::kBlobPlaceholder);
    const auto& blob = static_cast<const TBLOBDataField&>(first.Field(1));
    EXPECT_EQ(std::string(blob.Content().begin(), blob.Content().end()), "hello");
    // Saving writes the content to BLOB140-0-1.BLOB in the folder and returns a message naming
    // that file.
    const std::string saved = first.FieldText(2, true);
    const std::string file = (tc.Dir().Path() / "BLOB140-0-1.BLOB").string();
    EXPECT_EQ(saved, msg::BlobSaved(file));
    EXPECT_EQ(test::ReadFileText(file), "hello");

    // The second record's blob id points at slot 9, which does not exist. The field reads as NULL,
    // it is counted as a failed field, and both a warning and a missing-slot message are logged.
    auto& second = static_cast<TDataRecord&>(*list[1]);
    ASSERT_TRUE(second.SetFormat(140, helper, 0, helper.Latest(140)) && second.DecodeAndUpgrade());
    EXPECT_EQ(second.FieldText(1, true), "2");
    EXPECT_TRUE(second.IsFieldNull(2));
    EXPECT_EQ(second.FieldText(2, false), "NULL");
    EXPECT_EQ(second.FailedFieldCount(), 1);
    EXPECT_EQ(tc.CountInLog("Warning> " + msg::BlobDataMissing(9, 140)), 1);
    EXPECT_EQ(tc.CountInLog(msg::NoBlobSlot(9, 2, "140:9", 0)), 1);

    // Without a folder the text says why nothing was saved.
    decoding.blobFolder.clear();
    // With the folder cleared, saving fails and the text starts with "Error saving blob: ".
    EXPECT_EQ(first.FieldText(2, true).rfind("Error saving blob: ", 0), 0u);
}

TEST(EngineFormats, FormatsOfAnAlteredTableAsTheEngineWroteThem) {
    test::TestContext tc;
    OpenedVolumes opened = OpenVolumesInTurn(tc.Ctx(), {test::EngineFixture("types.fdb")}, false, 0, VolumeAccess::ReadOnly);
    ASSERT_EQ(opened.volumes.size(), 1u);
    TLowestDBStructure image(tc.Ctx(), std::move(opened.volumes));
    TRDBRelationsHelper relations(image);
    TBlobIBXEExtractor blobs(image, [&](int id) { return relations.GetRelationInfo(id).slotLimit; });
    TSystemRelationReader records(image, kRdbFormats);
    TRDBFormatsHelper helper(image, blobs, records.Records());
    // -1 marks a relation that was not found. The ASSERT_GT and ASSERT_TRUE checks below stop the
    // test if either relation is missing.
    int evolving = -1, allTypes = -1;
    for (std::size_t i = 0; i < relations.Count(); ++i) {
        if (relations.At(i).Text("RDB$RELATION_NAME") == "EVOLVING") evolving = static_cast<int>(relations.At(i).Int("RDB$RELATION_ID"));
        if (relations.At(i).Text("RDB$RELATION_NAME") == "ALL_TYPES") allTypes = static_cast<int>(relations.At(i).Int("RDB$RELATION_ID"));
    }
    ASSERT_GT(evolving, 0);
    // EVOLVING: created with 5 columns, 3 added, one dropped, three retyped.
    EXPECT_EQ(helper.FormatCount(evolving), "4");
    const TRDBFormat* latest = helper.Latest(evolving);
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->FormatNumber(), 4);
    ASSERT_EQ(latest->DescriptorCount(), 8u);
    EXPECT_EQ(latest->Descriptor(3).DataType(), kDtypeDeleted);  // C, dropped in format 3
    EXPECT_EQ(latest->Descriptor(1).DataType(), kDtypeInt64);    // A, INTEGER retyped to BIGINT
    // Eight descriptors less the one of type kDtypeDeleted leave seven actual fields.
    EXPECT_EQ(latest->ActualFieldCount(image.Ods()), 7);
    EXPECT_EQ(helper.Find(evolving, 1)->DescriptorCount(), 5u);
    EXPECT_EQ(helper.Find(evolving, 1)->Descriptor(1).DataType(), kDtypeLong);
    // Format 2 already has 8 descriptors: the 5 original columns plus the 3 added.
    EXPECT_EQ(helper.Find(evolving, 2)->DescriptorCount(), 8u);
    // ALL_TYPES: one format of 23 columns, every one a type decoded here.
    ASSERT_TRUE(helper.Latest(allTypes));
    EXPECT_EQ(helper.Latest(allTypes)->DescriptorCount(), 23u);
    EXPECT_EQ(helper.Latest(allTypes)->ActualFieldCount(image.Ods()), 23);
    // No message containing "Can't" may appear in the log, so no format or blob of this database
    // failed to read.
    EXPECT_EQ(tc.CountInLog("Can't"), 0) << tc.LogText();
}

}  // namespace
}  // namespace korvandel
