/*
 * Holds the window's metadata captions as inline constexpr C strings, so every file that includes
 * the header shares one definition and nothing is built at run time. An ampersand in a caption
 * marks the letter Qt underlines as the keyboard mnemonic. The menu and tool-bar forms of one
 * action may differ only in where that ampersand sits.
 */
#pragma once
// Captions and messages of the window's metadata actions and their two dialogs. The messages the core
// shows itself are in metadata/messages.h.

namespace korvandel::shell::text {

// --- actions (menu caption, tool-bar caption where it differs) ----------------------------------------
inline constexpr const char* kUseExtMetadata = "Use &External metadata";
// Tool-bar form of kUseExtMetadata: the same words, with the mnemonic moved to the first letter.
inline constexpr const char* kUseExtMetadataTool = "&Use External metadata";
// The mnemonic is x here, while E is the one kUseExtMetadata marks.
inline constexpr const char* kExtractAndUse = "E&xtract and use own metadata";
inline constexpr const char* kExtractRdbFormats = "Ex&tract blobs of RDB$FORMATS";
inline constexpr const char* kExtractAllMetadata = "Extract &Metadata";

// --- folder choices and wait windows ----------------------------------------------------------------
inline constexpr const char* kSelectExtractedFolder = "Select directory for extracted metadata";
inline constexpr const char* kSelectFormatsFolder = "Select directory to store rdb$formats";
inline constexpr const char* kSelectLiveFolder = "Select directory for metadata";
inline constexpr const char* kSelectSavedFolder = "Select directory with metadata";
inline constexpr const char* kExtractingMetadata = "Extracting metadata";
inline constexpr const char* kExtractingFormats = "Extracting rdb$formats (metadata)";
inline constexpr const char* kLoadingAndApplying = "Loading and applying metadata";
inline constexpr const char* kStatusDone = "Done.";

// Breaks are written as carriage return and line feed pairs. The breaks inside sentences fix where
// the text wraps, and the doubled pair leaves a blank line before the note on restoring from
// backup.
inline constexpr const char* kLinkWarning =
    "Attention!\r\nThe linked metadata and the corrupted database \r\nhas to be of the same generation!\r\n\r\n"
    "Note that the restoration from backup will do cleanup \r\nand will produce the new (incorrect) version of the "
    "metadata!";

// --- "Link external metadata" ----------------------------------------------------------------------
inline constexpr const char* kMdSourceTitle = "Link external metadata";
inline constexpr const char* kMdSourceQuestion = "Which source of metadata do you have?";
inline constexpr const char* kMdSourceDatabase = "Existing database";
inline constexpr const char* kMdSourceFiles = "Saved files of metadata";
inline constexpr const char* kMdCancel = "Cancel";

// --- "Found Backuped Metadata" -----------------------------------------------------------------------
inline constexpr const char* kBackupedTitle = "Found Backuped Metadata";
inline constexpr const char* kBackupedDatabase = "Database";
inline constexpr const char* kBackupedSnapshot = "Snapshot";
inline constexpr const char* kBackupedFolder = "Metadata Folder";
inline constexpr const char* kManualSelect = "Manual select metadata";
inline constexpr const char* kFitToData = "Fit to data";
inline constexpr const char* kFitToWindow = "Fit to window";
inline constexpr const char* kBackupedOk = "OK";

}  // namespace korvandel::shell::text
