// korvandel-cli records --decode, field by field against the engine's own reading of the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace korvandel {
namespace {

using nlohmann::json;

constexpr std::uint32_t kPageSize = 4096;  // types.sql makes its database with this page size

// Column types as RDB$FIELDS.RDB$FIELD_TYPE names them.
enum FieldType : int {
    kSmallint = 7, kInteger = 8, kFloat = 10, kDate = 12, kTime = 13, kChar = 14, kBigint = 16,
    kBoolean = 23, kDouble = 27, kTimestamp = 35, kVarchar = 37, kBlob = 261
};

struct EngineField {
    std::string name;
    int id = 0;
    int type = 0;
    int scale = 0;
    int subType = 0;
    int length = 0;  // bytes
    int charset = 0;  // of CHAR and VARCHAR; 1 is OCTETS, bytes rather than text
};

// One row as the engine reads it: the text of numbers, dates and booleans, the bytes of strings and blobs.
using EngineRow = std::map<int, std::optional<std::string>>;

struct EngineTable {
    std::string name;
    int relationId = -1;
    int formats = 0;
    std::vector<EngineField> fields;  // by field id, gaps left by dropped columns absent
    std::map<long long, EngineRow> rows;
    std::size_t longestBlob = 0;
};

// ---- reading the engine's answers -------------------------------------------------------------------

// isql's SET LIST ON output: "NAME   value" lines, a blank line after each row.
std::vector<std::map<std::string, std::string>> ParseList(const std::string& out) {
    std::vector<std::map<std::string, std::string>> rows;
    std::map<std::string, std::string> row;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \r") == std::string::npos) {
            if (!row.empty()) rows.push_back(std::move(row));
            row.clear();
            continue;
        }
        const std::size_t gap = line.find(' ');
        std::string name = line.substr(0, gap);
        std::string value;
        if (gap != std::string::npos) {
            const std::size_t from = line.find_first_not_of(' ', gap);
            const std::size_t to = line.find_last_not_of(" \r");
            if (from != std::string::npos && to >= from) value = line.substr(from, to - from + 1);
        }
        row[name] = value;
    }
    if (!row.empty()) rows.push_back(std::move(row));
    return rows;
}

