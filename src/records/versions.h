#pragma once
// Old record versions. A record flagged 0x20 keeps its back version as differences against its own
// data; those are resolved here so that every old version comes back with the values it really had.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/custom_record.h"

namespace korvandel {

struct RecordVersion {
    std::uint32_t page = 0;
    std::uint16_t slot = 0;
    std::uint16_t flags = 0;
    int formatNumber = 0;          // of the version's own header
    bool fromDifferences = false;  // rebuilt from the newer version and a difference string
    bool resolved = false;         // data holds the version's data image
    std::vector<std::uint8_t> data;
    std::string problem;           // why it could not be resolved
};

// Which record names each back version, over the data pages of one relation.
class VersionIndex {
public:
    VersionIndex(TLowestDBStructure& image, const std::vector<std::uint32_t>& dataPages);
    struct Newer {
        std::uint32_t page;
        std::uint16_t slot;
        std::uint16_t flags;
    };
    std::optional<Newer> NewerOf(std::uint32_t page, std::uint16_t slot) const;
    // True when the record at (page, slot) is stored as differences against its newer version.
    bool IsDifference(std::uint32_t page, std::uint16_t slot) const;

private:
    std::map<std::pair<std::uint32_t, std::uint16_t>, Newer> newerOf_;
};

// The versions of the record at (page, slot), newest first, following back pointers.
std::vector<RecordVersion> ReadVersionChain(TLowestDBStructure& image, std::uint32_t page, std::uint16_t slot,
                                            TAbstractRecordConstructor& factory, std::size_t maxVersions = 256);

// The data of the back version at (page, slot) as it was: rebuilt from its newer versions when it is a
// difference string. Unresolved (with the reason, also logged) when a version it depends on is lost.
RecordVersion ResolveVersion(TLowestDBStructure& image, const VersionIndex& index, std::uint32_t page,
                             std::uint16_t slot, TAbstractRecordConstructor& factory);

}  // namespace korvandel
