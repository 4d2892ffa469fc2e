#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "storage/file_access.h"

namespace korvandel {

// A forward-only buffered reader that streams a whole file byte by byte (used to checksum files).
// Unlike PagedFileStream it never reads past the end of the file.
class BufFileStream {
public:
    explicit BufFileStream(std::int64_t bufferSize);
    ~BufFileStream();
    BufFileStream(const BufFileStream&) = delete;
    BufFileStream& operator=(const BufFileStream&) = delete;

    // Throws FileOpenError unchanged when the file cannot be opened.
    void Open(const std::string& name, FileAccess access);
    void Close();
    void SetBufferSize(std::int64_t size);

    bool ReadByte(std::uint8_t& out);
    std::int64_t Position() const { return bufferStart_ + cursor_; }
    std::int64_t FileSize() const { return fileSize_; }
    const std::string& FileName() const { return fileName_; }

private:
    void Refill(std::int64_t position);

    std::string fileName_;
    std::int64_t fileSize_ = 0;
    int fd_ = -1;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::int64_t bufferSize_;
    std::int64_t bufferStart_ = 0;
    std::int64_t cursor_ = 0;
    std::int64_t filled_ = 0;  // bytes of the buffer that hold file data
};

}  // namespace korvandel
