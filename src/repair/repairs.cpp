/*
 * Carries out the in-place repairs of a run: the header, index roots and transaction inventory
 * pages, each relation's pointer pages, data pages and records, and the page inventory pages. Each
 * repair uses the census and the RDB$PAGES records to decide which pages are bad. It then asks
 * WhyNotWritable whether a page may be overwritten, and either stages a rebuilt image or mends the
 * page in place. The relation and data page repairs add the pages they cut loose to the run's
 * findings, and the page inventory repair marks those pages free. Every Execute returns true when
 * errors remain.
 */
#include "repairs.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "metadata/database_model.h"
#include "metadata/layout_choice.h"
#include "metadata/sql_names.h"
#include "metadata/system_readers.h"
#include "metadata/system_record.h"
#include "repair/checks.h"
#include "repair/messages.h"
#include "repair/page_images.h"
#include "repair/page_records.h"
#include "repair/reached_pages.h"
#include "repair/record_faults.h"
#include "records/data_page.h"
#include "records/record_header.h"
#include "storage/header_page.h"
#include "storage/lowest_db_structure.h"
#include "storage/ods.h"
#include "storage/page_kinds.h"
#include "storage/structural_pages.h"
#include "storage/torn_pages.h"

namespace korvandel {

namespace {

constexpr std::uint64_t kTransactionLimitFix = 2147483646;  // 0x7FFFFFFE
// Set when a header without wide transaction numbers has reached the limit: next takes this value,
// oldest interesting one below it, and oldest active and oldest snapshot the value below.
constexpr std::uint64_t kNewNextTransaction = 2147483644;
constexpr std::uint64_t kNewOldest = 2147483643;

// One RDB$PAGES record reduced to its page sequence and page number.
struct PagesEntry {
    std::uint32_t sequence = 0;
    std::int64_t page = 0;
};

// The RDB$PAGES records of one page type (and relation, when given), by page sequence.
std::vector<PagesEntry> PagesOfType(TVizudizDBStructure& model, int type, std::int64_t relationId) {
    // A negative relation id selects every relation. The stable sort keeps the RDB$PAGES order
    // among records that share a sequence.
    std::vector<PagesEntry> list;
    for (const auto& item : model.PagesRecords()) {
        const auto& rec = static_cast<const TSystemRecord&>(*item);
        if (static_cast<std::int16_t>(rec.Int("RDB$PAGE_TYPE")) != type) continue;
        if (relationId >= 0 && static_cast<std::int16_t>(rec.Int("RDB$RELATION_ID")) != relationId) continue;
        list.push_back({static_cast<std::uint32_t>(rec.Int("RDB$PAGE_SEQUENCE")), static_cast<std::uint32_t>(rec.Int("RDB$PAGE_NUMBER"))});
    }
    std::stable_sort(list.begin(), list.end(), [](const PagesEntry& a, const PagesEntry& b) { return a.sequence < b.sequence; });
    return list;
}

bool IsPipPosition(std::int64_t page, std::uint32_t pagesPerPip) {
    // Page 1 is the first inventory page, and each later one lies where page + 1 is a multiple of
    // the count. With 8000 pages per inventory page those are 7999, 15999 and so on.
    return page == 1 || (page > 1 && (page + 1) % pagesPerPip == 0);
}

void Stage(TLowestDBStructure& image, std::uint32_t page, const PageImage& bytes) {
    // The image is copied into a buffer of its own size and written through the image at that page
    // number.
    TBuffer buffer;
    buffer.SetSize(static_cast<std::int64_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), buffer.Data());
    image.WritePage(page, buffer);
}

// The first pointer page of RDB$PAGES: the census's pointer page of relation 0 with sequence 0, or page 3,
// where every engine puts it.
std::uint32_t PagesPointerPage(TLowestDBStructure& image) {
    for (const std::uint32_t pp : image.PointerPages()) {
        const CensusEntry& e = image.Census().At(pp);
        // A pointer page of relation 0 whose value2 is 0 in the census.
        if (e.type == kPagePointer && e.owner == 0 && e.value2 == 0) return pp;
    }
    return 3;
}

// Where the header (as the run has left it) puts the first pointer page of RDB$PAGES.
std::uint32_t HeaderPagesPointerPage(TLowestDBStructure& image) {
    try {
        const std::uint32_t page = THeaderPage(image, 0, image.Ods()).PagesRelationPage();
        // The header's number is used only when it lies inside the census; otherwise, or when the
        // header cannot be read, the census search decides.
        if (page > 0 && page < image.Census().Count()) return page;
    } catch (const std::exception&) {
    }
    return PagesPointerPage(image);
}

// Sets the page's own page number field (or checksum constant) right, in place.
void Restamp(TLowestDBStructure& image, std::uint32_t page) {
    TBuffer buffer;
    image.ReadPage(buffer, page);
    // Pages shorter than a page header are left as they are.
    if (buffer.Size() < 16) return;
    // For the majors IsFirebird12Or13 accepts, the page number field at offset 12 is set; for
    // every other major, the checksum constant at offset 2.
    if (IsFirebird12Or13(OdsMajor(image.Ods()))) {
        PutLE<std::uint32_t>(buffer.Bytes(), 12, page);
    } else {
        PutLE<std::uint16_t>(buffer.Bytes(), 2, kPageChecksumConstant);
    }
    image.WritePage(page, buffer);
}

// The page header of a data page whose first bytes are torn, made anew over its intact body.
void RestampDataPage(TLowestDBStructure& image, std::uint32_t page, std::uint8_t flags) {
    TBuffer buffer;
    image.ReadPage(buffer, page);
    if (buffer.Size() < 16) return;
    const PageImage fresh = NewPageImage(static_cast<std::uint32_t>(buffer.Size()), kPageData, page, OdsMajor(image.Ods()));
    // Only the first 16 bytes come from a fresh data page image. Byte 1, the page flags, is then
    // set from the caller, and the rest of the page stays as read.
    std::copy(fresh.begin(), fresh.begin() + 16, buffer.Data());
    buffer.Data()[1] = flags;
    image.WritePage(page, buffer);
}

// A page whose torn header happens to name another kind: its body still tells a data page of the
// relation, as the census tells one whose header names no kind.
bool BodyIsDataPageOf(const TBasicPage& page, std::int64_t relationId) {
    TLowestDBStructure* image = page.Image();
    if (!image) return false;
    // The predicate accepts only the wanted relation, so a body that looks like another relation's
    // data page is not taken.
    const auto found = RecognizeDataPage(page.Bytes(), [&](int r) { return r == relationId; }, image->TotalPages(),
                                         KeepsBlobsOnSmallBlobPages(image->Ods()));
    return found && found->relationId == relationId;
}

// A pointer page that is not the last of its chain is full: its count is what this database puts on one.
// Without one, the layout rule.
std::uint32_t SlotsPerPointerPage(TLowestDBStructure& image, std::uint32_t odsMajorWord) {
    const std::uint32_t rule = DataPagesPerPointerPage(image.PageSize(), odsMajorWord);
    for (const std::uint32_t pp : image.PointerPages()) {
        const CensusEntry& entry = image.Census().At(pp);
        // Census entries whose value1 is not positive are skipped.
        if (entry.type != kPagePointer || entry.value1 <= 0) continue;
        try {
            const TDataPointerPage page(image, pp);
            // A count is trusted only when it is between 1 and the rule plus 8 and the page was
            // not read truncated. With a rule of 1000, counts from 1 to 1008 are accepted.
            if (page.count > 0 && page.count <= rule + 8 && !page.truncated) return page.count;
        } catch (const std::exception&) {
        }
    }
    return rule;
}

// The data page flags the pointer page's bits for a slot stand for.
std::uint8_t DataPageFlagsFrom(const TDataPointerPage& pointer, std::size_t slot) {
    TLowestDBStructure* image = pointer.Image();
    if (!image) return 0;
    const std::uint32_t major = OdsMajor(image->Ods());
    const std::uint32_t bitsPerSlot = PointerBitsPerSlot(major);
    const std::size_t bit = slot * bitsPerSlot;
    // The slot bits follow the 32-byte header and the 4-byte slots. With 2 bits per slot, slot 5
    // is bit 10: one byte into the bits, shifted right by 2, masked with 3.
    const std::size_t at = 32 + 4 * static_cast<std::size_t>(SlotsPerPointerPage(*image, major)) + bit / 8;
    // A bit position past the page yields no flags.
    if (at >= static_cast<std::size_t>(pointer.Size())) return 0;
    const auto bits = static_cast<std::uint8_t>((pointer.Data()[at] >> (bit % 8)) & ((1u << bitsPerSlot) - 1));
    return DataPageFlagsOf(bits, major);
}

// A pointer page whose header is whole can still hold slots no page number can have (noise over its
// body). Zeroing them would cut the data pages they stood for out of the relation; the relation's data
// pages carry their own place in the chain, so the page is rebuilt from them instead.
bool HoldsImpossibleSlots(TLowestDBStructure& image, std::int64_t pp) {
    try {
        const TDataPointerPage page(image, static_cast<std::uint32_t>(pp));
        // A page number above the largest signed 32-bit value is taken as noise.
        return std::any_of(page.dataPages.begin(), page.dataPages.end(),
                           [](std::uint32_t d) { return d > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()); });
    } catch (const std::exception&) {
        // An unreadable page is left to the CheckPage and type tests the caller makes first.
        return false;
    }
}

}  // namespace

