/*
 * Tests how TGDBFile opens a single volume: how the header's major and minor words and page size
 * become a version and a page count, when the UI is asked (an unknown version, a bad page size, or
 * the ask flag), how cancelling aborts, how short or missing files fail, and how pages are read
 * and written. Each test gets a TestContext whose fake UI records every question and supplies set
 * answers, and whose log can be counted. The last test opens several volumes in turn, the first
 * one settling the version for the rest.
 */
#include "storage/gdb_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "storage/messages.h"
#include "storage/ods.h"
#include "storage/volume_list.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

using test::Bytes;
using test::HeaderFields;
using test::MakeVolume;

class GdbFileTest : public ::testing::Test {
protected:
    test::TestContext tc;

    // By default a volume opens read-write, with no asking and no forced version (0).
    std::unique_ptr<TGDBFile> Open(const std::string& path, bool ask = false, OdsVersion ods = 0,
                                   VolumeAccess access = VolumeAccess::ReadWrite) {
        return std::make_unique<TGDBFile>(tc.Ctx(), path, ask, ods, access);
    }
    // Every call writes the same name, db.fdb, in the context's folder.
    std::string Write(const Bytes& bytes) { return tc.Dir().Write("db.fdb", bytes); }
};

TEST_F(GdbFileTest, HealthyHeaderOpensWithoutAsking) {
    // The fields are page size, major, minor and file length in bytes; 8192 × 5 + 100 bytes give
    // five pages, the 100-byte tail not counted.
    const Bytes bytes = MakeVolume({8192, 0x800C, 0, 8192 * 5 + 100});
    const std::string path = Write(bytes);
    bool ask = false;
    OdsVersion ods = 0;
    TGDBFile f(tc.Ctx(), path, ask, ods);
    EXPECT_EQ(f.Ods(), ODS_FB_12_0);
    EXPECT_EQ(ods, ODS_FB_12_0);
    EXPECT_EQ(f.PageSize(), 8192u);
    EXPECT_EQ(f.PageCount(), 5);
    EXPECT_TRUE(f.IsWritable());
    EXPECT_TRUE(tc.Ui().odsRequests.empty());
    EXPECT_TRUE(tc.Ui().pageSizeRequests.empty());
    // The major word 0x800C is logged in decimal as 32780.
    EXPECT_EQ(tc.CountInLog("Info> File ODS major: 32780; ODS minor: 0; Page size: 8192\r\n"), 1);
}

// Where each family keeps its minor word; the other candidate offsets hold a decoy value.
TEST_F(GdbFileTest, MinorWordIsReadWhereTheMajorWordSaysItLives) {
    struct Case { std::uint16_t major; std::size_t minorOffset; std::uint16_t minor; OdsVersion expected; };
    const Case cases[] = {
        {0x800B, 62, 2, ODS_FB_11_2}, {0x800C, 64, 0, ODS_FB_12_0}, {0x800D, 64, 1, ODS_FB_13_1},
        {0x000A, 62, 1, ODS_10_1},    {0x0008, 62, 2, ODS_IB_8_2},  {0x000F, 62, 0, ODS_IB_15_0},
        {0x0010, 20, 0, ODS_IB_16_0}, {0x0011, 20, 0, ODS_IB_17_0}, {0x0012, 20, 0, ODS_IB_18_0},
    };
    for (const auto& c : cases) {
        Bytes bytes = MakeVolume({4096, c.major, 0, 4096 * 2});
        // The decoy 0x7777 is written at all three candidate offsets, then the real minor replaces
        // one of them, so a read from the wrong offset gives a wrong version.
        for (std::size_t decoy : {20, 62, 64}) test::Put16(bytes, decoy, 0x7777);
        test::Put16(bytes, c.minorOffset, c.minor);
        // Majors of 0x0010 and up keep their minor at offset 20 and also need the major repeated
        // at offset 18.
        if (c.minorOffset == 20) test::Put16(bytes, 18, c.major);
        const std::string path = Write(bytes);
        auto f = Open(path);
        EXPECT_EQ(f->Ods(), c.expected) << std::hex << c.major;
    }
    EXPECT_TRUE(tc.Ui().odsRequests.empty());
}

