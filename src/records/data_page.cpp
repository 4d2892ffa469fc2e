/*
 * Reads a data page's header (sequence, relation id and slot count) and, only on first use, the
 * slot directory of four-byte offset/length entries that follows it. Rereading the header drops
 * the cached directory. WriteHeader writes the directory back only when it was read, so an unread
 * directory keeps its bytes as they stand.
 */
#include "data_page.h"

#include "records/messages.h"
#include "storage/lowest_db_structure.h"

namespace korvandel {

TDataPage::TDataPage(TLowestDBStructure& image, std::uint32_t pageNumber) : TBasicPage(image, pageNumber) {
    TDataPage::ReadHeader();
}

TDataPage::TDataPage(TGDBFile& volume, std::uint32_t pageNumber) : TBasicPage(volume, pageNumber) {
    TDataPage::ReadHeader();
}

TDataPage::TDataPage(TBuffer bytes, std::uint32_t pageNumber, TLowestDBStructure* image)
    : TBasicPage(std::move(bytes), pageNumber, image) {
    TDataPage::ReadHeader();
}

void TDataPage::ReadHeader() {
    TBasicPage::ReadHeader();
    sequence_ = Field<std::uint32_t>(16, "the data page sequence");
    relationId_ = Field<std::uint16_t>(20, "the relation id");
    slotCount_ = Field<std::uint16_t>(22, "the slot count");
    // Clearing the cache here makes the next Slot or SlotsRead call read the directory again from
    // the current bytes.
    directoryRead_ = false;
    slots_.clear();
}

void TDataPage::ReadDirectory() const {
    if (directoryRead_) return;
    directoryRead_ = true;
    const ByteReader r(Bytes());
    slots_.reserve(slotCount_);
    for (std::size_t i = 0; i < slotCount_; ++i) {
        // Entry i sits at 24 + 4i, with its length two bytes later: slot 3 has its offset at 36
        // and its length at 38.
        const auto offset = r.At<std::uint16_t>(24 + 4 * i);
        const auto length = r.At<std::uint16_t>(26 + 4 * i);
        // An empty optional means the entry lies past the page end, while a zero value is kept.
        // Reading stops there, so fewer slots than the count may be read.
        if (!offset || !length) {
            if (Image()) Image()->Log().Error(msg::SlotDirectoryCut(relationId_, sequence_, slotCount_, i));
            break;
        }
        slots_.push_back({*offset, *length});
    }
}

std::optional<SlotEntry> TDataPage::Slot(std::size_t index) const {
    ReadDirectory();
    if (index >= slots_.size()) return std::nullopt;
    return slots_[index];
}

std::size_t TDataPage::SlotsRead() const {
    ReadDirectory();
    return slots_.size();
}

void TDataPage::SetSlot(std::size_t index, SlotEntry slot) {
    ReadDirectory();
    if (index < slots_.size()) slots_[index] = slot;
}

void TDataPage::WriteHeader() {
    TBasicPage::WriteHeader();
    Put<std::uint32_t>(16, sequence_);
    Put<std::uint16_t>(20, relationId_);
    Put<std::uint16_t>(22, slotCount_);
    // Without a read, slots_ is empty and the page's directory bytes are left untouched.
    if (!directoryRead_) return;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Put<std::uint16_t>(24 + 4 * i, slots_[i].offset);
        Put<std::uint16_t>(26 + 4 * i, slots_[i].length);
    }
}

}  // namespace korvandel
