/*
 * Holds the user-facing texts of the final steps: fixed step titles, and small functions that
 * splice step numbers, tool names, paths and exit codes into sentences. Step numbers are one-based
 * and match the place of each title in the list FinalStepsFor returns. Texts with more than one
 * line separate the lines with \r\n.
 */
#pragma once
// Texts of the final steps: the engine's own tools run on a repaired file and a restore into a new one.
// Shared by the core, both front ends and the tests.
#include <string>

namespace korvandel::msg {

// The five steps, in order; the number is the step's place.
inline constexpr const char* kFinalStepValidate = "Validate the repaired database (gfix -v -full)";
// Each title ends with the tool's arguments in parentheses; these only describe the command, and
// the real arguments come from FinalStepsFor.
inline constexpr const char* kFinalStepMend = "Mend what the validation found (gfix -mend -ig)";
inline constexpr const char* kFinalStepBackup = "Back the database up, ignoring checksums and garbage (gbak -b -g -ig)";
inline constexpr const char* kFinalStepRestore = "Restore the backup into the new database (gbak -c)";
inline constexpr const char* kFinalStepCheckNew = "Validate the new database (gfix -v -full)";

// For example, step 1 gives "Final step 1)" followed by the title, a colon and the shown command
// line.
inline std::string FinalStepStarted(int number, const std::string& title, const std::string& commandLine) {
    return "Final step " + std::to_string(number) + ") " + title + ": " + commandLine;
}
inline std::string FinalStepOutput(int number, const std::string& output) {
    // The tool's output starts on its own line after the header.
    return "Final step " + std::to_string(number) + ") the tool wrote:\r\n" + output;
}
inline std::string FinalStepPassed(int number) { return "Final step " + std::to_string(number) + ") passed"; }
inline std::string FinalStepFailed(int number, int exitCode) {
    // FinalStepFailed(2, 1) reads "Final step 2) failed (exit code 1)"; 127 appears when the tool
    // could not be started.
    return "Final step " + std::to_string(number) + ") failed (exit code " + std::to_string(exitCode) + ")";
}
inline std::string FinalStepFoundErrors(int number) {
    return "Final step " + std::to_string(number) + ") the engine reports validation errors";
}
inline std::string FinalStepTerminated(int number) {
    // Used when the user ended a step; unlike a failure, this stops every later step.
    return "Final step " + std::to_string(number) + ") was ended by the user; the steps after it are not run";
}
inline std::string FinalStepSkipped(int number) {
    // The number is the skipped step's own, not the number of the step that failed.
    return "Final step " + std::to_string(number) + ") was not run: the step before it failed";
}
inline constexpr const char* kFinalStepsWaitTitle = "Running the final steps with the engine's tools...";

// What is refused before anything runs.
inline std::string FinalStepsToolMissing(const std::string& tool) {
    // tool is the name or path that was looked for, either as given or defaulted.
    return "The engine's tool \"" + tool + "\" was not found (install firebird3.0-utils, or name it).";
}
inline std::string FinalStepsNewFileIsOriginal(const std::string& path) {
    return "The new database \"" + path + "\" is the damaged database itself: the restore must go into a new file.";
}
inline std::string FinalStepsNewFileExists(const std::string& path) {
    return "The new database \"" + path + "\" exists already: the restore never writes over a file.";
}
inline std::string FinalStepsNoDatabase(const std::string& path) { return "The database \"" + path + "\" does not exist."; }
inline std::string FinalStepsMendQuestion(const std::string& path, const std::string& newFile) {
    // Names the damaged file as the one changed in place, because gfix -mend writes to it before
    // any backup.
    return "The engine's gfix will validate and mend \"" + path + "\" in place, then gbak will back it up and restore it into \"" +
           newFile + "\".\r\nRun the final steps now?";
}
inline constexpr const char* kFinalStepsTitle = "Final steps";
inline std::string FinalStepsNoFreeName(const std::string& wanted) {
    return "No free file name beside \"" + wanted + "\"";
}
inline std::string FinalStepsNotMoved(const std::string& from, const std::string& to, const std::string& why) {
    return "Can not move \"" + from + "\" to \"" + to + "\": " + why;
}

// The end of a run.
inline std::string FinalStepsRestored(const std::string& newFile, bool clean) {
    // clean picks the sentence; both sentences name the restored file.
    return clean ? "The new database \"" + newFile + "\" was restored and the engine finds no error in it."
                 : "The new database \"" + newFile + "\" was restored, but the engine still reports errors in it.";
}
// Shown when step 4 did not pass or left no file.
inline constexpr const char* kFinalStepsNotRestored =
    "No new database was restored. The engine's messages are in the log; try \"Extract All tables\" into a new database.";
inline std::string FinalStepsKeepQuestion(const std::string& newFile, const std::string& original, const std::string& aside) {
    // aside is the name the damaged file would be renamed to.
    return "The new database \"" + newFile + "\" stays beside the damaged one.\r\nPut it in the place of \"" + original +
           "\" instead? The damaged file would be kept as \"" + aside + "\".";
}
inline std::string FinalStepsReplaced(const std::string& original, const std::string& aside) {
    return "The new database is now \"" + original + "\"; the damaged file was kept as \"" + aside + "\".";
}
inline std::string FinalStepsKept(const std::string& newFile) {
    return "The new database stays \"" + newFile + "\", beside the damaged one.";
}

}  // namespace korvandel::msg
