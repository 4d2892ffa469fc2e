#pragma once
// One registered object of the destination (a NOT NULL flag, a check, a foreign key, a unique constraint,
// a trigger, a stored procedure, a plain index or a domain), as its row in the status table keeps it, and
// the statements that switch it off and on, count the rows that break it and delete them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "metadata/sql_names.h"

namespace korvandel::fb {
class Statement;
}

namespace korvandel {

inline constexpr const char* kStatusTable = "TARNWIDGE$SC$001";
// The registry's counter, made with its table.
inline constexpr const char* kRegistryGenerator = "TARNWIDGE$GSC";
inline constexpr const char* kKindNotNull = "NOT NULL";
inline constexpr const char* kKindCheck = "CHECK";
inline constexpr const char* kKindForeignKey = "FOREIGN KEY";
inline constexpr const char* kKindUnique = "UNIQUE";
inline constexpr const char* kKindTrigger = "TRIGGER";
inline constexpr const char* kKindStProc = "STPROC";
inline constexpr const char* kKindIndex = "INDEX";
inline constexpr const char* kKindDomain = "DOMAIN";
// Every kind, in the order of the destination's tabs.
const std::vector<std::string>& ConstraintKinds();

enum ConstraintStatus : int { kActive = 0, kInactive = 1, kDeactivated = 2 };
// "Active", "Inactive", "Deactivated"; the number itself for any other value.
std::string StatusText(int status);

class TConstraintItem {
public:
    std::string name;
    std::string relation;
    std::string refRelation;
    std::string kind;
    std::string source;
    std::string refSource;
    std::string matchOption, updateRule, deleteRule;
    std::string integrityMessage;
    std::string countMessage;
    std::int64_t inconsistentItems = 0;
    int status = kActive;
    std::string description;
    std::optional<int> uniqueFlag;
    std::optional<int> indexType;
    std::optional<int> indexRef = 0;
    std::string sourceIndexName;

    void Clear();
    // Every field from the current row of a "select *" on the status table, trailing blanks removed.
    void LoadFromRow(const fb::Statement& statement);
    void AppendIntegrityMessage(const std::string& text);
    // The fields of a source list (RDB$SOURCE or REFSOURCE), split at commas and trimmed.
    static std::vector<std::string> Fields(const std::string& list);
};

// The statements for an item, names written by names (quoted as "Quote Names" says, with inner quotes
// doubled). Values compared with system relations are parameters, never spliced in: each statement comes
// with the texts to bind to its "?" places, in order.
struct BoundSql {
    std::string sql;
    std::vector<std::string> texts;
};
// Deactivate and activate: one or two statements (a domain's NOT NULL, then its check). Empty for the kinds
// without one.
std::vector<BoundSql> DeactivateSql(const TConstraintItem& item, const SqlNames& names);
std::vector<BoundSql> ActivateSql(const TConstraintItem& item, const SqlNames& names);
// The count and the delete of the rows that break the object; empty when the kind has none. A domain's are
// built per field by the caller (DomainConditionSql).
BoundSql CountSql(const TConstraintItem& item, const SqlNames& names);
BoundSql DeleteSql(const TConstraintItem& item, const SqlNames& names);
// The condition a check constraint's rows must meet: the source without its leading CHECK keyword, and the
// NEW. qualifier dropped where it qualifies a name (not inside literals or quoted names).
std::string CheckCondition(const std::string& source);

}  // namespace korvandel
