/*
 * Reads a blob's content straight from page images, given its id. ReadBlob turns the record number
 * into a page sequence and slot, finds the page of that sequence in the relation's census-built
 * map (data pages, or small-blob pages where the ODS keeps blobs there), and copies the 28-byte
 * header of the blob record into lastHeader_. A header with a nonzero level and a lead page sends
 * the read to ReadBlobByLeadPage, which gathers the blob pages linked to that lead page in
 * sequence order; otherwise ReadLevel0Data takes the content from the record itself. Between calls
 * the extractor keeps the relation's page map, the last page read and the lead-sorted links.
 */
#include "blob_reader.h"

#include <algorithm>

#include "records/messages.h"
#include "records/record_header.h"
#include "storage/byte_reader.h"
#include "storage/lowest_db_structure.h"
#include "storage/ods.h"
#include "storage/page_kinds.h"

namespace korvandel {

namespace {
// Blob page data starts here; the 16-bit length at 24 counts the bytes from this offset.
constexpr std::size_t kBlobPageDataOffset = 28;
constexpr std::uint8_t kDataPageOrphan = 0x01;  // tails of large records, outside the pointer pages

void Append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}
}  // namespace

// Little-endian fields at fixed header offsets: lead page at 0, flags at 10, segment count at 16,
// total length at 20, subtype at 24.
std::uint32_t BlobHeader::LeadPage() const { return DecodeLE<std::uint32_t>(bytes.data()); }
std::uint16_t BlobHeader::Flags() const { return DecodeLE<std::uint16_t>(bytes.data() + 10); }
std::uint32_t BlobHeader::SegmentCount() const { return DecodeLE<std::uint32_t>(bytes.data() + 16); }
std::uint32_t BlobHeader::TotalLength() const { return DecodeLE<std::uint32_t>(bytes.data() + 20); }
std::uint16_t BlobHeader::SubType() const { return DecodeLE<std::uint16_t>(bytes.data() + 24); }

// Example: 03 00 a b c 05 00 x appends abc, then x, and returns 1, the second segment; empty data
// returns nothing.
std::optional<std::uint64_t> UnpackSegments(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    std::size_t pos = 0;
    std::uint64_t segment = 0;
    while (pos < data.size()) {
        // A single trailing byte can not hold a length, so the segment it would start counts as
        // cut.
        if (data.size() - pos < 2) return segment;
        const std::size_t length = DecodeLE<std::uint16_t>(data.data() + pos);
        pos += 2;
        const std::size_t available = std::min(length, data.size() - pos);
        Append(out, data.subspan(pos, available));
        pos += available;
        if (available < length) return segment;
        ++segment;
    }
    return std::nullopt;
}

TBlobIBXEExtractor::TBlobIBXEExtractor(TLowestDBStructure& image, SlotLimitSource slotLimit)
    : image_(image), slotLimit_(std::move(slotLimit)) {}

TBlobIBXEExtractor::~TBlobIBXEExtractor() = default;

// Keys are each page's census value1; a multimap, since more than one page can claim a sequence
// and the locate steps test each.
void TBlobIBXEExtractor::SelectRelation(int relationId) {
    // currentRelation_ starts at -1, so the first call always builds the map; asking for the same
    // relation again keeps it.
    if (relationId == currentRelation_) return;
    currentRelation_ = relationId;
    pagesBySequence_.clear();
    const TMemTable& census = image_.Census();
    if (KeepsBlobsOnSmallBlobPages(image_.Ods())) {
        // Small-blob pages of every relation are listed together, so only those the census gives
        // to this relation are kept.
        for (const std::uint32_t g : image_.SmallBlobPages()) {
            const CensusEntry& entry = census.At(g);
            if (entry.owner == relationId) pagesBySequence_.emplace(static_cast<std::uint32_t>(entry.value1), g);
        }
        return;
    }
    if (const TRelDataPages* pages = image_.DataPageLists().FindByRelation(relationId)) {
        for (const std::uint32_t g : pages->pages) {
            pagesBySequence_.emplace(static_cast<std::uint32_t>(census.At(g).value1), g);
        }
    }
}