// Returns the reason a page may not be overwritten with a page of the given kind, or an empty
// string when it may. The checks run in order, and the first that applies gives the reason.
std::string WhyNotWritable(TLowestDBStructure& image, std::int64_t page, int kind, std::int64_t relationId, bool pageIsGood) {
    const auto count = static_cast<std::int64_t>(image.Census().Count());
    if (page >= count) return msg::kWhyBeyondEnd;
    // The header page and every inventory position are never overwritten by these repairs.
    if (page <= 0 || IsPipPosition(page, PagesPerPip(image.PageSize(), OdsMajor(image.Ods())))) return msg::kWhyHeaderOrPip;
    const CensusEntry& entry = image.Census().At(static_cast<std::size_t>(page));
    // A census type past the last known one is treated as an unknown page.
    const int type = entry.type <= kPageLastKnownType ? entry.type : 0;
    // A page the structure has taken may only be rewritten as a data page.
    if ((entry.status & kStatusTakenByStructure) && kind != kPageData) return msg::WhyOtherKind(PageKindName(kPageData));
    if (type != 0 && type != kind) {
        const bool owned = type == kPagePointer || type == kPageData || type == kPageIndexRoot || type == kPageIndex;
        if (owned && entry.owner >= 0 && entry.owner != relationId) return msg::WhyOtherRelation(entry.owner);
        // A bad page of another kind can be overwritten only when that kind is not data, blob or
        // one owned by a relation; a good page of any other kind is always refused.
        if (pageIsGood || type == kPageData || type == kPageBlob || owned) return msg::WhyOtherKind(PageKindName(type));
    }
    // A pointer page or index root of the same kind is still refused when another relation owns
    // it.
    if (type == kind && (kind == kPagePointer || kind == kPageIndexRoot) && entry.owner >= 0 && entry.owner != relationId) {
        return msg::WhyOtherRelation(entry.owner);
    }
    return {};
}

// --- header ------------------------------------------------------------------------------------------

std::string THeaderRecovery::GetName() const { return msg::kHeaderRecoveryName; }

bool THeaderRecovery::Execute() {
    const HeaderVerdict& verdict = Verdict();
    // A lost header is rebuilt whole; every later step needs a header that can be read.
    if (verdict.lost) return RebuildHeader(verdict);
    // Only a header that fails its check comes here; a header that passes skips to the counter
    // tests.
    if (CheckPage(0)) {
        // A header page whose fields are sane but whose own page number field is wrong is stamped again;
        // anything else needs a person.
        bool sane = false;
        try {
            const THeaderPage header(Image(), 0, Image().Ods());
            sane = header.Type() == kPageHeader && header.PageSize() == Image().PageSize() &&
                   IsKnownOdsMajorWord(header.OdsMajor());
        } catch (const std::exception&) {
        }
        if (!sane) {
            Log().Estimate(msg::kHeaderCorrupted);
            Log().Error(msg::kHeaderCorrupted);
            return true;
        }
        Restamp(Image(), 0);
        Log().Info(msg::PageStampFixed(0));
    }
    // Read after the restamp, so that the fields and the stamp that are saved belong to the same
    // page.
    THeaderPage header(Image(), 0, Image().Ods());
    bool changed = false;
    // Next always comes from the file's evidence. The oldest counters are replaced only when they
    // are noise; a header that is merely behind keeps them.
    if (verdict.behind || verdict.countersWrong) {
        // The header is behind the file (or its counters are noise): the file's own numbers go in, so that no
        // record is taken for one from the future.
        header.SetNextTransactionNumber(verdict.next);
        if (verdict.countersWrong) {
            const std::uint64_t oldest = OldestFromEvidence(verdict);
            header.SetOldestInteresting(oldest);
            header.SetOldestActive(oldest);
            header.SetOldestSnapshot(oldest);
        }
        changed = true;
        Log().Error(msg::HeaderCountersSet(header.NextTransactionNumber(), header.OldestInteresting(), header.OldestActive(),
                                           header.OldestSnapshot()));
    }
    // Runs after the evidence step, so a next transaction taken from the file that is at or past
    // the limit is also brought down.
    if (!HasWideTransactions(header.OdsMajor()) && header.NextTransactionNumber() >= kTransactionLimitFix) {
        header.SetNextTransactionNumber(kNewNextTransaction);
        header.SetOldestInteresting(kNewNextTransaction - 1);
        header.SetOldestActive(kNewOldest);
        header.SetOldestSnapshot(kNewOldest);
        changed = true;
        Log().Error(msg::kTransactionLimitFixed);
        Log().Estimate(msg::kTransactionLimitFixed);
    }
    // A header that needed nothing is never written.
    if (changed) header.Save();
    // Returns false even after the limit step, because the header is then in order.
    return false;
}

