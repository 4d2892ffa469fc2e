#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "storage/file_access.h"

namespace korvandel {

// Random access to one large file through a single read window. A read inside the window is a memory
// copy; a sequential pass costs one large file read per window. Bytes past the end of the file read as
// zero.
//
// A jump far from the current window loads only a short window (kShortLoad bytes): following page
// pointers across a large file must not read 16 MiB for every page it touches. A load that continues
// the current window (a sequential pass) fills the whole window again.
class PagedFileStream {
public:
    static constexpr std::int64_t kVolumeWindowSize = 16 * 1024 * 1024;
    static constexpr std::int64_t kShortLoad = 64 * 1024;

    explicit PagedFileStream(std::int64_t windowSize);
    ~PagedFileStream();
    PagedFileStream(const PagedFileStream&) = delete;
    PagedFileStream& operator=(const PagedFileStream&) = delete;

    // Closes any open file, then opens name; throws FileOpenError. The window memory is allocated once
    // and kept across re-opens.
    void Open(const std::string& name, FileAccess access);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    bool IsWritable() const { return fd_ >= 0 && access_ == FileAccess::ReadWriteDenyWrite; }

    bool Seek(std::int64_t position);
    bool ReadByte(std::uint8_t& out);
    bool Read(void* destination, std::int64_t count);
    // The count bytes at position, in place in the window (zero past the end of the file), without a
    // copy: a sequential pass classifies pages where they lie. Valid until the next call on the stream.
    // Null when position is outside the file or count exceeds the window.
    const std::uint8_t* View(std::int64_t position, std::int64_t count);
    // Writes count bytes at position; false on any error, on a short write and on a read-only file.
    // The file size is re-read and the window moved to position either way, so that later reads see
    // the written bytes.
    bool WriteAt(const void* source, std::int64_t count, std::int64_t position);
    // Flushes the written bytes to the disk; false on an error.
    bool Sync();

    const std::string& FileName() const { return fileName_; }
    std::int64_t FileSize() const { return fileSize_; }
    std::int64_t WindowSize() const { return windowSize_; }
    std::int64_t WindowStart() const { return windowStart_; }
    // The bytes the current window holds: the window size after a sequential load, less after a jump.
    std::int64_t WindowLength() const { return windowLength_; }
    std::int64_t Position() const { return windowStart_ + cursor_; }
    // How many window loads ran into an OS read error (their bytes read as zero).
    std::int64_t ReadErrors() const { return readErrors_; }
    // Counts the loads of the window from the file, so callers and tests can see the cost of a pass.
    std::int64_t WindowLoads() const { return windowLoads_; }

private:
    void LoadWindow(std::int64_t position, std::int64_t length);
    // Loads the whole window when position continues the current one, a short one otherwise.
    void LoadWindowFor(std::int64_t position);
    // Makes the count bytes from the cursor on present in the window, reloading it when they are not.
    void MakePresent(std::int64_t count);
    // Reads length bytes at position into the window, zero past the end of the file.
    void Fill(std::int64_t position, std::int64_t length);
    void RefreshFileSize();

    std::string fileName_;
    std::int64_t fileSize_ = 0;
    int fd_ = -1;
    FileAccess access_ = FileAccess::ReadOnly;
    std::unique_ptr<std::uint8_t[]> window_;
    std::int64_t windowSize_;
    std::int64_t windowStart_ = 0;
    std::int64_t windowLength_ = 0;
    std::int64_t cursor_ = 0;
    bool windowValid_ = false;
    std::int64_t readErrors_ = 0;
    std::int64_t windowLoads_ = 0;
};

}  // namespace korvandel
