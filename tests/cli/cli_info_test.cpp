// korvandel-cli info, run as a user runs it: exit status, report, JSON and the log it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "storage/messages.h"
#include "support/test_support.h"

namespace korvandel {
namespace {

using nlohmann::json;

// Each test gets its own temporary directory, and every run through Info is told to log into
// run.LOG inside it, so the log assertions read only the file this test's runs were pointed at.
class CliInfoTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // This is initialized after dir because members are built in declaration order; swapping the
    // two lines would call File on a TempDir that does not exist yet.
    std::string log = dir.File("run.LOG");

    // Builds "info <args...> --log <log>". The subcommand goes in front and --log at the end, so
    // the files and flags a test passes keep their order in between.
    test::CliResult Info(std::vector<std::string> args) {
        args.insert(args.begin(), "info");
        args.push_back("--log");
        args.push_back(log);
        return test::RunCli(args);
    }
};

TEST_F(CliInfoTest, JsonDescribesAnEngineDatabase) {
    const std::string path = test::EngineFixture("page8k.fdb");
    const auto r = Info({path, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc["ods"], "Firebird 3.0 (ODS 12.0)");
    EXPECT_EQ(doc["ods_major"], 32780);
    EXPECT_EQ(doc["ods_minor"], 0);
    EXPECT_EQ(doc["page_size"], 8192);
    ASSERT_EQ(doc["volumes"].size(), 1u);
    EXPECT_EQ(doc["volumes"][0]["file"], path);
    // The expected page count is the file size divided by the page size with integer division, so
    // a trailing partial page would not count.
    EXPECT_EQ(doc["volumes"][0]["size"], std::filesystem::file_size(path));
    EXPECT_EQ(doc["volumes"][0]["pages"], std::filesystem::file_size(path) / 8192);
    // The header fields are also written to the run's log, not only to stdout.
    EXPECT_NE(test::ReadFileText(log).find("Info> File ODS major: 32780; ODS minor: 0; Page size: 8192"), std::string::npos);
}

TEST_F(CliInfoTest, MultiFileDatabaseListsEveryVolume) {
    const std::vector<std::string> files = {test::EngineFixture("multi.fdb"), test::EngineFixture("multi.fd2"),
                                            test::EngineFixture("multi.fd3")};
    // All three volumes are named on the command line in order, and the report must list them in
    // that same order.
    const auto r = Info({files[0], files[1], files[2], "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json doc = json::parse(r.out);
    ASSERT_EQ(doc["volumes"].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(doc["volumes"][i]["file"], files[i]);
        // The multi-file fixtures use 4096-byte pages. Each volume's page count comes from that
        // volume's own file size, not from the whole database.
        EXPECT_EQ(doc["volumes"][i]["pages"], std::filesystem::file_size(files[i]) / 4096);
    }
    // Without --json the same files give a human-readable report, which must still name the
    // version and the last volume.
    const auto human = Info(files);
    EXPECT_EQ(human.exitCode, 0);
    EXPECT_NE(human.out.find("Firebird 3.0 (ODS 12.0)"), std::string::npos);
    EXPECT_NE(human.out.find(files[2]), std::string::npos);
}

TEST_F(CliInfoTest, TornHeaderNeedsThePageSizeFlag) {
    auto bytes = test::ReadFileBytes(test::EngineFixture("page8k.fdb"));
    test::Put16(bytes, 16, 0);  // the page size is gone
    const std::string torn = dir.Write("torn.fdb", bytes);
    // With no flag the command refuses with exit 1. It tells the user which flag answers the
    // question, and also shows the engine-style prompt text.
    const auto refused = Info({torn});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("--page-size"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("Please enter page size manually!"), std::string::npos);
    const auto answered = Info({torn, "--page-size", "8192", "--json"});
    ASSERT_EQ(answered.exitCode, 0) << answered.err;
    EXPECT_EQ(json::parse(answered.out)["page_size"], 8192);
    EXPECT_NE(test::ReadFileText(log).find("Warning> Database page size set to 8192"), std::string::npos);
    // Neither run may write to the file: the torn header stays byte for byte as it was, even after
    // --page-size 8192 was accepted.
    EXPECT_EQ(test::ReadFileBytes(torn), bytes);
}

TEST_F(CliInfoTest, UnknownVersionNeedsTheOdsFlag) {
    auto bytes = test::ReadFileBytes(test::EngineFixture("page4k.fdb"));
    test::Put16(bytes, 64, 7);  // ODS 12.7 does not exist
    const std::string odd = dir.Write("odd.fdb", bytes);
    const auto refused = Info({odd});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("--ods"), std::string::npos);
    // The refusal quotes the version as major.minor from the header, so the 7 written at offset 64
    // appears as the minor number after the major 32780.
    EXPECT_NE(refused.err.find("ODS version for this database set as 32780.7"), std::string::npos);
    // --ods accepts both the numeric "major.minor" form and the display name, and both must
    // resolve to the same version.
    for (const char* answer : {"32780.0", "Firebird 3.0 (ODS 12.0)"}) {
        const auto answered = Info({odd, "--ods", answer, "--json"});
        ASSERT_EQ(answered.exitCode, 0) << answered.err;
        EXPECT_EQ(json::parse(answered.out)["ods"], "Firebird 3.0 (ODS 12.0)");
    }
}

// Every command that opens a database, whole or volume by volume, says which flag answers the choice it
// could not make, with the versions to choose from, and the flag then opens the file.
TEST_F(CliInfoTest, EveryCommandNamesTheFlagItsChoiceNeeds) {
    auto oddOds = test::ReadFileBytes(test::EngineFixture("page4k.fdb"));
    test::Put16(oddOds, 64, 7);  // ODS 12.7 does not exist
    auto noPageSize = test::ReadFileBytes(test::EngineFixture("page4k.fdb"));
    test::Put16(noPageSize, 16, 0);
    auto noHeader = test::ReadFileBytes(test::EngineFixture("page4k.fdb"));
    // Zeroing the first 4096 bytes wipes page 0 of this 4k fixture, so the page size and the
    // version are both unknown and both flags are needed.
    std::fill_n(noHeader.begin(), 4096, 0);
    // Answering both choices with auto is the one answer set for the zeroed header that names no
    // values.
    const std::vector<std::string> bothAuto = {"--page-size", "auto", "--ods", "auto"};
    const struct {
        std::string file;
        std::vector<std::vector<std::string>> answers;  // each alone answers every choice
        std::vector<std::string> needed;
    } damages[] = {
        {dir.Write("odd.fdb", oddOds), {{"--ods", "32780.0"}, {"--ods", "auto"}},
         {"ODS version for this database set as 32780.7",
          "Detected from the file's own pages: Firebird 3.0 (ODS 12.0): ",
          "run again with --ods auto to take the detected version, or --ods VERSION, one of:",
          "\n  32780.0\tFirebird 3.0 (ODS 12.0)\n"}},
        {dir.Write("nosize.fdb", noPageSize), {{"--page-size", "4096"}, {"--page-size", "auto"}},
         {"Please enter page size manually!", "Detected from the file's own pages: page size 4096: ",
          "run again with --page-size auto to take the detected size, or --page-size N (1024, 2048"}},
        {dir.Write("noheader.fdb", noHeader), {{"--ods", "32780.0", "--page-size", "4096"}, bothAuto},
         {"ODS version for this database set as 0.0", "Firebird 3.0 (ODS 12.0): ", "--ods auto"}},
    };
    // dump also needs an output folder; every other command here takes the file alone.
    const std::vector<std::vector<std::string>> commands = {
        {"info"}, {"pages"}, {"header"}, {"relations"}, {"generators"}, {"dump", "--out", dir.File("csv")},
    };
    for (const auto& damage : damages) {
        for (const auto& command : commands) {
            std::vector<std::string> args = command;
            args.insert(args.begin() + 1, damage.file);
            args.insert(args.end(), {"--log", log});
            const auto refused = test::RunCli(args);
            // Every command must refuse every damage with exit 1, not just info.
            EXPECT_EQ(refused.exitCode, 1) << command[0] << " " << damage.file;
            for (const auto& text : damage.needed) {
                EXPECT_NE(refused.err.find(text), std::string::npos) << command[0] << " lacks \"" << text << "\":\n" << refused.err;
            }
            // Each answer is tried on its own against the refused arguments, so either form of the
            // flag must be enough.
            for (const auto& answer : damage.answers) {
                std::vector<std::string> answeredArgs = args;
                answeredArgs.insert(answeredArgs.end(), answer.begin(), answer.end());
                const auto answered = test::RunCli(answeredArgs);
                // Every answer vector holds at least two items, which is why answer[1] can be read
                // in the failure message.
                EXPECT_EQ(answered.exitCode, 0) << command[0] << " " << answer[0] << " " << answer[1] << ":\n" << answered.err;
            }
        }
    }
    // The zeroed header's page size and version, as the pages gave them, are what the file is then read as.
    const auto detected = Info({dir.File("noheader.fdb"), "--json", "--page-size", "auto", "--ods", "auto"});
    ASSERT_EQ(detected.exitCode, 0) << detected.err;
    EXPECT_EQ(json::parse(detected.out)["ods"], "Firebird 3.0 (ODS 12.0)");
    EXPECT_EQ(json::parse(detected.out)["page_size"], 4096);
    // The detected size is also logged, so the log shows where the value the file was read with
    // came from.
    EXPECT_NE(test::ReadFileText(log).find("Detected from the file's own pages: page size 4096: "), std::string::npos);
}

// Where the pages tell nothing, auto is refused with the flag that must answer instead.
TEST_F(CliInfoTest, AutoOnPagesThatTellNothingNamesTheFlagToUse) {
    // 64 pages of pseudo-random bytes. The fixed seed gives the same bytes on every run, and each
    // byte is taken from bits 16 to 23 of the next generator state.
    test::Bytes noise(64 * 4096);
    std::uint32_t seed = 11;
    for (auto& b : noise) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    const std::string file = dir.Write("noise.fdb", noise);
    const auto r = Info({file, "--page-size", "auto", "--ods", "auto"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("The file's pages tell nothing of it: run again with --"), std::string::npos) << r.err;
    // The refused auto run must leave the noise file unchanged.
    EXPECT_EQ(test::ReadFileBytes(file), noise);
}

TEST_F(CliInfoTest, AskFlagWantsBothAnswers) {
    const std::string path = test::EngineFixture("page4k.fdb");
    // --ask takes neither value from the file. With no answers, or with only --ods, it fails with
    // exit 1.
    EXPECT_EQ(Info({path, "--ask"}).exitCode, 1);
    EXPECT_EQ(Info({path, "--ask", "--ods", "32780.0"}).exitCode, 1);
    // With both answers given, the values passed win, so the report shows the version named by
    // --ods 32781.0.
    const auto r = Info({path, "--ask", "--ods", "32781.0", "--page-size", "4096", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["ods"], "Firebird 4.0 (ODS 13.0)");
}

TEST_F(CliInfoTest, BadInputFailsCleanlyAndWritesNothing) {
    struct Case { std::string name; test::Bytes bytes; };
    // Files from empty up to a crafted header; none of them is an engine-made database.
    std::vector<Case> cases = {
        {"empty", {}},
        {"sixteen", test::Bytes(16, 0xEE)},
        {"garbage", test::Bytes(5000, 0xA5)},
        {"size0", test::MakeVolume({0, 0x800C, 0, 20000})},
        {"size65535", test::MakeVolume({65535, 0x800C, 0, 20000})},
        {"shortPage", test::MakeVolume({8192, 0x800C, 0, 4000})},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Write(c.name, c.bytes);
        const auto r = Info({path});
        // Only shortPage is expected to open (exit 0); every other case fails with 1. In no case
        // may the bytes on disk change.
        EXPECT_EQ(r.exitCode, c.name == "shortPage" ? 0 : 1) << c.name << ": " << r.err;
        EXPECT_EQ(test::ReadFileBytes(path), c.bytes) << c.name;
    }
    const auto missing = Info({dir.File("missing.fdb")});
    EXPECT_EQ(missing.exitCode, 1);
    // A missing file gives the shared file-not-found message and points the user at the log it was
    // told to write.
    EXPECT_NE(missing.err.find(msg::FileNotFound(dir.File("missing.fdb"))), std::string::npos);
    EXPECT_NE(missing.err.find("See the log: " + log), std::string::npos);
}

TEST_F(CliInfoTest, BadUsageExitsWithTwo) {
    const std::string path = test::EngineFixture("page4k.fdb");
    // Bad flag values and missing or unknown commands are usage errors with exit 2, unlike
    // unreadable files, which exit with 1; --help alone exits 0.
    EXPECT_EQ(Info({path, "--ods", "9.1"}).exitCode, 2);
    EXPECT_EQ(Info({path, "--page-size", "1000"}).exitCode, 2);
    EXPECT_EQ(Info({path, "--page-size", "abc"}).exitCode, 2);
    EXPECT_EQ(test::RunCli({"info"}).exitCode, 2);
    EXPECT_EQ(test::RunCli({"no-such-command"}).exitCode, 2);
    EXPECT_EQ(test::RunCli({"--help"}).exitCode, 0);
}

TEST_F(CliInfoTest, RealFilesAreNamedOrAskedFor) {
    // These fixtures live outside the repository, so the test is skipped rather than failed when
    // they are absent.
    if (!test::RealFixturesPresent()) GTEST_SKIP() << "no real fixture folder beside the repository";
    const auto known = Info({test::RealFixture("skyline-ib11_2-EVENTS.GDB"), "--json"});
    ASSERT_EQ(known.exitCode, 0) << known.err;
    EXPECT_EQ(json::parse(known.out)["ods"], "Interbase 7.5 (ODS 11.2)");
    const auto ib17 = Info({test::RealFixture("fieldlogger-ib17_0-EMBEDDEDIBLITE.IB"), "--json"});
    ASSERT_EQ(ib17.exitCode, 0) << ib17.err;
    EXPECT_EQ(json::parse(ib17.out)["ods"], "Interbase 2017 (ODS 17.0)");
    // This file's version is not one the command picks by itself, so without --ods it refuses and
    // quotes the version as 16.1.
    const auto asked = Info({test::RealFixture("rad13-ib16_1-EMPLOYEE.GDB")});
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_NE(asked.err.find("ODS version for this database set as 16.1"), std::string::npos);
}

}  // namespace
}  // namespace korvandel
