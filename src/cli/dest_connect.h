#pragma once
// Reaching the healthy destination database from the command line: the flags that describe it, and the
// connect and create the desktop's dialog does, with the dialog's values taken from the flags. A password
// comes from the environment variable that --password-env names or from the terminal (--ask-password),
// never from the command line.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/cli_ui.h"
#include "cli/messages.h"
#include "common/log_location.h"
#include "common/logger.h"
#include "common/options.h"
#include "common/text_utils.h"
#include "destination/dm_data.h"
#include "destination/messages.h"

namespace korvandel::cli {

struct DestFlags {
    std::string database;
    std::string user = "SYSDBA";
    std::string passwordEnv;
    bool askPassword = false;
    std::string role;
    std::string charset = "NONE";
    int dialect = 3;
    std::string library;
    std::string forcedWrites = "keep";
    bool yes = false;
    bool json = false;
    std::string logFile;
    // create
    int pageSize = 0;
    std::string collation;
    // isql
    std::string isql;
};

// How to reach the destination: user, password source, role, character set, dialect, client library and
// forced writes. The database itself is the caller's argument or option.
void AddDestinationFlags(CLI::App& c, DestFlags& f);
// The database as the argument DB, with those flags and --yes, --json and --log.
void AddConnectFlags(CLI::App& c, DestFlags& f);
// The password the flags name; empty when they name none. Throws UsageError when the variable is unset.
std::string DestinationPassword(const DestFlags& f);
// Connects (or creates) as the dialog does; false, reported on stderr, when the destination could not be had.
// quoteNames, when given, takes whether generated SQL should quote names for this destination.
bool OpenDestination(fb::TdmData& dm, const DestFlags& f, const std::string& programFolder, bool create,
                     bool* quoteNames = nullptr);

// One run of a dest command: its log, options, terminal services and the destination side.
struct DestRun {
    using ordered_json = nlohmann::ordered_json;
    DestRun(const std::string& programPath, const DestFlags& f)
        : flags(f),
          log(OpenLog(programPath, f)),
          ui([&f] {
              CliAnswers answers;
              answers.yes = f.yes;
              return answers;
          }()),
          context{*log, ui, options},
          programFolder(std::filesystem::path(programPath).parent_path().string()),
          dm(context, programFolder) {
        if (!f.isql.empty()) options.pathToISQL = f.isql;
    }

    static std::unique_ptr<TLogger2> OpenLog(const std::string& programPath, const DestFlags& f) {
        try {
            return TLogger2::Create(f.logFile.empty() ? DefaultLogFileName(programPath, DateTime::Now()) : f.logFile, nullptr);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", msg::cli::LogUnavailable(ToUnixLineBreaks(e.what())).c_str());
            return TLogger2::Discarding();
        }
    }

    // Connects or creates as the dialog does; false (reported) when the destination could not be had.
    bool Open(bool create) {
        if (!OpenDestination(dm, flags, programFolder, create)) return false;
        log->Info(msg::ConnectedTo(dm.DestinationServerFileName()));
        return true;
    }

    void Print(const ordered_json& doc, const std::string& human) const {
        if (flags.json) {
            std::printf("%s\n", doc.dump(2, ' ', false, ordered_json::error_handler_t::replace).c_str());
        } else {
            std::printf("%s\n", human.c_str());
        }
    }

    // What the connection is: the server's file name, version, dialect and character set.
    ordered_json Described() {
        fb::Connection& c = *dm.ExportDataBase();
        return {{"database", c.ServerFileName()}, {"server", c.ServerVersion()}, {"dialect", c.Params().dialect},
                {"database_dialect", c.DatabaseDialect()}, {"charset", c.Params().charset}};
    }

    const DestFlags& flags;
    std::unique_ptr<TLogger2> log;
    Options options;
    CliUiServices ui;
    Context context;
    std::string programFolder;
    fb::TdmData dm;
};

}  // namespace korvandel::cli
