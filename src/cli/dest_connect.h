#pragma once
// Reaching the healthy destination database from the command line: the flags that describe it, and the
// connect and create the desktop's dialog does, with the dialog's values taken from the flags. A password
// comes from the environment variable that --password-env names or from the terminal (--ask-password),
// never from the command line.
#include <CLI/CLI.hpp>
#include <string>

#include "destination/dm_data.h"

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
// The password the flags name; empty when they name none. Throws UsageError when the variable is unset.
std::string DestinationPassword(const DestFlags& f);
// Connects (or creates) as the dialog does; false, reported on stderr, when the destination could not be had.
// quoteNames, when given, takes whether generated SQL should quote names for this destination.
bool OpenDestination(fb::TdmData& dm, const DestFlags& f, const std::string& programFolder, bool create,
                     bool* quoteNames = nullptr);

}  // namespace korvandel::cli