std::uint64_t THeaderRecovery::OldestFromEvidence(const HeaderVerdict& verdict) {
    // Below the next transaction, as the engine keeps it: the last one started is still of interest.
    const std::uint64_t below = std::max<std::uint64_t>(verdict.next, 1) - 1;
    const auto& first = verdict.evidence.firstNotCommitted;
    return first ? std::min(*first, below) : below;
}

int THeaderRecovery::GuessDialect() {
    // Dialect 1 keeps scaled numbers of more than nine digits as DOUBLE PRECISION; dialect 3 alone creates
    // DATE, TIME and BIGINT columns. The system relations' own domains say nothing either way.
    try {
        // The first user field that shows either sign decides, in the order RDB$FIELDS gives. A
        // read error falls through to the default.
        const TRDBFieldsHelper fields(Image());
        for (std::size_t i = 0; i < fields.Count(); ++i) {
            const TSystemRecord& r = fields.At(i);
            if (r.Int("RDB$SYSTEM_FLAG") != 0) continue;
            const std::int64_t type = r.Int("RDB$FIELD_TYPE");
            if (type == 27 && r.Int("RDB$FIELD_SCALE") < 0) {
                Log().Info(msg::DialectEvidence(1, msg::kDialectByScaledDoubles));
                return 1;
            }
            if (type == 12 || type == 13 || type == 16) {
                Log().Info(msg::DialectEvidence(3, msg::kDialectByNewTypes));
                return 3;
            }
        }
    } catch (const std::exception&) {
    }
    Log().Info(msg::DialectEvidence(3, msg::kDialectByDefault));
    return 3;
}

bool THeaderRecovery::RebuildHeader(const HeaderVerdict& verdict) {
    const auto major = static_cast<std::uint16_t>(OdsMajorWord());
    std::string why;
    // When both conditions hold, the reason given by the second test is the one logged.
    if (Image().Volumes().size() > 1) why = msg::kWhyMultiFile;
    if (!CanBuildHeaderPage(major)) why = msg::kWhyInterBaseHeader;
    if (!why.empty()) {
        Log().Error(msg::HeaderNotRebuildable(why));
        Log().Estimate(msg::HeaderNotRebuildable(why));
        // Halting tells the later procedures not to write pages based on a header that could not
        // be rebuilt.
        Findings().halted = true;
        return true;
    }
    HeaderValues v;
    v.pageSize = Image().PageSize();
    v.odsMajorWord = major;
    v.odsMinor = static_cast<std::uint16_t>(OdsMinor(Image().Ods()));
    // A lost header's version word is no better than its page size: the system relations' records tell
    // the generation of the engine that wrote the file.
    const OdsVersion written = VersionTheRecordsReadIn(Image());
    // The version the records show is used only when it differs from the image's and a header can
    // be built for it.
    if (written != Image().Ods() && CanBuildHeaderPage(static_cast<std::uint16_t>(OdsMajor(written)))) {
        v.odsMajorWord = static_cast<std::uint16_t>(OdsMajor(written));
        v.odsMinor = static_cast<std::uint16_t>(OdsMinor(written));
        Log().Info(msg::HeaderVersionFromRecords(OdsDisplayName(written), Image().OdsName()));
    }
    v.pagesRelationPage = PagesPointerPage(Image());
    // Next is at least 1, so that OldestFromEvidence leaves room below it.
    v.next = std::max<std::uint64_t>(verdict.next, 1);
    v.oldestInteresting = OldestFromEvidence(verdict);
    v.oldestActive = v.oldestInteresting;
    v.oldestSnapshot = v.oldestInteresting;
    v.dialect = GuessDialect();
    Stage(Image(), 0, BuildHeaderPage(v));
    const std::string text = msg::HeaderRebuilt(v.pageSize, OdsDisplayName(MakeOds(v.odsMajorWord, v.odsMinor)), v.pagesRelationPage, v.next,
                                                v.oldestInteresting, v.dialect);
    Log().Error(text);
    Log().Estimate(text);
    // The header now exists, so this step leaves no error.
    return false;
}

// --- index root and transaction inventory pages ---------------------------------------------------------

std::string TTIPReparing::GetName() const { return msg::kTipRepairName; }

bool TTIPReparing::Execute() {
    const bool roots = RepairIndexRoots();
    const bool tips = RepairTips();
    // Both repairs run before the results are combined, so a failure among the index roots does
    // not stop the transaction inventory repair.
    return roots || tips;
}

// Gives one statement pair per active index of the relation, by index id, for example "ALTER INDEX
// A ACTIVE; COMMIT; ALTER INDEX B ACTIVE; COMMIT;". The pop_back drops the final space. An unknown
// relation or a read error gives an empty string, which the caller logs as indices unknown.
std::string TTIPReparing::RebuildStatements(std::int64_t relationId) {
    try {
        const std::string relation = RelationName(relationId);
        if (relation.empty()) return {};
        std::vector<const IndexRow*> indices;
        for (const IndexRow& row : Model().Indices().Rows()) {
            if (row.relationName == relation && row.indexInactive == 0) indices.push_back(&row);
        }
        std::stable_sort(indices.begin(), indices.end(), [](const IndexRow* a, const IndexRow* b) { return a->indexId < b->indexId; });
        const SqlNames names(NameRulesFor(Image().Ods(), true));
        std::string text;
        for (const IndexRow* row : indices) text += "ALTER INDEX " + names.Write(row->indexName) + " ACTIVE; COMMIT; ";
        if (!text.empty()) text.pop_back();
        return text;
    } catch (const std::exception&) {
        return {};
    }
}

