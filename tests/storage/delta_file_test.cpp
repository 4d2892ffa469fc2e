// The nbackup delta as read: map pages every P pages, entry j of the map page at delta page m taken from
// delta page m + j, and every count and page number checked before anything is taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "storage/byte_reader.h"
#include "storage/delta_file.h"
#include "storage/undo_journal.h"
#include "storage/tbuffer.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

constexpr std::uint32_t kPageSize = 1024;
constexpr std::uint32_t kPerMap = kPageSize / 4;  // P

// A delta of the given pages; map pages hold the targets given for them, data pages carry their index.
class DeltaBuilder {
public:
    explicit DeltaBuilder(std::uint64_t pages) : bytes_(pages * kPageSize, 0) {
        for (std::uint64_t k = 0; k < pages; ++k) EncodeLE<std::uint32_t>(bytes_.data() + k * kPageSize + 100, static_cast<std::uint32_t>(k));
    }
    // count: what word 0 claims, the number of targets when not given.
    void Map(std::uint64_t page, const std::vector<std::uint32_t>& targets, std::optional<std::int32_t> count = std::nullopt) {
        std::uint8_t* p = bytes_.data() + page * kPageSize;
        EncodeLE<std::int32_t>(p, count.value_or(static_cast<std::int32_t>(targets.size())));
        for (std::size_t j = 0; j < targets.size(); ++j) EncodeLE<std::uint32_t>(p + 4 * (j + 1), targets[j]);
    }
    std::string Write(test::TempDir& dir) const { return dir.Write("db.fdb.delta", bytes_); }
    test::Bytes& Bytes() { return bytes_; }

private:
    test::Bytes bytes_;
};

TEST(DeltaFileTest, EntriesComeFromThePagesAfterTheirOwnMapPage) {
    test::TempDir dir;
    // The first map page is not full: its two entries are delta pages 1 and 2, and the second map page
    // (at P) still counts, its entries following it.
    DeltaBuilder b(kPerMap + 3);
    b.Map(0, {7, 0});
    b.Map(kPerMap, {9, 7});
    const DeltaFile delta(b.Write(dir), kPageSize, 50);
    ASSERT_EQ(delta.Entries().size(), 4u);
    EXPECT_EQ(delta.Entries()[0].deltaPage, 1u);
    EXPECT_EQ(delta.Entries()[1].deltaPage, 2u);
    EXPECT_EQ(delta.Entries()[2].deltaPage, kPerMap + 1);
    EXPECT_EQ(delta.Entries()[3].deltaPage, kPerMap + 2);
    EXPECT_EQ(delta.MapPages(), 2u);
    // A page named twice keeps its last image.
    EXPECT_EQ(delta.PageFor(7), kPerMap + 2);
    EXPECT_EQ(delta.PageFor(0), 2u);
    EXPECT_FALSE(delta.PageFor(8));
    const auto latest = delta.Latest();
    ASSERT_EQ(latest.size(), 3u);
    EXPECT_EQ(latest[0].target, 0u);
    EXPECT_EQ(latest[2].target, 9u);
    TBuffer page;
    delta.ReadPage(kPerMap + 2, page);
    EXPECT_EQ(DecodeLE<std::uint32_t>(page.Data() + 100), kPerMap + 2);
}

TEST(DeltaFileTest, AFullFirstMapPageAndOneMoreEntry) {
    test::TempDir dir;
    DeltaBuilder b(kPerMap + 2);
    std::vector<std::uint32_t> targets;
    for (std::uint32_t j = 0; j < kPerMap - 1; ++j) targets.push_back(j);
    b.Map(0, targets);
    b.Map(kPerMap, {kPerMap + 5});
    const DeltaFile delta(b.Write(dir), kPageSize, kPerMap + 5);
    EXPECT_EQ(delta.Entries().size(), kPerMap);
    EXPECT_EQ(delta.Entries().back().deltaPage, kPerMap + 1);
    EXPECT_EQ(delta.Entries().back().target, kPerMap + 5);
}

TEST(DeltaFileTest, AMapThatLiesIsRefusedAndAShortFileEndsTheMap) {
    test::TempDir dir;
    struct Case {
        std::vector<std::uint32_t> targets;
        std::optional<std::int32_t> count;
        const char* why;
    };
    const Case refused[] = {
        {{1}, static_cast<std::int32_t>(kPerMap), "claims"},  // more entries than a map page holds
        {{0x7FFFFFF0}, std::nullopt, "names page"},  // a target far beyond the database and the delta
        {{60}, std::nullopt, "names page"},          // beyond the database (50) plus the delta's 3 pages
        {{}, -5, "claims"},
    };
    for (std::size_t k = 0; k < std::size(refused); ++k) {
        DeltaBuilder b(3);
        b.Map(0, refused[k].targets, refused[k].count);
        try {
            DeltaFile(b.Write(dir), kPageSize, 50);
            ADD_FAILURE() << k;
        } catch (const DeltaError& e) {
            EXPECT_NE(std::string(e.what()).find(refused[k].why), std::string::npos) << e.what();
        }
    }
    // Its map names four pages, the file holds two: the two are taken, the rest counted as missing.
    DeltaBuilder cut(3);
    cut.Map(0, {4, 5, 6, 7});
    const DeltaFile delta(cut.Write(dir), kPageSize, 50);
    EXPECT_EQ(delta.Entries().size(), 2u);
    EXPECT_EQ(delta.MissingPages(), 2u);
    EXPECT_THROW(DeltaFile(dir.Write("empty.delta", {}), kPageSize, 50), DeltaError);
    EXPECT_THROW(DeltaFile(dir.File("none.delta"), kPageSize, 50), DeltaError);
}

// Open descriptors of this process.
std::size_t OpenDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST(DeltaFileTest, ARefusedDeltaOrUndoFileKeepsNoDescriptor) {
    test::TempDir dir;
    DeltaBuilder b(3);
    b.Map(0, {1}, -3);
    const std::string bad = b.Write(dir);
    const std::string undo = dir.Write("db.fdb.korvandel-undo.1", test::Bytes(100, 0x42));
    const std::size_t before = OpenDescriptors();
    for (int k = 0; k < 50; ++k) {
        EXPECT_THROW(DeltaFile(bad, kPageSize, 50), DeltaError);
        EXPECT_THROW(PlanUndo({dir.File("db.fdb")}), UndoError);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace korvandel