TEST_F(GdbFileTest, VersionsOutsideTheTableAreAskedFor) {
    struct Case { std::uint16_t major; std::uint16_t minor; };
    // InterBase 13.0 has no flag and is not known; 12.2 with the flag neither; nor anything garbage.
    const Case cases[] = {{0x000D, 0}, {0x800C, 2}, {0x0009, 1}, {0x0013, 0}, {0xFFFF, 0xFFFF}, {0, 0}};
    for (const auto& c : cases) {
        tc.Ui().odsRequests.clear();
        tc.Ui().odsAnswer = ODS_FB_12_0;
        const std::string path = Write(MakeVolume({4096, c.major, c.minor, 4096 * 2}));
        auto f = Open(path);
        ASSERT_EQ(tc.Ui().odsRequests.size(), 1u);
        // The question is put with the file's own major and minor as the current value, and the
        // answer (12.0 here) becomes the version.
        EXPECT_EQ(tc.Ui().odsRequests[0].current, MakeOds(c.major, c.minor));
        EXPECT_EQ(f->Ods(), ODS_FB_12_0);
    }
    // 32780 is the answered 0x800C, logged as the major that was set.
    EXPECT_GE(tc.CountInLog("Warning> Database ODS major set to 32780"), 1);
    EXPECT_GE(tc.CountInLog("Warning> Database ODS minor set to 0"), 1);
}

TEST_F(GdbFileTest, AskFlagAsksBothWithTheFileValuesPreselectedAndIsReset) {
    const std::string path = Write(MakeVolume({8192, 0x800D, 1, 8192 * 3}));
    tc.Ui().odsAnswer = ODS_FB_13_0;
    tc.Ui().pageSizeAnswer = 4096;
    bool ask = true;
    OdsVersion ods = 0;
    TGDBFile f(tc.Ctx(), path, ask, ods);
    // The ask flag is passed by reference and is false after the open, so later opens with the
    // same flag do not ask again.
    EXPECT_FALSE(ask);
    ASSERT_EQ(tc.Ui().odsRequests.size(), 1u);
    EXPECT_EQ(tc.Ui().odsRequests[0].current, ODS_FB_13_1);
    ASSERT_EQ(tc.Ui().pageSizeRequests.size(), 1u);
    EXPECT_EQ(tc.Ui().pageSizeRequests[0].pageSizeRead, 8192u);
    EXPECT_TRUE(tc.Ui().pageSizeRequests[0].ask);
    const auto request = DescribePageSizeRequest(8192, true);
    EXPECT_EQ(request.preselected, 8192u);
    EXPECT_EQ(request.message, "It is marked that database has \r\n8192 bytes page-size\r\nConfirm this value or choose another one.");
    EXPECT_EQ(f.Ods(), ODS_FB_13_0);
    EXPECT_EQ(ods, ODS_FB_13_0);
    EXPECT_EQ(f.PageSize(), 4096u);
    // The 24576-byte file, counted at the answered page size of 4096, holds six pages.
    EXPECT_EQ(f.PageCount(), 6);
    EXPECT_EQ(tc.CountInLog("Warning> Database page size set to 4096"), 1);
}

TEST(OdsRequest, ListsTheTableThenTheUnknownEntryAndPreselectsTheCurrentVersion) {
    const auto known = DescribeOdsRequest(ODS_FB_12_0);
    // The 20 entries are the known versions followed by the "choose" entry at index 19.
    ASSERT_EQ(known.entries.size(), 20u);
    EXPECT_EQ(known.entries[known.preselected], "Firebird 3.0 (ODS 12.0)");
    EXPECT_EQ(known.entries.back(), "Choose proper version of ODS");
    EXPECT_EQ(known.message, "ODS version for this database set as 32780.0\r\nYou can choose desired ODS version from the list below");
    const auto unknown = DescribeOdsRequest(MakeOds(0x000D, 2));
    // An unknown version preselects index 19, which maps to no version, as -1 does.
    EXPECT_EQ(unknown.preselected, 19);
    EXPECT_FALSE(OdsOfRequestEntry(unknown.preselected).has_value());
    EXPECT_EQ(OdsOfRequestEntry(known.preselected), ODS_FB_12_0);
    EXPECT_FALSE(OdsOfRequestEntry(-1).has_value());
}

