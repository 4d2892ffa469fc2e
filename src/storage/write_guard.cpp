/*
 * Stages page writes for a database image and applies them in one commit. The constructor refuses
 * an image read through a delta, or one with any volume it cannot make writable, and only then
 * attaches itself to the image. Staged pages sit in memory up to memoryLimit_, and past that in a
 * nameless scratch file. Commit detaches, journals the original of each changed page into a new
 * undo file, writes the pages and syncs every volume. After Commit the guard is detached, so Stage
 * and Commit throw WriteRefused.
 */
#include "write_guard.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/crc32.h"
#include "storage/file_access.h"
#include "storage/lowest_db_structure.h"
#include "storage/messages.h"
#include "storage/undo_journal.h"

namespace korvandel {

// Every volume is checked before AttachWriteGuard, so a refusal leaves the image without a guard.
// endOfFile_ starts at the image's page count, the one page number past the file that Stage may
// append at.
WriteGuard::WriteGuard(TLowestDBStructure& image, std::string what, std::size_t memoryLimit)
    : image_(&image), what_(std::move(what)), memoryLimit_(memoryLimit), pageSize_(image.PageSize()) {
    // Pages read through a delta are not the file's: writing them back would mix the two.
    if (image.Delta()) throw WriteRefused(msg::kNoWritesThroughDelta);
    for (const auto& volume : image.Volumes()) {
        try {
            volume->EnsureWritable();
        } catch (const FileOpenError& e) {
            throw WriteRefused(msg::WriteRefusedFileHeld(volume->FileName(), e.what()));
        }
        if (!volume->IsWritable()) throw WriteRefused(msg::WriteRefusedFileHeld(volume->FileName(), msg::VolumeIsReadOnly(volume->FileName())));
    }
    endOfFile_ = image.SpacePages();
    image.AttachWriteGuard(this);
}

// Detaches first so the image keeps no pointer to a destroyed guard; closing the descriptor frees
// the unlinked scratch file.
WriteGuard::~WriteGuard() {
    Detach();
    if (spillFd_ >= 0) ::close(spillFd_);
}

void WriteGuard::Spill(Staged& slot, std::span<const std::uint8_t> bytes) {
    if (spillFd_ < 0) {
        // Beside the database, where there is room for it; nameless from the start.
        for (const std::string& folder : {std::filesystem::path(image_->FirstFileName()).parent_path().string(), std::string("/tmp")}) {
            // A bare file name has an empty parent path, which becomes "." here.
            std::string pattern = (folder.empty() ? std::string(".") : folder) + "/.korvandel-stage.XXXXXX";
            spillFd_ = ::mkstemp(pattern.data());
            // Unlinking right after mkstemp leaves the open descriptor as the file's only
            // reference, so it disappears once closed.
            if (spillFd_ >= 0) {
                ::unlink(pattern.c_str());
                break;
            }
        }
        if (spillFd_ < 0) throw UnrecognizedDatabaseException(msg::CantStagePages(std::strerror(errno)));
    }
    // A page gets its offset only once, appended at spillEnd_; staging it again overwrites the
    // same bytes, so spilled_ counts distinct pages, not writes.
    if (slot.spillOffset < 0) {
        slot.spillOffset = spillEnd_;
        spillEnd_ += static_cast<std::int64_t>(bytes.size());
        ++spilled_;
    }
    if (!WriteFully(spillFd_, bytes.data(), bytes.size(), slot.spillOffset)) {
        throw UnrecognizedDatabaseException(msg::CantStagePages(std::strerror(errno)));
    }
}

void WriteGuard::Load(const Staged& slot, std::vector<std::uint8_t>& out) const {
    if (slot.spillOffset < 0) {
        out = slot.bytes;
        return;
    }
    // A spilled slot holds exactly one page, because Stage accepts only page-sized bytes.
    out.resize(pageSize_);
    std::size_t done = 0;
    if (!ReadFully(spillFd_, out.data(), out.size(), slot.spillOffset, done)) {
        throw UnrecognizedDatabaseException(msg::CantStagePages(std::strerror(errno)));
    }
}

void WriteGuard::Detach() {
    if (image_) image_->AttachWriteGuard(nullptr);
    image_ = nullptr;
}

void WriteGuard::Stage(std::uint32_t globalPage, std::span<const std::uint8_t> bytes) {
    if (!image_) throw WriteRefused(msg::kWriteWithoutGuard);
    if (bytes.size() != image_->PageSize()) {
        throw UnrecognizedDatabaseException(msg::WriteNotOnePage(static_cast<std::int64_t>(bytes.size()), image_->PageSize()));
    }
    // Only the page right after the end may be added; a wild number must not grow a file by gigabytes.
    if (globalPage > endOfFile_) throw UnrecognizedDatabaseException(msg::PageBeyondEnd(globalPage, endOfFile_));
    // Example: with 100 pages, staging page 100 raises endOfFile_ to 101 so page 101 may follow,
    // while page 102 is refused.
    if (globalPage == endOfFile_) ++endOfFile_;
    Staged& slot = staged_[globalPage];
    // A page once spilled stays in the scratch file. A page already in memory is replaced there
    // without being counted again. A new page goes to memory only while inMemory_ stays within
    // memoryLimit_. With the 64 MiB default and 4096-byte pages, 16384 pages fit before the next
    // new page spills.
    if (slot.spillOffset >= 0) {
        Spill(slot, bytes);
    } else if (!slot.bytes.empty() || inMemory_ + bytes.size() <= memoryLimit_) {
        if (slot.bytes.empty()) inMemory_ += bytes.size();
        slot.bytes.assign(bytes.begin(), bytes.end());
    } else {
        Spill(slot, bytes);
    }
}

bool WriteGuard::ReadStaged(std::uint32_t globalPage, TBuffer& buffer) const {
    const auto it = staged_.find(globalPage);
    if (it == staged_.end()) return false;
    std::vector<std::uint8_t> bytes;
    Load(it->second, bytes);
    buffer.SetSize(static_cast<std::int64_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), buffer.Data());
    // Rewinds so the caller reads the page from its first byte.
    buffer.SetPosition(0);
    return true;
}

