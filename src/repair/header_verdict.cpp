#include "header_verdict.h"

#include <algorithm>

#include "repair/messages.h"
#include "storage/header_page.h"
#include "storage/lowest_db_structure.h"
#include "storage/ods.h"
#include "storage/page_kinds.h"

namespace korvandel {

HeaderVerdict JudgeHeader(TLowestDBStructure& image, TVizudizDBStructure* model) {
    HeaderVerdict v;
    v.evidence = GatherTransactionEvidence(image, model);
    try {
        const THeaderPage header(image, 0, image.Ods());
        if (header.StoredType() != kPageHeader) {
            v.lost = true;
            v.lostWhy = msg::HeaderTypeLost(header.StoredType());
        } else if (header.PageSize() != image.PageSize()) {
            // A version word the program does not know is no sign of loss: it may be a newer engine's.
            v.lost = true;
            v.lostWhy = msg::HeaderPageSizeLost(header.PageSize(), image.PageSize());
        } else {
            v.headerNext = header.NextTransactionNumber();
            v.headerOldest = header.OldestInteresting();
            v.headerOldestActive = header.OldestActive();
            v.headerOldestSnapshot = header.OldestSnapshot();
        }
    } catch (const std::exception& e) {
        v.lost = true;
        v.lostWhy = e.what();
    }
    // Without an inventory to bound them, record numbers outvote a readable header only where there is none.
    const std::uint64_t shown = v.lost || v.evidence.capacity > 0 ? v.evidence.LastStarted() : 0;
    if (v.lost) {
        v.next = shown;
        return v;
    }
    v.behind = shown > v.headerNext;
    v.countersWrong = (v.evidence.capacity > 0 && v.headerNext >= v.evidence.capacity) || v.headerOldest > v.headerNext ||
                      v.headerOldestActive > v.headerNext || v.headerOldestSnapshot > v.headerNext;
    v.next = v.countersWrong && v.evidence.capacity > 0 && v.headerNext >= v.evidence.capacity ? shown : std::max(shown, v.headerNext);
    return v;
}

}  // namespace korvandel
