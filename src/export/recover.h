#pragma once
// The whole way from a damaged file to a healthy database in one call: the structure made in a new,
// empty destination, every relation's rows moved under a preset, the keys and indices created, the
// generators set, and the rows that break a constraint kept or removed as the preset says. It ends with
// one report of everything that did not arrive.
#include <string>
#include <vector>

#include "destination/dm_data.h"
#include "export/export_options.h"
#include "export/relation_export.h"
#include "export/structure_export.h"
#include "extract/loss_report.h"
#include "metadata/database_session.h"

namespace korvandel {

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

// dm must be connected to a database made for this recovery, its registry installed; the relation list of the
// session is filled again for it. preset is "More restored data" or "More data integrity".
RecoverResult RecoverInto(DatabaseSession& session, fb::TdmData& dm, ExportPreset preset, const TSubstValues* subst = nullptr);

}  // namespace korvandel
