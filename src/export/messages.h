/*
 * Holds the texts and SQL used by the export into a destination database, grouped by step. The
 * steps are structure creation, constraint switching around a whole export, reading defaults, one
 * relation's row export, the all-relations summary, generator updates, one-command recovery, live
 * metadata extraction, refused value changes, side tables for rows that are not whole, and
 * column-by-column table creation. Fixed texts are C string constants. Texts that carry values are
 * inline functions that join the parts into a std::string, mostly with "\r\n" as the line break.
 * Queries with :RELNAME or :NAME expect the caller to bind that parameter.
 */
#pragma once
// Texts of the export into the destination.
#include <cstdint>
#include <string>

#include "common/messages.h"
#include "metadata/messages.h"  // CommentSafe

namespace korvandel::msg {

inline constexpr const char* kAskExecuteScript = "Do You want to execute the shown script?";
// Asked when array columns are met; the text tells the user such tables must be made by hand and
// the data exported again.
inline constexpr const char* kAskArrayContinue =
    "We are sorry, but array-type is not supported yet... You must manually create these tables in destination database "
    "and re-export data again!\r\nDo you watn to continue anyway?";
inline constexpr const char* kDone = "Done!";
// Puts the full DDL after its own "Script:" line. Relation 5 with error "x" gives "Error while
// executing script to create relation RelID=5: x", then "Script:", then the script.
inline std::string DdlScriptFailed(int relationId, const std::string& error, const std::string& script) {
    return "Error while executing script to create relation RelID=" + std::to_string(relationId) + ": " + error +
           "\r\n" + "Script:\r\n" + script;
}
inline constexpr const char* kExportStructureTitle = "Export structure";
inline std::string RelationExcluded(int relationId) {
    return "Relation ID " + std::to_string(relationId) + " is excluded from export!";
}
inline std::string StructureRelationFailed(const std::string& name, int relationId, const std::string& error) {
    return name + " RelID=" + std::to_string(relationId) + ": " + error;
}
// Created 8 of 10 gives a second line "Created 8 tables of 10".
inline std::string StructureExportDone(int created, int total) {
    return "Structure export is done!\r\nCreated " + std::to_string(created) + " tables of " + std::to_string(total);
}
// Our own: the relations the structure export did not create, and why.
inline std::string StructureSkipped(int relationId, const std::string& name, const std::string& why) {
    // The kSkip texts below fit as why: (7, "T", kSkipNoFields) gives "Relation ID 7 (T) was not
    // created: its format has no fields".
    return "Relation ID " + std::to_string(relationId) + " (" + name + ") was not created: " + why;
}
// Skipped and failed are counted apart, e.g. (2, 1) gives "Not created: 2 skipped, 1 failed."
inline std::string StructureSkippedCount(int skipped, int failed) {
    return "Not created: " + std::to_string(skipped) + " skipped, " + std::to_string(failed) + " failed.";
}
inline constexpr const char* kSkipExcluded = "excluded from export";
inline constexpr const char* kSkipNoFields = "its format has no fields";
inline constexpr const char* kSkipNoTable = "it has no CREATE TABLE text";
inline constexpr const char* kSkipDeclined = "declined at the question";
inline constexpr const char* kStructureTerminated = "Structure export terminated by the user.";

// Around a whole export.
inline constexpr const char* kDeactivateTriggers = "Deactivate triggers";
// Step titles for switching destination objects off and on around an export. There is one title
// per kind, plus a "Delete inconsistent records" title for each kind whose blocking rows can be
// deleted.
inline constexpr const char* kDeactivateDomains = "Deactivate domain constraints";
inline constexpr const char* kDeactivateNotNull = "Deactivate not null constraints";
inline constexpr const char* kDeactivateChecks = "Deactivate check constraints";
inline constexpr const char* kDeactivateUniques = "Deactivate unique constraints";
inline constexpr const char* kDeactivateFKs = "Deactivate FK";
inline constexpr const char* kDeactivateIndices = "Deactivate indices";
inline constexpr const char* kActivateIndices = "Activate indices";
inline constexpr const char* kDeleteUniqueIndexRows = "Delete inconsistent records for unique indices";
// Only unique indices and unique constraints have a "can't reactivate" text.
inline constexpr const char* kCantReactivateIndices = "Can't reactivate unique incices...";
inline constexpr const char* kActivateUniques = "Activate unique constraints";
inline constexpr const char* kDeleteUniqueRows = "Delete inconsistent records for unique constraints";
inline constexpr const char* kCantReactivateUniques = "Can't reactivate unique constraints...";
inline constexpr const char* kActivateNotNull = "Activate not null constraints";
inline constexpr const char* kDeleteNotNullRows = "Delete inconsistent records for not null constraints";
inline constexpr const char* kActivateChecks = "Activate check constraints";
inline constexpr const char* kDeleteCheckRows = "Delete inconsistent records for check constraints";
inline constexpr const char* kActivateFKs = "Activate FK constraints";
inline constexpr const char* kActivateDomains = "Activate domain constraints";
inline constexpr const char* kDeleteDomainRows = "Delete inconsistent records for domain constraints";
inline constexpr const char* kActivateTriggers = "Activate triggers";


// Reading the destination's defaults of a table.
inline constexpr const char* kReadDefaultsSql =
    "select \r\n    r.rdb$relation_name  as RN, \r\n    r.rdb$field_name     as FN, \r\n"
    "    COALESCE(r.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0) as null_flag, \r\n"
    "    COALESCE(r.rdb$default_source, f.rdb$default_source) as default_source \r\n"
    " from RDB$RELATION_FIELDS r, RDB$FIELDS f \r\n where \r\n    ( \r\n    r.rdb$relation_name = :RELNAME \r\n"
    "    and r.rdb$field_source=f.RDB$FIELD_NAME \r\n    ) \r\n order by RN, FN;";
// The defaults query above gives each column of the bound relation its NULL flag and its default
// source. For both, the column's own value is taken first and the domain's next; a missing NULL
// flag becomes 0. Rows are ordered by relation and field name. This error text starts with a fixed
// method label, followed by the class and text on the next line.
inline std::string ReadDefvaluesFailed(const std::string& errorClass, const std::string& text) {
    return "TRelationDevValues.ReadDefvalues: \r\n" + errorClass + ": " + text;
}
// Names the table whose default handling failed, so one table's failure can be told from
// another's.
inline std::string DefaultManagementError(const std::string& table, const std::string& text) {
    return "Default value management error for table " + table + ": " + text;
}

// "Defaults with not null".
inline constexpr const char* kDefNNSql =
    "select r.rdb$relation_name  as rdb$relation_name, r.rdb$field_name     as rdb$field_name, r.rdb$field_source   as "
    "rdb$field_source, COALESCE(r.RDB$NULL_FLAG, f.RDB$NULL_FLAG, '0') as null_flag, COALESCE(r.rdb$default_source, "
    "f.rdb$default_source) as default_source from RDB$RELATION_FIELDS r, RDB$FIELDS f where "
    "(r.rdb$field_source=f.RDB$FIELD_NAME) and ((r.rdb$default_source is not null) or (f.rdb$default_source is not null))";
// The defaults query above keeps only columns that have a default on the column or on its domain.
// Its NULL flag falls back to the string '0', not the number.
inline std::string UnknownOrderField(const std::string& field) { return "Can not order the defaults by " + field; }

// One relation's export.
inline std::string SavingTo(const std::string& quoted) { return "Saving to " + quoted; }
inline std::string NoDataPages(const std::string& name, int id) {
    return "The source relation \"" + name + "\" (" + std::to_string(id) + ") has no datapages!";
}
// The page given is a sequence number among the relation's data pages, which the text itself says.
inline std::string StartExtracting(const std::string& quoted, int id, std::int64_t page) {
    return "Start extracting data to " + quoted + " from RelID=" + std::to_string(id) + " from page " +
           std::to_string(page) + " (sequence number)";
}
// Three lines: the problem, a hint toward external metadata, and that this table is not exported.
inline std::string NoSourceFields(const std::string& name) {
    return "The source table (" + name + ") has no fields!\r\n" +
           "Table may be deleted from source database. Try to use external metadata.\r\n" +
           "Export for this table is unavailable!";
}
// f counts the source fields and d the destination's. For (T, 5, "D", 4) the text reports 5
// against 4 and says not all fields will be inserted.
inline std::string FieldCountsDiffer(const std::string& name, int f, const std::string& quoted, int d) {
    return "The source table (" + name + ") has " + std::to_string(f) + " field(s)\r\n" + "but the destination table (" +
           quoted + ") has " + std::to_string(d) + " field(s)\r\n" + "Not all fields will be inserted!";
}
// The three per-field warnings each name the destination table and the field. Calculated and
// missing fields are skipped, while duplicates are overwritten.
inline std::string FieldCalculated(const std::string& quoted, const std::string& field) {
    return "Destination table " + quoted + "; Field " + field + " is calculated! Will be skipped...";
}
inline std::string FieldDuplicated(const std::string& quoted, const std::string& field) {
    return "Duplicated field found for table " + quoted + "; Field " + field + "! will ovwerwirite duplicates...";
}
inline std::string FieldNotFound(const std::string& quoted, const std::string& field) {
    return "Destination table " + quoted + "; Field " + field + " not found! Will be skipped...";
}
inline std::string NoMatchedFields(const std::string& name) {
    return "The source table (" + name + ") has no available fields to insert in updatable destination fields!\r\n" +
           "Export for this table is unavailable!";
}
// For 3 matched of 4 it gives "Found (and created for insert) only 3 of 4 matched fields!" along
// with the note that calculated fields explain it.
inline std::string OnlySomeMatched(std::size_t matched, int d) {
    return "Found (and created for insert) only " + std::to_string(matched) + " of " + std::to_string(d) +
           " matched fields! (It is normal for calculated fields)";
}
// The destination table's columns in position order with whether each is computed; the name is bound.
inline constexpr const char* kDestinationColumnsSql =
    "select r.RDB$FIELD_NAME, iif(f.RDB$COMPUTED_BLR is null, 0, 1), f.RDB$FIELD_TYPE, f.RDB$FIELD_SCALE, "
    "coalesce(f.RDB$DIMENSIONS, 0) from RDB$RELATION_FIELDS r "
    "join RDB$FIELDS f on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE where r.RDB$RELATION_NAME = :RELNAME "
    "order by r.RDB$FIELD_POSITION";
// The column query above gives one row per column in position order. The second value is 1 for
// computed columns and 0 otherwise, and a NULL dimension count becomes 0. A relation name the
// destination lacks returns no rows.
inline std::string TableUnknown(const std::string& quoted) {
    return "Table unknown: the destination has no table " + quoted;
}
inline std::string ExportSql(const std::string& sql) { return "Export SQL:" + sql; }
// Starts with a space and ends with ';' so it can be joined into the messages below. (12, 300, 4)
// gives " record #12 on physical page:300 (sequnce #4);".
inline std::string PlaceOf(std::int64_t record, std::int64_t page, std::int64_t sequence) {
    return " record #" + std::to_string(record) + " on physical page:" + std::to_string(page) + " (sequnce #" +
           std::to_string(sequence) + ");";
}
// Reports a failure to find the next record on a page, without a record number, followed by the
// relation id, destination and error text.
inline std::string NextRecordError(std::int64_t page, std::int64_t sequence, int id, const std::string& quoted,
                                   const std::string& text) {
    return "Error finding next valid records on physical page:" + std::to_string(page) + " (sequnce #" +
           std::to_string(sequence) + ");" + " RelID: " + std::to_string(id) + "\r\n" + " Destination: " + quoted + "\r\n" + text;
}
// Gives the record's place, source name, relation id and the format number the record was read
// with.
inline std::string DeletedFieldFound(std::int64_t record, std::int64_t page, std::int64_t sequence, const std::string& name,
                                     int id, int format) {
    return "Found field marked as deleted." + PlaceOf(record, page, sequence) + " Source: " + name + " RelID: " +
           std::to_string(id) + " format: " + std::to_string(format);
}
// slotCount is the number of fields the record has by its format, at is the non-deleted field
// being read, and f is the destination's field count. The text ends by saying leading fields will
// be skipped.
inline std::string RecordTrimmed(std::int64_t record, std::int64_t page, std::int64_t sequence, const std::string& name,
                                 int id, const std::string& quoted, std::size_t slotCount, int format, std::size_t at, int f) {
    return "Error on export" + PlaceOf(record, page, sequence) + " Source: " + name + " RelID: " + std::to_string(id) +
           "\r\n" + " Destination: " + quoted + "\r\n" + " Current data record has " + std::to_string(slotCount) +
           " fields (based on format #" + std::to_string(format) + " information).\r\n" + " Now accessing to " +
           std::to_string(at) + " of non-deleted fields, but destination table has only " + std::to_string(f) + " fields" +
           "\r\n" + " Try to skip leading fields...";
}
inline std::string RecordFailed(std::int64_t record, std::int64_t page, std::int64_t sequence, int id,
                                const std::string& quoted, const std::string& text) {
    return "Error on export of" + PlaceOf(record, page, sequence) + " RelID: " + std::to_string(id) + "\r\n" +
           " Destination: " + quoted + "\r\n" + text;
}
// The same constant is printed in TooManyErrors, so the text always shows the limit in force.
inline constexpr int kMaxLoggedErrors = 100;
inline std::string TooManyErrors(int id, const std::string& quoted) {
    return "Too much export errors (max allowed " + std::to_string(kMaxLoggedErrors) + "). Error log will be turned off for RelID: " +
           std::to_string(id) + "\r\n" + " Destination: " + quoted;
}
// Reports the full error count for a relation, which can pass the limit above.
inline std::string ErrorsTotal(std::int64_t errors, int id, const std::string& quoted) {
    return "There are " + std::to_string(errors) + " export errors for RelID: " + std::to_string(id) + "\r\n" +
           " Destination: " + quoted;
}
// Name and relation id on one line, with the error text below.
inline std::string SetupFailed(const std::string& name, int id, const std::string& text) {
    return name + " RelID=" + std::to_string(id) + ": \r\n" + text;
}
// Our own: a group whose commit failed is inserted again row by row, so that only its bad rows are lost.
inline std::string CommitFailed(std::int64_t rows, int id, const std::string& quoted, const std::string& text) {
    // rows is the size of the group whose commit failed. The text ends saying the rows are
    // inserted again one at a time.
    return "Commit of " + std::to_string(rows) + " records failed for RelID: " + std::to_string(id) + "\r\n" +
           " Destination: " + quoted + "\r\n" + text + "\r\n" + " The records are inserted again one by one.";
}
// pageIndex of pages shows progress, and the two rates are preformatted strings joined by '/'. For
// example: "... page 3/10: 500 records has been added (1.5/250 page/rec per second)".
inline std::string ProgressLine(const std::string& quoted, int id, std::int64_t pageIndex, std::int64_t pages,
                                std::int64_t added, const std::string& pageRate, const std::string& recordRate) {
    return "Relation " + quoted + " (" + std::to_string(id) + ") page " + std::to_string(pageIndex) + "/" +
           std::to_string(pages) + ": " + std::to_string(added) + " records has been added (" + pageRate + "/" + recordRate +
           " page/rec per second)";
}
inline constexpr const char* kTerminatedByUser = "Terminated by user!";

// All relations.
inline constexpr const char* kInternalTableName = "TARNWIDGE$SC$001";
// The table named by the constant above is reported under its own name and skipped.
inline std::string InternalTableSkipped(const std::string& name) {
    return "Internal Tarnwidge table in the source database found. It will be skipped: " + name;
}
// Differs from RelationExcluded above by also carrying the relation's name and a closing period.
inline std::string RelationExcludedFromExport(int id, const std::string& name) {
    return "Relation ID " + std::to_string(id) + " (" + name + ") is excluded from export.";
}
inline constexpr const char* kExtractingData = "Extracting data";
inline std::string ExtractingRelation(const std::string& name) { return "Extracting " + name; }
inline constexpr const char* kExtractingAll = "Extracting of all relations...";
inline std::string Extracted(const std::string& name) { return "Extracted " + name; }
// ExportedTables counts tables with any data exported. AllDone ends the run and points to the
// logs.
inline std::string ExportedTables(int count) {
    return "Successfully exported data (fully or partial) for " + std::to_string(count) + " table(s)";
}
inline std::string TablesProcessed(int count) { return std::to_string(count) + " tables has been processed."; }
inline constexpr const char* kSummaryInfo = "-------[Summary info]-------";
// The file name comes first, and the summary lines follow on the next line as given.
inline std::string SummaryDatabase(const std::string& file, const std::string& lines) {
    return "Database: " + file + "\r\n" + lines;
}
inline std::string AllDone(int count) {
    return "Done!\r\n Data for " + std::to_string(count) + " table(s) has been exported!\r\n See logs for details...";
}

// Generators.
inline constexpr const char* kAskUpdateGenerators = "Do You want to update values of all generators?";
inline constexpr const char* kGeneratorsUpdated = "Generators updated!!!";
// The value is 64-bit, like a generator's value.
inline std::string GeneratorFailed(const std::string& name, std::int64_t value, const std::string& text) {
    return "Can't update generator " + name + " to value " + std::to_string(value) + ": " + text;
}

inline constexpr const char* kGeneratorNameInvalid = "the name read from the file is not a valid generator name";
// Binds :NAME and returns the generator's id, or no row when no generator has that name.
inline constexpr const char* kFindGeneratorSql =
    "select RDB$GENERATOR_ID gid from RDB$GENERATORS where RDB$GENERATOR_NAME = :NAME";

// One-command recovery.
inline constexpr const char* kRecoverNoDestination = "No destination database is connected";
inline constexpr const char* kRecoverStructure = "Recovery: creating the tables";
inline constexpr const char* kRecoverKeys = "Recovery: creating the keys and indices";
inline constexpr const char* kRecoverSchemaBefore = "Recovery: creating the collations, domains, exceptions and external functions";
inline constexpr const char* kRecoverSchemaAfter =
    "Recovery: creating the procedures, functions, packages, views, checks, triggers, roles, grants and comments";
// Separates the SQL from the reason with "\n" alone, unlike most texts here.
inline std::string SchemaObjectRefused(const std::string& kind, const std::string& name, const std::string& sql,
                                       const std::string& why) {
    return "The destination refused " + kind + " " + name + ": " + why + "\n" + sql;
}
inline std::string SchemaObjectNotRead(const std::string& what) { return "Not brought back: " + what; }
inline constexpr const char* kRecoverOrphans =
    "Recovery: deleting the rows whose foreign keys point nowhere, so that every foreign key can be active";
inline std::string KeyStatementFailed(const std::string& sql, const std::string& text) {
    return "Can't run the keys and indices statement " + sql + ": " + text;
}
// An empty relation drops the " on" part: ("FK", "F1", "") gives "FK F1", and ("FK", "F1", "T")
// gives "FK F1 on T".
inline std::string ConstraintLeftOff(const std::string& kind, const std::string& name, const std::string& relation) {
    return kind + " " + name + (relation.empty() ? "" : " on " + relation);
}

// Metadata of a live database written as a metadata folder.
inline std::string LiveItemError(const std::string& db, const char* what, const std::string& cls, const std::string& e) {
    // what is the part of the metadata being stored. ("db", "rdb$relation", "EFBError", "x") gives
    // "db: Can't store part of the rdb$relation metadata!", then "EFBError:x", then "Trying to
    // skip!".
    return db + ": Can't store part of the " + what + " metadata!\r\n" + cls + ":" + e + "\r\n" + "Trying to skip!";
}
inline std::string LiveFormatsError(const std::string& db, const std::string& cls, const std::string& e) {
    return db + ":\r\n" + " Can't store part of the rdb$format metadata!\r\n" + cls + ":" + e + "\r\n" + "Trying to skip!";
}
// Has no database name, unlike its neighbours, and ends with a line break.
inline std::string LivePageSizeError(const std::string& cls, const std::string& e) {
    return "Can't get isc_info_page_size!\r\n" + cls + ":" + e + "\r\n";
}
inline std::string LiveGeneratorError(const std::string& db, const std::string& name, const std::string& cls, const std::string& e) {
    return db + ": Can't get a value of generator " + name + "\r\n" + cls + ":" + e + "\r\n" + "Trying to skip!";
}
inline std::string LiveExtractFailed(const std::string& db, const std::string& cls, const std::string& e) {
    // The class and the error text each go on their own line after the database name.
    return db + ": TDBMDExtractor.Extract failed:" + "\r\n" + cls + "\r\n" + e;
}
inline std::string LiveErrorBox(const std::string& message) { return "ERROR!\r\n" + message; }
// Our own: a dialect 1 connection can not name a generator whose name is not a regular identifier.
inline std::string LiveGeneratorNotRegular(const std::string& db, const std::string& name) {
    return db + ": The generator \"" + name +
           "\" is not a regular identifier and can not be named in dialect 1; its value is not written";
}
// Our own: a generator whose value could not be read is not reset by the script.
inline std::string LiveGeneratorNoValue(const std::string& db, const std::string& name) {
    // Logged and shown when a generator's value comes back with no row or NULL.
    return db + ": The value of generator " + name + " could not be read; the script leaves it as it is";
}
inline std::string GeneratorNoValueComment(const std::string& name) {
    // The name passes through CommentSafe before it goes between the comment marks that the script
    // gets in place of the value.
    return "/* The value of generator " + CommentSafe(name) + " could not be read */";
}
// Returns tables only, since views have view BLR, and only those with a system flag of NULL or 0,
// in id order. Row columns are id, then name.
inline constexpr const char* kLiveRelationsSql =
    " Select RDB$RELATION_ID, RDB$RELATION_NAME from RDB$RELATIONS  where RDB$VIEW_BLR is NULL and ((RDB$SYSTEM_FLAG IS "
    "NULL) or (RDB$SYSTEM_FLAG=0)) ORDER BY RDB$RELATION_ID";
// Unfiltered: it reads the formats of every relation, system ones included. The columns are
// relation id, format number and descriptor.
inline constexpr const char* kLiveFormatsSql = "select RDB$RELATION_ID, RDB$FORMAT, RDB$DESCRIPTOR FROM RDB$FORMATS";
// The eight columns here match the row indices Extract reads: relation id, field id, name,
// position, type, length, scale, sub type. Only fields of relations with a system flag of NULL or
// 0 are returned.
inline constexpr const char* kLiveFieldsSql =
    " select    RL.RDB$RELATION_ID    as RDB$RELATION_ID,    RF.RDB$FIELD_ID       as RDB$FIELD_ID,    RF.RDB$FIELD_NAME     "
    "as RDB$FIELD_NAME,    RF.RDB$FIELD_POSITION as RDB$FIELD_POSITION,    FL.RDB$FIELD_TYPE     as RDB$FIELD_TYPE,    "
    "FL.RDB$FIELD_LENGTH   as RDB$FIELD_LENGTH,    FL.RDB$FIELD_SCALE    as RDB$FIELD_SCALE,    FL.RDB$FIELD_SUB_TYPE as "
    "RDB$FIELD_SUB_TYPE from    RDB$RELATION_FIELDS RF,    RDB$RELATIONS       RL,    RDB$FIELDS          FL where    "
    "RL.RDB$RELATION_NAME=RF.RDB$RELATION_NAME and ((RL.RDB$SYSTEM_FLAG IS NULL) or (RL.RDB$SYSTEM_FLAG=0)) and "
    "FL.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE order by RL.RDB$RELATION_ID, RF.RDB$FIELD_ID";
// Generators with a system flag of NULL or 0, in id order, with id first and name second.
inline constexpr const char* kLiveGeneratorsSql =
    " Select RDB$GENERATOR_ID, RDB$GENERATOR_NAME from RDB$GENERATORS  where ((RDB$SYSTEM_FLAG IS NULL) or "
    "(RDB$SYSTEM_FLAG=0))  ORDER BY RDB$GENERATOR_ID";
// Our own: which fields are computed, which the field query does not say.
inline constexpr const char* kLiveComputedSql =
    "select RL.RDB$RELATION_ID, RF.RDB$FIELD_ID from RDB$RELATION_FIELDS RF join RDB$RELATIONS RL on "
    "RL.RDB$RELATION_NAME = RF.RDB$RELATION_NAME join RDB$FIELDS FL on FL.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE where "
    "FL.RDB$COMPUTED_BLR is not null";
// The computed query above returns a (relation id, field id) pair for each field whose domain has
// computed BLR. This query returns one row with the database's character set name, which may be
// NULL.
inline constexpr const char* kLiveDatabaseSql = "select RDB$CHARACTER_SET_NAME from RDB$DATABASE";

// Our own: values a destination column would not hold as they are.
inline constexpr const char* kChangeToDouble =
    "the destination column is DOUBLE PRECISION, which does not hold this exact numeric value exactly";
// The kChangeTo texts name why a value is held back, and serve as why in ValueWouldChange below.
inline constexpr const char* kChangeToFloat = "the destination column is FLOAT, which does not hold this value exactly";
inline constexpr const char* kChangeToFewerPlaces =
    "the destination column has fewer decimal places than this value needs";
inline constexpr const char* kChangeToExact =
    "the destination column is an exact numeric that does not hold this DOUBLE PRECISION value exactly";
inline constexpr const char* kChangeToDate = "the destination column is a DATE, which would lose this timestamp's time";
inline constexpr const char* kChangeToTime = "the destination column is a TIME, which would lose this value's date";
// The column name passes through Quoted; ValueWouldChange("A", kChangeToDate) reports that A's
// value was not written because the date column would lose the time.
inline std::string ValueWouldChange(const std::string& column, const std::string& why) {
    return "Value of " + Quoted(column) + " not written as it would change: " + why;
}

// Our own: the rows that are not whole, kept in a table beside the relation's.
inline constexpr const char* kSideTableSuffix = "$DAMAGED";
// The side table's first three columns hold the page, the slot and the reason; the relation's own
// columns come after them.
inline constexpr const char* kSidePageColumn = "DAMAGED$PAGE";
inline constexpr const char* kSideSlotColumn = "DAMAGED$SLOT";
inline constexpr const char* kSideReasonColumn = "DAMAGED$REASON";
// Names both tables and states the column layout described above.
inline std::string SideTableMade(const std::string& table, const std::string& relation) {
    return "Rows of " + Quoted(relation) + " that are not whole go to " + Quoted(table) +
           " (page, slot and why, then the relation's columns), not into the relation's table";
}
// When the side table can't be made, the text says its rows are lost and gives the error.
inline std::string SideTableFailed(const std::string& table, const std::string& error) {
    return "The table " + Quoted(table) + " for the rows that are not whole can not be made; those rows are lost: " + error;
}
// Ends with "; " so summaries for several tables can be chained.
inline std::string SideRowsSummary(std::int64_t rows, const std::string& table) {
    return std::to_string(rows) + " rows not whole kept in " + table + "; ";
}

// Our own: a table the destination refuses as one statement is made column by column.
inline std::string TableRetriedByColumns(const std::string& table, const std::string& error) {
    // Reported when the whole CREATE TABLE is refused and the table is built again one column at a
    // time.
    return "The destination refused " + Quoted(table) + " as one statement (" + error + "); it is made column by column";
}
// One text for each column the destination refuses while the table is built column by column.
inline std::string ColumnRefused(const std::string& table, const std::string& column, const std::string& error) {
    return "The destination refused column " + Quoted(column) + " of " + Quoted(table) + ": " + error;
}
// Reported when no column was accepted, so the table does not exist at all.
inline std::string NoColumnCreated(const std::string& table) {
    return "The destination refused every column of " + Quoted(table) + ": the table is not created";
}

}  // namespace korvandel::msg
