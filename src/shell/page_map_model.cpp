/*
 * Turns census entries into one PageState per map cell and picks the grid for those cells. StateOf
 * and KindOf classify a page, GroupState folds a run's counts into one state, and ChooseLayout
 * sizes the grid. PageMapModel::Build applies these in one pass. DescribeCell walks one cell's
 * pages again for its tooltip and refuses when the entries no longer match the model's page count.
 */
#include "shell/page_map_model.h"

#include <algorithm>
#include <map>

#include "storage/page_kinds.h"

namespace korvandel::shell {

namespace {

constexpr std::size_t Index(PageState state) { return static_cast<std::size_t>(state); }

// The kinds whose census classification reads values out of the page body and may fail there; the
// others are classified by their type byte alone.
bool DecodesBody(std::uint8_t type) {
    return (type >= kPageInventory && type <= kPageBlob) || type == kPageSmallBlobs;
}

// 1, 2, 5, 10, 20, 50, ...
std::uint64_t NextRoundNumber(std::uint64_t value) {
    // Moves to the next value of the kind a power of ten times 1, 2 or 5: 7 gives 10, 10 gives 20,
    // 20 gives 50. Any value moves strictly upward.
    std::uint64_t power = 1;
    while (power * 10 <= value) power *= 10;
    const std::uint64_t lead = value / power;
    return lead < 2 ? 2 * power : lead < 5 ? 5 * power : 10 * power;
}

// Ceiling division: 1001 pages at 10 per cell need 101 cells.
std::uint64_t CellsFor(std::uint64_t pages, std::uint64_t perCell) { return pages / perCell + (pages % perCell != 0); }

// The lost entries of pages first..last, from a list in page order.
std::span<const LostPage> LostIn(std::span<const LostPage> lost, std::uint64_t first, std::uint64_t last) {
    const auto begin = std::lower_bound(lost.begin(), lost.end(), first,
                                        [](const LostPage& l, std::uint64_t page) { return l.page < page; });
    const auto end = std::upper_bound(begin, lost.end(), last,
                                      [](std::uint64_t page, const LostPage& l) { return page < l.page; });
    return {begin, end};
}

}  // namespace

PageState KindOf(std::uint8_t type) {
    switch (type) {
        case kPageFree: return PageState::kFree;
        case kPageHeader: return PageState::kHeader;
        case kPageInventory: return PageState::kPageInventory;
        case kPageTransactionInventory: return PageState::kTransactionInventory;
        case kPagePointer: return PageState::kPointer;
        case kPageData: return PageState::kData;
        case kPageIndexRoot: return PageState::kIndexRoot;
        case kPageIndex: return PageState::kIndex;
        case kPageBlob:
        case 11:
        case kPageSmallBlobs:
        case 13:
        case kPageLastKnownType: return PageState::kBlob;
        case kPageGenerator: return PageState::kGenerator;
        case kPageWriteAheadLog: return PageState::kOther;
        default: return PageState::kUnrecognized;
    }
}

// A bad status wins first, and a blank type is free or unrecognized. Only then is a page damaged
// whose body should have been decoded but kept value1 at kNotClassified. With bodiesDecoded false,
// such a page keeps its kind.
PageState StateOf(const CensusEntry& entry, bool bodiesDecoded) {
    // A check's verdict outranks what the census saw when it took the page.
    if (entry.status & kStatusBad) return PageState::kDamaged;
    const PageState kind = KindOf(entry.type);
    if (kind == PageState::kFree) return (entry.status & kStatusUnrecognized) ? PageState::kUnrecognized : PageState::kFree;
    if (bodiesDecoded && DecodesBody(entry.type) && entry.value1 == CensusEntry::kNotClassified) return PageState::kDamaged;
    return kind;
}

// Owners outside 0 to 0xFFFF give -1, the same as pages that name no owner.
int OwnerRelation(const CensusEntry& entry) {
    switch (entry.type) {
        case kPagePointer:
        case kPageData:
        case kPageIndexRoot:
        case kPageIndex:
        case kPageSmallBlobs: return entry.owner >= 0 && entry.owner <= 0xFFFF ? entry.owner : -1;
        default: return -1;
    }
}

// The search starts at kFree, so damaged and unrecognized never win by count. Counts data 5, index
// 5, free 2: index beats free, then data ties index and wins. All-zero counts give kFree.
PageState GroupState(const StateCounts& counts) {
    if (counts[Index(PageState::kDamaged)] > 0) return PageState::kDamaged;
    if (counts[Index(PageState::kUnrecognized)] > 0) return PageState::kUnrecognized;
    // Downwards with >=, so that of equal counts the kind earlier in the legend wins.
    std::size_t best = Index(PageState::kFree);
    for (std::size_t i = best; i-- > 0;) {
        if (counts[i] > 0 && counts[i] >= counts[best]) best = i;
    }
    return static_cast<PageState>(best);
}

// Pages per cell grow until the cells fit at the smallest size, and then the cell size shrinks
// from the largest until they fit. For 50,000 pages in 400 by 300 pixels: 4-pixel cells fit 7,500,
// so 10 pages per cell gives 5,000 cells. Five pixels fit only 4,800, so the grid is 100 columns
// by 50 rows of 4 pixels.
PageMapLayout ChooseLayout(std::size_t pages, int width, int height) {
    if (pages == 0 || width < kSmallestCell || height < kSmallestCell) return {};
    const auto capacity = [&](int size) {
        return static_cast<std::uint64_t>(width / size) * static_cast<std::uint64_t>(height / size);
    };
    PageMapLayout layout;
    while (CellsFor(pages, layout.pagesPerCell) > capacity(kSmallestCell)) {
        layout.pagesPerCell = NextRoundNumber(layout.pagesPerCell);
    }
    const std::uint64_t cells = CellsFor(pages, layout.pagesPerCell);
    layout.cellSize = kLargestCell;
    while (layout.cellSize > kSmallestCell && capacity(layout.cellSize) < cells) --layout.cellSize;
    layout.cellCount = static_cast<std::size_t>(cells);
    layout.columns = width / layout.cellSize;
    layout.rows = static_cast<int>(CellsFor(cells, static_cast<std::uint64_t>(layout.columns)));
    return layout;
}

// A pagesPerCell of 0 is raised to 1, and lost pages past the entries are ignored. The grouped
// loop carries p across cells, so each page is classified once and the last cell takes what
// remains.
void PageMapModel::Build(const PageMapSource& source, std::uint64_t pagesPerCell) {
    pagesPerCell_ = std::max<std::uint64_t>(pagesPerCell, 1);
    pageCount_ = source.entries.size();
    const std::span<const CensusEntry> entries = source.entries;
    const bool decoded = source.bodiesDecoded;
    states_.assign(static_cast<std::size_t>(CellsFor(pageCount_, pagesPerCell_)), PageState::kFree);
    // A lost page is damaged whatever its entry says; a page lost to two relations counts once.
    std::vector<bool> lost(pageCount_, false);
    for (const LostPage& l : source.lost) {
        if (l.page < pageCount_) lost[l.page] = true;
    }
    const auto state = [&](std::size_t p) { return lost[p] ? PageState::kDamaged : StateOf(entries[p], decoded); };
    if (pagesPerCell_ == 1) {
        for (std::size_t p = 0; p < pageCount_; ++p) states_[p] = state(p);
        return;
    }
    std::size_t p = 0;
    for (PageState& cell : states_) {
        StateCounts counts{};
        const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(p + pagesPerCell_, pageCount_));
        for (; p < end; ++p) ++counts[Index(state(p))];
        cell = GroupState(counts);
    }
}

