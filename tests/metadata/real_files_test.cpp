// The real files of other engine versions: their system relations must decode to the relation names the
// files are known to hold, and every record of a relation written under one format must expand to the
// same length (images are fixed-size per format), which catches any slip in assembly or expansion.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "metadata/header_detection.h"
#include "metadata/relation_reader.h"
#include "metadata/system_readers.h"
#include "storage/byte_reader.h"
#include "metadata/system_record.h"
#include "storage/lowest_db_structure.h"
#include "storage/ods.h"
#include "storage/volume_list.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

struct RealFile {
    const char* file;
    OdsVersion forced;  // 0: the file's own version
    std::vector<std::string> relations;
    // Really damaged: the pages of its system relations are among the destroyed ones, so only what
    // survived is asked for.
    bool damaged = false;
};

const std::vector<RealFile>& Files() {
    static const std::vector<RealFile> kFiles = {
        {"bold-ods10_1-ORGCHART.GDB", 0, {"BOLD_OBJECT", "EMPLOYMENT", "DEPARTMENT"}},
        {"fbjira-ods8_0-CORE-2908-TEST.GDB", 0, {"DEPO_MAN", "PAPERS_HOLD"}},
        {"fbjira-ods10_0-CORE-4732-GOODS.fdb", 0, {"INVENTORY_AZS", "CARD_CLI"}},
        {"fbjira-ods10_1-CORE-3235-corrupted26-12.gdb", 0, {"TEST_CMR", "LOGGER", "VOLUME_DESC"}, true},
        {"fbjira-ods9_1-CORE-1472-events.gdb", ODS_10_0, {}},
        {"fdbdrv-ods11_0-fbtest20.fdb", 0, {"COUNTRY", "EMPLOYEE", "SALES"}},
        {"fdbdrv-ods11_1-fbtest21.fdb", 0, {"COUNTRY", "EMPLOYEE", "SALES"}},
        {"fdbdrv-ods11_2-fbtest25.fdb", 0, {"COUNTRY", "EMPLOYEE", "SALES"}},
        {"py3drv-ods12_0-fbtest30.fdb", 0, {"AR", "COUNTRY", "CUSTOMER", "DEPARTMENT", "EMPLOYEE", "EMPLOYEE_PROJECT", "JOB",
                                            "PROJECT", "PROJ_DEPT_BUDGET", "SALARY_HISTORY", "SALES", "T", "T2", "T3", "T4", "T5"}},
        {"fbjira-ods12_0-CORE-5505-C5501-page183-corrupted.FDB", 0, {"TEST"}},
        {"fbjira-ods12_2-DNET-816-test.fdb", ODS_FB_12_0, {"IDENTITY_USER", "IDENTITY_ROLE"}},
        {"py3drv-ods13_0-fbtest40.fdb", 0, {"COUNTRY", "EMPLOYEE", "SALES"}},
        {"fbjira-ods13_0-CORE-6528-broken.fdb", 0, {"COUNTRY", "EMPLOYEE", "SALES"}},
        {"py3drv-ods13_1-fbtest50.fdb", 0, {"COUNTRY", "EMPLOYEE", "SALES"}},
        {"skyline-ib11_2-EVENTS.GDB", 0, {}},
        {"skyline-ib13_2-EMPLOYEE.GDB", ODS_IB_13_1, {"COUNTRY", "EMPLOYEE", "SALES"}},
        {"rad104-ib15_0-EMPLOYEE.GDB", 0, {"COUNTRY", "EMPLOYEE", "SALES"}},
        {"rad104-ib16_0-MEETINGORGANIZER.GDB", 0, {}},
        {"rad13-ib16_1-EMPLOYEE.GDB", ODS_IB_16_0, {"COUNTRY", "EMPLOYEE", "SALES"}},
        {"fieldlogger-ib17_0-EMBEDDEDIBLITE.IB", 0, {"LOG_ENTRIES", "PROJECTS"}},
        {"rizzato-ib19_0-employee.gdb", ODS_IB_18_0, {"COUNTRY", "EMPLOYEE", "SALES"}},
    };
    return kFiles;
}

