#pragma once
// Texts of the metadata layer.
#include <cstdint>
#include <string>
#include <vector>

#include "storage/messages.h"  // Quoted

namespace korvandel::msg {

inline std::string RelationHasNoDataPages(int relationId) {
    return "Relation " + std::to_string(relationId) + " has no datapages.";
}
inline constexpr const char* kCannotTransformPage = "Cannot transformate # for data page - skipped.";
inline std::string ErrorCreatingDataPage(std::uint32_t page) {
    return "Error while trying to create data page" + std::to_string(page);
}
inline std::string CannotReadRecord(std::uint32_t page, int slot, int relationId) {
    return "Cannot read record for page:" + std::to_string(page) + "; Rec:" + std::to_string(slot) +
           "; Rel:" + std::to_string(relationId);
}
inline std::string CannotLoadRecord(std::uint32_t page, int slot, int relationId, const std::string& error) {
    return "Cannot merge/load struct for datapage record. Page:" + std::to_string(page) + "; Rec:" + std::to_string(slot) +
           "; Rel:" + std::to_string(relationId) + "\r\n" + error;
}
inline std::string CannotExtractRecord(std::uint32_t page, int slot, const std::string& error) {
    return "Cannot extract datapage (PageNum=" + std::to_string(page) + ") record (RecNumber=" + std::to_string(slot) +
           "). Error: " + error;
}

// The metadata model.
inline std::string RelationFieldsTableFailed(const std::string& e) {
    return "GetRelationFieldsList(): Can't create relation fields list!\r\n" + e;
}
inline std::string FieldsReadError(std::size_t index, const std::string& e) {
    return "Error while reading RDB$FIELDS in position " + std::to_string(index) + ": " + e;
}
inline constexpr const char* kEmptyFieldName = "Found a record in RDB$FIELDS with empty RDB$FIELD_NAME; skipped";
inline std::string LoadedFields(std::size_t index, std::size_t count) {
    return "Loaded " + std::to_string(index) + " of " + std::to_string(count) + " rdb$fields";
}
inline constexpr const char* kUtf8NameDetected = "UTF8 name detected. Will be stored as UTF8!";
inline constexpr const char* kRelationFieldsEmpty =
    "There are damaged records found in the RDB$RELATION_FIELDS! Some required fields are empty!";
// Our own: a relation's current format lost from RDB$FORMATS.
inline std::string FormatRebuilt(int relationId, int formatNumber, std::size_t fields) {
    return "Format " + std::to_string(formatNumber) + " of relation " + std::to_string(relationId) +
           " is lost from RDB$FORMATS; rebuilt from its " + std::to_string(fields) +
           " fields in RDB$RELATION_FIELDS and RDB$FIELDS. Records of other lost formats can not be decoded.";
}
inline std::string FormatNotRebuilt(int relationId, int formatNumber, const std::string& problem) {
    return "Format " + std::to_string(formatNumber) + " of relation " + std::to_string(relationId) +
           " is lost from RDB$FORMATS and can not be rebuilt from the relation's fields: " + problem;
}
inline std::string RelationIdNotFound(const std::string& relation, const std::string& field) {
    return "Can't find RELATION_ID for record RDB$RELATION_FIELDS with RELATION_NAME=" + Quoted(relation) +
           " and FIELD_NAME=" + Quoted(field) + ". Data will be lost";
}
inline std::string RelationIdSearchFailed(const std::string& relation, const std::string& e) {
    return "RDB$RELATION_FIELDS damaged! Not found RelationID for relation " + Quoted(relation) + "#13#10Exception:" + e;
}
inline std::string FieldSourceNotFound(int relationId, const std::string& relation, const std::string& field,
                                       const std::string& source) {
    return "Relation ID:" + std::to_string(relationId) + " (" + relation +
           ") has damaged metadata! Found broken record in the RDB$RELATION_FIELDS and/or RDB$FIELDS! Not found link between field " +
           Quoted(field) + " and its source " + Quoted(source);
}
inline std::string FieldSourceSearchFailed(const std::string& field, const std::string& source, const std::string& relation) {
    return "There are damaged records found in the RDB$RELATION_FIELDS or RDB$FIELDS! Not found field " + Quoted(field) +
           " by source " + Quoted(source) + " for relation " + Quoted(relation);
}
inline std::string RelationFieldsReadError(const std::string& e) { return "Error while reading RDB$RELATION_FIELDS: " + e; }
inline std::string LinkedFields(std::size_t index, std::size_t count) {
    return "Linked " + std::to_string(index) + " of " + std::to_string(count) + " relation fields";
}
inline std::string GeneratorsReadError(const std::string& e) { return "Error while reading RDB$GENERATOR_NAME: " + e; }
inline std::string GeneratorTableFailed(const std::string& e) {
    return "Can not create " + Quoted("generator id") + "-" + Quoted("generator name") + " list\r\n" + e;
}
inline std::string IndicesReadError(const std::string& e) { return "Error while reading RDB$INDICES: " + e; }
inline std::string IndexTableFailed(const std::string& e) { return "Can not create \"RDB$Indeces dataset\r\n" + e; }
inline std::string IndexSegmentsReadError(const std::string& e) { return "Error while reading RDB$INDEX_SEGMENTS: " + e; }
inline std::string IndexSegmentTableFailed(const std::string& e) { return "Can not create \"RDB$IndexSegments dataset\r\n" + e; }
inline std::string RelationConstraintsReadError(const std::string& e) {
    return "Error while reading RDB$RELATION_CONSTRAINTS: " + e;
}
inline std::string RelationConstraintTableFailed(const std::string& e) {
    return "Can not create \"RDB$RELATION_CONSTRAINTS dataset\r\n" + e;
}
inline std::string RefConstraintsReadError(const std::string& e) { return "Error while reading RDB$REF_CONSTRAINTS: " + e; }
inline std::string RefConstraintTableFailed(const std::string& e) { return "Can not create \"RDB$REF_CONSTRAINTS dataset\r\n" + e; }
inline std::string FieldIdNotFound(int relationId, std::size_t seen, int fieldId) {
    return "Relation ID=" + std::to_string(relationId) + " has " + std::to_string(seen) +
           " registered RDB$RelationFields records. Fields with FldID=" + std::to_string(fieldId) + " not found!";
}
inline constexpr const char* kNoDatabaseRecord = "Found no records in RDB$DATABASE!";
inline constexpr const char* kManyDatabaseRecords = "Found more than 1 records in RDB$DATABASE!";
inline std::string DatabaseReadError(const std::string& e) { return "Error while reading RDB$DATABASE: " + e; }
inline std::string PagesEnumerationError(const std::string& cls, const std::string& e) {
    return "Error " + Quoted(cls) + " while enumerating rdb$pages:\r\n" + e;
}
inline std::string GeneratorPageNotFound(std::int64_t sequence) {
    return "There are damaged records found in the RDB$PAGES! Not found the page for generator with id=" + std::to_string(sequence);
}
inline std::string NotAGeneratorPage(int id, std::int64_t page) {
    return "Generator with id=" + std::to_string(id) + " referenses on page #" + std::to_string(page) +
           " but this page is not a generator page! Value will got anyway!";
}
inline std::string GeneratorPageError(const std::string& cls, const std::string& e) {
    return "Error " + Quoted(cls) + " while reading gen-id page:\r\n" + e;
}
inline std::string ReadableGenerators(std::size_t count) { return "Found " + std::to_string(count) + " readable generators"; }

// The relation list.
inline constexpr const char* kStatusReadRelations = "Read RDB$Relations and update list...";
inline constexpr const char* kStatusBuildRelations = "Build RDB$Relations list...";
inline constexpr const char* kStatusRelationsByPages = "Build relation list by datapages...";
inline constexpr const char* kStatusBuildFormats = "Build RDB$Formats list...";
inline constexpr const char* kStatusRebuildFormats = "Rebuild RDB$Formats list...";
inline constexpr const char* kStatusLinkFields = "Link RelationFields and Formats...";
inline std::string UnknownRelationName(int relationId) { return "unknown_name_" + std::to_string(relationId); }
inline std::string CantUpdateRelationList(const std::string& e) {
    return "FillRelationListWithFieldNames: Can't update relation list!\r\n" + e;
}
inline std::string DuplicateRelation(int relationId) {
    return "Duplicate records found for Relation ID=" + std::to_string(relationId) + " in RDB$Relation!";
}
inline std::string CantUpdatePageCount(const std::string& e) {
    return "FillRelationListWithFieldNames: Can't update page count value for relation list!\r\n" + e;
}
inline std::string FoundRelations(std::size_t count, std::int64_t pages) {
    return "Found " + std::to_string(count) + " relations on " + std::to_string(pages) + " datapages";
}
inline std::string RelationInfo(int relationId) { return "Relation " + std::to_string(relationId); }

// Opening and closing.
inline std::string OpenDatabaseFiles(const std::vector<std::string>& names) {
    std::string text = "Open database files: ";
    for (const auto& n : names) text += n + "\r\n";
    return text;
}
inline std::string OpeningFiles(const std::vector<std::string>& names) {
    std::string text = "Opening ";
    for (const auto& n : names) text += n + "\r\n";
    return text;
}
inline std::string FileIgnored(const std::string& name) { return "File \"" + name + "\" ignored due to error"; }
inline constexpr const char* kCannotOpenFiles = "Cannot open database file(s)!";
inline constexpr const char* kStatusAnalyzing = "Analyzing database low-level structures...";
inline std::string LowestCreatedIn(const std::string& duration) { return "LowestDBStructure created in " + duration; }
inline constexpr const char* kStatusBuildSystemPages = "Try to build system pages...";
inline std::string DatabaseDialect(int dialect) { return "Database dialect: " + std::to_string(dialect); }
inline std::string DatabaseCharset(const std::string& charset) { return "Database charset: " + charset; }
inline std::string DatabaseBackupState(const std::string& state) { return "Database backup state: " + state; }
inline std::string ModelCreatedIn(const std::string& duration) { return "TVizudizDBStructure created in " + duration; }
inline constexpr const char* kStatusCanceled = "Canceled";
inline constexpr const char* kStatusRelationList = "Create relation list and linking field names...";
inline std::string FillRelationListErrors(const std::string& e) { return "FillRelationList completed with errors: " + e; }
inline std::string FillRelationListDone(const std::string& d) { return "FillRelationList completed in " + d; }
inline constexpr const char* kStatusSequences = "Create sequences list...";
inline std::string FillSequencesListErrors(const std::string& e) { return "FillSequencesList completed with errors: " + e; }
inline std::string FillSequencesListDone(const std::string& d) { return "FillSequencesList completed in " + d; }
inline constexpr const char* kStatusIndices = "Create Indices list...";
inline std::string FillIndicesListErrors(const std::string& e) { return "FillIndicesList completed with errors: " + e; }
inline std::string FillIndicesListDone(const std::string& d) { return "FillIndicesList completed in " + d; }
inline std::string OpenedIn(const std::string& d) { return "Opened in " + d; }
inline std::string CannotBuildImage(const std::string& support, const std::string& e) {
    return "Cannot build internal database image. It indicates that Skelvault cannot open your database due to some "
           "problems. Please contact " + support + " for free investigation of this database.\r\nExternal exception: " +
           e + "\r\n" + "It seems to be database is highly corrupted and manual repairing should be used";
}
inline constexpr const char* kStatusCannotBuildImage = "Cannot build internal database image.";
inline constexpr const char* kDatabaseClosed = "Database closed\r\n\r\n---";
inline constexpr const char* kPanelOdsNone = "ODS:NA";
inline constexpr const char* kPanelDialectNone = "Dialect:NA";
inline constexpr const char* kPanelPageSizeNone = "PageSize:NA";
inline constexpr const char* kPanelCharsetNone = "Charset:NA";

}  // namespace korvandel::msg
