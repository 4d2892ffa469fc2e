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
    std::vector<std::string> generatorsNotSet;  // "NAME: why"
    // Schema objects beside the tables: statements the destination ran, and objects not made ("KIND NAME: why").
    std::int64_t objectsCreated = 0;
    std::vector<std::string> objectsNotCreated;
    // Per relation: what reading lost, and what the destination refused or the cleanup removed.
    LossReport report;
    // The objects left switched off, "KIND NAME on RELATION" each.
    std::vector<std::string> constraintsOff;
    bool ok() const;
};

// The objects a registry holds switched off, "KIND NAME on RELATION" each; none without a registry.
std::vector<std::string> ConstraintsOff(DBConstrainter* registry);
// The statements that switch them back on, in the same order.
std::vector<std::string> SwitchOnStatements(DBConstrainter* registry, const SqlNames& names);

// The rows the destination tables hold now (tables by relation id, by their own names), by relation id; a
// table that can not be counted is left out (it counts as empty).
using TableRows = std::map<int, std::int64_t>;
TableRows CountDestinationRows(fb::Connection& destination, const std::map<int, std::string>& tables);
// The table of each relation of the list an export of all relations fills: its name, cut as the names are.
std::map<int, std::string> TablesOfExport(DatabaseSession& session);

// What an export of relations brought into destination and what it did not, per relation: what reading lost,
// what the destination refused, and what a cleanup removed (the rows the tables hold now against what they
// held before, given by before; empty tables when it is null).
// structure, when given, adds what became of each relation's table: not created, or columns refused.
LossReport ExportLossReport(DatabaseSession& session, fb::Connection& destination, const ExportAllResult& data,
                            const TableRows* before = nullptr, const StructureExportResult* structure = nullptr);

// What a filling of the destination does; every front end that fills a database (recover, export, the
// window's wizard and "Extract All tables") goes through FillDatabase and differs only here.
struct FillChoices {
    bool structure = true;      // the relations' tables, then the keys and indices script
    bool rows = true;           // every relation's rows
    int kind = 0;               // the constraint handling around the rows: 0 more restored data, 1 more data
                                // integrity, 2 asked (ask), 3 none
    bool generators = true;     // the source's generator values
    bool removeOrphans = false; // rows whose foreign keys point nowhere removed, so that the keys come back on
    // The constraint registry's table and generator dropped at the end, the statements for what is left
    // switched off in the report: a front end that keeps the destination connected keeps its registry.
    bool dropRegistry = false;
};

// Fills the destination dm is connected to; the relation list of the session is filled again for it.
// Nothing is done past the structure when ask is asked and cancels (data.ran stays false).
RecoverResult FillDatabase(DatabaseSession& session, fb::TdmData& dm, const FillChoices& choices,
                           const TSubstValues* subst = nullptr, const AskExportOptions& ask = {});

// dm must be connected to a database made for this recovery, its registry installed. preset is "More
// restored data" or "More data integrity".
RecoverResult RecoverInto(DatabaseSession& session, fb::TdmData& dm, ExportPreset preset, const TSubstValues* subst = nullptr);

}  // namespace korvandel
