/*
 * Runs consistency checks over a database image. Each check is an Execute that logs what it finds
 * and returns true when it counted at least one error. The header check reads page 0 and the
 * header verdict. The RDB$PAGES check validates relation 0 and every page named by an RDB$PAGES
 * record. The inventory checks follow the transaction inventory chain and test each page
 * inventory's free bits against the pages reached from the model. TAllRelationsCheck runs
 * TRelationBaseCheck for each relation, which takes the relation's pointer pages from the census
 * and runs TDataPageCheck on each data page they list. Page reads wrapped in try blocks turn an
 * exception into a counted error and do not end the run.
 */
#include "checks.h"

#include <memory>
#include <vector>

#include "common/options.h"
#include "metadata/database_model.h"
#include "repair/messages.h"
#include "repair/page_images.h"
#include "repair/page_records.h"
#include "repair/reached_pages.h"
#include "repair/record_faults.h"
#include "repair/transaction_evidence.h"
#include "records/data_page.h"
#include "storage/header_page.h"
#include "storage/lowest_db_structure.h"
#include "storage/ods.h"
#include "storage/page_kinds.h"
#include "storage/structural_pages.h"

namespace korvandel {

namespace {

constexpr std::uint64_t kTransactionLimit = 2147483646;  // 0x7FFFFFFE

// Pads 0 to 9 to two digits, so 7 gives "07". Negatives and values of 10 or more are left as they
// are.
std::string TwoDigits(int v) {
    std::string text = std::to_string(v);
    if (v >= 0 && v < 10) text.insert(text.begin(), '0');
    return text;
}

// The date, then the time unless it is exactly midnight.
std::string CreationDateText(const DateTime& d) {
    // The year is not padded.
    std::string text = std::to_string(d.year) + "-" + TwoDigits(d.month) + "-" + TwoDigits(d.day);
    if (d.hour || d.minute || d.second || d.millisecond) {
        text += " " + TwoDigits(d.hour) + ":" + TwoDigits(d.minute) + ":" + TwoDigits(d.second);
    }
    return text;
}

}  // namespace

// True for 9 or for the major of any version in KnownOdsVersions.
bool IsKnownOdsMajorWord(std::uint32_t word) {
    // InterBase 5 and Firebird 1.x wrote 9, a version read with the layouts of its neighbours.
    if (word == 9) return true;
    for (const auto& info : KnownOdsVersions()) {
        if (OdsMajor(info.version) == word) return true;
    }
    return false;
}

// True for exactly these five words; for them the header check skips the transaction limit test.
bool HasWideTransactions(std::uint32_t w) { return w == 0x800C || w == 0x800D || w == 16 || w == 17 || w == 18; }

// --- header ------------------------------------------------------------------------------------------

std::string TProcHeaderCheck::GetName() const { return msg::kHeaderCheckName; }

bool TProcHeaderCheck::Execute() {
    int errors = 0;
    try {
        const HeaderVerdict& verdict = Verdict();
        // A lost header is reported with the evidence's last started transaction and ends the
        // check as failed, without reading page 0.
        if (verdict.lost) {
            Log().Error(msg::HeaderLost(verdict.lostWhy, verdict.evidence.LastStarted()));
            Log().Estimate(msg::kHeaderLostEstimate);
            return true;
        }
        // A true result from CheckPage is taken as a fault on page 0 and ends the check as failed.
        if (CheckPage(0)) return true;
        THeaderPage header(Image(), 0, Image().Ods());
        if (!PageTypeIs(header, kPageHeader)) ++errors;
        const std::uint32_t w = header.OdsMajor();
        // A word above 0x8000 is shown with that bit removed, next to the raw word: 0x800C shows
        // as 12 beside 32780.
        Log().Info(msg::OdsMajorLine(w > 0x8000 ? w - 0x8000 : w, w));
        Log().Info(msg::OdsMinorLine(header.OdsMinor()));
        if (w == 8) Log().Info(msg::kInterBase4);
        // Every version this program reads passes, Firebird's flagged words included.
        if (!IsKnownOdsMajorWord(w)) {
            ++errors;
            Log().Error(msg::UnknownOds(w));
        }
        if (header.PagesRelationPage() != 3) {
            ++errors;
            Log().Error(msg::PagesRelationNotAt3(header.PagesRelationPage()));
        }
        // A throw while reading the transaction counters is counted, and the checks after it still
        // run.
        try {
            const std::uint64_t next = header.NextTransactionNumber();
            // The transaction lines and the creation date are logged only when oldest interesting
            // is below next; otherwise that pair is itself the error.
            if (header.OldestInteresting() < next) {
                Log().Info(msg::NextTransactionLine(next));
                Log().Info(msg::OldestTransactionLine(header.OldestInteresting()));
                Log().Info(msg::OldestActiveLine(header.OldestActive()));
                Log().Info(msg::OldestSnapshotLine(header.OldestSnapshot()));
                Log().Info(msg::CreationDateLine(CreationDateText(header.CreationDateTime())));
            } else {
                ++errors;
                Log().Error(msg::OldestNotBelowNext(header.OldestInteresting(), next));
            }
        } catch (const std::exception& e) {
            Log().Error(msg::CantCheckNextOldest(e.what()));
            ++errors;
        }
        // These verdict flags come from evidence outside page 0: a next number behind the highest
        // transaction seen in states or records, or counters that disagree with the capacity.
        if (verdict.behind) {
            ++errors;
            Log().Error(msg::HeaderBehind(verdict.headerNext, verdict.evidence.highestWithState, verdict.evidence.highestRecord));
        }
        if (verdict.countersWrong) {
            ++errors;
            Log().Error(msg::HeaderCountersWrong(verdict.headerOldest, verdict.headerOldestActive, verdict.headerOldestSnapshot,
                                                 verdict.headerNext, verdict.evidence.capacity));
        }
        // At the limit no transaction can start: an error, and the very value the header recovery mends.
        if (!HasWideTransactions(w) && header.NextTransactionNumber() >= kTransactionLimit) {
            ++errors;
            Log().Error(msg::kTransactionLimitReached);
            Log().Estimate(msg::kTransactionLimitReached);
        }
        const std::uint32_t size = header.PageSize();
        // The size is logged either way, and a bad size is also given as an estimate.
        if (IsValidPageSize(size)) {
            Log().Info(msg::PageSizeOk(size));
        } else {
            Log().Error(msg::PageSizeWrong(size));
            Log().Estimate(msg::PageSizeWrong(size));
            ++errors;
        }
    } catch (const std::exception&) {
        // Any other exception adds one error; errors counted before it are kept.
        Log().Error(msg::kHeaderCheckFailed);
        ++errors;
    }
    return errors > 0;
}

// --- RDB$PAGES ---------------------------------------------------------------------------------------

std::string TRDBPageChecking::GetName() const { return msg::kRdbPagesCheckName; }

bool TRDBPageChecking::Execute() {
    int errors = 0;
    // Relation 0 gets the full relation check first, and any fault there is reported as critical.
    if (TRelationBaseCheck(Ctx(), 0).Execute()) {
        ++errors;
        Log().Error(msg::kRdbPagesCritical);
        Log().Estimate(msg::kRdbPagesCriticalEstimate);
    }
    // The engine finds RDB$PAGES through the header alone; where RDB$PAGES does not list its own pointer
    // page, the page the header names is looked at here.
    bool listsOwnPointerPage = false;
    for (const auto& item : Model().PagesRecords()) {
        const auto& rec = static_cast<const TSystemRecord&>(*item);
        // Set when some RDB$PAGES record names a pointer page of relation kRdbPages.
        listsOwnPointerPage |= rec.Int("RDB$RELATION_ID") == kRdbPages && rec.Int("RDB$PAGE_TYPE") == kPagePointer;
    }
    if (!listsOwnPointerPage && !Verdict().lost) {
        try {
            const std::int64_t p = THeaderPage(Image(), 0, Image().Ods()).PagesRelationPage();
            // Short-circuit order matters: the pointer page is parsed only after the number is
            // nonzero, CheckPage finds no fault and PageNumberTypeIs accepts it as a pointer page.
            // A parse that throws is caught below.
            if (p == 0 || CheckPage(p) || !PageNumberTypeIs(kPagePointer, p) ||
                TDataPointerPage(Image(), static_cast<std::uint32_t>(p)).relationId != kRdbPages) {
                ++errors;
                Log().Error(msg::PagesPointerPageLost(p));
            }
        } catch (const std::exception& e) {
            ++errors;
            Log().Error(msg::PagesPointerPageLost(0) + " " + e.what());
        }
    }
    for (const auto& item : Model().PagesRecords()) {
        const auto& rec = static_cast<const TSystemRecord&>(*item);
        // Page and sequence are read as unsigned 32-bit values, type and relation id as signed
        // 16-bit ones, so a stored page number of -1 shows as 4294967295.
        const std::int64_t p = static_cast<std::uint32_t>(rec.Int("RDB$PAGE_NUMBER"));
        const std::int64_t t = static_cast<std::int16_t>(rec.Int("RDB$PAGE_TYPE"));
        const std::int64_t s = static_cast<std::uint32_t>(rec.Int("RDB$PAGE_SEQUENCE"));
        const std::int64_t r = static_cast<std::int16_t>(rec.Int("RDB$RELATION_ID"));
        // Page 0 and a page that CheckPage rejects get different messages, and neither is parsed.
        if (p == 0 || CheckPage(p)) {
            ++errors;
            Log().Error(p == 0 ? msg::BadPagesRecord(p, t, s, r) : msg::WrongPagesRecord(p, t, s, r));
            continue;
        }
        try {
            // A format other than 0 is an error, but the page is still checked.
            const int f = rec.Header() ? rec.Header()->FormatNumber() : 0;
            if (f != 0) {
                ++errors;
                Log().Error(msg::BadPagesFormat(rec.PageNumber(), rec.SlotIndex(), f));
            }
            const auto page = static_cast<std::uint32_t>(p);
            bool typeKnown = true;
            // Each known type is checked by building its page object. A constructor that can not
            // read the page throws, and the throw lands in the catch below.
            switch (t) {
                case kPageTransactionInventory: {
                    const TTransactionPage tip(Image(), page);
                    // A bad next TIP is logged but not counted.
                    if (CheckPage(tip.NextTip())) Log().Error(msg::kPossibleNextTipError);
                    break;
                }
                case kPagePointer: {
                    const TDataPointerPage pp(Image(), page);
                    // A pointer page must belong to the relation that the record names.
                    if (pp.relationId != r) {
                        ++errors;
                        Log().Error(msg::RelationConfused(p, r, pp.relationId));
                    }
                    break;
                }
                case kPageIndexRoot: (void)TIndexRootPage(Image(), page); break;
                case kPageGenerator: (void)TGeneratorPage(Image(), page); break;
                case 11: case kPageSmallBlobs: case 13: case 14: (void)TBasicPage(Image(), page); break;
                default:
                    typeKnown = false;
                    ++errors;
                    Log().Error(msg::kUnrecognizedPageType);
            }
            // The stored page type must also match the type that the record names.
            if (typeKnown) {
                const TBasicPage basic(Image(), page);
                if (basic.Type() != t) {
                    ++errors;
                    Log().Error(msg::WrongPageTypeInPages(p, t, basic.Type()));
                }
            }
        } catch (const std::exception& e) {
            ++errors;
            Log().Error(msg::SystemPageCheckError(p, t, s, r, e.what()));
        }
    }
    if (errors > 0) Log().Info(msg::RdbPagesErrors(errors));
    return errors > 0;
}

// --- the inventories ------------------------------------------------------------------------------------

std::string TTipCheck::GetName() const { return msg::kTipCheckName; }

bool TTipCheck::Execute() {
    int errors = 0;
    // An empty chain ends the check at once.
    const std::vector<TipInChain> chain = TipChain(Image(), Ctx().model);
    if (chain.empty()) {
        Log().Error(msg::kNoTips);
        return true;
    }
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const std::int64_t p = chain[i].page;
        // A damaged entry is skipped, but the link of the entry before it is still compared
        // against this page's number.
        if (p == 0 || CheckPage(p) || !PageNumberTypeIs(kPageTransactionInventory, p)) {
            ++errors;
            Log().Error(msg::TipDamaged(p, chain[i].sequence));
            continue;
        }
        // Each TIP must name the next one in the chain, and the last must name 0. For pages 5 and
        // 40, page 5 must name 40 and page 40 must name 0.
        const std::uint32_t next = i + 1 < chain.size() ? chain[i + 1].page : 0;
        try {
            const TTransactionPage tip(Image(), static_cast<std::uint32_t>(p));
            if (tip.NextTip() != next) {
                ++errors;
                Log().Error(msg::TipLinkWrong(p, tip.NextTip(), next));
            }
        } catch (const std::exception& e) {
            ++errors;
            Log().Error(msg::PageUnreadable(p, e.what()));
        }
    }
    if (errors > 0) Log().Info(msg::TipCheckErrors(errors));
    return errors > 0;
}

