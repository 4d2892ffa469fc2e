/*
 * Builds a census of every page in one or more database volumes, optionally read through a delta
 * file, and serves page reads and writes by global page number. Volume 0 contributes all of its
 * pages and each later volume all but its local page 0, so global numbers run on across files;
 * delta pages past the volumes' end extend that space. The constructor opens the delta first,
 * because SpacePages depends on deltaPagesPastEnd_, and then runs TakeCensus. TakeCensus gives
 * each page a CensusEntry, counts it by type byte, sorts structural pages into per-kind lists
 * through Classify, and then reclaims torn data pages. It logs a summary at the end. ReadPage
 * looks in the write guard's staged pages, then the delta, then the volumes, and WritePage fails
 * unless a guard is set.
 */
#include "lowest_db_structure.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>

#include "common/messages.h"
#include "storage/delta_file.h"
#include "storage/header_page.h"
#include "storage/messages.h"
#include "storage/ods.h"
#include "storage/slot_count.h"
#include "storage/structural_pages.h"
#include "storage/torn_pages.h"
#include "storage/write_guard.h"

namespace korvandel {

namespace {

// Bit of the page flags byte (offset 1) that CensusOfPage checks only when the header page reports
// an encrypted database.
constexpr std::uint8_t kEncryptedPageFlag = 0x80;

// A monotonic clock: ReportProgress uses only differences between two readings, never the absolute
// value.
std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Census entries keep signed 32-bit values: a larger unsigned word is damage, not a page number.
std::int32_t Signed(std::uint32_t value, const char* what) {
    // For example, 0x80000000 throws a PageDecodeError instead of turning into a negative page
    // number in the census.
    if (value > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        throw PageDecodeError(msg::ValueTooLarge(what, value));
    }
    return static_cast<std::int32_t>(value);
}

// ByteReader::At gives no value when the four bytes run past the span; the throw reaches
// CensusOfPage's handler, which logs the page.
std::uint32_t Word32(std::span<const std::uint8_t> b, std::size_t offset, const char* what) {
    const auto v = ByteReader(b).At<std::uint32_t>(offset);
    if (!v) throw PageDecodeError(std::string(what) + " lies beyond the page");
    return *v;
}

std::uint16_t Word16(std::span<const std::uint8_t> b, std::size_t offset, const char* what) {
    const auto v = ByteReader(b).At<std::uint16_t>(offset);
    if (!v) throw PageDecodeError(std::string(what) + " lies beyond the page");
    return *v;
}

// Structural page kinds parse from a buffer of their own; data and blob pages are read in place.
TBuffer CopyOf(std::span<const std::uint8_t> page) {
    TBuffer b;
    b.SetSize(static_cast<std::int64_t>(page.size()));
    std::copy(page.begin(), page.end(), b.Data());
    return b;
}

// The clock is read once per this many pages: reading it per page costs more than the census itself.
constexpr std::uint32_t kPagesBetweenClockReads = 256;

}  // namespace

// The delta's ownership check compares it against the primary volume's page 0. SpacePages, when
// passed to DeltaFile, counts only the volumes, because deltaPagesPastEnd_ is still zero.
TLowestDBStructure::TLowestDBStructure(Context& context, std::vector<std::unique_ptr<TGDBFile>> volumes,
                                       TimestampCorrection correction, const std::string& deltaPath)
    : context_(context), volumes_(std::move(volumes)), correction_(correction) {
    if (volumes_.empty()) throw UnrecognizedDatabaseException("No database file to open.");
    if (!deltaPath.empty()) {
        TGDBFile& primary = *volumes_.front();
        delta_ = std::make_unique<DeltaFile>(deltaPath, primary.PageSize(), SpacePages());
        TBuffer header;
        primary.ReadPage(header, 0);
        delta_->CheckBelongsTo({header.Data(), static_cast<std::size_t>(header.Size())}, primary.Ods());
        // The volumes' own pages, taken once: the page space grows to the delta's highest page.
        const std::uint32_t volumePages = SpacePages();
        for (const DeltaEntry& e : delta_->Entries()) {
            // Example: 1000 volume pages and a delta entry for page 1004 give 1004 + 1 - 1000 = 5,
            // so global pages 1000..1004 exist. Any of them without a delta entry reads blank.
            if (e.target >= volumePages) deltaPagesPastEnd_ = std::max(deltaPagesPastEnd_, e.target + 1 - volumePages);
        }
        context_.log.Info(msg::ReadingThroughDelta(deltaPath, delta_->Latest().size(), deltaPagesPastEnd_));
    }
    TakeCensus();
}

TLowestDBStructure::~TLowestDBStructure() = default;

std::string TLowestDBStructure::OdsName() const { return OdsDisplayName(Ods()); }

// Example: volumes of 100 and 50 pages give 100 + 49 = 149 global pages, plus the delta's extra
// pages, clamped to the uint32 range.
std::uint32_t TLowestDBStructure::SpacePages() const {
    std::uint64_t pages = 0;
    for (std::size_t k = 0; k < volumes_.size(); ++k) {
        const auto count = static_cast<std::uint64_t>(volumes_[k]->PageCount());
        pages += k == 0 ? count : (count > 0 ? count - 1 : 0);
    }
    pages += deltaPagesPastEnd_;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(pages, std::numeric_limits<std::uint32_t>::max()));
}

