/*
 * Creates the source relations' tables in the destination, one DDL statement per relation, each in
 * its own transaction. ExportStructure walks the session's sorted relation list, narrowed to the
 * given ids when any are given, and passes each relation's DDL text to ExecuteRelationDDL in
 * silent mode. When the destination refuses a whole statement, it tries again by building the
 * table column by column from the session's column plan. Each relation is recorded as created,
 * skipped or failed, while a wait window shows progress and the user may stop between relations.
 */
#include "structure_export.h"

#include <algorithm>

#include "common/errors.h"
#include "common/logger.h"
#include "common/messages.h"
#include "common/text_utils.h"
#include "common/ui_services.h"
#include "export/messages.h"
#include "export/table_creation.h"
#include "metadata/ddl.h"
#include "metadata/messages.h"

namespace korvandel {

DdlRunResult ExecuteRelationDDL(fb::Connection& destination, Context& context, const RelationListRow& row,
                                const std::string& ddl, bool silent) {
    UiServices& ui = context.ui;
    // A relation without fields gets no table, and this is checked before any question is asked.
    if (row.fieldsCount == 0) return DdlRunResult::NoFields;
    // A view's or a system table's fixed comment is no statement: the engine would only call it empty.
    if (!ContainsIgnoringCase(ddl, "create table")) return DdlRunResult::NoTable;
    // Silent mode suppresses only this question and the final info box; the array question below
    // is still asked.
    if (!silent && !ui.Question(msg::kAskExecuteScript, msg::kAppTitle)) return DdlRunResult::Declined;
    if (ContainsIgnoringCase(ddl, msg::kArrayPlaceholder) && !ui.Question(msg::kAskArrayContinue, msg::kAppTitle)) {
        return DdlRunResult::Declined;
    }
    fb::Transaction transaction(destination, fb::Tpb::ServerDefault);
    try {
        fb::Statement statement(transaction, ddl);
        statement.Execute();
        transaction.Commit();
    } catch (const std::exception& e) {
        // The error and the whole script are logged, the open transaction is rolled back, and the
        // exception is rethrown so that ExportStructure can try the column-by-column fallback.
        context.log.ExportError(msg::DdlScriptFailed(row.relationId, e.what(), ddl));
        if (transaction.Active()) transaction.Rollback();
        throw;
    }
    if (!silent) ui.InfoBox(msg::kDone, msg::kAppTitle);
    return DdlRunResult::Executed;
}

StructureExportResult ExportStructure(DatabaseSession& session, fb::Connection& destination, const std::vector<int>* only) {
    Context& context = session.Ctx();
    UiServices& ui = context.ui;
    TLogger2& log = context.log;
    StructureExportResult result;
    std::vector<const RelationListRow*> rows;
    for (const RelationListRow* row : session.Relations().Sorted()) {
        // A null only keeps every relation; otherwise only the rows whose id it lists are kept,
        // still in sorted order.
        if (!only || std::find(only->begin(), only->end(), row->relationId) != only->end()) rows.push_back(row);
    }
    result.total = static_cast<int>(rows.size());
    ui.ShowWait(msg::kExportStructureTitle, false, true);
    // Counts the relation as skipped, keeps its reason in the result and logs it as a warning.
    const auto skip = [&](const RelationListRow& row, const char* why) {
        ++result.skipped;
        result.relations.push_back({row.relationId, row.name, "skipped", why, {}});
        log.ExportWarning(msg::StructureSkipped(row.relationId, row.name, why));
    };
    try {
        for (const RelationListRow* row : rows) {
            ui.Pump();
            // Checked before each relation, so a stop request never interrupts a statement already
            // running.
            if (ui.TerminateRequested()) {
                result.terminated = true;
                log.ExportWarning(msg::kStructureTerminated);
                break;
            }
            if (row->excludeFromExport) {
                log.ExportWarning(msg::RelationExcluded(row->relationId));
                skip(*row, msg::kSkipExcluded);
                continue;
            }
            try {
                switch (ExecuteRelationDDL(destination, context, *row, session.DdlText(row->relationId), true)) {
                    case DdlRunResult::Executed:
                        ++result.created;
                        result.relations.push_back({row->relationId, row->name, "created", "", {}});
                        break;
                    case DdlRunResult::NoFields: skip(*row, msg::kSkipNoFields); break;
                    case DdlRunResult::NoTable: skip(*row, msg::kSkipNoTable); break;
                    case DdlRunResult::Declined: skip(*row, msg::kSkipDeclined); break;
                }
            } catch (const SilentAbort&) {
                // SilentAbort is let through so that it ends the whole run instead of being
                // handled as a refused statement.
                throw;
            } catch (const std::exception& e) {
                // The statement as a whole was refused: the table is made of every column the destination takes.
                TableCreation made;
                // Without a column plan no fallback is tried, and made keeps its default values.
                if (const std::optional<ColumnPlan> plan = session.Plan(row->relationId)) {
                    const SqlNames names(session.NameRules(), &log);
                    std::vector<std::pair<std::string, std::string>> columns;
                    for (const PlannedColumn& c : plan->columns) columns.emplace_back(c.name, ColumnDefinition(c, names));
                    made = CreateTableByColumns(destination, context, names.Write(row->name), columns, e.what());
                }
                if (made.created) {
                    ++result.created;
                    // A table made by the fallback still counts as created, but it keeps the
                    // refusal text and the columns the destination would not take.
                    result.relations.push_back({row->relationId, row->name, "created", e.what(), made.refusedColumns});
                } else {
                    ++result.failed;
                    result.relations.push_back({row->relationId, row->name, "failed", e.what(), made.refusedColumns});
                    log.ExportError(msg::StructureRelationFailed(row->name, row->relationId, e.what()));
                }
            }
            // The progress bar counts every relation already dealt with, whatever its outcome,
            // against the total.
            ui.SetProgress(result.created + result.skipped + result.failed, 0, result.total);
        }
    } catch (...) {
        // Any escaping exception, SilentAbort included, first closes the wait window and resets
        // the progress bar.
        ui.CloseWait();
        ui.ResetProgress();
        throw;
    }
    ui.CloseWait();
    ui.ResetProgress();
    // The count warning is written only when at least one relation was skipped or failed.
    if (result.skipped + result.failed > 0) log.ExportWarning(msg::StructureSkippedCount(result.skipped, result.failed));
    ui.InfoBox(msg::StructureExportDone(result.created, result.total), msg::kAppTitle);
    return result;
}

}  // namespace korvandel