bool TTIPReparing::RepairIndexRoots() {
    bool left = false;
    for (const auto& item : Model().PagesRecords()) {
        const auto& rec = static_cast<const TSystemRecord&>(*item);
        if (static_cast<std::int16_t>(rec.Int("RDB$PAGE_TYPE")) != kPageIndexRoot) continue;
        const std::int64_t p = static_cast<std::uint32_t>(rec.Int("RDB$PAGE_NUMBER"));
        const std::int64_t r = static_cast<std::int16_t>(rec.Int("RDB$RELATION_ID"));
        // Page 0 counts as bad. A good page of the right type is left alone.
        const bool bad = p == 0 || CheckPage(p);
        if (!bad && PageNumberTypeIs(kPageIndexRoot, p)) continue;
        const std::string why = WhyNotWritable(Image(), p, kPageIndexRoot, r, !bad);
        if (!why.empty()) {
            Log().Error(msg::PageNotRepairable(p, PageKindName(kPageIndexRoot), why));
            left = true;
            continue;
        }
        // The rebuilt root lists no indices; the log then gives the statements that rebuild the
        // relation's active indices.
        Stage(Image(), static_cast<std::uint32_t>(p),
              EmptyIndexRootPage(Image().PageSize(), static_cast<std::uint32_t>(p), OdsMajorWord(), static_cast<std::uint16_t>(r)));
        Log().Error(msg::IndexRootRebuilt(p, r));
        const std::string statements = RebuildStatements(r);
        Log().Info(statements.empty() ? std::string(msg::kIndicesUnknown) : msg::RebuildIndicesInOrder(statements));
        Log().Estimate(msg::IndexRootRebuiltEstimate(r));
    }
    return left;
}

bool TTIPReparing::RepairTips() {
    bool result = false;
    try {
        const std::uint32_t perTip = TransactionsPerTip(Image().PageSize());
        const std::uint64_t next = NextTransaction();
        // The count of inventory pages next needs: with 4000 transactions per page and next 10000,
        // 3 pages.
        Log().Info(msg::TransactionsOnPage(perTip, static_cast<std::int64_t>(next / perTip + 1)));
        const auto tips = PagesOfType(Model(), kPageTransactionInventory, -1);
        if (tips.empty()) {
            Log().Error(msg::kNoTips);
            return true;
        }
        Log().Info(msg::FoundTips(static_cast<std::int64_t>(tips.size())));
        Log().Progress(0, PageCount());
        bool previousGood = false;
        auto lastRefresh = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < tips.size(); ++i) {
            const std::int64_t p = tips[i].page;
            // Each page is linked to the next entry in sequence order, and the last one is linked
            // to 0.
            const auto n = static_cast<std::uint32_t>(i + 1 < tips.size() ? tips[i + 1].page : 0);
            const auto now = std::chrono::steady_clock::now();
            // The log is pumped at most every 600 ms, and progress is reported only on entries
            // whose index is a multiple of 10.
            if (now - lastRefresh > std::chrono::milliseconds(600)) {
                lastRefresh = now;
                if (i % 10 == 0 && i > 0) Log().Progress(tips[i - 1].page, PageCount());
                Log().Pump();
            }
            const bool over = p >= PageCount() || p == 0;
            const bool bad = over || CheckPage(p) || !PageNumberTypeIs(kPageTransactionInventory, p);
            if (!bad) {
                TTransactionPage tip(Image(), static_cast<std::uint32_t>(p));
                // A good page is only relinked, and written only when its link was wrong.
                if (tip.NextTip() != n) {
                    tip.SetNextTip(n);
                    tip.Save();
                }
                previousGood = true;
                continue;
            }
            // The transactions of this page up to the last one started are taken as committed; later ones
            // have not started.
            const std::uint64_t first = static_cast<std::uint64_t>(tips[i].sequence) * perTip;
            // With 4000 per page and sequence 2, the page starts at 8000. Next 9000 marks 1001
            // transactions committed, next 7000 marks none, and next 20000 marks all 4000.
            const std::uint64_t committed = next >= first ? std::min<std::uint64_t>(next - first + 1, perTip) : 0;
            // previousGood is never cleared once set, so only a bad page that no good or rebuilt
            // page precedes counts as a lost first page.
            const bool lostFirst = !previousGood;
            // A lost first page can be rebuilt only at sequence 0; at any other sequence the loop
            // stops.
            if (lostFirst && tips[i].sequence != 0) {
                // What came before this page is not known at all.
                Log().Error(msg::kFirstTipCorrupted);
                result = true;
                break;
            }
            if (!lostFirst) Log().Info(over ? msg::BadTipOverEnd(p) : std::string(msg::kBadTip));
            const std::string why = WhyNotWritable(Image(), p, kPageTransactionInventory, -1, false);
            if (!why.empty()) {
                Log().Error(msg::PageNotRepairable(p, PageKindName(kPageTransactionInventory), why));
                result = true;
                // Without a first page nothing later can be rebuilt, so the loop stops instead of
                // going on.
                if (lostFirst) break;
                continue;
            }
            Stage(Image(), static_cast<std::uint32_t>(p),
                  CommittedTipPage(Image().PageSize(), static_cast<std::uint32_t>(p), OdsMajorWord(), n, committed));
            if (lostFirst) {
                std::uint64_t active = next;
                try {
                    // The header's oldest active transaction is logged, capped at next; when the
                    // header cannot be read, next is used.
                    active = THeaderPage(Image(), 0, Image().Ods()).OldestActive();
                } catch (const std::exception&) {
                }
                Log().Error(msg::FirstTipRebuilt(p, std::min(active, next), next));
                Log().Estimate(msg::FirstTipRebuilt(p, std::min(active, next), next));
                previousGood = true;
            } else {
                Log().Info(msg::TipRebuiltCommitted(p, first, first + perTip - 1));
            }
            Log().Info(msg::TipFixed(n));
        }
        // Clears the progress display.
        Log().Progress(0, 0);
    } catch (const std::exception& e) {
        Log().Error(msg::TipRepairFailed(e.what()));
        return true;
    }
    return result;
}

// --- all relations -----------------------------------------------------------------------------------

std::string TAllRelationsRepair::GetName() const { return msg::kAllRelationsRepairName; }

bool TAllRelationsRepair::Execute() {
    Log().Info(msg::RelationsDetected(static_cast<std::int64_t>(Image().Census().RelationCount())));
    // The pointer repair's own result is discarded; its failures show only in the log, and the
    // relation repair that follows judges what it left behind.
    const auto repairOne = [this](int id, const std::string& name) {
        try {
            (void)TPointerRepair(Ctx(), id).Execute();
        } catch (const std::exception&) {
            Log().Error(msg::kPointerRepairError);
        }
        Log().Debug(msg::RepairingRelation(name, id));
        if (TRelationRepair(Ctx(), id).Execute()) {
            Log().Info(msg::RelationRepairPartial(name, id));
            return true;
        }
        Log().Info(msg::RelationRepairOk(name, id));
        return false;
    };
    // RDB$PAGES first: the engine finds every other relation's pages through it, and its own pointer page
    // is found through the header alone.
    const bool pagesLeft = repairOne(kRdbPages, SystemRelationName(kRdbPages));
    const bool othersLeft = ForEachRelation(repairOne, msg::RelationsRepairErrors);
    // ForEachRelation logs the summary only for the relations it ran, so an error left in
    // RDB$PAGES alone is summed up here as one.
    if (pagesLeft && !othersLeft) Log().Error(msg::RelationsRepairErrors(1));
    return pagesLeft || othersLeft;
}

