#pragma once
// Texts of the extraction engine, the preview and the file outputs.
#include <cstdint>
#include <cstdio>
#include <string>

namespace korvandel::msg {

inline std::string NoFormatRecord(int relationId) {
    return "No format-record found for relation " + std::to_string(relationId) + "! Skipped!!!";
}
inline constexpr const char* kDataUnavailable = "Data is unavailable...";
inline constexpr const char* kStatusCreateGrid = "Create data-grid...";
inline constexpr const char* kStatusPreview = "Preview data";
inline std::string PreviewInfo(int relationId, std::int64_t page, std::int64_t sequence) {
    return "Relation " + std::to_string(relationId) + ": Datapage #" + std::to_string(page) + "; Seq #" +
           std::to_string(sequence) + " ";
}
inline constexpr const char* kNoDataEntry = ": No data entry ";
inline std::string PageDamagedFields(int relationId, std::int64_t page, std::int64_t fields, std::int64_t rows) {
    return "Relation " + std::to_string(relationId) + ", page " + std::to_string(page) + ": " + std::to_string(fields) +
           " damaged/unknown fields (nulled) in " + std::to_string(rows) + " rows.";
}
inline std::string RecordNumberHint(std::size_t row) { return " record # " + std::to_string(row) + " on data page"; }

// Our own: a deleted record whose last values are lost with its back version.
inline std::string DeletedValuesLost(std::int64_t page, int slot) {
    return "Deleted record on page " + std::to_string(page) + ", slot " + std::to_string(slot) +
           ": the version it had before the delete can not be read; its values are lost.";
}

// Why a record could not be decoded, as the loss report counts them.
inline std::string NotDecodableFormatMissing(int formatNumber) { return "format " + std::to_string(formatNumber) + " missing"; }
inline constexpr const char* kNotDecodableRecord = "record not decodable";

// The CSV dump.
inline std::string DumpStarted(std::size_t relations, const std::string& folder) {
    return "Dump of " + std::to_string(relations) + " relations to " + folder;
}
inline std::string DumpingRelation(int relationId, const std::string& name) {
    return "Dumping relation " + std::to_string(relationId) + " (" + name + ")";
}
inline std::string DumpRelationDone(int relationId, const std::string& name, std::int64_t rows, std::int64_t failed,
                                    std::int64_t skipped) {
    return "Relation " + std::to_string(relationId) + " (" + name + "): " + std::to_string(rows) + " rows written, " +
           std::to_string(failed) + " damaged fields written as NULL, " + std::to_string(skipped) +
           " records not decodable (see above)";
}
inline std::string DumpRelationFailed(int relationId, const std::string& name, const std::string& error) {
    return "Relation " + std::to_string(relationId) + " (" + name + ") was not dumped: " + error;
}
inline std::string DumpSummary(std::size_t relations, std::int64_t rows, std::int64_t damaged, std::int64_t skipped,
                               double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return "Dumped " + std::to_string(relations) + " relations, " + std::to_string(rows) + " whole rows, " +
           std::to_string(damaged) + " rows that are not whole written apart, " + std::to_string(skipped) +
           " records not decodable, in " + text + " s";
}
// The loss report and the damaged rows' file.
inline constexpr const char* kLossReportHeading = "What was read, and what could not be:";
inline constexpr const char* kLossTotal = "total";
inline constexpr const char* kLossFormatRebuilt = "current format rebuilt from its fields";
inline std::string LossNotRead(const std::string& error) { return "not read: " + error; }
inline std::string LossRefused(std::int64_t count, const std::string& why) {
    return std::to_string(count) + " refused by the destination: " + why;
}
inline std::string LossRemoved(std::int64_t count) { return std::to_string(count) + " removed as inconsistent"; }
inline std::string LossExportTotals(std::int64_t refused, std::int64_t removed) {
    return "Refused by the destination: " + std::to_string(refused) + "; removed as inconsistent: " + std::to_string(removed);
}
inline std::string LossConstraintOff(const std::string& what) { return "Left deactivated: " + what; }
inline std::string FieldsUndecodable(const std::string& names) { return "could not be decoded: " + names; }
inline std::string BlobsUnreadable(const std::string& names) { return "blob could not be read: " + names; }
inline std::string OldVersionDamage(const std::string& why) { return "old version, " + why; }
inline std::string DeletedDamage(const std::string& why) { return "deleted record, " + why; }
inline std::string LostDataPagesFound(int relationId, const std::string& name, std::size_t count, const std::string& pages) {
    return "Relation " + std::to_string(relationId) + " (" + name + "): " + std::to_string(count) +
           " data pages its pointer pages name can not be read as its data pages: " + pages;
}
inline std::string DamagedRowsWritten(int relationId, const std::string& name, std::int64_t rows, const std::string& file) {
    return "Relation " + std::to_string(relationId) + " (" + name + "): " + std::to_string(rows) +
           " rows that are not whole written to " + file;
}
inline constexpr const char* kDumpTerminated = "Dump terminated by the user; the files written so far are complete.";

}  // namespace korvandel::msg
