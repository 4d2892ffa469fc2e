#pragma once
// Texts of the metadata layer.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "storage/messages.h"  // Quoted

namespace korvandel::msg {

// Relation 7 gives "Relation 7 has no datapages.".
inline std::string RelationHasNoDataPages(int relationId) {
    return "Relation " + std::to_string(relationId) + " has no datapages.";
}
// The "#" is literal text, not a placeholder filled in anywhere here.
inline constexpr const char* kCannotTransformPage = "Cannot transformate # for data page - skipped.";
inline std::string ErrorCreatingDataPage(std::uint32_t page) {
    return "Error while trying to create data page" + std::to_string(page);
}
inline std::string CannotReadRecord(std::uint32_t page, int slot, int relationId) {
    // Parts are joined by "; " with no space after the colons: page 5, slot 2, relation 9 give
    // "Cannot read record for page:5; Rec:2; Rel:9".
    return "Cannot read record for page:" + std::to_string(page) + "; Rec:" + std::to_string(slot) +
           "; Rel:" + std::to_string(relationId);
}
inline std::string CannotLoadRecord(std::uint32_t page, int slot, int relationId, const std::string& error) {
    // The same three numbers as CannotReadRecord, with the error text on a new line after "\r\n".
    return "Cannot merge/load struct for datapage record. Page:" + std::to_string(page) + "; Rec:" + std::to_string(slot) +
           "; Rel:" + std::to_string(relationId) + "\r\n" + error;
}
inline std::string CannotExtractRecord(std::uint32_t page, int slot, const std::string& error) {
    // Page 12, slot 3 and error "x" give "Cannot extract datapage (PageNum=12) record
    // (RecNumber=3). Error: x".
    return "Cannot extract datapage (PageNum=" + std::to_string(page) + ") record (RecNumber=" + std::to_string(slot) +
           "). Error: " + error;
}

// Our own: a system relation whose records read in another layout than the one the header's version
// selects.
inline std::string SystemLayoutChosen(const std::string& relation, const std::string& version, const std::string& layout,
                                      int decoded, int whole, int records, const std::string& headerVersion,
                                      int headerDecoded, int headerWhole, int pages) {
    // The parameters run in another order than the text: records and pages are written first
    // though passed last. Weighing::Choose passes the chosen layout's decoded, fitting and records
    // counts, the header's version name, the header layout's decoded and fitting counts, and the
    // pages sampled. Relation "RDB$FIELDS" with 40 records on 3 pages starts "RDB$FIELDS: of 40
    // records on 3 of its pages, ".
    return relation + ": of " + std::to_string(records) + " records on " + std::to_string(pages) + " of its pages, " +
           std::to_string(decoded) + " read as its records and " + std::to_string(whole) + " of them whole in the layout of " +
           version + " (" + layout + "); in the layout of " + headerVersion + ", the version the header names, " +
           std::to_string(headerDecoded) + " read as records and " + std::to_string(headerWhole) +
           " whole. Its records are read in the layout of " + version + ".";
}

// The metadata model.
inline std::string RelationFieldsTableFailed(const std::string& e) {
    // The exception text e follows the fixed prefix on a new line.
    return "GetRelationFieldsList(): Can't create relation fields list!\r\n" + e;
}
inline std::string FieldsReadError(std::size_t index, const std::string& e) {
    // The position is written as the caller counts it.
    return "Error while reading RDB$FIELDS in position " + std::to_string(index) + ": " + e;
}
inline constexpr const char* kEmptyFieldName = "Found a record in RDB$FIELDS with empty RDB$FIELD_NAME; skipped";
inline std::string LoadedFields(std::size_t index, std::size_t count) {
    // Progress text: 50 and 200 give "Loaded 50 of 200 rdb$fields".
    return "Loaded " + std::to_string(index) + " of " + std::to_string(count) + " rdb$fields";
}
inline constexpr const char* kUtf8NameDetected = "UTF8 name detected. Will be stored as UTF8!";
// A constant with no details: it names no relation, record or field.
inline constexpr const char* kRelationFieldsEmpty =
    "There are damaged records found in the RDB$RELATION_FIELDS! Some required fields are empty!";
// Our own: a relation's current format lost from RDB$FORMATS.
inline std::string FormatRebuilt(int relationId, int formatNumber, std::size_t fields) {
    // fields is the count of fields the format was rebuilt from; the closing sentence says that
    // only this one format is rebuilt.
    return "Format " + std::to_string(formatNumber) + " of relation " + std::to_string(relationId) +
           " is lost from RDB$FORMATS; rebuilt from its " + std::to_string(fields) +
           " fields in RDB$RELATION_FIELDS and RDB$FIELDS. Records of other lost formats can not be decoded.";
}
inline std::string FormatNotRebuilt(int relationId, int formatNumber, const std::string& problem) {
    // The problem text ends the message, after a colon and with no stop added.
    return "Format " + std::to_string(formatNumber) + " of relation " + std::to_string(relationId) +
           " is lost from RDB$FORMATS and can not be rebuilt from the relation's fields: " + problem;
}
inline std::string RelationIdNotFound(const std::string& relation, const std::string& field) {
    // Both names go through Quoted, the relation name first as the parameters run.
    return "Can't find RELATION_ID for record RDB$RELATION_FIELDS with RELATION_NAME=" + Quoted(relation) +
           " and FIELD_NAME=" + Quoted(field) + ". Data will be lost";
}
inline std::string RelationIdSearchFailed(const std::string& relation, const std::string& e) {
    return "RDB$RELATION_FIELDS damaged! Not found RelationID for relation " + Quoted(relation) + "#13#10Exception:" + e;
}
inline std::string FieldSourceNotFound(int relationId, const std::string& relation, const std::string& field,
                                       const std::string& source) {
    // The id comes first and the relation name follows in parentheses, unquoted, while field and
    // source are quoted.
    return "Relation ID:" + std::to_string(relationId) + " (" + relation +
           ") has damaged metadata! Found broken record in the RDB$RELATION_FIELDS and/or RDB$FIELDS! Not found link between field " +
           Quoted(field) + " and its source " + Quoted(source);
}
inline std::string FieldSourceSearchFailed(const std::string& field, const std::string& source, const std::string& relation) {
    // The parameters run field, source, relation, the order the text names them in.
    return "There are damaged records found in the RDB$RELATION_FIELDS or RDB$FIELDS! Not found field " + Quoted(field) +
           " by source " + Quoted(source) + " for relation " + Quoted(relation);
}
inline std::string RelationFieldsReadError(const std::string& e) { return "Error while reading RDB$RELATION_FIELDS: " + e; }
inline std::string LinkedFields(std::size_t index, std::size_t count) {
    // Progress text: 10 and 80 give "Linked 10 of 80 relation fields".
    return "Linked " + std::to_string(index) + " of " + std::to_string(count) + " relation fields";
}
inline std::string GeneratorsReadError(const std::string& e) { return "Error while reading RDB$GENERATOR_NAME: " + e; }
inline std::string GeneratorTableFailed(const std::string& e) {
    // Quoted wraps the two fixed labels just as it wraps names elsewhere; e follows on its own
    // line.
    return "Can not create " + Quoted("generator id") + "-" + Quoted("generator name") + " list\r\n" + e;
}
inline std::string IndicesReadError(const std::string& e) { return "Error while reading RDB$INDICES: " + e; }
// Each Table-failed text puts the exception on a new line after a fixed heading; each ReadError
// text puts it after a colon on the same line.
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
inline std::string FieldDimensionsReadError(const std::string& e) { return "Error while reading RDB$FIELD_DIMENSIONS: " + e; }
inline std::string RefConstraintTableFailed(const std::string& e) { return "Can not create \"RDB$REF_CONSTRAINTS dataset\r\n" + e; }
inline std::string FieldIdNotFound(int relationId, std::size_t seen, int fieldId) {
    // seen is how many RDB$RELATION_FIELDS records the relation has; fieldId is the id looked for
    // among them, written after "FldID=".
    return "Relation ID=" + std::to_string(relationId) + " has " + std::to_string(seen) +
           " registered RDB$RelationFields records. Fields with FldID=" + std::to_string(fieldId) + " not found!";
}
// With kManyDatabaseRecords, covers RDB$DATABASE holding no record or more than one.
inline constexpr const char* kNoDatabaseRecord = "Found no records in RDB$DATABASE!";
inline constexpr const char* kManyDatabaseRecords = "Found more than 1 records in RDB$DATABASE!";
inline std::string DatabaseReadError(const std::string& e) { return "Error while reading RDB$DATABASE: " + e; }
inline std::string PagesEnumerationError(const std::string& cls, const std::string& e) {
    // cls comes quoted after "Error"; e follows on a new line.
    return "Error " + Quoted(cls) + " while enumerating rdb$pages:\r\n" + e;
}
inline std::string GeneratorPageNotFound(std::int64_t sequence) {
    // The sequence is a signed 64-bit value written after "id=".
    return "There are damaged records found in the RDB$PAGES! Not found the page for generator with id=" + std::to_string(sequence);
}
inline std::string NotAGeneratorPage(int id, std::int64_t page) {
    // page is signed, so a negative number read from damaged data is written with its minus sign.
    return "Generator with id=" + std::to_string(id) + " referenses on page #" + std::to_string(page) +
           " but this page is not a generator page! Value will got anyway!";
}
inline std::string GeneratorPageError(const std::string& cls, const std::string& e) {
    return "Error " + Quoted(cls) + " while reading gen-id page:\r\n" + e;
}
// count 4 gives "Found 4 readable generators".
inline std::string ReadableGenerators(std::size_t count) { return "Found " + std::to_string(count) + " readable generators"; }

// The relation list.
inline constexpr const char* kStatusReadRelations = "Read RDB$Relations and update list...";
// Status texts; each ends with "..." and carries no numbers.
inline constexpr const char* kStatusBuildRelations = "Build RDB$Relations list...";
inline constexpr const char* kStatusRelationsByPages = "Build relation list by datapages...";
inline constexpr const char* kStatusBuildFormats = "Build RDB$Formats list...";
inline constexpr const char* kStatusRebuildFormats = "Rebuild RDB$Formats list...";
inline constexpr const char* kStatusLinkFields = "Link RelationFields and Formats...";
// Stands for a relation whose name is not known: id 12 gives "unknown_name_12", so each id gets
// its own name.
inline std::string UnknownRelationName(int relationId) { return "unknown_name_" + std::to_string(relationId); }
inline std::string CantUpdateRelationList(const std::string& e) {
    return "FillRelationListWithFieldNames: Can't update relation list!\r\n" + e;
}
inline std::string DuplicateRelation(int relationId) {
    // The relation id is the only detail; how many duplicates were found is not written.
    return "Duplicate records found for Relation ID=" + std::to_string(relationId) + " in RDB$Relation!";
}
inline std::string CantUpdatePageCount(const std::string& e) {
    return "FillRelationListWithFieldNames: Can't update page count value for relation list!\r\n" + e;
}
inline std::string FoundRelations(std::size_t count, std::int64_t pages) {
    // pages is a signed 64-bit count, so a total beyond an int's range is written whole.
    return "Found " + std::to_string(count) + " relations on " + std::to_string(pages) + " datapages";
}
inline std::string RelationInfo(int relationId) { return "Relation " + std::to_string(relationId); }

// Opening and closing.
inline std::string OpenDatabaseFiles(const std::vector<std::string>& names) {
    // Each name is followed by "\r\n", so the text ends with a line break, and an empty list gives
    // just the prefix.
    std::string text = "Open database files: ";
    for (const auto& n : names) text += n + "\r\n";
    return text;
}
inline std::string OpeningFiles(const std::vector<std::string>& names) {
    // Like OpenDatabaseFiles with a shorter prefix, including the trailing break and the bare
    // prefix on an empty list.
    std::string text = "Opening ";
    for (const auto& n : names) text += n + "\r\n";
    return text;
}
// The name is put in plain double quotes here, not through Quoted.
inline std::string FileIgnored(const std::string& name) { return "File \"" + name + "\" ignored due to error"; }
inline constexpr const char* kCannotOpenFiles = "Cannot open database file(s)!";
inline constexpr const char* kStatusAnalyzing = "Analyzing database low-level structures...";
// The duration arrives already formatted; nothing here measures time.
inline std::string LowestCreatedIn(const std::string& duration) { return "LowestDBStructure created in " + duration; }
inline constexpr const char* kStatusBuildSystemPages = "Try to build system pages...";
// dialect 3 gives "Database dialect: 3".
inline std::string DatabaseDialect(int dialect) { return "Database dialect: " + std::to_string(dialect); }
// Our own: how the dialect was decided where the header page does not say it.
inline std::string DialectEvidenceFormat(int relationId, int format, std::size_t field, const char* kind) {
    // Evidence clauses start in lowercase, to follow the "as" that DialectInferred ends with.
    // field is the position in the format; kind is a C string set after "is".
    return "field " + std::to_string(field) + " of relation " + std::to_string(relationId) + " (format " +
           std::to_string(format) + ") is " + kind + ", which only dialect 3 has";
}
// The named form of DialectEvidenceFormat: quoted relation and field names in place of relation
// id, format and position.
inline std::string DialectEvidenceField(const std::string& relation, const std::string& field, const char* kind) {
    return "field " + Quoted(field) + " of " + Quoted(relation) + " is " + kind + ", which only dialect 3 has";
}
inline std::string DialectEvidenceScaledDoubleFormat(int relationId, int format, std::size_t field) {
    // The dialect 1 evidence: a scaled DOUBLE PRECISION field, stated together with the absence of
    // any dialect 3 kind.
    return "field " + std::to_string(field) + " of relation " + std::to_string(relationId) + " (format " +
           std::to_string(format) + ") is a DOUBLE PRECISION with a scale, as dialect 1 stores NUMERIC, and no field "
           "is of a kind only dialect 3 has";
}
inline std::string DialectEvidenceScaledDoubleField(const std::string& relation, const std::string& field) {
    // The named form of DialectEvidenceScaledDoubleFormat, with quoted names in place of numbers.
    return "field " + Quoted(field) + " of " + Quoted(relation) + " is a DOUBLE PRECISION with a scale, as dialect 1 "
           "stores NUMERIC, and no field is of a kind only dialect 3 has";
}
// The evidence when no field tells the dialects apart; it points to --source-dialect for choosing
// otherwise.
inline constexpr const char* kDialectNoEvidence =
    "no field tells the dialects apart; dialect 3, the engines' default, is taken (the open's dialect choice, or "
    "--source-dialect, says otherwise)";
inline std::string DialectInferred(int dialect, const std::string& evidence) {
    // DialectInferred(3, "x") gives "The header page does not say the dialect: dialect 3 is taken,
    // as x".
    return "The header page does not say the dialect: dialect " + std::to_string(dialect) + " is taken, as " + evidence;
}
inline std::string DialectGiven(int dialect, int header) {
    // A header of 0 or less leaves out the parenthesis: DialectGiven(1, 3) gives "Dialect 1 as the
    // user said (the header page says 3)", and DialectGiven(1, 0) gives "Dialect 1 as the user
    // said".
    return "Dialect " + std::to_string(dialect) + " as the user said" +
           (header > 0 ? " (the header page says " + std::to_string(header) + ")" : std::string());
}
// The charset and backup-state names are written as given, unquoted.
inline std::string DatabaseCharset(const std::string& charset) { return "Database charset: " + charset; }
inline std::string DatabaseBackupState(const std::string& state) { return "Database backup state: " + state; }
inline std::string ModelCreatedIn(const std::string& duration) { return "TVizudizDBStructure created in " + duration; }
// Each Fill step has a pair of texts: the Errors text takes an exception message, the Done text a
// formatted duration.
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
    // support is the contact the user is sent to; the external exception follows on its own line,
    // then a fixed closing line.
    return "Cannot build internal database image. It indicates that Skelvault cannot open your database due to some "
           "problems. Please contact " + support + " for free investigation of this database.\r\nExternal exception: " +
           e + "\r\n" + "It seems to be database is highly corrupted and manual repairing should be used";
}
inline constexpr const char* kStatusCannotBuildImage = "Cannot build internal database image.";
inline constexpr const char* kDatabaseClosed = "Database closed\r\n\r\n---";
// Status-panel placeholders: each label with "NA" when the value is not known.
inline constexpr const char* kPanelOdsNone = "ODS:NA";
inline constexpr const char* kPanelDialectNone = "Dialect:NA";
inline constexpr const char* kPanelPageSizeNone = "PageSize:NA";
inline constexpr const char* kPanelCharsetNone = "Charset:NA";