std::string FromHex(const std::string& hex) {
    std::string bytes;
    if (hex.size() % 2 != 0) throw std::runtime_error("odd hex length: " + hex.substr(0, 40));
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string ToLowerHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

class Isql {
public:
    explicit Isql(std::string database) : database_(std::move(database)) {}

    std::vector<std::map<std::string, std::string>> Query(const std::string& script) const {
        const std::string path = dir_.File("query" + std::to_string(++count_) + ".sql");
        std::ofstream(path) << "SET LIST ON;\n" << script;
        const auto r = test::RunProgram("isql-fb", {"-q", "-b", "-i", path, database_});
        if (r.exitCode != 0 || !r.err.empty()) {
            throw std::runtime_error("isql-fb failed (" + std::to_string(r.exitCode) + "): " + r.err + r.out.substr(0, 2000));
        }
        return ParseList(r.out);
    }

private:
    std::string database_;
    test::TempDir dir_;
    mutable int count_ = 0;
};

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The text the engine gives a column: digits for numbers, dates as text, the bytes of strings in hex.
std::string ValueExpression(const EngineField& f) {
    const std::string column = "T." + Quoted(f.name);
    switch (f.type) {
        case kChar:
        case kVarchar:
            return "CAST(" + column + " AS VARCHAR(" + std::to_string(std::max(f.length, 1)) + ") CHARACTER SET OCTETS)";
        case kBlob: return "OCTET_LENGTH(" + column + ")";
        default: return "CAST(" + column + " AS VARCHAR(60))";
    }
}

// Blob contents come in pieces small enough for a string, cut by bytes even for text blobs.
std::string BlobPartsQuery(const std::string& table, const EngineField& f) {
    constexpr int kPiece = 30000;
    const std::string column = "T." + Quoted(f.name);
    const std::string bytes = f.subType == 0 ? column : "CAST(" + column + " AS BLOB SUB_TYPE 0)";
    return "WITH RECURSIVE N (K) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT K + 1 FROM N WHERE K < 999)\n"
           "SELECT T.ID AS ROW_ID, " + std::to_string(f.id) + " AS BLOB_FIELD, N.K AS PIECE, CAST(SUBSTRING(" + bytes +
           " FROM N.K * " + std::to_string(kPiece) + " + 1 FOR " + std::to_string(kPiece) + ") AS VARCHAR(" +
           std::to_string(kPiece) + ") CHARACTER SET OCTETS) AS BYTES FROM " + Quoted(table) + " T JOIN N ON N.K * " +
           std::to_string(kPiece) + " < OCTET_LENGTH(" + column + ") ORDER BY 1, 3;\n";
}

EngineTable ReadEngineTable(const std::string& database, const std::string& table) {
    const Isql isql(database);
    EngineTable t;
    t.name = table;
    const std::string name = "'" + table + "'";
    const auto meta = isql.Query(
        "SELECT RDB$RELATION_ID AS RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = " + name + ";\n"
        "SELECT COUNT(*) AS FORMAT_COUNT FROM RDB$FORMATS F JOIN RDB$RELATIONS R ON R.RDB$RELATION_ID = F.RDB$RELATION_ID"
        " WHERE R.RDB$RELATION_NAME = " + name + ";\n"
        "SELECT TRIM(RF.RDB$FIELD_NAME) AS FIELD_NAME, RF.RDB$FIELD_ID AS FIELD_ID, F.RDB$FIELD_TYPE AS FIELD_TYPE,"
        " F.RDB$FIELD_SCALE AS FIELD_SCALE, COALESCE(F.RDB$FIELD_SUB_TYPE, 0) AS FIELD_SUB_TYPE,"
        " F.RDB$FIELD_LENGTH AS FIELD_LENGTH, COALESCE(F.RDB$CHARACTER_SET_ID, 0) AS CHARSET_ID"
        " FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"
        " WHERE RF.RDB$RELATION_NAME = " + name + " ORDER BY RF.RDB$FIELD_ID;\n");
    for (const auto& row : meta) {
        if (row.count("RELATION_ID")) t.relationId = std::stoi(row.at("RELATION_ID"));
        if (row.count("FORMAT_COUNT")) t.formats = std::stoi(row.at("FORMAT_COUNT"));
        if (row.count("FIELD_NAME")) {
            t.fields.push_back({row.at("FIELD_NAME"), std::stoi(row.at("FIELD_ID")), std::stoi(row.at("FIELD_TYPE")),
                                std::stoi(row.at("FIELD_SCALE")), std::stoi(row.at("FIELD_SUB_TYPE")),
                                std::stoi(row.at("FIELD_LENGTH")), std::stoi(row.at("CHARSET_ID"))});
        }
    }
    if (t.relationId < 0 || t.fields.empty()) throw std::runtime_error("the engine knows no table " + table);
    if (t.fields.front().name != "ID" || t.fields.front().id != 0 || t.fields.front().type != kInteger) {
        throw std::runtime_error(table + " does not start with an INTEGER column ID");
    }

    std::string select = "SELECT T.ID AS ROW_ID";
    std::string blobs;
    for (const auto& f : t.fields) {
        select += ", " + ValueExpression(f) + " AS F" + std::to_string(f.id);
        if (f.type == kBlob) blobs += BlobPartsQuery(table, f);
    }
    std::map<std::pair<long long, int>, std::string> blobBytes;
    std::map<std::pair<long long, int>, int> nextPiece;
    for (const auto& row : isql.Query(select + " FROM " + Quoted(table) + " T ORDER BY T.ID;\n" + blobs)) {
        const long long id = std::stoll(row.at("ROW_ID"));
        if (row.count("BYTES")) {
            const std::pair<long long, int> key{id, std::stoi(row.at("BLOB_FIELD"))};
            if (std::stoi(row.at("PIECE")) != nextPiece[key]++) throw std::runtime_error("blob pieces out of order");
            blobBytes[key] += FromHex(row.at("BYTES"));
            continue;
        }
        EngineRow values;
        for (const auto& f : t.fields) {
            const std::string& text = row.at("F" + std::to_string(f.id));
            if (text == "<null>") {
                values[f.id] = std::nullopt;
            } else if (f.type == kChar || f.type == kVarchar) {
                values[f.id] = FromHex(text);
            } else {
                values[f.id] = text;  // a blob's length until its pieces are in
            }
        }
        if (!t.rows.emplace(id, std::move(values)).second) throw std::runtime_error("two rows with one ID");
    }
    for (auto& [id, values] : t.rows) {
        for (const auto& f : t.fields) {
            if (f.type != kBlob || !values[f.id]) continue;
            const std::size_t length = std::stoull(*values[f.id]);
            std::string& content = blobBytes[{id, f.id}];
            if (content.size() != length) throw std::runtime_error("blob pieces do not add up to the blob's length");
            t.longestBlob = std::max(t.longestBlob, length);
            values[f.id] = std::move(content);
        }
    }
    return t;
}

// ---- comparing one value ----------------------------------------------------------------------------

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool ValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        std::uint32_t min = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) { extra = 1; min = 0x80; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { extra = 2; min = 0x800; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { extra = 3; min = 0x10000; cp = c & 0x07; }
        else return false;
        if (i + extra >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

std::string TrimBlanks(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Where two long byte strings differ, without printing megabytes.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
    const std::size_t n = std::min(expected.size(), actual.size());
    std::size_t at = 0;
    while (at < n && expected[at] == actual[at]) ++at;
    const std::size_t from = at < 16 ? 0 : at - 16;
    std::ostringstream os;
    os << "expected " << expected.size() << " bytes, got " << actual.size() << "; first difference at " << at
       << ": expected ..." << ToLowerHex(expected.substr(from, 48)) << " got ..." << ToLowerHex(actual.substr(from, 48));
    return os.str();
}

std::string Short(const json& value) {
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    return text.size() > 200 ? text.substr(0, 200) + "..." : text;
}

// Strings and blobs: text when the bytes are well-formed UTF-8 and text is allowed, else 0x and hex.
testing::AssertionResult SameBytes(const std::string& engine, const json& got, bool textAllowed, bool blankPadded) {
    if (!got.is_string()) return testing::AssertionFailure() << "expected a string, got " << Short(got);
    const std::string expectedBytes = blankPadded ? TrimBlanks(engine) : engine;
    const std::string& text = got.get_ref<const std::string&>();
    std::string gotBytes;
    if (textAllowed && ValidUtf8(engine)) {
        gotBytes = text;
    } else {
        if (text.rfind("0x", 0) != 0) return testing::AssertionFailure() << "expected 0x and hex, got " << Short(got);
        const std::string hex = text.substr(2);
        if (hex.find_first_not_of("0123456789abcdef") != std::string::npos || hex.size() % 2 != 0) {
            return testing::AssertionFailure() << "not lowercase hex: " << Short(got);
        }
        gotBytes = FromHex(hex);
    }
    if (blankPadded) gotBytes = TrimBlanks(gotBytes);
    if (gotBytes != expectedBytes) return testing::AssertionFailure() << FirstDifference(expectedBytes, gotBytes);
    return testing::AssertionSuccess();
}

// The engine prints a floating-point value rounded to its last digit ("3.141592653589793",
// "6.022140760000000e+23"): the value lies within half a unit of that digit.
testing::AssertionResult NearPrinted(const std::string& printed, const json& got) {
    if (!got.is_number()) return testing::AssertionFailure() << "expected a number, got " << Short(got);
    const std::size_t e = printed.find_first_of("eE");
    const std::string mantissa = printed.substr(0, e);
    const int exponent = e == std::string::npos ? 0 : std::stoi(printed.substr(e + 1));
    const std::size_t point = mantissa.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    const long double halfUnit = 0.5L * std::pow(10.0L, exponent - decimals);
    const long double expected = std::strtold(printed.c_str(), nullptr);
    const long double value = got.get<double>();
    if (std::fabs(value - expected) > halfUnit * 1.000001L) {
        return testing::AssertionFailure() << "expected " << printed << ", got " << got.dump();
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult SameValue(const EngineField& f, const std::optional<std::string>& engine, const json& got) {
    if (!engine) {
        if (got.is_null()) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "expected null, got " << Short(got);
    }
    if (got.is_null()) return testing::AssertionFailure() << "got null for a value";
    const std::string& want = *engine;
    switch (f.type) {
        case kSmallint:
        case kInteger:
        case kBigint:
            if (f.scale == 0) {
                if (!got.is_number_integer()) return testing::AssertionFailure() << "expected an integer, got " << Short(got);
                if (got.dump() != want) return testing::AssertionFailure() << "expected " << want << ", got " << got.dump();
                return testing::AssertionSuccess();
            }
            if (got != want) return testing::AssertionFailure() << "expected \"" << want << "\", got " << Short(got);
            return testing::AssertionSuccess();
        case kFloat:
            if (got.is_number()) {
                const auto value = got.get<double>();
                if (static_cast<double>(static_cast<float>(value)) != value) {
                    return testing::AssertionFailure() << got.dump() << " is no single-precision value";
                }
            }
            return NearPrinted(want, got);
        case kDouble: return NearPrinted(want, got);
        case kDate:
        case kTime:
        case kTimestamp:
            if (got != want) return testing::AssertionFailure() << "expected \"" << want << "\", got " << Short(got);
            return testing::AssertionSuccess();
        case kBoolean:
            if (!got.is_boolean() || got.get<bool>() != (want == "TRUE")) {
                return testing::AssertionFailure() << "expected " << want << ", got " << Short(got);
            }
            return testing::AssertionSuccess();
        case kChar: return SameBytes(want, got, f.charset != 1, true);
        case kVarchar: return SameBytes(want, got, f.charset != 1, false);
        case kBlob: return SameBytes(want, got, f.subType == 1, false);
        default: return testing::AssertionFailure() << "no comparison for field type " << f.type;
    }
}

// ---- comparing a relation ---------------------------------------------------------------------------

struct Tally {
    std::size_t rowsMatched = 0;
    std::size_t valuesCompared = 0;
    std::size_t droppedChecked = 0;
    std::set<int> formats;
};

// Every record the command decodes against the engine's row of the same ID; every engine row found once.
Tally CompareRelation(const EngineTable& t, const json& doc) {
    Tally tally;
    EXPECT_EQ(doc.value("relation_id", -1), t.relationId);
    const int lastId = t.fields.back().id;
    std::set<int> present;
    for (const auto& f : t.fields) present.insert(f.id);
    std::set<long long> seen;
    for (const auto& rec : doc.at("records")) {
        SCOPED_TRACE("record " + Short(rec.value("page", json())) + "/" + Short(rec.value("slot", json())));
        EXPECT_EQ(rec.value("version", ""), "normal");
        EXPECT_EQ(rec.value("failed_fields", -1), 0);
        if (rec.contains("format") && rec["format"].is_number_integer()) tally.formats.insert(rec["format"].get<int>());
        if (!rec.contains("fields") || !rec["fields"].is_array()) {
            ADD_FAILURE() << "no fields: " << Short(rec);
            continue;
        }
        const json& fields = rec["fields"];
        if (fields.size() != static_cast<std::size_t>(lastId) + 1) {
            ADD_FAILURE() << "expected " << lastId + 1 << " fields, got " << fields.size();
            continue;
        }
        if (!fields[0].is_number_integer()) {
            ADD_FAILURE() << "no ID: " << Short(fields[0]);
            continue;
        }
        const long long id = fields[0].get<long long>();
        const auto row = t.rows.find(id);
        if (row == t.rows.end()) {
            ADD_FAILURE() << "ID " << id << " is not in the engine's table";
            continue;
        }
        EXPECT_TRUE(seen.insert(id).second) << "ID " << id << " decoded twice";
        ++tally.rowsMatched;
        for (const auto& f : t.fields) {
            EXPECT_TRUE(SameValue(f, row->second.at(f.id), fields[f.id])) << t.name << " ID " << id << " " << f.name;
            ++tally.valuesCompared;
        }
        for (int i = 0; i <= lastId; ++i) {
            if (present.count(i)) continue;
            EXPECT_TRUE(fields[i].is_null()) << "dropped field " << i << " of ID " << id << ": " << Short(fields[i]);
            ++tally.droppedChecked;
        }
    }
    for (const auto& [id, values] : t.rows) EXPECT_TRUE(seen.count(id)) << t.name << " ID " << id << " not decoded";
    return tally;
}

json DecodeRelation(const test::CliRunner& cli, const std::string& file, int relationId) {
    const auto r = cli.Run({"records", file, "--relation-id", std::to_string(relationId), "--decode", "--json"});
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << " " << r.err;
    try {
        return json::parse(r.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "no JSON (" << e.what() << "), exit " << r.exitCode << ": " << r.err << r.out.substr(0, 500);
        return json{{"records", json::array()}};
    }
}

// ---- the tests --------------------------------------------------------------------------------------

struct TableCase {
    const char* table;
    int minFormats;                 // records written in at least this many formats
    std::size_t minDroppedFields;   // ids left by dropped columns, checked on every record
    std::size_t minBlobBytes;       // the longest blob of the table
};

TEST(CliDecodeTest, EveryFieldMatchesTheEngine) {
    // A blob longer than a page of blob page numbers can reach needs pages of those numbers.
    constexpr std::size_t kBeyondOnePointerPage = (kPageSize / 4) * kPageSize;
    const TableCase cases[] = {
        {"ALL_TYPES", 1, 0, kBeyondOnePointerPage},
        {"EVOLVING", 4, 1, 1},
    };
    const test::TempDir dir;
    const std::string file = dir.Copy(test::EngineFixture("types.fdb"), "types.fdb");
    std::vector<EngineTable> tables;
    for (const auto& c : cases) tables.push_back(ReadEngineTable(file, c.table));  // the engine is done before we open it
    const test::CliRunner cli;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TableCase& c = cases[i];
        const EngineTable& t = tables[i];
        SCOPED_TRACE(c.table);
        ASSERT_FALSE(t.rows.empty());
        EXPECT_GE(t.formats, c.minFormats);
        EXPECT_GE(t.longestBlob, c.minBlobBytes);
        const Tally tally = CompareRelation(t, DecodeRelation(cli, file, t.relationId));
        EXPECT_EQ(tally.rowsMatched, t.rows.size());
        EXPECT_EQ(tally.valuesCompared, t.rows.size() * t.fields.size());
        EXPECT_GE(tally.droppedChecked, c.minDroppedFields * t.rows.size());
        // Every format the engine wrote for the relation has records here.
        std::set<int> allFormats;
        for (int n = 1; n <= t.formats; ++n) allFormats.insert(n);
        EXPECT_EQ(tally.formats, allFormats);
    }
}

std::size_t ZeroPages(const std::string& path, const std::function<bool(const test::Bytes&)>& pick) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    test::Bytes page(kPageSize);
    const test::Bytes zeros(kPageSize, 0);
    std::size_t zeroed = 0;
    for (std::streamoff at = 0;; at += kPageSize) {
        file.seekg(at);
        if (!file.read(reinterpret_cast<char*>(page.data()), kPageSize)) break;
        if (!pick(page)) continue;
        file.seekp(at);
        file.write(reinterpret_cast<const char*>(zeros.data()), kPageSize);
        ++zeroed;
    }
    file.close();
    return zeroed;
}

TEST(CliDecodeTest, LongBlobsSurviveLostPointerPages) {
    const test::TempDir dir;
    const std::string file = dir.Copy(test::EngineFixture("types.fdb"), "types.fdb");
    const EngineTable t = ReadEngineTable(file, "ALL_TYPES");
    // Blobs of pages of data, and one beyond what a page of page numbers reaches.
    std::size_t pagedBlobs = 0;
    for (const auto& [id, values] : t.rows) {
        for (const auto& f : t.fields) {
            if (f.type == kBlob && values.at(f.id) && values.at(f.id)->size() > kPageSize) ++pagedBlobs;
        }
    }
    ASSERT_GE(pagedBlobs, 2u);
    ASSERT_GE(t.longestBlob, (kPageSize / 4) * kPageSize);

    // The relation's pointer pages (type 4, relation id at 26) and every blob page of page numbers
    // (type 8 with flag 1).
    const std::size_t pointerPages = ZeroPages(file, [&](const test::Bytes& p) {
        return p[0] == 4 && (p[26] | (p[27] << 8)) == t.relationId;
    });
    const std::size_t blobPointerPages = ZeroPages(file, [](const test::Bytes& p) { return p[0] == 8 && (p[1] & 0x01); });
    ASSERT_GE(pointerPages, 1u);
    ASSERT_GE(blobPointerPages, 1u);

    // Records and blobs are found by reading every page: all of them decode as before.
    const test::CliRunner cli;
    const Tally tally = CompareRelation(t, DecodeRelation(cli, file, t.relationId));
    EXPECT_EQ(tally.rowsMatched, t.rows.size());
    EXPECT_EQ(tally.valuesCompared, t.rows.size() * t.fields.size());
}

}  // namespace
}  // namespace korvandel
