#pragma once
// Byte builders for the generated set of the records target: record headers in the layout each ODS
// gives them, stored data in every form of control byte, difference strings, and data pages that fill
// their slot directory the way the engine does (segments placed from the end of the page down).
#include <cstdint>
#include <random>
#include <vector>

#include "common/ods_version.h"
#include "replay.h"

namespace korvandel::fuzz {

struct HeaderFields {
    std::uint16_t flags = 0;
    std::uint64_t transaction = 0;
    std::uint32_t backPage = 0;
    std::uint16_t backLine = 0;
    std::uint8_t format = 1;
    std::uint32_t fragmentPage = 0;  // written only for a segment flagged incomplete
    std::uint16_t fragmentLine = 0;
};

// The header bytes an engine of ods writes for these flags. A long transaction number in a version
// that has none still gets the short layout: that is one of the damaged cases.
Bytes RecordHeaderBytes(const HeaderFields& h, OdsVersion ods);
// Where the data of a segment with these flags starts.
std::size_t DataOffset(std::uint16_t flags, OdsVersion ods);

// A header page with what an open with a forced ODS reads: the type, the page size and the major word.
Bytes HeaderPage(std::uint32_t pageSize, OdsVersion ods);

class StoredDataMaker {
public:
    explicit StoredDataMaker(std::mt19937& rng) : rng_(rng) {}

    // A data image with runs in it, so that every kind of run has something to encode.
    Bytes DataImage(std::size_t length);
    // data encoded the way one of the engines would: literal runs, short runs, or the 16- and 32-bit
    // counted runs of the newer versions, chosen per run.
    Bytes Encode(const Bytes& data);
    // One damaged or unusual control sequence: a literal cut short, a 0, counted runs with edge counts,
    // or a run whose count or value is missing at the end.
    Bytes DamagedControl();
    // A difference string against a base of baseLength bytes: copies and skips within the base, or
    // (when damaged) a copy or skip past its end, or a copy cut short. resultLength is how long the
    // version they give is when they fit.
    Bytes Differences(std::size_t baseLength, bool damaged, std::size_t& resultLength);

    std::size_t Pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

private:
    std::mt19937& rng_;
};

// A data page. Segments are placed from the end of the page down and given the next slot; one that no
// longer fits gets an empty slot.
class DataPageBuilder {
public:
    DataPageBuilder(std::uint32_t pageSize, std::uint32_t sequence, std::uint16_t relation);

    std::uint16_t Add(const Bytes& segment);
    std::size_t SlotCount() const { return slots_.size(); }
    std::uint16_t Offset(std::size_t slot) const { return slots_[slot].first; }
    std::uint16_t Length(std::size_t slot) const { return slots_[slot].second; }
    void SetSlot(std::size_t slot, std::uint16_t offset, std::uint16_t length);
    // Stored instead of the number of slots placed.
    void SetSlotCount(std::uint16_t count) { countOverride_ = count; }
    Bytes Page() const;

private:
    std::uint32_t pageSize_;
    std::uint32_t sequence_;
    std::uint16_t relation_;
    std::size_t top_;  // the lowest byte used by a segment so far
    std::vector<std::pair<std::uint16_t, std::uint16_t>> slots_;
    std::vector<std::pair<std::size_t, Bytes>> placed_;
    int countOverride_ = -1;
};

}  // namespace korvandel::fuzz
