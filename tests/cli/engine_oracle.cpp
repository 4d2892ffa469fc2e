/*
 * Reads one table the way the engine itself sees it and judges the command line's CSV output
 * against that reading. ReadEngineTable runs two isql scripts through one Isql: the first reads
 * the relation, its format count and its stored fields, and the second reads every row as text,
 * with each blob fetched in hex pieces and joined back by row ID and field id. ParseCsv turns
 * strict CSV into cells that remember whether they were quoted. CheckCsv matches those records to
 * engine rows by their ID column and compares each cell through SameCsvCell, which picks an
 * exact-text, floating-point, boolean or byte comparison by field type. ExpectCsvEqualsEngine
 * turns the collected CsvCheck into gtest failures.
 */
#include "cli/engine_oracle.h"

#include <filesystem>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvandel::oracle {

// The fields arrive in field id order, and the stable sort keeps that order among fields that
// share a position.
std::vector<EngineField> EngineTable::ByPosition() const {
    std::vector<EngineField> ordered = fields;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const EngineField& a, const EngineField& b) { return a.position < b.position; });
    return ordered;
}

// ---- reading the engine's answers -------------------------------------------------------------------

std::string FromHex(const std::string& hex) {
    std::string bytes;
    if (hex.size() % 2 != 0) throw std::runtime_error("odd hex length: " + hex.substr(0, 40));
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        // Each pair of hex digits becomes one byte, e.g. "4a" gives 0x4A.
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string ToLowerHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // Reading the bytes as unsigned char keeps values above 0x7F from going negative, so 0xA5
    // gives "a5", high nibble first.
    for (const unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

namespace {

// The text the engine gives a column: digits for numbers, dates as text, strings in hex: the stored bytes
// of NONE, OCTETS and the UTF-8 sets, and the engine's own UTF-8 form of text in any other character set.
std::string ValueExpression(const EngineField& f) {
    // The alias T matches the "FROM table T" of the row query that embeds this expression.
    const std::string column = "T." + Quoted(f.name);
    // A zero length still gives VARCHAR(1), since VARCHAR(0) cannot be declared.
    const std::string length = std::to_string(std::max(f.length, 1));
    switch (f.type) {
        case kChar:
        case kVarchar:
            if (f.charset == kCharsetNone || f.charset == kCharsetOctets || f.charset == kCharsetUnicodeFss ||
                f.charset == kCharsetUtf8) {
                // Casting to OCTETS keeps the stored bytes, and isql prints them in hex, which the
                // row reader decodes with FromHex.
                return "CAST(" + column + " AS VARCHAR(" + length + ") CHARACTER SET OCTETS)";
            }
            // Text in other sets goes through UTF8 first; the outer OCTETS length is four bytes
            // per declared byte, room for the UTF-8 form, e.g. a 10-byte column gives VARCHAR(10)
            // UTF8, then VARCHAR(40) OCTETS.
            return "CAST(CAST(" + column + " AS VARCHAR(" + length + ") CHARACTER SET UTF8) AS VARCHAR(" +
                   std::to_string(4 * std::max(f.length, 1)) + ") CHARACTER SET OCTETS)";
        // Only the length goes into the row; BlobPartsQuery fetches the content, and the length
        // later checks that all the pieces arrived.
        case kBlob: return "OCTET_LENGTH(" + column + ")";
        // Numbers, dates, times and booleans come back in the engine's own printed form.
        default: return "CAST(" + column + " AS VARCHAR(60))";
    }
}

// Blob contents come in pieces small enough for a string, cut by bytes even for text blobs.
std::string BlobPartsQuery(const std::string& table, const EngineField& f) {
    constexpr int kPiece = 30000;
    const std::string column = "T." + Quoted(f.name);
    // Text blobs are cast to SUB_TYPE 0 so that SUBSTRING counts bytes rather than characters.
    const std::string bytes = f.subType == 0 ? column : "CAST(" + column + " AS BLOB SUB_TYPE 0)";
    // N yields 0 to 999, so one blob yields at most 1000 pieces. The join keeps the pieces that
    // start before the end, e.g. a 65000-byte blob gives K 0, 1 and 2, the last one 5000 bytes
    // long. A NULL or empty blob gives no piece at all. ORDER BY 1, 3 sorts by row and then by
    // piece, the order the reader checks.
    return "WITH RECURSIVE N (K) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT K + 1 FROM N WHERE K < 999)\n"
           "SELECT T.ID AS ROW_ID, " + std::to_string(f.id) + " AS BLOB_FIELD, N.K AS PIECE, CAST(SUBSTRING(" + bytes +
           " FROM N.K * " + std::to_string(kPiece) + " + 1 FOR " + std::to_string(kPiece) + ") AS VARCHAR(" +
           std::to_string(kPiece) + ") CHARACTER SET OCTETS) AS BYTES FROM " + Quoted(table) + " T JOIN N ON N.K * " +
           std::to_string(kPiece) + " < OCTET_LENGTH(" + column + ") ORDER BY 1, 3;\n";
}

}  // namespace

EngineTable ReadEngineTable(const std::string& database, const std::string& table) {
    // One Isql serves both scripts below.
    const Isql isql(database);
    EngineTable t;
    t.name = table;
    const std::string name = "'" + table + "'";
    // Three SELECTs in one script. Each result row carries only its own SELECT's column names,
    // which is how the loop below tells them apart. Computed fields are left out, since they have
    // no storage.
    const auto meta = isql.Query(
        "SELECT RDB$RELATION_ID AS RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = " + name + ";\n"
        "SELECT COUNT(*) AS FORMAT_COUNT FROM RDB$FORMATS F JOIN RDB$RELATIONS R ON R.RDB$RELATION_ID = F.RDB$RELATION_ID"
        " WHERE R.RDB$RELATION_NAME = " + name + ";\n"
        "SELECT TRIM(RF.RDB$FIELD_NAME) AS FIELD_NAME, RF.RDB$FIELD_ID AS FIELD_ID, RF.RDB$FIELD_POSITION AS FIELD_POSITION,"
        " F.RDB$FIELD_TYPE AS FIELD_TYPE, F.RDB$FIELD_SCALE AS FIELD_SCALE, COALESCE(F.RDB$FIELD_SUB_TYPE, 0) AS FIELD_SUB_TYPE,"
        " F.RDB$FIELD_LENGTH AS FIELD_LENGTH, COALESCE(F.RDB$CHARACTER_SET_ID, 0) AS CHARSET_ID"
        " FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"
        " WHERE RF.RDB$RELATION_NAME = " + name + " AND F.RDB$COMPUTED_BLR IS NULL ORDER BY RF.RDB$FIELD_ID;\n");
    for (const auto& row : meta) {
        // A row's keys show which SELECT it came from.
        if (row.count("RELATION_ID")) t.relationId = std::stoi(row.at("RELATION_ID"));
        if (row.count("FORMAT_COUNT")) t.formats = std::stoi(row.at("FORMAT_COUNT"));
        if (row.count("FIELD_NAME")) {
            t.fields.push_back({row.at("FIELD_NAME"), std::stoi(row.at("FIELD_ID")), std::stoi(row.at("FIELD_POSITION")),
                                std::stoi(row.at("FIELD_TYPE")), std::stoi(row.at("FIELD_SCALE")),
                                std::stoi(row.at("FIELD_SUB_TYPE")), std::stoi(row.at("FIELD_LENGTH")),
                                std::stoi(row.at("CHARSET_ID"))});
        }
    }
    // A relationId still at -1 means no relation of that name was found.
    if (t.relationId < 0 || t.fields.empty()) throw std::runtime_error("the engine knows no table " + table);
    // Row keys and the blob queries both use T.ID, so the field with id 0 must be an INTEGER named
    // ID.
    if (t.fields.front().name != "ID" || t.fields.front().id != 0 || t.fields.front().type != kInteger) {
        throw std::runtime_error(table + " does not start with an INTEGER column ID");
    }

    std::string select = "SELECT T.ID AS ROW_ID";
    std::string blobs;
    for (const auto& f : t.fields) {
        // Each alias F<field id> lets the loop below find a value by field id.
        select += ", " + ValueExpression(f) + " AS F" + std::to_string(f.id);
        // The blob queries run in the same isql script as the row query, so their rows arrive in
        // the same list.
        if (f.type == kBlob) blobs += BlobPartsQuery(table, f);
    }
    // Both maps are keyed by (row ID, field id); nextPiece holds the piece number expected next.
    std::map<std::pair<long long, int>, std::string> blobBytes;
    std::map<std::pair<long long, int>, int> nextPiece;
    for (const auto& row : isql.Query(select + " FROM " + Quoted(table) + " T ORDER BY T.ID;\n" + blobs)) {
        const long long id = std::stoll(row.at("ROW_ID"));
        // A row with BYTES is a blob piece, not a table row.
        if (row.count("BYTES")) {
            const std::pair<long long, int> key{id, std::stoi(row.at("BLOB_FIELD"))};
            // The piece number must equal the number of pieces already seen (0, 1, 2 ...), so a
            // gap or a repeat throws.
            if (std::stoi(row.at("PIECE")) != nextPiece[key]++) throw std::runtime_error("blob pieces out of order");
            blobBytes[key] += FromHex(row.at("BYTES"));
            continue;
        }
        EngineRow values;
        for (const auto& f : t.fields) {
            const std::string& text = row.at("F" + std::to_string(f.id));
            // isql prints NULL as "<null>"; hex text and printed numbers never take that form.
            if (text == "<null>") {
                values[f.id] = std::nullopt;
            } else if (f.type == kChar || f.type == kVarchar) {
                // Strings arrive as the hex of the OCTETS cast in ValueExpression.
                values[f.id] = FromHex(text);
            } else {
                values[f.id] = text;  // a blob's length until its pieces are in
            }
        }
        // emplace fails when the ID is already present.
        if (!t.rows.emplace(id, std::move(values)).second) throw std::runtime_error("two rows with one ID");
    }
    // This runs after every piece is in, because the row and piece results arrive as separate sets
    // of rows.
    for (auto& [id, values] : t.rows) {
        for (const auto& f : t.fields) {
            if (f.type != kBlob || !values[f.id]) continue;
            // At this point a blob value still holds the OCTET_LENGTH text.
            const std::size_t length = std::stoull(*values[f.id]);
            // operator[] gives an empty string when there are no pieces, which matches an empty
            // blob of length 0.
            std::string& content = blobBytes[{id, f.id}];
            if (content.size() != length) throw std::runtime_error("blob pieces do not add up to the blob's length");
            t.longestBlob = std::max(t.longestBlob, length);
            values[f.id] = std::move(content);
        }
    }
    return t;
}

// ---- one value --------------------------------------------------------------------------------------

bool ValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        std::uint32_t min = 0;
        std::uint32_t cp = 0;
        // ASCII bytes stand alone.
        if (c < 0x80) { ++i; continue; }
        // C0 and C1 are rejected as lead bytes because they could only start overlong two-byte
        // forms. F5 to FF are rejected by the final else.
        if (c >= 0xC2 && c <= 0xDF) { extra = 1; min = 0x80; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { extra = 2; min = 0x800; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { extra = 3; min = 0x10000; cp = c & 0x07; }
        else return false;
        // The lead byte needs extra more bytes, at i+1 to i+extra, so i+extra must be below size.
        if (i + extra >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            // Continuation bytes must have the form 10xxxxxx.
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // min rejects overlong forms, e.g. E0 80 80 decodes to 0, below 0x800. F4 90 80 80 decodes
        // to 0x110000 and is rejected for being past U+10FFFF.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

std::string TrimBlanks(std::string s) {
    // Only spaces are removed. For an all-blank or empty string, find_last_not_of gives npos, npos
    // + 1 wraps to 0, and the whole string is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string FirstDifference(const std::string& expected, const std::string& actual) {
    const std::size_t n = std::min(expected.size(), actual.size());
    std::size_t at = 0;
    while (at < n && expected[at] == actual[at]) ++at;
    // The window starts 16 bytes before the first difference, e.g. a difference at 100 shows bytes
    // 84 to 131 of each side. from never passes either size, so substr cannot throw.
    const std::size_t from = at < 16 ? 0 : at - 16;
    std::ostringstream os;
    os << "expected " << expected.size() << " bytes, got " << actual.size() << "; first difference at " << at
       << ": expected ..." << ToLowerHex(expected.substr(from, 48)) << " got ..." << ToLowerHex(actual.substr(from, 48));
    return os.str();
}

testing::AssertionResult NearPrinted(const std::string& printed, long double value) {
    const std::size_t e = printed.find_first_of("eE");
    // With no exponent, e is npos and the whole text is the mantissa.
    const std::string mantissa = printed.substr(0, e);
    const int exponent = e == std::string::npos ? 0 : std::stoi(printed.substr(e + 1));
    const std::size_t point = mantissa.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    // Half a unit of the last printed digit, e.g. "6.022140760000000e+23" has 15 decimals and
    // exponent 23, giving 0.5e8; "3.141592653589793" gives 0.5e-15.
    const long double halfUnit = 0.5L * std::pow(10.0L, exponent - decimals);
    const long double expected = std::strtold(printed.c_str(), nullptr);
    // The factor leaves a sliver of room past exactly half a unit, for rounding in the long double
    // arithmetic.
    if (std::fabs(value - expected) > halfUnit * 1.000001L) {
        return testing::AssertionFailure() << "expected " << printed << ", got " << static_cast<double>(value);
    }
    return testing::AssertionSuccess();
}

namespace {

// Caps the text put in failure messages at 200 characters.
std::string Shorten(const std::string& text) { return text.size() > 200 ? text.substr(0, 200) + "..." : text; }

}  // namespace

testing::AssertionResult SameBytes(const std::string& engine, const std::string& got, bool textAllowed,
                                   bool blankPadded) {
    const std::string expectedBytes = blankPadded ? TrimBlanks(engine) : engine;
    std::string gotBytes;
    // Text is accepted only when it is allowed and the engine's bytes are valid UTF-8; otherwise
    // the cell must be hex, even for a text column.
    if (textAllowed && ValidUtf8(engine)) {
        gotBytes = got;
    } else {
        // rfind with position 0 tests for the prefix only.
        if (got.rfind("0x", 0) != 0) return testing::AssertionFailure() << "expected 0x and hex, got " << Shorten(got);
        const std::string hex = got.substr(2);
        if (hex.find_first_not_of("0123456789abcdef") != std::string::npos || hex.size() % 2 != 0) {
            return testing::AssertionFailure() << "not lowercase hex: " << Shorten(got);
        }
        gotBytes = FromHex(hex);
    }
    // Trimming after decoding ignores trailing blanks in both the text and the hex form.
    if (blankPadded) gotBytes = TrimBlanks(gotBytes);
    if (gotBytes != expectedBytes) return testing::AssertionFailure() << FirstDifference(expectedBytes, gotBytes);
    return testing::AssertionSuccess();
}

// ---- CSV --------------------------------------------------------------------------------------------

std::vector<CsvRecord> ParseCsv(const std::string& text) {
    std::vector<CsvRecord> records;
    CsvRecord record;
    std::size_t i = 0;
    // The lambda captures i and records by reference, so a message gives the current byte offset
    // and the 1-based record number.
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error("CSV: " + why + " at byte " + std::to_string(i) + " (record " +
                                 std::to_string(records.size() + 1) + ")");
    };
    while (i < text.size()) {
        CsvCell cell;
        // A quote opens a quoted field only as the field's first character. Inside it, commas, CR
        // and LF are plain content.
        if (text[i] == '"') {
            cell.quoted = true;
            ++i;
            for (;;) {
                if (i >= text.size()) fail("a quoted field does not end");
                if (text[i] == '"') {
                    // A doubled quote stands for one quote character.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        cell.text.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell.text.push_back(text[i++]);
            }
        } else {
            // An unquoted field ends at a comma or a CR. An empty one, as in ",,", yields an
            // unquoted empty cell, which SameCsvCell reads as NULL.
            while (i < text.size() && text[i] != ',' && text[i] != '\r') {
                if (text[i] == '"') fail("a quote inside an unquoted field");
                if (text[i] == '\n') fail("a line feed without carriage return");
                cell.text.push_back(text[i++]);
            }
        }
        record.push_back(std::move(cell));
        // Text that ends right after a field lacks its record's CR LF.
        if (i >= text.size()) fail("the last record does not end in CR LF");
        if (text[i] == ',') {
            ++i;
            // A comma as the last byte would leave a field with no end.
            if (i >= text.size()) fail("the last record does not end in CR LF");
            continue;
        }
        // After a closing quote, only a comma or CR LF may follow, e.g. "a"b fails here.
        if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') fail("a field is followed by neither , nor CR LF");
        i += 2;
        records.push_back(std::move(record));
        record.clear();
    }
    return records;
}

namespace {

int SignificantDigits(const std::string& text) {
    std::string digits;
    // Only the mantissa's digits count; sign, point and exponent are dropped.
    for (const char c : text.substr(0, text.find_first_of("eE"))) {
        if (c >= '0' && c <= '9') digits.push_back(c);
    }
    // An all-zero mantissa counts as one digit.
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 1;
    digits = digits.substr(first);
    // Leading and trailing zeros are stripped, e.g. "0.001230" gives 123, three digits.
    digits.erase(digits.find_last_not_of('0') + 1);
    return static_cast<int>(digits.size());
}

// The fewest significant digits that read back to the same value of type T.
template <typename T>
int ShortestDigits(T value) {
    char buffer[64];
    for (int digits = 1; digits < 40; ++digits) {
        // A float is printed through double but read back with strtof, so the round trip is
        // checked at the float's own precision, e.g. 0.1f already round-trips with "%.1g".
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, static_cast<double>(value));
        const T back = sizeof(T) == sizeof(float) ? static_cast<T>(std::strtof(buffer, nullptr))
                                                  : static_cast<T>(std::strtod(buffer, nullptr));
        // A NaN never compares equal to itself, so it runs to the end and gets 40.
        if (back == value) return digits;
    }
    return 40;
}

template <typename T>
testing::AssertionResult SameFloating(const std::string& engine, const std::string& text) {
    // strtod would skip leading white space, so blanks, tabs and commas are rejected before
    // parsing.
    if (text.empty() || text.find_first_of(" \t,") != std::string::npos) {
        return testing::AssertionFailure() << "no number: '" << text << "'";
    }
    errno = 0;
    char* end = nullptr;
    const T value = sizeof(T) == sizeof(float) ? static_cast<T>(std::strtof(text.c_str(), &end))
                                               : static_cast<T>(std::strtod(text.c_str(), &end));
    // The whole text must be consumed, e.g. "1.5x" stops early and fails.
    if (end != text.c_str() + text.size()) return testing::AssertionFailure() << "no C-locale number: '" << text << "'";
    auto near = NearPrinted(engine, static_cast<long double>(value));
    if (!near) return near;
    const int shortest = ShortestDigits(value);
    // A value close enough can still be too long, e.g. float 0.1 written as "0.100000001" has 9
    // digits against the shortest 1.
    if (SignificantDigits(text) > shortest) {
        return testing::AssertionFailure() << "'" << text << "' is longer than the " << shortest
                                           << " digits that read back to the same value";
    }
    return testing::AssertionSuccess();
}

}  // namespace

testing::AssertionResult SameCsvCell(const EngineField& f, const std::optional<std::string>& engine, const CsvCell& cell) {
    if (!engine) {
        // "" in quotes is an empty string; only an empty unquoted field is NULL.
        if (!cell.quoted && cell.text.empty()) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "expected NULL (an empty unquoted field), got " << (cell.quoted ? "quoted " : "")
                                           << "'" << Shorten(cell.text) << "'";
    }
    const std::string& want = *engine;
    const bool numeric = f.type == kSmallint || f.type == kInteger || f.type == kBigint || f.type == kFloat ||
                         f.type == kDouble || f.type == kBoolean;
    // Numbers and booleans must be unquoted and every other type quoted, so equal flags mean the
    // quoting is wrong.
    if (numeric == cell.quoted) {
        return testing::AssertionFailure() << (numeric ? "a number or boolean is quoted: '" : "a value is not quoted: '")
                                           << Shorten(cell.text) << "'";
    }
    switch (f.type) {
        case kSmallint:
        case kInteger:
        case kBigint:
        case kDate:
        case kTime:
        case kTimestamp:
            // Integer types, scaled decimals among them, and dates must match the engine's text
            // character for character.
            if (cell.text != want) return testing::AssertionFailure() << "expected " << want << ", got '" << cell.text << "'";
            return testing::AssertionSuccess();
        case kFloat: return SameFloating<float>(want, cell.text);
        case kDouble: return SameFloating<double>(want, cell.text);
        case kBoolean:
            // The engine prints TRUE or FALSE, and the CSV must hold the lowercase word.
            if (cell.text != (want == "TRUE" ? "true" : "false")) {
                return testing::AssertionFailure() << "expected " << want << ", got '" << cell.text << "'";
            }
            return testing::AssertionSuccess();
        // CHAR is blank-padded, so trailing blanks are ignored; OCTETS columns must always be hex.
        case kChar: return SameBytes(want, cell.text, f.charset != kCharsetOctets, true);
        case kVarchar: return SameBytes(want, cell.text, f.charset != kCharsetOctets, false);
        // Only text blobs (sub type 1) may be written as text.
        case kBlob: return SameBytes(want, cell.text, f.subType == 1, false);
        default: return testing::AssertionFailure() << "no comparison for field type " << f.type;
    }
}

std::set<long long> CsvCheck::Missing(const EngineTable& t) const {
    std::set<long long> missing;
    for (const auto& [id, values] : t.rows) {
        // An ID that was written more than once still counts as written.
        if (!rows.count(id)) missing.insert(id);
    }
    return missing;
}

std::set<long long> CsvCheck::Exact() const {
    std::set<long long> exact;
    for (const auto& [id, problems] : rows) {
        // A row written twice is never exact, even when its first copy matched.
        if (problems.empty() && !duplicates.count(id)) exact.insert(id);
    }
    return exact;
}

CsvCheck CheckCsv(const EngineTable& t, const std::vector<CsvRecord>& records, bool checkNames) {
    CsvCheck check;
    // A CSV file lists the fields in position order, not field id order.
    const std::vector<EngineField> fields = t.ByPosition();
    if (records.empty()) {
        // With no records at all, every other member stays empty.
        check.headerProblem = "no header row";
        return check;
    }
    const CsvRecord& header = records.front();
    std::string names;
    for (const auto& f : fields) names += (names.empty() ? "" : ",") + f.name;
    std::string got;
    for (const auto& cell : header) got += (got.empty() ? "" : ",") + cell.text;
    // The width is always checked and the names only on request. A wrong header does not stop the
    // row checks.
    if (header.size() != fields.size() || (checkNames && got != names)) {
        check.headerProblem = "expected the header " + names + ", got " + got;
    }
    std::size_t idColumn = 0;
    while (idColumn < fields.size() && fields[idColumn].name != "ID") ++idColumn;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        std::string text;
        for (const auto& cell : record) text += (text.empty() ? "" : ",") + Shorten(cell.text);
        if (record.size() != fields.size() || idColumn >= fields.size()) {
            check.strayRows.push_back("width " + std::to_string(record.size()) + ": " + Shorten(text));
            continue;
        }
        const CsvCell& idCell = record[idColumn];
        long long id = 0;
        try {
            std::size_t used = 0;
            id = std::stoll(idCell.text, &used);
            // Trailing characters (e.g. "12a", where used is 2) or a quoted ID make the row stray.
            if (used != idCell.text.size() || idCell.quoted) throw std::invalid_argument("id");
        } catch (const std::exception&) {
            check.strayRows.push_back("no ID: " + Shorten(text));
            continue;
        }
        const auto engine = t.rows.find(id);
        if (engine == t.rows.end()) {
            check.strayRows.push_back("ID " + std::to_string(id) + " unknown to the engine: " + Shorten(text));
            continue;
        }
        // Only the first record with an ID is compared; later ones are only counted as duplicates.
        if (check.rows.count(id)) {
            check.duplicates.insert(id);
            continue;
        }
        // operator[] creates the entry even when no problem is found; its presence is what marks
        // the ID as written for Missing.
        std::vector<std::string>& problems = check.rows[id];
        for (std::size_t c = 0; c < fields.size(); ++c) {
            // The record is indexed by position, and the engine row by field id.
            const auto same = SameCsvCell(fields[c], engine->second.at(fields[c].id), record[c]);
            ++check.valuesCompared;
            if (!same) problems.push_back(fields[c].name + ": " + same.message());
        }
    }
    return check;
}

void ExpectCsvEqualsEngine(const EngineTable& t, const CsvCheck& check) {
    EXPECT_EQ(check.headerProblem, "") << t.name;
    for (const auto& stray : check.strayRows) ADD_FAILURE() << t.name << ": a row the engine does not have: " << stray;
    for (const long long id : check.duplicates) ADD_FAILURE() << t.name << " ID " << id << " written twice";
    for (const long long id : check.Missing(t)) ADD_FAILURE() << t.name << " ID " << id << " not written";
    // Every problem is counted, but only the first 40 are reported one by one; the count check
    // below gives the total.
    int reported = 0;
    for (const auto& [id, problems] : check.rows) {
        for (const auto& problem : problems) {
            if (++reported <= 40) ADD_FAILURE() << t.name << " ID " << id << " " << problem;
        }
    }
    EXPECT_EQ(reported, 0) << t.name << ": wrong values in all";
    // This holds only when each engine row was compared once, with every field. Stray and
    // duplicate records add nothing.
    EXPECT_EQ(check.valuesCompared, t.rows.size() * t.fields.size()) << t.name;
}

Copies::Copies(const std::string& name)
    : engine(dir.Copy(test::EngineFixture(name), "engine-" + name)), ours(dir.Copy(test::EngineFixture(name), name)) {}

std::vector<CsvRecord> ReadCsvFile(const std::string& path) {
    if (!std::filesystem::exists(path)) {
        ADD_FAILURE() << "no file " << path;
        return {};
    }
    const std::string text = test::ReadFileText(path);
    // An EXPECT rather than a return, so a file that is not UTF-8 is still parsed and checked.
    EXPECT_TRUE(ValidUtf8(text)) << path << " is not UTF-8";
    try {
        return ParseCsv(text);
    } catch (const std::exception& e) {
        ADD_FAILURE() << path << ": " << e.what();
        return {};
    }
}

}  // namespace korvandel::oracle
