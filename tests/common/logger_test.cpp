/*
 * Checks TLogger2 by reading back the file it writes. The file starts with a banner line. Each
 * message then follows as a line numbered from 1, with a time and a prefix for its kind, ended by
 * CR LF. A message whose text repeats the previous one's is dropped, whatever its kind. The tests
 * also cover a counter that wraps, whole lines from concurrent threads, a refused second writer, a
 * file that cannot be created, and a logger that writes nothing. Each test closes the logger by
 * ending a scope before it reads the file.
 */
#include "common/logger.h"

#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "common/messages.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

// Splits only at CR LF pairs, so a lone LF stays inside a line. Text left after the last CR LF
// fails the expectation, so every test that reads the log also checks its line ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2) {
        lines.push_back(text.substr(start, pos - start));
    }
    EXPECT_EQ(start, text.size()) << "the log must end with CR LF";
    return lines;
}

class LoggerTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // The log sits two folders below the temporary one, so Create must make those folders before
    // any test can read the file back.
    std::string path = dir.File("sub/folder/run.LOG");
};

// Seven calls give eight lines: the banner, then lines [1] to [7] in call order, each as "[n]
// hh:mm:ss.mmm Kind> text".
TEST_F(LoggerTest, BannerThenNumberedTimedLinesWithKindPrefixes) {
    {
        auto log = TLogger2::Create(path);
        log->Error("e");
        log->Warning("w");
        log->Info("i");
        log->ExportError("ee");
        log->ExportInfo("ei");
        log->ExportWarning("ew");
        log->DebugInfo("d");
    }
    const auto lines = Lines(test::ReadFileText(path));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(Tarnwidge Korvandel \[ Tarnwidge Korvandel:Version \d+\.\d+\.\d+ .*\] started at .+)")))
        << lines[0];
    const char* expected[] = {"Error> e",       "Warning> w",        "Info> i",      "Export Error> ee",
                              "Export Info> ei", "Export Warning> ew", "Debug info> d"};
    for (int i = 0; i < 7; ++i) {
        // The banner takes no number, so message i is written as [i + 1].
        const std::regex line("\\[" + std::to_string(i + 1) + "\\] \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d (.*)");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i + 1], m, line)) << lines[i + 1];
        EXPECT_EQ(m[1], expected[i]);
    }
}

// Eight calls give six lines. The second "a" and the Error "a" repeat the previous text and are
// dropped. "b", "a", "  c  ", "c" and the blank message are each written. LineCount does not
// include the banner, which is why the file has seven lines.
TEST_F(LoggerTest, RepeatedMessageIsWrittenOnceWhateverItsKind) {
    {
        auto log = TLogger2::Create(path);
        log->Info("a");
        log->Info("a");
        log->Error("a");  // same text, other kind: still a repeat
        log->Info("b");
        log->Info("a");
        log->Info("  c  ");
        log->Info("c");  // the comparison uses the text as passed, so this is not a repeat
        log->Info("\t\r\n");  // trims to nothing: the prefix is trimmed with it
        EXPECT_EQ(log->LineCount(), 6);
    }
    const auto lines = Lines(test::ReadFileText(path));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_NE(lines[1].find("Info> a"), std::string::npos);
    EXPECT_NE(lines[2].find("Info> b"), std::string::npos);
    EXPECT_NE(lines[3].find("Info> a"), std::string::npos);
    // "  c  " is written trimmed, so both c lines end the same way even though the comparison saw
    // two different texts.
    EXPECT_TRUE(lines[4].ends_with(" Info> c"));
    EXPECT_TRUE(lines[5].ends_with(" Info> c"));
    // The blank text trims to nothing, and the blank after the prefix goes with it, so the line
    // ends at "Info>".
    EXPECT_TRUE(lines[6].ends_with(" Info>"));
}

// The counter starts one below the int64 maximum. The next line takes the maximum itself, and the
// one after it wraps to 0.
TEST_F(LoggerTest, CounterRestartsAtZeroAfterTheLargestNumber) {
    {
        auto log = TLogger2::Create(path);
        log->SetLineCounterForTest(std::numeric_limits<std::int64_t>::max() - 1);
        log->Info("x");
        log->Info("y");
    }
    const auto lines = Lines(test::ReadFileText(path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].starts_with("[9223372036854775807] "));
    EXPECT_TRUE(lines[2].starts_with("[0] "));
}

// There are 1000 lines in all. Each must match a whole pattern whose number equals its place in
// the file, so numbering a line and writing it cannot be split between threads.
TEST_F(LoggerTest, ConcurrentWritersNeverInterleave) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 250;
    {
        auto log = TLogger2::Create(path);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&log, t] {
                for (int i = 0; i < kPerThread; ++i) log->Info("thread " + std::to_string(t) + " line " + std::to_string(i));
            });
        }
        for (auto& th : threads) th.join();
    }
    const auto lines = Lines(test::ReadFileText(path));
    ASSERT_EQ(lines.size(), 1u + kThreads * kPerThread);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex("\\[" + std::to_string(i) + R"(\] \S+ Info> thread \d line \d+)")))
            << lines[i];
    }
}

// A path that runs through a regular file cannot be made. Create shows exactly one error box
// naming the path, then throws.
TEST_F(LoggerTest, FileThatCannotBeCreatedShowsTheErrorAndThrows) {
    const std::string blocker = dir.Write("plain-file", {1, 2, 3});
    test::ScriptedUi ui;
    const std::string impossible = blocker + "/inside/run.LOG";
    EXPECT_THROW(TLogger2::Create(impossible, &ui), KorvandelError);
    ASSERT_EQ(ui.errorBoxes.size(), 1u);
    EXPECT_TRUE(ui.errorBoxes[0].starts_with("Can't create the log file: \r\n\"" + impossible + "\"\r\n"));
}

// While the first logger lives, a second Create on the same path throws. The first logger keeps
// writing to the file.
TEST_F(LoggerTest, SecondWriterOfTheSameFileIsRefused) {
    auto first = TLogger2::Create(path);
    EXPECT_THROW(TLogger2::Create(path), KorvandelError);
    first->Info("still mine");
    EXPECT_NE(test::ReadFileText(path).find("still mine"), std::string::npos);
}

// The repeat rule still applies here: "a", "a", "b" counts 2. No file name is kept.
TEST(DiscardingLogger, KeepsCountingButWritesNothing) {
    auto log = TLogger2::Discarding();
    log->Info("a");
    log->Info("a");
    log->Error("b");
    EXPECT_EQ(log->LineCount(), 2);
    EXPECT_TRUE(log->FileName().empty());
}

}  // namespace
}  // namespace korvandel