// --- pointer pages -----------------------------------------------------------------------------------

std::string TPointerRepair::GetName() const { return msg::kPointerRepairName; }

bool TPointerRepair::Execute() {
    try {
        auto chain = PagesOfType(Model(), kPagePointer, relationId_);
        // RDB$PAGES without a record of its own pointer page falls back to the page the header
        // names, as sequence 0.
        if (chain.empty() && relationId_ == kRdbPages) chain.push_back({0, HeaderPagesPointerPage(Image())});
        bool left = false;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const std::int64_t pp = chain[i].page;
            const auto n = static_cast<std::uint32_t>(i + 1 < chain.size() ? chain[i + 1].page : 0);
            const bool bad = CheckPage(pp);
            // A good pointer page of the right type is kept unless it holds page numbers no page
            // can have.
            if (!bad && PageNumberTypeIs(kPagePointer, pp) && !HoldsImpossibleSlots(Image(), pp)) continue;
            const std::string why = WhyNotWritable(Image(), pp, kPagePointer, relationId_, !bad);
            if (!why.empty()) {
                Log().Error(msg::PageNotRepairable(pp, PageKindName(kPagePointer), why));
                left = true;
                continue;
            }
            RebuildPointerPage(chain[i].sequence, n, static_cast<std::uint32_t>(pp));
        }
        return left;
    } catch (const std::exception&) {
        Log().Error(msg::PointerRepairFailed(relationId_));
        return true;
    }
}

// Fills the page from the census's data pages of the relation, whose value1 gives each one's place
// in the chain. With 1000 slots per page and sequence 2, places 2000 to 2999 belong here, and a
// data page at place 2005 goes into slot 5.
void TPointerRepair::RebuildPointerPage(std::uint32_t sequence, std::uint32_t next, std::uint32_t page) {
    const std::uint32_t perPage = SlotsPerPointerPage(Image(), OdsMajorWord());
    const std::uint64_t first = static_cast<std::uint64_t>(sequence) * perPage;
    std::vector<PointerSlot> slots;
    std::int64_t filled = 0;
    if (const TRelDataPages* pages = Image().DataPageLists().FindByRelation(static_cast<int>(relationId_))) {
        for (const std::uint32_t d : pages->pages) {
            const CensusEntry& entry = Image().Census().At(d);
            const auto s = static_cast<std::uint64_t>(static_cast<std::uint32_t>(entry.value1));
            if (entry.value1 < 0 || s < first || s >= first + perPage) continue;
            const std::size_t slot = static_cast<std::size_t>(s - first);
            // The slot list grows only as far as the highest place found; the gaps stay empty.
            if (slot >= slots.size()) slots.resize(slot + 1);
            if (slots[slot].dataPage != 0) continue;  // two pages claim the place: the first found keeps it
            // A data page that cannot be read leaves its slot empty and is not counted.
            try {
                const TDataPage data(Image(), d);
                slots[slot] = {d, PointerSlotBits(data.Flags(), data.SlotCount(), OdsMajorWord())};
                ++filled;
            } catch (const std::exception&) {
            }
        }
    }
    // The final argument marks the page as the last of its chain when no next page follows.
    Stage(Image(), page,
          BuildPointerPage(Image().PageSize(), page, OdsMajorWord(), perPage, static_cast<std::uint16_t>(relationId_), sequence, next,
                           slots, next == 0));
    Log().Info(msg::PointerPageCreated(page));
    Log().Info(msg::PointerPageRefilled(page, filled));
}

// --- one relation ------------------------------------------------------------------------------------

std::string TRelationRepair::GetName() const { return msg::RelationRepairName(relationId_); }

bool TRelationRepair::Execute() {
    bool result = false;
    try {
        // The census's pointer pages of the relation, and the ones RDB$PAGES lists (rebuilt in this run).
        std::set<std::int64_t> candidates;
        for (const std::uint32_t pp : Image().PointerPages()) {
            const CensusEntry& entry = Image().Census().At(pp);
            if (entry.type == kPagePointer && entry.owner == relationId_) candidates.insert(pp);
        }
        for (const auto& e : PagesOfType(Model(), kPagePointer, relationId_)) {
            if (e.page > 0 && e.page < PageCount()) candidates.insert(e.page);
        }
        std::vector<std::unique_ptr<TDataPointerPage>> pages;
        for (const std::int64_t pp : candidates) {
            // Bad candidates are skipped here; the pointer repair that ran before them is what
            // rebuilds them.
            if (CheckPage(pp)) continue;
            auto page = std::make_unique<TDataPointerPage>(Image(), static_cast<std::uint32_t>(pp));
            if (page->Type() != kPagePointer || page->relationId != relationId_) continue;
            pages.push_back(std::move(page));
        }
        Log().Progress(0, PageCount());
        for (auto& page : pages) {
            if (RepairPointerPage(*page)) result = true;
            Log().Current(msg::CurrentPointerPage(page->PageNumber()));
            Log().Progress(page->PageNumber(), PageCount());
        }
    } catch (const std::exception&) {
        // Any exception, including one from reading a candidate, makes the whole relation count as
        // having errors.
        result = true;
    }
    Log().Progress(0, 0);
    return result;
}

