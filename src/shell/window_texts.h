#pragma once
// Captions and messages of the main window, its Log and Configuration tabs and its settings.
#include <array>
#include <string>
#include <string_view>

namespace korvandel::shell::text {

// --- actions (menu caption, tool-bar caption where it differs) ----------------------------------------
inline constexpr const char* kOpenSingle = "&Open corrupted database";
inline constexpr const char* kOpenSingleTool = "O&pen corrupted database";
inline constexpr const char* kOpenMulti = "O&pen corrupted multi-file database";
inline constexpr const char* kCloseDb = "&Close corrupted database";
inline constexpr const char* kExit = "&Exit";
inline constexpr const char* kExitTool = "E&xit";
inline constexpr const char* kConnect = "C&onnect to DB";
inline constexpr const char* kCreate = "Create &New DB";
inline constexpr const char* kRunScript = "&Run Script...";
inline constexpr const char* kRunScriptTool = "Run Scrip&t...";
inline constexpr const char* kDisconnect = "&Disconnect";
inline constexpr const char* kRefreshSequences = "Refresh sequences values ";
inline constexpr const char* kExportStructure = "Export &Structure";
inline constexpr const char* kExtractGenerators = "Extract generators (sequences) into script";
inline constexpr const char* kGeneratorsFileFilter = "SQL files|*.sql|Text files|*.txt|All files|*.*";
inline constexpr const char* kAbout = "&About";

inline constexpr const char* kMenuFile = "&File";
inline constexpr const char* kMenuExport = "Export &database";
inline constexpr const char* kMenuExtractExport = "E&xtract/Export";
inline constexpr const char* kMenuHelp = "&Help";

// --- tabs and status bar --------------------------------------------------------------------------------
inline constexpr const char* kTabDatabase = "Database";
inline constexpr const char* kTabDestination = "Destination database";
inline constexpr const char* kTabLog = "Log";
inline constexpr const char* kTabConfig = "Configuration";

// --- opening ------------------------------------------------------------------------------------------
inline constexpr const char* kOpenSingleTitle = "Open corrupted database which contains the only file";
inline constexpr const char* kOpenSingleFilter =
    "All known databases|*.gdb; *.ib; *.fdb;*.delta|InterBase 7.x |*.ib|Firebird 1.5|*.fdb|"
    "InterBase 4.x-6.5 and Firebird 1.0|*.gdb|Delta files|*.delta|All files|*.*";

// --- closing and settings -----------------------------------------------------------------------------
inline std::string EmptyBlobTemp(const std::string& folder) { return "Empty blob-temp files from \"" + folder + "\""; }
inline constexpr const char* kCloseErrorSuffix = " Error!";
inline constexpr const char* kSettingsError = "Error while saving configuration!";
// Our own: why a stored value could not be taken.
inline std::string BadSettingValue(const std::string& name) { return "The stored value \"" + name + "\" is not valid"; }
inline constexpr const char* kSettingsUnreadable = "The settings store can not be read";
inline constexpr const char* kSettingsUnwritable = "The settings store can not be written";

// --- the script result window ---------------------------------------------------------------------
inline constexpr const char* kScriptResultOk = "Ok";

// --- the log viewer -------------------------------------------------------------------------------------
inline std::string LoadLogFailed(const std::string& e) { return "Error while loading log-file:!\r\n" + e; }
inline constexpr const char* kNoFileSelected = "no file selected...";
inline std::string FileIsEmpty(const std::string& name) { return "The file \"" + name + "\" is empty"; }
inline std::string FileNotExists(const std::string& name) { return "The file \"" + name + "\" is not exists..."; }
inline constexpr const char* kOpenFolder = "Open folder";
inline constexpr const char* kRefresh = "Refresh";
inline constexpr const char* kWrapText = "Wrap text";
inline constexpr const char* kRtfUtf8 = "RTF/UTF8";
inline constexpr const char* kFindFirst = "Find...";
inline constexpr const char* kFindNext = "Find next";
inline constexpr const char* kFindPrevious = "Find previous";
inline constexpr const char* kInitialSearch = "ERROR";
inline constexpr const char* kSearchNotFound = "Search string not found";
inline constexpr int kSearchHistory = 10;
// Our own: a file that can not be read.
inline std::string CantReadFile(const std::string& name) { return "Can't read the file \"" + name + "\""; }

// The "Search Text" dialog.
inline constexpr const char* kSearchTitle = "Search Text";
inline constexpr const char* kTextToFind = "Text to find:";
inline constexpr const char* kCaseSensitive = "Case sensitivity";
inline constexpr const char* kWholeWords = "Whole words only";
inline constexpr const char* kOptions = "Options";
inline constexpr const char* kDirection = "Direction";
inline constexpr const char* kForward = "&Forward";
inline constexpr const char* kBackward = "&Backward";
inline constexpr const char* kSearchOk = "OK";
inline constexpr const char* kSearchCancel = "Cancel";

// The viewer's code pages in the order offered; the last two are the 16-bit Unicode ones.
inline constexpr std::array<const char*, 74> kLogEncodings = {
    "ANSI (Windows)", "OEM (DOS)", "EBCDIC", "KOI8", "ISO", "Mac", "IBM-850", "ISO 8859-1", "ISO 8859-15",
    "MacRoman", "Windows-1252", "IBM-852", "ISO 8859-2", "MacCE", "Windows-1250", "IBM-775", "ISO 8859-4",
    "ISO 8859-13", "Windows-1257", "IBM-866", "ISO 8859-5", "KOI8-R", "KOI8-U", "MacCyrillic", "MacUkrainian",
    "Windows-1251", "US OEM", "IBM-737", "ISO 8859-7", "MacGreek", "Windows-1253", "ISO 8859-3", "IBM-857",
    "ISO 8859-9", "MacTurkish", "Windows-1254", "ASMO-708", "DOS-720", "IBM-864", "ISO 8859-6", "MacArabic",
    "Windows-1256", "IBM-862", "ISO 8859-8 ISO-Logical", "ISO 8859-8 ISO-Visual", "MacHebrew", "Windows-1255",
    "Windows-874", "Windows-1258", "US-Canada", "International", "Latin 1/Open System", "Multilingual Latin 2",
    "Greek", "Greek Modern", "Germany", "Denmark-Norway", "Finland-Sweden", "United Kingdom", "France",
    "Icelandic", "Cyrillic Russian", "Cyrillic Serbian-Bulgarian", "Italy", "Latin America-Spain",
    "Japanese Katakana Extended", "Korean Extended", "Arabic", "Hebrew", "Thai", "Turkish", "Turkish (Latin 5)",
    "UTF-16 LE", "UTF-16 BE"};

// --- the Configuration tab (captions not in the option table) ---------------------------------------
inline constexpr const char* kGroupDecode = "Decoding and logging";
inline constexpr const char* kGroupRecords = "Records to read";
inline constexpr const char* kGroupExport = "Export";
inline constexpr const char* kGroupDestination = "Destination database";
inline constexpr const char* kGroupOpen = "Opening";
inline constexpr const char* kGroupRelations = "Relation list";
inline constexpr const char* kPreviewCharset = "Preview font charset:";
inline constexpr const char* kConfigBrowse = "...";
inline constexpr const char* kDestinationPassword = "Default password of the destination dialog:";

// --- the words of another platform, as this one shows them --------------------------------------------
// The product named a few controls after what they are on another platform (a program file name, the font
// character sets and code page names of its desktop). The catalogues keep the product's words, which the
// stored settings and the core use; the controls show these, naming what the program does here.
struct PlatformWording {
    const char* product;
    const char* shown;
};
inline constexpr std::array<PlatformWording, 26> kPlatformWordings = {{
    {"Path to isql.exe", "Path to isql (isql-fb)"},
    {"Point to isql.exe", "Point to isql (isql-fb)"},
    {"Preview font charset:", "Preview text encoding:"},
    {"RTF/UTF8", "UTF-8"},
    // The log viewer's code pages that the product named after its desktop's own.
    {"ANSI (Windows)", "Western (CP1252)"},
    {"OEM (DOS)", "DOS (CP437)"},
    {"US OEM", "US DOS (CP437)"},
    // The preview's data character sets, by the code page their text is read in.
    {"ANSI_CHARSET", "Western (CP1252)"},
    {"DEFAULT_CHARSET", "As stored, no conversion"},
    {"SYMBOL_CHARSET", "As stored, no conversion (symbol)"},
    {"MAC_CHARSET", "Mac Roman (MACINTOSH)"},
    {"SHIFTJIS_CHARSET", "Japanese Shift-JIS (CP932)"},
    {"HANGEUL_CHARSET", "Korean (CP949)"},
    {"JOHAB_CHARSET", "Korean Johab (JOHAB)"},
    {"GB2312_CHARSET", "Chinese Simplified (CP936)"},
    {"CHINESEBIG5_CHARSET", "Chinese Traditional Big5 (CP950)"},
    {"GREEK_CHARSET", "Greek (CP1253)"},
    {"TURKISH_CHARSET", "Turkish (CP1254)"},
    {"VIETNAMESE_CHARSET", "Vietnamese (CP1258)"},
    {"HEBREW_CHARSET", "Hebrew (CP1255)"},
    {"ARABIC_CHARSET", "Arabic (CP1256)"},
    {"BALTIC_CHARSET", "Baltic (CP1257)"},
    {"RUSSIAN_CHARSET", "Cyrillic (CP1251)"},
    {"THAI_CHARSET", "Thai (CP874)"},
    {"EASTEUROPE_CHARSET", "Central European (CP1250)"},
    {"OEM_CHARSET", "DOS (CP437)"},
}};
// What a control shows for a text of the product's: the text itself unless it is worded for another platform.
inline const char* OnThisPlatform(const char* product) {
    for (const PlatformWording& w : kPlatformWordings) {
        if (std::string_view(w.product) == product) return w.shown;
    }
    return product;
}

}  // namespace korvandel::shell::text
