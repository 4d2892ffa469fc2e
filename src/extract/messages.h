/*
 * Holds the texts of extraction as constants and as inline functions that splice numbers and names
 * into fixed wording with std::to_string. The groups serve the preview, the CSV dump and its loss
 * report, the blob files, the XML export, the HTML page and the pages scan. Many texts are meant
 * to be appended to others, so their leading or trailing spaces and separators matter. Multi-line
 * texts break lines with "\r\n".
 */
#pragma once
// Texts of the extraction engine, the preview and the file outputs.
#include <cstdint>
#include <cstdio>
#include <string>

#include "metadata/messages.h"  // kDirectoryNotEmpty, asked before writing into a folder

namespace korvandel::msg {

inline std::string NoFormatRecord(int relationId) {
    return "No format-record found for relation " + std::to_string(relationId) + "! Skipped!!!";
}
inline constexpr const char* kDataUnavailable = "Data is unavailable...";
inline constexpr const char* kStatusCreateGrid = "Create data-grid...";
inline constexpr const char* kStatusPreview = "Preview data";
// The text ends with a space that separates it from kNoDataEntry when Show appends that. Relation
// 7, page 120, sequence 3 gives "Relation 7: Datapage #120; Seq #3 ".
inline std::string PreviewInfo(int relationId, std::int64_t page, std::int64_t sequence) {
    return "Relation " + std::to_string(relationId) + ": Datapage #" + std::to_string(page) + "; Seq #" +
           std::to_string(sequence) + " ";
}
inline constexpr const char* kNoDataEntry = ": No data entry ";
// Show logs this only when fields is above 0. fields counts failed fields and rows counts the
// records with at least one, so 5 and 2 read "5 damaged/unknown fields (nulled) in 2 rows."
inline std::string PageDamagedFields(int relationId, std::int64_t page, std::int64_t fields, std::int64_t rows) {
    return "Relation " + std::to_string(relationId) + ", page " + std::to_string(page) + ": " + std::to_string(fields) +
           " damaged/unknown fields (nulled) in " + std::to_string(rows) + " rows.";
}
// The text starts with a space so that it follows a preceding word: 4 gives " record # 4 on data
// page".
inline std::string RecordNumberHint(std::size_t row) { return " record # " + std::to_string(row) + " on data page"; }

// Our own: a deleted record whose last values are lost with its back version.
inline std::string DeletedValuesLost(std::int64_t page, int slot) {
    // Page 88, slot 2 gives "Deleted record on page 88, slot 2: " followed by the fixed
    // explanation.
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
    // Rows 10, failed 2 and skipped 0 give "...: 10 rows written, 2 damaged fields written as
    // NULL, 0 records not decodable (see above)".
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
    // seconds is printed with one decimal, so 12.34 becomes "12.3".
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return "Dumped " + std::to_string(relations) + " relations, " + std::to_string(rows) + " whole rows, " +
           std::to_string(damaged) + " rows that are not whole written apart, " + std::to_string(skipped) +
           " records not decodable, in " + text + " s";
}
// The loss report and the damaged rows' file.
inline constexpr const char* kLossReportHeading = "What was read, and what could not be:";
inline constexpr const char* kLossTotal = "total";
inline constexpr const char* kLossFormatRebuilt = "current format rebuilt from its fields";
// This wraps RelationLoss::error in the table's notes.
inline std::string LossNotRead(const std::string& error) { return "not read: " + error; }
// The count comes first: 3 and "duplicate key" give "3 refused by the destination: duplicate key".
inline std::string LossRefused(std::int64_t count, const std::string& why) {
    return std::to_string(count) + " refused by the destination: " + why;
}
inline std::string LossRemoved(std::int64_t count) { return std::to_string(count) + " removed as inconsistent"; }
// This is the table's line under the total after an export, with the refused sum over all reasons.
inline std::string LossExportTotals(std::int64_t refused, std::int64_t removed) {
    return "Refused by the destination: " + std::to_string(refused) + "; removed as inconsistent: " + std::to_string(removed);
}
inline std::string LossConstraintOff(const std::string& what) { return "Left deactivated: " + what; }
// The semicolon is appended here, so sql X gives "Switch on with: X;".
inline std::string LossSwitchOn(const std::string& sql) { return "Switch on with: " + sql + ";"; }
inline std::string FieldsUndecodable(const std::string& names) { return "could not be decoded: " + names; }
inline std::string BlobsUnreadable(const std::string& names) { return "blob could not be read: " + names; }
// This prefixes a reason with the record's kind, for example "old version, could not be decoded:
// PRICE".
inline std::string OldVersionDamage(const std::string& why) { return "old version, " + why; }
inline std::string DeletedDamage(const std::string& why) { return "deleted record, " + why; }
inline std::string LostDataPagesFound(int relationId, const std::string& name, std::size_t count, const std::string& pages) {
    // pages is the caller's text of the page list; count is passed separately.
    return "Relation " + std::to_string(relationId) + " (" + name + "): " + std::to_string(count) +
           " data pages its pointer pages name can not be read as its data pages: " + pages;
}
inline std::string LossTableNotCreated(const std::string& why) { return "table not created: " + why; }
inline std::string LossColumnRefused(const std::string& column, const std::string& why) {
    return "column " + column + " refused: " + why;
}
// The table passes damagedRows here: 4 and T gives "4 rows not whole in T".
inline std::string LossSideTable(std::int64_t rows, const std::string& table) {
    return std::to_string(rows) + " rows not whole in " + table;
}
inline std::string LossCorrected(std::int64_t values) { return std::to_string(values) + " dates corrected"; }
inline std::string LossConverted(const std::string& column) { return "converted: " + column; }
inline std::string LossGeneratorNotSet(const std::string& generator) { return "Generator not set: " + generator; }
inline std::string LossObjectNotCreated(const std::string& object) { return "Not created: " + object; }
inline std::string DamagedRowsWritten(int relationId, const std::string& name, std::int64_t rows, const std::string& file) {
    return "Relation " + std::to_string(relationId) + " (" + name + "): " + std::to_string(rows) +
           " rows that are not whole written to " + file;
}
inline constexpr const char* kDumpTerminated = "Dump terminated by the user; the files written so far are complete.";

// Our own: a folder an output needs can not be made.
inline std::string CantCreateFolder(const std::string& folder) { return "Can not create the folder " + folder; }

// --- all blobs as files ---------------------------------------------------------------------------------
inline constexpr const char* kBlobsPhaseRooted = "Extract all blobs having an existing root...";
inline constexpr const char* kBlobsPhaseSmallBlobPages = "Check for XE-blobs...";
inline constexpr const char* kBlobsPhaseLost = "Extract lost blobs...";
inline constexpr const char* kBlobsDone = "Done.";
// kLostBlobsFolder and kUnknownRelationName hold equal text but are separate constants; changing
// one leaves the other.
inline constexpr const char* kLostBlobsFolder = "Lost";
inline constexpr const char* kUnknownRelationName = "Lost";
inline constexpr const char* kBlobSuffix = ".blob";
inline constexpr const char* kBadBlobSuffix = "_bad";
// Each blob text below ends with "\r\n" and the error, so the error stands on its own line; slot 3
// of page 500 gives "...record #3 of data page 500" and then the error.
inline std::string BlobUnreadableOnDataPage(std::int64_t slot, std::int64_t page, const std::string& error) {
    return "TVizudizDBStructure.ExtractAllBlobsTo(): Can not read blob for record #" + std::to_string(slot) +
           " of data page " + std::to_string(page) + "\r\n" + error;
}
inline std::string BlobRecordFailedOnDataPage(std::int64_t slot, std::int64_t page, const std::string& error) {
    return "TVizudizDBStructure.ExtractAllBlobsTo(): Can not process record #" + std::to_string(slot) + " of data page " +
           std::to_string(page) + "\r\n" + error;
}
// The page-level texts add " - skipped." before the error line; the record-level ones do not.
inline std::string BlobDataPageFailed(std::int64_t page, const std::string& error) {
    return "TVizudizDBStructure.ExtractAllBlobsTo(): Can not get access to blob on data page " + std::to_string(page) +
           " - skipped." + "\r\n" + error;
}
// Relation 9 named A, page 40, slot 1 gives "Can't get blob-header for relation 9 (A) from
// Type12-page #40 slot: 1".
inline std::string NoSmallBlobHeader(int relationId, const std::string& name, std::int64_t page, std::int64_t slot) {
    return "Can't get blob-header for relation " + std::to_string(relationId) + " (" + name + ") from Type12-page #" +
           std::to_string(page) + " slot: " + std::to_string(slot);
}
inline std::string BlobUnreadableOnSmallBlobPage(std::int64_t slot, std::int64_t page, const std::string& error) {
    return "TVizudizDBStructure.ExtractAllBlobsTo(): Can not read blob for slot: " + std::to_string(slot) +
           " of Type12-page " + std::to_string(page) + "\r\n" + error;
}
inline std::string BlobSlotFailedOnSmallBlobPage(std::int64_t slot, std::int64_t page, const std::string& error) {
    return "TVizudizDBStructure.ExtractAllBlobsTo(): Can not process slot #" + std::to_string(slot) + " of Type12-page " +
           std::to_string(page) + "\r\n" + error;
}
inline std::string SmallBlobPageFailed(std::int64_t page, const std::string& error) {
    return "TVizudizDBStructure.ExtractAllBlobsTo(): Can not get access to XE-blob on Type12-page " + std::to_string(page) +
           " - skipped." + "\r\n" + error;
}
inline std::string LostBlobFailed(std::uint32_t leadPage, const std::string& error) {
    return "Can not process lost blob detection for first page " + std::to_string(leadPage) + "\r\n" + error;
}
inline std::string BlobsExtracted(std::int64_t inlineBlobs, std::int64_t external, std::int64_t lost) {
    // There are three count lines, each indented three spaces. The closing note on zero-length
    // blobs is fixed text, shown whatever the counts are.
    return "Extracting complete!\r\nFound:\r\n   inline blob: " + std::to_string(inlineBlobs) + "\r\n" +
           "   external blob: " + std::to_string(external) + "\r\n" + "   recovered lost blob: " + std::to_string(lost) +
           "\r\n" + "Note: Empty (zero-length) blobs are not saved.";
}
// Our own: what a blob record on a page claims and what is there.
inline std::string BlobCutShort(const std::string& file) {
    return "Blob written incomplete (its record or pages hold less than its header claims): " + file;
}
// length is the record's byte count; the header's size is named in words only.
inline std::string BlobRecordTooShort(std::int64_t length) {
    return "the record holds " + std::to_string(length) + " bytes, less than a blob header";
}

// --- a relation as XML ----------------------------------------------------------------------------------
inline constexpr const char* kXmlRoot = "extracteddata";
inline constexpr const char* kXmlRow = "row";
inline constexpr const char* kXmlField = "field";
// The notice "Export is disabled!" stands on a line of its own after the relation id.
inline std::string NoFieldsDetected(int relationId) {
    return "There are no fileds detected in RelID " + std::to_string(relationId) + "\r\nExport is disabled!";
}
inline std::string NoDataPagesInRelation(int relationId) {
    return "The RelID " + std::to_string(relationId) + " has no datapages!";
}
inline std::string SavingRelationAsXml(const std::string& name, int relationId, const std::string& file) {
    return "Saving relation \"" + name + "\" RelID:" + std::to_string(relationId) + " into XML \"" + file + "\"";
}
// Our own: an output file that is there already is replaced only after a yes.
inline std::string ReplaceExistingFile(const std::string& file) { return "The file " + file + " exists. Replace it?"; }
// firstPage is shown as a sequence number, as the text itself says.
inline std::string XmlStarted(const std::string& file, const std::string& name, int relationId, int firstPage) {
    return "Start extracting data into XML \"" + file + "\" from relation \"" + name + "\" RelID=" +
           std::to_string(relationId) + "; starting page " + std::to_string(firstPage) + " (sequence number)";
}
inline std::string XmlNoExtractor(int relationId) {
    return "Can't extract data from RelID " + std::to_string(relationId) + "\r\n TTableExtractorPr is not set!";
}
// The text begins with a space and ends with a semicolon, so XmlDeletedField and XmlRecordFailed
// embed it mid-sentence.
inline std::string RecordPlace(std::int64_t record, std::int64_t page, std::int64_t sequence) {
    return " record #" + std::to_string(record) + " on physical page:" + std::to_string(page) + " (sequnce #" +
           std::to_string(sequence) + ");";
}
inline std::string XmlDeletedField(std::int64_t record, std::int64_t page, std::int64_t sequence, const std::string& name,
                                   int relationId, int format) {
    return "Found field marked as deleted." + RecordPlace(record, page, sequence) + " Source: " + name +
           " RelID: " + std::to_string(relationId) + " format: " + std::to_string(format);
}
inline std::string XmlProgress(const std::string& name, int relationId, std::int64_t sequence, std::int64_t pages,
                               std::int64_t written, const std::string& pageRate, const std::string& recordRate) {
    // pageRate and recordRate arrive already formatted as text. XmlProgressSkipped and
    // XmlProgressNulled start with "; " so that they can be appended to this line.
    return "Relation " + name + " (" + std::to_string(relationId) + ") page " + std::to_string(sequence) + "/" +
           std::to_string(pages) + ": " + std::to_string(written) + " records has been added (" + pageRate + "/" +
           recordRate + " page/rec per second)";
}
// The caller supplies the percent: 12 and 3 give "; 12 (3%) skipped".
inline std::string XmlProgressSkipped(std::int64_t skipped, std::int64_t percent) {
    return "; " + std::to_string(skipped) + " (" + std::to_string(percent) + "%) skipped";
}
inline std::string XmlProgressNulled(std::int64_t nulled, std::int64_t percent) {
    return "; NULLed " + std::to_string(nulled) + " (in " + std::to_string(percent) + "% records)";
}
inline constexpr const char* kCleaningXml = "Cleaning XML objects...";
inline std::string XmlRecordFailed(std::int64_t record, std::int64_t page, std::int64_t sequence, int relationId,
                                   const std::string& error) {
    return "Error on export of" + RecordPlace(record, page, sequence) + " RelID: " + std::to_string(relationId) + "\r\n" + error;
}
inline std::string XmlNextRecordsFailed(std::int64_t page, std::int64_t sequence, int relationId, const std::string& error) {
    return "Error finding next valid records on physical page:" + std::to_string(page) + " (sequnce #" +
           std::to_string(sequence) + ");" + " RelID: " + std::to_string(relationId) + "\r\n" + error;
}
inline std::string XmlWriteFailed(const std::string& errorClass, const std::string& error) {
    // errorClass and error are joined by ":" with no space, and the text ends on its own "Trying
    // to skip!" line.
    return "ERROR!\r\n" + std::string("Can't store data in XML!\r\n") + errorClass + ":" + error + "\r\n" + "Trying to skip!";
}
inline std::string XmlSummary(const std::string& name, int relationId, std::int64_t written, std::int64_t rows) {
    // XmlSummary, XmlSummarySkipped and XmlSummaryNulled each end with "; " or a space, so they
    // can be joined in sequence into one line.
    return name + " (" + std::to_string(relationId) + "): " + std::to_string(written) + " of " + std::to_string(rows) +
           " records added; ";
}
inline std::string XmlSummarySkipped(std::int64_t skipped, std::int64_t percent) {
    return std::to_string(skipped) + " (" + std::to_string(percent) + "%) skipped; ";
}
inline std::string XmlSummaryNulled(std::int64_t nulled, std::int64_t percent) {
    return std::to_string(nulled) + " NULLed (" + std::to_string(percent) + "% of inserted records) ";
}

// --- the previewed data page as HTML --------------------------------------------------------------------
inline std::string HtmlTitle(int pagePosition, int relationId) {
    // 2 and relation 130 give "KORVANDEL EXTRACTOR PREVIEW DATA PAGE 2 RELATION ID 130".
    return "KORVANDEL EXTRACTOR PREVIEW DATA PAGE " + std::to_string(pagePosition) + " RELATION ID " + std::to_string(relationId);
}
inline std::string HtmlWriteFailed(const std::string& file, const std::string& error) {
    return "Cannot write into html file \"" + file + "\": " + error;
}
inline constexpr const char* kHtmlFilePrefix = "~";
inline constexpr const char* kHtmlFileExtension = ".HTML";

// --- the data pages of a file, "pages.txt" --------------------------------------------------------------
inline constexpr const char* kPagesFileName = "pages.txt";
inline std::string CantCreateOutputFile(const std::string& file, const std::string& error) {
    // The file name is quoted on a line of its own, between the heading line and the error.
    return "Can't create output file: \r\n\"" + file + "\"\r\n" + error;
}
// when is placed first, as the caller gives it, followed by ": Scan database " and the file.
inline std::string ScanDatabase(const std::string& when, const std::string& file) { return when + ": Scan database " + file; }
inline std::string ScanOpen(const std::string& database, const std::string& output) {
    return "Open " + database + " and save result into " + output;
}
inline std::string ScanFileFacts(std::uint32_t odsMajor, std::int64_t pages, std::uint32_t pageSize) {
    // odsMajor and pageSize are unsigned 32-bit values; pages is 64-bit, so large files print
    // their full count.
    return "Database file with ODS " + std::to_string(odsMajor) + ", found total " + std::to_string(pages) +
           " pages, size of page " + std::to_string(pageSize);
}
inline std::string ScanRange(std::int64_t start, std::int64_t stop) {
    return "Scan starts from page " + std::to_string(start) + " to page " + std::to_string(stop);
}
inline std::string ScanOnlyRelation(int relationId) { return "Scan only for relation id=" + std::to_string(relationId); }
// This describes each line written below it: a data page number, a colon and a relation id.
inline constexpr const char* kScanFormat = "Format records: \"PAGE_NUMBER_FOR_DATAPAGE:RELATION_ID\"";
inline std::string ScanProgress(std::int64_t page, std::int64_t pages) {
    return "Scanning " + std::to_string(page) + " pages of " + std::to_string(pages) + " by current file";
}
inline std::string ScanPageFailed(std::int64_t page, int type, const std::string& error) {
    // type is the page's type number as read. The error follows on a new line after " Page
    // skipped. ".
    return "Error decoding page #" + std::to_string(page) + ", type " + std::to_string(type) + " Page skipped. " + "\r\n" + error;
}
inline std::string ScanLoopFailed(std::int64_t page, std::int64_t counter, const std::string& error) {
    // counter is shown under the label iCnt, beside the page number.
    return "For page #" + std::to_string(page) + " (iCnt=" + std::to_string(counter) + ") Error:\r\n" + error;
}
inline constexpr const char* kScanFinishedStatus = "Finished";
inline std::string ScanComplete(const std::string& when, std::int64_t found) {
    // found counts the data pages written, given after the caller's time text.
    return when + ": Scan complete. Found " + std::to_string(found) + " data pages";
}
inline constexpr const char* kScanFinished = "Scan finished!";

}  // namespace korvandel::msg
