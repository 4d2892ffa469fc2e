#pragma once
// What a pass that moves rows brought out of each relation and what it could not: the answer to "what
// did I lose?" without reading the log. The dump fills it today; the command line prints it as a table
// and writes it as JSON.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvandel {

struct RelationLoss {
    int relationId = 0;
    std::string name;
    std::int64_t rows = 0;          // whole current rows written
    std::int64_t read = 0;          // an export's records read from the damaged file
    std::int64_t oldVersions = 0;   // whole old versions written, when asked for
    std::int64_t deletedRows = 0;   // whole deleted rows written, when asked for
    std::int64_t damagedRows = 0;   // rows written apart because they are not whole
    std::map<std::string, std::int64_t> notDecodable;  // records not written, by why
    std::int64_t unreadablePages = 0;  // data pages named by the pointer pages that can not be read
    std::int64_t unreadableBlobs = 0;  // blobs of whole records that can not be read
    bool formatRebuilt = false;        // the current format was rebuilt from the relation's fields
    std::string error;                 // why the relation was not read at all
    // An export's own losses: records the destination refused, by its reason, and rows removed afterwards
    // because they broke a constraint.
    std::map<std::string, std::int64_t> refused;
    std::int64_t removed = 0;
    // What became of the relation's table: why it was not created (empty when it was), the columns the
    // destination refused with its reasons, the columns declared otherwise than the source did ("NAME:
    // why"), and the table the rows that are not whole went to.
    std::string tableNotCreated;
    std::map<std::string, std::string> refusedColumns;
    std::vector<std::string> converted;
    std::string sideTable;
    // Dates the user's "Correct wrong timestamps" moved into its range on their way.
    std::int64_t correctedValues = 0;

    std::int64_t Refused() const;

    std::int64_t NotDecodable() const;
    // Nothing is known to be lost.
    bool Whole() const;
};

struct LossReport {
    std::vector<RelationLoss> relations;
    bool terminated = false;
    // Written by an export into a database: rows counts what arrived, and the export's losses are shown.
    bool exported = false;
    std::vector<std::string> constraintsOff;  // objects left switched off in the destination
    std::vector<std::string> switchOn;        // the statements that switch them back on
    std::vector<std::string> generatorsNotSet;  // "NAME: why"
    // Schema objects beside the tables (views, procedures, triggers, ...): made, and not made with why
    // ("KIND NAME: why").
    std::int64_t objectsCreated = 0;
    std::vector<std::string> objectsNotCreated;

    // Every count summed over the relations.
    RelationLoss Total() const;
};

nlohmann::ordered_json LossReportJson(const LossReport& report);
// One line per relation and a total; relations with nothing lost are listed too, so that every relation
// read is accounted for.
std::string LossReportTable(const LossReport& report);
// Writes the JSON under a temporary name and renames it when complete; throws KorvandelError.
void WriteLossReport(const LossReport& report, const std::string& path);

}  // namespace korvandel
