/*
 * Walks every relation's data pages in an opened image and checks the record layer against its own
 * rules. CheckRecords checks each page's slot directory and the record in each of its first 64
 * slots. For each record it checks the segment, compression round trip and expansion limit, and it
 * also reads each record's data as differences against the previous record. Record starts with a
 * back page are collected, at most 32 for the whole image, and each list's starts are followed as
 * version chains through a VersionIndex of that list's pages. A second pass rewrites each record
 * in place, saves the page and reads it again. Calls into the record layer go through Refusable,
 * which tolerates only KorvandelError.
 */
#include "record_checks.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "fuzz_harness.h"
#include "records/compression.h"
#include "records/custom_record.h"
#include "records/data_page.h"
#include "records/versions.h"
#include "storage/byte_reader.h"

namespace korvandel::fuzz {

namespace {

// Bounds the work per input: a damaged page may claim thousands of slots, and every chain rereads pages.
constexpr std::size_t kSlotsPerPage = 64;
// The cap on chain starts covers the whole image, not each list: starts is never cleared, so later
// lists may get none.
constexpr std::size_t kChains = 32;
// Direct resolution runs on chain indexes 1 to 3: the loop starts at 1 and stops below this bound.
constexpr std::size_t kResolvedPerChain = 4;

using ByteSpan = std::span<const std::uint8_t>;

// True only for equal lengths and equal bytes.
bool Same(ByteSpan a, ByteSpan b) { return std::ranges::equal(a, b); }

// Walkers are prepared for the errors of this program (a page that does not parse, a read past the
// file) and for nothing else.
template <class Step>
bool Refusable(Step&& step, const char* what) {
    // Returns true when step finished, false after a KorvandelError so the caller skips checks
    // that need its result; any other std::exception aborts through Expect.
    try {
        step();
        return true;
    } catch (const KorvandelError&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", what, e.what());
        Expect(false, "the record layer fails only with its own errors");
    }
    return false;
}

// A record whose version chain is walked after its list's pages: the list's relation, its page and
// slot, and its data image, which the chain's first version must reproduce.
struct ChainStart {
    int relation;
    std::uint32_t page;
    std::uint16_t slot;
    std::vector<std::uint8_t> data;
};

// The directory starts at byte 24 with 4-byte entries, a 16-bit offset then a 16-bit length. Fewer
// entries than SlotCount may be read only when another would overrun the page: a 1024-byte page
// holds (1024-24)/4 = 250, so a count of 300 reads 250.
void CheckDirectory(const TDataPage& page) {
    const std::size_t read = page.SlotsRead();
    const auto size = static_cast<std::size_t>(page.Size());
    Expect(read <= page.SlotCount() && 24 + 4 * read <= size, "the slot directory is read within the page");
    Expect(read == page.SlotCount() || 24 + 4 * (read + 1) > size, "the slot directory stops only at the page's end");
    // Slot gives nothing for any index at or past the slots read.
    Expect(!page.Slot(read), "no slot past the slots read");
    const ByteReader r(page.Bytes());
    // Only the first 64 entries are compared, to bound the work per page.
    for (std::size_t i = 0; i < std::min(read, kSlotsPerPage); ++i) {
        const SlotEntry slot = *page.Slot(i);
        Expect(slot.offset == r.At<std::uint16_t>(24 + 4 * i) && slot.length == r.At<std::uint16_t>(26 + 4 * i),
               "a slot holds its directory entry");
    }
}

// The data must compress and expand back to exactly itself, with no truncated literal and no limit
// reached.
void CheckCompression(ByteSpan data) {
    const auto packed = CompressRecordData(data);
    std::vector<std::uint8_t> back;
    const ExpandOutcome outcome = ExpandRecordData(packed, back);
    Expect(!outcome.truncatedLiteral && !outcome.limitReached && Same(back, data), "compressed data expands to itself");
}

// A lower limit cuts the same expansion shorter, and says so exactly when it cut.
void CheckExpansionLimit(ByteSpan stored) {
    std::vector<std::uint8_t> whole;
    ExpandRecordData(stored, whole);
    Expect(whole.size() <= kMaxRecordData, "an expansion stays within the record limit");
    // The limit is half the full length: 10 bytes give a limit of 5, which must cut and report it;
    // an empty expansion gives 0, with nothing cut and no report.
    const std::size_t limit = whole.size() / 2;
    std::vector<std::uint8_t> part;
    const ExpandOutcome cut = ExpandRecordData(stored, part, limit);
    Expect(part.size() <= limit && Same(part, ByteSpan(whole).first(part.size())), "a lower limit gives a prefix");
    Expect(cut.limitReached == (whole.size() > limit), "an expansion reports the limit exactly when it cut there");
}

std::unique_ptr<TCustomRecord> CheckRecord(TLowestDBStructure& image, const TDataPage& page, std::size_t s,
                                           TAbstractRecordConstructor& factory) {
    std::unique_ptr<TCustomRecord> record;
    // A refusal ends the checks for this slot.
    if (!Refusable([&] { record = ReadRecord(image, page, static_cast<int>(s), factory, true); }, "ReadRecord")) return nullptr;
    const SlotEntry slot = *page.Slot(s);
    const auto pageSize = static_cast<std::size_t>(page.Size());
    // A record must come back exactly when the segment is non-empty, starts at byte 16 or later
    // and ends within the page: offset 4000 with length 200 on a 4096-byte page is not usable.
    const bool usable = slot.length > 0 && slot.offset >= 16 && std::size_t{slot.offset} + slot.length <= pageSize;
    Expect((record != nullptr) == usable, "a record is read exactly from a slot whose segment lies within the page");
    if (!record) return nullptr;

    Expect(record->Header() != nullptr, "a record read has a header");
    const TRecordHeader& header = *record->Header();
    const ByteSpan raw = record->Bytes();
    Expect(record->FirstSegmentLength() == slot.length && raw.size() >= slot.length &&
               Same(raw.first(slot.length), page.Bytes().subspan(slot.offset, slot.length)),
           "a raw image starts with its slot's segment");
    // A chain head is marked incomplete but not fragment; any other record's raw image must be its
    // own segment alone.
    const bool chainHead = (header.Flags() & kRecordIncomplete) && !(header.Flags() & kRecordFragment);
    Expect(chainHead || raw.size() == slot.length, "only the head of a fragment chain takes bytes from other slots");
    Expect(record->Uncompressed() == ((header.Flags() & kRecordNotPacked) != 0), "the not-packed flag is kept");
    Expect(static_cast<std::size_t>(record->DataSize()) <= kMaxRecordData, "a data image stays within the record limit");
    CheckCompression(record->DataImage().Bytes());
    // The limit check runs on the stored bytes after the header, and only for packed non-blob
    // records with bytes beyond the header.
    if (!header.IsBlob() && !record->Uncompressed() && raw.size() > header.HeaderLength()) {
        CheckExpansionLimit(raw.subspan(header.HeaderLength()));
    }
    return record;
}

// Any record's data read as differences against the one before it: bounded by its base, or refused.
void CheckDifferences(ByteSpan base, ByteSpan differences) {
    // An empty result means the differences were refused; the first record of a page is checked
    // against an empty base.
    const auto applied = ApplyDifferences(base, differences);
    Expect(!applied || applied->size() <= base.size(), "differences never make a version longer than its base");
}

void CheckChain(TLowestDBStructure& image, const VersionIndex& index, const ChainStart& start,
                TAbstractRecordConstructor& factory) {
    std::vector<RecordVersion> chain;
    if (!Refusable([&] { chain = ReadVersionChain(image, start.page, start.slot, factory); }, "ReadVersionChain")) return;
    // An empty chain fails this Expect, which aborts before chain[0] is read below.
    Expect(!chain.empty() && chain.size() <= 256, "a version chain ends within 256 versions");
    Expect(chain[0].page == start.page && chain[0].slot == start.slot && chain[0].resolved && Same(chain[0].data, start.data),
           "a version chain starts with the record asked for");
    // Each version's page and slot pair goes into seen, so any loop in the chain shows up as a
    // failed insert.
    std::set<std::pair<std::uint32_t, std::uint16_t>> seen;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const RecordVersion& v = chain[i];
        Expect(seen.insert({v.page, v.slot}).second, "a version chain visits no slot twice");
        Expect(v.data.size() <= kMaxRecordData, "a version's data stays within the record limit");
        // A version that could not be resolved must come from differences and carry a reason.
        Expect(v.resolved || (v.fromDifferences && !v.problem.empty()), "only a version from differences is lost, and says why");
        if (!v.fromDifferences) continue;
        // Differences are applied only when the version before carries the delta flag, so the
        // first version is never one.
        Expect(i > 0 && (chain[i - 1].flags & kRecordDelta), "a version is rebuilt from differences only behind a delta");
        Expect(!v.resolved || (chain[i - 1].resolved && v.data.size() <= chain[i - 1].data.size()),
               "a version from differences is rebuilt on a resolved base, never longer");
    }
    std::vector<RecordVersion> shorter;
    // Asking for 2 versions must give the first min(2, length) of the full chain.
    if (Refusable([&] { shorter = ReadVersionChain(image, start.page, start.slot, factory, 2); }, "ReadVersionChain")) {
        Expect(shorter.size() == std::min<std::size_t>(2, chain.size()), "a chain stops at the versions asked for");
        for (std::size_t i = 0; i < shorter.size(); ++i) {
            Expect(shorter[i].page == chain[i].page && shorter[i].slot == chain[i].slot, "a shorter chain is a prefix");
        }
    }
    // Later versions are resolved on their own through the list's index, independently of the
    // chain walk.
    for (std::size_t i = 1; i < std::min(chain.size(), kResolvedPerChain); ++i) {
        RecordVersion v;
        if (!Refusable([&] { v = ResolveVersion(image, index, chain[i].page, chain[i].slot, factory); }, "ResolveVersion")) continue;
        Expect(v.page == chain[i].page && v.slot == chain[i].slot, "a resolved version is the one asked for");
        Expect(v.data.size() <= kMaxRecordData, "a resolved version stays within the record limit");
    }
}

// Rereads the page from the image, so it sees the bytes earlier rewrites left.
void CheckRewrite(TLowestDBStructure& image, std::uint32_t pageNumber, std::size_t s, TAbstractRecordConstructor& factory) {
    std::unique_ptr<TDataPage> page;
    std::unique_ptr<TCustomRecord> record;
    if (!Refusable([&] {
            page = std::make_unique<TDataPage>(image, pageNumber);
            record = ReadRecord(image, *page, static_cast<int>(s), factory, false);
        }, "ReadRecord")) return;
    if (!record) return;
    // The page bytes and the data image are copied before Store, which may change both.
    const std::vector<std::uint8_t> before(page->Bytes().begin(), page->Bytes().end());
    const std::vector<std::uint8_t> data(record->DataImage().Bytes().begin(), record->DataImage().Bytes().end());
    const SlotEntry slot = *page->Slot(s);
    bool written = false;
    if (!Refusable([&] {
            record->Store();
            written = record->WriteToPage(*page);
        }, "WriteToPage")) return;
    // A refused rewrite must leave every byte of the page unchanged.
    if (!written) {
        Expect(Same(page->Bytes(), before), "a refused rewrite leaves the page as it was");
        return;
    }
    Expect(!(record->Header()->Flags() & kRecordIncomplete), "the head of a fragment chain is never rewritten in place");
    const ByteSpan after = page->Bytes();
    // Only bytes inside the slot's segment may change: for offset 100 and length 40, bytes 0 to 99
    // and from 140 on stay as they were.
    const std::size_t end = std::size_t{slot.offset} + slot.length;
    Expect(Same(after.first(slot.offset), ByteSpan(before).first(slot.offset)) &&
               Same(after.subspan(end), ByteSpan(before).subspan(end)),
           "a rewrite stays within its slot");
    std::unique_ptr<TCustomRecord> again;
    // Save puts the page back into the image, so the reread below comes from the image, not this
    // buffer.
    if (!Refusable([&] { page->Save(); }, "Save")) return;
    Refusable([&] {
        const TDataPage reread(image, pageNumber);
        again = ReadRecord(image, reread, static_cast<int>(s), factory, false);
    }, "ReadRecord");
    // When the reread is refused, again stays null and this Expect aborts.
    Expect(again && Same(again->DataImage().Bytes(), data), "a rewritten record reads back as the same data image");
}

}  // namespace

