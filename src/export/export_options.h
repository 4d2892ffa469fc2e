#pragma once
// What an export does around the rows it moves: which kinds of destination objects are switched off before
// it and on again after it, which rows that keep them off are deleted, and whether defaults stand in for
// NULL fields. Three presets cover the usual wishes; the dialog can set every flag by hand.
#include <array>
#include <cstddef>

namespace korvandel {

class ConstraintFamilies;
struct Context;

struct ExportConstraintOptions {
    // The 22 flags by their index (see the enum below).
    std::array<bool, 22> flags{};
    enum Flag : std::size_t {
        kDisableDomains = 0, kActivateDomains, kDeleteDomainsII, kDisableNotNull, kDisableTriggers, kDisableChecks,
        kDisableUniques, kDisableFKs, kDisableIndices, kActivateIndices, kActivateFKs, kActivateUniques,
        kActivateChecks, kActivateNotNull, kActivateTriggers, kDeleteNulls, kDeleteChecks, kDeleteUnique,
        kIndicesInsteadOfFK, kDeleteIndexUniqueII, kSubstituteDefaults, kSubstOnlyNotNull
    };
    bool operator[](Flag f) const { return flags[f]; }
    bool& operator[](Flag f) { return flags[f]; }
};

enum class ExportPreset { MoreRestoredData, MoreDataIntegrity, NotManage };

// Every flag as the preset sets it; s and o are the two substitution choices, kept as given.
ExportConstraintOptions ApplyPreset(ExportPreset preset, bool substitute, bool onlyNotNull);

// The options kind of a whole export: 0 "More restored data", 1 "More data integrity", 3 "Not Manage"; 2 is
// the dialog's, which the front end asks for.
ExportPreset PresetOfKind(int kind);

// Switches off, in the fixed order, every kind whose flag is set (triggers, domains, NOT NULL, checks,
// uniques, foreign keys, indices).
void DeactivateBeforeExport(const ExportConstraintOptions& options, ConstraintFamilies& families, Context& context);
// Switches back on, in the fixed order, every kind switched off before and chosen to come back, deleting the
// rows that keep it off where the options say so (or standing plain indices in for foreign keys).
void ReactivateAfterExport(const ExportConstraintOptions& options, ConstraintFamilies& families, Context& context);

}  // namespace korvandel
