#pragma once
// The final steps after an in-place repair, run through the engine's own tools: validate and mend the
// repaired file, back it up, restore the backup into a new file and validate that. The tools run from
// argument vectors; a password, when one is needed, reaches them in their environment only. The restore
// never goes over the damaged file or over any existing file.
#include <string>
#include <vector>

#include "common/context.h"

namespace korvandel {

struct FinalStepsRequest {
    std::string database;  // the repaired database (its first volume)
    std::string newFile;   // the new database the backup is restored into
    std::string gfix;      // the tools; empty: gfix and gbak found in PATH
    std::string gbak;
    std::string user;      // for a server; empty: the tools' own default (the embedded engine needs none)
    std::string password;  // handed over as ISC_PASSWORD, never on a command line
};

struct FinalStep {
    std::string title;
    std::vector<std::string> args;  // args[0] is the tool
    bool validation = false;        // its output is judged for validation errors too
    bool goOnAfterFailure = false;  // the next step is tried even when this one fails
};

struct FinalStepResult {
    std::string title;
    std::string commandLine;
    bool ran = false;
    bool ok = false;
    int exitCode = 0;
    std::string output;
};

struct FinalStepsResult {
    std::vector<FinalStepResult> steps;
    std::string backupFile;
    bool restored = false;  // the new file was made
    bool clean = false;     // and the engine validates it without error
};

// The new database's default name: beside the database, "-restored" before the extension; a free name.
std::string DefaultNewDatabase(const std::string& database);
// The backup's name: beside the new database, with the extension ".fbk"; a free name when that is taken.
std::string BackupBeside(const std::string& newFile);
// The steps with the tools found and the paths filled in. Throws KorvandelError when a tool is missing, the
// database is missing, or the new file is the database itself or exists already.
std::vector<FinalStep> PlanFinalSteps(const FinalStepsRequest& request);
// The steps for these tools and paths, without any check (the commands the window shows).
std::vector<FinalStep> FinalStepsFor(const std::string& gfix, const std::string& gbak, const std::string& user,
                                     const std::string& database, const std::string& newFile);
// A command line as a user types it into a POSIX shell: arguments quoted where a shell would change them.
std::string ShellCommandLine(const std::vector<std::string>& args);
// Runs the planned steps in order; every tool's output goes to the log, progress and the wait window's
// title follow the steps. A failed step is logged with the engine's message; the next one still runs where
// the step allows it.
FinalStepsResult RunFinalSteps(Context& context, const FinalStepsRequest& request);
// The engine's output of a validation run reports errors.
bool ValidationFoundErrors(const std::string& output);
// Puts the new database in the place of the damaged one, which is renamed aside; returns the aside name.
std::string ReplaceWithNew(const std::string& database, const std::string& newFile);
// The aside name ReplaceWithNew would use: ".damaged" added, a free name.
std::string AsideName(const std::string& database);

}  // namespace korvandel