// Example with volumes of 100 and 50 pages: global 120 is not below 100, so start becomes 100. It
// is below 100 + 49, so the result is volume 1, local page 120 - 100 + 1 = 21. Past the last
// volume, the Location has no volume.
TLowestDBStructure::Location TLowestDBStructure::Locate(std::uint32_t globalPage) const {
    std::uint64_t start = 0;  // the global number of the volume's first page after its header
    for (std::size_t k = 0; k < volumes_.size(); ++k) {
        const auto count = static_cast<std::uint64_t>(volumes_[k]->PageCount());
        const std::uint64_t firstLocal = k == 0 ? 0 : 1;
        const std::uint64_t pagesHere = count > firstLocal ? count - firstLocal : 0;
        if (globalPage < start + pagesHere) {
            return {volumes_[k].get(), static_cast<std::uint32_t>(globalPage - start + firstLocal)};
        }
        start += pagesHere;
    }
    return {};
}

std::string TLowestDBStructure::FileListText() const {
    std::string text;
    for (const auto& v : volumes_) {
        if (!text.empty()) text += "\r\n";
        text += v->FileName() + " (" + std::to_string(v->PageCount()) + "pages)";
    }
    return text;
}

// Maps the Location's volume pointer back to its index in volumes_ by comparing addresses.
std::optional<std::pair<std::size_t, std::uint32_t>> TLowestDBStructure::VolumeOf(std::uint32_t globalPage) const {
    const Location at = Locate(globalPage);
    if (!at.volume) return std::nullopt;
    for (std::size_t k = 0; k < volumes_.size(); ++k) {
        if (volumes_[k].get() == at.volume) return std::make_pair(k, at.localPage);
    }
    return std::nullopt;
}

// The order matters: a page staged by the guard shadows the delta, and the delta shadows the
// volume files. Past the global space, the buffer is left empty (size 0).
void TLowestDBStructure::ReadPage(TBuffer& buffer, std::uint32_t globalPage) {
    if (guard_ && guard_->ReadStaged(globalPage, buffer)) return;
    if (delta_) {
        if (const auto k = delta_->PageFor(globalPage)) {
            delta_->ReadPage(*k, buffer);
            return;
        }
    }
    const Location at = Locate(globalPage);
    if (!at.volume) {
        // Past the volumes, a page the delta's writer skipped reads blank.
        const bool skipped = globalPage < SpacePages();
        buffer.SetSize(skipped ? pageSize_ : 0);
        if (skipped) std::fill(buffer.Data(), buffer.Data() + pageSize_, 0);
        return;
    }
    at.volume->ReadPage(buffer, at.localPage);
}

// Writes never reach a volume file here. They are only staged, so a later ReadPage of the same
// page returns the staged bytes.
void TLowestDBStructure::WritePage(std::uint32_t globalPage, TBuffer& buffer) {
    if (!guard_) throw UnrecognizedDatabaseException(msg::kWriteWithoutGuard);
    guard_->Stage(globalPage, std::span<const std::uint8_t>(buffer.Data(), static_cast<std::size_t>(buffer.Size())));
}

