/*
 * Builds the constraint-handling flag set for an export from a preset, then switches destination
 * constraint families off before the rows are loaded and back on afterwards. ApplyPreset fills the
 * flags, DeactivateBeforeExport walks a fixed list of kinds, and ReactivateAfterExport restores
 * them in its own order. Where allowed, it deletes rows that block activation and tries again.
 * Both passes must get the same flags, since a kind is re-activated only if its disable flag was
 * set.
 */
#include "export_options.h"

#include "common/context.h"
#include "common/logger.h"
#include "constraints/families.h"
#include "export/messages.h"

namespace korvandel {

using F = ExportConstraintOptions::Flag;

// NotManage keeps just the two substitution flags, and every other flag stays at its default.
ExportConstraintOptions ApplyPreset(ExportPreset preset, bool substitute, bool onlyNotNull) {
    ExportConstraintOptions o;
    o[F::kSubstituteDefaults] = substitute;
    o[F::kSubstOnlyNotNull] = onlyNotNull;
    if (preset == ExportPreset::NotManage) return o;
    const bool integrity = preset == ExportPreset::MoreDataIntegrity;
    // NOT NULL and domains stay on when defaults are to stand in for NULLs under active NOT NULL only.
    const bool a = !(substitute && onlyNotNull);
    for (F f : {F::kDisableDomains, F::kDisableNotNull}) o[f] = a;
    for (F f : {F::kActivateDomains, F::kActivateNotNull, F::kDisableTriggers, F::kActivateTriggers, F::kDisableChecks,
                F::kActivateChecks, F::kDisableFKs, F::kActivateFKs, F::kIndicesInsteadOfFK, F::kDisableIndices,
                F::kActivateIndices}) {
        o[f] = true;
    }
    // These deletion flags are set only by MoreDataIntegrity.
    for (F f : {F::kDeleteDomainsII, F::kDeleteNulls, F::kDeleteChecks, F::kDeleteIndexUniqueII}) o[f] = integrity;
    // Unique constraints are left to the manual choice.
    return o;
}

// Kind 1 maps to MoreDataIntegrity and kind 3 to NotManage; any other kind, including 2, maps to
// MoreRestoredData.
ExportPreset PresetOfKind(int kind) {
    if (kind == 1) return ExportPreset::MoreDataIntegrity;
    if (kind == 3) return ExportPreset::NotManage;
    return ExportPreset::MoreRestoredData;
}

void DeactivateBeforeExport(const ExportConstraintOptions& o, ConstraintFamilies& families, Context& context) {
    const bool quote = context.options.quoteNames;
    const struct {
        F flag;
        const char* message;
        const char* kind;
    } steps[] = {{F::kDisableTriggers, msg::kDeactivateTriggers, kKindTrigger},
                 {F::kDisableDomains, msg::kDeactivateDomains, kKindDomain},
                 {F::kDisableNotNull, msg::kDeactivateNotNull, kKindNotNull},
                 {F::kDisableChecks, msg::kDeactivateChecks, kKindCheck},
                 {F::kDisableUniques, msg::kDeactivateUniques, kKindUnique},
                 {F::kDisableFKs, msg::kDeactivateFKs, kKindForeignKey},
                 {F::kDisableIndices, msg::kDeactivateIndices, kKindIndex}};
    // Kinds are switched off in the table's order, from triggers to indices, and only where their
    // disable flag is set.
    for (const auto& step : steps) {
        if (!o[step.flag]) continue;
        context.log.ExportInfo(step.message);
        families.DeactivateKind(step.kind, quote);
    }
}

void ReactivateAfterExport(const ExportConstraintOptions& o, ConstraintFamilies& families, Context& context) {
    TLogger2& log = context.log;
    const bool quote = context.options.quoteNames;
    // Indices and uniques: a failed activation decides the deletion, and a second attempt follows it.
    const auto retried = [&](F off, F on, F remove, const char* message, const char* kind, const char* deleting,
                             const char* failed) {
        if (!o[off] || !o[on]) return;
        log.ExportInfo(message);
        // Here a non-zero activation result ends the step. Zero, with deletion allowed, leads to
        // removing the inconsistent rows and a second activation, and zero again logs the failure
        // text.
        if (families.ActivateKind(kind, quote) != 0 || !o[remove]) return;
        log.ExportWarning(deleting);
        families.DeleteInconsistentOfKind(kind, quote);
        if (families.ActivateKind(kind, quote) == 0) log.ExportError(failed);
    };
    // NOT NULL, checks and domains: the recount after the activation decides the deletion. The activation
    // refuses while rows break the object, so it is tried again once they are gone.
    const auto counted = [&](F off, F on, F remove, const char* message, const char* kind, const char* deleting) {
        if (!o[off] || !o[on]) return;
        log.ExportInfo(message);
        // A positive result with deletion allowed leads to deleting and activating once more. That
        // second result is not checked.
        if (families.ActivateKind(kind, quote) > 0 && o[remove]) {
            log.ExportWarning(deleting);
            families.DeleteInconsistentOfKind(kind, quote);
            families.ActivateKind(kind, quote);
        }
    };
    // Indices and uniques come back before NOT NULL and checks, foreign keys after them, then
    // domains, and triggers last. Triggers therefore stay off during every deletion made above.
    retried(F::kDisableIndices, F::kActivateIndices, F::kDeleteIndexUniqueII, msg::kActivateIndices, kKindIndex,
            msg::kDeleteUniqueIndexRows, msg::kCantReactivateIndices);
    retried(F::kDisableUniques, F::kActivateUniques, F::kDeleteUnique, msg::kActivateUniques, kKindUnique,
            msg::kDeleteUniqueRows, msg::kCantReactivateUniques);
    counted(F::kDisableNotNull, F::kActivateNotNull, F::kDeleteNulls, msg::kActivateNotNull, kKindNotNull,
            msg::kDeleteNotNullRows);
    counted(F::kDisableChecks, F::kActivateChecks, F::kDeleteChecks, msg::kActivateChecks, kKindCheck, msg::kDeleteCheckRows);
    if (o[F::kDisableFKs] && o[F::kActivateFKs]) {
        log.ExportInfo(msg::kActivateFKs);
        // Temporary indexes are created only when foreign-key activation returns zero and
        // kIndicesInsteadOfFK is set.
        if (families.ActivateKind(kKindForeignKey, quote) == 0 && o[F::kIndicesInsteadOfFK]) families.CreateTempFKIndexesAll(quote);
    }
    counted(F::kDisableDomains, F::kActivateDomains, F::kDeleteDomainsII, msg::kActivateDomains, kKindDomain,
            msg::kDeleteDomainRows);
    if (o[F::kDisableTriggers] && o[F::kActivateTriggers]) {
        log.ExportInfo(msg::kActivateTriggers);
        families.ActivateKind(kKindTrigger, quote);
    }
}

}  // namespace korvandel
