#pragma once
// The engine's own reading of a database (isql-fb on a copy of the file) and the comparisons of what the
// command line writes, as JSON values or CSV cells, with it.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/engine_catalogue.h"
#include "support/test_support.h"

namespace korvandel::oracle {

std::string FromHex(const std::string& hex);
std::string ToLowerHex(const std::string& bytes);

constexpr int kCharsetNone = 0;
constexpr int kCharsetOctets = 1;
constexpr int kCharsetUnicodeFss = 3;
constexpr int kCharsetUtf8 = 4;

struct EngineField {
    std::string name;
    int id = 0;
    int position = 0;  // RDB$FIELD_POSITION
    int type = 0;
    int scale = 0;
    int subType = 0;
    int length = 0;   // bytes
    int charset = 0;  // of CHAR and VARCHAR; 1 is OCTETS, bytes rather than text
};

// One row as the engine reads it, by field id: the text of numbers, dates and booleans, the bytes of
// blobs and of strings in NONE, OCTETS and the UTF-8 sets, the engine's UTF-8 form of strings in any other
// character set; nullopt is NULL.
using EngineRow = std::map<int, std::optional<std::string>>;

struct EngineTable {
    std::string name;
    int relationId = -1;
    int formats = 0;
    std::vector<EngineField> fields;  // the stored fields by field id; computed ones have no storage
    std::map<long long, EngineRow> rows;  // by the value of the ID column
    std::size_t longestBlob = 0;

    // The stored fields in RDB$FIELD_POSITION order, as a CSV file lists them.
    std::vector<EngineField> ByPosition() const;
};

// Every row of a table whose first column is an INTEGER named ID, with blobs read in full.
EngineTable ReadEngineTable(const std::string& database, const std::string& table);
// ---- one value --------------------------------------------------------------------------------------

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool ValidUtf8(const std::string& s);
std::string TrimBlanks(std::string s);
// Where two long byte strings differ, without printing megabytes.
std::string FirstDifference(const std::string& expected, const std::string& actual);
// The engine prints a floating-point value rounded to its last digit ("3.141592653589793",
// "6.022140760000000e+23"): the value lies within half a unit of that digit.
testing::AssertionResult NearPrinted(const std::string& printed, long double value);
// Strings and blobs: text when the engine's bytes are well-formed UTF-8 and text is allowed, else 0x and
// lowercase hex. A blank-padded value compares without its trailing blanks.
testing::AssertionResult SameBytes(const std::string& engine, const std::string& got, bool textAllowed,
                                   bool blankPadded);

// ---- CSV --------------------------------------------------------------------------------------------

struct CsvCell {
    std::string text;
    bool quoted = false;
};
using CsvRecord = std::vector<CsvCell>;

// RFC 4180, strictly: every record ends in CR LF, a quote opens a field only at its start, a quote in a
// quoted field is doubled, line breaks only inside quotes. Throws std::runtime_error on anything else.
std::vector<CsvRecord> ParseCsv(const std::string& text);

// One CSV cell against the engine's value: NULL is an empty unquoted field; numbers and booleans
// unquoted in the C locale (scaled decimals with all their digits, floating-point values as the shortest
// text that reads back to the same value); every other value quoted.
testing::AssertionResult SameCsvCell(const EngineField& f, const std::optional<std::string>& engine, const CsvCell& cell);

// A whole CSV file (header and rows) against the engine's table, rows matched by their ID.
struct CsvCheck {
    std::string headerProblem;                              // empty when the header is right
    std::map<long long, std::vector<std::string>> rows;    // ID -> its wrong values ("FIELD: why")
    std::vector<std::string> strayRows;                      // no ID, a wrong width, or an ID the engine lacks
    std::set<long long> duplicates;
    std::size_t valuesCompared = 0;

    std::set<long long> Missing(const EngineTable& t) const;
    std::set<long long> Exact() const;
};
// checkNames: compare the header with the field names (else only its width).
CsvCheck CheckCsv(const EngineTable& t, const std::vector<CsvRecord>& records, bool checkNames = true);
// Every engine row once with every value exact, nothing else.
void ExpectCsvEqualsEngine(const EngineTable& t, const CsvCheck& check);

// A fixture copied twice: the engine reads its own copy, ours stays as the engine made it.
struct Copies {
    test::TempDir dir;
    std::string engine;
    std::string ours;
    explicit Copies(const std::string& name);
};

// A CSV file the dump wrote, parsed; a missing or malformed file is a test failure and reads empty.
std::vector<CsvRecord> ReadCsvFile(const std::string& path);

}  // namespace korvandel::oracle
