#pragma once
// Making a table in the destination so that one column never costs the table: where the destination
// refuses the CREATE TABLE as one statement, the table is made from the first column it accepts and every
// other column is added on its own, each refusal kept with the destination's reason.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/context.h"
#include "destination/fb_client.h"

namespace korvandel {

struct TableCreation {
    bool created = false;                              // the table exists now, with at least one column
    std::map<std::string, std::string> refusedColumns;  // column -> why the destination refused it
};

// columns: each column's name and its definition as CREATE TABLE writes it ("NAME TYPE"); refusal: why
// the whole statement was refused, for the log. Every statement runs and commits on its own.
TableCreation CreateTableByColumns(fb::Connection& destination, Context& context, const std::string& writtenTable,
                                   const std::vector<std::pair<std::string, std::string>>& columns,
                                   const std::string& refusal);

// Runs one statement in a transaction of its own; the destination's reason when it refuses it, else empty.
std::string RunOwnTransaction(fb::Connection& destination, const std::string& sql);

}  // namespace korvandel
