/*
 * Picks from a data page the records that checks and repairs work on, skipping slots whose bounds
 * or header fail, and unlinks a record from its older version in the page image.
 */
#include "page_records.h"

#include "records/data_page.h"
#include "storage/byte_reader.h"

namespace korvandel {

std::vector<PageRecord> SelectPageRecords(const TDataPage& page, OdsVersion ods) {
    std::vector<PageRecord> records;
    const std::size_t size = static_cast<std::size_t>(page.Size());
    // The slot directory ends after a 24-byte page header and 4 bytes per slot; with 3 slots it
    // ends at 36, so a record claiming offset 30 is skipped.
    const std::size_t directoryEnd = 24 + 4 * page.SlotsRead();
    for (std::size_t i = 0; i < page.SlotsRead(); ++i) {
        const auto slot = page.Slot(i);
        if (!slot || slot->Empty()) continue;
        // The length test is written as size - offset so that offset + length cannot overflow.
        if (slot->offset < directoryEnd || slot->offset >= size || slot->length > size - slot->offset) continue;
        const std::span<const std::uint8_t> segment(page.Data() + slot->offset, slot->length);
        TRecordHeader header(segment, ods);
        if (header.Kind() == HeaderKind::Unclassified || header.IsBlob() || header.IsFragmentKind()) continue;
        if (segment.size() < header.HeaderLength()) continue;
        if (header.Flags() & (kRecordDeleted | kRecordSkipped)) continue;
        records.push_back({i, slot->offset, header});
    }
    return records;
}

void CutBackLink(TDataPage& page, const PageRecord& record) {
    auto bytes = page.Bytes();
    // Writes into the in-memory image only. The flags are rebuilt from those read when the record
    // was selected, so any later change to them on the page is overwritten.
    PutLE<std::uint32_t>(bytes, record.offset + 4, 0);
    PutLE<std::uint16_t>(bytes, record.offset + 8, 0);
    PutLE<std::uint16_t>(bytes, record.offset + 10, static_cast<std::uint16_t>(record.header.Flags() & ~kRecordDelta));
}

}  // namespace korvandel