bool TBlobIBXEExtractor::ReadBlob(const BlobId& id, std::vector<std::uint8_t>& out) {
    TLogger2& log = image_.Log();
    // Reset first, so after a failed read LastHeader gives zeros rather than the previous blob's
    // header.
    lastHeader_ = {};
    const std::string parts = id.Text();
    if (id.IsUnbound()) {
        log.Error(msg::BlobUnboundRelation(parts));
        return false;
    }
    if (id.IsNull()) {
        log.Warning(msg::NullBlob());
        return false;
    }
    try {
        SelectRelation(id.relationId);
        int slots = slotLimit_ ? slotLimit_(id.relationId) : 0;
        // No source, or a count of zero or less from it, falls back to the image's largest slot
        // count.
        if (slots <= 0) slots = image_.MaxSlotCount();
        const auto location = LocateRecord(id.recordNumber, slots);
        if (!location) {
            log.Error(msg::NoBlobRootPage(parts, 0, id.recordNumber));
            return false;
        }
        const std::uint64_t sequence = location->pageSequence;
        const std::uint64_t slot = location->slot;
        const auto at = KeepsBlobsOnSmallBlobPages(image_.Ods()) ? LocateOnSmallBlobPage(id, sequence, slot)
                                                                  : LocateOnDataPage(id, sequence, slot);
        if (!at) return false;
        if (at->record.size() < kBlobHeaderSize) {
            log.Error(msg::NoBlobHeader(parts, sequence, slot, at->page));
            return false;
        }
        std::copy_n(at->record.begin(), kBlobHeaderSize, lastHeader_.bytes.begin());
        // Level 0, or no lead page, means the content sits in the record after its header.
        if (lastHeader_.Level() != 0 && lastHeader_.LeadPage() != 0) {
            // False when a page of the blob is missing or its segments run short: the content is not whole.
            return ReadBlobByLeadPage(image_, LinksByLead(), lastHeader_.LeadPage(), lastHeader_.IsStream(), parts, out);
        }
        return ReadLevel0(id, *at, sequence, slot, out);
    } catch (const std::exception& e) {
        log.Error(msg::BlobReadFailed(parts, e.what()));
        return false;
    }
}

std::optional<TBlobIBXEExtractor::Located> TBlobIBXEExtractor::LocateOnDataPage(const BlobId& id, std::uint64_t sequence,
                                                                                 std::uint64_t slot) {
    TLogger2& log = image_.Log();
    const std::string parts = id.Text();
    if (pagesBySequence_.empty()) {
        log.Error(msg::NoBlobDataPages(parts));
        return std::nullopt;
    }
    const TDataPage* found = nullptr;
    const auto [first, last] = pagesBySequence_.equal_range(sequence);
    for (auto it = first; it != last && !found; ++it) {
        // The cached page is reused only when it has this page number and is a TDataPage, since
        // the small-blob path keeps plain pages in the same pointer.
        if (!lastPage_ || lastPage_->PageNumber() != it->second || !dynamic_cast<TDataPage*>(lastPage_.get())) {
            try {
                lastPage_ = std::make_unique<TDataPage>(image_, it->second);
            } catch (const std::exception&) {
                // A page that can not be built is skipped and the next candidate of the sequence
                // tried.
                lastPage_.reset();
                continue;
            }
        }
        const auto* page = static_cast<const TDataPage*>(lastPage_.get());
        // A page holding the tail of a large record carries sequence 0 whatever its place; it is never
        // the page of a sequence.
        const bool orphan = !image_.TakenByStructure(page->PageNumber()) && (page->Flags() & kDataPageOrphan);
        // The page must be a data page, not an orphan, of this relation (compared as 16 bits) and
        // of this sequence; the census entry alone is not enough.
        if (image_.IsDataPage(page->PageNumber()) && !orphan &&
            page->RelationId() == static_cast<std::uint16_t>(id.relationId) && page->Sequence() == sequence) {
            found = page;
        }
    }
    if (!found) {
        log.Error(msg::NoBlobRootPage(parts, sequence, slot));
        return std::nullopt;
    }
    const auto entry = found->Slot(slot);
    const auto bytes = found->Bytes();
    // A missing or empty slot, or one whose offset lies past the page, means no record.
    if (!entry || entry->Empty() || entry->offset >= bytes.size()) {
        log.Error(msg::NoBlobSlot(slot, found->PageNumber(), parts, sequence));
        return std::nullopt;
    }
    // Cut to the page's end when the slot claims more.
    const std::size_t length = std::min<std::size_t>(entry->length, bytes.size() - entry->offset);
    const auto record = bytes.subspan(entry->offset, length);
    // A record too short to hold the flags gets the default 0 and so is not a blob.
    const std::uint16_t flags = ByteReader(record).AtOr<std::uint16_t>(10, 0);
    if (!(flags & kRecordBlob)) {
        log.Error(msg::NotABlobRecord(slot, found->PageNumber(), parts, flags));
        return std::nullopt;
    }
    return Located{found->PageNumber(), record};
}

