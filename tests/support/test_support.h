#pragma once
// Shared helpers of the tests: a scripted user interface, private temporary folders, a context with a
// real log file, header-page builders and a runner for the command-line program.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <deque>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/logger.h"
#include "common/options.h"
#include "common/ui_services.h"

namespace korvandel::test {

using Bytes = std::vector<std::uint8_t>;

// Records every request and answers choices from what the test set up; an unset answer is a cancel.
class ScriptedUi : public UiServices {
public:
    struct OdsRequest { OdsVersion current; DetectedChoice detected; };
    struct PageSizeRequest { std::uint32_t pageSizeRead; bool ask; DetectedChoice detected; };

    std::optional<OdsVersion> odsAnswer;
    std::optional<std::uint32_t> pageSizeAnswer;
    bool questionAnswer = false;
    // Answers taken in turn before questionAnswer; the same for file choices (an empty one cancels).
    std::deque<bool> questionAnswers;
    std::deque<std::optional<std::string>> fileAnswers;

    std::vector<OdsRequest> odsRequests;
    std::vector<PageSizeRequest> pageSizeRequests;
    std::vector<std::string> errorBoxes;
    std::vector<std::string> infoBoxes;
    std::vector<std::string> questions;
    std::vector<std::string> questionTitles;
    std::vector<std::string> warningBoxes;
    std::vector<FileChoice> fileRequests;
    std::vector<std::pair<std::string, std::string>> shownTexts;
    std::vector<std::string> statusTexts;
    std::vector<int> progress;
    int pumps = 0;
    int closingAfterPumps = -1;  // Closing() answers true once this many pumps have happened
    int terminateAfterPumps = -1;  // the user asks to terminate at this pump
    int waitShown = 0;
    int waitProgressShown = 0;
    std::vector<std::string> directFixLines;  // each as the log shows it, with its time
    std::vector<std::string> directFixEstimates;
    void DirectFixLine(const std::string& line, const std::optional<std::string>&) override { directFixLines.push_back(line); }
    void DirectFixEstimate(const std::string& text) override { directFixEstimates.push_back(text); }
    // How many DirectFix lines contain text.
    int CountDirectFix(const std::string& text) const {
        int n = 0;
        for (const auto& line : directFixLines) n += line.find(text) != std::string::npos;
        return n;
    }

