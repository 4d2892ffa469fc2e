// The write guard and its undo file: nothing reaches the file before the commit, the originals are
// journaled first, an undo gives back the exact bytes, and a held file or a damaged undo file is refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/crc32.h"
#include "storage/lowest_db_structure.h"
#include "storage/undo_journal.h"
#include "storage/volume_list.h"
#include "storage/write_guard.h"
#include "support/test_support.h"
#include "support/volume_builder.h"

namespace korvandel {
namespace {

using test::Bytes;
using test::VolumeBuilder;
namespace fs = std::filesystem;

// One kilobyte pages keep offsets such as 5 * kPageSize + 10 easy to aim at a byte inside a known
// page of the volume files.
constexpr std::uint32_t kPageSize = 1024;

// Each test gets fresh volumes in its own temporary folder through tc, and names holds their paths
// in volume order once Open has run.
class WriteGuardTest : public ::testing::Test {
protected:
    test::TestContext tc;
    std::vector<std::string> names;

    // Two volumes: 20 pages, then 10 (the second's page 0 is its own header).
    std::unique_ptr<TLowestDBStructure> Open() {
        // The volumes are written only on the first call; later calls reopen the same files, so
        // changes made by earlier steps are kept.
        if (names.empty()) {
            VolumeBuilder first(kPageSize, ODS_FB_12_0, 20), second(kPageSize, ODS_FB_12_0, 10);
            // Page 0 of each volume is left as the builder made it; pages from 1 up get DataPage
            // calls, with 130 in the first volume and 131 in the second.
            for (std::uint32_t p = 1; p < 20; ++p) first.DataPage(p, 130, p);
            for (std::uint32_t p = 1; p < 10; ++p) second.DataPage(p, 131, p);
            names = {tc.Dir().Write("v0", first.Contents()), tc.Dir().Write("v1", second.Contents())};
        }
        // Opened read-only with the version fixed and no question asked; EXPECT rather than ASSERT
        // keeps the return path, so a failed open still yields a structure.
        OpenedVolumes opened = OpenVolumesInTurn(tc.Ctx(), names, false, ODS_FB_12_0, VolumeAccess::ReadOnly);
        EXPECT_TRUE(opened.failures.empty());
        // Global page numbers run across the volumes in turn: 0 to 19 in the first, 20 to 29 in
        // the second, so global 22 is the second's local page 3.
        return std::make_unique<TLowestDBStructure>(tc.Ctx(), std::move(opened.volumes));
    }
    // A full page of one repeated byte, so a check at any offset reads the fill value.
    TBuffer Page(std::uint8_t fill) {
        TBuffer b;
        b.SetSize(kPageSize);
        std::fill(b.Data(), b.Data() + kPageSize, fill);
        return b;
    }
    // A byte snapshot of every volume, compared whole to prove what did or did not reach the disk.
    std::vector<Bytes> Files() const {
        std::vector<Bytes> files;
        for (const auto& n : names) files.push_back(test::ReadFileBytes(n));
        return files;
    }
};

TEST_F(WriteGuardTest, NothingReachesTheFileBeforeTheCommitAndUndoGivesBackEveryByte) {
    auto image = Open();
    const std::vector<Bytes> before = Files();
    WriteGuard guard(*image, "fix");
    TBuffer same;
    image->ReadPage(same, 3);
    image->WritePage(3, same);  // unchanged: not written, not journaled
    TBuffer seven = Page(7), eight = Page(8), nine = Page(9);
    image->WritePage(5, seven);
    image->WritePage(22, eight);          // the second volume's local page 3
    image->WritePage(image->SpacePages(), nine);  // added at the end
    TBuffer back;
    // Reads inside the guard see the staged page, while the files below still hold the old bytes.
    image->ReadPage(back, 22);
    EXPECT_EQ(back.Data()[100], 8);
    EXPECT_TRUE(Files() == before);

    const WriteGuard::Result written = guard.Commit();
    // Three pages: 5, 22 and the appended one; page 3 is left out because its staged bytes equal
    // what was read.
    EXPECT_EQ(written.pagesChanged, 3u);
    // The first journal of this database is number 1, named after the first volume.
    EXPECT_EQ(written.undoFile, UndoJournalPath(names[0], 1));
    const std::vector<Bytes> after = Files();
    EXPECT_EQ(after[0][5 * kPageSize + 10], 7);
    EXPECT_EQ(after[1][3 * kPageSize + 10], 8);
    // The second volume had 10 pages; the write at SpacePages() added an eleventh.
    EXPECT_EQ(after[1].size(), 11u * kPageSize);
    EXPECT_EQ(after[0][3 * kPageSize + 10], before[0][3 * kPageSize + 10]);

    const UndoPlan plan = PlanUndo(names);
    // Nothing has touched the pages since the commit, so none count as changed since.
    EXPECT_EQ(plan.entryCount, 3u);
    EXPECT_EQ(plan.changedSince, 0u);
    EXPECT_EQ(plan.journal.what, "fix");
    // The structure is released before the undo rewrites the files beneath it.
    image.reset();
    // false means not forced; a later test shows a forced undo going over pages changed since.
    EXPECT_EQ(ApplyUndo(names, false), 3u);
    EXPECT_TRUE(Files() == before);
    // Once applied, the journal is deleted, so planning again finds nothing and throws.
    EXPECT_FALSE(fs::exists(written.undoFile));
    EXPECT_THROW(PlanUndo(names), UndoError);
}

TEST_F(WriteGuardTest, WritesOutsideAGuardAndWildPagesAreRefused) {
    auto image = Open();
    TBuffer page = Page(1);
    // Without a live guard every write is refused, even to a valid page.
    EXPECT_THROW(image->WritePage(5, page), UnrecognizedDatabaseException);
    WriteGuard guard(*image, "fix");
    // Only SpacePages() itself appends; one beyond it would leave a gap and is refused.
    EXPECT_THROW(image->WritePage(image->SpacePages() + 1, page), UnrecognizedDatabaseException);
    TBuffer shortPage;
    shortPage.SetSize(kPageSize / 2);
    EXPECT_THROW(image->WritePage(5, shortPage), UnrecognizedDatabaseException);
    // Refused writes stage nothing; the one valid write that follows stages exactly one page.
    EXPECT_EQ(guard.StagedCount(), 0u);
    image->WritePage(5, page);
    EXPECT_EQ(guard.StagedCount(), 1u);
}

TEST_F(WriteGuardTest, AGuardWithoutCommitWritesNothing) {
    auto image = Open();
    const std::vector<Bytes> before = Files();
    {
        WriteGuard guard(*image, "fix");
        TBuffer page = Page(1);
        image->WritePage(5, page);
    }
    EXPECT_TRUE(Files() == before);
    TBuffer page = Page(1);
    EXPECT_THROW(image->WritePage(5, page), UnrecognizedDatabaseException);
    EXPECT_TRUE(UndoJournalNumbers(names[0]).empty());
}

TEST_F(WriteGuardTest, AHeldFileIsRefusedAndStaysReadable) {
    auto image = Open();
    const int fd = ::open(names[1].c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A shared non-blocking lock on the second volume stands for another process holding it; the
    // guard must refuse and name that file in quotes.
    ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
    try {
        WriteGuard guard(*image, "fix");
        FAIL() << "the guard took a file another process holds";
    } catch (const WriteRefused& e) {
        EXPECT_NE(std::string(e.what()).find("\"" + names[1] + "\""), std::string::npos) << e.what();
    }
    TBuffer page;
    // The refusal leaves reading untouched: local page 3 of the second volume still reads as a
    // full data page.
    image->ReadPage(page, 22);
    EXPECT_EQ(page.Size(), kPageSize);
    EXPECT_EQ(page.Data()[0], kPageData);
    // Undo is refused the same way.
    ::close(fd);
    {
        WriteGuard guard(*image, "fix");
        TBuffer one = Page(1);
        image->WritePage(22, one);
        // With the lock gone the guard commits one page, leaving a journal to undo.
        guard.Commit();
    }
    image.reset();
    const int again = ::open(names[0].c_str(), O_RDONLY);
    // The lock is now on the first volume, the one whose journal is applied; undo is refused until
    // it is closed, then restores the one page.
    ASSERT_EQ(::flock(again, LOCK_SH | LOCK_NB), 0);
    EXPECT_THROW(ApplyUndo(names, false), UndoError);
    ::close(again);
    EXPECT_EQ(ApplyUndo(names, false), 1u);
}

TEST_F(WriteGuardTest, UndoRefusesPagesChangedSinceUnlessForcedAndRunsStackUp) {
    auto image = Open();
    const std::vector<Bytes> original = Files();
    // Two runs write page 5 with fill 1 and then 2; each commit takes the next journal number.
    for (std::uint8_t run = 1; run <= 2; ++run) {
        WriteGuard guard(*image, "fix");
        TBuffer page = Page(run);
        image->WritePage(5, page);
        EXPECT_EQ(guard.Commit().undoFile, UndoJournalPath(names[0], run));
    }
    image.reset();
    EXPECT_EQ(UndoJournalNumbers(names[0]), (std::vector<int>{1, 2}));
    {
        // Someone wrote the page after the second run.
        std::fstream f(names[0], std::ios::in | std::ios::out | std::ios::binary);
        // Byte 10 of page 5 is set to 0x55, so the page no longer matches what the second run
        // left.
        f.seekp(5 * kPageSize + 10);
        f.put(static_cast<char>(0x55));
    }
    EXPECT_EQ(PlanUndo(names).changedSince, 1u);
    EXPECT_THROW(ApplyUndo(names, false), UndoError);
    // The newest journal, number 2, goes first; forced, it restores the first run's page despite
    // the change.
    EXPECT_EQ(ApplyUndo(names, true), 1u);
    EXPECT_EQ(test::ReadFileBytes(names[0])[5 * kPageSize + 10], 1);  // as the first run left it
    // Page 5 now matches what the first run committed, so journal 1 applies without forcing and
    // the original files come back.
    EXPECT_EQ(ApplyUndo(names, false), 1u);
    EXPECT_TRUE(Files() == original);
    EXPECT_THROW(ApplyUndo({names[0]}, false), UndoError);  // nothing left to undo
}

TEST_F(WriteGuardTest, PagesBeyondTheMemoryLimitWaitInAScratchFile) {
    auto image = Open();
    const std::vector<Bytes> before = Files();
    // With room for two pages in memory, pages 2 to 7 stage six pages, of which the last four
    // spill to the scratch file.
    WriteGuard guard(*image, "fix", 2 * kPageSize);
    for (std::uint8_t p = 2; p < 8; ++p) {
        TBuffer page = Page(p);
        image->WritePage(p, page);
    }
    TBuffer again = Page(0x77);
    image->WritePage(7, again);  // a spilled page staged once more
    // Restaging page 7 replaces its spilled copy, so both counts stay as they were.
    EXPECT_EQ(guard.StagedCount(), 6u);
    EXPECT_EQ(guard.SpilledCount(), 4u);
    TBuffer back;
    for (std::uint8_t p = 2; p < 7; ++p) {
        image->ReadPage(back, p);
        EXPECT_EQ(back.Data()[kPageSize - 1], p);
    }
    image->ReadPage(back, 7);
    EXPECT_EQ(back.Data()[0], 0x77);
    EXPECT_TRUE(Files() == before);
    EXPECT_EQ(guard.Commit().pagesChanged, 6u);
    const Bytes after = test::ReadFileBytes(names[0]);
    for (std::uint8_t p = 2; p < 7; ++p) EXPECT_EQ(after[p * kPageSize + 5], p);
    EXPECT_EQ(after[7 * kPageSize + 5], 0x77);
    // The scratch file had no name: nothing is left beside the database but the undo file.
    std::size_t entries = 0;
    // Every entry of the folder holding the volumes is counted; a named scratch file would raise
    // the total.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(fs::path(names[0]).parent_path())) ++entries;
    EXPECT_EQ(entries, names.size() + 1 + 1);  // the volumes, the undo file, the test's log
    image.reset();
    EXPECT_EQ(ApplyUndo(names, false), 6u);
    EXPECT_TRUE(Files() == before);
}

TEST_F(WriteGuardTest, ADamagedUndoFileOnDiskRestoresNothing) {
    auto image = Open();
    {
        WriteGuard guard(*image, "fix");
        for (std::uint8_t p = 2; p < 6; ++p) {
            TBuffer page = Page(p);
            image->WritePage(p, page);
        }
        guard.Commit();
    }
    image.reset();
    const std::vector<Bytes> repaired = Files();
    const std::string undo = UndoJournalPath(names[0], 1);
    const Bytes good = test::ReadFileBytes(undo);
    // Cut short, and one byte of the last page image changed: the file is read whole before anything.
    for (const std::size_t change : {good.size() - 1, good.size() - 200}) {
        Bytes bad = good;
        if (change == good.size() - 1) {
            bad.resize(change);
        } else {
            bad[change] ^= 0x01;
        }
        std::ofstream(undo, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
        EXPECT_THROW(PlanUndo(names), UndoError);
        // Even a forced undo is refused, and the files stay exactly as the repair left them.
        EXPECT_THROW(ApplyUndo(names, true), UndoError);
        EXPECT_TRUE(Files() == repaired);
    }
    // With its good bytes back the journal still applies, so the refused attempts did not use it
    // up.
    std::ofstream(undo, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
    EXPECT_EQ(ApplyUndo(names, false), 4u);
}

TEST(UndoJournalTest, DamagedOrForeignUndoFilesAreRefusedNotTrusted) {
    // A journal built in memory with one volume and one entry, encoded and decoded round trip.
    UndoJournal j;
    j.pageSize = 1024;
    j.what = "fix";
    j.volumes = {{"/db/a.fdb", 4096}};
    UndoEntry e;
    e.localPage = 2;
    e.globalPage = 2;
    e.before.assign(1024, 0x42);
    // The entry's checksum matches its before-image.
    e.crcBefore = Crc32(e.before);
    j.entries.push_back(e);
    const std::vector<std::uint8_t> good = EncodeUndoJournal(j);
    const UndoJournal back = DecodeUndoJournal(good);
    EXPECT_EQ(back.entries.size(), 1u);
    EXPECT_EQ(back.entries[0].before, e.before);
    EXPECT_EQ(back.volumes[0].path, "/db/a.fdb");

    // Every cut, every flipped byte and a few lying counts are refused.
    for (std::size_t n = 0; n < good.size(); n += 37) {
        EXPECT_THROW(DecodeUndoJournal(std::span<const std::uint8_t>(good.data(), n)), UndoError) << n;
        auto flipped = good;
        flipped[n] ^= 0x10;
        EXPECT_THROW(DecodeUndoJournal(flipped), UndoError) << n;
    }
    struct Lie { std::uint32_t pageSize, volumes, entries; };
    // The lies are a page size of 0 or 70000, above the 65535 a 16-bit size can hold, no volumes,
    // and counts of 2^31.
    for (const Lie lie : {Lie{0, 1, 1}, Lie{70000, 1, 1}, Lie{1024, 0, 1}, Lie{1024, 1u << 31, 1}, Lie{1024, 1, 1u << 31}}) {
        UndoJournal bad = j;
        bad.pageSize = lie.pageSize;
        auto bytes = EncodeUndoJournal(bad);
        // Patch the counts past the encoder, then seal the checksum again so that only the counts lie.
        const std::size_t volumesAt = 8 + 4 + 4 + 8 + 4 + 3;
        EncodeLE<std::uint32_t>(bytes.data() + volumesAt, lie.volumes);
        const std::size_t entriesAt = volumesAt + 4 + 4 + 9 + 8;
        EncodeLE<std::uint32_t>(bytes.data() + entriesAt, lie.entries);
        // The CRC of every byte before bodyEnd is written at bodyEnd, so the checksum holds and
        // only the counts are wrong.
        const std::size_t bodyEnd = bytes.size() - 12;
        EncodeLE<std::uint32_t>(bytes.data() + bodyEnd, Crc32(std::span<const std::uint8_t>(bytes.data(), bodyEnd)));
        EXPECT_THROW(DecodeUndoJournal(bytes), UndoError) << lie.pageSize << " " << lie.volumes << " " << lie.entries;
    }
}

}  // namespace
}  // namespace korvandel