std::optional<TBlobIBXEExtractor::Located> TBlobIBXEExtractor::LocateOnSmallBlobPage(const BlobId& id,
                                                                                      std::uint64_t sequence,
                                                                                      std::uint64_t slot) {
    TLogger2& log = image_.Log();
    const std::string parts = id.Text();
    if (pagesBySequence_.empty()) {
        log.Error(msg::NoSmallBlobPages(parts));
        return std::nullopt;
    }
    const TBasicPage* found = nullptr;
    const auto [first, last] = pagesBySequence_.equal_range(sequence);
    for (auto it = first; it != last && !found; ++it) {
        // The reverse of the data-page test: a cached TDataPage is replaced by a plain page.
        if (!lastPage_ || lastPage_->PageNumber() != it->second || dynamic_cast<TDataPage*>(lastPage_.get())) {
            try {
                lastPage_ = std::make_unique<TBasicPage>(image_, it->second);
            } catch (const std::exception&) {
                lastPage_.reset();
                continue;
            }
        }
        const ByteReader r(lastPage_->Bytes());
        // Page type, a 32-bit sequence at 16 and a 16-bit relation id at 20 must all match.
        if (lastPage_->Type() == kPageSmallBlobs && r.AtOr<std::uint32_t>(16, ~0u) == sequence &&
            r.AtOr<std::uint16_t>(20, 0) == static_cast<std::uint16_t>(id.relationId)) {
            found = lastPage_.get();
        }
    }
    if (!found) {
        log.Error(msg::NoSmallBlobPage(parts, sequence, slot));
        return std::nullopt;
    }
    const ByteReader r(found->Bytes());
    const std::uint16_t count = r.AtOr<std::uint16_t>(22, 0);
    // Slot entries start at 24, four bytes each, offset then length: slot 2 reads 32 and 34.
    const auto offset = r.At<std::uint16_t>(24 + 4 * slot);
    const auto length = r.At<std::uint16_t>(26 + 4 * slot);
    // A slot beyond the page's count, an entry that can not be read, an offset of 0 or one past
    // the page all mean an empty slot.
    if (slot >= count || !offset || !length || *offset == 0 || *offset >= r.Size()) {
        log.Error(msg::NoBlobSlot(slot, found->PageNumber(), parts, sequence));
        return std::nullopt;
    }
    // Cut to the page's end when the length claims more.
    const std::size_t n = std::min<std::size_t>(*length, r.Size() - *offset);
    return Located{found->PageNumber(), found->Bytes().subspan(*offset, n)};
}

bool TBlobIBXEExtractor::ReadLevel0(const BlobId& id, const Located& at, std::uint64_t sequence, std::uint64_t slot,
                                    std::vector<std::uint8_t>& out) {
    TLogger2& log = image_.Log();
    const std::string parts = id.Text();
    // Bounded by the record's own length: the bytes after it on the page belong to other records.
    const Level0Fault fault = ReadLevel0Data(lastHeader_, at.record.subspan(kBlobHeaderSize), out);
    // Each fault is logged with where the record lay, yet the call returns true with the bytes
    // taken before the fault.
    switch (fault.kind) {
        case Level0Fault::kNone: break;
        case Level0Fault::kStreamShort:
            log.Error(msg::BlobStreamShort(parts, sequence, at.page, slot, lastHeader_.TotalLength()));
            break;
        case Level0Fault::kSegmentLengthMissing:
            log.Error(msg::BlobSegmentShort(parts, sequence, at.page, slot, fault.segment));
            break;
        case Level0Fault::kSegmentTooLong:
            log.Error(msg::BlobSegmentTooLong(parts, sequence, at.page, slot, fault.segment));
            break;
    }
    return true;
}

Level0Fault ReadLevel0Data(const BlobHeader& header, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    if (header.IsStream()) {
        const std::size_t total = header.TotalLength();
        // Example: a total of 100 with 60 bytes left in the record appends the 60 and reports a
        // short stream.
        const std::size_t n = std::min(total, data.size());
        Append(out, data.first(n));
        return n < total ? Level0Fault{Level0Fault::kStreamShort, 0} : Level0Fault{};
    }
    std::size_t pos = 0;
    // Each segment takes at least its 2 length bytes: a damaged count ends with the record.
    const std::uint32_t segments = header.SegmentCount();
    for (std::uint32_t s = 0; s < segments; ++s) {
        // Fewer than 2 bytes left for segment s's length: a count of 3 with data for two segments
        // stops at s = 2.
        if (data.size() - pos < 2) return {Level0Fault::kSegmentLengthMissing, s};
        const std::size_t length = DecodeLE<std::uint16_t>(data.data() + pos);
        pos += 2;
        const std::size_t available = std::min(length, data.size() - pos);
        Append(out, data.subspan(pos, available));
        pos += available;
        // The segment's bytes that are there stay appended before the fault is returned.
        if (available < length) return {Level0Fault::kSegmentTooLong, s};
    }
    return {};
}

