#pragma once
// The undo file of a run that wrote into a database: the original image of every page the run changed,
// and the size every volume had before it. Written and synced before the first byte of the database
// changes, so that a run can always be taken back, even after a crash in the middle of its writes.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/errors.h"

namespace korvandel {

// An undo file that can not be read, does not belong to the files named, or can not be applied.
class UndoError : public KorvandelError {
public:
    using KorvandelError::KorvandelError;
};

struct UndoVolume {
    std::string path;
    std::uint64_t sizeBefore = 0;
};

struct UndoEntry {
    std::uint32_t volume = 0;     // index into the journal's volumes
    std::uint32_t localPage = 0;  // page number inside that volume
    std::uint32_t globalPage = 0;
    bool existed = true;          // false: the run added the page at the end of the volume
    std::uint32_t crcBefore = 0;
    std::uint32_t crcAfter = 0;   // of what the run wrote, to tell whether the page changed again since
    std::vector<std::uint8_t> before;
};

struct UndoJournal {
    std::uint32_t pageSize = 0;
    std::int64_t createdUnix = 0;
    std::string what;  // the run that wrote, e.g. "fix"
    std::vector<UndoVolume> volumes;
    std::vector<UndoEntry> entries;
};

std::vector<std::uint8_t> EncodeUndoJournal(const UndoJournal& journal);
// Throws UndoError for a truncated, damaged or foreign file; every count and length is bounded first.
UndoJournal DecodeUndoJournal(std::span<const std::uint8_t> bytes);

// Writes an undo file page by page, so that a run that changed more pages than memory holds journals
// them all: under a temporary name, synced, renamed and the folder synced on Finish, so that the file
// is whole or absent. journal gives everything but the entries.
class UndoJournalWriter {
public:
    UndoJournalWriter(const std::string& path, const UndoJournal& journal, std::uint32_t entryCount);
    ~UndoJournalWriter();
    UndoJournalWriter(const UndoJournalWriter&) = delete;
    UndoJournalWriter& operator=(const UndoJournalWriter&) = delete;
    // The entry with its original bytes (page size of them, or none for a page the run adds).
    void Add(const UndoEntry& entry, std::span<const std::uint8_t> before);
    void Finish();

private:
    void Put(std::span<const std::uint8_t> bytes);
    void Flush();

    std::string path_, part_;
    int fd_ = -1;
    std::uint32_t pageSize_;
    std::uint32_t expected_, added_ = 0;
    std::uint32_t crc_ = 0;
    std::int64_t written_ = 0;
    std::vector<std::uint8_t> buffer_;
    bool finished_ = false;
};

// "<first volume>.korvandel-undo.<number>": runs are numbered from 1, the newest has the highest number.
std::string UndoJournalPath(const std::string& firstVolume, int number);
// The numbers of the undo files beside the first volume, ascending.
std::vector<int> UndoJournalNumbers(const std::string& firstVolume);
// What the newest undo file beside the first volume would do.
struct UndoPlan {
    std::string path;
    UndoJournal journal;  // without its entries, which are read from the file as they are needed
    std::size_t entryCount = 0;
    // Pages that no longer hold what the run wrote: something changed the file after it.
    std::size_t changedSince = 0;
};
// Throws UndoError when there is no undo file or it can not be read or does not fit the files.
UndoPlan PlanUndo(const std::vector<std::string>& volumes);
// Locks every volume exclusively, puts every journaled page back, cuts every volume to its size before the
// run, syncs, and removes the undo file. Refused while another process holds a volume, and when pages
// changed since the run unless force is set. The number of pages restored.
std::size_t ApplyUndo(const std::vector<std::string>& volumes, bool force);

}  // namespace korvandel
