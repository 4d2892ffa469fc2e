#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/errors.h"
#include "common/ods_version.h"
#include "storage/file_access.h"
#include "storage/paged_file_stream.h"
#include "storage/tbuffer.h"

namespace korvandel {

// Every failure to open a volume or to read or write one of its pages.
class UnrecognizedDatabaseException : public KorvandelError {
public:
    using KorvandelError::KorvandelError;
};

// How a volume is meant to be used. Commands that only read ask for ReadOnly, so that nothing they
// do can touch the file; everything else asks for ReadWrite and falls back to reading with a warning
// when the file refuses writes.
enum class VolumeAccess { ReadWrite, ReadOnly };

// What the ODS request shows: the 19 display names in table order followed by
// "Choose proper version of ODS", with the current version's entry preselected.
struct OdsRequest {
    std::string message;
    std::vector<std::string> entries;
    int preselected;
};
// detected: what the file's pages suggest; preselected, and named with its evidence in the message.
OdsRequest DescribeOdsRequest(OdsVersion current, const DetectedChoice& detected = {});
// The version an entry of that list stands for; nothing for the last entry, which cannot be confirmed.
std::optional<OdsVersion> OdsOfRequestEntry(int index);

// The choice the page-size request shows as preselected, and the message it shows with it.
struct PageSizeRequest {
    std::uint32_t preselected;
    std::string message;
};
PageSizeRequest DescribePageSizeRequest(std::uint32_t pageSizeRead, bool ask, const DetectedChoice& detected = {});

// One physical file (volume) of a database, opened for direct page access. It exists only fully
// opened: the constructor decides the ODS and the page size or throws.
class TGDBFile {
public:
    // ask: the user wants to confirm ODS and page size; reset to false on return.
    // ods: 0 for the first volume; the first volume's version for later ones. On return it holds the
    // version decided for this volume, so that one ask flag and one version serve a whole database.
    TGDBFile(Context& context, const std::string& fileName, bool& ask, OdsVersion& ods,
             VolumeAccess access = VolumeAccess::ReadWrite);
    ~TGDBFile();
    TGDBFile(const TGDBFile&) = delete;
    TGDBFile& operator=(const TGDBFile&) = delete;

    void ReadPage(TBuffer& buffer, std::uint32_t pageNumber);
    void WritePage(std::uint32_t pageNumber, TBuffer& buffer);
    // The page's bytes in place in the volume's window, valid until the next read of this volume.
    // Fails as ReadPage does.
    std::span<const std::uint8_t> ViewPage(std::uint32_t pageNumber);

    const std::string& FileName() const { return fileName_; }
    OdsVersion Ods() const { return MakeOds(odsMajor_, odsMinor_); }
    void SetOds(OdsVersion v);
    std::uint32_t PageSize() const { return pageSize_; }
    std::int32_t PageCount() const { return pageCount_; }
    std::int64_t FileSize() const { return stream_ ? stream_->FileSize() : 0; }
    // Takes the page count again after writes have grown the file.
    void RefreshPageCount();
    bool IsWritable() const { return stream_ && stream_->IsWritable(); }
    // Opens the volume again for writing when it was opened for reading, which takes the exclusive lock;
    // throws FileOpenError when another process holds the file or it can not be written.
    void EnsureWritable();
    // Flushes what was written; throws UnrecognizedDatabaseException on an error.
    void Sync();
    const PagedFileStream& Stream() const { return *stream_; }

private:
    void OpenStream(VolumeAccess access);
    void DecideVersionAndPageSize(bool& ask, OdsVersion& ods);

    Context& context_;
    std::string fileName_;
    std::unique_ptr<PagedFileStream> stream_;
    std::uint32_t pageSize_ = 0;
    std::int32_t pageCount_ = 0;
    std::uint16_t odsMajor_ = 0;
    std::uint16_t odsMinor_ = 0;
};

}  // namespace korvandel
