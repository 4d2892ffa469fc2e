/*
 * Declares the texts the command line prints: flag help, errors and notes, and the lines that
 * replace a dialog that can not be answered at a terminal. Short texts are constants or inline
 * builders here; the ODS and page-size answers and bad-value texts are built in messages.cpp,
 * where the ODS ones append the list of known versions. Each unanswered-choice text names the flag
 * that answers it, so a run can be repeated non-interactively.
 */
#pragma once
// Texts of the command-line front end.
#include <string>

namespace korvandel::msg::cli {

// AddVolumeFlags attaches this to --ods; Session::ParseAnswers takes "auto" literally and passes
// any other non-empty value to ParseKnownOds.
inline constexpr const char* kOdsFlagHelp =
    "ODS of the database: a display name such as \"Firebird 3.0 (ODS 12.0)\" or major.minor with the "
    "major word as stored, such as 32780.0. Forces that version on every volume and answers the ODS choice. "
    "auto: answers it with the version the file's own pages show, only where a choice is needed";
// Values other than "auto" must parse whole as a number and pass IsValidPageSize in
// Session::ParseAnswers, or BadPageSizeValue is thrown as a UsageError.
inline constexpr const char* kPageSizeFlagHelp =
    "Answers the page-size choice (1024, 2048, 4096, 8192, 16384 or 32768); auto: with the size the spacing of "
    "the file's own pages shows";
// Session stores this as its Ask() setting and as options_.invokeDialogOnDBOpen.
inline constexpr const char* kAskFlagHelp =
    "Ask for ODS and page size even when the header looks right (answer with --ods and --page-size)";
inline constexpr const char* kLogFlagHelp = "Write the application log to FILE instead of the default place";
inline constexpr const char* kJsonFlagHelp = "Print one JSON document instead of the report";
inline constexpr const char* kYesFlagHelp = "Answer yes to every question";
// OpenWhole loads this folder after the open and throws with MetadataNotAttached when loading
// fails.
inline constexpr const char* kMetadataFlagHelp =
    "A metadata folder (saved by 'metadata save' or 'metadata save-live') that stands in for damaged system relations";
inline std::string MetadataNotAttached(const std::string& folder) {
    return "The metadata folder " + folder + " could not be attached";
}

// detected: the message holds what the file's pages suggest, and the answer names --ods auto as well.
std::string UnansweredOds(const std::string& dialogMessage, bool detected);
// Same shape as UnansweredOds: detected adds the --page-size auto hint before the explicit sizes.
std::string UnansweredPageSize(const std::string& dialogMessage, bool detected);
// "auto" was asked for and the pages tell nothing: the flag that must answer instead.
std::string NothingDetected(const std::string& dialogMessage, const std::string& flag);
// Carriage returns in the question become line breaks; the text points at --yes as the only
// answer.
std::string UnansweredQuestion(const std::string& question);
// Thrown as UsageError by Session::ParseAnswers when ParseKnownOds rejects the value, so the run
// ends with status 2.
std::string BadOdsValue(const std::string& value);
std::string BadPageSizeValue(const std::string& value);
// accepted is the page size taken from the header, e.g. 8192 gives "...the header's page size 8192
// was accepted...".
inline std::string UnusedPageSize(unsigned accepted) {
    return "note: --page-size was not needed: the header's page size " + std::to_string(accepted) +
           " was accepted (add --ask --ods VERSION to override it)";
}
// OpenForReading and OpenWhole both pass the session log's file name here.
inline std::string NoVolumeOpened(const std::string& logPath) {
    return "No volume of the database could be opened. See the log: " + logPath;
}
inline std::string SeeLog(const std::string& path) { return "See the log: " + path; }
// Session::MakeLog prints this on stderr when the log file can not be created; the run then goes
// on with a discarding log.
inline std::string LogUnavailable(const std::string& reason) {
    return "warning: running without a log file: " + reason;
}
inline std::string UnansweredFile(const std::string& title) {
    return "\"" + title + "\": no file can be chosen here; give the path with its flag (--isql for isql)";
}
inline constexpr const char* kDestNotConnected = "The destination database could not be connected";
inline constexpr const char* kScriptNotRun = "The script did not run (see the log)";
inline std::string SubstFileUnreadable(const std::string& file) { return "Can not read the substitution file " + file; }
// Example: set 5, failed 1 gives "Generators set: 5; failed: 1".
inline std::string GeneratorsSet(std::size_t set, int failed) {
    return "Generators set: " + std::to_string(set) + "; failed: " + std::to_string(failed);
}
inline std::string RecoverTargetExists(const std::string& file) {
    return file + " exists: recover makes a new database and never writes into an existing file";
}
inline std::string KeyFailed(const std::string& text) { return "Key or index not made: " + text; }
// names 0 means every registered object of the kind; e.g. kind "foreign keys", names 2 gives
// "Delete the destination's rows that break 2 registered foreign keys? (--yes answers)".
inline std::string DeleteInconsistentQuestion(const std::string& kind, std::size_t names) {
    return "Delete the destination's rows that break " +
           (names == 0 ? "every registered " + kind : std::to_string(names) + " registered " + kind) + "? (--yes answers)";
}
// Example: deleted false, rows 7 gives "Found 7 rows"; deleted true gives "Deleted 7 rows".
inline std::string InconsistentTotal(bool deleted, std::int64_t rows) {
    return std::string(deleted ? "Deleted " : "Found ") + std::to_string(rows) + " rows";
}
inline constexpr const char* kTempIndexNeedsWhat = "temp-index: say --create or --drop";
// diagnose, fix and undo.
inline constexpr const char* kEstimationHeading = "Estimation:";
inline constexpr const char* kDiagnoseClean = "Diagnose found no errors.";
inline std::string DiagnoseErrors(int procedures) {
    return "Diagnose found errors in " + std::to_string(procedures) + " of its checks.";
}
inline constexpr const char* kDialectFlagHelp =
    "The source's SQL dialect (1 or 3) where its header page is lost or wrong; default: the header's, or what the "
    "file's fields show";
inline constexpr const char* kDeltaFlagHelp =
    "An nbackup delta file to read through: the pages its map holds come from it, nothing is written";
inline constexpr const char* kAnyStateHelp =
    "Merge although the header does not say the database is locked by nbackup (its own pages may be newer)";
// Starts with a space because it is appended to another message.
inline constexpr const char* kAnyStateHint = " Add --any-state to merge anyway.";
inline std::string NotEveryVolumeOpened() { return "Not every database file could be opened: nothing is written."; }
inline constexpr const char* kShowWrongTrHelp = "Log every record whose transaction number is above the next transaction";
// With pages 0 the undo file is not named; e.g. pages 3, "db.undo", withErrors 1 gives "3 page(s)
// changed; undo file: db.undo" and a second line "1 repair(s) left errors.".
inline std::string FixSummary(std::size_t pages, const std::string& undoFile, int withErrors) {
    std::string text = pages == 0 ? std::string("No page changed.")
                                  : std::to_string(pages) + " page(s) changed; undo file: " + undoFile;
    if (withErrors > 0) text += "\n" + std::to_string(withErrors) + " repair(s) left errors.";
    return text;
}
// The --force note is added only when changedSince is above zero.
inline std::string UndoQuestion(const std::string& undoFile, std::size_t pages, std::size_t changedSince) {
    std::string text = "Restore " + std::to_string(pages) + " page(s) from " + undoFile + "?";
    if (changedSince > 0) text += " " + std::to_string(changedSince) + " of them changed after the repair (add --force).";
    return text;
}
inline std::string UndoDone(std::size_t pages, const std::string& undoFile) {
    return std::to_string(pages) + " page(s) restored from " + undoFile + "; the undo file is removed.";
}
inline constexpr const char* kNoRegisteredObjects = "No registered objects";
// Example: 8, 10, 1, 1 gives "Created 8 tables of 10; 1 skipped, 1 failed".
inline std::string StructureSummary(int created, int total, int skipped, int failed) {
    return "Created " + std::to_string(created) + " tables of " + std::to_string(total) + "; " +
           std::to_string(skipped) + " skipped, " + std::to_string(failed) + " failed";
}
inline std::string PasswordVariableUnset(const std::string& name) {
    return "The environment variable " + name + " is not set";
}
inline std::string NoSuchTable(const std::string& name) {
    return "The destination has no user table named \"" + name + "\" (see dest tables)";
}
inline std::string NoSuchRelation(const std::string& name) {
    return "No relation is named or numbered " + name + " (see the relations command)";
}

}  // namespace korvandel::msg::cli
