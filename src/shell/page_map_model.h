#pragma once
// What the page map draws, apart from drawing it: the state each page of the census is drawn in, the grid
// of cells that fits an area (one cell per page, or per run of consecutive pages when they do not all
// fit), the compact array of cell states, and what one cell holds for its tooltip. Plain C++ over a span
// of census entries, so that it is tested and measured without a window.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "storage/census.h"
#include "storage/lost_pages.h"

namespace korvandel::shell {

// What a page is drawn as. The order is the legend's; a tie between kinds goes to the earlier one.
enum class PageState : std::uint8_t {
    kHeader,
    kPageInventory,
    kTransactionInventory,
    kPointer,
    kData,
    kIndexRoot,
    kIndex,
    kBlob,
    kGenerator,
    kOther,
    kFree,
    kUnrecognized,
    kDamaged,
};
inline constexpr std::size_t kPageStateCount = 13;
using StateCounts = std::array<std::uint32_t, kPageStateCount>;

// The census of one image as the map reads it. A page's number is its position in the entries.
struct PageMapSource {
    std::span<const CensusEntry> entries;
    // False when the census leaves page bodies undecoded on purpose (an encrypted database): a page
    // without decoded values is not damaged then.
    bool bodiesDecoded = true;
    // Pages a relation's pointer page names as its data pages that are not (zeroed, overwritten, taken by
    // another kind): lost data, drawn as damaged whatever their type byte says. In page order.
    std::span<const LostPage> lost = {};
};

// The kind a type byte names, grouped as the Pages Summary counts them (its "Blob Pages" row holds
// types 8 and 11 to 14). A blank type is free; a type beyond the known ones is unrecognized.
PageState KindOf(std::uint8_t type);
// The state a page is drawn in. Unrecognized: a type beyond the known ones, or a blank type the census
// marked as one it could not trust (it keeps such a page with a blank type, as it keeps free pages).
// Damaged: a page of a known kind whose body the census could not decode (its values were never filled in),
// or one a check marked bad. (A lost data page is damaged too; the source's lost list says which.)
PageState StateOf(const CensusEntry& entry, bool bodiesDecoded);
// The relation that owns the page (pointer, data, index root, index and small-blob pages name one);
// -1 for any other page, and for an owner beyond the 16-bit relation ids.
int OwnerRelation(const CensusEntry& entry);
// A group cell's state: damaged when any of its pages is, else unrecognized when any is, else the state
// of most of its pages (free pages count like any kind, so colour areas follow the page counts).
PageState GroupState(const StateCounts& counts);

// Where the cells go in an area: square cells of cellSize pixels, row by row, pagesPerCell consecutive
// pages in each (the last cell may hold fewer).
struct PageMapLayout {
    int cellSize = 0;
    int columns = 0;
    int rows = 0;
    std::uint64_t pagesPerCell = 1;
    std::size_t cellCount = 0;
};
inline constexpr int kLargestCell = 24;
inline constexpr int kSmallestCell = 4;
// The largest cells that show every page one to a cell; when even the smallest cells are too few, the
// fewest pages per cell from 1, 2, 5, 10, 20, 50, ... (so that ranges read as round numbers), and then
// the largest cells that show those. Nothing for no pages or an area smaller than one cell.
PageMapLayout ChooseLayout(std::size_t pages, int width, int height);

// The state of every cell, one byte each, made in one pass over the entries.
class PageMapModel {
public:
    void Build(const PageMapSource& source, std::uint64_t pagesPerCell);
    void Clear();

    std::size_t PageCount() const { return pageCount_; }
    std::uint64_t PagesPerCell() const { return pagesPerCell_; }
    std::size_t CellCount() const { return states_.size(); }
    const std::vector<PageState>& States() const { return states_; }
    // Nothing beyond the pages.
    std::optional<std::size_t> CellOf(std::uint64_t page) const;
    // The first and last page of a cell; nothing beyond the cells.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> PagesOf(std::size_t cell) const;

private:
    std::vector<PageState> states_;
    std::size_t pageCount_ = 0;
    std::uint64_t pagesPerCell_ = 1;
};

// What one cell holds, read again from the entries when asked: O(pages of the cell).
struct CellDetail {
    struct Owner {
        int relationId = -1;
        std::uint32_t pages = 0;
    };
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    PageState state = PageState::kFree;  // as the cell is drawn
    PageState kind = PageState::kFree;   // of a single page: what its type names, a damaged page's too
    StateCounts counts{};
    std::vector<Owner> owners;  // the relations owning pages of the cell, most pages first
    std::vector<Owner> lostFrom;  // the relations whose pointer pages name lost pages of the cell, most first
};
// Nothing for a cell beyond the model's, or when the entries are not as many as the model was built from.
std::optional<CellDetail> DescribeCell(const PageMapModel& model, const PageMapSource& source, std::size_t cell);

}  // namespace korvandel::shell
