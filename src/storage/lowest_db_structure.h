#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/date_time.h"
#include "storage/census.h"
#include "storage/gdb_file.h"

namespace korvandel {

class WriteGuard;
class DeltaFile;

// The user's "Correct wrong timestamps" setting, kept with the image for the field decoding.
// "Correct wrong timestamps": dates outside the range are moved to its ends on their way into a
// destination. Off unless the user asks for it.
struct TimestampCorrection {
    bool enabled = false;
    CalendarDate minimum{100, 1, 1};
    CalendarDate maximum{9999, 12, 31};
};

// The low-level image of one open database: its volumes joined into one page space, and a census of
// every page taken once when the image is built. Everything above reads pages by global page number
// through the image and finds a relation's data pages through the census, so that a damaged pointer
// page chain hides nothing.
class TLowestDBStructure {
public:
    // Takes the volumes (the first is the primary file) and takes the census. deltaPath: an nbackup delta
    // to read through: every page its map holds comes from it (pages past the main files' end included),
    // the others from the volumes; nothing is written. Throws DeltaError for a delta that is damaged or of
    // another database.
    TLowestDBStructure(Context& context, std::vector<std::unique_ptr<TGDBFile>> volumes,
                       TimestampCorrection correction = {}, const std::string& deltaPath = {});
    ~TLowestDBStructure();
    TLowestDBStructure(const TLowestDBStructure&) = delete;
    TLowestDBStructure& operator=(const TLowestDBStructure&) = delete;

    // A number beyond the last volume reads nothing: the buffer is left empty. While a write guard is
    // attached, a page staged there reads as staged.
    void ReadPage(TBuffer& buffer, std::uint32_t globalPage);
    // Stages the page in the attached write guard, which alone writes into the file; refused without one.
    void WritePage(std::uint32_t globalPage, TBuffer& buffer);
    // The volume (index) and its local page that hold a global page; nothing beyond the last volume.
    std::optional<std::pair<std::size_t, std::uint32_t>> VolumeOf(std::uint32_t globalPage) const;

    const std::vector<std::unique_ptr<TGDBFile>>& Volumes() const { return volumes_; }
    const std::string& FirstFileName() const { return volumes_.front()->FileName(); }
    std::string FileListText() const;
    // The sum of the volumes' page counts, their secondary header pages included.
    std::uint32_t TotalPages() const { return totalPages_; }
    // The pages of the global page space (secondary header pages excluded), a delta's pages past the end
    // of the volumes included.
    std::uint32_t SpacePages() const;
    // The delta read through, or null.
    const DeltaFile* Delta() const { return delta_.get(); }
    std::uint32_t PageSize() const { return pageSize_; }
    OdsVersion Ods() const { return MakeOds(odsMajor_, odsMinor_); }
    std::string OdsName() const;

    TMemTable& Census() { return census_; }
    const TMemTable& Census() const { return census_; }
    const TDatapagesLists& DataPageLists() const { return dataPages_; }
    const std::vector<TBlobDataLink>& BlobLinks() const { return blobLinks_; }
    const std::vector<std::uint32_t>& HeaderPages() const { return headerPages_; }
    const std::vector<std::uint32_t>& PageInventoryPages() const { return pipPages_; }
    const std::vector<std::uint32_t>& TransactionInventoryPages() const { return tipPages_; }
    const std::vector<std::uint32_t>& PointerPages() const { return pointerPages_; }
    const std::vector<std::uint32_t>& IndexRootPages() const { return indexRootPages_; }
    const std::vector<std::uint32_t>& GeneratorPages() const { return generatorPages_; }
    const std::vector<std::uint32_t>& Relation0DataPages() const { return relation0DataPages_; }
    const std::vector<std::uint32_t>& IndexPages() const { return indexPages_; }
    const std::vector<std::uint32_t>& SmallBlobPages() const { return smallBlobPages_; }
    // A data page by the census: its type byte says so, or its structure did where its header is torn.
    bool IsDataPage(std::uint32_t page) const;
    // A data page whose header is torn, taken as one by its body (its page flags are not to be trusted).
    bool TakenByStructure(std::uint32_t page) const;

