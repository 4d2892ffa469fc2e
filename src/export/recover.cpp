#include "recover.h"

#include <algorithm>
#include <set>

#include "common/errors.h"
#include "common/logger.h"
#include "common/text_utils.h"
#include "constraints/families.h"
#include "constraints/registry.h"
#include "metadata/schema_objects.h"
#include "destination/destination.h"
#include "export/messages.h"

namespace korvandel {

bool RecoverResult::ok() const {
    return structure.failed == 0 && keyErrors.empty() && data.ran && !data.terminated && generatorsFailed == 0;
}

namespace {

// The keys and indices script, a statement at a time: a key that can not be made is reported and the rest go on.
std::vector<std::string> RunKeysScript(DatabaseSession& session, fb::Connection& destination) {
    std::vector<std::string> errors;
    TLogger2& log = session.Ctx().log;
    for (const std::string& line : session.IndicesScript()) {
        const std::string sql = TrimControl(line);
        if (sql.empty() || sql.rfind("/*", 0) == 0 || sql.rfind("--", 0) == 0) continue;
        try {
            fb::Transaction t(destination, fb::Tpb::ReadCommittedWrite);
            fb::Statement(t, sql).Execute();
            t.Commit();
        } catch (const SilentAbort&) {
            throw;
        } catch (const std::exception& e) {
            errors.push_back(sql + ": " + e.what());
            log.ExportError(msg::KeyStatementFailed(sql, e.what()));
        }
    }
    return errors;
}

void DropRegistryGenerator(fb::Connection& destination) {
    fb::Transaction t(destination, fb::Tpb::ReadCommittedWrite);
    fb::Statement(t, std::string("DROP GENERATOR ") + kRegistryGenerator).Execute();
    t.Commit();
}

// Schema objects a statement each, in a transaction each. One that fails is tried again after the others for as
// long as a pass makes something new, since it may name an object that comes later; what is still refused
// then is reported with the destination's reason.
void RunSchemaStatements(fb::Connection& destination, const SchemaScript& script, SchemaPhase phase, TLogger2& log,
                         RecoverResult& result) {
    std::vector<const SchemaStatement*> pending;
    for (const SchemaStatement& s : script.statements) {
        if (s.phase == phase) pending.push_back(&s);
    }
    // A statement with steps goes on where it stopped: the steps it ran stay done.
    std::map<const SchemaStatement*, std::size_t> next;
    std::map<const SchemaStatement*, std::string> why, failedStep;
    bool progress = true;
    while (progress && !pending.empty()) {
        progress = false;
        std::vector<const SchemaStatement*> refused;
        for (const SchemaStatement* s : pending) {
            std::size_t& step = next[s];
            try {
                for (; step <= s->then.size(); ++step) {
                    fb::Transaction t(destination, fb::Tpb::ReadCommittedWrite);
                    fb::ExecuteImmediate(t, step == 0 ? s->sql : s->then[step - 1]);
                    t.Commit();
                    progress = true;
                }
                ++result.objectsCreated;
            } catch (const SilentAbort&) {
                throw;
            } catch (const std::exception& e) {
                why[s] = e.what();
                failedStep[s] = step == 0 ? s->sql : s->then[step - 1];
                refused.push_back(s);
            }
        }
        pending = std::move(refused);
    }
    for (const SchemaStatement* s : pending) {
        result.objectsNotCreated.push_back(s->kind + " " + s->name + ": " + why[s]);
        log.ExportError(msg::SchemaObjectRefused(s->kind, s->name, failedStep[s], why[s]));
    }
}

}  // namespace

std::vector<std::string> ConstraintsOff(DBConstrainter* registry) {
    std::vector<std::string> off;
    if (!registry) return off;
    for (const std::string& kind : ConstraintKinds()) {
        for (const TConstraintItem& item : registry->View(kind)) {
            if (item.status == kDeactivated) off.push_back(msg::ConstraintLeftOff(kind, item.name, item.relation));
        }
    }
    return off;
}

std::vector<std::string> SwitchOnStatements(DBConstrainter* registry, const SqlNames& names) {
    std::vector<std::string> statements;
    if (!registry) return statements;
    for (const std::string& kind : ConstraintKinds()) {
        for (const TConstraintItem& item : registry->View(kind)) {
            if (item.status != kDeactivated) continue;
            for (const BoundSql& sql : ActivateSql(item, names)) statements.push_back(sql.sql);
        }
    }
    return statements;
}

namespace {

std::string TableOf(DatabaseSession& session, const std::string& relation) { return SqlNames(session.NameRules()).Clean(relation); }

}  // namespace

TableRows CountDestinationRows(fb::Connection& destination, const std::map<int, std::string>& tables) {
    TableRows rows;
    for (const auto& [id, table] : tables) {
        try {
            rows[id] = fb::CountRows(destination, table);
        } catch (const SilentAbort&) {
            throw;
        } catch (const std::exception&) {
            // No such table yet: the export makes it or reports it.
        }
    }
    return rows;
}

std::map<int, std::string> TablesOfExport(DatabaseSession& session) {
    std::map<int, std::string> tables;
    for (const RelationListRow& r : session.Relations().Rows()) {
        if (!r.excludeFromExport) tables[r.relationId] = TableOf(session, r.name);
    }
    return tables;
}

LossReport ExportLossReport(DatabaseSession& session, fb::Connection& destination, const ExportAllResult& data,
                            const TableRows* before, const StructureExportResult* structure) {
    LossReport report;
    report.exported = true;
    report.terminated = data.terminated;
    for (const RelationExportResult& r : data.relations) {
        RelationLoss loss = r.loss;
        if (loss.name.empty()) loss.name = r.name, loss.relationId = r.relationId;
        loss.read = r.read;
        if (!r.setupError.empty()) loss.error = r.setupError;
        if (structure) {
            for (const StructureOutcome& o : structure->relations) {
                if (o.relationId != r.relationId) continue;
                loss.refusedColumns = o.refusedColumns;
                if (o.result != "created") loss.tableNotCreated = o.detail.empty() ? o.result : o.detail;
            }
        }
        // What the table holds now beyond what it held before, against what was added: the difference was
        // removed by a cleanup.
        if (r.setupError.empty() && r.result >= 0) {
            try {
                const std::int64_t now = fb::CountRows(destination, TableOf(session, r.table.empty() ? r.name : r.table));
                std::int64_t held = 0;
                if (before) {
                    if (const auto it = before->find(r.relationId); it != before->end()) held = it->second;
                }
                const std::int64_t kept = std::clamp<std::int64_t>(now - held, 0, r.added);
                loss.removed = r.added - kept;
                loss.rows = kept;
            } catch (const SilentAbort&) {
                throw;
            } catch (const std::exception& e) {
                session.Ctx().log.ExportError(e.what());
            }
        }
        report.relations.push_back(std::move(loss));
    }
    return report;
}

RecoverResult FillDatabase(DatabaseSession& session, fb::TdmData& dm, const FillChoices& choices, const TSubstValues* subst,
                           const AskExportOptions& ask) {
    RecoverResult result;
    Context& context = session.Ctx();
    fb::Connection* destination = dm.ExportDataBase();
    if (!destination) throw KorvandelError(msg::kRecoverNoDestination);
    const bool quote = context.options.quoteNames;
    if (choices.structure) context.options.doNotCreateDDL = false;
    // The texts and plans declare what this destination holds.
    session.SetDestinationOds(destination->OdsMajor(), destination->DatabaseDialect());
    // Written anew, the list keeps the relations the user left out.
    std::set<int> excluded;
    for (const RelationListRow& r : session.Relations().Rows()) {
        if (r.excludeFromExport) excluded.insert(r.relationId);
    }
    session.FillRelationList();
    for (RelationListRow& r : session.Relations().MutableRows()) r.excludeFromExport = excluded.count(r.relationId) > 0;
    session.FillIndicesList();

    SchemaScript schema;
    if (choices.structure) {
        // Domains, collations, exceptions and external functions first: table columns and defaults may name them.
        schema = ReadSchemaObjects(session.Model(), SqlNames(session.NameRules(), &context.log));
        for (const std::string& lost : schema.notWritten) {
            result.objectsNotCreated.push_back(lost);
            context.log.ExportWarning(msg::SchemaObjectNotRead(lost));
        }
        context.log.ExportInfo(msg::kRecoverSchemaBefore);
        RunSchemaStatements(*destination, schema, SchemaPhase::BeforeTables, context.log, result);
        context.log.ExportInfo(msg::kRecoverStructure);
        result.structure = ExportStructure(session, *destination);
        if (result.structure.terminated) {
            result.data.terminated = true;
            return result;
        }
        // Columns onto their domains while no key names them yet.
        RunSchemaStatements(*destination, schema, SchemaPhase::AfterTables, context.log, result);
        context.log.ExportInfo(msg::kRecoverKeys);
        result.keyErrors = RunKeysScript(session, *dm.ExportDataBase());
        // The registry learns of the keys just made, so that the export can switch them off and on.
        dm.ReconnectDestination();
        if (auto* constraints = dm.Constraints()) constraints->Rescan(quote);
    }

    ConstraintFamilies families(dm);
    ConstraintFamilies* withRegistry = choices.kind != 3 && families.Registry() ? &families : nullptr;
    // What the tables held before: a cleanup's removals are told from the rows that were there.
    const TableRows before = CountDestinationRows(*dm.ExportDataBase(), TablesOfExport(session));
    if (choices.rows) {
        ExportSettings settings = ExportSettings::FromOptions(context.options);
        // Fields whose names are lost are made as UNKFLD_n by the structure, and their values go there.
        if (choices.structure) settings.insertUnknownFields = true;
        DataExporter exporter(session, *dm.ExportDataBase(), settings, subst);
        result.data = ExportAllRelations(exporter, choices.kind, withRegistry, ask);
        // A database without a relation has nothing to move, and that is no failure.
        if (session.Relations().Rows().empty()) result.data.ran = true;
        if (!result.data.ran) return result;
        if (choices.removeOrphans && withRegistry && withRegistry->Registry()->CountDeactivated(kKindForeignKey) > 0) {
            // The presets stand plain indices in for the foreign keys that stay off; integrity wants the keys.
            context.log.ExportWarning(msg::kRecoverOrphans);
            withRegistry->DropTempFKIndexesAll(quote);
            withRegistry->DeleteInconsistentOfKind(kKindForeignKey, quote);
            withRegistry->ActivateKind(kKindForeignKey, quote);
        }
    } else {
        result.data.ran = true;
    }
    if (choices.generators) {
        result.generatorsFailed = UpdateDestinationGenerators(session, *dm.ExportDataBase(), quote, &result.generatorsNotSet);
    }

    if (choices.structure && !result.data.terminated) {
        // Views, routines, checks, triggers and grants once the rows are in: a trigger made before them would
        // fire on every row brought back.
        context.log.ExportInfo(msg::kRecoverSchemaAfter);
        RunSchemaStatements(*dm.ExportDataBase(), schema, SchemaPhase::AfterRows, context.log, result);
    }

    result.report = ExportLossReport(session, *dm.ExportDataBase(), result.data, &before,
                                     choices.structure ? &result.structure : nullptr);
    result.report.generatorsNotSet = result.generatorsNotSet;
    result.report.objectsCreated = result.objectsCreated;
    result.report.objectsNotCreated = result.objectsNotCreated;
    result.constraintsOff = ConstraintsOff(withRegistry ? withRegistry->Registry() : nullptr);
    result.report.constraintsOff = result.constraintsOff;
    result.report.switchOn = SwitchOnStatements(withRegistry ? withRegistry->Registry() : nullptr, SqlNames(session.NameRules(quote)));
    // The registry is the recovery's own: what it would keep for switching the rest on later, the report
    // gives as statements.
    if (choices.dropRegistry && withRegistry && !result.data.terminated) {
        try {
            if (auto* constraints = dm.Constraints()) constraints->CloseViews();
            fb::DropTable(*dm.ExportDataBase(), kStatusTable);
            DropRegistryGenerator(*dm.ExportDataBase());
        } catch (const std::exception& e) {
            context.log.ExportError(e.what());
        }
    }
    return result;
}

RecoverResult RecoverInto(DatabaseSession& session, fb::TdmData& dm, ExportPreset preset, const TSubstValues* subst) {
    FillChoices choices;
    choices.kind = preset == ExportPreset::MoreDataIntegrity ? 1 : 0;
    choices.removeOrphans = preset == ExportPreset::MoreDataIntegrity;
    choices.dropRegistry = true;
    return FillDatabase(session, dm, choices, subst);
}

}  // namespace korvandel
