#pragma once
// Any system relation, read through the format its own fields give it. The engine describes its own
// relations in RDB$RELATION_FIELDS and RDB$FIELDS like any other, and lays their records out by the same
// rule; so the relations no layout table lists (procedures, triggers, exceptions, grants, ...) are read
// by rebuilding their format from those fields, in the file's own version, whatever engine wrote it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/field_value.h"

namespace korvandel {

class TVizudizDBStructure;

// One record of a system relation, its values by column name.
class SystemRow {
public:
    explicit SystemRow(std::map<std::string, FieldValue> values) : values_(std::move(values)) {}
    bool Has(const std::string& column) const { return values_.count(column) > 0; }
    bool IsNull(const std::string& column) const;
    // A CHAR, VARCHAR or text blob without its trailing blanks; empty for NULL or a column the relation lacks.
    std::string Text(const std::string& column) const;
    // An integer column; fallback for NULL or a column the relation lacks.
    std::int64_t Int(const std::string& column, std::int64_t fallback = 0) const;
    // The decoded value; null for a column the relation lacks.
    const FieldValue* Value(const std::string& column) const;

private:
    std::map<std::string, FieldValue> values_;
};

struct SystemTable {
    std::string name;
    int relationId = -1;
    std::vector<SystemRow> rows;   // the current records that decoded
    std::int64_t undecoded = 0;    // records that did not
    std::string problem;           // why the relation could not be read at all, empty when it could
};

// The current records of a system relation by its name. A relation the file does not describe, or whose
// fields do not give a format, comes back with its problem and no rows.
SystemTable ReadSystemTable(TVizudizDBStructure& model, const std::string& relationName);

}  // namespace korvandel
