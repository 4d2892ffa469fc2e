/*
 * Applies the page images an nbackup delta file holds to the database file, and sets the header
 * page's backup state back to normal. MergeDelta checks the header's backup state and that the
 * delta belongs to this database, asks the user, then logs the delta's map and writes each target
 * page inside a write guard whose commit reports the changed pages and undo file. FixupHeader asks
 * first, then opens a write guard before rereading and rewriting the header. Both return with
 * cancelled set, having written nothing, when the user declines.
 */
#include "nbackup.h"

#include "common/logger.h"
#include "common/ui_services.h"
#include "repair/messages.h"
#include "storage/delta_file.h"
#include "storage/header_page.h"
#include "storage/lowest_db_structure.h"
#include "storage/write_guard.h"

namespace korvandel {

namespace {

constexpr const char* kTitle = "Tarnwidge Korvandel";

// A database counts as locked in either of the two states in which nbackup keeps writing changed
// pages to a delta.
bool Locked(std::uint16_t state) { return state == kBackupLock || state == kBackupMerge; }

}  // namespace

MergeResult MergeDelta(TLowestDBStructure& image, UiServices& ui, TLogger2& log, const MergeRequest& request) {
    MergeResult result;
    TBuffer header;
    image.ReadPage(header, 0);
    const THeaderPage current(image, 0, image.Ods());
    const std::uint16_t state = current.BackupState();
    // The state is read from page 0 as it is now in the file; request.anyState lets the merge go
    // on from any other state instead of throwing.
    if (!Locked(state) && !request.anyState) throw KorvandelError(msg::DatabaseNotLocked(BackupStateName(state)));
    const DeltaFile delta(request.delta, image.PageSize(), image.SpacePages(), true);
    delta.CheckBelongsTo({header.Data(), static_cast<std::size_t>(header.Size())}, image.Ods());
    const std::vector<DeltaEntry> latest = delta.Latest();
    // Declining returns before the write guard is created, so no page and no undo file are
    // written.
    if (!ui.Question(msg::MergeQuestion(request.delta, delta.Entries().size(), latest.size(), BackupStateName(state), delta.MissingPages()),
                     kTitle)) {
        result.cancelled = true;
        return result;
    }

    WriteGuard guard(image, "merge-delta");
    // The map as the delta gives it, page by page, in the log.
    const std::uint64_t perMap = image.PageSize() / 4;
    // Starts at a value no map page number can equal, so the first entry always logs its map line.
    std::uint64_t lastMap = ~std::uint64_t{0};
    for (std::size_t k = 0; k < delta.Entries().size(); ++k) {
        const DeltaEntry& e = delta.Entries()[k];
        // Rounds the delta page down to the map page that covers it: with 4096-byte pages perMap
        // is 1024, so delta page 2050 lies under map 2048 at index 2.
        const std::uint64_t map = e.deltaPage / perMap * perMap;
        if (map != lastMap) log.ExportInfo(msg::MapPageLine(map));
        lastMap = map;
        log.ExportInfo(msg::DeltaEntryLine(e.deltaPage, e.deltaPage - map, e.target));
    }
    // Each page once, with its newest image, in page order: the file grows without holes of unknown bytes.
    TBuffer page, blank;
    blank.SetSize(image.PageSize());
    std::fill(blank.Data(), blank.Data() + image.PageSize(), 0);
    // end tracks the first page past the file's end as writing goes on. With end 100 and a target
    // of 103, pages 100 to 102 are written blank, gapPages becomes 3, page 103 is written and end
    // moves to 104; a target below end overwrites in place and leaves end alone.
    std::uint32_t end = image.SpacePages();
    for (std::size_t k = 0; k < latest.size(); ++k) {
        const DeltaEntry& e = latest[k];
        while (e.target > end) {
            image.WritePage(end++, blank);
            ++result.gapPages;
        }
        delta.ReadPage(e.deltaPage, page);
        image.WritePage(e.target, page);
        if (e.target == end) ++end;
        ui.SetProgress(static_cast<std::int64_t>(k), static_cast<std::int64_t>(latest.size()), 0);
        ui.Pump();
    }
    // Progress is reset only after the commit, so the bar stays up while the guard finishes its
    // writes.
    const WriteGuard::Result written = guard.Commit();
    ui.ResetProgress();
    result.entries = delta.Entries().size();
    result.pagesChanged = written.pagesChanged;
    result.undoFile = written.undoFile;
    result.missing = delta.MissingPages();
    log.ExportInfo(msg::CopiedPagesLine(result.entries));
    if (!written.undoFile.empty()) log.ExportInfo(msg::RepairWritten(written.pagesChanged, written.undoFile));
    return result;
}

FixupResult FixupHeader(TLowestDBStructure& image, UiServices& ui, TLogger2& log) {
    FixupResult result;
    {
        const THeaderPage fresh(image, 0, image.Ods());
        result.stateBefore = fresh.BackupState();
    }
    if (!ui.Question(msg::FixupQuestion(BackupStateName(result.stateBefore)), kTitle)) {
        result.cancelled = true;
        return result;
    }
    log.ExportInfo(msg::kFixingHeader);
    WriteGuard guard(image, "fixup-header");
    // Read now, from the file: a merge may have written the header since the database was opened.
    THeaderPage header(image, 0, image.Ods());
    header.SetBackupState(kBackupNormal);
    header.Save();
    const WriteGuard::Result written = guard.Commit();
    result.pagesChanged = written.pagesChanged;
    result.undoFile = written.undoFile;
    log.ExportInfo(msg::kFixedHeader);
    return result;
}

}  // namespace korvandel