// A page inside a volume is overwritten in place, bypassing the delta. Otherwise, the only page
// accepted is the next one after the space: with 149 pages, only 149 is accepted, and it is
// appended to the last volume.
void TLowestDBStructure::WritePageGuarded(std::uint32_t globalPage, TBuffer& buffer) {
    const Location at = Locate(globalPage);
    if (at.volume) {
        at.volume->WritePage(at.localPage, buffer);
        return;
    }
    // Only the page right after the end may be added; a wild number must not grow a file by gigabytes.
    const std::uint32_t end = SpacePages();
    if (globalPage != end) throw UnrecognizedDatabaseException(msg::PageBeyondEnd(globalPage, end));
    TGDBFile& last = *volumes_.back();
    const auto local = static_cast<std::uint32_t>(last.PageCount());
    last.WritePage(local, buffer);
    // RefreshPageCount lets later Locate and SpacePages calls see the appended page. totalPages_
    // is raised so progress and summaries include it.
    last.RefreshPageCount();
    ++totalPages_;
}

// Counters are indexed by type byte, with kBadPagesCounter as the slot for bad pages. Untrusted
// pages and type bytes at or above that slot go there, and a negative type byte is counted
// nowhere.
void TLowestDBStructure::CountPage(int typeByte, bool bad) {
    if (bad || typeByte >= kBadPagesCounter) {
        ++counters_[kBadPagesCounter];
    } else if (typeByte >= 0) {
        ++counters_[static_cast<std::size_t>(typeByte)];
    }
}

int TLowestDBStructure::MaxSlotCount() const {
    return korvandel::MaxSlotCount(Ods(), pageSize_, context_.options.ManualSlotCount());
}

std::vector<CensusRow> TLowestDBStructure::SummaryRows() const {
    return CensusRows(counters_, pageSize_, context_.options.supportAddress);
}

// Only every 256th page reads the clock, and the UI is refreshed at most once per 500 ms.
void TLowestDBStructure::ReportProgress(std::uint32_t globalPage) {
    if (globalPage % kPagesBetweenClockReads != 0) return;
    const std::int64_t now = NowMs();
    if (now - lastReportMs_ <= 500) return;
    lastReportMs_ = now;
    context_.ui.SetProgress(globalPage, totalPages_, 0);
    context_.ui.ShowCensus(counters_, pageSize_);
    context_.ui.SetStatusText(msg::PreparedPages(globalPage, totalPages_));
}

