#pragma once
// Texts of the export into the destination.
#include <string>

namespace korvandel::msg {

inline constexpr const char* kAskExecuteScript = "Do You want to execute the shown script?";
inline constexpr const char* kAskArrayContinue =
    "We are sorry, but array-type is not supported yet... You must manually create these tables in destination database "
    "and re-export data again!\r\nDo you watn to continue anyway?";
inline constexpr const char* kDone = "Done!";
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
inline std::string StructureExportDone(int created, int total) {
    return "Structure export is done!\r\nCreated " + std::to_string(created) + " tables of " + std::to_string(total);
}
// Our own: the relations the structure export did not create, and why.
inline std::string StructureSkipped(int relationId, const std::string& name, const std::string& why) {
    return "Relation ID " + std::to_string(relationId) + " (" + name + ") was not created: " + why;
}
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
inline constexpr const char* kDeactivateDomains = "Deactivate domain constraints";
inline constexpr const char* kDeactivateNotNull = "Deactivate not null constraints";
inline constexpr const char* kDeactivateChecks = "Deactivate check constraints";
inline constexpr const char* kDeactivateUniques = "Deactivate unique constraints";
inline constexpr const char* kDeactivateFKs = "Deactivate FK";
inline constexpr const char* kDeactivateIndices = "Deactivate indices";
inline constexpr const char* kActivateIndices = "Activate indices";
inline constexpr const char* kDeleteUniqueIndexRows = "Delete inconsistent records for unique indices";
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

}  // namespace korvandel::msg
