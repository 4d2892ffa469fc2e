// The SQL type of a field as RDB$FIELDS describes it.
#include <string>

#include "metadata/ddl.h"
#include "metadata/schema_objects.h"
#include "metadata/system_table.h"

namespace korvandel {

namespace {

// Negates the stored scale to get the digits after the point; sub type 2 gives DECIMAL and any
// other NUMERIC. Example: sub type 1, precision 9, scale -2 gives NUMERIC(9, 2).
std::string Numeric(std::int64_t subType, std::int64_t precision, std::int64_t scale) {
    return std::string(subType == 2 ? "DECIMAL(" : "NUMERIC(") + std::to_string(precision) + ", " + std::to_string(-scale) + ")";
}

// A field with no character set id, or with an id not in charsets, gives an empty clause, so the
// type is written without one.
std::string CharsetClause(const SystemRow& field, const std::map<std::int64_t, std::string>& charsets) {
    if (field.IsNull("RDB$CHARACTER_SET_ID")) return {};
    const auto name = charsets.find(field.Int("RDB$CHARACTER_SET_ID"));
    return name == charsets.end() ? std::string() : " CHARACTER SET " + name->second;
}

}  // namespace

// Doubles each single quote inside: it's becomes 'it''s'.
std::string SqlStringLiteral(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

std::string DomainTypeText(const SystemRow& field, const std::map<std::int64_t, std::string>& charsets) {
    const std::int64_t type = field.Int("RDB$FIELD_TYPE", -1);
    const std::int64_t subType = field.Int("RDB$FIELD_SUB_TYPE");
    const std::int64_t scale = field.Int("RDB$FIELD_SCALE");
    const std::int64_t precision = field.Int("RDB$FIELD_PRECISION");
    // An integer type is written as NUMERIC or DECIMAL when its sub type is 1 or 2 or its scale is
    // negative; without a stored precision it takes widest. Example: INTEGER, sub type 0, scale
    // -2, precision 0 gives NUMERIC(9, 2).
    auto exact = [&](const char* plain, std::int64_t widest) -> std::string {
        if (subType == 1 || subType == 2 || scale < 0) return Numeric(subType, precision > 0 ? precision : widest, scale);
        return plain;
    };
    switch (type) {
        case 7: return exact("SMALLINT", 4);
        case 8: return exact("INTEGER", 9);
        case 16: return exact("BIGINT", 18);
        case 26: return exact("INT128", 38);
        case 10: return "FLOAT";
        case 11:
        // A negative scale on these makes a NUMERIC or DECIMAL, with 15 digits when no precision
        // is stored.
        case 27: return scale < 0 ? Numeric(subType, precision > 0 ? precision : 15, scale) : "DOUBLE PRECISION";
        case 12: return "DATE";
        case 13: return "TIME";
        case 28: return "TIME WITH TIME ZONE";
        case 35: return "TIMESTAMP";
        case 29: return "TIMESTAMP WITH TIME ZONE";
        case 23: return "BOOLEAN";
        case 24: return "DECFLOAT(16)";
        case 25: return "DECFLOAT(34)";
        case 14:
        case 37:
        case 40: {
            std::int64_t length = field.Int("RDB$CHARACTER_LENGTH", 0);
            // Without a positive character length, the byte length is divided by the set's widest
            // character: 40 bytes at 4 bytes per character give 10. A width of 0 or less divides
            // by 1.
            if (length <= 0) {
                const int perCharacter = MaxBytesPerCharacter(static_cast<int>(field.Int("RDB$CHARACTER_SET_ID", 0)));
                length = field.Int("RDB$FIELD_LENGTH") / (perCharacter > 0 ? perCharacter : 1);
            }
            const char* name = type == 14 ? "CHAR(" : type == 37 ? "VARCHAR(" : "CSTRING(";
            return name + std::to_string(length) + ")" + CharsetClause(field, charsets);
        }
        case 261: {
            std::string text = "BLOB SUB_TYPE ";
            text += subType == 0 ? "BINARY" : subType == 1 ? "TEXT" : std::to_string(subType);
            const std::int64_t segment = field.Int("RDB$SEGMENT_LENGTH", 0);
            if (segment > 0) text += " SEGMENT SIZE " + std::to_string(segment);
            // Only a text blob takes a character set clause.
            if (subType == 1) text += CharsetClause(field, charsets);
            return text;
        }
        // A missing type reads as -1 and lands here with every unknown code, giving an empty
        // string.
        default: return {};
    }
}

}  // namespace korvandel
