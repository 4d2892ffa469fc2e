#pragma once
// Captions, titles and filters of the window's file outputs: all blobs as files, the current relation as
// XML, the previewed data page as HTML, and the list of a file's data pages. The outputs' own log lines and
// messages are the core's (extract/messages.h).
namespace korvandel::shell::text {

// --- actions ----------------------------------------------------------------------------------------------
inline constexpr const char* kExtractAllBlobs = "E&xtract all BLOB as files";
inline constexpr const char* kExtractCurrentAsXml = "&Extract current as XML";
inline constexpr const char* kEnumerateDataPages = "Enu&merate Data Pages (experimental)";
inline constexpr const char* kViewAsHtml = "View as HTML";

// --- all blobs ----------------------------------------------------------------------------------------------
inline constexpr const char* kSelectBlobFolder = "Select directory for extracting BLOBs";
inline constexpr const char* kExtractingBlobs = "Extracting BLOB data";

// --- the relation as XML -----------------------------------------------------------------------------------
inline constexpr const char* kSelectXmlFile = "Select file to store extracted data";
inline constexpr const char* kXmlFilter = "XML files|*.xml|All files|*.*";
inline constexpr const char* kXmlExtension = "xml";

// --- the data pages of a file --------------------------------------------------------------------------------
inline constexpr const char* kSourceDatabase = "Source database";
inline constexpr const char* kSelectPagesFile = "Select file to store pages numbers";
inline constexpr const char* kPagesFilter = "Text files|*.txt|Log files|*.log|All files|*.*";
inline constexpr const char* kPagesExtension = "txt";
inline constexpr const char* kScanOptionsTitle = "Scan options for DataPages";
inline constexpr const char* kStartFrom = "Start from page number:";
inline constexpr const char* kStopOn = "Stop on page number:";
inline constexpr const char* kOnlyRelation = "Only one relation ID:";
inline constexpr const char* kScanOk = "OK";
inline constexpr const char* kScanCancel = "Cancel";

}  // namespace korvandel::shell::text
