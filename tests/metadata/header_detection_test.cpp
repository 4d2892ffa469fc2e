// Page size and version told by a file's own pages once its header page is gone: engine-made databases
// of every page size and the real files of other versions, their header page zeroed.
#include <gtest/gtest.h>

#include "metadata/header_detection.h"
#include "metadata/system_layouts.h"
#include "storage/byte_reader.h"
#include "storage/ods.h"
#include "storage/page_size_detect.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

struct Known {
    std::string file;
    std::uint32_t pageSize;
    OdsVersion ods;
};

// Two versions whose system relations share every layout read here decode a file alike. ODS 10.1 differs
// from 10.0 only by index-segment statistics, and a 10.1 file's index-segment records do not hold them
// (68 bytes, as 10.0's): its records read alike in both, so taking one for the other loses nothing.
bool SameLayouts(OdsVersion a, OdsVersion b) {
    if ((a == ODS_10_0 && b == ODS_10_1) || (a == ODS_10_1 && b == ODS_10_0)) return true;
    for (const int relation : {kRdbRelations, kRdbFields, kRdbRelationFields, kRdbFormats, kRdbIndices}) {
        const SystemLayout* x = SelectLayout(relation, a);
        const SystemLayout* y = SelectLayout(relation, b);
        if (!x || !y || x->className != y->className) return false;
    }
    return true;
}

TEST(HeaderDetection, AFileWithoutItsHeaderPageTellsItsPageSizeAndVersion) {
    std::vector<Known> files = {
        {test::EngineFixture("page4k.fdb"), 4096, ODS_FB_12_0},   {test::EngineFixture("page8k.fdb"), 8192, ODS_FB_12_0},
        {test::EngineFixture("page16k.fdb"), 16384, ODS_FB_12_0}, {test::EngineFixture("types.fdb"), 4096, ODS_FB_12_0},
        {test::EngineFixture("damage.fdb"), 4096, ODS_FB_12_0},
    };
    if (test::RealFixturesPresent()) {
        const std::pair<const char*, OdsVersion> real[] = {
            {"bold-ods10_1-ORGCHART.GDB", ODS_10_1},          {"fbjira-ods8_0-CORE-2908-TEST.GDB", ODS_IB_8_0},
            {"fdbdrv-ods11_0-fbtest20.fdb", ODS_FB_11_0},     {"fdbdrv-ods11_2-fbtest25.fdb", ODS_FB_11_2},
            {"py3drv-ods12_0-fbtest30.fdb", ODS_FB_12_0},     {"py3drv-ods13_0-fbtest40.fdb", ODS_FB_13_0},
            {"py3drv-ods13_1-fbtest50.fdb", ODS_FB_13_1},     {"rad104-ib15_0-EMPLOYEE.GDB", ODS_IB_15_0},
            {"skyline-ib11_2-EVENTS.GDB", ODS_IB_11_2},       {"rad104-ib16_0-MEETINGORGANIZER.GDB", ODS_IB_16_0},
        };
        for (const auto& [name, ods] : real) {
            const test::Bytes header = test::ReadFileBytes(test::RealFixture(name));
            files.push_back({test::RealFixture(name), DecodeLE<std::uint16_t>(header.data() + 16), ods});
        }
    }
    for (const Known& k : files) {
        SCOPED_TRACE(k.file);
        const test::TempDir dir;
        test::Bytes bytes = test::ReadFileBytes(k.file);
        std::fill_n(bytes.begin(), k.pageSize, 0);
        const std::string copy = dir.Write("headless.fdb", bytes);

        const DetectedChoice size = DetectPageSize(copy);
        ASSERT_TRUE(size.found);
        EXPECT_EQ(size.value, k.pageSize) << size.evidence;
        EXPECT_NE(size.evidence.find("page size " + std::to_string(k.pageSize) + ": "), std::string::npos) << size.evidence;

        const DetectedChoice ods = DetectOds(copy, k.pageSize);
        ASSERT_TRUE(ods.found);
        EXPECT_TRUE(ods.value == k.ods || SameLayouts(ods.value, k.ods))
            << OdsDisplayName(ods.value) << " instead of " << OdsDisplayName(k.ods) << ": " << ods.evidence;
        EXPECT_NE(ods.evidence.find(OdsDisplayName(ods.value)), std::string::npos);
    }
}

// Before Firebird 3 pages do not name their number: the spacing of known page types alone tells the size.
// Half the true size lands every other sample in the middle of a page, mostly blank there.
TEST(HeaderDetection, PagesThatDoNotNameTheirNumberTellTheSizeByTheirTypes) {
    for (const auto& [name, size] : std::vector<std::pair<std::string, std::uint32_t>>{
             {"page4k.fdb", 4096}, {"page8k.fdb", 8192}, {"page16k.fdb", 16384}, {"damage.fdb", 4096}}) {
        SCOPED_TRACE(name);
        const test::TempDir dir;
        test::Bytes bytes = test::ReadFileBytes(test::EngineFixture(name));
        std::fill_n(bytes.begin(), size, 0);
        for (std::size_t page = size; page + size <= bytes.size(); page += size) std::fill_n(bytes.begin() + page + 12, 4, 0);
        const DetectedChoice detected = DetectPageSize(dir.Write("unnumbered.fdb", bytes));
        ASSERT_TRUE(detected.found);
        EXPECT_EQ(detected.value, size) << detected.evidence;
        EXPECT_NE(detected.evidence.find("(their page types are known)"), std::string::npos) << detected.evidence;
    }
}

TEST(HeaderDetection, NothingIsDetectedInWhatHoldsNoPages) {
    const test::TempDir dir;
    test::Bytes noise(64 * 4096);
    std::uint32_t seed = 7;
    for (auto& b : noise) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, test::Bytes>>{
             {"zeros", test::Bytes(64 * 4096, 0)}, {"noise", noise}, {"tiny", test::Bytes(100, 5)}}) {
        const std::string file = dir.Write(name, bytes);
        EXPECT_FALSE(DetectPageSize(file).found) << name;
        EXPECT_FALSE(DetectOds(file, 4096).found) << name;
    }
}

}  // namespace
}  // namespace korvandel
