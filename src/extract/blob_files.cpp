/*
 * Extracts the blobs of the damaged database into files in three phases that BlobFilesWriter runs
 * in order: blob records on user relations' data pages, records on small-blob pages, then blob
 * page chains that no record named. The first two phases put each lead page they read into
 * written_, and the third relies on that set to skip chains already written. Progress, status text
 * and the terminate request go through the image's UI services. A failure on one page or one blob
 * is logged and passed over. The free functions build the file and folder names and keep the
 * identifying suffix when a name is cut.
 */
#include "blob_files.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/text_utils.h"
#include "extract/messages.h"
#include "records/blob_reader.h"
#include "records/data_page.h"
#include "storage/byte_reader.h"
#include "storage/lowest_db_structure.h"

namespace korvandel {

namespace {

constexpr std::uint16_t kBlobRecordFlag = 0x10;
constexpr std::size_t kSmallBlobSlotsAt = 24;

// name + suffix made safe as one name; the suffix is of safe characters and ends it, so only the part
// before it is cut to fit.
std::string SafeWithSuffix(const std::string& name, const std::string& suffix) {
    const std::string safe = SafeFileName(name + suffix);
    // When making the name safe changed its ending, the suffix is no longer intact, so the name is
    // fitted whole with nothing protected.
    if (safe.size() < suffix.size() || safe.compare(safe.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return FitFileName(safe, "");
    }
    // Only the part before the suffix is cut, so the relation id, page and slot stay in the name.
    return FitFileName(std::string_view(safe).substr(0, safe.size() - suffix.size()), suffix);
}

// A blob cut short gets the bad-blob suffix after the blob suffix.
std::string Ending(bool complete) { return std::string(msg::kBlobSuffix) + (complete ? "" : msg::kBadBlobSuffix); }

// A blob's bytes and whether all the blob claims was there.
struct BlobContent {
    std::vector<std::uint8_t> bytes;
    bool complete = true;
};

class BlobFilesWriter {
public:
    // The blob links are arranged by lead page once here and reused for every chain read.
    BlobFilesWriter(TVizudizDBStructure& model, std::filesystem::path root)
        : model_(model), image_(model.Image()), log_(image_.Log()), ui_(image_.Ctx().ui), root_(std::move(root)),
          links_(LinksByLeadPage(image_.BlobLinks())), firstUser_(model.FirstUserRelationId()) {}

    BlobFilesResult Run() {
        // A terminate request made before the start returns with nothing done.
        if (ui_.TerminateRequested()) return Terminated();
        Announce(msg::kBlobsPhaseRooted);
        if (!DataPages()) return Terminated();
        Announce(msg::kBlobsPhaseSmallBlobPages);
        if (!SmallBlobPages()) return Terminated();
        Announce(msg::kBlobsPhaseLost);
        if (!LostChains()) return Terminated();
        ui_.ResetProgress();
        // The summary is set only when all three phases ran to their end.
        result_.summary = msg::BlobsExtracted(result_.inlineBlobs, result_.externalBlobs, result_.lostBlobs);
        log_.Info(result_.summary);
        ui_.SetStatusText(msg::kBlobsDone);
        return result_;
    }

private:
    void Announce(const char* text) {
        log_.Info(text);
        ui_.SetStatusText(text);
    }

    BlobFilesResult Terminated() {
        result_.terminated = true;
        ui_.ResetProgress();
        return result_;
    }

    // Progress over a phase's units; false once the user asked to stop.
    bool Step(std::size_t done, std::size_t total) {
        // The progress range is 0 to total-1, matching the done values a phase passes.
        ui_.SetProgressThrottled(static_cast<std::int64_t>(done), 0, total > 0 ? static_cast<std::int64_t>(total - 1) : 0);
        return !ui_.TerminateRequested();
    }

    // firstUser_ separates system relations from user ones by id, and every phase skips system
    // relations.
    bool IsUserRelation(int relationId) const { return relationId >= firstUser_; }

    const std::string& NameOf(int relationId) {
        auto it = names_.find(relationId);
        if (it != names_.end()) return it->second;
        std::string name;
        try {
            name = model_.RelationsReader().GetRelationInfo(relationId).name;
        } catch (const std::exception&) {
            // The system relations are damaged too: the folder says what is known.
        }
        // The fallback name is cached too, so a failing lookup runs once per relation. The
        // returned reference stays valid because std::map does not move its elements on insertion.
        return names_.emplace(relationId, name.empty() ? std::string(msg::kUnknownRelationName) : name).first->second;
    }

    // Phase 1: the relations' data pages, last list first.
    bool DataPages() {
        const TDatapagesLists& lists = image_.DataPageLists();
        const std::size_t count = lists.Count();
        // Walks the lists from last to first while progress counts up from 0.
        for (std::size_t i = count; i-- > 0;) {
            if (!Step(count - 1 - i, count)) return false;
            const TRelDataPages* list = lists.ByIndex(i);
            if (!list || !IsUserRelation(list->relationId)) continue;
            for (const std::uint32_t page : list->pages) {
                // Checked on each page as well, since one list can hold many pages.
                if (ui_.TerminateRequested()) return false;
                DataPage(list->relationId, page);
            }
        }
        return true;
    }

    void DataPage(int relationId, std::uint32_t pageNumber) {
        std::optional<TDataPage> page;
        try {
            page.emplace(image_, pageNumber);
        } catch (const std::exception& e) {
            log_.Error(msg::BlobDataPageFailed(pageNumber, e.what()));
            return;
        }
        const auto bytes = page->Bytes();
        for (std::size_t slot = 0; slot < page->SlotsRead(); ++slot) {
            const auto entry = page->Slot(slot);
            if (!entry || entry->Empty()) continue;
            const auto record = SlotBytes(bytes, entry->offset, entry->length);
            // Records shorter than the flags word are plain records, not blobs.
            if (ByteReader(record).AtOr<std::uint16_t>(10, 0) & kBlobRecordFlag) {
                BlobRecord(relationId, pageNumber, static_cast<std::uint32_t>(slot), record, false);
            }
        }
    }

    // Phase 2: small-blob pages, in census order.
    bool SmallBlobPages() {
        const std::vector<std::uint32_t>& pages = image_.SmallBlobPages();
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (!Step(i, pages.size())) return false;
            // The owner comes from the page census, not from the page itself.
            const int relationId = image_.Census().At(pages[i]).owner;
            if (IsUserRelation(relationId)) SmallBlobPage(relationId, pages[i]);
        }
        return true;
    }

    void SmallBlobPage(int relationId, std::uint32_t pageNumber) {
        TBuffer page;
        try {
            image_.ReadPage(page, pageNumber);
        } catch (const std::exception& e) {
            log_.Error(msg::SmallBlobPageFailed(pageNumber, e.what()));
            return;
        }
        const auto bytes = page.Bytes();
        const ByteReader r(bytes);
        // The slot table can claim no more entries than the page holds.
        const std::size_t room = bytes.size() > kSmallBlobSlotsAt ? (bytes.size() - kSmallBlobSlotsAt) / 4 : 0;
        const std::size_t count = std::min<std::size_t>(r.AtOr<std::uint16_t>(22, 0), room);
        for (std::size_t slot = 0; slot < count; ++slot) {
            const std::uint16_t offset = r.AtOr<std::uint16_t>(kSmallBlobSlotsAt + 4 * slot, 0);
            const std::uint16_t length = r.AtOr<std::uint16_t>(kSmallBlobSlotsAt + 4 * slot + 2, 0);
            // An all-zero entry is an unused slot.
            if (offset == 0 && length == 0) continue;
            const auto record = SlotBytes(bytes, offset, length);
            if (record.size() < kBlobHeaderSize) {
                log_.Error(msg::NoSmallBlobHeader(relationId, NameOf(relationId), pageNumber, slot));
                continue;
            }
            BlobRecord(relationId, pageNumber, static_cast<std::uint32_t>(slot), record, true);
        }
    }

    // A slot's record, cut to its length and to the end of the page.
    static std::span<const std::uint8_t> SlotBytes(std::span<const std::uint8_t> page, std::size_t offset, std::size_t length) {
        // An offset past the page gives an empty record, which the header-size checks then report.
        if (offset >= page.size()) return {};
        return page.subspan(offset, std::min(length, page.size() - offset));
    }

    void BlobRecord(int relationId, std::uint32_t page, std::uint32_t slot, std::span<const std::uint8_t> record,
                    bool smallBlobPage) {
        const auto unreadable = [&](const std::string& why) {
            log_.Error(smallBlobPage ? msg::BlobUnreadableOnSmallBlobPage(slot, page, why)
                                     : msg::BlobUnreadableOnDataPage(slot, page, why));
        };
        if (record.size() < kBlobHeaderSize) {
            unreadable(msg::BlobRecordTooShort(static_cast<std::int64_t>(record.size())));
            return;
        }
        BlobHeader header;
        std::copy_n(record.begin(), kBlobHeaderSize, header.bytes.begin());
        // Without the blob flag, or with a total length of zero, the record returns before
        // anything is counted or logged.
        if (!(header.Flags() & kBlobRecordFlag) || header.TotalLength() == 0) return;
        BlobContent content;
        const std::uint32_t lead = header.LeadPage();
        try {
            // Lead page 0 means the data follows the header inside this record; otherwise the data
            // is on blob pages reached from the lead page.
            if (lead == 0) {
                const Level0Fault fault = ReadLevel0Data(header, record.subspan(kBlobHeaderSize), content.bytes);
                // A segmented blob's total length counts its segments' bytes: less means segments are lost.
                content.complete = fault.kind == Level0Fault::kNone && content.bytes.size() == header.TotalLength();
                ++result_.inlineBlobs;
            } else {
                // The lead page is recorded before reading, so a chain that fails to read here is
                // not tried again as lost in phase 3.
                written_.insert(lead);
                content.complete = ReadBlobByLeadPage(image_, links_, lead, header.IsStream(),
                                                      BlobFileName(NameOf(relationId), relationId, page, slot, lead, true),
                                                      content.bytes);
                ++result_.externalBlobs;
            }
        } catch (const std::exception& e) {
            unreadable(e.what());
            return;
        }
        try {
            const std::filesystem::path folder = root_ / BlobRelationFolder(NameOf(relationId), relationId);
            // The file name is built again now that completeness is known, so a short blob gets
            // the bad ending.
            Write(folder, BlobFileName(NameOf(relationId), relationId, page, slot, lead, content.complete), content);
        } catch (const std::exception& e) {
            log_.Error(smallBlobPage ? msg::BlobSlotFailedOnSmallBlobPage(slot, page, e.what())
                                     : msg::BlobRecordFailedOnDataPage(slot, page, e.what()));
        }
    }

    // Phase 3: the blob page chains no blob record named, as segmented blobs.
    bool LostChains() {
        const std::vector<TBlobDataLink>& links = image_.BlobLinks();
        for (std::size_t i = 0; i < links.size(); ++i) {
            if (!Step(i, links.size())) return false;
            const TBlobDataLink& link = links[i];
            // The insert also covers links that share a lead page: only the first of them writes a
            // file.
            if (link.leadPage == 0 || !written_.insert(link.leadPage).second) continue;
            try {
                BlobContent content;
                content.complete = ReadBlobByLeadPage(image_, links_, link.leadPage, false,
                                                      LostBlobFileName(link.page, i, link.leadPage, true), content.bytes);
                ++result_.lostBlobs;
                Write(root_ / msg::kLostBlobsFolder, LostBlobFileName(link.page, i, link.leadPage, content.complete), content);
            } catch (const std::exception& e) {
                log_.Error(msg::LostBlobFailed(link.leadPage, e.what()));
            }
        }
        return true;
    }

    void Write(const std::filesystem::path& folder, const std::string& name, const BlobContent& content) {
        // Empty content writes no file and is not counted in filesWritten, even though the blob
        // was counted by its kind.
        if (content.bytes.empty()) return;
        const std::string file = (folder / name).string();
        WriteFileAtomically(file, std::string_view(reinterpret_cast<const char*>(content.bytes.data()), content.bytes.size()));
        ++result_.filesWritten;
        // incomplete counts only blobs that were actually written.
        if (!content.complete) {
            ++result_.incomplete;
            log_.Warning(msg::BlobCutShort(file));
        }
    }

    TVizudizDBStructure& model_;
    TLowestDBStructure& image_;
    TLogger2& log_;
    UiServices& ui_;
    std::filesystem::path root_;
    const std::vector<TBlobDataLink> links_;
    const int firstUser_;
    std::unordered_set<std::uint32_t> written_;  // lead pages a blob record has named
    std::map<int, std::string> names_;
    BlobFilesResult result_;
};

}  // namespace

std::string BlobRelationFolder(const std::string& relationName, int relationId) {
    std::string suffix = "_";
    suffix += std::to_string(relationId);
    return SafeWithSuffix(relationName, suffix);
}

std::string BlobFileName(const std::string& relationName, int relationId, std::uint32_t page, std::uint32_t slot,
                         std::uint32_t leadPage, bool complete) {
    std::string suffix = "_Rel" + std::to_string(relationId) + "_dp" + std::to_string(page) + "_sl" + std::to_string(slot);
    // Only blobs on blob pages get the lead-page part; a blob held inside its record has no lead
    // page.
    if (leadPage != 0) suffix += "_fp" + std::to_string(leadPage);
    return SafeWithSuffix(relationName, suffix + Ending(complete));
}

std::string LostBlobFileName(std::uint32_t page, std::size_t position, std::uint32_t leadPage, bool complete) {
    // Lost names carry no relation, only the blob page the chain was found by, its position and
    // its lead page.
    return SafeFileName(std::string(msg::kLostBlobsFolder) + "_dp" + std::to_string(page) + "_sl" + std::to_string(position) +
                        "_fp" + std::to_string(leadPage) + Ending(complete));
}

bool FolderHasEntries(const std::string& folder) {
    std::error_code ec;
    // Errors go into ec instead of being thrown, so a missing or unreadable folder reads as false.
    return std::filesystem::is_directory(folder, ec) && !std::filesystem::is_empty(folder, ec);
}

BlobFilesResult ExtractAllBlobsTo(TVizudizDBStructure& model, const std::string& folder) {
    std::error_code ec;
    // Errors from creation are not thrown; the directory check below decides, so an existing
    // folder is accepted.
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) throw KorvandelError(msg::CantCreateFolder(folder));
    return BlobFilesWriter(model, folder).Run();
}

}  // namespace korvandel
