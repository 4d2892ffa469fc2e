// The real database files of other engine versions: every one must be named as its manifest says, and
// the ones outside the table must ask with the version their header holds.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "storage/byte_reader.h"
#include "storage/gdb_file.h"
#include "storage/header_page.h"
#include "storage/page_kinds.h"
#include "storage/ods.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

struct ManifestRow {
    std::string file;
    std::string ods;  // display name, or ASK
    std::uint32_t pageSize = 0;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
};

std::vector<ManifestRow> ReadManifest() {
    std::ifstream in(test::RealFixture("manifest.tsv"));
    std::vector<ManifestRow> rows;
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        ManifestRow row;
        std::string pageSize, major, minor;
        std::getline(fields, row.file, '\t');
        std::getline(fields, row.ods, '\t');
        std::getline(fields, pageSize, '\t');
        std::getline(fields, major, '\t');
        std::getline(fields, minor, '\t');
        row.pageSize = static_cast<std::uint32_t>(std::stoul(pageSize));
        row.major = static_cast<std::uint32_t>(std::stoul(major));
        row.minor = static_cast<std::uint32_t>(std::stoul(minor));
        rows.push_back(row);
    }
    return rows;
}

TEST(RealFiles, EveryFileIsNamedAsItsManifestSays) {
    if (!test::RealFixturesPresent()) GTEST_SKIP() << "no real fixture folder beside the repository";
    const auto rows = ReadManifest();
    ASSERT_GE(rows.size(), 20u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string path = test::RealFixture(row.file);
        const auto before = test::ReadFileBytes(path);
        test::TestContext tc;
        bool ask = false;
        OdsVersion ods = 0;
        if (row.ods == "ASK") {
            // Cancelled: the header's own version is what the dialog was shown.
            EXPECT_THROW(TGDBFile(tc.Ctx(), path, ask, ods, VolumeAccess::ReadOnly), SilentAbort);
            ASSERT_EQ(tc.Ui().odsRequests.size(), 1u);
            EXPECT_EQ(tc.Ui().odsRequests[0].current, MakeOds(row.major, row.minor));
            EXPECT_FALSE(IsKnownOds(MakeOds(row.major, row.minor)));
            // Answered: it opens with the chosen version and the header's page size.
            tc.Ui().odsAnswer = ODS_FB_12_0;
            ods = 0;
            TGDBFile f(tc.Ctx(), path, ask, ods, VolumeAccess::ReadOnly);
            EXPECT_EQ(f.Ods(), ODS_FB_12_0);
            EXPECT_EQ(f.PageSize(), row.pageSize);
        } else {
            TGDBFile f(tc.Ctx(), path, ask, ods, VolumeAccess::ReadOnly);
            EXPECT_TRUE(tc.Ui().odsRequests.empty());
            EXPECT_EQ(OdsDisplayName(f.Ods()), row.ods);
            EXPECT_EQ(f.Ods(), MakeOds(row.major, row.minor));
            EXPECT_EQ(f.PageSize(), row.pageSize);
            EXPECT_EQ(f.PageCount(), static_cast<std::int32_t>(before.size() / row.pageSize));
            TBuffer page;
            f.ReadPage(page, static_cast<std::uint32_t>(f.PageCount() - 1));
            EXPECT_TRUE(std::equal(page.Data(), page.Data() + row.pageSize, before.end() - row.pageSize));
            // Every version keeps the first pointer page of RDB$PAGES at page 3, and its header says so;
            // where that page survived, it is the pointer page of relation 0 with sequence 0.
            const THeaderPage header(f, 0, f.Ods());
            ASSERT_EQ(header.PagesRelationPage(), 3u);
            const std::uint8_t* pointer = before.data() + 3 * static_cast<std::size_t>(row.pageSize);
            if (pointer[0] != 0) {
                EXPECT_EQ(pointer[0], kPagePointer);
                EXPECT_EQ(DecodeLE<std::uint16_t>(pointer + 26), 0);
                EXPECT_EQ(DecodeLE<std::uint32_t>(pointer + 16), 0u);
            }
        }
        EXPECT_TRUE(tc.Ui().pageSizeRequests.empty());
        EXPECT_EQ(test::ReadFileBytes(path), before);
    }
}

}  // namespace
}  // namespace korvandel
