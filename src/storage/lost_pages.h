#pragma once
// Data pages a relation had that can no longer be read as its data pages.
#include <cstdint>
#include <vector>

namespace korvandel {

class TLowestDBStructure;

// The pages the relation's pointer pages name that the census does not hold as data pages of that
// relation (zeroed, overwritten, torn or beyond the file), in page order, each once. Pointer pages that
// are lost themselves name nothing, so this is what can be known, not all that was lost.
std::vector<std::uint32_t> LostDataPages(TLowestDBStructure& image, int relationId);

// A page some relation's pointer page names as its data page while the census does not hold it as one.
struct LostPage {
    std::uint32_t page = 0;
    int relationId = -1;
    bool operator<(const LostPage& o) const { return page != o.page ? page < o.page : relationId < o.relationId; }
    bool operator==(const LostPage& o) const = default;
};
// The same for every relation at once, in one pass over the pointer pages: by page, then relation.
std::vector<LostPage> AllLostDataPages(TLowestDBStructure& image);

}  // namespace korvandel
