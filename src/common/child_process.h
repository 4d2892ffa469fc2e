#pragma once
// Running one of the engine's command-line tools as a child process: started from an argument vector (no
// shell ever parses it), standard output and error collected together, the front end pumped while the
// child works, and the child ended when the program is closing.
#include <cstddef>
#include <string>
#include <vector>

#include "common/ui_services.h"

namespace korvandel {

struct ChildRun {
    int exitCode = 0;      // 128 + the signal when the child was killed
    std::string output;    // standard output and error, in the order written
    bool cut = false;      // the output passed the limit and the rest was dropped
    bool terminated = false;  // ended on the user's terminate request
};

struct ChildRequest {
    std::vector<std::string> args;  // args[0] is the program's path
    // NAME=VALUE entries that replace the same names of our own environment (a password the tool reads);
    // a bare NAME leaves that variable of ours out.
    std::vector<std::string> environment;
    std::string workFolder;  // empty: ours
    std::size_t maxOutput = 16u << 20;
    // The wait window's "Terminate" ends the child (a tool can spin on a damaged file for ever).
    bool endOnTerminate = false;
};

// Runs the child to its end. Throws KorvandelError when it can not be started and SilentAbort when the
// program closes meanwhile (the child is ended first).
ChildRun RunChild(UiServices& ui, const ChildRequest& request);

// The executable of that name in PATH, empty when there is none.
std::string FindInPath(const std::string& name);

// The arguments as a log line shows them: one blank between, quotes around those with blanks.
std::string ShownCommandLine(const std::vector<std::string>& args);

}  // namespace korvandel
