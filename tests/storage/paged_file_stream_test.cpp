/*
 * Exercises PagedFileStream, which serves reads of an opened file from one loaded window, and
 * BufFileStream, which streams a file byte by byte through a resizable buffer. The fixture opens a
 * 300-byte file with a 64-byte window, so window starts, window ends and the file end are all
 * reached at small offsets. The tests expect seeks to fail at or past the end and below 0, reads
 * no longer than the window to zero-fill bytes past the end, and longer reads to stop there and
 * fail. WindowLoads and WindowStart show when the window moves, View hands out window bytes in
 * place, and a writer's lock refuses a second writer but admits readers.
 */
#include "storage/paged_file_stream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <numeric>

#include "storage/buf_file_stream.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

using test::Bytes;

// Byte i is (i * 7 + 3) mod 256; since 7 is odd, any 256 consecutive bytes differ, so a read from
// a wrong offset shows up, e.g. b[0] = 3 and b[1] = 10.
Bytes Sequence(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

// A small window makes every window boundary reachable with a few hundred bytes.
class PagedStreamTest : public ::testing::Test {
protected:
    test::TempDir dir;
    Bytes content = Sequence(300);
    // Members initialize in declaration order, so dir and content already exist when this write
    // uses them.
    std::string path = dir.Write("data.bin", content);
    // The 300 bytes are four whole 64-byte windows plus 44 bytes.
    PagedFileStream stream{64};
};

TEST_F(PagedStreamTest, SeekIsTrueInsideTheFileOnly) {
    stream.Open(path, FileAccess::ReadOnly);
    EXPECT_EQ(stream.FileSize(), 300);
    EXPECT_TRUE(stream.Seek(299));
    EXPECT_FALSE(stream.Seek(300));
    EXPECT_FALSE(stream.Seek(-1));
    std::uint8_t b = 0;
    EXPECT_TRUE(stream.Seek(299));
    EXPECT_TRUE(stream.ReadByte(b));
    EXPECT_EQ(b, content[299]);
    EXPECT_FALSE(stream.ReadByte(b));
}

TEST_F(PagedStreamTest, ReadsAcrossWindowsGiveTheFileBytes) {
    stream.Open(path, FileAccess::ReadOnly);
    // Starts 63 and 64 sit on either side of the first window end; combinations that pass byte
    // 300, such as 250 + 64, are skipped.
    for (std::int64_t start : {0, 10, 32, 63, 64, 100, 250}) {
        for (std::int64_t count : {1, 16, 54, 64}) {
            if (start + count > 300) continue;
            Bytes out(static_cast<std::size_t>(count));
            ASSERT_TRUE(stream.Seek(start));
            ASSERT_TRUE(stream.Read(out.data(), count));
            EXPECT_TRUE(std::equal(out.begin(), out.end(), content.begin() + start)) << start << "+" << count;
        }
    }
}

TEST_F(PagedStreamTest, ReadEndingOnTheWindowEndReloadsFirst) {
    stream.Open(path, FileAccess::ReadOnly);
    ASSERT_TRUE(stream.Seek(16));
    const auto loads = stream.WindowLoads();
    Bytes out(48);
    ASSERT_TRUE(stream.Read(out.data(), 48));  // 16 + 48 == window size
    // Bytes 16 to 63 were already in the opening window, yet a read ending exactly at its end
    // reloads the window from the read's start.
    EXPECT_EQ(stream.WindowLoads(), loads + 1);
    EXPECT_EQ(stream.WindowStart(), 16);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), content.begin() + 16));
}

TEST_F(PagedStreamTest, TailPastTheEndReadsAsZero) {
    stream.Open(path, FileAccess::ReadOnly);
    ASSERT_TRUE(stream.Seek(280));
    Bytes out(40, 0xAA);
    ASSERT_TRUE(stream.Read(out.data(), 40));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 20, content.begin() + 280));
    // 280 + 20 reaches the file end, so the last 20 of the 40 bytes are zero-filled instead of
    // keeping 0xAA, and the read still succeeds.
    EXPECT_TRUE(std::all_of(out.begin() + 20, out.end(), [](std::uint8_t b) { return b == 0; }));
    // After a failed seek the window must not hand out bytes it still holds from earlier.
    EXPECT_FALSE(stream.Seek(1000));
    ASSERT_TRUE(stream.Read(out.data(), 8));
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 8, [](std::uint8_t b) { return b == 0; }));
}

