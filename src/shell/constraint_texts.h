/*
 * Fixed captions and message texts shown by the constraint tabs, kept as compile-time string
 * constants, plus two builders that put a row count into a sentence.
 */
#pragma once
// Captions and messages of the destination's constraint tabs.
#include <string>

namespace korvandel::shell::text {

inline constexpr const char* kConstraintCleanup = "Constraint cleanup";
inline constexpr const char* kDone = "Done!";
inline constexpr const char* kDoneWithError = "Done, but with an error!";
inline constexpr const char* kDatasetEmpty = "Dataset is empty";
inline constexpr const char* kCantFoundInconsistent = "Can't found inconsistent records. See error message for details.";
// std::to_string writes the count in decimal, so 3 gives "Deleted 3 records."; the plural wording
// is the same for every count, 1 included.
inline std::string DeletedRecords(long long rows) { return "Deleted " + std::to_string(rows) + " records."; }
inline std::string FoundRecords(long long rows) { return "Found " + std::to_string(rows) + " records."; }
inline constexpr const char* kActiveInactive = "Active/Inactive:";
inline constexpr const char* kExistsDeactivated = "Exists/Deactivated:";
inline constexpr const char* kInconsistent = "Inconsistent:";
inline constexpr const char* kCopyCell = "Copy cell value to clipboard";
inline constexpr const char* kExternalUdfMissing = "External UDF not found! ";
inline constexpr const char* kUdfNotFound = "Module name or entrypoint could not be found.";
inline constexpr const char* kTempIndexHint = "Temp index: ";

}  // namespace korvandel::shell::text