void TLowestDBStructure::TakeCensus() {
    ResetCounters();
    const TGDBFile& primary = *volumes_.front();
    pageSize_ = primary.PageSize();
    odsMajor_ = static_cast<std::uint16_t>(OdsMajor(primary.Ods()));
    odsMinor_ = static_cast<std::uint16_t>(OdsMinor(primary.Ods()));
    std::uint64_t total = 0;
    // Raw page counts of all volumes, with a negative count taken as zero. This is the progress
    // total before delta pages are added.
    for (const auto& v : volumes_) total += static_cast<std::uint64_t>(std::max(v->PageCount(), 0));
    census_.Reserve(SpacePages());

    try {
        // The header must be read before the page loop, because CensusOfPage uses encrypted_ to
        // decide whether a page's body may be parsed.
        THeaderPage header(*volumes_.front(), 0, Ods());
        encrypted_ = header.IsEncrypted();
    } catch (const std::exception&) {
        encrypted_ = false;  // a torn header page is counted below like any other page
    }
    if (encrypted_) context_.log.Warning(msg::kDatabaseEncrypted);

    lastReportMs_ = NowMs();
    std::uint32_t global = 0;
    TBuffer deltaPage;
    for (std::size_t k = 0; k < volumes_.size(); ++k) {
        context_.ui.ResetProgress();
        context_.log.DebugInfo(msg::ProcessDatabaseFile(k + 1, volumes_.size()));
        total = std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max());
        totalPages_ = static_cast<std::uint32_t>(total);
        TGDBFile& volume = *volumes_[k];
        const std::uint32_t count = static_cast<std::uint32_t>(std::max(volume.PageCount(), 0));
        // Later volumes start at local page 1, so their own header page gets no global number and
        // no census entry.
        for (std::uint32_t local = (k == 0 ? 0 : 1); local < count; ++local, ++global) {
            ReportProgress(global);
            try {
                // The entry is appended before the page is read, so census index always equals the
                // global page. A page that fails to load keeps a default entry with only its
                // number.
                census_.Append(CensusEntry{static_cast<std::int32_t>(global)});
                std::span<const std::uint8_t> page;
                try {
                    // A delta copy of the page, when there is one, replaces the volume's bytes.
                    page = DeltaView(global, deltaPage);
                    if (page.empty()) page = volume.ViewPage(local);
                } catch (const std::exception& e) {
                    context_.log.Error(msg::ErrorLoadingPage(global, e.what()));
                    continue;
                }
                CensusOfPage(page, global);
            } catch (const std::exception& e) {
                context_.ui.ErrorBox(msg::LoadPagesError(global, local, e.what()), msg::LoadPagesTitle(msg::kAppTitle));
            }
        }
        // A cut file: the partial page at its end is not counted, and the log says so.
        const std::int64_t tail = volume.PageSize() ? volume.FileSize() % volume.PageSize() : 0;
        if (tail > 0) context_.log.Warning(msg::VolumeEndsInsidePage(volume.FileName(), global, tail, volume.PageSize()));
    }
    // The pages a delta adds past the volumes' end.
    const std::uint32_t end = SpacePages();
    // Pages past the volumes come only from the delta. Those it lacks are zero-filled and
    // therefore counted as blank.
    for (; global < end; ++global) {
        census_.Append(CensusEntry{static_cast<std::int32_t>(global)});
        std::span<const std::uint8_t> page = DeltaView(global, deltaPage);
        if (page.empty()) {
            deltaPage.SetSize(pageSize_);
            std::fill(deltaPage.Data(), deltaPage.Data() + pageSize_, 0);
            page = {deltaPage.Data(), pageSize_};
        }
        try {
            CensusOfPage(page, global);
        } catch (const std::exception& e) {
            context_.log.Error(msg::ErrorLoadingPage(global, e.what()));
        }
    }
    // Only now does the total include delta pages past the volumes' end.
    totalPages_ += deltaPagesPastEnd_;
    // Torn-page recovery needs the full pointer page list and data page lists, so it runs after
    // every page has been classified.
    TakeTornDataPages();
    context_.ui.ShowCensus(counters_, pageSize_);
    LogSummary();
    context_.ui.ResetProgress();
}

// Returns an empty span when there is no delta or the page is not in it. A non-empty span points
// into the caller's buffer and is valid until that buffer is reused.
std::span<const std::uint8_t> TLowestDBStructure::DeltaView(std::uint32_t globalPage, TBuffer& buffer) const {
    if (!delta_) return {};
    const auto k = delta_->PageFor(globalPage);
    if (!k) return {};
    delta_->ReadPage(*k, buffer);
    return {buffer.Data(), static_cast<std::size_t>(buffer.Size())};
}

