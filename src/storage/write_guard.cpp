#include "write_guard.h"

#include <algorithm>
#include <chrono>

#include "common/crc32.h"
#include "storage/lowest_db_structure.h"
#include "storage/messages.h"
#include "storage/undo_journal.h"

namespace korvandel {

WriteGuard::WriteGuard(TLowestDBStructure& image, std::string what) : image_(&image), what_(std::move(what)) {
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

WriteGuard::~WriteGuard() { Detach(); }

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
    if (globalPage == endOfFile_) ++endOfFile_;
    staged_[globalPage].assign(bytes.begin(), bytes.end());
}

bool WriteGuard::ReadStaged(std::uint32_t globalPage, TBuffer& buffer) const {
    const auto it = staged_.find(globalPage);
    if (it == staged_.end()) return false;
    buffer.SetSize(static_cast<std::int64_t>(it->second.size()));
    std::copy(it->second.begin(), it->second.end(), buffer.Data());
    buffer.SetPosition(0);
    return true;
}

WriteGuard::Result WriteGuard::Commit() {
    if (!image_) throw WriteRefused(msg::kWriteWithoutGuard);
    TLowestDBStructure& image = *image_;
    Detach();  // from here on reads see the file, not the staged pages

    UndoJournal journal;
    journal.pageSize = image.PageSize();
    journal.createdUnix = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
    journal.what = what_;
    for (const auto& volume : image.Volumes()) {
        journal.volumes.push_back({volume->FileName(), static_cast<std::uint64_t>(volume->FileSize())});
    }
    std::vector<std::pair<std::uint32_t, const std::vector<std::uint8_t>*>> changes;
    const std::uint32_t pagesBefore = image.SpacePages();
    TBuffer original;
    for (const auto& [page, bytes] : staged_) {
        UndoEntry entry;
        entry.globalPage = page;
        entry.crcAfter = Crc32(bytes);
        if (page < pagesBefore) {
            const auto where = image.VolumeOf(page);
            if (!where) continue;
            entry.volume = static_cast<std::uint32_t>(where->first);
            entry.localPage = where->second;
            image.ReadPage(original, page);
            const std::span<const std::uint8_t> was(original.Data(), static_cast<std::size_t>(original.Size()));
            if (std::equal(was.begin(), was.end(), bytes.begin(), bytes.end())) continue;
            entry.before.assign(was.begin(), was.end());
            entry.crcBefore = Crc32(was);
        } else {
            entry.existed = false;
            entry.volume = static_cast<std::uint32_t>(image.Volumes().size() - 1);
            const auto lastCount = static_cast<std::uint32_t>(image.Volumes().back()->PageCount());
            entry.localPage = lastCount + (page - pagesBefore);
        }
        journal.entries.push_back(std::move(entry));
        changes.emplace_back(page, &bytes);
    }
    Result result;
    if (changes.empty()) return result;

    const auto numbers = UndoJournalNumbers(image.FirstFileName());
    result.undoFile = UndoJournalPath(image.FirstFileName(), numbers.empty() ? 1 : numbers.back() + 1);
    WriteUndoJournal(result.undoFile, journal);
    try {
        TBuffer out;
        for (const auto& [page, bytes] : changes) {
            out.SetSize(static_cast<std::int64_t>(bytes->size()));
            std::copy(bytes->begin(), bytes->end(), out.Data());
            image.WritePageGuarded(page, out);
        }
        for (const auto& volume : image.Volumes()) volume->Sync();
    } catch (const std::exception& e) {
        throw UnrecognizedDatabaseException(msg::WriteFailedAfterJournal(e.what(), result.undoFile));
    }
    result.pagesChanged = changes.size();
    staged_.clear();
    return result;
}

}  // namespace korvandel
