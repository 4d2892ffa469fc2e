#pragma once
// The one way into a user's database file. A run that changes pages stages them here; nothing reaches
// the file until Commit, which first journals the original of every page that really changes into an
// undo file and syncs it, then writes, then syncs the volumes. The caller closes and opens the database
// again afterwards, so that no census, header object or cache keeps the state from before the writes.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "common/errors.h"

namespace korvandel {

class TLowestDBStructure;
class TBuffer;

// The guard could not take the file: another process holds it, or it can not be written at all.
class WriteRefused : public KorvandelError {
public:
    using KorvandelError::KorvandelError;
};

class WriteGuard {
public:
    // Staged pages beyond this many bytes wait in a scratch file beside the database, not in memory.
    static constexpr std::size_t kDefaultMemoryLimit = std::size_t{64} << 20;

    // Takes an exclusive lock on every volume (reopening a volume opened for reading) and attaches to the
    // image, whose writes are staged here from now on. what names the run in the undo file.
    WriteGuard(TLowestDBStructure& image, std::string what, std::size_t memoryLimit = kDefaultMemoryLimit);
    ~WriteGuard();
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

    // A page may be staged anywhere inside the file, or right after the last page staged past its end.
    void Stage(std::uint32_t globalPage, std::span<const std::uint8_t> bytes);
    // Copies a staged page into buffer; false when the page is not staged.
    bool ReadStaged(std::uint32_t globalPage, TBuffer& buffer) const;
    std::size_t StagedCount() const { return staged_.size(); }
    // How many staged pages wait in the scratch file.
    std::size_t SpilledCount() const { return spilled_; }

    struct Result {
        std::size_t pagesChanged = 0;  // pages whose bytes differ from the file's
        std::string undoFile;          // empty when nothing changed
    };
    // Journals, writes and syncs; detaches from the image. Staged pages equal to the file's are not
    // written. A failure after the undo file was written names it, so that the run can be taken back.
    Result Commit();

private:
    // A staged page: its bytes, or where they wait in the scratch file.
    struct Staged {
        std::vector<std::uint8_t> bytes;
        std::int64_t spillOffset = -1;
    };
    void Detach();
    void Spill(Staged& slot, std::span<const std::uint8_t> bytes);
    void Load(const Staged& slot, std::vector<std::uint8_t>& out) const;

    TLowestDBStructure* image_;
    std::string what_;
    std::size_t memoryLimit_;
    std::uint32_t pageSize_;
    std::map<std::uint32_t, Staged> staged_;
    std::size_t inMemory_ = 0;
    std::size_t spilled_ = 0;
    int spillFd_ = -1;
    std::int64_t spillEnd_ = 0;
    std::uint32_t endOfFile_ = 0;  // pages of the file, and of the pages staged past it
};

}  // namespace korvandel
