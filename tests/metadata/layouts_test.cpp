// The system-relation layouts are computed from the engine's layout rule; these tables pin what the rule
// must give, class by class, so that a change to a column list or to the rule cannot go unnoticed.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "metadata/system_layouts.h"
#include "metadata/system_record.h"
#include "storage/ods.h"

namespace korvandel {
namespace {

TEST(Layouts, EveryClassReadsTheEnginesRecordLength) {
    const std::map<std::string, int> lengths = {
        {"TRelationsRecordFBODS10_0", 436}, {"TRelationsRecordFBODS10_1", 436}, {"TRelationsRecordFBODS11_0", 440},
        {"TRelationsRecordFBODS11_1", 442}, {"TRelationsRecordFBODS11_2", 450}, {"TRelationsRecordFBODS12_0", 450},
        {"TRelationsRecordFBODS13_0", 1332}, {"TRelationsRecordIB75", 611},     {"TRelationsRecordIBXE", 616},
        {"TRelationFieldsRecordFBODS10_0", 402}, {"TRelationFieldsRecordFBODS11_0", 410},
        {"TRelationFieldsRecordFBODS11_2", 410}, {"TRelationFieldsRecordFBODS12_0", 444},
        {"TRelationFieldsRecordFBODS13_0", 2208}, {"TRelationFieldsRecordIB75", 654},
        {"TRelationFieldsRecordIB2009", 672},    {"TRelationFieldsRecordIBXE7", 674},
        {"TFieldsRecordFBODS10_0", 308}, {"TFieldsRecordFBODS11_0", 316}, {"TFieldsRecordFBODS11_2", 318},
        {"TFieldsRecordFBODS12_0", 380}, {"TFieldsRecordFBODS13_x", 1262}, {"TFieldsRecordIBODS08", 306},
        {"TFieldsRecordIBODS15", 380},
        {"TIndicesRecordFBODS10", 144}, {"TIndicesRecordIBODS8", 144}, {"TIndicesRecordIBODS15", 254},
        {"TIndexSegmentsRecordFBODS10IBODS80", 68}, {"TIndexSegmentsRecordFBODS11", 80},
        {"TIndexSegmentsRecordIBODS11", 140}, {"TIndexSegmentsRecordIBODS16", 148},
        {"TGeneratorsRecordFBODS10", 40}, {"TGeneratorsRecordFBODS11", 48}, {"TGeneratorsRecordFBODS13", 272},
        {"TGeneratorsRecordIBODSXE", 76},
        {"TDatabaseRecordFBODS10", 76}, {"TDatabaseRecordFBODS11", 80}, {"TDatabaseRecordFBODS12", 84},
        {"TDatabaseRecordFBODS13", 528}, {"TDatabaseRecordIBODS11", 148}, {"TDatabaseRecordIBODS15", 200},
        {"TRelationConstraintsRecordFB", 114}, {"TRelationConstraintsRecordIBXE", 222},
        {"TRefConstraintsRecordFB", 95}, {"TRefConstraintsRecordIBXE", 167},
        {"TPagesRecord", 18}, {"TFormatsRecord", 16},
    };
    // A class that LayoutByClass cannot find fails at once and names the class, before its length
    // is checked.
    for (const auto& [name, length] : lengths) {
        const SystemLayout* layout = LayoutByClass(name);
        ASSERT_NE(layout, nullptr) << name;
        EXPECT_EQ(layout->length, length) << name;
    }
}

// Each case pins one column's byte offset and width within its layout class. The offsets show how
// the rule places columns, such as RDB$RUNTIME at 356 for ODS 10.0 but 368 for ODS 11.2 in the
// same relation.
TEST(Layouts, ColumnOffsetsFollowTheRule) {
    struct Case { const char* layout; const char* column; int offset; int width; };
    const Case cases[] = {
        {"TRelationsRecordFBODS10_0", "RDB$EXTERNAL_FILE", 100, 253}, {"TRelationsRecordFBODS10_0", "RDB$RUNTIME", 356, 8},
        {"TRelationsRecordFBODS11_2", "RDB$RUNTIME", 368, 8},         {"TRelationsRecordFBODS13_0", "RDB$OWNER_NAME", 824, 252},
        {"TRelationsRecordFBODS13_0", "RDB$RELATION_TYPE", 1330, 2},  {"TRelationsRecordIB75", "RDB$SECURITY_CLASS", 105, 67},
        {"TRelationsRecordIBXE", "RDB$BLOB_BLOCKING_FACTOR", 614, 2},
        {"TRelationFieldsRecordFBODS10_0", "RDB$QUERY_HEADER", 292, 8}, {"TRelationFieldsRecordFBODS11_0", "RDB$QUERY_HEADER", 296, 8},
        {"TRelationFieldsRecordFBODS13_0", "RDB$IDENTITY_TYPE", 2206, 2}, {"TRelationFieldsRecordIB75", "RDB$EDIT_STRING", 340, 125},
        {"TFieldsRecordFBODS11_0", "RDB$QUERY_HEADER", 160, 8},        {"TFieldsRecordFBODS13_x", "RDB$VALIDATION_BLR", 512, 8},
        {"TFieldsRecordIBODS15", "RDB$VALIDATION_BLR", 140, 8},        {"TFieldsRecordFBODS12_0", "RDB$OWNER_NAME", 349, 31},
        {"TIndicesRecordIBODS15", "RDB$STATISTICS", 244, 8},           {"TIndicesRecordFBODS10", "RDB$STATISTICS", 136, 8},
        {"TIndexSegmentsRecordFBODS11", "RDB$STATISTICS", 72, 8},      {"TIndexSegmentsRecordIBODS16", "RDB$STATISTICS", 140, 8},
        {"TGeneratorsRecordFBODS13", "RDB$DESCRIPTION", 264, 8},       {"TDatabaseRecordFBODS13", "RDB$LINGER", 524, 4},
        {"TDatabaseRecordIBODS11", "RDB$CHARACTER_SET_NAME", 81, 67},  {"TDatabaseRecordIBODS15", "RDB$CHARACTER_SET_NAME", 81, 67},
        {"TRelationConstraintsRecordIBXE", "RDB$INDEX_NAME", 155, 67}, {"TRefConstraintsRecordFB", "RDB$DELETE_RULE", 84, 11},
        {"TPagesRecord", "RDB$PAGE_SEQUENCE", 12, 4},                  {"TFormatsRecord", "RDB$DESCRIPTOR", 8, 8},
        // Firebird ODS 13 names are 252 bytes in these relations too.
        {"TIndicesRecordFBODS13", "RDB$FOREIGN_KEY", 526, 252},        {"TIndexSegmentsRecordFBODS13", "RDB$FIELD_POSITION", 508, 2},
        {"TRelationConstraintsRecordFB13", "RDB$INDEX_NAME", 525, 252}, {"TRefConstraintsRecordFB13", "RDB$MATCH_OPTION", 508, 7},
    };
    for (const auto& c : cases) {
        const SystemLayout* layout = LayoutByClass(c.layout);
        ASSERT_NE(layout, nullptr) << c.layout;
        // Find returns null for a column the layout lacks, so a renamed or dropped column fails
        // here rather than at the offset check.
        const Column* column = layout->Find(c.column);
        ASSERT_NE(column, nullptr) << c.layout << " " << c.column;
        EXPECT_EQ(column->offset, c.offset) << c.layout << " " << c.column;
        EXPECT_EQ(column->width, c.width) << c.layout << " " << c.column;
    }
}

// SelectLayout maps a relation and a version to a layout class. Versions share classes: InterBase
// ODS 8.0 reads RDB$RELATIONS with the Firebird ODS 10.0 layout, and a version built with MakeOds
// that is not named in the list still gets a row.
TEST(Layouts, SelectionByVersionAndTheRowForAnyOther) {
    struct Case { int relation; OdsVersion ods; const char* layout; };
    const Case cases[] = {
        {kRdbRelations, ODS_FB_12_0, "TRelationsRecordFBODS12_0"},     {kRdbRelations, ODS_IB_15_0, "TRelationsRecordIBXE"},
        {kRdbRelations, ODS_IB_8_0, "TRelationsRecordFBODS10_0"},      {kRdbRelations, MakeOds(0x800C, 2), "TRelationsRecordFBODS11_2"},
        {kRdbFields, MakeOds(0x800C, 2), "TFieldsRecordFBODS13_x"},    {kRdbFields, ODS_IB_11_0, "TFieldsRecordIBODS15"},
        {kRdbRelationFields, ODS_IB_12_0, "TRelationFieldsRecordIB2009"}, {kRdbIndexSegments, ODS_10_1, "TIndexSegmentsRecordFBODS11"},
        {kRdbIndices, ODS_FB_13_1, "TIndicesRecordFBODS13"},           {kRdbIndices, ODS_FB_11_2, "TIndicesRecordFBODS10"},
        {kRdbRelationConstraints, ODS_FB_13_0, "TRelationConstraintsRecordFB13"},
        {kRdbDatabase, ODS_IB_13_1, "TDatabaseRecordIBODS11"},         {kRdbDatabase, 0, "TDatabaseRecordFBODS12"},
        {kRdbPages, ODS_IB_17_0, "TPagesRecord"},                      {kRdbFormats, ODS_10_0, "TFormatsRecord"},
    };
    for (const auto& c : cases) {
        const SystemLayout* layout = SelectLayout(c.relation, c.ods);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->className, c.layout) << c.relation << " " << OdsDisplayName(c.ods);
    }
    // Relation 128 is not a system relation known to SelectLayout, so it has no layout.
    EXPECT_EQ(SelectLayout(128, ODS_FB_12_0), nullptr);
    // Every known version must have a layout for every system relation id, so adding a version
    // without rows fails here.
    for (const auto& info : KnownOdsVersions()) {
        for (int id : SystemRelationIds()) EXPECT_NE(SelectLayout(id, info.version), nullptr) << id;
    }
}

// CharsToString strips leading and trailing spaces, zero bytes and tabs but keeps inner spaces, so
// the name bytes give "A B" and an area of only such bytes gives an empty string.
TEST(SystemRecordText, CharsToStringAndBack) {
    const std::uint8_t name[8] = {' ', 'A', ' ', 'B', 0, 0, ' ', 0};
    EXPECT_EQ(CharsToString(name, 8), "A B");
    const std::uint8_t blank[4] = {0, ' ', 0, '\t'};
    EXPECT_EQ(CharsToString(blank, 4), "");
    std::uint8_t area[5];
    // StringToChars copies no more than the area holds and returns the number of bytes copied.
    EXPECT_EQ(StringToChars("TOOLONG", area, 5), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(area), 5), "TOOLO");
    EXPECT_EQ(StringToChars("AB", area, 5), 2u);
    // Bytes past the copied text are zeroed: positions 2 and 4 still held "O" from "TOOLO" before
    // this call.
    EXPECT_EQ(area[2], 0);
    EXPECT_EQ(area[4], 0);
}

}  // namespace
}  // namespace korvandel

