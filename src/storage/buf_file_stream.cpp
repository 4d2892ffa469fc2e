/*
 * Streams a file one byte at a time through a single buffer. Open fills the buffer from offset 0,
 * and ReadByte hands out bytes, refilling at the current position whenever the buffer is used up.
 * Reading stops at the file size or at the point where a read came up short.
 */
#include "buf_file_stream.h"

#include <unistd.h>

#include <algorithm>

namespace korvandel {

// A buffer of at least one byte means each refill moves the reader forward.
BufFileStream::BufFileStream(std::int64_t bufferSize) : bufferSize_(std::max<std::int64_t>(bufferSize, 1)) {}

BufFileStream::~BufFileStream() {
    Close();
    buffer_.reset();
}

void BufFileStream::Open(const std::string& name, FileAccess access) {
    Close();
    bufferStart_ = 0;
    cursor_ = 0;
    fileName_ = name;
    try {
        const OpenedFile file = OpenFileForAccess(name, access);
        fd_ = file.fd;
        fileSize_ = file.size;
    } catch (...) {
        fd_ = -1;
        fileSize_ = 0;
        throw;
    }
    buffer_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(bufferSize_));
    Refill(0);
}

void BufFileStream::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    fileName_.clear();
}

void BufFileStream::SetBufferSize(std::int64_t size) {
    bufferSize_ = std::max<std::int64_t>(size, 1);
    if (fd_ < 0) return;
    const std::int64_t position = Position();
    buffer_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(bufferSize_));
    Refill(position);
}

void BufFileStream::Refill(std::int64_t position) {
    bufferStart_ = position;
    cursor_ = 0;
    // Never more than the file has left. For example, with a 10000-byte file, a 4096-byte buffer
    // and position 8192, only 1808 bytes are read.
    const std::int64_t wanted = std::clamp<std::int64_t>(fileSize_ - position, 0, bufferSize_);
    std::size_t done = 0;
    if (fd_ >= 0 && wanted > 0) ReadFully(fd_, buffer_.get(), static_cast<std::size_t>(wanted), position, done);
    filled_ = static_cast<std::int64_t>(done);
}

bool BufFileStream::ReadByte(std::uint8_t& out) {
    if (fd_ < 0 || Position() >= fileSize_) return false;
    // The buffer is refilled only once it is fully consumed, not merely when filled_ is reached.
    if (cursor_ >= bufferSize_) Refill(Position());
    // A read error shortens what the buffer holds; the file ends there for this reader.
    if (cursor_ >= filled_) return false;
    out = buffer_[static_cast<std::size_t>(cursor_)];
    ++cursor_;
    return true;
}

}  // namespace korvandel