std::string TPipCheck::GetName() const { return msg::kPipCheckName; }

bool TPipCheck::Execute() {
    int errors = 0;
    // perPip is how many pages one inventory page covers. The bitmap starts at byte 28 or 20 of
    // the page, depending on the ODS.
    const std::uint32_t perPip = PagesPerPip(Image().PageSize(), OdsMajorWord());
    const std::uint32_t bitmap = IsFirebird12Or13(OdsMajorWord()) ? 28 : 20;
    const std::vector<bool> reached = ReachedPages(Image(), Ctx().model);
    // PIP k covers pages k*perPip up to (k+1)*perPip - 1. The loop runs while the k-th PIP's own
    // page number lies inside the file.
    for (std::uint64_t k = 0; PipPageNumber(k, perPip) < static_cast<std::uint64_t>(PageCount()); ++k) {
        const auto pip = static_cast<std::int64_t>(PipPageNumber(k, perPip));
        if (CheckPage(pip) || !PageNumberTypeIs(kPageInventory, pip)) {
            ++errors;
            Log().Error(msg::PipDamaged(pip));
            continue;
        }
        TBuffer page;
        Image().ReadPage(page, static_cast<std::uint32_t>(pip));
        std::int64_t markedFree = 0, first = -1;
        // Stops at the page's end or at the end of the reached list, whichever comes first.
        for (std::uint32_t i = 0; i < perPip && bitmap + i / 8 < static_cast<std::uint64_t>(page.Size()); ++i) {
            const std::uint64_t p = k * perPip + i;
            if (p >= reached.size()) break;
            // Page i of this PIP is bit i%8 of byte bitmap + i/8, so i = 10 is bit 2 of byte
            // bitmap + 1. Only pages that are both reached and marked free are counted.
            if (!reached[p] || !((page.Data()[bitmap + i / 8] >> (i % 8)) & 1)) continue;
            // The first such page is kept for the message; later ones only raise the count.
            if (markedFree++ == 0) first = static_cast<std::int64_t>(p);
        }
        // Counts one error per PIP, however many pages it marks wrongly.
        if (markedFree > 0) {
            ++errors;
            Log().Error(msg::PipMarksReachedFree(pip, markedFree, first));
        }
    }
    if (errors > 0) Log().Info(msg::PipCheckErrors(errors));
    return errors > 0;
}