TEST_F(GdbFileTest, BadPageSizesAskWithTheManualMessage) {
    // Sizes of 0, 65535, 512 and 3000 are all refused; with the answer 1024, the 10000-byte file
    // holds nine pages.
    for (std::uint16_t size : {0, 65535, 512, 3000}) {
        tc.Ui().pageSizeRequests.clear();
        tc.Ui().pageSizeAnswer = 1024;
        auto f = Open(Write(MakeVolume({size, 0x800C, 0, 10000})));
        ASSERT_EQ(tc.Ui().pageSizeRequests.size(), 1u) << size;
        EXPECT_EQ(f->PageSize(), 1024u);
        EXPECT_EQ(f->PageCount(), 9);
        const auto request = DescribePageSizeRequest(size, false);
        EXPECT_EQ(request.preselected, 1024u);
        EXPECT_EQ(request.message, msg::kPageSizeManualMessage);
    }
}

TEST_F(GdbFileTest, CancellingAChoiceAbortsSilentlyAndLeavesTheFileAlone) {
    struct Case { HeaderFields fields; bool cancelOds; const char* box; const char* warning; };
    const Case cases[] = {
        {{8192, 0x000D, 0, 9000}, true, msg::kCanceledOds, msg::kUserCancelOds},
        {{0, 0x800C, 0, 9000}, false, msg::kCanceledPageSize, msg::kUserCancelPageSize},
    };
    for (const auto& c : cases) {
        test::TestContext local;
        // The second case cancels the page-size question, the fresh context giving no page size
        // answer.
        local.Ui().odsAnswer = c.cancelOds ? std::nullopt : std::optional<OdsVersion>(ODS_FB_12_0);
        const Bytes bytes = MakeVolume(c.fields);
        const std::string path = local.Dir().Write("db", bytes);
        bool ask = false;
        OdsVersion ods = 0;
        // A cancelled choice throws SilentAbort after showing one box and logging a warning and
        // the abort, and the file's bytes are left as they were.
        EXPECT_THROW(TGDBFile(local.Ctx(), path, ask, ods), SilentAbort);
        ASSERT_EQ(local.Ui().errorBoxes.size(), 1u);
        EXPECT_EQ(local.Ui().errorBoxes[0], c.box);
        EXPECT_EQ(local.CountInLog(std::string("Warning> ") + c.warning), 1);
        EXPECT_EQ(local.CountInLog("Error> Can't open database file \"" + path + "\"\r\nOperation aborted"), 1);
        EXPECT_EQ(test::ReadFileBytes(path), bytes);
    }
}

TEST_F(GdbFileTest, FilesTooShortOrMissingFailWithTheirMessages) {
    const std::string missing = tc.Dir().File("missing.fdb");
    try {
        Open(missing);
        FAIL();
    } catch (const UnrecognizedDatabaseException& e) {
        EXPECT_EQ(std::string(e.what()), msg::FileNotFound(missing));
    }
    EXPECT_EQ(tc.CountInLog("Error> " + msg::FileNotFound(missing)), 1);
    // A folder path is refused with the same exception as a missing file.
    EXPECT_THROW(Open(tc.Dir().Path().string()), UnrecognizedDatabaseException);  // a folder is no volume

    // Lengths up to 16 bytes fail with the file-smaller-than-page-header message; 17 bytes pass.
    for (std::size_t size : {0, 1, 15, 16}) {
        const std::string path = tc.Dir().Write("short" + std::to_string(size), Bytes(size, 0x41));
        try {
            Open(path);
            FAIL() << size;
        } catch (const UnrecognizedDatabaseException& e) {
            EXPECT_EQ(std::string(e.what()), msg::CantOpenDatabaseFile(path, msg::FileSmallerThanPageHeader(path)));
        }
        // Logged plain and wrapped, and nothing written to the file.
        EXPECT_EQ(tc.CountInLog(msg::FileSmallerThanPageHeader(path)), 2);
        EXPECT_EQ(test::ReadFileBytes(path), Bytes(size, 0x41));
    }
    EXPECT_TRUE(tc.Ui().odsRequests.empty());
}

