/*
 * Writes files under a ".part" name beside their place and renames them when complete.
 * AtomicFileWriter creates the folder, opens and locks the partial file, empties it only once
 * locked, gathers writes in a buffer flushed through WriteAll at 1 MiB, and at Commit flushes the
 * rest, renames and then closes. A writer destroyed without a Commit that closed its descriptor
 * deletes the partial file. WriteFileAtomically runs that sequence for one piece of content.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/errors.h"

namespace korvandel {

namespace {
// 1 << 20 = 1048576 bytes buffered before a write to the descriptor.
constexpr std::size_t kFlushAt = 1 << 20;

std::string SystemError(int error) { return std::strerror(error); }
}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried; a write of 0 bytes sets EIO so the caller's
        // strerror(errno) has a reason.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void WriteFileAtomically(const std::string& path, std::string_view content) {
    AtomicFileWriter out(path);
    out.Write(content);
    out.Commit();
}

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)), partial_(path_ + ".part") {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    // Folder creation errors are ignored here; they surface as the open's failure.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    // Not truncated before the lock: a second writer must not empty the file the first one is writing.
    fd_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw KorvandelError("Can not write the file " + path_ + ": " + SystemError(errno));
    // LOCK_NB makes a second writer fail at once instead of waiting for the first.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        throw KorvandelError("Can not write the file " + path_ + ": " + SystemError(error));
    }
    if (::ftruncate(fd_, 0) != 0) {
        const int error = errno;
        // The lock is held, so removing the partial file here removes this writer's own file.
        Abandon();
        throw KorvandelError("Can not write the file " + path_ + ": " + SystemError(error));
    }
    buffer_.reserve(kFlushAt);
}

AtomicFileWriter::~AtomicFileWriter() {
    // fd_ is -1 only after Abandon or a Commit that reached its close.
    if (fd_ >= 0) Abandon();
}

void AtomicFileWriter::Abandon() {
    ::unlink(partial_.c_str());
    ::close(fd_);
    fd_ = -1;
}

void AtomicFileWriter::Write(std::string_view bytes) {
    // After Commit or Abandon the descriptor is -1, so any further Write throws.
    if (fd_ < 0) throw KorvandelError("Can not write the file " + path_ + ": it is closed");
    buffer_.append(bytes);
    if (buffer_.size() >= kFlushAt) Flush();
}

void AtomicFileWriter::Flush() {
    // On failure the buffer is kept, so nothing is marked written.
    if (!WriteAll(fd_, buffer_)) throw KorvandelError("Can not write the file " + path_ + ": " + SystemError(errno));
    buffer_.clear();
}

void AtomicFileWriter::Commit() {
    Flush();
    std::error_code ec;
    std::filesystem::rename(partial_, path_, ec);
    // A failed rename leaves fd_ open, so the destructor abandons and deletes the partial file.
    if (ec) throw KorvandelError("Can not name the file " + path_ + ": " + ec.message());
    // Closed after the rename: the lock keeps a second writer off until the file has its name.
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) throw KorvandelError("Can not write the file " + path_ + ": " + SystemError(errno));
}

}  // namespace korvandel