    void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void ShowProgress(int percent) override { progress.push_back(percent); }
    void ResetProgress() override { progress.push_back(0); }
    void Pump() override {
        if (++pumps == terminateAfterPumps) RequestTerminate();
    }
    bool Closing() const override { return closingAfterPumps >= 0 && pumps >= closingAfterPumps; }
    std::optional<OdsVersion> ChooseOds(OdsVersion current, const DetectedChoice& detected) override {
        odsRequests.push_back({current, detected});
        return odsAnswer;
    }
    std::optional<std::uint32_t> ChoosePageSize(std::uint32_t read, bool ask, const DetectedChoice& detected) override {
        pageSizeRequests.push_back({read, ask, detected});
        return pageSizeAnswer;
    }
    bool Question(const std::string& text, const std::string& title) override {
        questions.push_back(text);
        questionTitles.push_back(title);
        if (questionAnswers.empty()) return questionAnswer;
        const bool answer = questionAnswers.front();
        questionAnswers.pop_front();
        return answer;
    }
    std::optional<std::string> ChooseFile(const FileChoice& choice) override {
        fileRequests.push_back(choice);
        if (fileAnswers.empty()) return std::nullopt;
        auto answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
    void WarningBox(const std::string& text, const std::string&) override { warningBoxes.push_back(text); }
    void ShowText(const std::string& caption, const std::string& text) override { shownTexts.emplace_back(caption, text); }
    void ErrorBox(const std::string& text, const std::string&) override { errorBoxes.push_back(text); }
    void InfoBox(const std::string& text, const std::string&) override { infoBoxes.push_back(text); }

protected:
    void DoShowWait(const std::string&, bool, bool) override { ++waitShown; }
    void DoSetWaitProgress(int) override { ++waitProgressShown; }
};

// A private folder removed with everything in it when the test ends.
class TempDir {
public:
    TempDir();
    // Made from a mkdtemp pattern, e.g. "/some/where/nameXXXXXX".
    explicit TempDir(const std::filesystem::path& pattern);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string Write(const std::string& name, const Bytes& bytes) const;
    std::string Copy(const std::string& source, const std::string& name) const;

private:
    std::filesystem::path path_;
};

Bytes ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);

// Options, a scripted interface and a log written to a file of its own, bundled as a Context.
class TestContext {
public:
    TestContext();
    Context& Ctx() { return context_; }
    ScriptedUi& Ui() { return ui_; }
    Options& Opts() { return options_; }
    TLogger2& Log() { return *log_; }
    std::string LogText() const { return ReadFileText(log_->FileName()); }
    // How many lines of the log contain text.
    int CountInLog(const std::string& text) const;
    TempDir& Dir() { return dir_; }

private:
    TempDir dir_;
    Options options_;
    ScriptedUi ui_;
    std::unique_ptr<TLogger2> log_;
    Context context_;
};

// The first bytes of a database file: page size at 16, ODS major word at 18 and the minor word where
// that major word keeps it. totalSize pads the file with pattern bytes.
struct HeaderFields {
    std::uint16_t pageSize = 8192;
    std::uint16_t major = 0x800C;
    std::uint16_t minor = 0;
    std::size_t totalSize = 8192 * 4;
};
Bytes MakeVolume(const HeaderFields& fields);
// Puts a little-endian 16-bit value at offset, growing the bytes when needed.
void Put16(Bytes& bytes, std::size_t offset, std::uint16_t value);

std::string RealFixture(const std::string& name);
bool RealFixturesPresent();
std::string EngineFixture(const std::string& name);

struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
// Runs korvandel-cli with an argument vector (no shell) and collects its output.
CliResult RunCli(const std::vector<std::string>& args);
// Runs the command line with its log written to a private folder of its own.
class CliRunner {
public:
    CliResult Run(std::vector<std::string> args) const;
    std::string LogFile() const { return dir_.File("run.LOG"); }
    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_;
};
// Runs any program with an argument vector; used for the engine's own tools as an oracle.
CliResult RunProgram(const std::string& program, const std::vector<std::string>& args);
// An engine tool on a database: while another process holds the file, the engine refuses it ("lock"
// operation); it is asked again for up to ten seconds.
CliResult RunEngineTool(const std::string& program, const std::vector<std::string>& args);
// What isql-fb returns for a select on db (a copy: an attach writes) in its LIST form, a row of values a
// row, the first `columns` values of each, whitespace trimmed; NULL reads "<null>".
std::vector<std::vector<std::string>> IsqlListRows(const std::string& db, const std::string& select, std::size_t columns);

// Copies of one database's volumes for an engine tool to attach to: an attach writes into the file, so a
// tool never sees a fixture itself. Every copy's header names the next copy instead of the original
// volume; the copies live in a folder whose path is as long as the originals', so the names fit in place.
class EngineCopies {
public:
    explicit EngineCopies(const std::vector<std::string>& volumes);
    const std::string& Primary() const { return files_.front(); }

private:
    std::unique_ptr<TempDir> dir_;
    std::vector<std::string> files_;
};
// An engine tool run on copies of the volumes; the primary copy's name ends the arguments.
CliResult RunEngineToolOnCopy(const std::string& program, std::vector<std::string> args,
                              const std::vector<std::string>& volumes);
// The data pages fbstat counts for each relation id ("NAME (id)" followed by "Data pages: N"), asked with
// flags that make it print them (-d, or -a -s), on copies of the volumes.
std::map<int, int> EngineDataPages(const std::vector<std::string>& volumes, const std::vector<std::string>& fbstatFlags);

}  // namespace korvandel::test
