#pragma once
// Texts of the destination side.
#include <cstdint>
#include <string>

namespace korvandel::msg {

inline std::string TableRows(const std::string& table, std::int64_t count) {
    return "Table \"" + table + "\" has " + std::to_string(count) + " rows";
}
inline std::string TableDropped(const std::string& table) { return "Table \"" + table + "\" has been dropped!"; }
inline std::string TableEmptied(const std::string& table) { return "Table \"" + table + "\" now is empty!"; }
inline constexpr const char* kAllTablesEmpty = "All tables are empty now!";
inline std::string SequencesFailed(const std::string& error) { return "Error while fetch sequences values\r\n" + error; }
inline std::string SetContextFailed(const std::string& error) {
    return "Error while set_context for ALLOW_CHANGE_SYSTEM_RELATIONS:\r\n" + error;
}
inline std::string ConnectingTo(const std::string& database) { return "Connecting to database \"" + database + "\""; }
inline std::string CreatingDatabase(const std::string& database) { return "Creating database \"" + database + "\""; }
inline std::string CreateOverExisting(const std::string& path) {
    return "Can not create database over existing file!\r\n" + path;
}
inline constexpr const char* kIsqlMissingQuestion = "Can't find \"isql.exe\"! Do you want to manually select it?";
inline constexpr const char* kIsqlNotFound = "isql.exe not found! Execution of the SQL cancelled!";
inline constexpr const char* kAppTitleDestination = "Tarnwidge Korvandel";
inline std::string IsqlFailed(int code, const std::string& commandLine) {
    return "isql.exe returned an error or warning (return code: " + std::to_string(code) + "), command line was:\r\n" +
           commandLine;
}
inline constexpr const char* kScriptErrors = "SQL sctipt executed with errors or warnings!";

// Our own: a name dialect 1 can not carry without quotes.
inline std::string NameNeedsQuotes(const std::string& name) {
    return "The name \"" + name + "\" can not be written without quotes, which SQL dialect 1 does not allow";
}

}  // namespace korvandel::msg
