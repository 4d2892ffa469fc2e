#include "recover.h"

#include "common/errors.h"
#include "common/logger.h"
#include "common/text_utils.h"
#include "constraints/families.h"
#include "constraints/registry.h"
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

}  // namespace

RecoverResult RecoverInto(DatabaseSession& session, fb::TdmData& dm, ExportPreset preset, const TSubstValues* subst) {
    RecoverResult result;
    Context& context = session.Ctx();
    fb::Connection* destination = dm.ExportDataBase();
    if (!destination) throw KorvandelError(msg::kRecoverNoDestination);
    const bool quote = context.options.quoteNames;
    // Fields whose names are lost are made as UNKFLD_n by the structure, and their values go there.
    context.options.insertUnknownFields = true;
    context.options.doNotCreateDDL = false;
    session.SetDestinationOds(destination->OdsMajor());
    session.FillRelationList();
    session.FillIndicesList();

    context.log.ExportInfo(msg::kRecoverStructure);
    result.structure = ExportStructure(session, *destination);
    if (result.structure.terminated) {
        result.data.terminated = true;
        return result;
    }
    context.log.ExportInfo(msg::kRecoverKeys);
    result.keyErrors = RunKeysScript(session, *dm.ExportDataBase());
    // The registry learns of the keys just made, so that the export can switch them off and on.
    dm.ReconnectDestination();
    if (auto* constraints = dm.Constraints()) constraints->Rescan(quote);

    ConstraintFamilies families(dm);
    ConstraintFamilies* withRegistry = families.Registry() ? &families : nullptr;
    DataExporter exporter(session, *dm.ExportDataBase(), ExportSettings::FromOptions(context.options), subst);
    result.data = ExportAllRelations(exporter, preset == ExportPreset::MoreDataIntegrity ? 1 : 0, withRegistry);

    if (preset == ExportPreset::MoreDataIntegrity && withRegistry) {
        // The presets stand plain indices in for the foreign keys that stay off; integrity wants the keys.
        if (withRegistry->Registry()->CountDeactivated(kKindForeignKey) > 0) {
            context.log.ExportWarning(msg::kRecoverOrphans);
            withRegistry->DropTempFKIndexesAll(quote);
            withRegistry->DeleteInconsistentOfKind(kKindForeignKey, quote);
            withRegistry->ActivateKind(kKindForeignKey, quote);
        }
    }
    result.generatorsFailed = UpdateDestinationGenerators(session, *dm.ExportDataBase(), quote);

    result.report.exported = true;
    result.report.terminated = result.data.terminated;
    fb::Connection& healthy = *dm.ExportDataBase();
    for (const RelationExportResult& r : result.data.relations) {
        RelationLoss loss = r.loss;
        if (loss.name.empty()) loss.name = r.name, loss.relationId = r.relationId;
        if (!r.setupError.empty()) loss.error = r.setupError;
        // What is in the table now, against what was added: the difference was removed by the cleanup.
        if (r.setupError.empty() && r.result >= 0) {
            try {
                const std::int64_t now = fb::CountRows(healthy, SqlNames(session.NameRules()).Clean(r.name));
                loss.removed = std::max<std::int64_t>(0, r.added - now);
                loss.rows = now;
            } catch (const std::exception& e) {
                context.log.ExportError(e.what());
            }
        }
        result.report.relations.push_back(std::move(loss));
    }
    result.constraintsOff = ConstraintsOff(withRegistry ? withRegistry->Registry() : nullptr);
    result.report.constraintsOff = result.constraintsOff;
    // With everything back on, the registry's table has nothing left to keep; otherwise it holds what is
    // needed to switch the rest on later.
    if (result.constraintsOff.empty() && withRegistry && !result.data.terminated) {
        try {
            if (auto* constraints = dm.Constraints()) constraints->CloseViews();
            fb::DropTable(*dm.ExportDataBase(), kStatusTable);
        } catch (const std::exception& e) {
            context.log.ExportError(e.what());
        }
    }
    return result;
}

}  // namespace korvandel
