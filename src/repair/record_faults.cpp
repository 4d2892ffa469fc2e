/*
 * Scans a data page slot by slot for records the engine would trip on, and empties a faulty blob
 * in place. FindRecordFaults judges each non-empty slot in a fixed order: its bounds against the
 * slot directory and the page end, its header flags against those the ODS allows, then either the
 * walk of a blob's pages through BlobFault or a full read of a primary record and a comparison of
 * its expanded length with the format's. Each slot yields at most one fault, the first one found.
 * EmptyBlob is what the repair applies to a Blob fault.
 */
#include "record_faults.h"

#include <algorithm>
#include <set>
#include <utility>

#include "records/custom_record.h"
#include "records/data_page.h"
#include "records/record_header.h"
#include "repair/messages.h"
#include "storage/byte_reader.h"
#include "storage/lowest_db_structure.h"
#include "storage/page_kinds.h"

namespace korvandel {

namespace {

// A slot that passes the bounds test holds at least this many bytes, so the flags word at offset
// 10 can be read with no further check.
constexpr std::size_t kShortestHeader = 13;
constexpr std::uint16_t kKnownFlags = 0x0FFF;  // deleted ... not packed: every flag Firebird writes
// InterBase from 7 on marks nearly every record with a flag of its own.
constexpr std::uint16_t kInterBaseFlag = 0x2000;

std::uint16_t KnownFlags(OdsVersion ods) {
    const std::uint32_t major = OdsMajor(ods);
    // Only ODS majors from 11 up to, but not including, 0x8000 also accept the InterBase flag;
    // every other major accepts only the low twelve bits.
    return major >= 11 && major < 0x8000 ? kKnownFlags | kInterBaseFlag : kKnownFlags;
}
constexpr std::size_t kBlobHeader = 28;        // lead page, max sequence, max segment, flags, level, count, length, ...
constexpr std::uint8_t kBlobPointerPage = 0x01;  // a blob page that lists pages instead of holding data

// The fields of a blob page read at fixed offsets: type at 0, flags at 1, lead page at 16,
// sequence at 20, length at 24.
struct BlobPageHeader {
    std::uint8_t type = 0;
    std::uint8_t flags = 0;
    std::uint32_t lead = 0;
    std::uint32_t sequence = 0;
    std::uint16_t length = 0;
    std::vector<std::uint32_t> pages;  // of a pointer page
};

std::optional<BlobPageHeader> ReadBlobPage(TLowestDBStructure& image, std::uint32_t page) {
    // Page 0 is the header and never a blob page; numbers past the census cannot be read.
    if (page == 0 || page >= image.Census().Count()) return std::nullopt;
    TBuffer buffer;
    try {
        image.ReadPage(buffer, page);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const ByteReader r(buffer.Bytes());
    BlobPageHeader h;
    // AtOr yields 0 for a field the buffer does not reach, so a short page reads as type 0 and
    // fails every test that follows.
    h.type = r.AtOr<std::uint8_t>(0, 0);
    h.flags = r.AtOr<std::uint8_t>(1, 0);
    h.lead = r.AtOr<std::uint32_t>(16, 0);
    h.sequence = r.AtOr<std::uint32_t>(20, 0);
    h.length = r.AtOr<std::uint16_t>(24, 0);
    if (h.flags & kBlobPointerPage) {
        // The length counts bytes of page numbers: a pointer page with length 40 lists 10 pages,
        // read from offset 28 onward. The list stops at the first entry At cannot give, or at a
        // zero.
        for (std::size_t i = 0; i < h.length / 4u; ++i) {
            const auto p = r.At<std::uint32_t>(kBlobHeader + 4 * i);
            if (!p) break;
            h.pages.push_back(*p);
        }
    }
    return h;
}

// What is wrong with the blob in the segment; empty when nothing. pages: the pages found to be its own.
std::string BlobFault(TLowestDBStructure& image, std::span<const std::uint8_t> segment, std::vector<std::uint32_t>& pages,
                      std::uint32_t& stray) {
    // The blob record header keeps the lead page at 0, the highest sequence at 4, the level byte
    // at 12 and the data length at 20. Nothing past the 28 header bytes can be read without them.
    if (segment.size() < kBlobHeader) return msg::kFaultBlobShort;
    const std::uint32_t lead = DecodeLE<std::uint32_t>(segment.data());
    const std::uint32_t maxSequence = DecodeLE<std::uint32_t>(segment.data() + 4);
    const std::uint8_t level = segment[12];
    const std::uint32_t length = DecodeLE<std::uint32_t>(segment.data() + 20);
    if (level > 2) return msg::FaultBlobLevel(level);
    // Level 0 keeps its data in the record itself. A 100-byte segment leaves 72 bytes after the
    // header, so a length of up to 72 passes.
    if (level == 0) return length <= segment.size() - kBlobHeader ? std::string() : msg::FaultBlobLength(length);
    // The first fault is the blob's; the pages after it that are the blob's own are still collected, so
    // that they are freed with it.
    std::string fault;
    // The sequence counts the data pages in the order they are named, which is what each page must
    // carry as its own sequence. The seen set catches a page named twice, including a loop.
    std::uint32_t sequence = 0;
    std::set<std::uint32_t> seen;
    // A page is accepted only on its first naming, when it can be read, is a blob page and has the
    // blob's lead page; a data page must also carry the expected sequence. Only the first refusal
    // sets the fault. The stray page is set only when the page was read but is of another type.
    const auto take = [&](std::uint32_t p, bool pointer) -> bool {
        const bool first = seen.insert(p).second;
        const auto h = first ? ReadBlobPage(image, p) : std::nullopt;
        if (!first || !h || h->type != kPageBlob || h->lead != lead || (!pointer && h->sequence != sequence)) {
            if (fault.empty()) {
                const char* why = !first                         ? msg::kBlobPageTwice
                                  : !h || h->type != kPageBlob   ? msg::kBlobPageNotBlob
                                                                 : msg::kBlobPageOfAnother;
                fault = msg::FaultBlobPage(p, why);
                if (h && h->type != kPageBlob) stray = p;
            }
            return false;
        }
        pages.push_back(p);
        return true;
    };
    // Each 4-byte entry after the header is a page number; trailing bytes shorter than an entry
    // are ignored.
    for (std::size_t i = 0; i + 4 <= segment.size() - kBlobHeader; i += 4) {
        const std::uint32_t p = DecodeLE<std::uint32_t>(segment.data() + kBlobHeader + i);
        if (level == 1) {
            take(p, false);
            // The sequence advances even when the page is refused, so that each later page is
            // still judged at its own place.
            ++sequence;
            continue;
        }
        if (!take(p, true)) continue;  // the data pages a lost pointer page listed are not known
        // At level 2 each entry is a pointer page, and the data pages it lists are taken in turn.
        const auto pointer = ReadBlobPage(image, p);
        for (const std::uint32_t data : pointer->pages) {
            take(data, false);
            ++sequence;
        }
    }
    if (!fault.empty()) return fault;
    // The walk must end with the highest sequence plus one data pages. For example, a maximum
    // sequence of 4 needs 5 pages. Zero pages is tested first because 0 - 1 would wrap.
    if (sequence == 0 || sequence - 1 != maxSequence) return msg::FaultBlobTruncated(sequence, maxSequence);
    return {};
}

// A fault with no blob pages and no stray page; only Blob faults fill those in.
RecordFault Fault(std::size_t slot, RecordFaultKind kind, std::string why) {
    RecordFault f;
    f.slot = slot;
    f.kind = kind;
    f.why = std::move(why);
    return f;
}

}  // namespace

std::vector<RecordFault> FindRecordFaults(TLowestDBStructure& image, const TDataPage& page, const FormatLength& formatLength) {
    std::vector<RecordFault> faults;
    const auto size = static_cast<std::size_t>(page.Size());
    // The slot directory starts at offset 24 with 4 bytes per slot. With 10 slots a record must
    // start at offset 64 or later.
    const std::size_t directoryEnd = 24 + 4 * static_cast<std::size_t>(page.SlotCount());
    // A record reader with no model, used only to follow the fragment chain and expand the data.
    TAbstractRecordConstructor plain(image.Ods(), nullptr);
    for (std::size_t i = 0; i < page.SlotsRead(); ++i) {
        const auto slot = page.Slot(i);
        if (!slot || slot->Empty()) continue;
        // The offset is tested against the size first, so size - offset cannot underflow in the
        // length test.
        if (slot->offset < directoryEnd || slot->offset >= size || slot->length > size - slot->offset ||
            slot->length < kShortestHeader) {
            faults.push_back(Fault(i, RecordFaultKind::SlotOffPage, msg::FaultSlot(slot->offset, slot->length)));
            continue;
        }
        const std::span<const std::uint8_t> segment(page.Data() + slot->offset, slot->length);
        const std::uint16_t flags = DecodeLE<std::uint16_t>(segment.data() + 10);
        // A record with unknown flags is judged no further, because its other fields cannot be
        // relied on.
        if (flags & ~KnownFlags(image.Ods())) {
            faults.push_back(Fault(i, RecordFaultKind::Flags, msg::FaultFlags(flags)));
            continue;
        }
        // Blob records are judged only by the walk of their pages and never by format length.
        if (flags & kRecordBlob) {
            std::vector<std::uint32_t> pages;
            std::uint32_t stray = 0;
            const std::string why = BlobFault(image, segment, pages, stray);
            if (!why.empty()) {
                RecordFault f = Fault(i, RecordFaultKind::Blob, why);
                f.blobPages = std::move(pages);
                f.strayPage = stray;
                faults.push_back(std::move(f));
            }
            continue;
        }
        // Fragments are judged with the record they belong to; a deleted record keeps no data, and an old
        // version may keep only its differences.
        if (flags & (kRecordFragment | kRecordDeleted | kRecordOldVersion)) continue;
        const TRecordHeader header(segment, image.Ods());
        // The header length depends on the kind of header, so a slot can pass the shortest-header
        // test and still not hold its own header.
        if (segment.size() < header.HeaderLength()) {
            faults.push_back(Fault(i, RecordFaultKind::SlotOffPage, msg::FaultSlot(slot->offset, slot->length)));
            continue;
        }
        std::unique_ptr<TCustomRecord> record;
        try {
            // Reading follows the record's fragments; an exception becomes a Chain fault that
            // carries the exception's text.
            record = ReadRecord(image, page, static_cast<int>(i), plain, false);
        } catch (const std::exception& e) {
            faults.push_back(Fault(i, RecordFaultKind::Chain, e.what()));
            continue;
        }
        if (!record) continue;
        if (!record->Damage().empty()) {
            faults.push_back(Fault(i, RecordFaultKind::Chain, record->Damage()));
            continue;
        }
        // Length is judged only when a format length function was given and it knows this
        // relation's format.
        const auto length = formatLength ? formatLength(page.RelationId(), header.FormatNumber()) : std::nullopt;
        if (length && static_cast<std::size_t>(record->DataSize()) != *length) {
            faults.push_back(Fault(i, RecordFaultKind::Length, msg::FaultLength(record->DataSize(), *length, header.FormatNumber())));
        }
    }
    return faults;
}

void EmptyBlob(TDataPage& page, std::size_t slot) {
    const auto entry = page.Slot(slot);
    // Leaves the page untouched when the slot is empty or too short to hold a blob header, or when
    // that header would run past the page end.
    if (!entry || entry->length < kBlobHeader || entry->offset + kBlobHeader > static_cast<std::size_t>(page.Size())) return;
    auto bytes = page.Bytes();
    const std::size_t at = entry->offset;
    // The flags word and the 4 bytes at offset 24 are saved before the header is zeroed, and
    // written back afterwards.
    const std::uint16_t flags = DecodeLE<std::uint16_t>(bytes.data() + at + 10);
    const std::uint32_t subTypeAndCharset = DecodeLE<std::uint32_t>(bytes.data() + at + 24);
    // With the lead page, level and length all zero, the record reads as a level 0 blob with no
    // data, which BlobFault accepts.
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kBlobHeader, 0);
    // Still a blob, of the kind and character set it was.
    PutLE<std::uint16_t>(bytes, at + 10, flags);
    PutLE<std::uint32_t>(bytes, at + 24, subTypeAndCharset);
    // The slot now covers only the 28 header bytes; any old bytes after them stay on the page but
    // no slot points to them.
    page.SetSlot(slot, {entry->offset, static_cast<std::uint16_t>(kBlobHeader)});
}

}  // namespace korvandel