TEST_F(PagedStreamTest, ViewShowsTheSameBytesInPlace) {
    stream.Open(path, FileAccess::ReadOnly);
    for (std::int64_t start : {0, 40, 63, 64, 250}) {
        const std::uint8_t* view = stream.View(start, 40);
        ASSERT_NE(view, nullptr) << start;
        for (std::int64_t i = 0; i < 40; ++i) {
            const std::uint8_t expected = start + i < 300 ? content[static_cast<std::size_t>(start + i)] : 0;
            ASSERT_EQ(view[i], expected) << start << "+" << i;
        }
    }
    EXPECT_EQ(stream.View(300, 1), nullptr);
    EXPECT_EQ(stream.View(0, 65), nullptr);  // more than the window
    EXPECT_EQ(stream.View(0, 0), nullptr);
}

TEST_F(PagedStreamTest, LongReadGoesByteByByteAndStopsAtTheEnd) {
    stream.Open(path, FileAccess::ReadOnly);
    Bytes out(200);
    ASSERT_TRUE(stream.Seek(50));
    EXPECT_TRUE(stream.Read(out.data(), 200));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), content.begin() + 50));
    ASSERT_TRUE(stream.Seek(200));
    // 150 bytes from 200 exceed both the window and the file: the 100 real bytes are copied, then
    // the read fails.
    EXPECT_FALSE(stream.Read(out.data(), 150));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, content.begin() + 200));
}

TEST_F(PagedStreamTest, SequentialPassLoadsEachWindowOnce) {
    PagedFileStream big(100);
    big.Open(path, FileAccess::ReadOnly);
    const auto loadsAfterOpen = big.WindowLoads();
    Bytes page(20);
    // The page at 80 ends at 100 and moves the window to [80, 180), the page at 160 moves it to
    // [160, 260), and the page at 240 moves it to [240, 340), which covers the rest.
    for (std::int64_t p = 0; p < 15; ++p) {
        ASSERT_TRUE(big.Seek(p * 20));
        ASSERT_TRUE(big.Read(page.data(), 20));
    }
    // Windows start at 0 (the open), 80, 160 and 240: reads that end on a window end reload early.
    EXPECT_EQ(big.WindowLoads() - loadsAfterOpen, 3);
}

TEST_F(PagedStreamTest, WriteIsVisibleToLaterReadsAndGrowsTheFile) {
    stream.Open(path, FileAccess::ReadWriteDenyWrite);
    const Bytes patch = {9, 8, 7, 6};
    ASSERT_TRUE(stream.WriteAt(patch.data(), 4, 298));
    // Writing 4 bytes at 298 runs 2 bytes past the old 300-byte end, so the file grows to 302.
    EXPECT_EQ(stream.FileSize(), 302);
    Bytes out(4);
    ASSERT_TRUE(stream.Seek(298));
    ASSERT_TRUE(stream.Read(out.data(), 4));
    EXPECT_EQ(out, patch);
    stream.Close();
    EXPECT_EQ(test::ReadFileBytes(path).size(), 302u);
}

TEST_F(PagedStreamTest, ReadOnlyStreamRefusesWrites) {
    stream.Open(path, FileAccess::ReadOnly);
    const Bytes patch = {1};
    EXPECT_FALSE(stream.WriteAt(patch.data(), 1, 0));
    EXPECT_EQ(test::ReadFileBytes(path), content);
}

TEST_F(PagedStreamTest, WriterLockKeepsASecondWriterOut) {
    stream.Open(path, FileAccess::ReadWriteDenyWrite);
    PagedFileStream second(64);
    try {
        // The fixture stream still holds the file for writing, so this open must throw with
        // WriteRefused set.
        second.Open(path, FileAccess::ReadWriteDenyWrite);
        FAIL() << "a second writer was let in";
    } catch (const FileOpenError& e) {
        EXPECT_TRUE(e.WriteRefused());
    }
    // A reader is still admitted while the writer holds its lock.
    EXPECT_NO_THROW(second.Open(path, FileAccess::ReadOnly));
    EXPECT_TRUE(second.Seek(10));
}