TEST_F(GdbFileTest, SeventeenBytesPassTheSizeCheckAndAskForEverything) {
    const std::string path = Write(Bytes(17, 0));
    tc.Ui().odsAnswer = ODS_FB_12_0;
    tc.Ui().pageSizeAnswer = 4096;
    auto f = Open(path);
    ASSERT_EQ(tc.Ui().odsRequests.size(), 1u);
    // Seventeen zero bytes give a major and minor of 0, hence a current version of 0 and a
    // page-size question.
    EXPECT_EQ(tc.Ui().odsRequests[0].current, 0);
    EXPECT_EQ(tc.Ui().pageSizeRequests.size(), 1u);
    // Seventeen bytes are less than one 4096-byte page, so the count is 0, yet page 0 can still be
    // read.
    EXPECT_EQ(f->PageCount(), 0);
    TBuffer page;
    EXPECT_NO_THROW(f->ReadPage(page, 0));  // the one partial page reads, its tail as zeros
    EXPECT_EQ(page.Size(), 4096);
    EXPECT_EQ(page.Data()[4095], 0);
}

TEST_F(GdbFileTest, ReadPageReadsPartialLastPageAndFailsAtTheEnd) {
    Bytes bytes = MakeVolume({1024, 0x800B, 2, 1024 * 3 + 10});
    const std::string path = Write(bytes);
    auto f = Open(path);
    // 1024 × 3 + 10 bytes count three pages; the ten-byte page 3 is still readable.
    EXPECT_EQ(f->PageCount(), 3);
    TBuffer page;
    f->ReadPage(page, 1);
    EXPECT_TRUE(std::equal(page.Data(), page.Data() + 1024, bytes.begin() + 1024));
    f->ReadPage(page, 3);
    EXPECT_TRUE(std::equal(page.Data(), page.Data() + 10, bytes.begin() + 3072));
    EXPECT_TRUE(std::all_of(page.Data() + 10, page.Data() + 1024, [](std::uint8_t b) { return b == 0; }));
    // The read leaves the buffer's position at 0.
    EXPECT_EQ(page.Position(), 0);
    // 0xFFFFFFFF checks that a page number this large fails as end of file, not by its offset
    // wrapping round.
    for (std::uint32_t pageNumber : {4u, 0xFFFFFFFFu}) {
        try {
            f->ReadPage(page, pageNumber);
            FAIL();
        } catch (const UnrecognizedDatabaseException& e) {
            EXPECT_EQ(std::string(e.what()), msg::UnexpectedEofReadingPage(path, pageNumber));
        }
    }
}

TEST_F(GdbFileTest, WritePageWritesExactlyOnePage) {
    Bytes bytes = MakeVolume({1024, 0x800B, 2, 1024 * 3});
    const std::string path = Write(bytes);
    auto f = Open(path);
    TBuffer page;
    page.SetSize(1024);
    std::fill(page.Data(), page.Data() + 1024, 0x5A);
    f->WritePage(1, page);
    TBuffer back;
    f->ReadPage(back, 1);
    EXPECT_TRUE(std::equal(back.Data(), back.Data() + 1024, page.Data()));
    // Past the end the file grows by the page.
    f->WritePage(4, page);
    // Writing page 4 of a three-page file leaves it at five pages, 5120 bytes.
    EXPECT_EQ(f->FileSize(), 1024 * 5);

    const Bytes before = test::ReadFileBytes(path);
    // Buffers of any size other than the page size are refused, and the file stays byte for byte
    // as before.
    for (std::int64_t wrongSize : {0, 1023, 1025, 2048}) {
        TBuffer wrong;
        wrong.SetSize(wrongSize);
        try {
            f->WritePage(2, wrong);
            FAIL() << wrongSize;
        } catch (const UnrecognizedDatabaseException& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(msg::CantWritePage(path, 2)));
        }
    }
    EXPECT_EQ(test::ReadFileBytes(path), before);
}

