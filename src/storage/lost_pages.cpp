#include "lost_pages.h"

#include <set>

#include "storage/lowest_db_structure.h"
#include "storage/page_kinds.h"
#include "storage/structural_pages.h"

namespace korvandel {

std::vector<std::uint32_t> LostDataPages(TLowestDBStructure& image, int relationId) {
    const TMemTable& census = image.Census();
    std::set<std::uint32_t> lost;
    for (const std::uint32_t p : image.PointerPages()) {
        if (p >= census.Count() || census.At(p).owner != relationId) continue;
        const TDataPointerPage pointers(image, p);
        for (const std::uint32_t page : pointers.dataPages) {
            if (page == 0) continue;  // a slot the engine freed
            if (page >= census.Count()) {
                lost.insert(page);
                continue;
            }
            const CensusEntry& entry = census.At(page);
            if (entry.type != kPageData || entry.owner != relationId) lost.insert(page);
        }
    }
    return {lost.begin(), lost.end()};
}

}  // namespace korvandel
