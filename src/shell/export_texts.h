/*
 * Holds the fixed captions, object names and message builders of the window's export side; the
 * functions only splice numbers and names into fixed wording. Two tables are read by index:
 * kPresetCaptions by the preset radio buttons, with kManualPreset marking the one that unlocks the
 * boxes, and kFlagBoxes by the option check boxes, where each entry's position must match the flag
 * it stands for. Several messages break lines with "\r\n" rather than "\n".
 */
#pragma once
// Captions, questions and boxes of the window's side of the export into the destination: the options
// dialog, the confirmation and table dialogs of one relation's export, the questions before all relations
// are exported, the exclusion entry and the "Defaults with not null" tab. The export's own log lines and
// boxes are the core's (export/messages.h).
#include <array>
#include <cstddef>
#include <string>

namespace korvandel::shell::text {

// --- actions ----------------------------------------------------------------------------------------------
inline constexpr const char* kExtractCurrent = "Extract &Current";
// The '&' marks the access key, so this action answers to Alt+A and the one above to Alt+C.
inline constexpr const char* kExtractAll = "Extract &All tables";
inline constexpr const char* kUpdateGenerators = "&Update generators (sequences) into DB";
// The button beside the generator list names the same action without its access key.
inline constexpr const char* kUpdateGeneratorsButton = "Update generators (sequences) into DB";
inline constexpr const char* kExportCurrentRelation = "Export current relation";
// ExcludeRelation and IncludeRelation give the entry's two states for one relation, e.g. id 42
// gives "Exclude Relation ID=42 from export"; kExclusionNoRelation carries no id at all.
inline std::string ExcludeRelation(int id) { return "Exclude Relation ID=" + std::to_string(id) + " from export"; }
inline std::string IncludeRelation(int id) { return "Include Relation ID=" + std::to_string(id) + " for export"; }
inline constexpr const char* kExclusionNoRelation = "disable/enable relation for export";

// --- "Export option" ------------------------------------------------------------------------------------
inline constexpr const char* kExtProcTitle = "Export option";
inline constexpr const char* kPresetGroup = "Select which is better for you";
// Order matters: ExtProcDialog creates one radio button per caption, in this order, and uses the
// index both as the button id and as the key into its own preset table.
inline constexpr std::array<const char*, 4> kPresetCaptions = {
    "More restored data", "More data integrity", "Not Manage (for fast export to new created clean database)", "Manual"};
// Index of "Manual" in kPresetCaptions; ExtProcDialog enables its deactivation and reactivation
// groups only while the button at this index is checked.
inline constexpr std::size_t kManualPreset = 3;
inline constexpr const char* kDeactivateGroup = "Deactivate before start export in target database ";
inline constexpr const char* kReactivateGroup = "After export reactivate";
inline constexpr const char* kExtProcOk = "Ok";
inline constexpr const char* kExtProcCancel = "Cancel";

// One check box per option flag, in the flags' order: its object name and caption.
struct FlagBox {
    const char* name;
    const char* caption;
};
// 22 entries, one per box of ExtProcDialog, which reads caption and object name by the flag's
// index. Captions repeat ("Domains", "Indices", "Delete multiple not unique records" and others)
// because the same kind of object appears once in the deactivation group and once in the
// reactivation group; only the object name tells such boxes apart.
inline constexpr std::array<FlagBox, 22> kFlagBoxes = {{
    {"cbDisableDomainsBE", "Domains"},
    {"cbActivateDomains", "Domains"},
    {"cbDeleteDomainsII", "Delete inconsistent items for domain constraints"},
    {"cbDisableNotNullCheckBE", "Not null checks"},
    {"cbDisableTriggers", "Triggers"},
    {"cbDisableCustomChecksBE", "Check constraints"},
    {"cbDisableUniqueConstraintsBE", "Unique constraints"},
    {"cbDisableFKConstraintsBE", "Foreign keys"},
    {"cbDisableIndicesBE", "Indices"},
    {"cbActivateIndices", "Indices"},
    {"cbActivateFK", "Foreign keys"},
    {"cbActivateUnique", "Unique constraints"},
    {"cbActivateChecks", "Check constraints"},
    {"cbActivateNotNull", "Not null checks"},
    {"cbActivateTriggers", "Triggers"},
    {"cbDeleteNULLS", "Delete records with NULLs"},
    {"cbDeleteChecks", "Delete records with failed checks"},
    {"cbDeleteUnique", "Delete multiple not unique records"},
    {"cbCreateIndicesInsteadFK", "Create indices instead of FK for inconsistent items"},
    {"cbDeleteIndexUniqueII", "Delete multiple not unique records"},
    {"cbSubstituteDefaultValuesForNullFields", "Subst default values for null fields"},
    {"cbSubstOnlyNotNullDefaults", "Only for active NOT NULL constraints"},
}};

// --- "Please confirm": one relation's export ---------------------------------------------------------------
inline std::string ExtractingRelationId(int id) { return "Extracting relation " + std::to_string(id); }
inline constexpr const char* kExtractTableTitle = "Please confirm";
inline constexpr const char* kAboutToExtract = "You are about to extract table:";
// Example: name PEOPLE and id 7 give the name in double quotes followed by " (Relation ID=7)".
inline std::string TableToExtract(const std::string& name, int id) {
    return "\"" + name + "\" (Relation ID=" + std::to_string(id) + ")";
}
inline constexpr const char* kModeAll = "Extract all available data from the table";
inline constexpr const char* kModeFromPage = "Extract records from page";
inline constexpr const char* kToTheEnd = "to the end of the table";
inline constexpr const char* kModeLast = "Extract last";
// Starts with the percent sign and ends at "#", so it reads between a percentage and a page
// number.
inline constexpr const char* kPercentOfPages = "% of existing pages; i.e. from page #";
inline std::string ExportToTable(const std::string& name) { return "Export to \"" + name + "\""; }
inline constexpr const char* kManualExport = "Manual select destination table and export data";
inline constexpr const char* kExtractTableCancel = "Cancel";
// Example: percent 25 and page 120 give "Extract 25% means extract from page #120"; the page comes
// in ready-made and is not computed from the percent here.
inline std::string LastPercentMeans(int percent, int page) {
    return "Extract " + std::to_string(percent) + "% means extract from page #" + std::to_string(page);
}

// --- the destination table of one relation's export ---------------------------------------------------------
inline constexpr const char* kExportDataTitle = "Export Table Data";
inline constexpr const char* kAvailableTables = "Available tables (in database)";
inline constexpr const char* kAppendToTable = "Append to table";
inline constexpr const char* kExportDataCancel = "Cancel";
// Asked by ExportDataDialog before it accepts a table; the table name goes in double quotes.
inline std::string AskSaveIntoTable(const std::string& table) {
    return "Dou you want to save data into table \"" + table + "\"?";
}
// The quoted name is the destination table that was looked for and not found.
inline std::string AskCreateTable(const std::string& name) {
    return "There is no destination table \"" + name + "\" in the database! Create a new one?";
}
inline constexpr const char* kAskManualTable = "Do you want to manually select destination table?";
// The error text is appended straight after the colon, with no space put in between; the same
// holds for the execute message below.
inline std::string PrepareExportFailed(const std::string& e) { return "Error while trying to prepare export query:" + e; }
inline std::string ExecuteExportFailed(const std::string& e) { return "Error while trying to execute export query:" + e; }
// Example: source 12 and destination 10 give four lines split by CR LF: "The source table has 12
// field(s) ", "but the destination table has 10 field(s)", the warning, and the question.
inline std::string AskColumnCountsDiffer(int source, int destination) {
    return "The source table has " + std::to_string(source) + " field(s) " + "\r\n" + "but the destination table has " +
           std::to_string(destination) + " field(s)" + "\r\nData export may lost some data!\r\nDo you want to continue?";
}
inline constexpr const char* kDoneWithErrors = "Done with errors!";
// Example: 350 gives "Done!" and "Extracted 350 records." on two CR LF separated lines.
inline std::string DoneExtracted(int records) { return "Done!\r\nExtracted " + std::to_string(records) + " records."; }

// --- "Extract All tables" ----------------------------------------------------------------------------------
inline constexpr const char* kAskStructureReady =
    "Have you the ready structure in the destination database to export data?\r\n\r\nP.S. There must be empty "
    "(recommended) tables with the same structure as in source.\r\nP.P.S. All data will be added to data from "
    "existing tables!\r\n";
// kAskOnlyExisting and kAskNoNewTables both warn that only existing tables receive data; the
// second adds that missing tables will not be created.
inline constexpr const char* kAskOnlyExisting =
    "Attention! Data will be exported only into existing tables.\r\nSo, you need to be sure that destination database "
    "have all corresponding tables.\r\nDo you want to continue?";
inline constexpr const char* kAskCreateAllTables =
    "Do you want to try create all tables from source database DDL?\r\n\r\nP.S. Existing tables will not be cleared or "
    "dropped!\r\nIf any of source DDLs damaged then it will be skipped!";
inline constexpr const char* kAskNoNewTables =
    "Attention! Data will be exported only into existing tables.\r\nNon existing tables will not be created.\r\nDo you "
    "want to continue?";

// --- "Defaults with not null" ------------------------------------------------------------------------------
inline constexpr const char* kDefNNPage = "Defaults with not null";
// A caption prefix only; the count is not part of it.
inline constexpr const char* kDefNNTotal = "Total:";
inline constexpr const char* kDefNNHint =
    "See option (in configuration tab) and definitions in file for function value substitution...";
inline constexpr const char* kNotNull = "NOT NULL";
inline constexpr const char* kDefNNCopyCell = "Copy cell value to clipboard";
inline constexpr const char* kDefNNRefresh = "Refresh";

// --- the Configuration tab's group "Default and Not Nulls" -----------------------------------------------
inline constexpr const char* kGroupDefaults = "Default and Not Nulls";
inline constexpr const char* kSubstFileHint =
    "Text file in working directory with pairs Key=Value for substitute value of function from default definitions";
inline constexpr const char* kSubstButtonHint = "Set new definition file, Reload and Apply...";
inline constexpr const char* kSubstDialogTitle = "Point to file with default subst definition";
// Description and pattern pairs separated by '|', three filters here; a pattern may hold several
// masks split by ';', and the first filter matches only the exact file name
// default-subst.properties.
inline constexpr const char* kSubstDialogFilter =
    "default-subst.properties|default-subst.properties|properties and text files|*.properties;*.txt|All files (*.*)|*.*";
// The dialog's default extension, as the file dialog takes it (without "*.").
inline constexpr const char* kSubstDialogExt = "properties";
inline constexpr const char* kSubstNothingLoaded = "-";
// Our own reason after the system's words: the file exists but could not be read.
inline std::string SubstFileUnreadable(const std::string& name) {
    return "Cannot load default subst list for file \"" + name + "\"\r\n" + "The file can not be read.";
}

// --- the Loss Report page: what the last export brought, and what it did not ----------------------------
inline constexpr const char* kLossPage = "Loss Report";
// Ten headers of the Loss Report table, in column order.
inline constexpr std::array<const char*, 10> kLossColumns = {
    "Relation ID", "Relation", "Rows read", "Added", "Refused", "Removed as inconsistent", "Damaged rows",
    "Not decodable", "Lost data pages", "Lost blobs"};
inline constexpr const char* kLossNotes = "Notes";
inline constexpr const char* kLossTotal = "Total";
inline constexpr const char* kLossNone = "No export has run yet.";
inline constexpr const char* kLossSave = "Save as JSON...";
inline constexpr const char* kLossSaveTitle = "Save the loss report";
inline constexpr const char* kLossSaveFilter = "JSON files|*.json|All files|*.*";
inline constexpr const char* kLossFileName = "loss-report.json";
// What the headline counts: everything that did not arrive as it was.
struct LossCounts {
    std::int64_t lost = 0;              // rows, pages or blobs not brought over
    // Unsigned counts; LossSummary casts them to std::int64_t so one helper formats all six
    // fields.
    std::size_t tablesNotCreated = 0;
    std::size_t columnsRefused = 0;
    std::size_t generatorsNotSet = 0;
    std::int64_t corrected = 0;         // dates moved by "Correct wrong timestamps"
    std::int64_t keptApart = 0;         // rows that are not whole, in the tables beside the relations'
};
// Joins the nonzero counts in field order with "; ", each as its number followed by its wording. A
// count of zero is left out, and with all six at zero the summary says "nothing known to be lost".
// Example: 5 relations, lost 3, generatorsNotSet 1, terminated true gives "5 relations exported; 3
// rows, pages or blobs not brought over; 1 generators not set; the export was stopped before its
// end."
inline std::string LossSummary(std::size_t relations, const LossCounts& c, bool terminated) {
    std::string parts;
    const auto add = [&parts](std::int64_t n, const char* what) {
        // The separator goes in front of every part but the first.
        if (n != 0) parts += (parts.empty() ? "" : "; ") + std::to_string(n) + what;
    };
    add(c.lost, " rows, pages or blobs not brought over");
    add(static_cast<std::int64_t>(c.tablesNotCreated), " tables not created");
    add(static_cast<std::int64_t>(c.columnsRefused), " columns refused by the destination");
    add(static_cast<std::int64_t>(c.generatorsNotSet), " generators not set");
    add(c.corrected, " dates changed by \"Correct wrong timestamps\"");
    add(c.keptApart, " rows not whole, kept apart");
    // The closing period is always added, after the stop notice when there is one.
    return std::to_string(relations) + " relations exported; " + (parts.empty() ? std::string("nothing known to be lost") : parts) +
           (terminated ? "; the export was stopped before its end" : "") + ".";
}
inline std::string LossNoteTableNotCreated(const std::string& why) { return "table not created: " + why; }
inline std::string LossNoteColumnRefused(const std::string& column, const std::string& why) {
    return "column " + column + " refused: " + why;
}
// Names only the column, not what it was converted from or to.
inline std::string LossNoteConverted(const std::string& column) { return "converted " + column; }
// Example: 4 and ORDERS give "4 rows not whole in ORDERS".
inline std::string LossNoteKeptApart(std::int64_t rows, const std::string& table) {
    return std::to_string(rows) + " rows not whole in " + table;
}
inline std::string LossNoteCorrected(std::int64_t values) {
    return std::to_string(values) + " dates changed by \"Correct wrong timestamps\"";
}
// This message and the two after it end by pointing to where the details are: the log or the
// Destination tab.
inline std::string LossGeneratorsNotSet(std::size_t count) {
    return std::to_string(count) + " generators could not be set in the destination (see the log).";
}
inline std::string LossObjectsNotCreated(std::size_t count) {
    return std::to_string(count) + " views, procedures, triggers or other objects could not be made in the destination (see the log).";
}
inline std::string LossConstraintsOff(std::size_t count) {
    return std::to_string(count) + " constraints left switched off in the destination (see the Destination tab).";
}

}  // namespace korvandel::shell::text
