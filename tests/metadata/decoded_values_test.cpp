// User records of the real files of other engine versions decoded field by field: the employee sample
// that most of them carry holds values known from its published script, and no record of any healthy
// file may lose a field.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "metadata/formats_helper.h"
#include "records/data_record.h"
#include "storage/ods.h"
#include "storage/volume_list.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

// Each entry pairs a fixture file name with the ODS version handed unchanged to OpenVolumesInTurn;
// most entries give 0, and only three name an ODS_IB constant.
struct EmployeeFile {
    const char* file;
    OdsVersion forced;
};

// Every relation's records decoded with the machine texts of their fields.
struct DecodedDatabase {
    // Keyed by relation name; each inner vector is one record, holding the machine texts of its
    // fields in field-index order.
    std::map<std::string, std::vector<std::vector<std::string>>> rows;  // by relation name
    // Sum of FailedFieldCount over every record that did decode; undecoded counts records whose
    // format could not be set or whose decoding failed, and those records add no row.
    int failedFields = 0;
    int undecoded = 0;
};

// Builds the reader stack in dependency order: the image takes the opened volumes, the relations
// helper reads the image, the blob extractor asks the relations helper for slot limits, and the
// formats helper needs both the blobs and the format system records.
DecodedDatabase Decode(test::TestContext& tc, const std::string& path, OdsVersion forced) {
    OpenedVolumes opened = OpenVolumesInTurn(tc.Ctx(), {path}, false, forced, VolumeAccess::ReadOnly);
    TLowestDBStructure image(tc.Ctx(), std::move(opened.volumes));
    TRDBRelationsHelper relations(image);
    // The lambda captures relations by reference, so relations is declared first and lives as long
    // as blobs in this function.
    TBlobIBXEExtractor blobs(image, [&](int id) { return relations.GetRelationInfo(id).slotLimit; });
    TSystemRelationReader formatRecords(image, kRdbFormats);
    TRDBFormatsHelper formats(image, blobs, formatRecords.Records());
    const FieldDecoding decoding = FieldDecoding::For(image, &blobs);
    TDataRecordConstructor constructor(image.Ods(), decoding);
    DecodedDatabase db;
    // Relation ids below this threshold are skipped as well as flagged system relations: ODS major
    // below 9 gives 31, and 9 or above gives 128, so an ODS 11 file starts at 128.
    const int firstUserId = OdsMajor(image.Ods()) < 9 ? 31 : 128;
    for (std::size_t i = 0; i < relations.Count(); ++i) {
        const TSystemRecord& r = relations.At(i);
        if (r.Int("RDB$SYSTEM_FLAG") != 0 || r.Int("RDB$RELATION_ID") < firstUserId) continue;
        const int id = static_cast<int>(r.Int("RDB$RELATION_ID"));
        // operator[] creates the entry before any record is read, so a user relation with no
        // records still appears with an empty list.
        auto& rows = db.rows[r.Text("RDB$RELATION_NAME")];
        // A fresh extractor is made for each relation; the records come from constructor, so the
        // static_cast relies on it having built TDataRecord objects.
        for (auto& record : TRelationRecordExtracter(image).ReadRelation(id, constructor, kReadNormal)) {
            auto& data = static_cast<TDataRecord&>(*record);
            // The format is set from the relation's latest format before decoding; failing either
            // step counts the record as undecoded rather than failed fields.
            if (!data.SetFormat(id, formats, -1, formats.Latest(id)) || !data.DecodeAndUpgrade()) {
                ++db.undecoded;
                continue;
            }
            db.failedFields += data.FailedFieldCount();
            std::vector<std::string> texts;
            // Every field becomes its machine text, so later checks compare plain strings whatever
            // the field's type or position.
            for (std::size_t f = 0; f < data.FieldCount(); ++f) texts.push_back(MachineText(data.Field(f).Value()));
            rows.push_back(std::move(texts));
        }
    }
    return db;
}

// Exact whole-string match against any field of the row; a substring does not count.
bool Has(const std::vector<std::string>& row, const std::string& value) {
    return std::find(row.begin(), row.end(), value) != row.end();
}

