/*
 * Writes names read from the damaged file into generated SQL. Clean replaces control bytes with
 * "_" and cuts the name to the limit of its SqlNameRules without splitting a UTF-8 sequence. Write
 * then leaves a regular identifier bare only when quoting is off, and quotes every other name. The
 * rules come from NameRulesFor or NameRulesForOdsMajor, and the reserved words decide which bare
 * names the parser would misread.
 */
#include "sql_names.h"

#include <algorithm>
#include <array>

#include "common/logger.h"
#include "metadata/messages.h"

namespace korvandel {

namespace {

// The reserved words of the Firebird 3 parser, sorted: a bare name that is one of them is a syntax error.
constexpr std::array<std::string_view, 198> kReserved = {
    "ADD", "ADMIN", "ALL", "ALTER", "AND", "ANY", "AS", "AT", "AVG", "BEGIN", "BETWEEN", "BIGINT", "BIT_LENGTH",
    "BLOB", "BOOLEAN", "BOTH", "BY", "CASE", "CAST", "CHAR", "CHARACTER", "CHARACTER_LENGTH", "CHAR_LENGTH", "CHECK",
    "CLOSE", "COLLATE", "COLUMN", "COMMIT", "CONNECT", "CONSTRAINT", "CORR", "COUNT", "COVAR_POP", "COVAR_SAMP",
    "CREATE", "CROSS", "CURRENT", "CURRENT_CONNECTION", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME",
    "CURRENT_TIMESTAMP", "CURRENT_TRANSACTION", "CURRENT_USER", "CURSOR", "DATE", "DAY", "DEC", "DECIMAL", "DECLARE",
    "DEFAULT", "DELETE", "DELETING", "DETERMINISTIC", "DISCONNECT", "DISTINCT", "DOUBLE", "DROP", "ELSE", "END",
    "ESCAPE", "EXECUTE", "EXISTS", "EXTERNAL", "EXTRACT", "FALSE", "FETCH", "FILTER", "FLOAT", "FOR", "FOREIGN",
    "FROM", "FULL", "FUNCTION", "GDSCODE", "GLOBAL", "GRANT", "GROUP", "HAVING", "HOUR", "IN", "INDEX", "INNER",
    "INSENSITIVE", "INSERT", "INSERTING", "INT", "INTEGER", "INTO", "IS", "JOIN", "LEADING", "LEFT", "LIKE",
    "LOCALTIME", "LOCALTIMESTAMP", "LONG", "LOWER", "MAX", "MERGE", "MIN", "MINUTE", "MONTH", "NATIONAL", "NATURAL",
    "NCHAR", "NO", "NOT", "NULL", "NUMERIC", "OCTET_LENGTH", "OF", "OFFSET", "ON", "ONLY", "OPEN", "OR", "ORDER",
    "OUTER", "OVER", "PARAMETER", "PLAN", "POSITION", "POST_EVENT", "PRECISION", "PRIMARY", "PROCEDURE", "RDB$DB_KEY",
    "RDB$RECORD_VERSION", "REAL", "RECORD_VERSION", "RECREATE", "RECURSIVE", "REFERENCES", "REGR_AVGX", "REGR_AVGY",
    "REGR_COUNT", "REGR_INTERCEPT", "REGR_R2", "REGR_SLOPE", "REGR_SXX", "REGR_SXY", "REGR_SYY", "RELEASE", "RETURN",
    "RETURNING_VALUES", "RETURNS", "REVOKE", "RIGHT", "ROLLBACK", "ROW", "ROWS", "ROW_COUNT", "SAVEPOINT", "SCROLL",
    "SECOND", "SELECT", "SENSITIVE", "SET", "SIMILAR", "SMALLINT", "SOME", "SQLCODE", "SQLSTATE", "START",
    "STDDEV_POP", "STDDEV_SAMP", "SUM", "TABLE", "THEN", "TIME", "TIMESTAMP", "TO", "TRAILING", "TRIGGER", "TRIM",
    "TRUE", "UNION", "UNIQUE", "UNKNOWN", "UPDATE", "UPDATING", "UPPER", "USER", "USING", "VALUE", "VALUES",
    "VARCHAR", "VARIABLE", "VARYING", "VAR_POP", "VAR_SAMP", "VIEW", "WHEN", "WHERE", "WHILE", "WITH", "YEAR",
};

bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Only bytes 0 to 31 and 127 count: bytes of 128 and up pass, so UTF-8 names keep their
// characters.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Where a cut after at most limit units leaves whole characters: the limit counts bytes or characters.
std::size_t CutPosition(std::string_view s, const SqlNameRules& rules) {
    if (!rules.lengthInCharacters) {
        if (s.size() <= rules.maxLength) return s.size();
        // Example with the 31-byte limit: a two-byte character at bytes 30 and 31 makes s[31] a
        // continuation byte, so the cut moves back to 30 and the name keeps 30 bytes.
        std::size_t cut = rules.maxLength;
        // Not in the middle of a UTF-8 sequence: step back over its continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
        return cut;
    }
    std::size_t characters = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only lead bytes count as characters; the cut lands on the lead byte of character
        // maxLength + 1, for example the 64th under a limit of 63.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (characters++ == rules.maxLength) return i;
    }
    return s.size();
}

}  // namespace