    const PageCounters& Counters() const { return counters_; }
    void CountPage(int typeByte, bool bad);
    void ResetCounters() { counters_.fill(0); }
    std::int64_t UnrecognizedPages() const { return unrecognized_; }
    std::int64_t FreePages() const { return free_; }
    bool IsEncrypted() const { return encrypted_; }
    std::int64_t EncryptedPages() const { return encryptedPages_; }
    const TimestampCorrection& Correction() const { return correction_; }

    std::vector<CensusRow> SummaryRows() const;
    // Record slots per data page: the user's override when it is in force, else the version's rule.
    int MaxSlotCount() const;
    bool IsSlotCountOverridden() const { return context_.options.ManualSlotCount() > 0; }
    TLogger2& Log() { return context_.log; }
    Context& Ctx() { return context_; }

    // The layout the records of each system relation were found written in, by relation id, as the
    // metadata layer names it. Kept with the image so that every reader of this file reads them alike and
    // the evidence is weighed (and logged) once.
    const std::map<int, std::string>& FoundRecordLayouts() const { return foundRecordLayouts_; }
    void KeepFoundRecordLayouts(std::map<int, std::string> layouts) { foundRecordLayouts_ = std::move(layouts); }

private:
    friend class WriteGuard;
    void AttachWriteGuard(WriteGuard* guard) { guard_ = guard; }
    // The guard's own write at commit: at the page's volume; the page right after the end extends the
    // last volume, anything further is refused.
    void WritePageGuarded(std::uint32_t globalPage, TBuffer& buffer);

    struct Location {
        TGDBFile* volume = nullptr;
        std::uint32_t localPage = 0;
    };
    Location Locate(std::uint32_t globalPage) const;
    void TakeCensus();
    void CensusOfPage(std::span<const std::uint8_t> page, std::uint32_t globalPage);
    // The delta's image of the page in buffer; empty when no delta holds it.
    std::span<const std::uint8_t> DeltaView(std::uint32_t globalPage, TBuffer& buffer) const;
    void Classify(CensusEntry& entry, std::span<const std::uint8_t> page, int type);
    void ReportProgress(std::uint32_t globalPage);
    // After the pass: the pages of unknown or blank type whose body is a data page's are taken as data pages.
    void TakeTornDataPages();
    // Of the pages given, the ones a pointer page names, with the relation of that pointer page.
    std::map<std::uint32_t, int> PagesNamedByPointerPages(const std::vector<std::uint32_t>& pages);
    void LogSummary();
    void LogBlankPages();
    // Whether the page inventory marks the page free; nothing when no inventory page covers it.
    std::optional<bool> InventorySaysFree(std::uint32_t page, TBuffer& pip, std::uint32_t& pipLoaded);

    Context& context_;
    std::vector<std::unique_ptr<TGDBFile>> volumes_;
    TMemTable census_;
    std::uint32_t totalPages_ = 0;
    std::uint32_t pageSize_ = 0;
    std::uint16_t odsMajor_ = 0;
    std::uint16_t odsMinor_ = 0;
    TDatapagesLists dataPages_;
    std::vector<std::uint32_t> headerPages_, pipPages_, tipPages_, pointerPages_, indexRootPages_, generatorPages_,
        relation0DataPages_, indexPages_, smallBlobPages_;
    std::vector<TBlobDataLink> blobLinks_;
    PageCounters counters_{};
    std::int64_t unrecognized_ = 0;
    std::int64_t free_ = 0;
    std::vector<std::uint32_t> blankPages_;  // type 0 pages, to name the ones among used pages
    std::vector<std::uint32_t> tornCandidates_;  // unknown or blank type bytes over what may be a data page
    std::uint32_t lastUsedPage_ = 0;
    bool encrypted_ = false;
    std::int64_t encryptedPages_ = 0;
    TimestampCorrection correction_;
    std::int64_t lastReportMs_ = 0;
    WriteGuard* guard_ = nullptr;
    std::unique_ptr<DeltaFile> delta_;
    std::uint32_t deltaPagesPastEnd_ = 0;
    std::map<int, std::string> foundRecordLayouts_;
};

}  // namespace korvandel
