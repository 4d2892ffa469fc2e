#pragma once
// Where every field of a relation goes in a new table. One plan per relation says, for each field of the
// format its rows are read with (stored in RDB$FORMATS or rebuilt from the relation's fields), the
// destination column: its name, its declared type, how the values get there, and its place. The CREATE
// TABLE text, the export's column matching, the dump's columns and the loss report's "converted" lines
// all read the plan, so they can not disagree.
//
// A column never costs its table: a field the destination can not declare as the source did gets the
// closest type that holds every value exactly, and the plan says so.
#include <cstdint>
#include <string>
#include <vector>

#include "common/ods_version.h"
#include "records/array_value.h"
#include "records/record_format.h"

namespace korvandel {

class TLogger2;

// How a field's values reach its column.
enum class ColumnCarry {
    AsStored,       // declared as the source declared it; every value goes as it is
    Text,           // the engine's literal of each value in a VARCHAR: a type the destination does not have
    ArrayElements,  // an array again, with the dimensions the system relations keep; values go as arrays
    ArrayBytes,     // a BLOB with each array's stored bytes (descriptor and elements): its bounds are lost
    StoredBytes,    // a BLOB with the field's stored bytes: a type this program does not know
};

// What the system relations still say of one field of a relation.
struct FieldFacts {
    std::string name;              // empty when no name is known
    int position = -1;             // RDB$FIELD_POSITION, -1 when not known
    int domainCharset = -1;        // the domain's character set, -1 when not known
    int precision = 0;             // RDB$FIELD_PRECISION, 0 when not known
    int segmentLength = 0;         // RDB$SEGMENT_LENGTH, 0 when not known
    bool computed = false;         // COMPUTED BY
    // An array's element, as RDB$FIELDS describes the domain (type 0: not known), and its dimensions as
    // RDB$FIELD_DIMENSIONS keeps them (empty: lost).
    int fieldType = 0;
    int fieldLength = 0;
    int fieldScale = 0;
    int fieldSubType = 0;
    int dimensions = 0;
    std::vector<ArrayBound> bounds;
};

// What the columns of a relation are called and what else is known of them, beyond what the descriptors
// hold.
class DdlColumnSource {
public:
    virtual ~DdlColumnSource() = default;
    // Empty when no name is known.
    virtual std::string FieldNameById(int relationId, int fieldId) = 0;
    // The character set id of the field's domain; -1 when not known.
    virtual int DomainCharset(int relationId, int fieldId) = 0;
    // The database's default character set id; -1 when not known.
    virtual int DefaultCharset() = 0;
    // Everything known of the field; by default its name and its domain's character set.
    virtual FieldFacts Facts(int relationId, int fieldId);
};

// The engine that is to hold the columns.
struct DestinationTraits {
    int odsMajor = 12;  // without the flag bit: 12 is Firebird 3, the engine this program carries
    int dialect = 3;
    bool HasFirebird4Types() const { return odsMajor >= 13; }
};

struct PlannedColumn {
    int fieldId = 0;        // the descriptor's place in the format: the field's slot in a record
    std::string name;       // the source's name, or "UNKFLD_" + n; no two columns of a plan share one
    bool named = true;      // the system relations (or attached metadata) name the field
    std::string type;       // the declaration, without the name
    ColumnCarry carry = ColumnCarry::AsStored;
    // Why the declaration differs from the source's, for the log and the loss report; empty when it does
    // not.
    std::string converted;
    bool computed = false;  // COMPUTED BY in the source: kept as a stored column
    int position = -1;
};

struct ColumnPlan {
    int relationId = 0;
    int formatNumber = -1;
    std::size_t descriptorCount = 0;
    std::vector<PlannedColumn> columns;  // in the order the table declares them
    std::vector<std::size_t> removed;    // the field ids of removed fields
    int unnamed = 0;                     // columns named "UNKFLD_" + n

    // The column of a record slot, or null for a removed field or a slot the plan does not have.
    const PlannedColumn* BySlot(std::size_t fieldId) const;
};

// The plan of a format. Every descriptor that is not a removed field becomes a column. Names come from
// the source; where RDB$FIELD_POSITION is known for the named fields, the columns follow it, the others
// follow the format's order after them.
ColumnPlan PlanColumns(const TRDBFormat& format, int relationId, DdlColumnSource& source, OdsVersion sourceOds,
                       const DestinationTraits& target);

// The declaration of a field as the source declared it (charsetId: a text column's set, -1 when not
// known), or empty for a code without an SQL type.
std::string ColumnTypeText(const TFormatBlobAnc& descriptor, OdsVersion ods, int charsetId = -1);

}  // namespace korvandel