SqlNameRules NameRulesForOdsMajor(int odsMajor, bool quote) {
    SqlNameRules rules;
    rules.quote = quote;
    // Below 13, and for 0, the defaults stay: 31, counted in bytes.
    if (odsMajor >= 13) {
        rules.maxLength = 63;
        rules.lengthInCharacters = true;
    }
    return rules;
}

SqlNameRules NameRulesFor(OdsVersion ods, bool quote) {
    // Without the flag bit the major passes on as 0, which keeps the 31-byte default.
    const std::uint32_t major = OdsMajor(ods);
    // Only Firebird sets the flag bit; InterBase keeps the 31-byte names of its system relations.
    return NameRulesForOdsMajor((major & 0x8000u) ? static_cast<int>(major & 0x7FFFu) : 0, quote);
}

std::span<const std::string_view> ReservedWords() { return kReserved; }

// binary_search needs kReserved sorted in byte order; a word added out of order would be missed.
bool IsReservedWord(std::string_view word) { return std::binary_search(kReserved.begin(), kReserved.end(), word); }

bool IsRegularIdentifier(std::string_view name) {
    // Any lower-case letter, space or non-ASCII byte makes the name irregular, so Write quotes it
    // and its case is kept.
    if (name.empty() || !IsUpperLetter(name[0])) return false;
    for (char c : name) {
        if (!IsUpperLetter(c) && !IsDigit(c) && c != '_' && c != '$') return false;
    }
    return !IsReservedWord(name);
}

std::string SqlNames::Clean(std::string_view name) const {
    std::string clean(name);
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const auto byte = static_cast<unsigned char>(clean[i]);
        if (!IsControl(byte)) continue;
        clean[i] = '_';
        // i is the position in name too, since the replacements keep the length; each replaced
        // byte logs its own warning.
        if (log_) log_->Warning(msg::NameByteReplaced(std::string(name), i, byte));
    }
    // The cut comes after the replacements, so it measures the name as it will be written.
    const std::size_t cut = CutPosition(clean, rules_);
    if (cut < clean.size()) {
        if (log_) log_->Warning(msg::NameCut(clean, rules_.maxLength, rules_.lengthInCharacters));
        clean.resize(cut);
    }
    return clean;
}

std::string SqlNames::Write(std::string_view name) const {
    const std::string clean = Clean(name);
    if (!rules_.quote && IsRegularIdentifier(clean)) return clean;
    std::string out = "\"";
    for (char c : clean) {
        out += c;
        // Doubling keeps an inner quote from closing the name: a"b becomes "a""b".
        if (c == '"') out += '"';
    }
    out += '"';
    return out;
}

}  // namespace korvandel
