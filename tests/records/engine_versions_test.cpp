// Old versions the real engine stored as differences: rebuilt, they must equal the records as they were
// before the update, read from a copy of the file taken then.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "records/custom_record.h"
#include "records/versions.h"
#include "storage/lowest_db_structure.h"
#include "storage/volume_list.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

// Writes the SQL to a script in the given directory and runs isql-fb quietly in batch mode. A
// nonzero exit is reported with the program's output.
void RunIsql(const std::string& dir, const std::string& name, const std::string& sql) {
    const std::string script = dir + "/" + name;
    std::ofstream(script) << sql;
    const auto r = test::RunProgram("isql-fb", {"-q", "-b", "-i", script});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
}

// Opens the single file read-only with no version forced (0), then builds the page image from it.
std::unique_ptr<TLowestDBStructure> Open(test::TestContext& tc, const std::string& path) {
    OpenedVolumes opened = OpenVolumesInTurn(tc.Ctx(), {path}, false, 0, VolumeAccess::ReadOnly);
    return std::make_unique<TLowestDBStructure>(tc.Ctx(), std::move(opened.volumes));
}

// 60 rows are created and committed, and the file is copied. Then rows with ID below 50 get a new
// QTY, and rows below 10 are also renamed, in one transaction.
TEST(EngineVersions, DifferencesRebuildTheRecordsAsTheyWere) {
    test::TempDir dir;
    const std::string db = dir.File("v.fdb");
    RunIsql(dir.Path(), "create.sql",
            "CREATE DATABASE '" + db + "' PAGE_SIZE 4096;\n"
            "CREATE TABLE T (ID INTEGER, NAME VARCHAR(60), QTY INTEGER, NOTE VARCHAR(300));\n"
            "SET TERM ^;\n"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 60) DO BEGIN\n"
            "  INSERT INTO T VALUES (:I, 'name ' || :I, :I * 3, LPAD('', 50 + :I * 4, 'n' || :I)); I = I + 1; END END^\n"
            "SET TERM ;^\nCOMMIT;\n");
    // The copy is taken after the inserts commit and before any update, so its records are the
    // originals the chains must rebuild.
    std::filesystem::copy_file(db, dir.File("before.fdb"));
    RunIsql(dir.Path(), "update.sql",
            "CONNECT '" + db + "';\n"
            "UPDATE T SET QTY = QTY + 1000 WHERE ID < 50;\n"
            "UPDATE T SET NAME = 'renamed' WHERE ID < 10;\n"
            "COMMIT;\n");

    test::TestContext tc;
    auto after = Open(tc, db);
    auto before = Open(tc, dir.File("before.fdb"));
    const TRelDataPages* pages = after->DataPageLists().FindByRelation(128);
    ASSERT_NE(pages, nullptr);
    TAbstractRecordConstructor factory(after->Ods(), &tc.Log());
    TAbstractRecordConstructor beforeFactory(before->Ods(), &tc.Log());
    int rebuilt = 0;
    int fromDifferences = 0;
    for (const std::uint32_t pageNumber : pages->pages) {
        const TDataPage page(*after, pageNumber);
        for (std::size_t slot = 0; slot < page.SlotsRead(); ++slot) {
            auto record = ReadRecord(*after, page, static_cast<int>(slot), factory, true);
            // A current record with a back page of zero was never updated, and old versions are
            // reached through chains instead. Skipping both leaves one start per updated row.
            if (!record || !record->Header()->IsRecordStart() || record->Header()->BackPage() == 0 ||
                (record->Header()->Flags() & kRecordOldVersion)) {
                continue;
            }
            // The chain runs from the current version back to older ones, so it needs at least two
            // entries for an updated row.
            const auto chain = ReadVersionChain(*after, pageNumber, static_cast<std::uint16_t>(slot), factory);
            ASSERT_GE(chain.size(), 2u);
            // The oldest version in the chain is the row as the first transaction left it.
            const RecordVersion& oldest = chain.back();
            ASSERT_TRUE(oldest.resolved) << oldest.problem;
            // The original is read from the same page and slot of the copy; the comparison counts
            // on the updated row still starting there.
            const TDataPage beforePage(*before, pageNumber);
            auto original = ReadRecord(*before, beforePage, static_cast<int>(slot), beforeFactory, true);
            ASSERT_NE(original, nullptr);
            const auto expected = original->DataImage().Bytes();
            EXPECT_EQ(oldest.data, std::vector<std::uint8_t>(expected.begin(), expected.end()))
                << "page " << pageNumber << " slot " << slot;
            ++rebuilt;
            if (oldest.fromDifferences) ++fromDifferences;
        }
    }
    // IDs 0 to 49 were updated, so 50 rows have chains; IDs 50 to 59 are skipped for having no
    // back page.
    EXPECT_EQ(rebuilt, 50);  // every updated row has its old version
    // At least 30 of the 50 oldest versions must come from applied differences rather than whole
    // stored records.
    EXPECT_GE(fromDifferences, 30) << "the engine stores small updates as differences";
}

}  // namespace
}  // namespace korvandel