TEST_F(GdbFileTest, VolumeThatRefusesWritesOpensReadOnlyWithAWarning) {
    const Bytes bytes = MakeVolume({1024, 0x800C, 0, 1024 * 2});
    const std::string path = Write(bytes);
    // Another process holding the file for writing stands in for a read-only medium.
    const int holder = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    // An exclusive flock on another descriptor makes the read-write open fail, so the volume falls
    // back to read-only; the lock is released only after the open.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    auto f = Open(path);
    ::close(holder);
    EXPECT_FALSE(f->IsWritable());
    EXPECT_EQ(tc.CountInLog("Warning> File \"" + path + "\" can't be opened for writing"), 1);
    TBuffer page;
    f->ReadPage(page, 1);
    try {
        f->WritePage(1, page);
        FAIL();
    } catch (const UnrecognizedDatabaseException& e) {
        EXPECT_EQ(std::string(e.what()), msg::CantWritePage(path, 1) + "\r\n" + msg::VolumeIsReadOnly(path));
    }
    EXPECT_EQ(test::ReadFileBytes(path), bytes);

    // Asking for read-only access gives a volume that refuses writes as well.
    auto readOnly = Open(path, false, 0, VolumeAccess::ReadOnly);
    EXPECT_FALSE(readOnly->IsWritable());
    EXPECT_THROW(readOnly->WritePage(0, page), UnrecognizedDatabaseException);
}

TEST_F(GdbFileTest, LaterVolumesTakeTheFirstVolumesVersionWithoutAsking) {
    // The ask flag is set, so only the first volume asks both questions.
    const std::string first = tc.Dir().Write("v1", MakeVolume({4096, 0x800C, 0, 4096 * 3}));
    // A later volume's own header words are not trusted (the engine leaves other values there).
    const std::string second = tc.Dir().Write("v2", MakeVolume({4096, 0x800C, 2, 4096 * 2}));
    const std::string third = tc.Dir().Write("v3", MakeVolume({4096, 0x000D, 0, 4096 * 4}));
    tc.Ui().odsAnswer = ODS_FB_12_0;
    tc.Ui().pageSizeAnswer = 4096;
    const OpenedVolumes opened =
        OpenVolumesInTurn(tc.Ctx(), {first, second, tc.Dir().File("gone"), third}, true, 0, VolumeAccess::ReadOnly);
    EXPECT_EQ(opened.volumes.size(), 3u);
    ASSERT_EQ(opened.failures.size(), 1u);
    EXPECT_EQ(opened.failures[0].message, msg::FileNotFound(tc.Dir().File("gone")));
    // The ask flag makes the first volume ask both questions; it is spent after that.
    ASSERT_EQ(tc.Ui().odsRequests.size(), 1u);
    EXPECT_EQ(tc.Ui().odsRequests[0].current, ODS_FB_12_0);
    EXPECT_EQ(tc.Ui().pageSizeRequests.size(), 1u);
    EXPECT_EQ(opened.ods, ODS_FB_12_0);
    for (const auto& v : opened.volumes) EXPECT_EQ(v->Ods(), opened.ods);
    EXPECT_EQ(tc.CountInLog("File ODS major:"), 1);
    // The third volume, after the missing one, keeps its own page count of four at the answered
    // size of 4096.
    EXPECT_EQ(opened.volumes[2]->PageCount(), 4);
}

}  // namespace
}  // namespace korvandel
