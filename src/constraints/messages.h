/*
 * Holds the fixed texts and small builders for the registry's prompts, progress lines and errors,
 * plus the DDL that creates the status table. Builders that report a failure put the engine's
 * error text after the name and kind, mostly after a CRLF. Quoted2 wraps constraint names and
 * kinds in double quotes, though a few builders take the kind or name bare. Each builder is plain
 * string concatenation and reads no state.
 */
#pragma once
// Texts of the destination's constraint registry and its actions.
#include <cstdint>
#include <string>

namespace korvandel::msg {

// The CRLF puts the question on its own line; the prompt goes with the creation statement below.
inline constexpr const char* kAllowStatusTable =
    "To run export the extractor has to create persistent table to store deactivated constraints\r\nDo you allow to create "
    "it and continue?";
// Its column names are the ones LoadFromRow matches, and its table name matches kStatusTable. The
// CHAR(128) name columns are blank-padded, which is why loaded names are trimmed. STATUS is the
// one NOT NULL column.
inline constexpr const char* kCreateStatusTable =
    "CREATE TABLE TARNWIDGE$SC$001 (  RDB$CONSTRAINT_NAME CHAR(128) CHARACTER SET UNICODE_FSS, RDB$CONSTRAINT_TYPE "
    "CHAR(128) CHARACTER SET NONE, RDB$RELATION_NAME   CHAR(128) CHARACTER SET UNICODE_FSS, RDB$SOURCE          BLOB "
    "SUB_TYPE 0, REFRELATION_NAME    CHAR(128) CHARACTER SET UNICODE_FSS, REFSOURCE           BLOB SUB_TYPE  0, "
    "RDB$MATCH_OPTION    CHAR(32) CHARACTER SET NONE, RDB$UPDATE_RULE     CHAR(32) CHARACTER SET NONE, RDB$DELETE_RULE  "
    "   CHAR(32) CHARACTER SET NONE, INTEGERRORMESSAGE   BLOB SUB_TYPE 0, COUNTERRORMESSAGE   BLOB SUB_TYPE 0, "
    "INCONSISTENTITEMS   INTEGER, STATUS              INTEGER NOT NULL, RDB$DESCRIPTION     BLOB SUB_TYPE 0, "
    "RDB$UNIQUE_FLAG     INTEGER, RDB$INDEX_TYPE      INTEGER, INDEXREF            INTEGER, SRCINDNAME          CHAR(128) "
    "CHARACTER SET UNICODE_FSS);";
// The failing method's name comes first, and the error follows a CRLF.
inline std::string CheckAndCreateFailed(const std::string& e) {
    return "DBConstrainter.CheckAndCreateStoreConstraintTable: \r\n" + e;
}
inline std::string ScanFailed(const std::string& scan, const std::string& e) {
    // Only RescanChecks gets a blank line before the error: ScanFailed("RescanChecks", "E") gives
    // "DBConstrainter.RescanChecks: \r\n\r\nE"; any other scan gets a single CRLF.
    return "DBConstrainter." + scan + (scan == "RescanChecks" ? ": \r\n\r\n" : ": \r\n") + e;
}
// what is appended with no space, so the caller supplies one: ScanFound(3, " checks") gives "Found
// 3 checks".
inline std::string ScanFound(std::int64_t n, const char* what) { return "Found " + std::to_string(n) + what; }
inline std::string CantPrepare(const std::string& e) { return "Can't prepare data to store constraint.\r\n" + e; }

// Inner double quotes are written as they are, not doubled.
inline std::string Quoted2(const std::string& s) { return "\"" + s + "\""; }
// Deactivating("FK_A", "FOREIGN KEY") gives Deactivating constraint "FK_A" of "FOREIGN KEY".
inline std::string Deactivating(const std::string& name, const std::string& kind) {
    return "Deactivating constraint " + Quoted2(name) + " of " + Quoted2(kind);
}
inline std::string DeactivateFor(const std::string& c) { return "Deactivate constraint for " + c; }
inline std::string FailedToDeactivate(const std::string& e) { return "Failed to deactivate: " + e; }
inline std::string CantDeactivate(const std::string& name, const std::string& kind, const std::string& e) {
    return "Can't deactivate constraint " + Quoted2(name) + " of " + Quoted2(kind) + "\r\n" + e;
}
inline std::string CantUpdate(const std::string& name, const std::string& kind, const std::string& e) {
    return "Can't update constraint " + Quoted2(name) + " of " + Quoted2(kind) + "\r\n" + e;
}
inline std::string Activating(const std::string& name, const std::string& kind) {
    return "Activating constraint " + Quoted2(name) + " of " + Quoted2(kind);
}
inline std::string ActivateFor(const std::string& c) { return "Activate constraint for " + c; }
inline std::string FailedToActivate(const std::string& e) { return "Failed to activate: " + e; }
inline std::string CantActivate(const std::string& name, const std::string& kind, const std::string& e) {
    return "Can't activate constraint " + Quoted2(name) + " of " + Quoted2(kind) + "\r\n" + e;
}
inline std::string CantCountOnActivate(const std::string& name, const std::string& kind, const std::string& e) {
    return "Can't count inconsistent items on activate constraint " + Quoted2(name) + " of " + Quoted2(kind) + "\r\n" + e;
}
// Differs from CantUpdate only in the period after "constraint".
inline std::string CantUpdateActivate(const std::string& name, const std::string& kind, const std::string& e) {
    return "Can't update constraint. " + Quoted2(name) + " of " + Quoted2(kind) + "\r\n" + e;
}
inline std::string CountQueryFor(const std::string& c) { return "Sent query to count inconsistent items for " + c; }
// This form quotes the kind and puts the error after ": "; CantCountAll below leaves the kind bare
// and puts the error on a new line.
inline std::string CantCount(const std::string& kind, const std::string& e) {
    return "Can't count inconsistent items for " + Quoted2(kind) + ": " + e;
}
inline constexpr const char* kNoIndexFields = "There are no index fields pointed...";
inline std::string CantCountAll(const std::string& kind, const std::string& e) {
    return "Can't count inconsistent items for " + kind + "\r\n" + e;
}
inline std::string DeletingFor(const std::string& name, const std::string& kind) {
    return "Deleting inconsistent items for constraint " + Quoted2(name) + " of " + Quoted2(kind);
}
inline std::string DeleteFor(const std::string& c) { return "Delete inconsistent items for " + c; }
// DeletedFor(5, "U1", "UNIQUE") gives Deleted and commited 5 inconsistent items for constraint
// "U1" of "UNIQUE".
inline std::string DeletedFor(std::int64_t rows, const std::string& name, const std::string& kind) {
    return "Deleted and commited " + std::to_string(rows) + " inconsistent items for constraint " + Quoted2(name) + " of " +
           Quoted2(kind);
}
inline constexpr const char* kProbablyNotAllDisabled =
    "! Probably not all constraint/triggers are disabled in the destination database.";
inline std::string CantRemove(const std::string& name, const std::string& kind) {
    return "Can't remove inconsistent items for  " + Quoted2(name) + " of " + Quoted2(kind) + kProbablyNotAllDisabled;
}
inline std::string MarkedForDeletion(std::int64_t rows, const std::string& c, const std::string& kind) {
    return "Marked for deletion " + std::to_string(rows) + " rows of inconsistent items for constraint " + Quoted2(c) +
           " of " + Quoted2(kind);
}
inline std::string DeletingAll(const std::string& kind) {
    return "Deleting all inconsistent items for constraints of " + Quoted2(kind);
}
inline std::string DeleteQueryFor(const std::string& c) { return "Sent query to delete inconsistent items for " + c; }
inline std::string FailedToCleanup(const std::string& e) { return "Failed to cleanup: " + e; }
// c goes in bare while kind is quoted.
inline std::string CantDeleteFor(const std::string& c, const std::string& kind, const std::string& e) {
    return "Can't delete inconsistent items for " + c + " of " + Quoted2(kind) + "\r\n" + e;
}
inline std::string DeletedAll(std::int64_t rows, const std::string& kind) {
    return "Deleted and commited " + std::to_string(rows) + " inconsistent items for constraints of " + Quoted2(kind);
}
// The fixed text for failed "all" deletes, which names dependency loops as a second possible
// cause.
inline constexpr const char* kCantRemoveAll =
    "Can't remove inconsistent items! Probably not all constraint/triggers are disabled in the destination database. Or "
    "loop dependences exists.";
// Each domain message names the domain n and the field it types, as relation r and field f:
// DomainQuery("D_QTY", "ORDERS", "QTY") gives Query for domain D_QTY as ORDERS.QTY.
inline std::string DomainQuery(const std::string& n, const std::string& r, const std::string& f) {
    return "Query for domain " + n + " as " + r + "." + f;
}
inline std::string DomainCleaning(const std::string& n, const std::string& r, const std::string& f) {
    return "Cleaning up domain " + n + " as " + r + "." + f;
}
inline std::string DomainCountError(const std::string& n, const std::string& r, const std::string& f, const std::string& e) {
    return "Error while counting II for domain " + n + " as " + r + "." + f + "\r\n" + e;
}
inline std::string DomainDeleteError(const std::string& n, const std::string& r, const std::string& f, const std::string& e) {
    return "Error while cleanin up II for domain " + n + " as " + r + "." + f + "\r\n" + e;
}
inline std::string DeactivatingAll(const std::string& kind) { return "Deactivating all constraints of " + Quoted2(kind); }
// The kind is bare here but quoted in DeactivatingAll; the same holds for the activate pair below.
inline std::string CantDeactivateAll(const std::string& kind, const std::string& e) {
    return "Can't deactivate all constraints for " + kind + "\r\n" + e;
}
inline std::string ActivatingAll(const std::string& kind) { return "Activating all constraints of " + Quoted2(kind); }
inline std::string CantActivateAll(const std::string& kind, const std::string& e) {
    return "Can't activate all constraints for " + kind + "\r\n" + e;
}
inline std::string CreatingFkIndex(const std::string& name) { return "Creating index for FK " + Quoted2(name); }
inline std::string CreateFkIndexFor(const std::string& c) { return "Create index instead of FK for " + c; }
// Each FK-index pair has a progress line that quotes the name and a failure form whose error
// follows a CRLF.
inline std::string CantCreateFkIndex(const std::string& name, const std::string& e) {
    return "Can't create index for FK of " + Quoted2(name) + "\r\n" + e;
}
inline std::string DeletingFkIndex(const std::string& name) { return "Deleting temporary index for FK " + Quoted2(name); }
inline std::string RemoveFkIndexFor(const std::string& c) { return "Remove temporary index for missing FK for " + c; }
inline std::string CantDropFkIndex(const std::string& name, const std::string& e) {
    return "Can't delete temporary index for FK of " + Quoted2(name) + "\r\n" + e;
}
inline constexpr const char* kCreatingAllFkIndexes = "Create temporary indexes for Foreign Keys";
inline std::string CantCreateAllFkIndexes(const std::string& e) { return "Can't create emulated idexes for FKs\r\n" + e; }
inline constexpr const char* kDroppingAllFkIndexes = "Deleting all temporary indexes for Foreign Keys";
inline std::string CantDropAllFkIndexes(const std::string& e) { return "Can't remove emulated idexes for FKs\r\n" + e; }
inline constexpr const char* kTempFkPrefix = "TARNWIDGE$TEMPFK_";
// Our own: why a check is not switched on again.
inline std::string RowsBreakCheck(std::int64_t rows) {
    // RowsBreakCheck(4) gives "4 rows break the check; the engine would not refuse it, so it stays
    // off until they are deleted".
    return std::to_string(rows) + " rows break the check; the engine would not refuse it, so it stays off until they are "
           "deleted";
}

}  // namespace korvandel::msg