const std::vector<TBlobDataLink>& TBlobIBXEExtractor::LinksByLead() {
    // Sorted on first use and kept for the extractor's life; later reads search the same copy.
    if (!linksSorted_) {
        linksByLead_ = LinksByLeadPage(image_.BlobLinks());
        linksSorted_ = true;
    }
    return linksByLead_;
}

std::vector<TBlobDataLink> LinksByLeadPage(const std::vector<TBlobDataLink>& links) {
    std::vector<TBlobDataLink> sorted = links;
    // Stable, so among links with the same lead page and sequence the census order stands, and the
    // first of them is the one ReadBlobByLeadPage reads.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TBlobDataLink& a, const TBlobDataLink& b) {
        return a.leadPage != b.leadPage ? a.leadPage < b.leadPage : a.sequence < b.sequence;
    });
    return sorted;
}

bool ReadBlobByLeadPage(TLowestDBStructure& image, std::span<const TBlobDataLink> linksByLead, std::uint32_t lead,
                        bool stream, const std::string& label, std::vector<std::uint8_t>& out) {
    TLogger2& log = image.Log();
    // The comparison looks at the lead page only, which needs the links ordered as LinksByLeadPage
    // leaves them.
    const auto range = std::equal_range(linksByLead.begin(), linksByLead.end(), TBlobDataLink{0, lead, 0},
                                        [](const TBlobDataLink& a, const TBlobDataLink& b) { return a.leadPage < b.leadPage; });
    // Most a page can carry after its 28 header bytes; 0 when the page size is smaller.
    const std::size_t limit = image.PageSize() > kBlobPageDataOffset ? image.PageSize() - kBlobPageDataOffset : 0;
    std::vector<std::uint8_t> scratch;
    // Stream data goes straight to out; segmented data is gathered first and unpacked after the
    // loop, so a segment can run across pages.
    std::vector<std::uint8_t>& target = stream ? out : scratch;
    TBuffer page;
    // The pages of a blob are numbered from 0 without a gap: a missing one leaves the content short.
    std::uint32_t expected = 0;
    bool whole = true;
    for (auto it = range.first; it != range.second; ++it) {
        // A page left over from a freed blob can share the lead page; the first of a sequence wins.
        if (it != range.first && std::prev(it)->sequence == it->sequence) continue;
        // Only the first gap is logged: with sequences 0, 1, 3 the third link finds 2 expected,
        // logs page 2 missing and marks the content not whole.
        if (it->sequence != expected && whole) {
            log.Error(msg::BlobPageMissing(label, lead, expected));
            whole = false;
        }
        expected = it->sequence + 1;
        image.ReadPage(page, it->page);
        const ByteReader r(page.Bytes());
        std::size_t length = r.AtOr<std::uint16_t>(24, 0);
        // A length past the page's capacity is logged and cut but does not by itself make the
        // content not whole.
        if (length > limit) {
            log.Error(msg::BlobPageTooLong(label, it->page, length));
            length = limit;
        }
        const std::size_t available = r.Size() > kBlobPageDataOffset ? r.Size() - kBlobPageDataOffset : 0;
        if (available < length) {
            log.Error(msg::BlobPageShort(label, it->page));
            whole = false;
        }
        // Takes what the page has, from offset 28, or from the page's end when the page is
        // shorter.
        Append(target, page.Bytes().subspan(std::min(kBlobPageDataOffset, page.Bytes().size()), std::min(length, available)));
    }
    // No link to this lead page at all: the content is reported missing from page 0.
    if (range.first == range.second) {
        log.Error(msg::BlobPageMissing(label, lead, 0));
        whole = false;
    }
    if (!stream) {
        if (const auto cut = UnpackSegments(scratch, out)) {
            log.Error(msg::BlobPagesSegmentShort(label, *cut));
            whole = false;
        }
    }
    return whole;
}

}  // namespace korvandel