void PageMapModel::Clear() {
    states_.clear();
    // shrink_to_fit also releases the storage left from a large census.
    states_.shrink_to_fit();
    pageCount_ = 0;
    pagesPerCell_ = 1;
}

std::optional<std::size_t> PageMapModel::CellOf(std::uint64_t page) const {
    if (page >= pageCount_) return std::nullopt;
    return static_cast<std::size_t>(page / pagesPerCell_);
}

// With 10 pages per cell and 95 pages, cell 9 covers pages 90 to 94.
std::optional<std::pair<std::uint32_t, std::uint32_t>> PageMapModel::PagesOf(std::size_t cell) const {
    if (cell >= states_.size()) return std::nullopt;
    const std::uint64_t first = cell * pagesPerCell_;
    const std::uint64_t last = std::min<std::uint64_t>(first + pagesPerCell_, pageCount_) - 1;
    return std::make_pair(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last));
}

// nextLost walks the lost span alongside p, both in page order. A page lost to two relations adds
// one damaged count, while lostFrom counts it under each relation. The id-ordered maps plus stable
// sorts list tied relations by lower id first.
std::optional<CellDetail> DescribeCell(const PageMapModel& model, const PageMapSource& source, std::size_t cell) {
    if (source.entries.size() != model.PageCount()) return std::nullopt;
    const auto pages = model.PagesOf(cell);
    if (!pages) return std::nullopt;
    CellDetail detail;
    detail.first = pages->first;
    detail.last = pages->second;
    std::map<int, std::uint32_t> owners;
    const std::span<const LostPage> lost = LostIn(source.lost, detail.first, detail.last);
    std::map<int, std::uint32_t> lostFrom;
    for (const LostPage& l : lost) ++lostFrom[l.relationId];
    auto nextLost = lost.begin();
    for (std::uint64_t p = detail.first; p <= detail.last; ++p) {
        const CensusEntry& entry = source.entries[static_cast<std::size_t>(p)];
        bool isLost = false;
        for (; nextLost != lost.end() && nextLost->page == p; ++nextLost) isLost = true;
        ++detail.counts[Index(isLost ? PageState::kDamaged : StateOf(entry, source.bodiesDecoded))];
        if (const int owner = OwnerRelation(entry); owner >= 0) ++owners[owner];
        if (detail.first == detail.last) {
            detail.kind = KindOf(entry.type);
            if (detail.kind == PageState::kFree && (entry.status & kStatusUnrecognized)) detail.kind = PageState::kUnrecognized;
        }
    }
    detail.state = GroupState(detail.counts);
    if (detail.first != detail.last) detail.kind = detail.state;
    const auto mostFirst = [](const CellDetail::Owner& a, const CellDetail::Owner& b) { return a.pages > b.pages; };
    for (const auto& [id, count] : owners) detail.owners.push_back({id, count});
    std::stable_sort(detail.owners.begin(), detail.owners.end(), mostFirst);
    for (const auto& [id, count] : lostFrom) detail.lostFrom.push_back({id, count});
    std::stable_sort(detail.lostFrom.begin(), detail.lostFrom.end(), mostFirst);
    return detail;
}

}  // namespace korvandel::shell
