/*
 * Checks that the census of an opened image agrees with itself: the page counters, each entry's
 * position and type, the per-relation data page lists, the blob links and the list kept for each
 * page kind. CheckCensus runs the whole-census and per-entry checks first, then hands the image to
 * the helpers for the data page lists and the blob links, and then runs CheckKindList once per
 * kind list. Every check goes through Expect with a message naming the property that was broken.
 */
#include "census_checks.h"

#include <cstdint>
#include <numeric>
#include <vector>

#include "fuzz_harness.h"
#include "storage/page_kinds.h"

namespace korvandel::fuzz {

namespace {

// An entry counts as classified when value1 holds anything but the kNotClassified marker; only
// classified data pages are expected in a relation's list.
bool Classified(const CensusEntry& entry) { return entry.value1 != CensusEntry::kNotClassified; }

// Each page in the list must be a census position, and the census entry there must carry the given
// type; `what` is the message for both checks.
void CheckKindList(const TMemTable& census, const std::vector<std::uint32_t>& pages, std::uint8_t type,
                   const char* what) {
    for (const std::uint32_t page : pages) {
        Expect(page < census.Count(), what);
        Expect(census.At(page).type == type, what);
    }
}

void CheckDataPageLists(const TLowestDBStructure& image) {
    const TMemTable& census = image.Census();
    const TDatapagesLists& lists = image.DataPageLists();
    std::size_t listed = 0;
    for (std::size_t i = 0; i < lists.Count(); ++i) {
        const TRelDataPages* list = lists.ByIndex(i);
        // The lookup by relation must return the same object as the index access, so two lists for
        // one relation would fail here.
        Expect(list != nullptr && lists.FindByRelation(list->relationId) == list,
               "a data page list is found by its relation");
        for (std::size_t k = 0; k < list->pages.size(); ++k) {
            const std::uint32_t page = list->pages[k];
            Expect(page < census.Count(), "a data page list entry is a census position");
            Expect(census.At(page).type == kPageData, "a data page list entry is a data page");
            Expect(census.At(page).owner == list->relationId, "a data page list entry belongs to the list's relation");
            // A strict less-than gives both the order and the lack of repeats: {3, 5, 5} fails at
            // k = 2 and {5, 3} fails at k = 1.
            Expect(k == 0 || list->pages[k - 1] < page, "a data page list is in page order without repeats");
        }
        listed += list->pages.size();
    }
    std::size_t classified = 0;
    for (const auto& entry : census.Entries()) classified += entry.type == kPageData && Classified(entry) ? 1 : 0;
    // Together with the owner check above, equal totals mean the lists hold exactly the classified
    // data pages. Two lists of 3 and 2 pages need 5 classified data pages in the census.
    Expect(listed == classified, "every classified data page is in its relation's list");
    // Index access one past the end must return null rather than a list.
    Expect(lists.ByIndex(lists.Count()) == nullptr, "nothing past the last list");
}

void CheckBlobLinks(const TLowestDBStructure& image) {
    const TMemTable& census = image.Census();
    for (const TBlobDataLink& link : image.BlobLinks()) {
        Expect(link.page < census.Count(), "a blob link is a census position");
        const CensusEntry& entry = census.At(link.page);
        Expect(entry.type == kPageBlob, "a blob link points at a blob page");
        // A blob page's census entry keeps the lead page in owner and the sequence in value1, so
        // each link must repeat both.
        Expect(static_cast<std::uint32_t>(entry.owner) == link.leadPage &&
                   static_cast<std::uint32_t>(entry.value1) == link.sequence,
               "a blob link carries its census entry's lead page and sequence");
    }
}

}  // namespace

void CheckCensus(const TLowestDBStructure& image) {
    const TMemTable& census = image.Census();
    const PageCounters& counters = image.Counters();
    // The sum starts from a 64-bit zero, so it is taken in 64 bits whatever the counters' element
    // type.
    const std::int64_t counted = std::accumulate(counters.begin(), counters.end(), std::int64_t{0});
    Expect(counted == static_cast<std::int64_t>(census.Count()), "the counters add up to the census");
    Expect(census.Count() == image.SpacePages(), "the census has one entry per page of the page space");
    // This bounds only the sum of the two counts by the census size; it does not check which pages
    // they are.
    Expect(image.FreePages() + image.UnrecognizedPages() <= static_cast<std::int64_t>(census.Count()),
           "free and unrecognized pages are census pages");
    for (std::size_t i = 0; i < census.Count(); ++i) {
        const CensusEntry& entry = census.At(i);
        // The position is cast to int32_t because the entry's page field is compared as a signed
        // number.
        Expect(entry.page == static_cast<std::int32_t>(i), "a census entry's page number is its position");
        Expect(entry.type <= kPageLastKnownType, "a census type names a page kind");
    }
    CheckDataPageLists(image);
    CheckBlobLinks(image);
    CheckKindList(census, image.HeaderPages(), kPageHeader, "the header page list holds header pages");
    CheckKindList(census, image.PageInventoryPages(), kPageInventory, "the page inventory list holds inventory pages");
    CheckKindList(census, image.TransactionInventoryPages(), kPageTransactionInventory,
                  "the transaction inventory list holds transaction inventory pages");
    CheckKindList(census, image.PointerPages(), kPagePointer, "the pointer page list holds pointer pages");
    CheckKindList(census, image.IndexRootPages(), kPageIndexRoot, "the index root list holds index root pages");
    CheckKindList(census, image.GeneratorPages(), kPageGenerator, "the generator page list holds generator pages");
    CheckKindList(census, image.IndexPages(), kPageIndex, "the index page list holds index pages");
    CheckKindList(census, image.SmallBlobPages(), kPageSmallBlobs, "the small-blob list holds small-blob pages");
    CheckKindList(census, image.Relation0DataPages(), kPageData, "the relation 0 list holds data pages");
    // Relation 0 pages are kept in their own list, which adds an owner check on top of the type
    // check above.
    for (const std::uint32_t page : image.Relation0DataPages()) {
        Expect(census.At(page).owner == 0, "the relation 0 list holds pages of relation 0");
    }
}

}  // namespace korvandel::fuzz