// DDL generation.
inline constexpr const char* kDdlForView = "/* DDL for view is not available! */";
// Each is a complete SQL comment, so it can stand in a script in place of a statement.
inline constexpr const char* kDdlForExternal = "/* DDL for external table is not available! */";
inline constexpr const char* kDdlForSystem = "/* DDL for system table is not available! */";
inline constexpr const char* kDdlForTemporary = "/* DDL for temporary table is not available! */";
inline constexpr const char* kDdlNotAvailable = "/* Not available! */";
inline std::string NoFormatForDdl(int relationId) {
    // relation 9 gives "No format-record found for relation 9! Skipped!!!".
    return "No format-record found for relation " + std::to_string(relationId) + "! Skipped!!!";
}
inline std::string NoExtractorForDdl(int relationId) {
    // The method and class names are part of the literal text.
    return "TVizudizDBStructure.ExtractSQLForRelation: For relation " + std::to_string(relationId) +
           " TTableExtractor has not been created.";
}
inline std::string CantCreateDdl(int relationId, const std::string& e) {
    // The id follows "RelID:" with no space, and the exception text follows on a new line.
    return "Can't create DDL for RelID:" + std::to_string(relationId) + "\r\n" + e;
}
inline std::string StatusCreateDdlFor(int relationId) { return "Create DDL for relation ID: " + std::to_string(relationId); }
inline constexpr const char* kStatusCreateDdl = "Create DDL for relations...";
inline std::string CantCreateDdlArray(const std::string& e) { return "Can't create array to store DDL: " + e; }
inline std::string GetSqlNoFormat(int relationId, int format) {
    // relation 130, format 2 gives "GetSQL: No format found for relation 130 format 2".
    return "GetSQL: No format found for relation " + std::to_string(relationId) + " format " + std::to_string(format);
}
inline std::string GetSqlPrefix(int format, std::size_t count, int relationId) {
    // The prefix the GetSql texts share; it ends with "; " so the reason follows directly. Format
    // 2, count 5, relation 130 give "GetSQL: Request format 2; count of format blobs 5; relation
    // 130; ".
    return "GetSQL: Request format " + std::to_string(format) + "; count of format blobs " + std::to_string(count) +
           "; relation " + std::to_string(relationId) + "; ";
}
inline std::string GetSqlRemovedField(int format, std::size_t count, int relationId, std::size_t i) {
    // i is the entry's position in the descriptor blob and count the number of its entries.
    return GetSqlPrefix(format, count, relationId) + "Format blob in position #" + std::to_string(i) +
           " is dtype_null (removed field). Skipped!";
}
inline std::string GetSqlUnknownBlob(int format, std::size_t count, int relationId, std::size_t i, int code) {
    // code is the descriptor's type code, written in decimal after "DSCDType=".
    return GetSqlPrefix(format, count, relationId) + "But format blob in position #" + std::to_string(i) +
           " is unknown. DSCDType=" + std::to_string(code) + " Skipped!";
}
inline std::string UnknownFieldType(int code, std::size_t i, int relationId) {
    // The same type code and position as GetSqlUnknownBlob, without the request prefix.
    return "Unknown field type found! DSCDType=" + std::to_string(code) + "; position " + std::to_string(i) +
           "; relation " + std::to_string(relationId);
}
inline std::string RemovedFieldComment(std::size_t i) {
    // Both comment texts start with "\r\n", so each lands on its own line after the text before
    // it.
    return "\r\n/* " + std::to_string(i) + ": rdb$descriptor type dtype_null (removed field) */";
}
inline std::string UnknownTypeComment(std::size_t i, int code) {
    return "\r\n/* " + std::to_string(i) + ": unknown field type in rdb$descriptor, code: " + std::to_string(code) + " */";
}
inline std::string FieldNameNotFound(std::size_t i, int relationId) {
    // Position 4 of relation 130 gives "Not found field name in RelationFields for position 4 of
    // relation 130".
    return "Not found field name in RelationFields for position " + std::to_string(i) + " of relation " +
           std::to_string(relationId);
}
inline std::string FieldCountNote(int relationId, int format, int columns, std::size_t count) {
    // columns counts the fields found in the system tables, count the entries of the descriptor
    // blob; they need not agree.
    return "Relation " + std::to_string(relationId) + ", format " + std::to_string(format) + ": found " +
           std::to_string(columns) + " fields in system tables, rdb$descriptor blob has " + std::to_string(count) +
           " entries.";
}
inline std::string UnnamedFieldsNote(int unnamed) {
    // Starts with a space so it can be appended to FieldCountNote's text, which ends with a full
    // stop.
    return " For " + std::to_string(unnamed) + " of them field-name was not detected!";
}
// Our own: why a column is declared otherwise than the source declared it.
inline constexpr const char* kConvertedComputed = "COMPUTED BY in the source; kept as a stored column";
// Each reason opens with what the source declared and then says what is kept instead.
inline constexpr const char* kConvertedDialect1Date =
    "DATE in the source; a dialect 1 database keeps it as its DATE, a timestamp at midnight";
