/*
 * String builders and constant texts for the destination side: log lines, message boxes, dialog
 * captions, file-dialog filters and table-browser menu items. Each builder only concatenates its
 * arguments into fixed wording. Nothing is escaped, so a quote inside a name appears as it is.
 * Multi-line texts use "\r\n" as the line break throughout.
 */
#pragma once
// Texts of the destination side.
#include <cstdint>
#include <string>

namespace korvandel::msg {

// TableRows("T", 5) gives: Table "T" has 5 rows.
inline std::string TableRows(const std::string& table, std::int64_t count) {
    return "Table \"" + table + "\" has " + std::to_string(count) + " rows";
}
inline std::string TableDropped(const std::string& table) { return "Table \"" + table + "\" has been dropped!"; }
inline std::string TableEmptied(const std::string& table) { return "Table \"" + table + "\" now is empty!"; }
inline constexpr const char* kAllTablesEmpty = "All tables are empty now!";
// The error text follows on its own line after the fixed heading.
inline std::string SequencesFailed(const std::string& error) { return "Error while fetch sequences values\r\n" + error; }
inline std::string SetContextFailed(const std::string& error) {
    return "Error while set_context for ALLOW_CHANGE_SYSTEM_RELATIONS:\r\n" + error;
}
inline std::string ConnectingTo(const std::string& database) { return "Connecting to database \"" + database + "\""; }
inline std::string CreatingDatabase(const std::string& database) { return "Creating database \"" + database + "\""; }
// The path is put on a second line, so a long path does not run into the sentence.
inline std::string CreateOverExisting(const std::string& path) {
    return "Can not create database over existing file!\r\n" + path;
}
// Asked when no isql tool is found; the companion filter kPointToIsqlFilter lists the isql-fb and
// isql names that FindIsql searches for.
inline constexpr const char* kIsqlMissingQuestion = "Can't find \"isql.exe\"! Do you want to manually select it?";
inline constexpr const char* kIsqlNotFound = "isql.exe not found! Execution of the SQL cancelled!";
inline constexpr const char* kAppTitleDestination = "Tarnwidge Korvandel";
// IsqlFailed(1, cmd) gives the sentence with "return code: 1", then the command line on the next
// line; RunIsql passes its shown command line, which has no password in it.
inline std::string IsqlFailed(int code, const std::string& commandLine) {
    return "isql.exe returned an error or warning (return code: " + std::to_string(code) + "), command line was:\r\n" +
           commandLine;
}
// Our own: the end of an output too long to keep.
inline constexpr const char* kIsqlOutputCut = "\r\n[the rest of isql's output was dropped: it passed 16 MiB]\r\n";
// Unlike IsqlFailed, this text carries neither the return code nor the command line.
inline constexpr const char* kScriptErrors = "SQL script executed with errors or warnings!";

// The connect/create dialog.
inline constexpr const char* kConnectCaption = "Login to database";
inline constexpr const char* kCreateCaption = "Create new database and login";
inline constexpr const char* kConnectButton = "Connect";
inline constexpr const char* kCreateButton = "Create";
inline constexpr const char* kDialogTitle = "FB/IB Database";
inline constexpr const char* kConnectTargetCaption = "Connection to the target database";
inline std::string OpeningFailed(const std::string& error) { return "Error during opening database!\r\n" + error; }
inline std::string CreatingFailed(const std::string& error) { return "Error during creating database!\r\n" + error; }
inline constexpr const char* kWrongParametersTitle = "Wrong initial parameters!";
// WrongDialect(3, 1) names dialect 3 as native and 1 as chosen, each on its own line, and ends
// with the question.
inline std::string WrongDialect(int databaseDialect, int chosen) {
    return "Attention!\r\nNative SQL dialect for this database is " + std::to_string(databaseDialect) + "\r\n" +
           "But you have selected " + std::to_string(chosen) + "\r\n" + "Do you want to correct it?";
}
inline constexpr const char* kCheckParametersTitle = "Check parameters!";
// Both charset names are inserted as given, and the NONE advice is always included whatever the
// two values are.
inline std::string WrongCharset(const std::string& databaseSet, const std::string& chosen) {
    return "Attention!\r\nNative code page for this database is " + databaseSet + "\r\n" + "You have selected " + chosen +
           "\r\n" + "If your database have mixed or unicode charset, you must set it as \"NONE\" for correct export!" +
           "\r\n" + "Do you want to correct it?";
}
// The list is appended with no separator of its own, so any line break before the closing sentence
// must already end the list.
inline std::string ExternalUdfs(const std::string& list) {
    return "This database contains links to external UDFs:\r\n" + list + "Make sure that they are properly installed!";
}
inline std::string ConnectedTo(const std::string& serverFileName) {
    return "Connected to database \"" + serverFileName + "\"";
}
inline constexpr const char* kPayAttention =
    "Pay attention!!!\r\nThe database codepage and the SQL dialect of the source and the target databases must be set "
    "properly!";
inline constexpr const char* kRunScriptQuestion =
    "Do you want to execute any SQL script (in this new database) before export data?";
// QuotingChanged(true) ends with "Quote" in quotes, and QuotingChanged(false) ends with "Do not
// quote".
inline std::string QuotingChanged(bool quote) {
    return std::string("To maintain compliance with destination database the quotation mark was changed to new value: \"") +
           (quote ? "Quote" : "Do not quote") + "\"";
}
inline constexpr const char* kDatabaseFileTitle = "Select Database File";
// Each filter string alternates a caption and its patterns, separated by '|', with several
// patterns in one entry joined by ';'.
inline constexpr const char* kDestinationFileFilter =
    "Known databases|*.fdb;*.gdb;*.ib|Firebird database (*.fdb)|*.fdb|Interbase database (*.gdb;*.ib)|*.gdb;*.ib|All Files (*.*)|*.*";
inline constexpr const char* kLibraryFileTitle = "Select proper client library (gds32.dll or fbclient.dll)";
// The client libraries of this platform are shared objects.
inline constexpr const char* kLibraryFileFilter =
    "Known library files|libfbclient.so*;libgds.so*|libfbclient.so.2|libfbclient.so.2|All shared objects (*.so*)|*.so*|All files (*)|*";

// The table browser.
inline constexpr const char* kDatabaseManagement = "Database management";
// The menu-item builders and the matching question builders below take the bare table name and add
// the quotes themselves.
inline std::string DropTableItem(const std::string& table) { return "Drop table \"" + table + "\""; }
inline std::string EmptyTableItem(const std::string& table) { return "Empty table \"" + table + "\""; }
inline std::string CountRowsItem(const std::string& table) { return "Count rows in \"" + table + "\""; }
// This is the row-count item with no table name in it, unlike CountRowsItem.
inline constexpr const char* kCountRowsDisabled = "Count rows";
inline constexpr const char* kEmptyAllItem = "Empty all tables!";
inline std::string DropTableQuestion(const std::string& table) { return "Drop table \"" + table + "\"?"; }
inline std::string EmptyTableQuestion(const std::string& table) { return "Empty table \"" + table + "\"?"; }
inline constexpr const char* kEmptyAllQuestion = "Do you really want to empty all tables?";
// ContentFailed("T", "ClientError", "x") gives three lines: the table line, "ClientError: ", then
// x.
inline std::string ContentFailed(const std::string& table, const std::string& errorClass, const std::string& error) {
    return "Can't get data from table \"" + table + "\"\r\n" + errorClass + ": \r\n" + error;
}
inline constexpr const char* kNoDestination = "Connect or create database first";
inline constexpr const char* kNoDestinationCaption = "Destination: [no database connected]";
inline constexpr const char* kCopyCell = "Copy cell value to clipboard";

// Scripts.
inline constexpr const char* kScriptResultCaption = "Script Result";
inline constexpr const char* kPointToIsqlTitle = "Point to isql.exe";
// The first entry matches only the two plain tool names, while "*" admits any file.
inline constexpr const char* kPointToIsqlFilter = "isql|isql-fb;isql|Executable files|*|All files (*)|*";
inline constexpr const char* kSelectScriptTitle = "select script to execute";
inline constexpr const char* kSelectScriptFilter = "SQL files (*.sql)|*.sql|All files (*.*)|*.*";

// Our own: a client library that can not serve.
inline std::string ClientLibraryMissing(const std::string& path) {
    // This is for a path that is absent, whereas the next builder is for one that exists but fails
    // to load and adds the reason after a colon.
    return "The client library \"" + path + "\" does not exist";
}
inline std::string ClientLibraryUnloadable(const std::string& path, const std::string& why) {
    return "The client library \"" + path + "\" can not be loaded: " + why;
}

// Our own: a name dialect 1 can not carry without quotes.
inline std::string NameNeedsQuotes(const std::string& name) {
    // The name is quoted in the message itself, even though it cannot be quoted in dialect 1.
    return "The name \"" + name + "\" can not be written without quotes, which SQL dialect 1 does not allow";
}

}  // namespace korvandel::msg
