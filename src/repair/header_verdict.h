#pragma once
// Whether the header page may be taken at its word. A header that is no header of this database (its
// type or page size gone) or whose next transaction lies below what the file shows is no
// ground for removing a record: the records are judged by what the file shows instead, and the repair
// rebuilds the header from it first.
#include <cstdint>
#include <string>

#include "repair/transaction_evidence.h"

namespace korvandel {

struct HeaderVerdict {
    // No header of this database: the page size and version the file was read with came from elsewhere.
    bool lost = false;
    std::string lostWhy;
    std::uint64_t headerNext = 0;
    std::uint64_t headerOldest = 0;
    std::uint64_t headerOldestActive = 0;
    std::uint64_t headerOldestSnapshot = 0;
    // The header's next transaction lies below what the inventory pages or the records show ...
    bool behind = false;
    // ... or at or above every number the inventory pages can hold, or its oldest counters above it.
    bool countersWrong = false;
    // The last transaction started as far as the file shows it: the header's where it can be taken,
    // raised to what the file shows.
    std::uint64_t next = 0;
    TransactionEvidence evidence;

    bool TransactionsTrusted() const { return !lost && !behind && !countersWrong; }
};

HeaderVerdict JudgeHeader(TLowestDBStructure& image, TVizudizDBStructure* model);

}  // namespace korvandel
