#include "paged_file_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace korvandel {

namespace {
// When a bulk read fails (a bad sector), the window is read again in pieces of this size so that one
// unreadable spot costs only its own piece.
constexpr std::int64_t kSalvageChunk = 4096;
}  // namespace

PagedFileStream::PagedFileStream(std::int64_t windowSize) : windowSize_(std::max<std::int64_t>(windowSize, 1)) {}

PagedFileStream::~PagedFileStream() { Close(); }

void PagedFileStream::Open(const std::string& name, FileAccess access) {
    Close();
    if (!window_) window_ = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(windowSize_));
    fileName_ = name;
    try {
        const OpenedFile file = OpenFileForAccess(name, access);
        fd_ = file.fd;
        fileSize_ = file.size;
    } catch (...) {
        fileName_.clear();
        fileSize_ = 0;
        throw;
    }
    access_ = access;
    // Opening a volume needs its header only; a pass from the start grows into full windows.
    LoadWindowFor(0);
}

void PagedFileStream::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    fileName_.clear();
    fileSize_ = 0;
    windowStart_ = 0;
    windowLength_ = 0;
    cursor_ = 0;
    windowValid_ = false;
}

void PagedFileStream::LoadWindowFor(std::int64_t position) {
    const bool continues = windowValid_ && position >= windowStart_ && position <= windowStart_ + windowLength_;
    LoadWindow(position, continues ? windowSize_ : std::min(windowSize_, kShortLoad));
}

void PagedFileStream::LoadWindow(std::int64_t position, std::int64_t length) {
    windowLength_ = length;
    windowStart_ = position;
    cursor_ = 0;
    windowValid_ = true;
    ++windowLoads_;
    Fill(position, length);
}

void PagedFileStream::Fill(std::int64_t position, std::int64_t length) {
    std::uint8_t* w = window_.get();
    const std::int64_t available = std::clamp<std::int64_t>(fileSize_ - position, 0, length);
    std::size_t done = 0;
    if (fd_ >= 0 && available > 0 && !ReadFully(fd_, w, static_cast<std::size_t>(available), position, done)) {
        // Read what can be read piece by piece; unreadable pieces stay zero.
        for (std::int64_t off = static_cast<std::int64_t>(done); off < available; off += kSalvageChunk) {
            const std::int64_t n = std::min(kSalvageChunk, available - off);
            std::size_t got = 0;
            if (!ReadFully(fd_, w + off, static_cast<std::size_t>(n), position + off, got)) {
                std::memset(w + off + got, 0, static_cast<std::size_t>(n) - got);
                ++readErrors_;
            }
        }
    }
    if (available < length) std::memset(w + available, 0, static_cast<std::size_t>(length - available));
}

bool PagedFileStream::Seek(std::int64_t position) {
    if (position < 0) return false;
    if (position < fileSize_) {
        if (windowValid_ && position >= windowStart_ && position < windowStart_ + windowLength_) {
            cursor_ = position - windowStart_;
        } else {
            LoadWindowFor(position);
        }
        return true;
    }
    windowStart_ = fileSize_;
    cursor_ = 0;
    windowValid_ = false;  // the window holds older bytes; the next read must not deliver them
    return false;
}

bool PagedFileStream::ReadByte(std::uint8_t& out) {
    const std::int64_t absolute = windowStart_ + cursor_;
    if (fd_ < 0 || absolute >= fileSize_) return false;
    if (cursor_ >= windowLength_ || !windowValid_) LoadWindowFor(absolute);
    out = window_[static_cast<std::size_t>(cursor_)];
    ++cursor_;
    return true;
}

bool PagedFileStream::Read(void* destination, std::int64_t count) {
    if (count <= 0) return true;
    if (fd_ < 0) return false;
    auto* out = static_cast<std::uint8_t*>(destination);
    if (count <= windowSize_) {
        MakePresent(count);
        std::memcpy(out, window_.get() + cursor_, static_cast<std::size_t>(count));
        cursor_ += count;
        return true;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        if (!ReadByte(out[i])) return false;
    }
    return true;
}

void PagedFileStream::MakePresent(std::int64_t count) {
    if (cursor_ + count >= windowLength_ || !windowValid_) LoadWindowFor(windowStart_ + cursor_);
    // A short window may still be too short for this read; a continuing load is a whole one.
    if (cursor_ + count > windowLength_) LoadWindow(windowStart_ + cursor_, windowSize_);
}

const std::uint8_t* PagedFileStream::View(std::int64_t position, std::int64_t count) {
    if (fd_ < 0 || count <= 0 || count > windowSize_ || !Seek(position)) return nullptr;
    MakePresent(count);
    const std::uint8_t* bytes = window_.get() + cursor_;
    cursor_ += count;
    return bytes;
}

void PagedFileStream::RefreshFileSize() {
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0) fileSize_ = static_cast<std::int64_t>(st.st_size);
}

bool PagedFileStream::Sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool PagedFileStream::WriteAt(const void* source, std::int64_t count, std::int64_t position) {
    if (fd_ < 0) return false;
    bool ok = false;
    if (access_ == FileAccess::ReadWriteDenyWrite && position >= 0 && count >= 0) {
        ok = WriteFully(fd_, source, static_cast<std::size_t>(count), position);
    }
    RefreshFileSize();
    // The window may hold the old bytes: the next read reloads it here, as long as it needs to be.
    windowStart_ = std::max<std::int64_t>(position, 0);
    cursor_ = 0;
    windowValid_ = false;
    return ok;
}

}  // namespace korvandel