void TLowestDBStructure::CensusOfPage(std::span<const std::uint8_t> page, std::uint32_t globalPage) {
    CensusEntry& entry = census_.At(globalPage);
    const std::uint8_t* p = page.data();
    const std::uint8_t stored = p[0];
    const std::uint8_t flags = p[1];
    const std::uint16_t checksum = DecodeLE<std::uint16_t>(p + 2);
    // Type bytes beyond the last known kind are treated as 0 for recognition, but the stored byte
    // is still what gets counted.
    const std::uint8_t filtered = stored <= kPageLastKnownType ? stored : 0;

    // For ODS 8 and Firebird 12/13 every page is trusted. For other ODS versions, a page is
    // trusted only if its checksum equals the constant. An untrusted non-zero page is counted as
    // bad and handled as unrecognized.
    bool trusted = odsMajor_ == 8 || IsFirebird12Or13(odsMajor_) || checksum == kPageChecksumConstant;
    const int type = trusted ? filtered : 0;
    entry.type = stored;
    CountPage(stored, !trusted && stored != 0);

    // Type 0 here covers two cases: a non-zero byte that was unknown or untrusted (unrecognized),
    // and a genuinely blank type byte (free).
    if (type == 0) {
        if (stored != 0) {
            ++unrecognized_;
            context_.log.Error(msg::UnrecognizedPage(globalPage, stored));
            // The stored byte stays non-zero in the page. TakeTornDataPages relies on this to tell
            // an unrecognized candidate from a blank one.
            entry.type = 0;
            entry.status |= kStatusUnrecognized;
            tornCandidates_.push_back(globalPage);
        } else {
            ++free_;
            blankPages_.push_back(globalPage);
            // A blank type byte over a relation id and a slot count: perhaps a data page with a torn header.
            if (page.size() > 24 && (p[20] | p[21]) != 0 && (p[22] | p[23]) != 0) tornCandidates_.push_back(globalPage);
        }
        return;
    }
    // Set for every recognized page, encrypted ones included. LogBlankPages treats blank pages
    // after it as the file's unused tail.
    lastUsedPage_ = globalPage;
    // Ciphertext follows the page header: nothing past it may be read as if it were plain.
    if (encrypted_ && (flags & kEncryptedPageFlag) && type != kPageHeader) {
        ++encryptedPages_;
        return;
    }
    try {
        // If Classify throws, the entry keeps whatever fields were set before the failure, and the
        // page stays counted under its type.
        Classify(entry, page, type);
    } catch (const std::exception& e) {
        context_.log.Error(msg::ErrorDecodingPage(globalPage, type, e.what()));
    }
}

// Skipped for encrypted databases, where candidate bytes may be ciphertext. A candidate is
// accepted only for a relation that already has data pages, or whose pointer page names the
// candidate.
void TLowestDBStructure::TakeTornDataPages() {
    if (tornCandidates_.empty() || encrypted_) return;
    // A relation's own pointer page naming the page is as good a sign as the relation owning other data
    // pages: a relation whose only data page lost its header has none.
    const std::map<std::uint32_t, int> namedBy = PagesNamedByPointerPages(tornCandidates_);
    TBuffer buffer;
    bool taken = false;
    for (const std::uint32_t g : tornCandidates_) {
        const auto named = namedBy.find(g);
        const auto owns = [&](int relationId) {
            return dataPages_.FindByRelation(relationId) != nullptr || (named != namedBy.end() && named->second == relationId);
        };
        ReadPage(buffer, g);
        const auto found = RecognizeDataPage(buffer.Bytes(), owns, totalPages_, KeepsBlobsOnSmallBlobPages(Ods()));
        if (!found) continue;
        CensusEntry& entry = census_.At(g);
        // A blank candidate had been counted as free, and an unrecognized one as bad. The matching
        // counter is moved to the data-page count, so totals stay balanced.
        if (entry.type == 0 && buffer.Bytes()[0] == 0) {
            --free_;
            --counters_[0];
            blankPages_.erase(std::remove(blankPages_.begin(), blankPages_.end(), g), blankPages_.end());
        } else {
            --unrecognized_;
            --counters_[kBadPagesCounter];
        }
        ++counters_[kPageData];
        entry.type = kPageData;
        entry.owner = found->relationId;
        // The sequence is clamped to the int32 range the census keeps.
        entry.value1 = static_cast<std::int32_t>(std::min<std::uint32_t>(found->sequence, 0x7FFFFFFF));
        entry.status = static_cast<std::uint8_t>((entry.status & ~kStatusUnrecognized) | kStatusTakenByStructure);
        context_.log.Warning(msg::DataPageByStructure(g, found->relationId, found->sequence, found->records));
        taken = true;
    }
    tornCandidates_.clear();
    if (!taken) return;
    // The lists keep page order: made again with the pages just taken in their places.
    dataPages_ = TDatapagesLists();
    for (const CensusEntry& e : census_.Entries()) dataPages_.Add(e);
}

// Reads every pointer page through ReadPage. If two pointer pages name the same candidate, emplace
// keeps the relation of the first one.
std::map<std::uint32_t, int> TLowestDBStructure::PagesNamedByPointerPages(const std::vector<std::uint32_t>& pages) {
    std::map<std::uint32_t, int> named;
    const std::set<std::uint32_t> wanted(pages.begin(), pages.end());
    for (const std::uint32_t pp : pointerPages_) {
        try {
            const TDataPointerPage pointers(*this, pp);
            for (const std::uint32_t d : pointers.dataPages) {
                if (wanted.count(d)) named.emplace(d, pointers.relationId);
            }
        } catch (const std::exception&) {
            // A pointer page that can not be read names nothing.
        }
    }
    return named;
}

