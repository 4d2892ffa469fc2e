/*
 * Derives values from the Options fields and lists every option control with its caption and
 * whether it is stored.
 */
#include "options.h"

#include <array>
#include <charconv>

#include "text_utils.h"

namespace korvandel {

int Options::RecordVersionFlags() const {
    // E.g. normal and deleted on with oldVersions off give 4 | 1 = 5.
    return (normal ? kSelectNormal : 0) | (oldVersions ? kSelectOldVersions : 0) | (deleted ? kSelectDeleted : 0);
}

int Options::ManualSlotCount() const {
    if (!manualSetMaxPageSlotCount) return 0;
    // After TrimControl the whole text must be the number: "12" gives 12, while "12a", an empty
    // text or a value past int's range give 0.
    const std::string text = TrimControl(manualMaxPageSlotCount);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports a partial parse only through end, so that comparison catches trailing
    // characters.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

std::span<const OptionInfo> OptionTable() {
    // The size must equal the rows listed, since missing rows would be value-initialized to null
    // pointers. The rows with stored false are the six controls options.h marks as not stored;
    // gbLimitTimeStamps and lbCommitRecords have no Options member.
    static constexpr std::array<OptionInfo, 31> kTable = {{
        {"cbLogNullingFields", "Log NULL fields", true},
        {"cbLogRecordsErrors", "Log records errors", true},
        {"cbHideWrongTr", "Hide \"wrong transaction\" messages", true},
        {"cbShowAllRels", "Show all available relations (include system, temp and views)", true},
        {"cbDataCharset", "", true},
        {"cbInvokeDialogOnDBOpen", "Always invoke database-parameters dialogs while open database", true},
        {"edCommitCnt", "Commit group:", true},
        {"cbExportUTF8", "Convert to UTF8 on Export", true},
        {"edPathToISQL", "Path to isql.exe", true},
        {"cbManualSetMaxPageSlotCount", "Override the amount of maximum in-page slot count:", true},
        {"edManualSetMaxPageSlotCount", "", true},
        {"cbAllowSelectDstDBBeforeSrc", "Allow connection to the destination database before opening corrupted", true},
        {"cbTrimRDBDescFC", "Trim RDB$DESCRIPTOR fields count", true},
        {"edTrimRDBDescFC", "", true},
        {"cbSubstituteDefaultValuesForNullFields",
         "Substitute default-values (in destination db) for NULL fields (from source db)", true},
        {"cbSubstOnlyNotNullDefaults", "Only for active (destination db) NOT NULL constraints", true},
        {"cbOldVersions", "Old versions (check it if you need to undelete records)", false},
        {"cbDeleted", "Deleted (check it if you need to undelete records)", false},
        {"cbNormal", "Normal", false},
        {"cbCorrectWrongDateTime", "Correct wrong timestamps", true},
        {"edMinDT", "limit minimum at", true},
        {"edMaxDT", "limit maximum at", true},
        {"cbInsertUnknownFields", "Try to insert Unknown Fields", false},
        {"cbLogDeletedFlds", "Log deleted fields", false},
        {"cbDoNotCreateDDL", "Do Not Create DDL and indices list (Can reduce memory consumption)", false},
        {"cbQuoteNames", "Quote Names", true},
        {"cb32bitGens", "32bit generators", true},
        {"cbAutorefresh", "Auto-refresh data in grid", true},
        {"edSubstFileName", "Substitution functions source:", true},
        {"gbLimitTimeStamps", "Limit time stamps", true},
        {"lbCommitRecords", "records", true},
    }};
    // The table has static storage, so the span stays valid for the whole run.
    return kTable;
}

}  // namespace korvandel
