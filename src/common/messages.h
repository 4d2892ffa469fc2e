/*
 * Holds the program title, the prefix each log kind starts its line with, the log folder and
 * extension, the wait window's captions, and the builders of the log-creation error and the
 * banner.
 */
#pragma once
// The texts of the log and the shared services, kept in one place so code and tests use the same words.
#include <string>

namespace korvandel::msg {

inline constexpr const char* kAppTitle = "Tarnwidge Korvandel";

inline constexpr const char* kPrefixError = "Error> ";
inline constexpr const char* kPrefixWarning = "Warning> ";
inline constexpr const char* kPrefixInfo = "Info> ";
inline constexpr const char* kPrefixExportError = "Export Error> ";
inline constexpr const char* kPrefixExportInfo = "Export Info> ";
inline constexpr const char* kPrefixExportWarning = "Export Warning> ";
inline constexpr const char* kPrefixDebugInfo = "Debug info> ";

inline constexpr const char* kLogFolder = "Reduvozor Logs";
inline constexpr const char* kLogExtension = ".LOG";

inline std::string CantCreateLogFile(const std::string& fileName, const std::string& systemMessage) {
    // Lines end in \r\n like the log's own lines, and the file name is quoted so blanks in it stay
    // visible.
    return "Can't create the log file: \r\n\"" + fileName + "\"\r\n" + systemMessage;
}

inline std::string Banner(const std::string& versionText, const std::string& startedAt) {
    // The versionText from VersionText starts with a blank, so the brackets read "[
    // product:Version ...]".
    return std::string(kAppTitle) + " [" + versionText + "] started at " + startedAt + "\r\n";
}

inline constexpr const char* kPleaseWait = "Please wait...";
inline constexpr const char* kTerminate = "Terminate";
inline constexpr const char* kMinimize = "Minimize";

}  // namespace korvandel::msg
