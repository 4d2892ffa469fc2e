#pragma once
// Captions and messages of the "Database" tab: the relation grid, its status bar and menu, the Pages
// Summary, Preview Data and Generators pages. Texts the core already has (option captions, preview
// messages, census rows) are taken from the core.
#include <string>

namespace korvandel::shell::text {

// The tab and its inner pages.
inline constexpr const char* kDatabaseTab = "Database";
inline constexpr const char* kPagesSummaryPage = "Pages Summary";
inline constexpr const char* kPreviewDataPage = "Preview Data";
inline constexpr const char* kGeneratorsPage = "Generators";
inline constexpr const char* kDdlPage = "DDL";
inline constexpr const char* kIndicesPage = "Indices and Constraints";

// The relation grid: column titles, status bar and menu.
inline constexpr const char* kColumnId = "ID";
inline constexpr const char* kColumnName = "Name";
inline constexpr const char* kColumnFields = "Fields";
inline constexpr const char* kColumnPages = "Pages";
inline constexpr const char* kColumnType = "Type";
inline constexpr const char* kColumnFormats = "Formats";
inline constexpr const char* kColumnDetectedFields = "Detected fields";
inline constexpr const char* kColumnDetectedName = "Detected name";
inline constexpr const char* kRelationsLabel = "Relations:";
inline constexpr const char* kNonEmptyDpLabel = "Non empty DP:";
inline constexpr const char* kRefreshPreview = "Refresh preview";
inline constexpr const char* kViewStructure = "View structure";
inline std::string StructureTitle(int relationId, const std::string& name) {
    return "Relation " + std::to_string(relationId) + ": \"" + name + "\"";
}
inline constexpr const char* kAfterScrollErrorTitle = "dsRelListAfterScroll FillDDLGUI - unknown Error!";
inline constexpr const char* kFillErrorTitle = "Tarnwidge Korvandel";

// The Pages Summary tree.
inline constexpr const char* kSummaryColumnKind = "Pages";
inline constexpr const char* kSummaryColumnCount = "Count";
inline constexpr const char* kSummaryColumnPercent = "%";
inline constexpr const char* kSummaryColumnSize = "Size, MB";

// The Preview Data page.
inline constexpr const char* kPreviewButton = "Preview";
inline constexpr const char* kPreviewButtonHint = "Display records";
inline constexpr const char* kPagePosition = "Data page pos #:";
inline constexpr const char* kFirstPage = "Go to first page";
inline constexpr const char* kPreviousPage = "Go to previous page";
inline constexpr const char* kNextPage = "Go to Next page";
inline constexpr const char* kLastPage = "Go to last page";
inline constexpr const char* kRecordSelection = "Records:";
inline constexpr const char* kDataCharset = "Charset:";
inline constexpr const char* kFontButton = "Font...";
inline constexpr const char* kFontButtonHint = "Font of the data grid";

// The Generators page.
inline constexpr const char* kGeneratorId = "ID";
inline constexpr const char* kGeneratorName = "Name";
inline constexpr const char* kGeneratorValue = "Value";
inline constexpr const char* kCopyName = "Copy Name";
inline constexpr const char* kCopyValue = "Copy Value";
inline constexpr const char* kCopyScript = "Copy Script";

// The DDL and "Indices and Constraints" pages.
inline std::string DdlCaption(int relationId, const std::string& name) {
    return "DDL for relation " + std::to_string(relationId) + ": \"" + name + "\"";
}
inline constexpr const char* kRunDdl = "Run";
inline constexpr const char* kRunDdlHint = "Create this relation in the destination database";
inline constexpr const char* kWholeSchema = "Whole schema";
inline constexpr const char* kWholeSchemaHint =
    "Show the SQL of the whole database: domains, tables, keys, procedures, views, triggers, grants and the rest";
inline constexpr const char* kWholeSchemaCaption = "The whole schema, in the order a new database takes it";
inline constexpr const char* kRefreshList = "Refresh list";
inline constexpr const char* kRunIndices = "Run";
inline constexpr const char* kNotYet = "Not yet!";

}  // namespace korvandel::shell::text