// Pages beyond the census are neither data pages nor reclaimed ones.
bool TLowestDBStructure::IsDataPage(std::uint32_t page) const {
    return page < census_.Count() && census_.At(page).type == kPageData;
}

bool TLowestDBStructure::TakenByStructure(std::uint32_t page) const {
    return page < census_.Count() && (census_.At(page).status & kStatusTakenByStructure);
}

// value1 and value2 hold kind-specific links: next page and sequence, sibling pages, or blob lead
// and sequence. Structural kinds are parsed from a copy, and any decode exception propagates to
// CensusOfPage.
void TLowestDBStructure::Classify(CensusEntry& entry, std::span<const std::uint8_t> buffer, int type) {
    const auto g = static_cast<std::uint32_t>(entry.page);
    switch (type) {
        case kPageHeader:
            entry.value1 = 0;
            headerPages_.push_back(g);
            break;
        case kPageInventory: {
            // The object is built only so that parsing the page runs; none of its fields are
            // stored.
            TPagesPage page(CopyOf(buffer), g, this, odsMajor_);
            entry.value1 = -1;
            pipPages_.push_back(g);
            break;
        }
        case kPageTransactionInventory: {
            TTransactionPage page(CopyOf(buffer), g, this);
            const std::int32_t next = Signed(page.NextTip(), "next transaction inventory page");
            const std::int32_t sequence = Signed(page.SequenceWord(), "sequence word");
            entry.value1 = next;
            entry.value2 = sequence;
            tipPages_.push_back(g);
            break;
        }
        case kPagePointer: {
            TDataPointerPage page(CopyOf(buffer), g, this);
            const std::int32_t next = Signed(page.nextPage, "next pointer page");
            const std::int32_t sequence = Signed(page.sequence, "pointer page sequence");
            entry.owner = page.relationId;
            entry.value1 = next;
            entry.value2 = sequence;
            pointerPages_.push_back(g);
            break;
        }
        case kPageData: {
            // A data page keeps its sequence at offset 16 and its relation id at offset 20, and is
            // read in place without a copy.
            const std::int32_t sequence = Signed(Word32(buffer, 16, "data page sequence"), "data page sequence");
            entry.owner = Word16(buffer, 20, "relation id");
            entry.value1 = sequence;
            dataPages_.Add(entry);
            // Data pages of relation 0 are also kept in a list of their own.
            if (entry.owner == 0) relation0DataPages_.push_back(g);
            break;
        }
        case kPageIndexRoot: {
            TIndexRootPage page(CopyOf(buffer), g, this);
            entry.owner = page.RelationId();
            entry.value1 = page.IndexCount();
            indexRootPages_.push_back(g);
            break;
        }
        case kPageIndex: {
            TIndexPage page(CopyOf(buffer), g, this, odsMajor_);
            const std::int32_t left = Signed(page.LeftSibling(), "left sibling");
            const std::int32_t right = Signed(page.RightSibling(), "right sibling");
            entry.owner = page.RelationId();
            entry.value1 = left;
            entry.value2 = right;
            indexPages_.push_back(g);
            break;
        }
        case kPageBlob: {
            const std::uint32_t lead = Word32(buffer, 16, "blob lead page");
            const std::uint32_t sequence = Word32(buffer, 20, "blob sequence");
            entry.owner = Signed(lead, "blob lead page");
            entry.value1 = entry.value2 = Signed(sequence, "blob sequence");
            // Only blob pages whose flags byte is 0 are recorded as links, as (page, lead page,
            // sequence).
            if (buffer[1] == 0) blobLinks_.push_back({g, lead, sequence});
            break;
        }
        case kPageGenerator:
            entry.value1 = -1;
            generatorPages_.push_back(g);
            break;
        case kPageWriteAheadLog:
            entry.value1 = -1;
            break;
        case 11:
            break;
        case kPageSmallBlobs: {
            const std::int32_t first = Signed(Word32(buffer, 16, "small-blob page sequence"), "small-blob page sequence");
            entry.owner = Word16(buffer, 20, "small-blob relation id");
            entry.value1 = first;
            smallBlobPages_.push_back(g);
            break;
        }
        default:  // 13 and 14
            context_.log.Warning(msg::TypeOfPage(g, type));
            break;
    }
}