// --- all relations -----------------------------------------------------------------------------------

std::string TAllRelationsCheck::GetName() const { return msg::kAllRelationsCheckName; }

bool TAllRelationsCheck::Execute() {
    return ForEachRelation(
        [this](int id, const std::string& name) {
            Log().Debug(msg::CheckingRelation(name, id));
            if (!TRelationBaseCheck(Ctx(), id).Execute()) {
                Log().Info(msg::RelationOk(name, id));
                return false;
            }
            Log().Error(msg::RelationCorrupt(name, id));
            const std::string estimate = msg::SystemRelationEstimate(id);
            // Only relations with a non-empty estimate text get an estimate.
            if (!estimate.empty()) Log().Estimate(estimate);
            return true;
        },
        msg::AllRelationsErrors);
}

// --- one relation ------------------------------------------------------------------------------------

std::string TRelationBaseCheck::GetName() const { return msg::RelationBaseCheckName(relationId_); }

bool TRelationBaseCheck::Execute() {
    int errors = 0;
    std::vector<std::unique_ptr<TDataPointerPage>> pointerPages;
    const auto& census = Image().Census();
    // Takes only pointer pages that the census assigns to this relation. One that CheckPage
    // rejects or that fails to parse counts as an error and is left out.
    for (const std::uint32_t pp : Image().PointerPages()) {
        const CensusEntry& entry = census.At(pp);
        if (entry.type != kPagePointer || entry.owner != relationId_) continue;
        if (CheckPage(pp)) {
            ++errors;
            continue;
        }
        try {
            pointerPages.push_back(std::make_unique<TDataPointerPage>(Image(), pp));
        } catch (const std::exception& e) {
            Log().Error(msg::AddingPointerPageFailed(pp, e.what()));
            ++errors;
        }
    }
    // The progress position moves to each pointer page's number in turn and is reset to 0 of 0 at
    // the end.
    Log().Progress(0, PageCount());
    for (const auto& pp : pointerPages) {
        Log().Current(msg::ProcessingPointerPage(pp->PageNumber()));
        Log().Progress(pp->PageNumber(), PageCount());
        if (CheckPointerPage(*pp)) ++errors;
        Log().Current({});
    }
    Log().Progress(0, 0);
    if (errors > 0) {
        Log().Error(msg::RelationErrors(relationId_, errors));
        return true;
    }
    return false;
}