#include "storage/lowest_db_structure.h"
#include "storage/volume_list.h"
#include "storage/write_guard.h"
#include "support/test_support.h"
#include "support/volume_builder.h"

namespace korvandel {
namespace {

// An RDB$RELATIONS record of the InterBase 7.5 layout, laid out by hand.
test::Bytes Ib75Relation(const std::string& name, const std::string& externalFile, std::uint32_t viewSourceHigh) {
    // Only the fields that decide the relation type are filled in. The unsigned value at offset 16
    // is the viewSourceHigh argument, and the slots are read back expecting type 2 with an
    // external file, type 1 with a nonzero value and no file, and type 0 otherwise.
    const SystemLayout& l = *LayoutByClass("TRelationsRecordIB75");
    test::Bytes image(static_cast<std::size_t>(l.length), 0);
    EncodeLE<std::uint32_t>(image.data() + 16, viewSourceHigh);
    EncodeLE<std::int16_t>(image.data() + l.Find("RDB$RELATION_ID")->offset, 140);
    // The name is written into 67 bytes, the width that the check after the rewrite cuts the new
    // name to.
    StringToChars(name, image.data() + l.Find("RDB$RELATION_NAME")->offset, 67);
    const int ext = l.Find("RDB$EXTERNAL_FILE")->offset;
    // The external file is written as a two-byte length followed by up to 253 characters.
    EncodeLE<std::uint16_t>(image.data() + ext, static_cast<std::uint16_t>(externalFile.size()));
    StringToChars(externalFile, image.data() + ext + 2, 253);
    return image;
}

TEST(SystemRecords, InterBaseRelationTypeIsDerivedAndRecordsRewriteInPlace) {
    test::TestContext tc;
    test::VolumeBuilder volume(4096, ODS_IB_11_2, 3);
    test::DataPageWriter page(volume, 1, 4096, kRdbRelations, 0);
    // The image is split into literal runs of at most 100 bytes, each preceded by its length byte.
    // A 611-byte image becomes six runs of 100 and one of 11, 618 bytes in all.
    const auto stored = [](const test::Bytes& image) {
        test::Bytes s;  // literal runs only: what the engine could have written
        for (std::size_t i = 0; i < image.size(); i += 100) {
            const std::size_t n = std::min<std::size_t>(100, image.size() - i);
            s.push_back(static_cast<std::uint8_t>(n));
            s.insert(s.end(), image.begin() + static_cast<std::ptrdiff_t>(i), image.begin() + static_cast<std::ptrdiff_t>(i + n));
        }
        return s;
    };
    page.Add(test::Segment(0, stored(Ib75Relation("EXT_TABLE", "/data/ext.dat", 7))));
    page.Add(test::Segment(0, stored(Ib75Relation("A_VIEW", "", 7))));
    page.Add(test::Segment(0, stored(Ib75Relation("PLAIN", "", 0))));
    const std::string path = tc.Dir().Write("ib.gdb", volume.Contents());
    // Read-write access is needed because the test writes the page back.
    OpenedVolumes opened = OpenVolumesInTurn(tc.Ctx(), {path}, false, ODS_IB_11_2, VolumeAccess::ReadWrite);
    TLowestDBStructure image(tc.Ctx(), std::move(opened.volumes));
    TSystemRecordConstructor constructor(kRdbRelations, image.Ods(), &tc.Log());
    const TDataPage dataPage(image, 1);
    const int expectedTypes[] = {2, 1, 0};
    for (int slot = 0; slot < 3; ++slot) {
        auto record = ReadRecord(image, dataPage, slot, constructor, true);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(static_cast<TSystemRecord&>(*record).RelationType(), expectedTypes[slot]) << slot;
    }
    // Rename the plain relation and write it back: it reads again with the new name and nothing else changed.
    auto plain = ReadRecord(image, dataPage, 2, constructor, true);
    auto& relation = static_cast<TSystemRecord&>(*plain);
    // Find returns a pointer into the layout's columns, so its distance from columns.data() is the
    // column's index for MutableValue.
    const std::size_t nameColumn = static_cast<std::size_t>(relation.Layout().Find("RDB$RELATION_NAME") - relation.Layout().columns.data());
    relation.MutableValue(nameColumn).text = "RENAMED_TO_A_NAME_FAR_LONGER_THAN_SIXTY_SEVEN_BYTES_WHICH_IS_CUT_AT_THE_COLUMN_END";
    // Store puts the changed values back into the record's bytes. WriteToPage then places them on
    // a freshly read page, and Save runs under a WriteGuard that is committed before the page is
    // read again.
    relation.Store();
    TDataPage writable(image, 1);
    ASSERT_TRUE(relation.WriteToPage(writable));
    {
        WriteGuard guard(image, "test");
        writable.Save();
        guard.Commit();
    }
    const TDataPage again(image, 1);
    auto reread = ReadRecord(image, again, 2, constructor, true);
    auto& renamed = static_cast<TSystemRecord&>(*reread);
    // The name comes back cut to the column's 67 bytes, and the relation id stays 140.
    EXPECT_EQ(renamed.Text("RDB$RELATION_NAME"), std::string("RENAMED_TO_A_NAME_FAR_LONGER_THAN_SIXTY_SEVEN_BYTES_WHICH_IS_CUT_AT_THE_COLUMN_END").substr(0, 67));
    EXPECT_EQ(renamed.Int("RDB$RELATION_ID"), 140);
    // The rewritten record still has the layout's full length, so the longer name did not make it
    // grow.
    EXPECT_EQ(renamed.DataSize(), relation.Layout().length);
}

TEST(SystemRecords, FirebirdTwoHasNoRelationTypeColumn) {
    const SystemLayout& fb20 = *SelectLayout(kRdbRelations, ODS_FB_11_0);
    EXPECT_EQ(fb20.Find("RDB$RELATION_TYPE"), nullptr);
    EXPECT_FALSE(fb20.derivedRelationType);
    EXPECT_NE(SelectLayout(kRdbRelations, ODS_FB_11_1)->Find("RDB$RELATION_TYPE"), nullptr);
}

}  // namespace
}  // namespace korvandel