TEST(RealFileValues, EmployeeSampleDecodesInEveryEngineGeneration) {
    // The fixture files are optional, so the test skips rather than fails when they are absent.
    if (!test::RealFixturesPresent()) GTEST_SKIP() << "no real fixture folder beside the repository";
    const EmployeeFile files[] = {
        {"fdbdrv-ods11_0-fbtest20.fdb", 0},  {"fdbdrv-ods11_1-fbtest21.fdb", 0}, {"fdbdrv-ods11_2-fbtest25.fdb", 0},
        {"py3drv-ods12_0-fbtest30.fdb", 0},  {"py3drv-ods13_0-fbtest40.fdb", 0}, {"py3drv-ods13_1-fbtest50.fdb", 0},
        {"skyline-ib13_2-EMPLOYEE.GDB", ODS_IB_13_1}, {"rad104-ib15_0-EMPLOYEE.GDB", 0},
        {"rad13-ib16_1-EMPLOYEE.GDB", ODS_IB_16_0},   {"rizzato-ib19_0-employee.gdb", ODS_IB_18_0},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        // A fresh context for each file keeps the state of one file from reaching the next.
        test::TestContext tc;
        const DecodedDatabase db = Decode(tc, test::RealFixture(f.file), f.forced);
        EXPECT_EQ(db.failedFields, 0);
        EXPECT_EQ(db.undecoded, 0);
        // ASSERT returns from the whole test, so the files after a failing one are not checked.
        ASSERT_TRUE(db.rows.count("EMPLOYEE"));
        EXPECT_EQ(db.rows.at("EMPLOYEE").size(), 42u);
        // Employee 2 of the sample: Robert Nelson, VP of department 600, salary 105900.00 (NUMERIC(10,2)).
        const auto& employees = db.rows.at("EMPLOYEE");
        // The row is found by both names, in whichever fields they sit.
        const auto nelson = std::find_if(employees.begin(), employees.end(),
                                         [](const auto& row) { return Has(row, "Nelson") && Has(row, "Robert"); });
        ASSERT_NE(nelson, employees.end());
        // All comparisons are on machine text, so the NUMERIC(10,2) salary must keep both decimals
        // to match.
        for (const char* value : {"2", "250", "600", "VP", "USA", "105900.00"}) EXPECT_TRUE(Has(*nelson, value)) << value;
        // A date of hire: the sample's scripts moved it over the years, always a 28th or 29th of December
        // or the 21st in the newest.
        EXPECT_TRUE(std::any_of(nelson->begin(), nelson->end(), [](const std::string& v) {
            // Accepts any 24-character text whose characters from index 4 through 9 read "-12-28",
            // "-12-29" or "-12-21", that is, the month and day following a four-character year.
            return v.size() == 24 && (v.substr(4, 6) == "-12-28" || v.substr(4, 6) == "-12-29" || v.substr(4, 6) == "-12-21");
        }));
        // A text blob: the project descriptions.
        ASSERT_TRUE(db.rows.count("PROJECT"));
        const auto& projects = db.rows.at("PROJECT");
        EXPECT_TRUE(std::any_of(projects.begin(), projects.end(), [](const auto& row) {
            return std::any_of(row.begin(), row.end(), [](const std::string& v) {
                // rfind at position 0 is a prefix test: the decoded blob must begin with the
                // two-line text, embedded newline included.
                return v.rfind("Design a video data base management system for\ncontrolling on-demand video distribution.", 0) == 0;
            });
        }));
    }
}

// These files lack the employee sample, so only totals are checked: more than five rows across all
// user relations, with no failed field and no undecoded record.
TEST(RealFileValues, OlderGenerationsLoseNoField) {
    if (!test::RealFixturesPresent()) GTEST_SKIP() << "no real fixture folder beside the repository";
    const EmployeeFile files[] = {
        {"fbjira-ods8_0-CORE-2908-TEST.GDB", 0}, {"fbjira-ods10_0-CORE-4732-GOODS.fdb", 0},
        {"bold-ods10_1-ORGCHART.GDB", 0}, {"fieldlogger-ib17_0-EMBEDDEDIBLITE.IB", 0},
        {"rad104-ib16_0-MEETINGORGANIZER.GDB", 0},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        test::TestContext tc;
        const DecodedDatabase db = Decode(tc, test::RealFixture(f.file), f.forced);
        std::size_t rows = 0;
        // Adds up the row counts of every user relation, empty ones included.
        for (const auto& [name, list] : db.rows) rows += list.size();
        EXPECT_GT(rows, 5u);
        EXPECT_EQ(db.failedFields, 0);
        EXPECT_EQ(db.undecoded, 0);
    }
}

}  // namespace
}  // namespace korvandel
