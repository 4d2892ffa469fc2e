#pragma once
// The whole way from a damaged file to a healthy database in one call: the structure made in a new,
// empty destination, every relation's rows moved under a preset, the keys and indices created, the
// generators set, and the rows that break a constraint kept or removed as the preset says. It ends with
// one report of everything that did not arrive.
#include <map>
#include <string>
#include <vector>

#include "destination/dm_data.h"
#include "export/export_options.h"
#include "export/relation_export.h"
#include "export/structure_export.h"
#include "extract/loss_report.h"
#include "metadata/database_session.h"

namespace korvandel {

class DBConstrainter;

struct RecoverResult {
    StructureExportResult structure;
    std::vector<std::string> keyErrors;  // statements of the keys and indices script that failed, with why
    ExportAllResult data;
    int generatorsFailed = 0;
    // Per relation: what reading lost, and what the destination refused or the cleanup removed.
    LossReport report;
    // The objects left switched off, "KIND NAME on RELATION" each.
    std::vector<std::string> constraintsOff;
    bool ok() const;
};

// The objects a registry holds switched off, "KIND NAME on RELATION" each; none without a registry.
std::vector<std::string> ConstraintsOff(DBConstrainter* registry);

// The rows the destination tables hold now (tables by relation id, by their own names), by relation id; a
// table that can not be counted is left out (it counts as empty).
using TableRows = std::map<int, std::int64_t>;
TableRows CountDestinationRows(fb::Connection& destination, const std::map<int, std::string>& tables);
// The table of each relation of the list an export of all relations fills: its name, cut as the names are.
std::map<int, std::string> TablesOfExport(DatabaseSession& session);

// What an export of relations brought into destination and what it did not, per relation: what reading lost,
// what the destination refused, and what a cleanup removed (the rows the tables hold now against what they
// held before, given by before; empty tables when it is null).
LossReport ExportLossReport(DatabaseSession& session, fb::Connection& destination, const ExportAllResult& data,
                            const TableRows* before = nullptr);

// dm must be connected to a database made for this recovery, its registry installed; the relation list of the
// session is filled again for it. preset is "More restored data" or "More data integrity".
RecoverResult RecoverInto(DatabaseSession& session, fb::TdmData& dm, ExportPreset preset, const TSubstValues* subst = nullptr);

}  // namespace korvandel