// Walks the slots of one pointer page, clears every slot whose data page cannot be kept, and
// writes the pointer page once at the end. Cleared slots count as repaired, so false is returned
// unless the walk or the save throws.
bool TRelationRepair::RepairPointerPage(TDataPointerPage& page) {
    const std::int64_t pp = page.PageNumber();
    try {
        for (std::size_t i = 0; i < page.dataPages.size(); ++i) {
            const std::uint32_t slot = page.dataPages[i];
            if (slot > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
                Log().Error(msg::kWrongDataPageNumber);
                continue;
            }
            const std::int64_t d = slot;
            if (d == 0) continue;
            if (d >= PageCount()) {
                Log().Error(msg::DataPageLinkOverEndFixing(pp, d));
                page.dataPages[i] = 0;
                Log().Info(msg::kFixed);
                continue;
            }
            if (CheckPage(d)) {
                // A data page of this relation that only carries a wrong page number keeps its rows.
                bool kept = false;
                try {
                    const TDataPage data(Image(), static_cast<std::uint32_t>(d));
                    // The page counts as torn when the census has it taken by the structure for
                    // this relation, or when its header names another kind but its body reads as a
                    // data page of this relation.
                    const bool torn = (Image().TakenByStructure(static_cast<std::uint32_t>(d)) &&
                                       Image().Census().At(static_cast<std::size_t>(d)).owner == relationId_) ||
                                      (data.Type() != kPageData && BodyIsDataPageOf(data, relationId_));
                    if (torn) {
                        // Its body is a whole data page of this relation: the page header is made anew
                        // (type, page flags as the pointer page keeps them, stamp), the records stay.
                        RestampDataPage(Image(), static_cast<std::uint32_t>(d), DataPageFlagsFrom(page, i));
                        // The page is kept only when it passes its check after the restamp.
                        kept = !CheckPage(d);
                        if (kept) Log().Error(msg::DataPageHeaderRestamped(d, relationId_));
                    } else if (data.Type() == kPageData && data.RelationId() == relationId_) {
                        // Whatever else the stamp's damage took, the flags go as the pointer page keeps them.
                        RestampDataPage(Image(), static_cast<std::uint32_t>(d), DataPageFlagsFrom(page, i));
                        kept = !CheckPage(d);
                        if (kept) Log().Info(msg::PageStampFixed(d));
                    }
                } catch (const std::exception&) {
                }
                if (!kept) {
                    Log().Error(msg::SimpleCheckFailedFixing(d));
                    page.dataPages[i] = 0;
                    Log().Info(msg::kFixed);
                    continue;
                }
            }
            const TBasicPage basic(Image(), static_cast<std::uint32_t>(d));
            Log().Pump();
            // Checked again after the restamp: a good page of another type is not this relation's
            // data.
            if (basic.Type() != kPageData) {
                Log().Error(msg::WrongTypeFixing(d, PageKindName(basic.Type())));
                page.dataPages[i] = 0;
                Log().Info(msg::kFixed);
                continue;
            }
            try {
                TDataPageRepair repair(Ctx(), d, relationId_);
                // A data page whose repair leaves errors is unlinked. A page the repair emptied is
                // unlinked and released, so that the page inventory marks it free.
                if (repair.Execute()) {
                    page.dataPages[i] = 0;
                    Log().Error(msg::DataPageHadErrors(d));
                } else if (repair.LeftEmpty()) {
                    page.dataPages[i] = 0;
                    Findings().released.insert(static_cast<std::uint32_t>(d));
                    Log().Error(msg::EmptyDataPageUnlinked(d, pp));
                }
            } catch (const std::exception&) {
                Log().Error(msg::DataPageCheckErrorFixing(d));
                page.dataPages[i] = 0;
                Log().Info(msg::kFixed);
            }
        }
        page.Save();
    } catch (const std::exception& e) {
        Log().Error(msg::PointerPageRepairFailed(pp, e.what()));
        return true;
    }
    return false;
}

// --- one data page -----------------------------------------------------------------------------------

std::string TDataPageRepair::GetName() const { return msg::kDataPageRepairName; }

// Applies each fault FindRecordFaults finds. The faults are found once, before any change, and
// each names its own slot.
bool TDataPageRepair::MendFaults(TDataPage& page) {
    bool changed = false;
    for (const RecordFault& fault : FindRecordFaults(Image(), page, FormatLengths())) {
        const auto slot = static_cast<std::int64_t>(fault.slot);
        if (fault.kind == RecordFaultKind::Blob) {
            EmptyBlob(page, fault.slot);
            std::size_t released = fault.blobPages.size();
            Findings().released.insert(fault.blobPages.begin(), fault.blobPages.end());
            // A page of noise the blob named is freed too; a page of any kind the census knows is not.
            if (fault.strayPage != 0 && Image().Census().At(fault.strayPage).type == 0 && !Image().TakenByStructure(fault.strayPage)) {
                Findings().released.insert(fault.strayPage);
                ++released;
            }
            Log().Error(msg::BlobEmptied(dataPage_, slot, page.RelationId(), fault.why, static_cast<std::int64_t>(released)));
        } else {
            // Only a header that reads as one leads to fragments that are surely the record's own.
            const auto entry = page.Slot(fault.slot);
            std::optional<TRecordHeader> head;
            if ((fault.kind == RecordFaultKind::Chain || fault.kind == RecordFaultKind::Length) && entry) {
                head.emplace(std::span<const std::uint8_t>(page.Data() + entry->offset, entry->length), Image().Ods());
            }
            page.SetSlot(fault.slot, {});
            Log().Error(msg::RecordRemoved(dataPage_, slot, page.RelationId(), fault.why));
            // Only an incomplete record has fragments to drop.
            if (head && (head->Flags() & kRecordIncomplete)) DropFragments(page, *head);
        }
        changed = true;
    }
    return changed;
}

// Follows a removed record's fragment chain and clears each fragment. The walk stops at page 0, a
// page past the end, a page that cannot be read or belongs to another relation, a slot that is no
// fragment, or a page and line already visited. Other pages are saved here; the current page is
// saved by Execute.
void TDataPageRepair::DropFragments(TDataPage& current, const TRecordHeader& head) {
    constexpr std::uint8_t kOrphanPage = 0x01;  // a page of fragments no pointer page names
    std::uint32_t p = head.FragmentPage();
    std::uint16_t line = head.FragmentLine();
    std::set<std::pair<std::uint32_t, std::uint16_t>> visited;
    while (p != 0 && p < PageCount() && visited.insert({p, line}).second) {
        std::unique_ptr<TDataPage> other;
        TDataPage* page = &current;
        if (p != current.PageNumber()) {
            try {
                other = std::make_unique<TDataPage>(Image(), p);
            } catch (const std::exception&) {
                return;
            }
            page = other.get();
        }
        if (page->Type() != kPageData || page->RelationId() != current.RelationId()) return;
        bool more = false;
        const auto slot = page->Slot(line);
        // A slot that cannot hold a record header leaves more false, so the walk ends after the
        // empty test below.
        if (slot && !slot->Empty() && slot->length >= 13 && slot->offset + std::size_t{slot->length} <= static_cast<std::size_t>(page->Size())) {
            const TRecordHeader h(std::span<const std::uint8_t>(page->Data() + slot->offset, slot->length), Image().Ods());
            if (!(h.Flags() & kRecordFragment)) return;  // another record's: the chain went astray
            more = h.Flags() & kRecordIncomplete;
            page->SetSlot(line, {});
            if (other) other->Save();
            if (more) {
                p = h.FragmentPage();
                line = h.FragmentLine();
            }
        }
        bool empty = true;
        for (std::size_t i = 0; i < page->SlotsRead() && empty; ++i) {
            const auto entry = page->Slot(i);
            empty = !entry || entry->Empty();
        }
        // Only a page other than the current one, flagged as a page of orphan fragments and left
        // with no record, is released.
        if (empty && (page->Flags() & kOrphanPage) && other) Findings().released.insert(page->PageNumber());
        if (!more) return;
    }
}

