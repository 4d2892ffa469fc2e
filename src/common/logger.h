#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace korvandel {

class UiServices;

enum class LogKind { Error, Warning, Info, ExportError, ExportInfo, ExportWarning, DebugInfo };

const char* LogKindPrefix(LogKind kind);

// The application log: one text file per run, numbered and time-stamped lines, a repeated message
// written once. Safe to call from any thread.
class TLogger2 {
public:
    // Creates the folders and the file, takes the file for this process alone and writes the banner.
    // When that fails, shows the error through ui (when given) and throws KorvandelError.
    static std::unique_ptr<TLogger2> Create(const std::string& fileName, UiServices* ui = nullptr);
    // A log that keeps the duplicate rule and the counter but writes nowhere, for a run whose log file
    // could not be created.
    static std::unique_ptr<TLogger2> Discarding();

    ~TLogger2();
    TLogger2(const TLogger2&) = delete;
    TLogger2& operator=(const TLogger2&) = delete;

    void Write(LogKind kind, const std::string& message);
    void Error(const std::string& m) { Write(LogKind::Error, m); }
    void Warning(const std::string& m) { Write(LogKind::Warning, m); }
    void Info(const std::string& m) { Write(LogKind::Info, m); }
    void ExportError(const std::string& m) { Write(LogKind::ExportError, m); }
    void ExportInfo(const std::string& m) { Write(LogKind::ExportInfo, m); }
    void ExportWarning(const std::string& m) { Write(LogKind::ExportWarning, m); }
    void DebugInfo(const std::string& m) { Write(LogKind::DebugInfo, m); }

    const std::string& FileName() const { return fileName_; }
    std::int64_t LineCount() const;
    // Lets a test reach the counter's wrap-around without writing 2^63 lines.
    void SetLineCounterForTest(std::int64_t value);

private:
    TLogger2(std::string fileName, int fd);
    void WriteRaw(const std::string& text);

    mutable std::mutex lock_;
    std::string lastMessage_;
    std::int64_t lineCounter_ = 0;
    std::string fileName_;
    int fd_ = -1;
};

// The version text of the banner: " <product>:Version <version> <build> <copyright>".
std::string VersionText();

}  // namespace korvandel