// Example: 4096-byte pages with a 20-byte bitmap offset give perPip = 4076 * 8 = 32608. Page 40000
// is then in inventory page 1, bit 7392, which is byte 20 + 924 = 944, bit 0. It returns no value
// when the page is too small, the inventory page is missing, or the byte lies past the page.
// pipLoaded caches the last inventory page read into pip.
std::optional<bool> TLowestDBStructure::InventorySaysFree(std::uint32_t page, TBuffer& pip, std::uint32_t& pipLoaded) {
    // Page inventory n covers the pages n * (bits per inventory page) onwards; a set bit marks a free page.
    const std::size_t bitmap = IsFirebird12Or13(odsMajor_) ? 28 : 20;
    if (pageSize_ <= bitmap) return std::nullopt;
    const std::uint64_t perPip = static_cast<std::uint64_t>(pageSize_ - bitmap) * 8;
    const std::uint64_t index = page / perPip;
    if (index >= pipPages_.size()) return std::nullopt;
    const std::uint32_t pipPage = pipPages_[index];
    if (pipLoaded != pipPage) {
        ReadPage(pip, pipPage);
        pipLoaded = pipPage;
    }
    const std::uint64_t bit = page % perPip;
    const std::size_t at = bitmap + static_cast<std::size_t>(bit / 8);
    if (at >= static_cast<std::size_t>(pip.Size())) return std::nullopt;
    return (pip.Data()[at] >> (bit % 8)) & 1;
}

void TLowestDBStructure::LogBlankPages() {
    // Blank pages after the last used one are the file's unused tail. Among used pages, the page
    // inventory tells a page it keeps free from one whose content is gone.
    constexpr std::size_t kNamed = 100;
    std::size_t named = 0, unnamed = 0;
    TBuffer pip;
    std::uint32_t pipLoaded = 0;
    // blankPages_ is in ascending page order, since it is filled during the census and only erased
    // from. The loop can therefore stop at the first page past the last used one.
    for (const std::uint32_t g : blankPages_) {
        if (g > lastUsedPage_) break;
        std::optional<bool> free;
        try {
            free = InventorySaysFree(g, pip, pipLoaded);
        } catch (const std::exception&) {
            free.reset();
        }
        // A page the inventory marks free is expected to be blank. Otherwise, a known "not free"
        // answer is logged as in use, and an unknown answer as unaccounted.
        if (free && *free) continue;
        // At most 100 pages are named individually; the rest are only counted and reported in one
        // line.
        if (named++ < kNamed) {
            context_.log.Warning(free ? msg::BlankPageInUse(g) : msg::BlankPageUnaccounted(g));
        } else {
            ++unnamed;
        }
    }
    if (unnamed > 0) context_.log.Warning(msg::MoreBlankPages(unnamed));
}

void TLowestDBStructure::LogSummary() {
    context_.log.Warning(CensusLogText(totalPages_, SummaryRows()));
    const std::int64_t t = totalPages_;
    if (unrecognized_ > 0) {
        context_.log.Warning(msg::FoundUnrecognized(unrecognized_));
        // The threshold is (t / 100) * 50: with t = 1000 it is 500, so 501 unrecognized pages log
        // an error reporting 50 percent. With t = 0, the percentage shown is 100.
        if (unrecognized_ > (t / 100) * 50) context_.log.Error(msg::MostlyLost(t > 0 ? unrecognized_ * 100 / t : 100));
    }
    LogBlankPages();
    if (free_ > 0) {
        context_.log.Warning(msg::FoundFree(free_));
        if (free_ > (t / 100) * 50) context_.log.Error(msg::MostlyFree(t > 0 ? free_ * 100 / t : 100));
    }
    if (encryptedPages_ > 0) context_.log.Warning(msg::FoundEncrypted(encryptedPages_));
}

}  // namespace korvandel