bool TDataPageRepair::Execute() {
    const std::unique_ptr<TDataPage> page = LoadDataPage(dataPage_);
    // A page that cannot be loaded is an error left for the caller, which then unlinks it.
    if (!page) return true;
    try {
        // Faults are mended first, so the records selected below are those that remain.
        const bool mended = MendFaults(*page);
        const auto records = SelectPageRecords(*page, Image().Ods());
        Log().Pump();
        const std::uint64_t next = NextTransaction();
        std::unique_ptr<TSystemRecordConstructor> pagesRecords;
        // Records of relation 0 are decoded as RDB$PAGES records, so that page numbers can be
        // read.
        if (page->RelationId() == 0) pagesRecords = std::make_unique<TSystemRecordConstructor>(0, Image().Ods(), &Image().Log());
        bool changed = mended;
        for (const PageRecord& rec : records) {
            const HeaderKind kind = rec.header.Kind();
            if (kind != HeaderKind::Primary && kind != HeaderKind::PrimaryLongFirebird && kind != HeaderKind::PrimaryLongInterBase) continue;
            const auto slot = static_cast<std::int64_t>(rec.slot);
            if (pagesRecords) {
                const int f = rec.header.FormatNumber();
                if (f != 0) {
                    Log().Error(msg::BadPagesFormat(dataPage_, slot, f));
                    // The format number is the byte at offset 12 of the record header; RDB$PAGES
                    // records must be of format 0.
                    page->Bytes()[rec.offset + 12] = 0;
                    changed = true;
                    Log().Info(msg::kBadFormatFixed);
                }
                auto record = pagesRecords->CreateRecord(static_cast<int>(rec.slot));
                // The record's bytes first: a record decoded from nothing reads page number 0.
                if (!ReadSegment(*page, *record, false) || record->Invalid()) continue;
                record->Load(*page, static_cast<int>(rec.slot));
                if (static_cast<const TSystemRecord&>(*record).Int("RDB$PAGE_NUMBER") == 0) {
                    Log().Error(msg::BadRdbPagesRecord(dataPage_, slot, f));
                    page->SetSlot(rec.slot, {});
                    changed = true;
                    Log().Info(msg::kBadRecordFixed);
                    continue;
                }
            }
            // A record written by a transaction after the last one started is removed.
            if (rec.header.TransactionNumber() > next) {
                // Removing a record is logged whatever the options say.
                Log().Error(msg::RecWrongTransaction(slot, dataPage_, rec.header.TransactionNumber()));
                page->SetSlot(rec.slot, {});
                changed = true;
                Log().Error(msg::WrongTransactionFixed(slot));
                continue;
            }
            const std::int64_t b = rec.header.BackPage();
            // A record with no back version has nothing more to check.
            if (b == 0) continue;
            bool cut = false;
            if (CheckPage(b)) {
                Log().Error(msg::RecBadBackLink(slot, dataPage_, b));
                cut = true;
            } else if (!PageNumberTypeIs(kPageData, b)) {
                Log().Error(msg::RecordBadBackVersionType(slot, dataPage_, b));
                cut = true;
            }
            if (cut) {
                CutBackLink(*page, rec);
                changed = true;
                Log().Error(msg::BackLinkCut(slot));
            }
        }
        if (changed) {
            page->Save();
            leftEmpty_ = true;
            // Computed only when the page changed, so a page left untouched is never reported as
            // empty, even if it holds no records.
            for (std::size_t i = 0; i < page->SlotsRead() && leftEmpty_; ++i) {
                const auto entry = page->Slot(i);
                leftEmpty_ = !entry || entry->Empty();
            }
        }
    } catch (const std::exception&) {
        Log().Error(msg::LoadingRecordsFailed(dataPage_));
        return true;
    }
    return false;
}

// --- page inventory pages ----------------------------------------------------------------------------

std::string TPIPRepair::GetName() const { return msg::kPipRepairName; }

// Flags as used every census page with a known type or taken by the structure, except the released
// ones. It then adds the header, every inventory position, every RDB$PAGES page, every data page
// listed by a pointer page from the census or RDB$PAGES, and the census value1 of each transaction
// inventory page. The additions come after the release filter, so they win over a release.
std::vector<bool> TPIPRepair::PagesInUse() {
    const auto count = static_cast<std::size_t>(PageCount());
    std::vector<bool> used(count, false);
    auto mark = [&](std::int64_t p) {
        if (p >= 0 && static_cast<std::size_t>(p) < count) used[static_cast<std::size_t>(p)] = true;
    };
    const auto& census = Image().Census();
    for (std::size_t p = 0; p < count; ++p) {
        const CensusEntry& e = census.At(p);
        if ((e.type != 0 || (e.status & kStatusTakenByStructure)) && !Released(p)) used[p] = true;
    }
    mark(0);
    const std::uint32_t perPip = PagesPerPip(Image().PageSize(), OdsMajorWord());
    for (std::uint64_t k = 0; PipPageNumber(k, perPip) < count; ++k) mark(static_cast<std::int64_t>(PipPageNumber(k, perPip)));
    std::set<std::int64_t> pointerPages(Image().PointerPages().begin(), Image().PointerPages().end());
    if (Ctx().model) {
        for (const auto& item : Model().PagesRecords()) {
            const auto& rec = static_cast<const TSystemRecord&>(*item);
            const std::int64_t p = static_cast<std::uint32_t>(rec.Int("RDB$PAGE_NUMBER"));
            mark(p);
            if (static_cast<std::int16_t>(rec.Int("RDB$PAGE_TYPE")) == kPagePointer) pointerPages.insert(p);
        }
    }
    for (const std::int64_t pp : pointerPages) {
        if (pp <= 0 || pp >= PageCount()) continue;
        try {
            const TDataPointerPage page(Image(), static_cast<std::uint32_t>(pp));
            if (page.Type() != kPagePointer) continue;
            for (const std::uint32_t d : page.dataPages) mark(d);
        } catch (const std::exception&) {
        }
    }
    for (const std::uint32_t tip : Image().TransactionInventoryPages()) mark(census.At(tip).value1);
    return used;
}

