/*
 * Builds a whole record from one slot of a data page and can write it back. ReadRecord runs the
 * steps in order: ReadSegment copies the slot into the record's raw image, and the first segment's
 * header sets the compression flag and drives AppendFragments, which appends each fragment's data.
 * Load then expands the data part into the data image. Store encodes the header and data image
 * into the raw image again, and WriteToPage copies that over the same slot only when it still fits
 * the slot's length.
 */
#include "custom_record.h"

#include <set>
#include <utility>

#include "records/compression.h"
#include "records/messages.h"
#include "storage/lowest_db_structure.h"

namespace korvandel {

namespace {
// A stored record of 64 KiB never takes more than this many stored bytes, whatever its compression.
constexpr std::size_t kMaxRawImage = kMaxRecordData + kMaxRecordData / 64 + 64;
// Blob segments' data starts this many bytes into the raw image; Load uses this instead of the
// header's own length.
constexpr std::size_t kBlobHeaderLength = 28;
}  // namespace

TCustomRecord::TCustomRecord(int slotIndex, OdsVersion ods, TLogger2* log)
    : slotIndex_(slotIndex), ods_(ods), log_(log) {}

TCustomRecord::~TCustomRecord() = default;

// Every per-record field goes back to its constructor value, so no header, damage or stored length
// from the previous record carries over; the ODS version and logger stay.
void TCustomRecord::Reuse(int slotIndex) {
    SetSize(0);
    SetPosition(0);
    data_.SetSize(0);
    data_.SetPosition(0);
    slotIndex_ = slotIndex;
    pageNumber_ = 0;
    widePageNumber_ = -1;
    header_.reset();
    uncompressed_ = false;
    invalid_ = false;
    damage_.clear();
    firstSegmentLength_ = 0;
    encodedLength_ = 0;
}

void TCustomRecord::ReplaceDataImage(const std::vector<std::uint8_t>& data) {
    data_.SetSize(0);
    data_.Write(data.data(), static_cast<std::int32_t>(data.size()));
    data_.SetPosition(0);
}

void TCustomRecord::SetHeader(std::unique_ptr<TRecordHeader> header) { header_ = std::move(header); }

void TCustomRecord::Load(const TDataPage& page, int slotIndex) {
    // Clear is a hook for subclasses. A header handed over by ReadRecord is kept, and one is
    // parsed from the raw image only when none was set.
    Clear();
    if (!header_) header_ = std::make_unique<TRecordHeader>(Bytes(), ods_);
    const std::size_t headerLength = header_->HeaderLength();
    data_.SetSize(0);
    const auto raw = Bytes();
    if (header_->IsBlob()) {
        if (raw.size() < kBlobHeaderLength) {
            if (log_) log_->Error(msg::BlobSmallerThanHeader(pageNumber_, slotIndex, page.RelationId()));
        } else {
            // A blob's data is the raw image past its fixed header, copied without expansion; a
            // raw image shorter than that leaves the data image empty.
            data_.Write(raw.data() + kBlobHeaderLength, static_cast<std::int32_t>(raw.size() - kBlobHeaderLength));
        }
        data_.SetPosition(0);
        SetPosition(0);
        return;
    }
    const auto stored = headerLength < raw.size() ? raw.subspan(headerLength) : std::span<const std::uint8_t>();
    // The raw image counts as fully read, so HasMoreRaw is false after a non-blob load.
    SetPosition(static_cast<std::int64_t>(raw.size()));
    if (uncompressed_) {
        // Data stored without compression is cut at the record limit, as expansion would be.
        const std::size_t n = std::min(stored.size(), kMaxRecordData);
        data_.Write(stored.data(), static_cast<std::int32_t>(n));
    } else {
        // Measured first, so that the data image is allocated once and filled in place.
        data_.SetSize(static_cast<std::int64_t>(ExpandedLength(stored)));
        // ExpandInto's limit is the measured length, so it fills exactly the allocated bytes. A
        // damaged count that reached the 64 KiB limit during measuring is flagged again here.
        const ExpandOutcome outcome = ExpandInto(stored, data_.Bytes());
        if (outcome.truncatedLiteral) {
            if (log_) log_->Error(msg::DecompressTruncated(widePageNumber_));
            NoteDamage(msg::kDamageCompressionCut);
        }
        if (outcome.limitReached) {
            if (log_) log_->Error(msg::ExpansionBounded(pageNumber_, slotIndex, kMaxRecordData));
            NoteDamage(msg::kDamageCompressionBounded);
        }
    }
    data_.SetPosition(0);
}

void TCustomRecord::Store() {
    // Without a known header the data starts at an unknown place: such a segment is never rewritten.
    if (!header_ || header_->Kind() == HeaderKind::Unclassified) return;
    std::vector<std::uint8_t> encoded(header_->HeaderLength());
    header_->WriteTo(encoded);
    const auto data = data_.Bytes();
    if (uncompressed_ || header_->IsBlob()) {
        // Stored as it is: blob data is never compressed, and recompressing data stored without
        // compression would change what its flag promises.
        encoded.insert(encoded.end(), data.begin(), data.end());
    } else {
        const auto packed = CompressRecordData(data);
        encoded.insert(encoded.end(), packed.begin(), packed.end());
    }
    // The raw image grows when the new encoding is longer but never shrinks, so WriteToPage can
    // still copy the slot's full length.
    if (static_cast<std::int64_t>(encoded.size()) > Size()) SetSize(static_cast<std::int64_t>(encoded.size()));
    std::copy(encoded.begin(), encoded.end(), Data());
    // Bytes the new encoding does not reach must expand to nothing: control byte 0 is "no data".
    const std::size_t slotBytes = firstSegmentLength_ ? firstSegmentLength_ : static_cast<std::size_t>(Size());
    // Only bytes of the first segment are zeroed. For a 40-byte slot and a 33-byte encoding, bytes
    // 33 to 39 become seven 0 controls that expansion skips.
    if (!uncompressed_ && !header_->IsBlob() && encoded.size() < slotBytes && slotBytes <= static_cast<std::size_t>(Size())) {
        std::fill(Data() + encoded.size(), Data() + slotBytes, 0);
    }
    // Remembered so that WriteToPage checks the encoded length, not the whole raw image, against
    // the slot.
    encodedLength_ = encoded.size();
    SetPosition(0);
}

bool TCustomRecord::WriteToPage(TDataPage& page) {
    const auto slot = page.Slot(static_cast<std::size_t>(slotIndex_));
    if (!slot || slot->Empty()) return false;
    if (slot->offset < 24 + 4 * page.SlotsRead()) return false;  // Save puts the directory back over it
    if (!header_ || header_->Kind() == HeaderKind::Unclassified) return false;
    // Records with fragments are refused, since only the first segment would be written back.
    if (header_->Flags() & kRecordIncomplete) {
        if (log_) log_->Error(msg::FragmentedRecordNotRewritten(page.PageNumber(), slotIndex_));
        return false;
    }
    const std::size_t needed = encodedLength_ ? encodedLength_ : static_cast<std::size_t>(Size());
    // The encoding must fit the slot, the raw image must hold the slot's full length that is
    // copied, and the slot must lie inside the page.
    if (needed > slot->length || static_cast<std::size_t>(Size()) < slot->length ||
        static_cast<std::size_t>(slot->offset) + slot->length > static_cast<std::size_t>(page.Size())) {
        if (log_) log_->Error(msg::RecordDoesNotFitSlot(page.PageNumber(), slotIndex_, needed, slot->length));
        return false;
    }
    page.SetPosition(slot->offset);
    // Exactly slot->length bytes are copied, so the slot's length and the rest of the page stay as
    // they were.
    std::copy(Data(), Data() + slot->length, page.Data() + slot->offset);
    return true;
}

std::unique_ptr<TCustomRecord> TAbstractRecordConstructor::CreateRecord(int slotIndex) {
    return std::make_unique<TCustomRecord>(slotIndex, ods_, log_);
}

bool ReadSegment(const TDataPage& page, TCustomRecord& record, bool logErrors) {
    const auto slot = page.Slot(static_cast<std::size_t>(record.SlotIndex()));
    if (!slot) {
        record.SetInvalid(true);
        return false;
    }
    // An empty slot is a normal case: it returns true but marks the record invalid, so callers
    // skip it.
    if (slot->Empty()) {
        record.SetInvalid(true);
        return true;
    }
    const std::size_t pageSize = static_cast<std::size_t>(page.Size());
    std::string failure;
    // The offset is checked against the page size before pageSize - offset is taken, so that
    // subtraction can not wrap.
    if (slot->offset >= pageSize) {
        failure = msg::SegmentOffsetOutOfBounds(slot->offset);
    } else if (slot->offset < 16) {
        failure = msg::SegmentOffsetInHeader(slot->offset);
    } else if (pageSize - slot->offset < slot->length) {
        failure = msg::SegmentTooLarge(slot->length);
    }
    if (!failure.empty()) {
        record.SetInvalid(true);
        if (logErrors && page.Image()) {
            page.Image()->Log().Error(msg::SegmentPrefix(page.RelationId(), page.PageNumber(), record.SlotIndex()) + failure);
        }
        return false;
    }
    // A zero-length slot inside the page is treated like an empty one.
    if (slot->length == 0) {
        record.SetInvalid(true);
        return true;
    }
    record.SetSize(slot->length);
    std::copy(page.Data() + slot->offset, page.Data() + slot->offset + slot->length, record.Data());
    record.SetPosition(0);
    record.SetPageNumber(static_cast<std::int32_t>(page.PageNumber()));
    // Kept so that Store zeroes only bytes that belong to this slot, not those appended from
    // fragments.
    record.SetFirstSegmentLength(slot->length);
    return true;
}

void AppendFragments(TLowestDBStructure& image, const TRecordHeader& first, TCustomRecord& record,
                     TAbstractRecordConstructor& factory) {
    // Only a chain's head is followed: a complete record, or one that is itself a fragment, gets
    // nothing appended.
    if (!(first.Flags() & kRecordIncomplete) || (first.Flags() & kRecordFragment)) return;
    std::uint32_t page = first.FragmentPage();
    std::uint16_t line = first.FragmentLine();
    // The head's own page and slot are seeded, so a chain leading back to it counts as a loop.
    std::set<std::pair<std::uint32_t, std::uint16_t>> visited{{static_cast<std::uint32_t>(record.PageNumber()),
                                                               static_cast<std::uint16_t>(record.SlotIndex())}};
    TLogger2& log = image.Log();
    // Every way out but the last fragment's leaves the record without the rest of its data.
    const auto cut = [&](const std::string& why) {
        record.NoteDamage(msg::FragmentChainCut(page, line, why));
        log.Error(msg::FragmentChainCutAt(record.PageNumber(), record.SlotIndex(), page, line, why));
    };
    while (true) {
        if (page == 0 && line == 0) return cut(msg::kCutNoNext);
        if (page >= image.TotalPages()) return cut(msg::kCutBeyondFile);
        if (!visited.insert({page, line}).second) {
            log.Error(msg::FragmentChainCycle(record.PageNumber(), record.SlotIndex(), page, line));
            record.NoteDamage(msg::FragmentChainCut(page, line, msg::kCutLoops));
            return;
        }
        std::unique_ptr<TDataPage> dataPage;
        try {
            // A page that can not be built as a data page throws; that cuts this record's chain
            // instead of ending the whole read.
            dataPage = std::make_unique<TDataPage>(image, page);
        } catch (const std::exception&) {
            return cut(msg::kCutNotADataPage);
        }
        if (line >= dataPage->SlotsRead()) return cut(msg::kCutNoSuchSlot);
        auto fragment = factory.CreateRecord(line);
        fragment->SetPageNumber(static_cast<std::int32_t>(page));
        // Fragments are read without logging, so a bad slot here is reported once, as a cut chain.
        if (!ReadSegment(*dataPage, *fragment, false) || fragment->Invalid()) return cut(msg::kCutEmptySlot);
        const TRecordHeader header(fragment->Bytes(), image.Ods());
        if (!(header.Flags() & kRecordFragment)) return cut(msg::kCutNotAFragment);
        const bool more = header.Flags() & kRecordIncomplete;
        // A fragment followed by more has its data from byte 22; where the last one's data starts
        // depends on its flags and the ODS version.
        const std::size_t from = more ? 22 : LastFragmentDataOffset(header.Flags(), image.Ods());
        const auto bytes = fragment->Bytes();
        if (from < bytes.size()) {
            // Checked before growing, so the raw image never passes kMaxRawImage however long the
            // chain is.
            if (static_cast<std::size_t>(record.Size()) + (bytes.size() - from) > kMaxRawImage) {
                log.Error(msg::FragmentChainTooLong(record.PageNumber(), record.SlotIndex(), kMaxRawImage));
                record.NoteDamage(msg::FragmentChainCut(page, line, msg::kCutTooLong));
                return;
            }
            const std::int32_t at = record.Size();
            record.SetSize(at + static_cast<std::int64_t>(bytes.size() - from));
            std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), record.Data() + at);
        }
        if (!more) return;
        page = header.FragmentPage();
        line = header.FragmentLine();
    }
}

std::unique_ptr<TCustomRecord> ReadRecord(TLowestDBStructure& image, const TDataPage& page, int slotIndex,
                                          TAbstractRecordConstructor& factory, bool logErrors) {
    auto record = factory.CreateRecord(slotIndex);
    // Set first so that a truncated-compression message during Load can name the page.
    record->SetWidePageNumber(page.PageNumber());
    if (!ReadSegment(page, *record, logErrors) || record->Invalid()) return nullptr;
    // The header is read from the first segment alone, before fragments lengthen the raw image.
    auto header = std::make_unique<TRecordHeader>(record->Bytes(), image.Ods());
    record->SetUncompressed(header->Flags() & kRecordNotPacked);
    AppendFragments(image, *header, *record, factory);
    // Handed over after the fragments, so Load uses this header instead of parsing the longer raw
    // image again.
    record->SetHeader(std::move(header));
    record->Load(page, slotIndex);
    return record;
}

}  // namespace korvandel
