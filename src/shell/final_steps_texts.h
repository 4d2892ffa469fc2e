#pragma once
// The "Final Steps" window: what to run with the engine's own tools after an in-place repair, with the
// open database's paths filled in, and the button that runs it.

namespace korvandel::shell::text {

inline constexpr const char* kFinalSteps = "&Final Steps";
inline constexpr const char* kFinalStepsTitle = "Final steps to complete database repairing";
inline constexpr const char* kFinalStepsAttention =
    "Attention! If you have failed to recover database with Direct Fix, try to export data: choose \"Extract All tables\".";
inline constexpr const char* kFinalStepsClose = "Close";
inline constexpr const char* kFinalStepsRun = "Run these steps";
inline constexpr const char* kFinalStepsNewFile = "New database:";
// Shown for the paths while no database is open.
inline constexpr const char* kFinalStepsPlaceholder = "/path/to/your_database.fdb";

// The window's text, line by line; "{1}" to "{5}" stand for the commands of the five steps.
inline constexpr const char* kFinalStepsLines[] = {
    "FINAL STEPS",
    "",
    "After Tarnwidge Korvandel Direct repair procedure you need to run standard means to complete recovery. Please keep results of "
    "each step for possible future use. Even if gfix steps fail, try to run gbak steps (3 and 4) anyway!",
    "",
    "The engine can not open a database that this program holds: close it first (File > Close corrupted database) when you run "
    "the commands by hand. \"Run these steps\" closes it, runs the five commands in order and opens it again.",
    "",
    "The commands are the engine's own tools (Debian: package firebird3.0-utils). The engine embedded in them needs no password; "
    "with a server, add -user SYSDBA to each command and give the password in the ISC_PASSWORD variable, never on the command "
    "line.",
    "",
    "1) Run gfix to validate the database:",
    "",
    "{1}",
    "",
    "2) After that run gfix with another switches combination:",
    "",
    "{2}",
    "",
    "3) Gfix fixes minor corruptions and prepares database for backup. Then back the database up with gbak:",
    "",
    "{3}",
    "",
    "4) Restore database from backup into a NEW file, never over the damaged one: keep the original until the copy is "
    "verified. Run command:",
    "",
    "{4}",
    "",
    "5) Verify the restored file, and open it with your application:",
    "",
    "{5}",
    "",
    "Only when it is good, move the damaged file aside and rename the restored file to the database's name (\"Run these "
    "steps\" offers to do that).",
    "",
    "That's all - now database is repaired.",
    "",
    "If you encounter problems during these steps, please try to use Korvandel Reduvozor module to export data from the corrupted "
    "database to the new one.",
};

// The end of a run from the window.
inline constexpr const char* kFinalStepsReportTitle = "Final steps";
inline constexpr const char* kFinalStepOk = "ok";
inline constexpr const char* kFinalStepFailed = "FAILED";
inline constexpr const char* kFinalStepNotRun = "not run";

}  // namespace korvandel::shell::text
