/*
 * Opens a delta file, locks it and reads its map pages into a table that says which delta page
 * holds each database page, keeping the last copy named for every target. The file's pages form
 * runs of pageSize/4: the first page of each run is a map whose first word is a count, and whose
 * next words name the database pages held by the pages that follow it. PageFor and Latest answer
 * from that table, ReadPage reads one whole delta page, and CheckBelongsTo compares the delta's
 * header copy and page numbers with the main database.
 */
#include "delta_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "storage/byte_reader.h"
#include "storage/file_access.h"
#include "storage/messages.h"
#include "storage/page_kinds.h"
#include "storage/tbuffer.h"

namespace korvandel {

namespace {

// Targets must stay below the largest signed 32-bit value.
constexpr std::uint32_t kMaxTarget = 0x7FFFFFFF;

// Header fields every version keeps in place: page size (16), ODS major (18), creation date.
std::uint16_t Word16(std::span<const std::uint8_t> page, std::size_t offset) { return ByteReader(page).AtOr<std::uint16_t>(offset, 0); }

}  // namespace

// For example, "db.fdb" becomes "db.fdb.delta".
std::string DefaultDeltaPath(const std::string& firstVolume) { return firstVolume + ".delta"; }

DeltaFile::DeltaFile(const std::string& path, std::uint32_t pageSize, std::uint64_t databasePages, bool exclusive)
    : path_(path), pageSize_(pageSize) {
    // Map words are four bytes, so the page size must divide into them; 4096 gives 1024 words.
    if (pageSize < 1024 || pageSize % 4 != 0) throw DeltaError(msg::DeltaUnreadable(path, "the page size is impossible"));
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw DeltaError(msg::DeltaUnreadable(path, std::strerror(errno)));
    // A refused delta must not keep its descriptor: the constructor does not finish, so no destructor runs.
    try {
        ReadMap(databasePages, exclusive);
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

void DeltaFile::ReadMap(std::uint64_t databasePages, bool exclusive) {
    const std::string& path = path_;
    const std::uint32_t pageSize = pageSize_;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) throw DeltaError(msg::DeltaUnreadable(path, "it is not a file"));
    // The lock is non-blocking. A missing shared lock is tolerated, but a missing exclusive lock
    // refuses the delta.
    if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && exclusive) throw DeltaError(msg::DeltaHeld(path));
    // A trailing partial page is ignored; 10000 bytes at 4096 per page make 2 pages.
    filePages_ = static_cast<std::uint64_t>(st.st_size) / pageSize;
    if (filePages_ == 0) throw DeltaError(msg::DeltaUnreadable(path, "it holds no whole page"));

    const std::uint64_t perMap = pageSize / 4;  // P: words of a map page
    // A target may lie past the database's end only as far as the delta's own pages reach.
    const std::uint64_t targetLimit = std::min<std::uint64_t>(kMaxTarget, databasePages + filePages_);
    TBuffer map;
    bool ended = false;
    // Map pages sit at 0, P, 2P and so on. With P = 1024, the map at 0 covers delta pages 1 to
    // 1023 and the next map is at 1024.
    for (std::uint64_t m = 0; m < filePages_ && !ended; m += perMap) {
        ReadPage(m, map);
        ++mapPages_;
        const auto n = DecodeLE<std::int32_t>(map.Data());
        // Word 0 is the count itself, so a map can name at most P-1 pages.
        if (n < 0 || static_cast<std::uint64_t>(n) > perMap - 1) throw DeltaError(msg::DeltaMapCountWrong(path, m, n));
        for (std::uint64_t j = 1; j <= static_cast<std::uint64_t>(n); ++j) {
            const std::uint32_t target = DecodeLE<std::uint32_t>(map.Data() + 4 * j);
            // For example, a 500-page database with a 20-page delta accepts targets 0 to 519.
            if (target >= targetLimit) throw DeltaError(msg::DeltaTargetWrong(path, m, j, target));
            if (m + j >= filePages_) {
                // The writer stopped here: what the map names beyond the file's end is not there.
                missing_ += static_cast<std::size_t>(static_cast<std::uint64_t>(n) - j + 1);
                ended = true;
                break;
            }
            entries_.push_back({target, m + j});
            // A later copy of the same target overwrites latest_, while entries_ keeps every pair
            // in map order.
            latest_[target] = m + j;
        }
    }
}

DeltaFile::~DeltaFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::uint64_t> DeltaFile::PageFor(std::uint32_t target) const {
    const auto it = latest_.find(target);
    if (it == latest_.end()) return std::nullopt;
    return it->second;
}

std::vector<DeltaEntry> DeltaFile::Latest() const {
    std::vector<DeltaEntry> pages;
    pages.reserve(latest_.size());
    for (const auto& [target, page] : latest_) pages.push_back({target, page});
    return pages;
}

void DeltaFile::ReadPage(std::uint64_t deltaPage, TBuffer& buffer) const {
    buffer.SetSize(pageSize_);
    std::size_t done = 0;
    // A page past the file or a short read fails with the delta page's number.
    if (deltaPage >= filePages_ ||
        !ReadFully(fd_, buffer.Data(), pageSize_, static_cast<long long>(deltaPage * pageSize_), done)) {
        throw DeltaError(msg::DeltaShortRead(path_, deltaPage));
    }
    buffer.SetPosition(0);
}

void DeltaFile::CheckBelongsTo(std::span<const std::uint8_t> mainHeader, OdsVersion ods) const {
    TBuffer page;
    // The header copy is compared only when the delta holds page 0.
    if (const auto header = PageFor(0)) {
        ReadPage(*header, page);
        const std::span<const std::uint8_t> copy(page.Data(), pageSize_);
        // The copy must be a header page whose words at 16 (page size) and 18 (ODS major) equal
        // the main header's.
        if (copy[0] != kPageHeader || Word16(copy, 16) != Word16(mainHeader, 16) || Word16(copy, 18) != Word16(mainHeader, 18)) {
            throw DeltaError(msg::DeltaOfAnotherDatabase(path_, "its copy of the header page names another page size or version"));
        }
        // The creation date and time lie at 44 in every layout but InterBase's newest (68).
        const std::size_t created = OdsMajor(ods) >= 0x10 && OdsMajor(ods) < 0x8000 ? 68 : 44;
        // Eight bytes are compared; with ODS major 0x0B they start at 44.
        if (!std::equal(copy.begin() + static_cast<std::ptrdiff_t>(created), copy.begin() + static_cast<std::ptrdiff_t>(created + 8),
                        mainHeader.begin() + static_cast<std::ptrdiff_t>(created))) {
            throw DeltaError(msg::DeltaOfAnotherDatabase(path_, "its copy of the header page was created at another time"));
        }
    }
    // Each page's own number is checked only for the versions IsFirebird12Or13 accepts.
    if (!IsFirebird12Or13(OdsMajor(ods))) return;
    for (const DeltaEntry& e : entries_) {
        ReadPage(e.deltaPage, page);
        const std::uint32_t own = DecodeLE<std::uint32_t>(page.Data() + 12);
        // Page 0 keeps no number of its own.
        if (e.target != 0 && page.Data()[0] != 0 && own != e.target) {
            throw DeltaError(msg::DeltaOfAnotherDatabase(path_, "delta page " + std::to_string(e.deltaPage) + " holds page #" +
                                                                    std::to_string(own) + " where its map names page #" +
                                                                    std::to_string(e.target)));
        }
    }
}

}  // namespace korvandel
