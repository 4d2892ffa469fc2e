// Every relation of the list into the destination, wrapped in the constraint handling the user chose, and
// the source's generator values written after the rows.
#include <cmath>

#include "common/errors.h"
#include "common/logger.h"
#include "constraints/families.h"
#include "export/messages.h"
#include "export/relation_export.h"
#include "metadata/sql_names.h"

namespace korvandel {

// Returns with ran false and nothing touched when the session is closed, when the list is empty,
// or, for kind 2, when there is no ask callback or the user cancels.
ExportAllResult ExportAllRelations(DataExporter& exporter, int kind, ConstraintFamilies* families,
                                   const AskExportOptions& ask) {
    ExportAllResult result;
    DatabaseSession& session = exporter.Session();
    Context& context = session.Ctx();
    TLogger2& log = context.log;
    UiServices& ui = context.ui;
    if (!session.IsOpen() || session.Relations().Rows().empty()) return result;

    const Options& o = context.options;
    ExportConstraintOptions options =
        ApplyPreset(PresetOfKind(kind), o.substituteDefaultValuesForNullFields, o.substOnlyNotNullDefaults);
    // Kind 2 lets the user edit the preset, and the chosen substitution flags are stored back into
    // the options and the exporter. kSubstOnlyNotNull is stored only together with
    // kSubstituteDefaults.
    if (kind == 2) {
        if (!ask) return result;
        const std::optional<ExportConstraintOptions> chosen = ask(options);
        if (!chosen) return result;
        options = *chosen;
        context.options.substituteDefaultValuesForNullFields = options[ExportConstraintOptions::kSubstituteDefaults];
        context.options.substOnlyNotNullDefaults =
            options[ExportConstraintOptions::kSubstituteDefaults] && options[ExportConstraintOptions::kSubstOnlyNotNull];
        exporter.SetSubstitution(context.options.substituteDefaultValuesForNullFields, context.options.substOnlyNotNullDefaults);
    }
    result.ran = true;
    // Deactivation happens after the ask step, so a cancelled dialog leaves the constraints
    // untouched.
    if (families) DeactivateBeforeExport(options, *families, context);

    ui.SetStatusText(msg::kExtractingAll);
    ui.ShowWait(msg::kExtractingData, true, true);
    std::vector<RelationListRow> rows;
    // The sorted rows are copied so that the loop works on a fixed list of its own.
    for (const RelationListRow* row : session.Relations().Sorted()) rows.push_back(*row);
    const auto total = static_cast<double>(rows.size());
    try {
        for (const RelationListRow& row : rows) {
            // Skipped relations are neither counted as processed nor added to result.relations, so
            // they do not advance the progress.
            if (row.name == msg::kInternalTableName) {
                log.ExportWarning(msg::InternalTableSkipped(row.name));
                continue;
            }
            if (row.excludeFromExport) {
                log.ExportWarning(msg::RelationExcludedFromExport(row.relationId, row.name));
                continue;
            }
            RelationExportResult r;
            try {
                ui.SetWaitTitle(msg::ExtractingRelation(row.name));
                // Only a positive return counts as exported; zero still counts as processed.
                if (exporter.ExportRelation(row, row.name, 1, &r) > 0) {
                    ++result.exported;
                    log.ExportInfo(msg::Extracted(row.name));
                }
            } catch (const SilentAbort&) {
                throw;
            } catch (const std::exception& e) {
                log.ExportError(e.what());
                r.relationId = row.relationId;
                r.name = row.name;
                r.setupError = e.what();
            }
            result.relations.push_back(r);
            ++result.processed;
            // With 3 of 8 relations done, 3/8*100 = 37.5 rounds to 38.
            ui.SetWaitProgress(static_cast<int>(std::nearbyint(result.processed / total * 100)));
            ui.Pump();
            if (ui.TerminateRequested()) {
                result.terminated = true;
                break;
            }
        }
    } catch (...) {
        ui.CloseWait();
        if (families) ReactivateAfterExport(options, *families, context);
        throw;
    }
    ui.CloseWait();
    if (families) ReactivateAfterExport(options, *families, context);
    // A terminated run reports only the termination, without the counts.
    if (!result.terminated) {
        log.ExportInfo(msg::ExportedTables(result.exported));
        if (result.processed != result.exported) log.Warning(msg::TablesProcessed(result.processed));
        ui.SetStatusText(msg::TablesProcessed(result.processed));
    } else {
        ui.SetStatusText(msg::kTerminatedByUser);
    }
    return result;
}

// Returns how many generators failed; each failure is logged and, when notSet is given, listed as
// "name: error".
int UpdateDestinationGenerators(DatabaseSession& session, fb::Connection& destination, bool quoteNames,
                                std::vector<std::string>* notSet) {
    TLogger2& log = session.Ctx().log;
    const SqlNames names(session.NameRules(quoteNames));
    int failed = 0;
    for (const GeneratorListRow* g : session.Generators().Sorted()) {
        // The written form may be quoted, while the lookup below binds the raw name.
        const std::string written = names.Write(g->name);
        try {
            // A name that garbage has changed is not made in the destination under another name.
            if (g->name.empty() || names.Clean(g->name) != g->name) throw KorvandelError(msg::kGeneratorNameInvalid);
            fb::Transaction t(destination, fb::Tpb::ReadCommittedWrite);
            bool exists = false;
            {
                fb::Statement find(t, msg::kFindGeneratorSql);
                for (const int i : find.ParameterIndexes("NAME")) find.SetText(i, g->name, TextEncoding::Utf8);
                find.Open();
                exists = find.Fetch();
                find.Close();
            }
            // CREATE is committed and the transaction restarted before SET, so the new generator
            // exists when its value is set.
            if (!exists) {
                fb::Statement(t, "CREATE GENERATOR " + written + ";").Execute();
                t.Commit();
                t.Start();
            }
            // The source value is written as a plain decimal in the SET statement.
            fb::Statement(t, "SET GENERATOR " + written + " TO " + std::to_string(g->value) + ";").Execute();
            t.Commit();
        } catch (const SilentAbort&) {
            throw;
        } catch (const std::exception& e) {
            ++failed;
            log.ExportError(msg::GeneratorFailed(written, g->value, e.what()));
            if (notSet) notSet->push_back(g->name + ": " + e.what());
        }
    }
    return failed;
}

}  // namespace korvandel
