#pragma once
// New page images for the pages a repair rebuilds. Each is made whole in code for the page size and
// layout of the open database: its own type, its own page number, the checksum constant where the
// version keeps one, and nothing taken from another page.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace korvandel {

using PageImage = std::vector<std::uint8_t>;

std::uint32_t TransactionsPerTip(std::uint32_t pageSize);
// Firebird 3 and 4 keep 28 bytes of header on a page inventory page, the others 20.
std::uint32_t PagesPerPip(std::uint32_t pageSize, std::uint32_t odsMajorWord);
// The page number of page inventory page k.
std::uint64_t PipPageNumber(std::uint64_t k, std::uint32_t pagesPerPip);
// Data page slots of a pointer page, and the bits each slot keeps after them.
// By the layout rule; a full pointer page of the database itself says it better (see the pointer repair).
std::uint32_t DataPagesPerPointerPage(std::uint32_t pageSize, std::uint32_t odsMajorWord);
std::uint32_t PointerBitsPerSlot(std::uint32_t odsMajorWord);
// The slot bits that match a data page's flags and record count.
std::uint8_t PointerSlotBits(std::uint8_t dataPageFlags, std::uint16_t recordCount, std::uint32_t odsMajorWord);
// The other way: the data page flags a slot's bits stand for.
std::uint8_t DataPageFlagsOf(std::uint8_t slotBits, std::uint32_t odsMajorWord);

// A page with nothing but its page header.
PageImage NewPageImage(std::uint32_t pageSize, std::uint8_t type, std::uint32_t pageNumber, std::uint32_t odsMajorWord);
// An index root page of the relation holding no index.
PageImage EmptyIndexRootPage(std::uint32_t pageSize, std::uint32_t pageNumber, std::uint32_t odsMajorWord,
                             std::uint16_t relationId);
// A transaction inventory page whose first committed transactions are committed, the others not started.
PageImage CommittedTipPage(std::uint32_t pageSize, std::uint32_t pageNumber, std::uint32_t odsMajorWord, std::uint32_t nextTip,
                           std::uint64_t committed);

struct PointerSlot {
    std::uint32_t dataPage = 0;
    std::uint8_t bits = 0;
};
// slots: the data pages in slot order (0 for an empty slot); last sets the end-of-chain flag.
// perPage: the data page slots of a pointer page in this database.
PageImage BuildPointerPage(std::uint32_t pageSize, std::uint32_t pageNumber, std::uint32_t odsMajorWord,
                           std::uint32_t perPage, std::uint16_t relationId, std::uint32_t sequence, std::uint32_t next,
                           const std::vector<PointerSlot>& pointerSlots, bool last);

// Firebird 3 and later keep on a page inventory page, beside its first free page, the first whole free
// extent of eight pages; set from the bitmap of the given number of bits.
void SetFirstFreeExtent(std::span<std::uint8_t> page, std::uint32_t bits);
// A page inventory page for the pages from firstPage on: inUse(page) decides each bit, and every page
// at or beyond pageCount is free.
PageImage BuildPipPage(std::uint32_t pageSize, std::uint32_t pageNumber, std::uint32_t odsMajorWord,
                       std::uint64_t firstPage, std::uint64_t pageCount, const std::function<bool(std::uint64_t)>& inUse,
                       std::uint64_t& usedCount);

// What a header page rebuilt from the file's own pages holds.
struct HeaderValues {
    std::uint32_t pageSize = 0;
    std::uint16_t odsMajorWord = 0;
    std::uint16_t odsMinor = 0;
    std::uint32_t pagesRelationPage = 3;  // the first pointer page of RDB$PAGES
    std::uint64_t oldestInteresting = 0;
    std::uint64_t oldestActive = 0;
    std::uint64_t oldestSnapshot = 0;
    std::uint64_t next = 0;
    int dialect = 3;
};
// True for the versions whose whole header page this program can write: Firebird's (ODS 10 to 13).
bool CanBuildHeaderPage(std::uint16_t odsMajorWord);
// A header page of a single-file database with the values given, forced writes on, no clumplet but the
// end mark, and the implementation bytes of the engine that reads it next (Firebird 3 and later) or none
// (the older versions accept a header that names none). Call only where CanBuildHeaderPage says so.
PageImage BuildHeaderPage(const HeaderValues& values);

}  // namespace korvandel
