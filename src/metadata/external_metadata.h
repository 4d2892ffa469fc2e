#pragma once
// Metadata read back from a metadata folder written earlier (from this database when it was healthy,
// or from a sibling): it stands in for system relations that are damaged. The model keeps it in one slot
// that the readers consult; the folder reader fills it.
#include <string>

namespace korvandel {

struct ExternalMetadata {
    std::string folder;  // where it was read from
};

}  // namespace korvandel
