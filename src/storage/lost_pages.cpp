#include "lost_pages.h"

#include <set>

#include "storage/lowest_db_structure.h"
#include "storage/page_kinds.h"
#include "storage/structural_pages.h"

namespace korvandel {

namespace {

// Every page the pointer pages of one relation (or of all, relationId < 0) name that is not a data page
// of the pointer page's relation.
std::set<LostPage> Lost(TLowestDBStructure& image, int relationId) {
    const TMemTable& census = image.Census();
    std::set<LostPage> lost;
    for (const std::uint32_t p : image.PointerPages()) {
        if (p >= census.Count()) continue;
        const int owner = census.At(p).owner;
        if (owner < 0 || (relationId >= 0 && owner != relationId)) continue;
        std::vector<std::uint32_t> named;
        try {
            named = TDataPointerPage(image, p).dataPages;
        } catch (const std::exception&) {
            continue;  // a pointer page that can not be read names nothing
        }
        for (const std::uint32_t page : named) {
            if (page == 0) continue;  // a slot the engine freed
            if (page >= census.Count()) {
                lost.insert({page, owner});
                continue;
            }
            const CensusEntry& entry = census.At(page);
            if (entry.type != kPageData || entry.owner != owner) lost.insert({page, owner});
        }
    }
    return lost;
}

}  // namespace

std::vector<std::uint32_t> LostDataPages(TLowestDBStructure& image, int relationId) {
    std::vector<std::uint32_t> pages;
    for (const LostPage& l : Lost(image, relationId)) pages.push_back(l.page);
    return pages;
}

std::vector<LostPage> AllLostDataPages(TLowestDBStructure& image) {
    const std::set<LostPage> lost = Lost(image, -1);
    return {lost.begin(), lost.end()};
}

}  // namespace korvandel