TEST(RealFileMetadata, RelationNamesAndFixedLengthImages) {
    if (!test::RealFixturesPresent()) GTEST_SKIP() << "no real fixture folder beside the repository";
    for (const auto& f : Files()) {
        SCOPED_TRACE(f.file);
        test::TestContext tc;
        OpenedVolumes opened = OpenVolumesInTurn(tc.Ctx(), {test::RealFixture(f.file)}, false, f.forced, VolumeAccess::ReadOnly);
        ASSERT_EQ(opened.volumes.size(), 1u);
        TLowestDBStructure image(tc.Ctx(), std::move(opened.volumes));
        TRelationRecordExtracter extracter(image);
        TSystemRecordConstructor relations(kRdbRelations, image.Ods(), &tc.Log());
        std::set<std::string> names;
        std::map<std::string, int> ids;
        for (const auto& r : extracter.ReadRelation(kRdbRelations, relations, kReadNormal)) {
            const auto& record = static_cast<const TSystemRecord&>(*r);
            names.insert(record.Text("RDB$RELATION_NAME"));
            ids[record.Text("RDB$RELATION_NAME")] = static_cast<int>(record.Int("RDB$RELATION_ID"));
        }
        for (const auto& expected : f.relations) EXPECT_TRUE(names.count(expected)) << expected;
        if (f.damaged) {
            EXPECT_GT(names.size(), 30u);
            continue;
        }
        EXPECT_TRUE(names.count("RDB$RELATIONS"));
        EXPECT_TRUE(names.count("RDB$FIELDS"));
        EXPECT_EQ(ids["RDB$RELATIONS"], kRdbRelations);
        // Index names of every width decode: the first system index always belongs to RDB$RELATIONS.
        TSystemRecordConstructor indices(kRdbIndices, image.Ods(), &tc.Log());
        bool firstIndex = false;
        for (const auto& r : extracter.ReadRelation(kRdbIndices, indices, kReadNormal)) {
            const auto& record = static_cast<const TSystemRecord&>(*r);
            firstIndex |= record.Text("RDB$INDEX_NAME") == "RDB$INDEX_0" && record.Text("RDB$RELATION_NAME") == "RDB$RELATIONS";
        }
        EXPECT_TRUE(firstIndex);

        // Every record of one format expands to one length.
        TAbstractRecordConstructor plain(image.Ods(), &tc.Log());
        for (std::size_t i = 0; i < image.DataPageLists().Count(); ++i) {
            const TRelDataPages* rel = image.DataPageLists().ByIndex(i);
            std::map<int, std::set<int>> lengths;
            for (const auto& r : extracter.ReadRelation(rel->relationId, plain, kReadNormal)) {
                lengths[r->Header()->FormatNumber()].insert(r->DataSize());
            }
            for (const auto& [format, sizes] : lengths) {
                EXPECT_EQ(sizes.size(), 1u) << "relation " << rel->relationId << " format " << format << ": "
                                            << *sizes.begin() << ".." << *sizes.rbegin();
            }
        }
    }
}

// A real wreck whose header gives a page size of 1024 and ODS 10.1 while an engine of the ODS 11.1 generation
// wrote its 4096-byte pages: the pages' spacing gives the size, the records' own length the layouts, and
// then every relation that owns data pages has its name, each name its own id.
TEST(RealFileMetadata, AHeaderThatContradictsThePagesIsOverruledByThem) {
    if (!test::RealFixturesPresent()) GTEST_SKIP() << "no real fixture folder beside the repository";
    const std::string file = test::RealFixture("fbjira-ods10_1-CORE-3235-corrupted26-12.gdb");
    const test::Bytes bytes = test::ReadFileBytes(file);
    ASSERT_EQ(DecodeLE<std::uint16_t>(bytes.data() + 16), 1024);
    test::TestContext tc;
    FileHeaderDetector detector;
    tc.Ctx().detector = &detector;
    OpenedVolumes opened = OpenVolumesInTurn(tc.Ctx(), {file}, false, 0, VolumeAccess::ReadOnly);
    ASSERT_EQ(opened.volumes.size(), 1u);
    TLowestDBStructure image(tc.Ctx(), std::move(opened.volumes));
    EXPECT_EQ(image.PageSize(), 4096u);
    EXPECT_EQ(image.Ods(), ODS_10_1);
    EXPECT_EQ(tc.CountInLog("The header page gives page size 1024, but the file's pages are 4096 bytes apart"), 1);
    // Every data page of a relation begins a page of the file at that size.
    EXPECT_EQ(image.UnrecognizedPages(), 0);

    TRDBRelationsHelper relations(image);
    EXPECT_EQ(relations.At(0).Layout().className, "TRelationsRecordFBODS11_1");
    EXPECT_EQ(tc.CountInLog("RDB$RELATIONS: of "), 1);
    std::map<int, std::string> names;
    for (std::size_t i = 0; i < relations.Count(); ++i) {
        const TSystemRecord& r = relations.At(i);
        // Each record is exactly as long as the layout reads it.
        EXPECT_EQ(r.DataSize(), r.Layout().length) << r.Text("RDB$RELATION_NAME");
        const auto [at, added] = names.emplace(static_cast<int>(r.Int("RDB$RELATION_ID")), r.Text("RDB$RELATION_NAME"));
        EXPECT_TRUE(added) << "relation id " << at->first << " twice: " << at->second << ", " << r.Text("RDB$RELATION_NAME");
    }
    EXPECT_EQ(names[kRdbRelations], "RDB$RELATIONS");
    EXPECT_EQ(names[128], "TEST_CMR");
    EXPECT_EQ(names[129], "LOGGER");
    for (std::size_t i = 0; i < image.DataPageLists().Count(); ++i) {
        const int id = image.DataPageLists().ByIndex(i)->relationId;
        EXPECT_FALSE(names[id].empty()) << "relation " << id << " owns data pages but has no name";
    }
}

}  // namespace
}  // namespace korvandel