inline constexpr const char* kConvertedArrayBytes =
    "ARRAY whose type or bounds are lost; each array's stored bytes (descriptor and elements) in a BLOB";
inline constexpr const char* kConvertedArrayElementType =
    "ARRAY of a type the destination can not declare; each array's stored bytes (descriptor and elements) in a BLOB";
inline std::string ConvertedToText(const std::string& sourceType, const std::string& why) {
    // ConvertedToText("T", "why") gives "T in the source; why: each value as the engine's literal
    // text".
    return sourceType + " in the source; " + why + ": each value as the engine's literal text";
}
inline std::string ConvertedDoubleNumeric(const std::string& sourceType) {
    // The source type is written first, then the fixed dialect 1 clause.
    return sourceType + " in the source, stored as a double (dialect 1); kept as DOUBLE PRECISION, which holds those "
           "values exactly";
}
inline std::string ConvertedPrecision(int precision, const std::string& declared) {
    // ConvertedPrecision(18, "NUMERIC(9,2)") gives "the source declares precision 18; declared
    // NUMERIC(9,2), which fits its scale and the storage its values were written in".
    return "the source declares precision " + std::to_string(precision) + "; declared " + declared +
           ", which fits its scale and the storage its values were written in";
}
inline std::string ConvertedStoredBytes(int code, int length) {
    // code 99 with length 8 gives "type code 99 is unknown here; each value's 8 stored bytes in a
    // BLOB".
    return "type code " + std::to_string(code) + " is unknown here; each value's " + std::to_string(length) +
           " stored bytes in a BLOB";
}
inline std::string ConvertedComment(std::string why) {
    for (std::size_t at = why.find("*/"); at != std::string::npos; at = why.find("*/", at)) why.replace(at, 2, "* /");
    return "converted: " + why;
}
inline std::string ColumnConverted(int relationId, const std::string& column, const std::string& why) {
    return "Relation " + std::to_string(relationId) + ", column " + Quoted(column) + " converted: " + why;
}
// Ends with "\r\n", so the script's first statement starts on a new line.
inline constexpr const char* kDdlHeader =
    "/*This DDL based on rdb$formats data and does not match exact structure...*/\r\n";