void CheckRecords(TLowestDBStructure& image) {
    const TDatapagesLists& lists = image.DataPageLists();
    // One constructor, built from the image's ODS and log, serves every read below.
    TAbstractRecordConstructor factory(image.Ods(), &image.Log());
    std::vector<ChainStart> starts;
    for (std::size_t l = 0; l < lists.Count(); ++l) {
        const TRelDataPages& list = *lists.ByIndex(l);
        for (const std::uint32_t pageNumber : list.pages) {
            std::unique_ptr<TDataPage> page;
            if (!Refusable([&] { page = std::make_unique<TDataPage>(image, pageNumber); }, "TDataPage")) continue;
            CheckDirectory(*page);
            // previous restarts empty on each page, so differences are only tried between records
            // of one page.
            std::vector<std::uint8_t> previous;
            for (std::size_t s = 0; s < std::min(page->SlotsRead(), kSlotsPerPage); ++s) {
                const auto record = CheckRecord(image, *page, s, factory);
                if (!record) continue;
                const ByteSpan data = record->DataImage().Bytes();
                CheckDifferences(previous, data);
                previous.assign(data.begin(), data.end());
                const TRecordHeader& header = *record->Header();
                // Only a record start with a nonzero back page is kept, until the image-wide cap
                // is reached.
                if (header.IsRecordStart() && header.BackPage() != 0 && starts.size() < kChains) {
                    starts.push_back({list.relationId, pageNumber, static_cast<std::uint16_t>(s), previous});
                }
            }
        }
        // The index is built after the list's pages are walked, and only this list's starts are
        // followed through it.
        const VersionIndex index(image, list.pages);
        for (const ChainStart& start : starts) {
            if (start.relation == list.relationId) CheckChain(image, index, start, factory);
        }
    }
    // Rewrites last: they change the pages the checks above read.
    for (std::size_t l = 0; l < lists.Count(); ++l) {
        for (const std::uint32_t pageNumber : lists.ByIndex(l)->pages) {
            std::size_t slots = 0;
            // A refused page leaves slots at 0, so its records are not rewritten.
            Refusable([&] { slots = TDataPage(image, pageNumber).SlotsRead(); }, "TDataPage");
            for (std::size_t s = 0; s < std::min(slots, kSlotsPerPage); ++s) CheckRewrite(image, pageNumber, s, factory);
        }
    }
}

}  // namespace korvandel::fuzz
