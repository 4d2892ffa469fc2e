#pragma once
// The difference file of a database locked for an nbackup backup: map pages at delta pages 0, P, 2P, ...
// (P = page size / 4), each a count n and n database page numbers; entry j of the map page at delta page
// m is delta page m + j. Every word is checked before a page is taken from it: a delta whose map lies is
// refused as a whole.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/ods_version.h"

namespace korvandel {

class TBuffer;

// A delta that can not be read, is damaged, or does not belong to the database.
class DeltaError : public KorvandelError {
public:
    using KorvandelError::KorvandelError;
};

struct DeltaEntry {
    std::uint32_t target = 0;     // the database page
    std::uint64_t deltaPage = 0;  // where its new image is
};

class DeltaFile {
public:
    // databasePages: the pages of the database's page space. A target must lie below it plus the delta's
    // own data pages, and below 2^31. Entries whose page the file does not hold end the map: the delta
    // stops where its writer stopped (counted in MissingPages).
    // exclusive: the delta is taken for this process alone (a merge); otherwise it is shared with other
    // readers.
    DeltaFile(const std::string& path, std::uint32_t pageSize, std::uint64_t databasePages, bool exclusive = false);
    ~DeltaFile();
    DeltaFile(const DeltaFile&) = delete;
    DeltaFile& operator=(const DeltaFile&) = delete;

    const std::string& Path() const { return path_; }
    // Every entry in file order; a page named twice keeps the image of its last entry.
    const std::vector<DeltaEntry>& Entries() const { return entries_; }
    std::size_t MapPages() const { return mapPages_; }
    std::size_t MissingPages() const { return missing_; }
    // The delta page with the newest image of a database page; nothing when the delta does not hold it.
    std::optional<std::uint64_t> PageFor(std::uint32_t target) const;
    // The targets in ascending order, each once, with the delta page of its last entry.
    std::vector<DeltaEntry> Latest() const;
    // Reads delta page k; throws DeltaError on a short read.
    void ReadPage(std::uint64_t deltaPage, TBuffer& buffer) const;

    // Checks that the delta belongs to the database whose header page is mainHeader (read from the main
    // file): a copy of the header in the delta has its page size, version and creation date, and where
    // the version keeps a page number on every page, each page of the delta carries its target's. Throws
    // DeltaError naming what does not fit.
    void CheckBelongsTo(std::span<const std::uint8_t> mainHeader, OdsVersion ods) const;

private:
    void ReadMap(std::uint64_t databasePages, bool exclusive);

    std::string path_;
    int fd_ = -1;
    std::uint32_t pageSize_;
    std::uint64_t filePages_ = 0;
    std::vector<DeltaEntry> entries_;
    std::map<std::uint32_t, std::uint64_t> latest_;
    std::size_t mapPages_ = 0;
    std::size_t missing_ = 0;
};

// "<first volume>.delta", the name the engine gives a delta when the header names none.
std::string DefaultDeltaPath(const std::string& firstVolume);

}  // namespace korvandel
