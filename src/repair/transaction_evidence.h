#pragma once
// What the file's own pages say of its transactions, whatever its header says: the states the
// transaction inventory pages keep and the transaction numbers the records carry. A header whose next
// transaction lies below them is behind (a crash before it was written, or damage), and no record may be
// judged by it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvandel {

class TLowestDBStructure;
class TVizudizDBStructure;

struct TipInChain {
    std::uint32_t sequence = 0;
    std::uint32_t page = 0;
};

// The transaction inventory pages in chain order: as RDB$PAGES lists them (by page sequence) when it lists
// any, else the census's, following their next-page links from the one no other names.
std::vector<TipInChain> TipChain(TLowestDBStructure& image, TVizudizDBStructure* model);

struct TransactionEvidence {
    std::uint64_t perTip = 0;
    // Transactions the chain of inventory pages can hold: every number at or above it is no transaction
    // of this database.
    std::uint64_t capacity = 0;
    bool firstTipGood = false;
    // The highest transaction a good inventory page gives a state other than active (0 when none).
    std::uint64_t highestWithState = 0;
    // The first transaction from 1 on that a good inventory page does not give as committed.
    std::optional<std::uint64_t> firstNotCommitted;
    // The highest transaction number of a record version below the capacity, and how many were read.
    std::uint64_t highestRecord = 0;
    std::uint64_t records = 0;

    // The last transaction the file shows started.
    std::uint64_t LastStarted() const { return highestWithState > highestRecord ? highestWithState : highestRecord; }
};

// Reads every inventory page of the chain and the header of every record version on the census's data
// pages.
TransactionEvidence GatherTransactionEvidence(TLowestDBStructure& image, TVizudizDBStructure* model);

// The page carries its own stamp right: its page number (Firebird 3 and later) or the checksum constant
// (the versions before; InterBase 4 keeps none).
bool PageStampIsRight(const std::uint8_t* page, std::size_t size, std::uint32_t pageNumber, std::uint32_t odsMajorWord);

}  // namespace korvandel