bool TRelationBaseCheck::CheckPointerPage(const TDataPointerPage& page) {
    int errors = 0;
    try {
        for (const std::uint32_t slot : page.dataPages) {
            if (slot > 0x7FFFFFFFu) {
                // A slot no page can have: the pointer page is damaged, whatever its header says.
                Log().Error(msg::kWrongDataPageNumber);
                ++errors;
                continue;
            }
            const std::int64_t d = slot;
            // A number past the page count is reported with its pointer page. A 0 is an empty slot
            // and is skipped.
            if (d > PageCount()) {
                Log().Error(msg::DataPageLinkOverEnd(page.PageNumber(), d));
                ++errors;
                continue;
            }
            if (d == 0) continue;
            bool bad = false;
            try {
                // The relation id is passed as 16 bits, and a throw from the data page check
                // counts the page as bad.
                bad = TDataPageCheck(Ctx(), static_cast<std::uint16_t>(relationId_), d).Execute();
            } catch (const std::exception&) {
                bad = true;
            }
            if (bad) {
                ++errors;
                Log().Error(msg::ErrorOnDataPage(d));
            }
        }
    } catch (const std::exception& e) {
        // An exception while walking the slots fails the pointer page at once, dropping the count
        // kept so far.
        Log().Error(msg::PointerPageCheckFailed(e.what()));
        return true;
    }
    if (errors > 0) {
        Log().Info(msg::PointerPageErrors(page.PageNumber(), errors));
        return true;
    }
    return false;
}

