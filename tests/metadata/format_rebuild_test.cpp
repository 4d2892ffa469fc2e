// The layout rule by which a lost format is rebuilt, pinned against the formats the engine itself wrote:
// for every table of the engine-made databases and of the real files of other versions, the format
// rebuilt from the relation's fields equals its current stored format, descriptor for descriptor.
#include <gtest/gtest.h>

#include <filesystem>

#include "metadata/database_session.h"
#include "metadata/format_rebuild.h"
#include "storage/ods.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

std::string Describe(const TFormatBlobAnc& d) {
    return "type " + std::to_string(d.DataType()) + " scale " + std::to_string(d.Scale()) + " length " +
           std::to_string(d.Length()) + " sub type " + std::to_string(d.SubType()) + " offset " + std::to_string(d.Offset());
}

// Compares every table's rebuilt format with its stored one; the number of tables compared.
int CompareTables(const std::string& file, OdsVersion forced) {
    test::TestContext tc;
    tc.Opts().invokeDialogOnDBOpen = false;
    DatabaseSession db(tc.Ctx());
    if (!db.OpenDatabase({file}, forced)) {
        ADD_FAILURE() << file << " does not open";
        return 0;
    }
    TVizudizDBStructure& model = db.Model();
    const DescriptorForm form = DescriptorFormOf(model.Ods());
    const FieldLayoutRule rule = LearnFieldLayoutRule(model.Formats().Formats(), model.FirstUserRelationId(), DefaultFieldLayoutRule(model.Ods()));
    // Every stored format of the file's tables and views follows the rule learned from them all.
    for (const TRDBFormat& f : model.Formats().Formats()) {
        if (f.RelationId() >= model.FirstUserRelationId() && !FollowsRule(f, rule)) {
            std::string all;
            for (std::size_t i = 0; i < f.DescriptorCount(); ++i) all += "\n  " + Describe(f.Descriptor(i));
            ADD_FAILURE() << file << ": relation " << f.RelationId() << " format " << f.FormatNumber() << all;
        }
    }
    int compared = 0;
    for (const auto& row : db.Relations().Rows()) {
        if (row.relType > 0 || row.relationId < model.FirstUserRelationId()) continue;
        const RelationInfo info = model.RelationsReader().GetRelationInfo(row.relationId);
        const TRDBFormat* stored = model.Formats().Find(row.relationId, info.format);
        if (!stored) continue;
        std::vector<const RelationFieldRow*> fields;
        bool computed = false;
        for (const auto& f : model.RelationFields().Rows()) {
            if (f.relationId != row.relationId) continue;
            fields.push_back(&f);
            computed |= f.computed;
        }
        // InterBase 4 kept room in the record for some computed fields and not for others; nothing in the
        // system relations tells which, so such tables are left out of the comparison.
        if (computed && OdsMajor(model.Ods()) < 10) continue;
        std::string problem;
        const auto rebuilt = RebuildFormat(row.relationId, info.format, fields, form, rule, problem);
        SCOPED_TRACE(file + ": " + row.name);
        if (!rebuilt) {
            ADD_FAILURE() << "not rebuilt: " << problem;
            continue;
        }
        ++compared;
        if (rebuilt->DescriptorCount() != stored->DescriptorCount()) {
            ADD_FAILURE() << rebuilt->DescriptorCount() << " descriptors rebuilt, " << stored->DescriptorCount() << " stored";
            continue;
        }
        for (std::size_t i = 0; i < stored->DescriptorCount(); ++i) {
            const TFormatBlobAnc& want = stored->Descriptor(i);
            const TFormatBlobAnc& got = rebuilt->Descriptor(i);
            if (want.DataType() == kDtypeDeleted && got.DataType() == kDtypeDeleted) continue;
            EXPECT_EQ(Describe(got), Describe(want)) << "field " << i;
        }
    }
    return compared;
}

TEST(FormatRebuild, EngineMadeTablesGetTheirStoredFormatsBack) {
    int compared = 0;
    for (const char* name : {"page4k.fdb", "types.fdb", "versions.fdb", "fidelity.fdb", "damage.fdb"}) {
        compared += CompareTables(test::EngineFixture(name), 0);
    }
    EXPECT_GE(compared, 8);
}

TEST(FormatRebuild, RealFilesOfOtherVersions) {
    if (!test::RealFixturesPresent()) GTEST_SKIP() << "no real fixture folder beside the repository";
    for (const auto& [name, ods] : std::vector<std::pair<std::string, OdsVersion>>{
             {"fdbdrv-ods11_0-fbtest20.fdb", 0}, {"fdbdrv-ods11_2-fbtest25.fdb", 0}, {"py3drv-ods12_0-fbtest30.fdb", 0},
             {"py3drv-ods13_0-fbtest40.fdb", 0}, {"py3drv-ods13_1-fbtest50.fdb", 0}, {"bold-ods10_1-ORGCHART.GDB", 0},
             {"fbjira-ods8_0-CORE-2908-TEST.GDB", 0}, {"rad104-ib15_0-EMPLOYEE.GDB", 0}}) {
        EXPECT_GT(CompareTables(test::RealFixture(name), ods), 0) << name;
    }
}

}  // namespace
}  // namespace korvandel
