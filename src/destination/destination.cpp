/*
 * Helpers that the destination browser runs against a Firebird attachment: listing tables,
 * counting rows, dropping and emptying tables, reading generator values and setting a session
 * context variable. Every helper opens its own short transaction on the given connection and
 * commits it before returning; a failing statement throws out of the helper, except in
 * DestinationSequences and AllowSystemRelationChanges, which turn the error into text. Table and
 * generator names are spliced into SQL only through QuotedIdentifier, so the connection's dialect
 * decides whether a name is quoted or refused.
 */
#include "destination.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "destination/messages.h"

namespace korvandel::fb {

namespace {
// True only when the first character is an upper-case letter and every character is an upper-case
// letter, a digit, '_' or '$'. For example "ORDERS_2" passes, while "Orders" and "2ND" fail.
bool PlainIdentifier(const std::string& name) {
    if (name.empty() || !std::isupper(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    });
}

// Drops trailing blanks from the fixed-width name columns. A string of only blanks gives npos, and
// npos + 1 wraps to 0, so the whole string is erased and the result is empty.
std::string RightTrimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Runs one statement in a read-committed write transaction and commits. When Execute throws, the
// commit is skipped and the exception propagates.
void RunAndCommit(Connection& connection, const std::string& sql) {
    Transaction t(connection, Tpb::ReadCommittedWrite);
    Statement(t, sql).Execute();
    t.Commit();
}
}  // namespace

// Any dialect other than 1 is quoted. For example, a"b becomes "a""b" with the inner quote
// doubled.
std::string QuotedIdentifier(const std::string& name, int dialect) {
    if (dialect == 1) {
        if (!PlainIdentifier(name)) throw ClientError(msg::NameNeedsQuotes(name));
        return name;
    }
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// The user-table query binds the excluded status table's name as a parameter instead of splicing
// it into the SQL.
std::vector<std::string> ListDestinationTables(Connection& connection, bool includeAll) {
    Transaction t(connection, Tpb::ReadOnly);
    Statement s(t, includeAll ? "Select RDB$RELATION_NAME from RDB$RELATIONS  where RDB$VIEW_BLR is NULL ORDER BY RDB$RELATION_NAME"
                              : "Select RDB$RELATION_NAME from RDB$RELATIONS  where (RDB$VIEW_BLR is NULL) and "
                                "((RDB$SYSTEM_FLAG IS NULL) or (RDB$SYSTEM_FLAG=0))   and RDB$RELATION_NAME<>:STATUS_TABLE  "
                                "ORDER BY RDB$RELATION_NAME");
    if (!includeAll) s.SetText(0, "TARNWIDGE$SC$001", TextEncoding::Utf8);
    s.Open();
    std::vector<std::string> names;
    while (s.Fetch()) {
        // Only the first column is read; rows that are NULL or blank after trimming are skipped.
        std::string name = RightTrimmed(s.Row().at(0).text);
        if (!s.Row().at(0).null && !name.empty()) names.push_back(std::move(name));
    }
    s.Close();
    t.Commit();
    // The names are sorted again after the server's ORDER BY, so the final order is the byte order
    // of the trimmed names.
    std::sort(names.begin(), names.end());
    return names;
}

std::int64_t CountRows(Connection& connection, const std::string& table) {
    Transaction t(connection, Tpb::ReadOnly);
    Statement s(t, "select count(*) from " + QuotedIdentifier(table, connection.Params().dialect));
    s.Open();
    std::int64_t count = 0;
    if (s.Fetch()) {
        const std::string& text = s.Row().at(0).text;
        // When the text does not parse, std::from_chars leaves count untouched, so the result
        // stays 0. An empty result set also gives 0.
        std::from_chars(text.data(), text.data() + text.size(), count);
    }
    s.Close();
    t.Commit();
    return count;
}

void DropTable(Connection& connection, const std::string& table) {
    // A table this attachment has read stays in use until it attaches anew.
    connection.Reconnect();
    RunAndCommit(connection, "drop table " + QuotedIdentifier(table, connection.Params().dialect));
}

void EmptyTable(Connection& connection, const std::string& table) {
    RunAndCommit(connection, "delete from " + QuotedIdentifier(table, connection.Params().dialect));
}

void EmptyAllTables(Connection& connection, const std::vector<std::string>& tables,
                    const std::function<void(const std::string&, std::size_t)>& progress) {
    // progress is called before each table with its zero-based index. An exception thrown by
    // EmptyTable ends the loop, and the tables already emptied stay committed.
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (progress) progress(tables[i], i);
        EmptyTable(connection, tables[i]);
    }
}

std::vector<DestinationSequence> DestinationSequences(Connection& connection, std::string* error) {
    std::vector<DestinationSequence> list;
    try {
        Transaction t(connection, Tpb::ReadOnly);
        Statement names(t, "SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS");
        names.Open();
        std::vector<std::string> found;
        while (names.Fetch()) found.push_back(RightTrimmed(names.Row().at(0).text));
        names.Close();
        // k is the generator's one-based position among all the names found. It advances even when
        // a value query returns no row, so itemNo values can have gaps.
        int k = 0;
        for (const auto& name : found) {
            ++k;
            // Every value query runs inside the same read-only transaction that read the names.
            Statement value(t, "SELECT  GEN_ID(" + QuotedIdentifier(name, connection.Params().dialect) + ", 0) from rdb$database");
            value.Open();
            if (value.Fetch()) {
                std::int64_t v = 0;
                const std::string& text = value.Row().at(0).text;
                std::from_chars(text.data(), text.data() + text.size(), v);
                list.push_back({k, name, v});
            }
        }
        t.Commit();
    } catch (const std::exception& e) {
        // Entries already pushed are kept and returned. The error text is written only when the
        // caller passed a non-null pointer.
        if (error) *error = msg::SequencesFailed(e.what());
    }
    return list;
}

std::string AllowSystemRelationChanges(Connection& connection) {
    try {
        Transaction t(connection, Tpb::ReadOnly);
        Statement s(t, "select rdb$set_context('USER_SESSION', 'ALLOW_CHANGE_SYSTEM_RELATIONS', 1) from rdb$database");
        s.Open();
        s.Fetch();
        s.Close();
        t.Commit();
        // An empty string means success; any exception becomes the message text.
        return {};
    } catch (const std::exception& e) {
        return msg::SetContextFailed(e.what());
    }
}

}  // namespace korvandel::fb
