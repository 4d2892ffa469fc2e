#pragma once
// The destination's defaults of one table, read at the start of its export, and what a NULL source field
// becomes when a default may stand in for it.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/context.h"
#include "destination/fb_client.h"
#include "export/subst_values.h"

namespace korvandel {

struct TDefValue {
    std::string fieldName;
    bool notNull = false;
    std::string defaultSource;  // empty when the field has no default
};

class TRelationDevValues {
public:
    // Reads every field of the table with its NOT NULL flag and default, as the destination has them now.
    // The table name is compared as a bound value. An error is logged, shown and thrown on; what was read
    // stays.
    void ReadDefvalues(fb::Connection& connection, const std::string& tableName, Context& context);
    // The first field whose name equals name exactly.
    const TDefValue* FindByName(const std::string& name) const;
    const std::vector<TDefValue>& Values() const { return values_; }

private:
    std::vector<TDefValue> values_;
};

// The value a NULL field takes instead, per destination field, worked out once per table: nothing keeps
// the NULL, a text is set as the parameter (the client converts it to the column's type).
class DefaultSubstitution {
public:
    DefaultSubstitution(const TRelationDevValues& defaults, const TSubstValues* subst, bool onlyNotNull,
                        fb::Connection& connection)
        : defaults_(defaults), subst_(subst), onlyNotNull_(onlyNotNull), connection_(connection) {}
    // The text for the field, or nothing when the parameter stays NULL.
    const std::optional<std::string>& For(const std::string& fieldName);

private:
    std::optional<std::string> Resolve(const std::string& fieldName);
    // An expression the substitution file does not name is evaluated by the destination, once.
    std::optional<std::string> Evaluate(const std::string& expression);

    const TRelationDevValues& defaults_;
    const TSubstValues* subst_;
    bool onlyNotNull_;
    fb::Connection& connection_;
    std::map<std::string, std::optional<std::string>> resolved_;
};

// A row of "Defaults with not null": every destination field that has a default, with its NOT NULL flag.
struct DefaultNotNullRow {
    std::string relationName;  // RDB$RELATION_NAME
    std::string fieldName;     // RDB$FIELD_NAME
    std::string fieldSource;   // RDB$FIELD_SOURCE
    std::string nullFlag;      // NULL_FLAG as stored ("0" when neither the field nor its domain sets it)
    std::string defaultSource; // DEFAULT_SOURCE
    bool NotNull() const { return !nullFlag.empty() && nullFlag != "0"; }
};
// The columns the view may be ordered by.
inline constexpr const char* kDefNNColumns[] = {"RDB$RELATION_NAME", "RDB$FIELD_NAME", "NULL_FLAG", "DEFAULT_SOURCE",
                                                "RDB$FIELD_SOURCE"};
// Ordered by one of kDefNNColumns (empty: relation, then field); another name is refused (KorvandelError).
std::vector<DefaultNotNullRow> ReadDefaultsWithNotNull(fb::Connection& connection, const std::string& orderField = {},
                                                       bool descending = false);

}  // namespace korvandel
