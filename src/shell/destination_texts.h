#pragma once
// Captions of the destination side of the window: the database dialog's labels and the destination tab's
// pages, grids and buttons. The messages the destination core shows live in destination/messages.h.

namespace korvandel::shell::text {

// The "FB/IB Database" dialog.
inline constexpr const char* kServerTypeLabel = "Server type:";
inline constexpr const char* kServerNameLabel = "Server (host/port):";
inline constexpr const char* kLibraryLabel = "Client library:";
inline constexpr const char* kDatabasePathLabel = "Database:";
inline constexpr const char* kUserNameLabel = "User name:";
inline constexpr const char* kPasswordLabel = "Password:";
inline constexpr const char* kRoleLabel = "Role:";
inline constexpr const char* kDialectLabel = "SQL dialect:";
inline constexpr const char* kCharacterSetLabel = "Character set:";
inline constexpr const char* kForcedWritesLabel = "Forced writes:";
inline constexpr const char* kCollationLabel = "Default collation:";
inline constexpr const char* kPageSizeLabel = "Page size:";
inline constexpr const char* kPageSizeDefault = "(engine default)";
inline constexpr const char* kBrowse = "...";
inline constexpr const char* kCancel = "Cancel";
// File dialogs start on these suffixes when the user types a bare name.
inline constexpr const char* kDatabaseSuffix = "GDB";

// The destination tab.
inline constexpr const char* kTablesPage = "Tables";
inline constexpr const char* kSequencesPage = "Sequences";
inline constexpr const char* kUdfsPage = "UDFs";
inline constexpr const char* kRefreshTables = "Refresh";
// Beside the content's character set choice (cbDataCharset).
inline constexpr const char* kBrowserCharset = "Text encoding:";
inline constexpr const char* kRefreshTablesHint = "Read the list of tables again";
inline constexpr const char* kShowModulesOnly = "Show only module names";
inline constexpr const char* kShowAll = "Show all";
// A NULL in the content grid, told apart from an empty text.
inline constexpr const char* kNullCell = "<null>";

// Column titles.
inline constexpr const char* kSeqNo = "No";
inline constexpr const char* kSeqName = "Sequence Name";
inline constexpr const char* kSeqValue = "Value";
inline constexpr const char* kUdfModule = "Module Name";
inline constexpr const char* kUdfFunction = "Function Name";
inline constexpr const char* kUdfEntryPoint = "Entry Point";
inline constexpr const char* kUdfDescription = "Description";

}  // namespace korvandel::shell::text
