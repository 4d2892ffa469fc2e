#pragma once
// What the engine's own isql-fb reads from a database: its answers in list form, the user tables, every
// column of a table as the catalogue declares it, and every row of a table as text. Free of the test
// framework, so that the desktop tests can judge with it too.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace korvandel::oracle {

// Column types as RDB$FIELDS.RDB$FIELD_TYPE names them.
enum FieldType : int {
    kSmallint = 7, kInteger = 8, kFloat = 10, kDate = 12, kTime = 13, kChar = 14, kBigint = 16,
    kBoolean = 23, kDouble = 27, kTimestamp = 35, kVarchar = 37, kBlob = 261
};

using ListRow = std::map<std::string, std::string>;

// isql's SET LIST ON output: "NAME   value" lines, a blank line after each row; NULL reads "<null>".
std::vector<ListRow> ParseList(const std::string& out);
std::string Quoted(const std::string& name);
// A name as the engine's SQL takes it in either dialect: bare when it is a regular identifier (a dialect 1
// database takes no quoted names), quoted otherwise.
std::string Ident(const std::string& name);

// Runs scripts through isql-fb against one database, answers in SET LIST ON form.
class Isql {
public:
    explicit Isql(std::string database) : database_(std::move(database)) {}
    std::vector<ListRow> Query(const std::string& script) const;

private:
    std::string database_;
    test::TempDir dir_;
    mutable int count_ = 0;
};

// The user tables (not views, not system relations) by name, in relation id order.
std::vector<std::string> UserTables(const std::string& database);

// A stored column of a table as the engine's catalogue declares it, in RDB$FIELD_POSITION order.
struct EngineColumn {
    std::string name;
    int position = 0;
    int type = 0;
    int subType = 0;
    int scale = 0;
    int precision = 0;
    int length = 0;
    int charset = 0;
    int segmentLength = 0;
    std::vector<std::pair<int, int>> bounds;  // an array's dimensions
    bool computed = false;

    // The declaration as one text, to compare two catalogues: type, sub type, scale, precision, length,
    // character set, segment length and bounds.
    std::string Signature() const;
};
std::vector<EngineColumn> TableColumns(const std::string& database, const std::string& table);

// Every row of a table as the engine reads it: the given columns (computed ones left out), each array
// element on its own, blobs by their length and hash; one text per row, sorted. Two tables hold the same
// rows exactly when these are equal.
std::vector<std::string> EngineRowTexts(const std::string& database, const std::string& table,
                                        const std::vector<EngineColumn>& columns);

}  // namespace korvandel::oracle