// Written in place of an array type, as one identifier with no spaces.
inline constexpr const char* kArrayPlaceholder = "ARRAY_IS_NOT_SUPPORTED_BY_QUELM_EXTRACTOR";
// Our own: a text column whose character set is not known keeps its length in bytes.
inline std::string ByteLengthComment(int charsetId) {
    // Starts with a space so it can follow a column's type on the same line; charsetId is written
    // in decimal.
    return " /* length in bytes: character set " + std::to_string(charsetId) + " is unknown */";
}
// Our own: how a name read from the file was made fit for SQL.
inline std::string NameByteReplaced(const std::string& name, std::size_t position, unsigned byte) {
    // The byte is written as "0x" and two uppercase hex digits. Byte 9 at position 3 gives "...
    // holds the control byte 0x09 at position 3; ...". The buffer has room for the six characters
    // and the terminator of any value up to 0xFF.
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", byte);
    return "The name " + Quoted(name) + " holds the control byte " + hex + " at position " + std::to_string(position) +
           "; generated SQL writes \"_\" instead";
}
inline std::string NameCut(const std::string& name, std::size_t limit, bool characters) {
    // characters chooses the unit: true writes "characters", false "bytes".
    return "The name " + Quoted(name) + " is longer than the engine's limit of " + std::to_string(limit) +
           (characters ? " characters" : " bytes") + "; generated SQL writes it cut to that length";
}
inline std::string CantAddReference(const std::string& e) { return "Can not add ConstraintRegerence:\r\n" + e; }
// The exception text follows on a new line.
inline std::string CantExtractConstraints(const std::string& e) { return "Can not extract Relation Constraints\r\n" + e; }
// Section headings written as SQL comments between groups of statements.
inline constexpr const char* kPrimaryKeysLine = "/* Primary Keys */";
inline constexpr const char* kUniqueLine = "/* Unique Constraints */";
inline constexpr const char* kForeignKeysLine = "/* Foreign Keys */";
inline constexpr const char* kIndicesLine = "/* Indices */";
// Our own: a statement that would be invalid SQL stands in the script as a comment. A "*/" in a name
// must not end the comment early.
inline std::string CommentSafe(std::string text) {
    for (std::size_t at = text.find("*/"); at != std::string::npos; at = text.find("*/", at)) text.replace(at, 2, "* /");
    return text;
}
inline std::string ForeignKeyWithoutReference(const std::string& statement) {
    // The statement is made comment-safe before it is wrapped, so the whole text stays one comment
    // with the reason inside it.
    return "/* " + CommentSafe(statement) + " -- skipped: the referenced key of this foreign key is not known */";
}
inline std::string IndexWithoutFields(const std::string& statement) {
    // Built like ForeignKeyWithoutReference, with its own reason after "--".
    return "/* " + CommentSafe(statement) +
           " -- skipped: the index has no fields (an expression index, or its segments are lost) */";
}
inline std::string ExtractedGenerators(std::size_t n) {
    // n 0 gives "Extracted 0 non system generator(s)".
    return "Extracted " + std::to_string(n) + " non system generator(s)";
}
// The title, file prompt and default file name for saving the generators script.
inline constexpr const char* kExtractGeneratorsTitle = "Extracting sql script for generators";
inline constexpr const char* kSelectGeneratorsFile = "Select file to store sql-script of generators";
inline constexpr const char* kGeneratorsFileName = "generators.sql";

