#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "common/ods_version.h"
#include "storage/basic_page.h"
#include "storage/slot_count.h"

namespace korvandel {

struct SlotEntry {
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
    bool Empty() const { return offset == 0 && length == 0; }
};

// A data page: the records of one relation behind a slot directory. The directory is read on first use
// and never past the end of the page, whatever the slot count claims.
class TDataPage : public TBasicPage {
public:
    TDataPage(TLowestDBStructure& image, std::uint32_t pageNumber);
    TDataPage(TGDBFile& volume, std::uint32_t pageNumber);
    TDataPage(TBuffer bytes, std::uint32_t pageNumber, TLowestDBStructure* image);

    void ReadHeader() override;
    void WriteHeader() override;

    std::uint32_t Sequence() const { return sequence_; }
    std::uint16_t RelationId() const { return relationId_; }
    std::uint16_t SlotCount() const { return slotCount_; }
    // Nothing when index lies at or beyond the slots the page holds.
    std::optional<SlotEntry> Slot(std::size_t index) const;
    // The slots read (fewer than SlotCount when the directory runs off the page).
    std::size_t SlotsRead() const;
    void SetSlot(std::size_t index, SlotEntry slot);

private:
    void ReadDirectory() const;

    std::uint32_t sequence_ = 0;
    std::uint16_t relationId_ = 0;
    std::uint16_t slotCount_ = 0;
    mutable bool directoryRead_ = false;
    mutable std::vector<SlotEntry> slots_;
};

}  // namespace korvandel
