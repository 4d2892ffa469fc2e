#pragma once
// The page census: one compact entry per page, the relation-id set, the per-relation data page lists,
// the blob links, and the texts of the Pages Summary.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/page_kinds.h"

namespace korvandel {

// One page of the census, exactly as it is kept: 24 bytes.
struct CensusEntry {
    std::int32_t page = 0;
    std::uint8_t type = 0;
    std::uint8_t zero[3] = {0, 0, 0};
    std::int32_t owner = -1;
    std::int32_t value1 = kNotClassified;
    std::int32_t value2 = 0;
    std::uint8_t status = 0;
    std::uint8_t pad[3] = {0, 0, 0};

    static constexpr std::int32_t kNotClassified = -1001;
};
static_assert(sizeof(CensusEntry) == 24, "a census entry is 24 bytes");

// Check status of a census entry, set by the checks.
constexpr std::uint8_t kStatusNotVerified = 0;
constexpr std::uint8_t kStatusGood = 1;
constexpr std::uint8_t kStatusBad = 16;
// Not check results: the census found a type byte it could not trust (the entry's type is then blank, as a
// free page's is) ...
constexpr std::uint8_t kStatusUnrecognized = 32;
// ... or the page's header is torn and the census took it as a data page by its body.
constexpr std::uint8_t kStatusTakenByStructure = 64;

// The census table: the entries in page order, and the relation ids found in RDB$PAGES.
class TMemTable {
public:
    void Reserve(std::size_t count) { entries_.reserve(count); }
    CensusEntry& Append(const CensusEntry& entry);
    std::size_t Count() const { return entries_.size(); }
    const CensusEntry& At(std::size_t position) const { return entries_.at(position); }
    CensusEntry& At(std::size_t position) { return entries_.at(position); }
    std::uint8_t Status(std::size_t position) const { return At(position).status; }
    void SetStatus(std::size_t position, std::uint8_t status) { At(position).status = status; }
    const std::vector<CensusEntry>& Entries() const { return entries_; }

    // Each id from 1 to 32767 once, in the order first registered; false when not registered.
    bool RegisterRelation(int relationId);
    std::size_t RelationCount() const { return relationIds_.size(); }
    int RelationAt(std::size_t position) const { return relationIds_.at(position); }

private:
    std::vector<CensusEntry> entries_;
    std::vector<int> relationIds_;
    std::vector<bool> registered_ = std::vector<bool>(32768, false);
};

// The data pages of one relation, as census positions (global page numbers) in page order.
struct TRelDataPages {
    int relationId = -1;
    std::vector<std::uint32_t> pages;
};

class TDatapagesLists {
public:
    // Ignored unless the entry is a data page with an owner.
    void Add(const CensusEntry& entry);
    std::size_t Count() const { return lists_.size(); }
    const TRelDataPages* FindByRelation(int relationId) const;
    // Nothing outside the range.
    const TRelDataPages* ByIndex(std::size_t position) const;

private:
    std::vector<TRelDataPages> lists_;
    std::vector<std::int32_t> indexByRelation_;  // relation id -> position in lists_, -1 when none
};

// A blob data page found by the census: where it is, which blob it belongs to and its place there.
struct TBlobDataLink {
    std::uint32_t page = 0;
    std::uint32_t leadPage = 0;
    std::uint32_t sequence = 0;
};

using PageCounters = std::array<std::int32_t, kPageCounterCount>;

// One row of the Pages Summary tree.
struct CensusRow {
    std::string name;
    std::int64_t count = 0;
    int percent = 0;
    double megabytes = 0;
    std::string hint;  // word-wrapped at 80 characters
    bool root = false;
};
std::vector<CensusRow> CensusRows(const PageCounters& counters, std::uint32_t pageSize, const std::string& supportAddress);
// The one warning that writes the summary to the log.
std::string CensusLogText(std::uint32_t totalPages, const std::vector<CensusRow>& rows);
// "%9.2f" of a row's megabytes.
std::string FormatMegabytes(double megabytes);
// Breaks text into lines of at most width characters at blanks, tabs and hyphens.
std::string WrapText(const std::string& text, std::size_t width);

// The database summary panel: relations, data pages and the hint that combines them.
struct DatabaseSummaryText {
    std::string relations;
    std::string dataPages;
    std::string hint;
};
DatabaseSummaryText DescribeDatabaseSummary(std::int64_t relations, std::int64_t dataPages, std::int64_t totalPages);

}  // namespace korvandel