// Metadata folders and external metadata.
inline constexpr const char* kDatabaseTxt = "database.txt";
// Fixed file names looked for or written in a metadata folder.
inline constexpr const char* kMetadataXml = "metadata.xml";
inline constexpr const char* kMetadataJson = "metadata.json";
// Two names for the formats folder, one with and one without the dollar sign.
inline constexpr const char* kFormatsFolder = "RDBFORMATS";
inline constexpr const char* kFormatsFolderAlt = "RDB$FORMATS";
inline constexpr const char* kMetadataVersion = "1.4";
// Texts of the metadata folder dialogs; none of them takes an argument.
inline constexpr const char* kPathNotStored = "Data has not been stored!";
inline constexpr const char* kLoadingMetadataTitle = "Loading metadata";
inline constexpr const char* kLoadingExternalTitle = "Loading External Metadata";
inline constexpr const char* kNoMetadataFiles = "No (json or xml) metadata files found!";
// The folder name is quoted.
inline std::string NoFormatsFiles(const std::string& folder) { return "No rdb$formats files found in " + Quoted(folder); }
inline std::string FormatsElementShort(const std::string& file, std::size_t k, std::size_t read, std::size_t expected) {
    // A short read of blob element k: the file name on its own line, then the bytes read against
    // the bytes expected.
    return "Loading RDB$Formats error: \r\n" + file + "\r\n" + "Blob element " + std::to_string(k) + ", read " +
           std::to_string(read) + " expected " + std::to_string(expected);
}
// The exception text follows the fixed heading on a new line.
inline std::string FormatsLoadError(const std::string& e) { return "Loading RDB$Formats error: \r\n" + e; }
// Our own: two files give the same format; the first named is kept.
inline std::string FormatFileTwice(int relationId, int format, const std::string& kept, const std::string& ignored) {
    // kept is the file named first; the later file is reported as ignored.
    return "Format " + std::to_string(format) + " of relation " + std::to_string(relationId) + " is given by two files: " +
           Quoted(kept) + " is used, " + Quoted(ignored) + " is ignored";
}
// Our own: a file larger than any descriptor blob can be is not read.
inline std::string FormatFileTooLarge(const std::string& file) {
    // The file name sits on its own line between the heading and the reason.
    return "Loading RDB$Formats error: \r\n" + file + "\r\nThe file is larger than a format can be; skipped";
}
inline constexpr const char* kXmlNoRoot = "Parsing XML error: root node is not assigned!";
inline std::string XmlWrongRoot(const std::string& name) {
    // The root's actual name is quoted after the name expected.
    return "Parsing XML error: root node must be \"metadata\" but not " + Quoted(name);
}
inline std::string WrongMetadataVersion(const std::string& ver, const char* needed) {
    // The detected version is quoted; needed is a C string written as is.
    return "Wrong metadata version! Detected " + Quoted(ver) + " but needed " + needed;
}
inline std::string LoadMetadataQuestion(const std::string& path, const std::string& charSet, const std::string& dialect,
                                        const std::string& pageSize, const std::string& odsMajor, const std::string& odsMinor) {
    // Every value is quoted on its own line, and the text ends with a question for the user to
    // answer.
    return "Loading metadata\r\nDatabase: " + path + "\r\n" + "CharSet: " + Quoted(charSet) + "\r\n" + "SQL Dialect: " +
           Quoted(dialect) + "\r\n" + "PageSize: " + Quoted(pageSize) + "\r\n" + "ODS Major: " + Quoted(odsMajor) + "\r\n" +
           "ODS Minor: " + Quoted(odsMinor) + "\r\n" + "Continue?";
}
// The parse error sits between the heading and the closing line, each on its own line.
inline std::string XmlEntrySkipped(const std::string& e) { return "Parsing XML error: \r\n" + e + "\r\nSkip one entry."; }
inline std::string JsonLoadError(const std::string& file) { return "Loading JSON error!\r\n" + file; }
inline std::string JsonWrongClass(const std::string& cls) {
    // The class value found is quoted after the one expected.
    return "Parsing JSON error: root node must have \"class\" attribute with value \"metadata\" but not " + Quoted(cls);
}
// Our own: what a row of a metadata file lacks or holds twice.
inline std::string ExtAttributeMissing(const std::string& element, const std::string& attribute) {
    // The element and attribute names are both quoted.
    return "The element " + Quoted(element) + " has no attribute " + Quoted(attribute);
}
inline std::string ExtNotANumber(const std::string& attribute, const std::string& value) {
    // The value comes before the attribute name, unlike the parameter order.
    return "The value " + Quoted(value) + " of " + Quoted(attribute) + " is not a number";
}
inline std::string ExtDuplicateRelation(int id) { return "Relation " + std::to_string(id) + " is given twice"; }
// fieldNo is written before the relation id, as in the text.
inline std::string ExtDuplicateField(int relationId, int fieldNo) {
    return "Field " + std::to_string(fieldNo) + " of relation " + std::to_string(relationId) + " is given twice";
}
// Our own: a load that fails leaves what was attached before.
inline constexpr const char* kExternalLoadKeptPrevious = "The metadata folder could not be loaded; the metadata in use before stays in use";
// These take no details; they name no relation or file.
inline constexpr const char* kCantExtractWithExternal = "Can't extract source metadata while external metadata are included!";
inline constexpr const char* kCantExtractFormatsWithExternal = "Can't extract rdb$formats while external metadata are included!";
// n counts the format blobs extracted.
inline std::string ExtractedFormats(std::size_t n) { return "Extracted " + std::to_string(n) + " blobs of rdb$formats"; }
inline constexpr const char* kCreateXmlForMetadata = "Create XML for metadata";
inline constexpr const char* kStoreXmlData = "Store XML data";
// The file name follows the colon with no space.
inline std::string SavingMetadataXml(const std::string& file) { return "Saving XML file for metadata:" + Quoted(file); }
inline std::string CantFindFormatBlob(int relationId, std::uint32_t high, std::uint32_t low) {
    // The blob id is written as its two 32-bit halves joined by a colon: high 0, low 42 gives "by
    // blob 0:42!".
    return "Can't find format for relation " + std::to_string(relationId) + " by blob " + std::to_string(high) + ":" +
           std::to_string(low) + "!";
}
inline std::string FormatsExtractError(const std::string& cls, const std::string& e) {
    // cls comes quoted after "Error"; e follows on a new line.
    return "Metadata Reduvozor: Error " + Quoted(cls) + " while extracting rdb$formats: \r\n" + e;
}
// A question with a line break after the first sentence.
inline constexpr const char* kDirectoryNotEmpty = "Destination directory is not empty!\r\nDo you want to extract anyway?";
inline constexpr const char* kLoadMetadataFailed = "An error occured while loading metadata!";
inline std::string LoadingAndApplying(const std::string& folder) {
    // The folder is quoted.
    return "Loading and applying metadata from " + Quoted(folder);
}
inline constexpr const char* kMetadataLoadComplete = "Metadata loading complete. Applying...";