WriteGuard::Result WriteGuard::Commit() {
    if (!image_) throw WriteRefused(msg::kWriteWithoutGuard);
    TLowestDBStructure& image = *image_;
    Detach();  // from here on reads see the file, not the staged pages

    // The header records each volume's name and size as they are before any write.
    UndoJournal journal;
    journal.pageSize = pageSize_;
    journal.createdUnix = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
    journal.what = what_;
    for (const auto& volume : image.Volumes()) {
        journal.volumes.push_back({volume->FileName(), static_cast<std::uint64_t>(volume->FileSize())});
    }
    // First the pages whose bytes really change, with where they live and their checksums; the original
    // bytes are read again while they are journaled, so that no more than a page is held at a time.
    struct Change {
        const Staged* slot;
        UndoEntry entry;
    };
    std::vector<Change> changes;
    const std::uint32_t pagesBefore = image.SpacePages();
    TBuffer original;
    std::vector<std::uint8_t> bytes(pageSize_);
    // staged_ is ordered by page number, so the journal and the writes both go in ascending page
    // order; bytes is reused for each page loaded.
    for (const auto& [page, slot] : staged_) {
        Load(slot, bytes);
        UndoEntry entry;
        entry.globalPage = page;
        entry.crcAfter = Crc32(bytes);
        if (page < pagesBefore) {
            const auto where = image.VolumeOf(page);
            // A page the image cannot place in a volume is left out of both the journal and the
            // writes.
            if (!where) continue;
            entry.volume = static_cast<std::uint32_t>(where->first);
            entry.localPage = where->second;
            image.ReadPage(original, page);
            const std::span<const std::uint8_t> was(original.Data(), static_cast<std::size_t>(original.Size()));
            if (std::equal(was.begin(), was.end(), bytes.begin(), bytes.end())) continue;
            entry.crcBefore = Crc32(was);
        } else {
            // Pages past the old end go to the last volume. Example: with 100 pages before and the
            // last volume holding 40, page 102 lands at local page 42, and it has no original to
            // journal.
            entry.existed = false;
            entry.volume = static_cast<std::uint32_t>(image.Volumes().size() - 1);
            const auto lastCount = static_cast<std::uint32_t>(image.Volumes().back()->PageCount());
            entry.localPage = lastCount + (page - pagesBefore);
        }
        changes.push_back({&slot, entry});
    }
    Result result;
    // When nothing changed, no undo file is made, undoFile stays empty and the staged pages are
    // kept.
    if (changes.empty()) return result;

    const auto numbers = UndoJournalNumbers(image.FirstFileName());
    // The undo file takes the number after the last one UndoJournalNumbers lists, or 1 when it
    // lists none.
    result.undoFile = UndoJournalPath(image.FirstFileName(), numbers.empty() ? 1 : numbers.back() + 1);
    {
        // The writer is told the change count up front, and its block closes before any page of
        // the database is written, so the journal is finished first.
        UndoJournalWriter writer(result.undoFile, journal, static_cast<std::uint32_t>(changes.size()));
        for (const Change& c : changes) {
            if (c.entry.existed) {
                image.ReadPage(original, c.entry.globalPage);
                writer.Add(c.entry, {original.Data(), static_cast<std::size_t>(original.Size())});
            } else {
                writer.Add(c.entry, {});
            }
        }
        writer.Finish();
    }
    // Any failure from here on is reported with the undo file's path, since some pages may already
    // be written.
    try {
        TBuffer out;
        for (const Change& c : changes) {
            Load(*c.slot, bytes);
            out.SetSize(static_cast<std::int64_t>(bytes.size()));
            std::copy(bytes.begin(), bytes.end(), out.Data());
            image.WritePageGuarded(c.entry.globalPage, out);
        }
        for (const auto& volume : image.Volumes()) volume->Sync();
    } catch (const std::exception& e) {
        throw UnrecognizedDatabaseException(msg::WriteFailedAfterJournal(e.what(), result.undoFile));
    }
    result.pagesChanged = changes.size();
    // staged_ is cleared only after every write and sync succeeded.
    staged_.clear();
    return result;
}

}  // namespace korvandel
