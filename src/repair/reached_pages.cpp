/*
 * Marks, one flag per census page, every page the database's own structure reaches: page 0, every
 * page inventory position, every page number an RDB$PAGES record gives, and every nonzero data
 * page listed by a pointer page those records name. Numbers outside the census are dropped by the
 * mark lambda. A model whose records cannot be read adds only what was marked before the error. A
 * pointer page that cannot be read, or that has another type, adds nothing.
 */
#include "reached_pages.h"

#include <set>

#include "metadata/database_model.h"
#include "metadata/system_record.h"
#include "repair/page_images.h"
#include "storage/lowest_db_structure.h"
#include "storage/ods.h"
#include "storage/page_kinds.h"
#include "storage/structural_pages.h"

namespace korvandel {

std::vector<bool> ReachedPages(TLowestDBStructure& image, TVizudizDBStructure* model) {
    const std::size_t count = image.Census().Count();
    std::vector<bool> reached(count, false);
    const auto mark = [&](std::int64_t p) {
        if (p >= 0 && static_cast<std::size_t>(p) < count) reached[static_cast<std::size_t>(p)] = true;
    };
    mark(0);
    const std::uint32_t perPip = PagesPerPip(image.PageSize(), OdsMajor(image.Ods()));
    // Stops at the first inventory position that lies past the end of the census.
    for (std::uint64_t k = 0; PipPageNumber(k, perPip) < count; ++k) mark(static_cast<std::int64_t>(PipPageNumber(k, perPip)));
    std::set<std::int64_t> pointerPages;
    if (model) {
        try {
            for (const auto& item : model->PagesRecords()) {
                const auto& rec = static_cast<const TSystemRecord&>(*item);
                const std::int64_t p = static_cast<std::uint32_t>(rec.Int("RDB$PAGE_NUMBER"));
                mark(p);
                if (static_cast<std::int16_t>(rec.Int("RDB$PAGE_TYPE")) == kPagePointer) pointerPages.insert(p);
            }
        } catch (const std::exception&) {
        }
    }
    for (const std::int64_t pp : pointerPages) {
        // Page 0 is the header and cannot be a pointer page.
        if (pp <= 0 || static_cast<std::size_t>(pp) >= count) continue;
        try {
            const TDataPointerPage page(image, static_cast<std::uint32_t>(pp));
            if (page.Type() != kPagePointer) continue;
            for (const std::uint32_t d : page.dataPages) {
                if (d != 0) mark(d);
            }
        } catch (const std::exception&) {
        }
    }
    return reached;
}

}  // namespace korvandel
