/*
 * Implements the shared test helpers: private temporary folders, whole-file reads, a context that
 * logs to its own file, synthetic header volumes, and child processes for the command line and the
 * engine's tools. TempDir underlies almost everything here, since each run, copy and log lives in
 * one that is deleted when it goes out of scope. Engine tools never attach to a fixture;
 * EngineCopies makes same-length copies whose headers are patched to name each other, and
 * RunEngineTool reruns a tool while the engine reports a lock. IsqlListRows and EngineDataPages
 * then parse the tools' text output into rows and per-relation page counts.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace korvandel::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer of a string,
    // not the path itself.
    std::string pattern = (fs::temp_directory_path() / "korvandel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::TempDir(const fs::path& pattern) {
    std::string name = pattern.string();
    if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed for " + name);
    path_ = name;
}

// The error_code form of remove_all keeps the destructor from throwing if removal fails.
TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const Bytes& bytes) const {
    const std::string path = File(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string TempDir::Copy(const std::string& source, const std::string& name) const {
    const std::string path = File(name);
    fs::copy_file(source, path, fs::copy_options::overwrite_existing);
    // Owner read and write on the copy let a tool write into it even when the fixture was
    // read-only.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    return path;
}

// A file that cannot be opened gives an empty result, not an error.
Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Members build in declaration order: the folder before the log file inside it, and the options,
// interface and log before the context that refers to them.
TestContext::TestContext()
    : log_(TLogger2::Create((dir_.Path() / "test.LOG").string())), context_{*log_, ui_, options_} {}

int TestContext::CountInLog(const std::string& text) const {
    const std::string log = LogText();
    int count = 0;
    // The search resumes past each match, so matches never overlap: "aa" occurs once in "aaa".
    for (std::size_t pos = 0; (pos = log.find(text, pos)) != std::string::npos; pos += text.size()) ++count;
    return count;
}

void Put16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    if (bytes.size() < offset + 2) bytes.resize(offset + 2);
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

Bytes MakeVolume(const HeaderFields& fields) {
    Bytes bytes(fields.totalSize);
    // Nonzero filler keeps fields that are never set from reading as zero: byte 1 is (131 + 7) &
    // 0xFF = 138.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + 7) & 0xFF);
    // Clear the header's fixed part so that only the fields set below carry meaning.
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 160); ++i) bytes[i] = 0;
    Put16(bytes, 16, fields.pageSize);
    Put16(bytes, 18, fields.major);
    // Majors from 0x0010 to 0x7FFF keep the minor at 20; the others keep it at 62 below 0x800C and
    // at 64 from there, so the default 0x800C puts it at 64.
    if (fields.major >= 0x0010 && fields.major < 0x8000) {
        Put16(bytes, 20, fields.minor);
    } else {
        Put16(bytes, fields.major < 0x800C ? 62 : 64, fields.minor);
    }
    // Put16 may have grown a short buffer past totalSize; this cuts it back to the size asked for.
    bytes.resize(fields.totalSize);
    return bytes;
}

std::string RealFixture(const std::string& name) { return (fs::path(KORVANDEL_REAL_FIXTURES) / name).string(); }

// The folder counts as present only when its manifest is there.
bool RealFixturesPresent() { return fs::exists(fs::path(KORVANDEL_REAL_FIXTURES) / "manifest.tsv"); }

std::string EngineFixture(const std::string& name) { return (fs::path(KORVANDEL_ENGINE_FIXTURES) / name).string(); }

CliResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    TempDir dir;
    const std::string outPath = dir.File("out");
    const std::string errPath = dir.File("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    CliResult result;
    // posix_spawnp looks the program up on PATH; stdin reads /dev/null and stdout and stderr go to
    // files in dir, read back before dir is removed.
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal reports 128 plus the signal number, so SIGKILL (9) gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFileText(outPath);
    result.err = ReadFileText(errPath);
    return result;
}

CliResult RunEngineTool(const std::string& program, const std::vector<std::string>& args) {
    for (int attempt = 0;; ++attempt) {
        CliResult r = RunProgram(program, args);
        // Both streams are searched; at most 101 runs with 100 ms pauses, about ten seconds,
        // before the last result is returned as it is.
        const bool held = (r.err + r.out).find("\"lock\" operation") != std::string::npos;
        if (!held || attempt >= 100) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

EngineCopies::EngineCopies(const std::vector<std::string>& volumes) {
    if (volumes.empty()) throw std::runtime_error("no volume to copy");
    const fs::path folder = fs::absolute(volumes.front()).parent_path();
    const std::string folderName = folder.filename().string();
    if (folderName.size() < 6) throw std::runtime_error("folder name too short for a copy beside it: " + folder.string());
    // The new folder sits beside the original, with a name of the same length: six X for mkdtemp
    // after padding, so "fixtures" (8) becomes "cc" plus six random characters.
    dir_ = std::make_unique<TempDir>(folder.parent_path() / (std::string(folderName.size() - 6, 'c') + "XXXXXX"));
    for (const std::string& volume : volumes) {
        // Every volume must share the folder, so each copy's path is exactly as long as its
        // original's.
        if (fs::absolute(volume).parent_path() != folder) throw std::runtime_error("volumes in different folders: " + volume);
        files_.push_back(dir_->Copy(volume, fs::path(volume).filename().string()));
    }
    // The header page of each volume but the last holds the next volume's full name.
    for (std::size_t i = 0; i + 1 < volumes.size(); ++i) {
        const std::string from = fs::absolute(volumes[i + 1]).string();
        const std::string& to = files_[i + 1];
        Bytes bytes = ReadFileBytes(files_[i]);
        // Only the first 64 KiB are searched, and the copy's name must be as long as the original
        // to overwrite it without shifting any byte.
        const std::size_t window = std::min<std::size_t>(bytes.size(), 65536);
        const auto at = std::search(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(window), from.begin(), from.end());
        if (at == bytes.begin() + static_cast<std::ptrdiff_t>(window) || from.size() != to.size()) {
            throw std::runtime_error(files_[i] + ": its header does not name " + from);
        }
        std::copy(to.begin(), to.end(), at);
        std::ofstream(files_[i], std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

namespace {
std::string TrimBlanks(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    // A string of blanks alone trims to "".
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}
}  // namespace

std::vector<std::vector<std::string>> IsqlListRows(const std::string& db, const std::string& select, std::size_t columns) {
    TempDir dir;
    const std::string script = dir.File("q.sql");
    // The script connects, switches to LIST output, and runs the select.
    std::ofstream(script) << "CONNECT '" << db << "';\nSET LIST ON;\n" << select << ";\n";
    const auto r = RunEngineTool("isql-fb", {"-q", "-i", script});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        // A blank line ends one record; empty records are skipped.
        if (TrimBlanks(line).empty()) {
            if (!row.empty()) rows.push_back(row);
            row.clear();
            continue;
        }
        // LIST pads the names to 32 characters.
        if (row.size() < columns) row.push_back(line.size() > 32 ? TrimBlanks(line.substr(32)) : "");
    }
    if (!row.empty()) rows.push_back(row);
    return rows;
}

CliResult RunEngineToolOnCopy(const std::string& program, std::vector<std::string> args,
                              const std::vector<std::string>& volumes) {
    // The copies live only for this call and are removed with their folder when it returns.
    const EngineCopies copies(volumes);
    args.push_back(copies.Primary());
    return RunEngineTool(program, args);
}

std::map<int, int> EngineDataPages(const std::vector<std::string>& volumes, const std::vector<std::string>& fbstatFlags) {
    const auto result = RunEngineToolOnCopy("fbstat", fbstatFlags, volumes);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::map<int, int> pages;
    std::istringstream lines(result.out);
    std::string line;
    int relation = -1;
    std::smatch m;
    while (std::getline(lines, line)) {
        // A line starting with a non-blank and ending in "(id)" opens a relation; its next "Data
        // pages:" line is stored and then the relation is cleared, so no later count is pinned on
        // it.
        if (std::regex_match(line, m, std::regex(R"(^\S.* \((\d+)\)\s*$)"))) relation = std::stoi(m[1]);
        if (relation >= 0 && std::regex_search(line, m, std::regex(R"(^\s+Data pages: (\d+))"))) {
            pages[relation] = std::stoi(m[1]);
            relation = -1;
        }
    }
    return pages;
}

CliResult RunCli(const std::vector<std::string>& args) { return RunProgram(KORVANDEL_CLI_BINARY, args); }

CliResult CliRunner::Run(std::vector<std::string> args) const {
    args.push_back("--log");
    // The log option goes after the caller's arguments, pointing at the runner's own folder.
    args.push_back(LogFile());
    return RunCli(args);
}

}  // namespace korvandel::test
