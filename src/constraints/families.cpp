/*
 * Runs one registry operation per call on the destination's DBConstrainter, then reattaches the
 * destination through Reconnect so that views read the registry again. Each method first takes the
 * registry from Registry(). When that is null, the methods returning a value give back -1, false
 * or 0 without reconnecting, while the void ones still reconnect. The "all" operations pass
 * CountsOnlyDeactivated or DeletesOnlyDeactivated to narrow which objects they take. Deletes for
 * NOT NULL and CHECK are followed by a recount of the whole kind, done before the reconnect.
 */
#include "families.h"

namespace korvandel {

namespace {
// The kinds whose rows an activation does not check by itself in every engine: counted after it.
bool CountedAfter(const std::string& kind) { return kind == kKindNotNull || kind == kKindCheck || kind == kKindDomain; }
}  // namespace

// dynamic_cast also gives null when the data module's constraint object is not a DBConstrainter.
DBConstrainter* ConstraintFamilies::Registry() {
    return data_.IsDestinationConnected() ? dynamic_cast<DBConstrainter*>(data_.Constraints()) : nullptr;
}

// Foreign keys, unique constraints and indexes are counted only among the objects the program
// switched off; other kinds are counted over all their objects.
bool ConstraintFamilies::CountsOnlyDeactivated(const std::string& kind) {
    return kind == kKindForeignKey || kind == kKindUnique || kind == kKindIndex;
}

// Only NOT NULL and CHECK deletes reach every object of the kind; all other kinds delete only for
// switched-off objects.
bool ConstraintFamilies::DeletesOnlyDeactivated(const std::string& kind) {
    return kind != kKindNotNull && kind != kKindCheck;
}

int ConstraintFamilies::DeactivateOne(const std::string& kind, bool quote, const std::string& name) {
    DBConstrainter* r = Registry();
    // No registry gives -1 and skips the reconnect.
    if (!r) return -1;
    const int result = r->DeactivateConstraint(quote, kind, name);
    Reconnect();
    return result;
}

bool ConstraintFamilies::ActivateOne(const std::string& kind, bool quote, const std::string& name) {
    DBConstrainter* r = Registry();
    if (!r) return false;
    const bool result = r->ActivateConstraint(quote, kind, false, name);
    Reconnect();
    return result;
}

std::int64_t ConstraintFamilies::DeleteInconsistentOne(const std::string& kind, bool quote, const std::string& name) {
    DBConstrainter* r = Registry();
    if (!r) return 0;
    const std::int64_t rows = r->DeleteInconsistentItems(quote, kind, name);
    // After a delete for one NOT NULL or CHECK object, the whole kind is counted again over all
    // its objects (false); that count is not returned.
    if (kind == kKindNotNull || kind == kKindCheck) r->CountAllInconsistentItems(quote, kind, false);
    Reconnect();
    return rows;
}

std::int64_t ConstraintFamilies::CountInconsistentOne(const std::string& kind, bool quote, const std::string& name) {
    DBConstrainter* r = Registry();
    if (!r) return -1;
    const std::int64_t count = r->CountInconsistentItems(quote, kind, name);
    Reconnect();
    return count;
}

void ConstraintFamilies::CreateTempFKIndexOne(bool quote, const std::string& name) {
    if (DBConstrainter* r = Registry()) r->CreateTempFKIndex(quote, name);
    Reconnect();
}

void ConstraintFamilies::DropTempFKIndexOne(bool quote, const std::string& name) {
    if (DBConstrainter* r = Registry()) r->DropTempFKIndex(quote, name);
    Reconnect();
}

std::int64_t ConstraintFamilies::DeleteInconsistentOfKind(const std::string& kind, bool quote) {
    DBConstrainter* r = Registry();
    if (!r) return 0;
    const std::int64_t rows = r->DeleteAllInconsistentItems(quote, kind, DeletesOnlyDeactivated(kind));
    if (kind == kKindNotNull || kind == kKindCheck) r->CountAllInconsistentItems(quote, kind, false);
    Reconnect();
    return rows;
}

std::int64_t ConstraintFamilies::CountInconsistentOfKind(const std::string& kind, bool quote) {
    DBConstrainter* r = Registry();
    if (!r) return 0;
    const std::int64_t count = r->CountAllInconsistentItems(quote, kind, CountsOnlyDeactivated(kind));
    Reconnect();
    return count;
}

void ConstraintFamilies::DeactivateKind(const std::string& kind, bool quote) {
    if (DBConstrainter* r = Registry()) r->DeactivateAllConstraints(quote, kind);
    Reconnect();
}

std::int64_t ConstraintFamilies::ActivateKind(const std::string& kind, bool quote) {
    DBConstrainter* r = Registry();
    if (!r) return 0;
    const bool ok = r->ActivateAllConstraints(quote, kind);
    // Activating CHECK returns the rows still breaking checks, say 12, while activating TRIGGER
    // returns 1 or 0 from the manager's success flag.
    const std::int64_t result = CountedAfter(kind) ? r->CountAllInconsistentItems(quote, kind, false) : (ok ? 1 : 0);
    Reconnect();
    return result;
}

void ConstraintFamilies::CreateTempFKIndexesAll(bool quote) {
    if (DBConstrainter* r = Registry()) r->CreateAllTempFKIndexes(quote);
    Reconnect();
}

void ConstraintFamilies::DropTempFKIndexesAll(bool quote) {
    if (DBConstrainter* r = Registry()) r->DropAllTempFKIndexes(quote);
    Reconnect();
}

void ConstraintFamilies::RescanKind(const std::string& kind) {
    if (DBConstrainter* r = Registry()) r->RescanKind(kind);
    Reconnect();
}

}  // namespace korvandel
