#pragma once
// Whether a destination column holds a value exactly. The engine converts a parameter to its column's type
// without a word where the conversion only loses precision: a 64-bit NUMERIC into DOUBLE PRECISION, four
// decimal places into two, a timestamp into a DATE. The export asks first, and a row whose value would
// change is refused with the reason instead of arriving changed.
#include <string>

#include "records/field_value.h"

namespace korvandel {

// A destination column as RDB$FIELDS describes its domain.
struct DestinationColumnType {
    int fieldType = 0;  // RDB$FIELD_TYPE; 0 when not known
    int scale = 0;      // RDB$FIELD_SCALE
    int dimensions = 0; // an array's
};

// Empty when the column holds the value as it is; otherwise what would change, naming the value's kind.
std::string ValueChange(const FieldValue& value, const DestinationColumnType& column);

}  // namespace korvandel