// --- one data page -----------------------------------------------------------------------------------

std::string TDataPageCheck::GetName() const { return msg::kDataPageCheckName; }

bool TDataPageCheck::Execute() {
    int errors = 0;
    // A page that can not be loaded fails the check with no further count.
    const std::unique_ptr<TDataPage> page = LoadDataPage(dataPage_);
    if (!page) return true;
    if (page->RelationId() != relationId_) {
        ++errors;
        Log().Error(msg::WrongRelationOnDataPage(dataPage_, page->RelationId()));
    }
    try {
        const auto records = SelectPageRecords(*page, Image().Ods());
        Log().Pump();
        // Each record's transaction is compared with this one next transaction number.
        const std::uint64_t next = NextTransaction();
        for (std::size_t i = 0; i < records.size(); ++i) {
            const TRecordHeader& h = records[i].header;
            if (h.TransactionNumber() > next) {
                ++errors;
                // hideWrongTr hides only the message; the error is still counted.
                if (!Opts().hideWrongTr) {
                    Log().Error(msg::RecordWrongTransaction(static_cast<std::int64_t>(i), dataPage_, h.TransactionNumber(), next));
                }
            }
            const std::int64_t b = h.BackPage();
            // A back page of 0 means no older version. Any other must pass CheckPage and be
            // accepted as a data page by PageNumberTypeIs.
            if (b != 0) {
                if (CheckPage(b)) {
                    ++errors;
                    Log().Error(msg::RecordBadBackVersion(static_cast<std::int64_t>(i), dataPage_, b));
                } else if (!PageNumberTypeIs(kPageData, b)) {
                    ++errors;
                    Log().Error(msg::RecordBadBackVersionType(static_cast<std::int64_t>(i), dataPage_, b));
                }
            }
        }
        // Each fault that FindRecordFaults reports, given the format lengths, is one error.
        for (const RecordFault& fault : FindRecordFaults(Image(), *page, FormatLengths())) {
            ++errors;
            Log().Error(msg::RecordFaultFound(dataPage_, static_cast<std::int64_t>(fault.slot), page->RelationId(), fault.why));
        }
    } catch (const std::exception&) {
        // A throw while reading records fails the page at once, dropping the errors counted so
        // far.
        Log().Error(msg::LoadingRecordsFailed(dataPage_));
        return true;
    }
    if (errors >= 1) {
        Log().Error(msg::DataPageRecordErrors(errors, dataPage_));
        return true;
    }
    return false;
}

}  // namespace korvandel
