// Records longer than a page, made by the real engine: assembled from their fragments they must hold the
// exact text that was stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "records/custom_record.h"
#include "storage/lowest_db_structure.h"
#include "storage/volume_list.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

// The text the script below builds for row r: numbers that never repeat a byte three times, so the
// engine cannot shorten it and the record must spread over several pages.
std::string RowText(int row) {
    std::string s;
    for (int i = 0; i < 1500; ++i) s += std::to_string((i * 7919 + row * 104729) % 10007) + ",";
    return s;
}

TEST(EngineFragments, LongRecordsAreAssembledExactly) {
    test::TempDir dir;
    const std::string db = dir.File("f.fdb");
    const std::string script = dir.File("f.sql");
    std::ofstream(script) << "CREATE DATABASE '" << db << "' PAGE_SIZE 4096;\n"
                          << "CREATE TABLE F (ID INTEGER, BIG VARCHAR(12000) CHARACTER SET NONE);\n"
                          << "SET TERM ^;\n"
                          << "EXECUTE BLOCK AS DECLARE R INTEGER = 0; DECLARE I INTEGER; DECLARE S VARCHAR(12000);\n"
                          << "BEGIN WHILE (R < 6) DO BEGIN S = ''; I = 0;\n"
                          << "  WHILE (I < 1500) DO BEGIN S = S || MOD(I * 7919 + R * 104729, 10007) || ','; I = I + 1; END\n"
                          << "  INSERT INTO F VALUES (:R, :S); R = R + 1; END END^\n"
                          << "SET TERM ;^\nCOMMIT;\n";
    const auto made = test::RunProgram("isql-fb", {"-q", "-b", "-i", script});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;

    test::TestContext tc;
    OpenedVolumes opened = OpenVolumesInTurn(tc.Ctx(), {db}, false, 0, VolumeAccess::ReadOnly);
    TLowestDBStructure image(tc.Ctx(), std::move(opened.volumes));
    const TRelDataPages* pages = image.DataPageLists().FindByRelation(128);
    ASSERT_NE(pages, nullptr);
    TAbstractRecordConstructor factory(image.Ods(), &tc.Log());
    std::vector<bool> found(6, false);
    int fragmented = 0;
    for (const std::uint32_t p : pages->pages) {
        const TDataPage page(image, p);
        for (std::size_t slot = 0; slot < page.SlotsRead(); ++slot) {
            auto record = ReadRecord(image, page, static_cast<int>(slot), factory, true);
            if (!record || !record->Header()->IsRecordStart()) continue;
            if (record->Header()->Flags() & kRecordIncomplete) ++fragmented;
            const auto data = record->DataImage().Bytes();
            const std::string image_text(data.begin(), data.end());
            for (int row = 0; row < 6; ++row) {
                if (image_text.find(RowText(row)) != std::string::npos) found[static_cast<std::size_t>(row)] = true;
            }
        }
    }
    EXPECT_EQ(fragmented, 6);
    for (int row = 0; row < 6; ++row) EXPECT_TRUE(found[static_cast<std::size_t>(row)]) << "row " << row;
}

}  // namespace
}  // namespace korvandel
