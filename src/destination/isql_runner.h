#pragma once
// Running an SQL script through the engine's own isql on the connected destination: a child process
// started from an argument vector (no shell), the password handed over in the child's environment so
// that no process list and no log line shows it, standard output and error collected together.
#include <string>

#include "common/context.h"
#include "destination/fb_client.h"

namespace korvandel::fb {

struct IsqlRun {
    int result = 0;           // 1 ran and succeeded, -1 ran with errors or warnings, 0 not run
    int exitCode = 0;
    std::string output;       // everything isql wrote
    std::string commandLine;  // as logged: no password in it
};

// The tool to run: the configured path when that file exists, else the engine's isql found in PATH
// (isql-fb, then isql); empty when there is none.
std::string FindIsql(const std::string& configured);

// Runs the script with the tool against the connection's database with its user, character set and
// dialect. Nothing is run (result 0) when the connection is detached or the script or the tool is missing.
IsqlRun RunIsql(Context& context, Connection& connection, const std::string& tool, const std::string& scriptPath);

}  // namespace korvandel::fb