TEST_F(PagedStreamTest, OpenErrorsClearTheNameAndKeepTheCause) {
    try {
        stream.Open(dir.File("missing"), FileAccess::ReadOnly);
        FAIL();
    } catch (const FileOpenError& e) {
        EXPECT_FALSE(e.WriteRefused());
        EXPECT_FALSE(std::string(e.what()).empty());
    }
    EXPECT_TRUE(stream.FileName().empty());
    EXPECT_EQ(stream.FileSize(), 0);
    // Opening a directory path fails the same way.
    EXPECT_THROW(stream.Open(dir.Path().string(), FileAccess::ReadOnly), FileOpenError);
}

TEST(PagedStreamWindows, JumpsLoadAShortWindowAndPassesGrowIntoWholeOnes) {
    test::TempDir dir;
    const Bytes content = Sequence(3 * 1024 * 1024 + 100);
    const std::string path = dir.Write("big", content);
    constexpr std::int64_t kWindow = 1024 * 1024;
    constexpr std::int64_t kPage = 8192;
    PagedFileStream s(kWindow);
    s.Open(path, FileAccess::ReadOnly);
    EXPECT_EQ(s.WindowLength(), PagedFileStream::kShortLoad);  // the header needs no megabyte

    Bytes page(kPage);
    // Each start is a jump away from the previous read, so each load is again a short window; 3 *
    // kWindow lies exactly 100 bytes before the end, so that 100-byte read ends on the file end.
    for (std::int64_t start : {2 * kWindow + 3 * kPage, kPage * 5, 3 * kWindow}) {
        ASSERT_TRUE(s.Seek(start));
        EXPECT_EQ(s.WindowLength(), PagedFileStream::kShortLoad) << start;
        ASSERT_TRUE(s.Read(page.data(), 100));
        EXPECT_TRUE(std::equal(page.begin(), page.begin() + 100, content.begin() + start));
    }

    // A pass from the start: after the short opening window every load is a whole one.
    const auto loads = s.WindowLoads();
    for (std::int64_t p = 0; p * kPage < static_cast<std::int64_t>(content.size()); ++p) {
        ASSERT_TRUE(s.Seek(p * kPage));
        // The last page holds only 100 real bytes (3 MiB + 100 minus 384 whole pages), yet the
        // page-sized read must succeed; only the first n bytes are compared.
        ASSERT_TRUE(s.Read(page.data(), kPage));
        const auto n = std::min<std::int64_t>(kPage, static_cast<std::int64_t>(content.size()) - p * kPage);
        ASSERT_TRUE(std::equal(page.begin(), page.begin() + n, content.begin() + p * kPage)) << p;
    }
    EXPECT_EQ(s.WindowLength(), kWindow);
    // 385 page reads cross the file, so at most five loads means each whole 1 MiB window serves
    // many pages.
    EXPECT_LE(s.WindowLoads() - loads, 5);
}

TEST(BufFileStream, StreamsTheWholeFileWhateverTheBufferSize) {
    test::TempDir dir;
    const Bytes content = Sequence(1000);
    const std::string path = dir.Write("f", content);
    for (std::int64_t bufferSize : {1, 7, 64, 1000, 5000}) {
        BufFileStream s(bufferSize);
        s.Open(path, FileAccess::ReadOnly);
        Bytes got;
        std::uint8_t b = 0;
        while (s.ReadByte(b)) {
            got.push_back(b);
            // From byte 500 on, a 33-byte buffer must continue exactly where the old buffer left
            // off.
            if (got.size() == 500) s.SetBufferSize(33);  // resizing midway keeps the position
        }
        EXPECT_EQ(got, content) << bufferSize;
        EXPECT_EQ(s.Position(), 1000);
    }
    BufFileStream empty(16);
    empty.Open(dir.Write("empty", {}), FileAccess::ReadOnly);
    std::uint8_t b = 0;
    EXPECT_FALSE(empty.ReadByte(b));
    BufFileStream missing(16);
    EXPECT_THROW(missing.Open(dir.File("nope"), FileAccess::ReadOnly), FileOpenError);
    EXPECT_EQ(missing.FileSize(), 0);
}

}  // namespace
}  // namespace korvandel
