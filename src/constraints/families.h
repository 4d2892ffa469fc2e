#pragma once
// What the destination's constraint tabs and the export run on the registry: one manager operation, then a
// fresh attachment so that every view reads the registry again. The rules of which rows an "all" operation
// takes, and what follows it, live here once.
#include <cstdint>
#include <string>

#include "constraints/registry.h"
#include "destination/dm_data.h"

namespace korvandel {

class ConstraintFamilies {
public:
    explicit ConstraintFamilies(fb::TdmData& data) : data_(data) {}

    // The registry of the connected destination; null when none is connected or it has none.
    DBConstrainter* Registry();

    int DeactivateOne(const std::string& kind, bool quote, const std::string& name);
    bool ActivateOne(const std::string& kind, bool quote, const std::string& name);
    std::int64_t DeleteInconsistentOne(const std::string& kind, bool quote, const std::string& name);
    std::int64_t CountInconsistentOne(const std::string& kind, bool quote, const std::string& name);
    void CreateTempFKIndexOne(bool quote, const std::string& name);
    void DropTempFKIndexOne(bool quote, const std::string& name);
    std::int64_t DeleteInconsistentOfKind(const std::string& kind, bool quote);
    std::int64_t CountInconsistentOfKind(const std::string& kind, bool quote);
    void DeactivateKind(const std::string& kind, bool quote);
    // For NOT NULL, CHECK and DOMAIN the rows that still break the kind, counted after; otherwise 1 when every
    // activation succeeded and 0 when one failed.
    std::int64_t ActivateKind(const std::string& kind, bool quote);
    void CreateTempFKIndexesAll(bool quote);
    void DropTempFKIndexesAll(bool quote);
    void RescanKind(const std::string& kind);

    // Whether the "all" operations of the kind take only the objects the program switched off.
    static bool CountsOnlyDeactivated(const std::string& kind);
    static bool DeletesOnlyDeactivated(const std::string& kind);

private:
    void Reconnect() { data_.ReconnectDestination(); }
    fb::TdmData& data_;
};

}  // namespace korvandel