// An index page is lost when its relation's root can be read, has the right type and relation, and
// has no descriptor, or one whose first word is zero, for the page's index id. A relation whose
// root is missing or unreadable loses none of its pages.
std::vector<bool> TPIPRepair::LostIndexPages() {
    const auto count = static_cast<std::size_t>(PageCount());
    std::vector<bool> lost(count, false);
    if (!Ctx().model) return lost;
    std::map<std::int64_t, std::int64_t> rootOf;  // relation id -> its index root page
    for (const auto& item : Model().PagesRecords()) {
        const auto& rec = static_cast<const TSystemRecord&>(*item);
        if (static_cast<std::int16_t>(rec.Int("RDB$PAGE_TYPE")) != kPageIndexRoot) continue;
        rootOf[static_cast<std::int16_t>(rec.Int("RDB$RELATION_ID"))] = static_cast<std::uint32_t>(rec.Int("RDB$PAGE_NUMBER"));
    }
    std::map<std::int64_t, std::vector<bool>> heldIds;  // relation id -> which index ids have a root
    for (const std::uint32_t p : Image().IndexPages()) {
        if (p >= count) continue;
        const CensusEntry& entry = Image().Census().At(p);
        const auto root = rootOf.find(entry.owner);
        if (root == rootOf.end() || root->second <= 0 || root->second >= PageCount()) continue;
        auto held = heldIds.find(entry.owner);
        if (held == heldIds.end()) {
            std::vector<bool> ids;
            try {
                const TIndexRootPage irp(Image(), static_cast<std::uint32_t>(root->second));
                if (irp.Type() != kPageIndexRoot || irp.RelationId() != entry.owner) continue;
                for (const auto& d : irp.Descriptors()) ids.push_back(DecodeLE<std::uint32_t>(d.data()) != 0);
            } catch (const std::exception&) {
                continue;  // an unreadable root says nothing: its pages stay
            }
            held = heldIds.emplace(entry.owner, std::move(ids)).first;
        }
        try {
            const TIndexPage page(Image(), p);
            if (page.Type() != kPageIndex || page.RelationId() != entry.owner) continue;
            const std::size_t id = page.IndexId();
            if (id >= held->second.size() || !held->second[id]) lost[p] = true;
        } catch (const std::exception&) {
        }
    }
    return lost;
}

// A page the structure reaches is never released, whatever the index scan or the findings say.
bool TPIPRepair::Released(std::uint64_t page) const {
    if (page < reached_.size() && reached_[page]) return false;
    return (page < lost_.size() && lost_[page]) || Findings().released.count(static_cast<std::uint32_t>(page)) > 0;
}

// Mends one readable inventory page bit by bit: a set bit means free. A reached page marked free
// is marked used; a released page marked used is marked free. With the first page 8000, page 8003
// is bit 3 of the first byte after the header.
void TPIPRepair::MendPip(std::uint64_t pip, std::uint64_t firstPage) {
    TBuffer page;
    Image().ReadPage(page, static_cast<std::uint32_t>(pip));
    // The page header before the bits is 28 bytes for the majors IsFirebird12Or13 accepts and 20
    // bytes otherwise.
    const std::uint32_t header = IsFirebird12Or13(OdsMajorWord()) ? 28 : 20;
    const std::uint32_t bits = PagesPerPip(Image().PageSize(), OdsMajorWord());
    if (page.Size() < static_cast<std::int64_t>(header + bits / 8)) return;
    auto bytes = page.Bytes();
    std::int64_t used = 0, freed = 0;
    std::uint32_t firstFree = bits;
    for (std::uint32_t i = 0; i < bits; ++i) {
        const std::uint64_t p = firstPage + i;
        std::uint8_t& byte = bytes[header + i / 8];
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << (i % 8));
        if (p < reached_.size() && reached_[p] && (byte & bit)) {
            byte = static_cast<std::uint8_t>(byte & ~bit);
            ++used;
        } else if (p < static_cast<std::uint64_t>(PageCount()) && Released(p) && !(byte & bit)) {
            byte = static_cast<std::uint8_t>(byte | bit);
            ++freed;
        }
        // The first free position is taken over every bit, after the change.
        if ((byte & bit) && i < firstFree) firstFree = i;
    }
    // An inventory page that needed nothing is not written.
    if (used == 0 && freed == 0) return;
    PutLE<std::uint32_t>(bytes, 16, firstFree);
    if (header == 28) SetFirstFreeExtent(bytes, bits);
    Image().WritePage(static_cast<std::uint32_t>(pip), page);
    Log().Info(msg::PipMended(static_cast<std::int64_t>(pip), used, freed));
}

bool TPIPRepair::Execute() {
    try {
        Log().Info(msg::kStartingPipRepair);
        // inUse_ is cleared so that the in-use flags are built afresh, once per run, on the first
        // rebuild.
        inUse_.clear();
        // lost_ and reached_ must be filled before any inventory page is read, because Released
        // consults both.
        lost_ = LostIndexPages();
        reached_ = ReachedPages(Image(), Ctx().model);
        const std::uint32_t perPip = PagesPerPip(Image().PageSize(), OdsMajorWord());
        for (std::uint64_t k = 0; k * perPip < static_cast<std::uint64_t>(PageCount()); ++k) {
            const std::uint64_t pip = PipPageNumber(k, perPip);
            if (pip >= static_cast<std::uint64_t>(PageCount())) break;
            RepairPip(pip, k * perPip);
        }
        Log().Info(msg::kFinishedPipRepair);
        return false;
    } catch (const std::exception&) {
        Log().Error(msg::kPipRepairFailed);
        return true;
    }
}

void TPIPRepair::RepairPip(std::uint64_t pip, std::uint64_t firstPage) {
    try {
        const TBasicPage page(Image(), static_cast<std::uint32_t>(pip));
        // A verified inventory page of the right type is mended in place. A bad page, one of
        // another type or one that cannot be read is rebuilt from the census.
        if (!VerifyPage(page) && page.Type() == kPageInventory) {
            MendPip(pip, firstPage);
            return;
        }
    } catch (const std::exception&) {
    }
    if (inUse_.empty()) inUse_ = PagesInUse();
    std::uint64_t used = 0;
    const auto count = static_cast<std::uint64_t>(PageCount());
    const PageImage image = BuildPipPage(Image().PageSize(), static_cast<std::uint32_t>(pip), OdsMajorWord(), firstPage, count,
                                         [this](std::uint64_t p) { return inUse_[static_cast<std::size_t>(p)]; }, used);
    Stage(Image(), static_cast<std::uint32_t>(pip), image);
    // The last inventory page may cover fewer pages. With 10000 pages, 8000 per inventory page and
    // a first page of 8000, it covers 2000.
    const std::uint64_t covered = std::min<std::uint64_t>(PagesPerPip(Image().PageSize(), OdsMajorWord()), count - firstPage);
    Log().Info(msg::PipCreated(static_cast<std::int64_t>(pip)));
    Log().Info(msg::PipBuiltFromCensus(static_cast<std::int64_t>(pip), static_cast<std::int64_t>(used),
                                       static_cast<std::int64_t>(covered - used)));
}

}  // namespace korvandel