// Our own: the system relations read through the formats their own fields give.
inline std::string SystemTableUndescribed(const std::string& name) {
    // The relation name is quoted; the text says the relation can not be read at all.
    return "The system relation " + Quoted(name) + " has no fields in RDB$RELATION_FIELDS; its records can not be read";
}
inline std::string SystemTableUnreadable(const std::string& name, const std::string& problem) {
    // The problem text ends the message after a colon.
    return "The records of the system relation " + Quoted(name) + " can not be read: " + problem;
}
inline std::string SystemTableRecordsUndecoded(const std::string& name, std::int64_t n) {
    // n is a signed 64-bit count of records left out.
    return std::to_string(n) + " records of the system relation " + Quoted(name) + " do not decode and are left out";
}

// The schema objects beside the tables.
inline constexpr const char* kSchemaSourceLost = "its source text is lost";
// The column that tries a computed column's expression in the destination before the stored column goes.
inline constexpr const char* kComputedProbeColumn = "TARNWIDGE$COMPUTED";
inline constexpr const char* kSchemaArgumentsLost = "the types of its parameters or columns are lost";
inline constexpr const char* kSchemaDimensionsLost = "its array dimensions are lost";
inline constexpr const char* kSchemaCollationBaseLost = "its character set or base collation is lost";
inline constexpr const char* kSchemaPrivilegeUnknown = "a privilege this program does not write";
// The type code is written in decimal.
inline std::string SchemaTypeUnknown(std::int64_t type) { return "its type code " + std::to_string(type) + " is unknown"; }
inline std::string SchemaTriggerTypeUnknown(std::int64_t type) {
    return "its trigger type " + std::to_string(type) + " is not written";
}
inline std::string SchemaObjectNotWritten(const std::string& what) { return "Not written: " + what; }

}  // namespace korvandel::msg
