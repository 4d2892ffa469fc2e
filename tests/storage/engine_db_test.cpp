// Databases made by the real engine: our reading of each header must agree with the engine's own
// statistics tool, and the volumes of a multi-file database must open as one.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "storage/gdb_file.h"
#include "storage/ods.h"
#include "storage/volume_list.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

struct EngineHeader {
    std::uint32_t pageSize = 0;
    std::string odsVersion;
};

// What the engine's statistics tool says of a header page.
EngineHeader EngineSays(const std::string& path) {
    const auto result = test::RunProgram("fbstat", {"-h", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EngineHeader h;
    std::smatch m;
    if (std::regex_search(result.out, m, std::regex(R"(Page size\s+(\d+))"))) h.pageSize = std::stoul(m[1]);
    if (std::regex_search(result.out, m, std::regex(R"(ODS version\s+(\d+\.\d+))"))) h.odsVersion = m[1];
    return h;
}

TEST(EngineDatabases, SingleFileHeadersAgreeWithTheEngine) {
    for (const char* name : {"page4k.fdb", "page8k.fdb", "page16k.fdb"}) {
        SCOPED_TRACE(name);
        const std::string path = test::EngineFixture(name);
        ASSERT_TRUE(std::filesystem::exists(path));
        const EngineHeader engine = EngineSays(path);
        test::TestContext tc;
        bool ask = false;
        OdsVersion ods = 0;
        TGDBFile f(tc.Ctx(), path, ask, ods, VolumeAccess::ReadOnly);
        EXPECT_EQ(f.PageSize(), engine.pageSize);
        EXPECT_EQ(engine.odsVersion, "12.0");
        EXPECT_EQ(f.Ods(), ODS_FB_12_0);
        EXPECT_EQ(f.PageCount(), static_cast<std::int32_t>(std::filesystem::file_size(path) / engine.pageSize));
        EXPECT_TRUE(tc.Ui().odsRequests.empty());
    }
}

TEST(EngineDatabases, MultiFileVolumesOpenAsOneDatabase) {
    const std::vector<std::string> files = {test::EngineFixture("multi.fdb"), test::EngineFixture("multi.fd2"),
                                            test::EngineFixture("multi.fd3")};
    for (const auto& f : files) ASSERT_TRUE(std::filesystem::exists(f)) << f;
    const EngineHeader engine = EngineSays(files[0]);
    test::TestContext tc;
    const OpenedVolumes opened = OpenVolumesInTurn(tc.Ctx(), files, false, 0, VolumeAccess::ReadOnly);
    ASSERT_TRUE(opened.failures.empty());
    ASSERT_EQ(opened.volumes.size(), 3u);
    EXPECT_EQ(opened.ods, ODS_FB_12_0);
    std::int64_t pages = 0;
    for (const auto& v : opened.volumes) {
        EXPECT_EQ(v->PageSize(), engine.pageSize);
        EXPECT_EQ(v->Ods(), ODS_FB_12_0);
        pages += v->PageCount();
    }
    std::int64_t bytes = 0;
    for (const auto& f : files) bytes += static_cast<std::int64_t>(std::filesystem::file_size(f));
    EXPECT_EQ(pages, bytes / engine.pageSize);
    // The engine's continuation headers carry a minor word of their own; they must not cause a question.
    EXPECT_TRUE(tc.Ui().odsRequests.empty());
    EXPECT_EQ(tc.CountInLog("File ODS major:"), 1);
}

}  // namespace
}  // namespace korvandel
