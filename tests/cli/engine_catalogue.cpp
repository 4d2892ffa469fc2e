/*
 * Wraps the engine's isql-fb as a source of truth for the CLI tests. Isql::Query writes each
 * script, prefixed by SET LIST ON, to a numbered file in its own directory and runs it, and
 * ParseList turns the list output into one name-to-value map per row. UserTables and TableColumns
 * read the system tables through Query. EngineRowTexts builds one SELECT over a table's stored
 * columns and returns its rows as sorted strings, so two databases compare equal whatever order
 * the engine returns rows in.
 */
#include "cli/engine_catalogue.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvandel::oracle {

// A blank line closes the current row. Every other line splits at its first space into name and
// value, with spaces and CR trimmed, so "N    5000" gives {"N": "5000"} and a bare name gives an
// empty value. A repeated name within a row keeps the later value.
std::vector<ListRow> ParseList(const std::string& out) {
    std::vector<ListRow> rows;
    ListRow row;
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

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// count_ grows on each call, so every query gets a fresh script file. Any nonzero exit or any
// stderr text throws, with up to 2000 characters of stdout attached.
std::vector<ListRow> Isql::Query(const std::string& script) const {
    const std::string path = dir_.File("query" + std::to_string(++count_) + ".sql");
    std::ofstream(path) << "SET LIST ON;\n" << script;
    const auto r = test::RunEngineTool("isql-fb", {"-q", "-b", "-i", path, database_});
    if (r.exitCode != 0 || !r.err.empty()) {
        throw std::runtime_error("isql-fb failed (" + std::to_string(r.exitCode) + "): " + r.err + r.out.substr(0, 2000));
    }
    return ParseList(r.out);
}

// Takes non-system relations of type 0 with no view BLR, in relation-id order, names trimmed of
// padding.
std::vector<std::string> UserTables(const std::string& database) {
    std::vector<std::string> names;
    for (const auto& row : Isql(database).Query(
             "SELECT TRIM(RDB$RELATION_NAME) AS NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"
             " AND COALESCE(RDB$RELATION_TYPE, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY RDB$RELATION_ID;\n")) {
        names.push_back(row.at("NAME"));
    }
    return names;
}

// A name stays bare only if it starts with A–Z and holds just A–Z, 0–9, _ and $; so "T_V" stays as
// it is while "t" and "1X" are quoted.
std::string Ident(const std::string& name) {
    bool regular = !name.empty() && name[0] >= 'A' && name[0] <= 'Z';
    for (const char c : name) regular = regular && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$');
    return regular ? name : Quoted(name);
}

// The numeric attributes joined by slashes, then one "[lower:upper]" per dimension; bounds
// {(1,3),(0,2)} append "[1:3][0:2]".
std::string EngineColumn::Signature() const {
    std::string text = std::to_string(type) + "/" + std::to_string(subType) + "/" + std::to_string(scale) + "/" +
                       std::to_string(precision) + "/" + std::to_string(length) + "/" + std::to_string(charset) + "/" +
                       std::to_string(segmentLength);
    for (const auto& [lower, upper] : bounds) text += "[" + std::to_string(lower) + ":" + std::to_string(upper) + "]";
    return text;
}

// One query reads the columns in position order and remembers each column's domain. Then one query
// per column reads that domain's dimensions in dimension order, which is what fills bounds for
// array columns. The segment length is kept only for blobs and is 0 otherwise.
std::vector<EngineColumn> TableColumns(const std::string& database, const std::string& table) {
    const Isql isql(database);
    const std::string name = "'" + table + "'";
    std::vector<EngineColumn> columns;
    std::map<std::string, std::string> sources;  // column -> its domain
    for (const auto& row : isql.Query(
             "SELECT TRIM(RF.RDB$FIELD_NAME) AS FIELD_NAME, TRIM(RF.RDB$FIELD_SOURCE) AS SOURCE,"
             " RF.RDB$FIELD_POSITION AS POSITION_, F.RDB$FIELD_TYPE AS FIELD_TYPE, COALESCE(F.RDB$FIELD_SUB_TYPE, 0) AS SUB_TYPE,"
             " COALESCE(F.RDB$FIELD_SCALE, 0) AS SCALE, COALESCE(F.RDB$FIELD_PRECISION, 0) AS PRECISION_,"
             " F.RDB$FIELD_LENGTH AS LENGTH_, COALESCE(F.RDB$CHARACTER_SET_ID, 0) AS CHARSET,"
             " COALESCE(F.RDB$SEGMENT_LENGTH, 0) AS SEGMENT, IIF(F.RDB$COMPUTED_BLR IS NULL, 0, 1) AS COMPUTED"
             " FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"
             " WHERE RF.RDB$RELATION_NAME = " + name + " ORDER BY RF.RDB$FIELD_POSITION;\n")) {
        EngineColumn c;
        c.name = row.at("FIELD_NAME");
        c.position = std::stoi(row.at("POSITION_"));
        c.type = std::stoi(row.at("FIELD_TYPE"));
        c.subType = std::stoi(row.at("SUB_TYPE"));
        c.scale = std::stoi(row.at("SCALE"));
        c.precision = std::stoi(row.at("PRECISION_"));
        c.length = std::stoi(row.at("LENGTH_"));
        c.charset = std::stoi(row.at("CHARSET"));
        c.segmentLength = c.type == kBlob ? std::stoi(row.at("SEGMENT")) : 0;
        c.computed = row.at("COMPUTED") == "1";
        sources[c.name] = row.at("SOURCE");
        columns.push_back(c);
    }
    for (EngineColumn& c : columns) {
        for (const auto& row : isql.Query("SELECT RDB$LOWER_BOUND AS L, RDB$UPPER_BOUND AS U FROM RDB$FIELD_DIMENSIONS"
                                          " WHERE RDB$FIELD_NAME = '" + sources[c.name] + "' ORDER BY RDB$DIMENSION;\n")) {
            c.bounds.emplace_back(std::stoi(row.at("L")), std::stoi(row.at("U")));
        }
    }
    return columns;
}

// Computed columns are skipped. Arrays become one expression per element; blobs become byte length
// and hash; text is cast to octets at its declared length, at least 1; everything else becomes
// VARCHAR(60). Each row's values are joined with a 0x1f after each, and the rows are sorted.
std::vector<std::string> EngineRowTexts(const std::string& database, const std::string& table,
                                        const std::vector<EngineColumn>& columns) {
    std::vector<std::string> expressions;
    for (const EngineColumn& c : columns) {
        if (c.computed) continue;
        const std::string column = "T." + Ident(c.name);
        if (!c.bounds.empty()) {
            // Every element by its subscripts, the last one fastest.
            std::vector<int> at;
            for (const auto& b : c.bounds) at.push_back(b.first);
            while (true) {
                std::string subscripts;
                for (std::size_t d = 0; d < at.size(); ++d) subscripts += (d ? "," : "") + std::to_string(at[d]);
                // In bytes: a text element may hold a line break, which the list form would split.
                expressions.push_back("CAST(" + column + "[" + subscripts + "] AS VARCHAR(100) CHARACTER SET OCTETS)");
                // An odometer over the subscripts: the last one is incremented, and each one past
                // its upper bound resets to its lower bound and carries left. For [1:2][0:1] this
                // gives 1,0 then 1,1 then 2,0 then 2,1; d reaching 0 means every digit wrapped.
                std::size_t d = at.size();
                while (d > 0 && ++at[d - 1] > c.bounds[d - 1].second) at[d - 1] = c.bounds[d - 1].first, --d;
                if (d == 0) break;
            }
        } else if (c.type == kBlob) {
            expressions.push_back("OCTET_LENGTH(" + column + ") || ':' || HASH(" + column + ")");
        } else if (c.type == kChar || c.type == kVarchar) {
            expressions.push_back("CAST(" + column + " AS VARCHAR(" + std::to_string(std::max(c.length, 1)) +
                                  ") CHARACTER SET OCTETS)");
        } else {
            expressions.push_back("CAST(" + column + " AS VARCHAR(60))");
        }
    }
    std::string select = "SELECT ";
    for (std::size_t i = 0; i < expressions.size(); ++i) {
        select += (i ? ", " : "") + expressions[i] + " AS V" + std::to_string(i);
    }
    std::vector<std::string> rows;
    for (const auto& row : Isql(database).Query(select + " FROM " + Ident(table) + " T;\n")) {
        std::string text;
        for (std::size_t i = 0; i < expressions.size(); ++i) {
            const auto value = row.find("V" + std::to_string(i));
            // A missing Vi would shift every later value in the joined text, so a missing column
            // throws rather than comparing misaligned rows.
            if (value == row.end()) throw std::runtime_error("isql gave no column V" + std::to_string(i) + " of " + table);
            text += value->second + "\x1f";
        }
        rows.push_back(text);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace korvandel::oracle
