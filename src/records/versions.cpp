/*
 * Reads the older versions of records and resolves them. VersionIndex scans the given data pages
 * once and maps each back-version location to the record that points at it. ReadVersionChain walks
 * back pointers from a version, rebuilding each version whose newer neighbour carries the delta
 * flag by applying its stored differences to that neighbour's resolved data. ResolveVersion uses
 * the index to climb to the newest version above a given one, then reads the chain down to it.
 */
#include "versions.h"

#include <set>

#include "records/compression.h"
#include "records/messages.h"
#include "storage/lowest_db_structure.h"

namespace korvandel {

namespace {

// Caps both chain walks and index climbs, so a damaged or very long chain still ends.
constexpr std::size_t kMaxChain = 256;

// Any exception while opening the page or the record gives nullptr, and so does a page that is not
// a data page.
std::unique_ptr<TCustomRecord> ReadAt(TLowestDBStructure& image, std::uint32_t page, std::uint16_t slot,
                                      TAbstractRecordConstructor& factory) {
    try {
        const TDataPage dataPage(image, page);
        if (!image.IsDataPage(page)) return nullptr;
        return ReadRecord(image, dataPage, slot, factory, false);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::vector<std::uint8_t> DataOf(const TCustomRecord& record) {
    const auto bytes = record.DataImage().Bytes();
    return {bytes.begin(), bytes.end()};
}

}  // namespace

VersionIndex::VersionIndex(TLowestDBStructure& image, const std::vector<std::uint32_t>& dataPages) {
    for (const std::uint32_t page : dataPages) {
        try {
            const TDataPage dataPage(image, page);
            for (std::size_t s = 0; s < dataPage.SlotsRead(); ++s) {
                const auto slot = *dataPage.Slot(s);
                // Skips empty slots and any slot whose offset is below 16 or whose bytes run past
                // the page end, so the header is read only from bytes inside the page.
                if (slot.Empty() || slot.offset < 16 || slot.offset + std::size_t{slot.length} > std::size_t(dataPage.Size())) continue;
                const TRecordHeader header(dataPage.Bytes().subspan(slot.offset, slot.length), image.Ods());
                // Only a record start with a back pointer names an older version. When two records
                // name the same back version, the one scanned last stays in the map.
                if (!header.IsRecordStart() || header.BackPage() == 0) continue;
                newerOf_[{header.BackPage(), header.BackLine()}] = {page, static_cast<std::uint16_t>(s), header.Flags()};
            }
        } catch (const std::exception&) {
            // A page that can not be read names no back versions; the census already logged it.
        }
    }
}

std::optional<VersionIndex::Newer> VersionIndex::NewerOf(std::uint32_t page, std::uint16_t slot) const {
    const auto it = newerOf_.find({page, slot});
    if (it == newerOf_.end()) return std::nullopt;
    return it->second;
}

bool VersionIndex::IsDifference(std::uint32_t page, std::uint16_t slot) const {
    const auto newer = NewerOf(page, slot);
    return newer && (newer->flags & kRecordDelta);
}

std::vector<RecordVersion> ReadVersionChain(TLowestDBStructure& image, std::uint32_t page, std::uint16_t slot,
                                            TAbstractRecordConstructor& factory, std::size_t maxVersions) {
    std::vector<RecordVersion> chain;
    std::set<std::pair<std::uint32_t, std::uint16_t>> visited;
    std::optional<std::vector<std::uint8_t>> newerData;  // the newer version's data, when it was resolved
    bool newerIsDelta = false;
    // Stops at the cap, or when a (page, slot) is met again, which ends a looping chain.
    while (chain.size() < std::min(maxVersions, kMaxChain) && visited.insert({page, slot}).second) {
        auto record = ReadAt(image, page, slot, factory);
        RecordVersion v;
        v.page = page;
        v.slot = slot;
        // An unreadable record ends the chain. It is kept as an unresolved entry only when the
        // newer version says this one is stored as differences.
        if (!record || !record->Header() || !record->Header()->IsRecordStart()) {
            if (newerIsDelta) {
                v.fromDifferences = true;
                v.problem = msg::DeltaWithoutBase(page, slot);
                image.Log().Error(v.problem);
                chain.push_back(std::move(v));
            }
            break;
        }
        v.flags = record->Header()->Flags();
        v.formatNumber = record->Header()->FormatNumber();
        // The previous version's delta flag decides how this one's bytes are read: as differences
        // applied to the previous data, which must itself have been resolved.
        if (newerIsDelta) {
            v.fromDifferences = true;
            if (!newerData) {
                v.problem = msg::DeltaWithoutBase(page, slot);
            } else if (auto rebuilt = ApplyDifferences(*newerData, record->DataImage().Bytes())) {
                v.data = std::move(*rebuilt);
                v.resolved = true;
            } else {
                v.problem = msg::DeltaDamaged(page, slot);
            }
            if (!v.resolved) image.Log().Error(v.problem);
        } else {
            v.data = DataOf(*record);
            v.resolved = true;
        }
        const std::uint32_t backPage = record->Header()->BackPage();
        const std::uint16_t backLine = record->Header()->BackLine();
        // This version's own flag governs the next, older one.
        newerIsDelta = v.flags & kRecordDelta;
        chain.push_back(std::move(v));
        // An unresolved version passes no data down, so each difference version below it then
        // reports its base as missing.
        newerData = chain.back().resolved ? std::optional(chain.back().data) : std::nullopt;
        if (backPage == 0) break;
        page = backPage;
        slot = backLine;
    }
    return chain;
}

RecordVersion ResolveVersion(TLowestDBStructure& image, const VersionIndex& index, std::uint32_t page,
                             std::uint16_t slot, TAbstractRecordConstructor& factory) {
    // Climb to the newest version that names this one, then read the chain down to it.
    std::uint32_t top = page;
    std::uint16_t topSlot = slot;
    std::set<std::pair<std::uint32_t, std::uint16_t>> seen{{page, slot}};
    // Climbs at most 256 steps, and the seen set stops a cycle in the index.
    for (std::size_t i = 0; i < kMaxChain; ++i) {
        const auto newer = index.NewerOf(top, topSlot);
        if (!newer || !seen.insert({newer->page, newer->slot}).second) break;
        top = newer->page;
        topSlot = newer->slot;
    }
    // The chain read from the top holds at most 256 versions, so a target deeper than that is not
    // found here and falls to the direct read below.
    for (auto& v : ReadVersionChain(image, top, topSlot, factory)) {
        if (v.page == page && v.slot == slot) return v;
    }
    RecordVersion lost;
    lost.page = page;
    lost.slot = slot;
    // Without a readable path from a newer version, differences can not be applied, so a
    // difference version stays unresolved; a plain version is read on its own.
    lost.fromDifferences = index.IsDifference(page, slot);
    if (lost.fromDifferences) {
        lost.problem = msg::DeltaWithoutBase(page, slot);
        image.Log().Error(lost.problem);
    } else if (auto record = ReadAt(image, page, slot, factory)) {
        lost.flags = record->Header() ? record->Header()->Flags() : 0;
        lost.formatNumber = record->Header() ? record->Header()->FormatNumber() : 0;
        lost.data = DataOf(*record);
        lost.resolved = true;
    }
    return lost;
}

}  // namespace korvandel
