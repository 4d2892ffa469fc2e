#pragma once
#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_ui.h"
#include "common/context.h"
#include "common/logger.h"
#include "common/options.h"
#include "metadata/header_detection.h"
#include "storage/gdb_file.h"

namespace korvandel::cli {

// Bad usage found after parsing (a flag's value that means nothing): exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The flags every command that opens a database shares.
struct VolumeFlags {
    std::vector<std::string> files;
    std::string ods;
    std::string pageSize;
    bool ask = false;
    bool json = false;
    bool yes = false;
    std::string logFile;
    std::string metadata;  // a metadata folder to attach
    std::string delta;     // an nbackup delta to read through
    int dialect = 0;       // the source's dialect as the user says it; 0: not said
};
void AddVolumeFlags(CLI::App& command, VolumeFlags& flags);

// One run of a command: its options, its terminal services and its application log.
class Session {
public:
    Session(const std::string& programPath, const VolumeFlags& flags);

    Context& Ctx() { return context_; }
    CliUiServices& Ui() { return ui_; }
    TLogger2& Log() { return *log_; }
    OdsVersion ForcedOds() const { return forcedOds_; }
    bool Ask() const { return ask_; }

private:
    static CliAnswers ParseAnswers(const VolumeFlags& flags);
    static std::unique_ptr<TLogger2> MakeLog(const std::string& programPath, const VolumeFlags& flags);

    Options options_;
    FileHeaderDetector detector_;
    CliUiServices ui_;
    std::unique_ptr<TLogger2> log_;
    Context context_;
    OdsVersion forcedOds_ = 0;
    bool ask_ = false;
};

}  // namespace korvandel::cli
