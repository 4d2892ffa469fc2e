#pragma once
// What the destination browser does with a healthy database: its tables, row counts, dropping and
// emptying tables, its sequences and their values. Names read from anywhere reach SQL only as quoted
// identifiers; compared values are bound parameters.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "destination/fb_client.h"

namespace korvandel::fb {

// The name as an identifier of the dialect: in dialect 3 between double quotes with inner quotes
// doubled; in dialect 1, which has no quoted names, bare when it is a plain upper-case identifier and
// refused (ClientError) otherwise.
std::string QuotedIdentifier(const std::string& name, int dialect);

// The user tables, or every table with includeAll, sorted by name.
std::vector<std::string> ListDestinationTables(Connection& connection, bool includeAll);
std::int64_t CountRows(Connection& connection, const std::string& table);
// Attaches anew first, so that nothing this attachment read keeps the table in use.
void DropTable(Connection& connection, const std::string& table);
void EmptyTable(Connection& connection, const std::string& table);
// Empties the tables in order, each in its own transaction; stops at the first that fails (thrown).
// progress gets the table about to be emptied and its place.
void EmptyAllTables(Connection& connection, const std::vector<std::string>& tables,
                    const std::function<void(const std::string&, std::size_t)>& progress = {});

struct DestinationSequence {
    int itemNo = 0;
    std::string name;
    std::int64_t value = 0;
};
// Every generator with its current value; an error ends the list with the rows read so far and sets error.
std::vector<DestinationSequence> DestinationSequences(Connection& connection, std::string* error = nullptr);

// Lets this attachment change system relations (Firebird 3 and later); the error text when it can not.
std::string AllowSystemRelationChanges(Connection& connection);

}  // namespace korvandel::fb
