/*
 * Wraps POSIX open, fstat and flock so that a writer gets an exclusive advisory lock without
 * waiting and a reader gets a shared lock it does not depend on, and every failure becomes a
 * FileOpenError. Reads and writes go through pread and pwrite at explicit offsets, so callers keep
 * no file position of their own.
 */
#include "file_access.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvandel {

namespace {

// Closes the descriptor before throwing, so a failed open leaves nothing open. EWOULDBLOCK is the
// failure of a non-blocking flock, so it gets a plain message instead of the system's text.
[[noreturn]] void Fail(int error, bool writeRefused, int fdToClose = -1) {
    if (fdToClose >= 0) ::close(fdToClose);
    std::string text = std::strerror(error);
    if (error == EWOULDBLOCK) text = "The file is locked by another process";
    throw FileOpenError(text, error, writeRefused);
}

}  // namespace

OpenedFile OpenFileForAccess(const std::string& path, FileAccess access) {
    const bool write = access == FileAccess::ReadWriteDenyWrite;
    const int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // Only rights-type errors on a write open set writeRefused, which tells the caller a
        // read-only open may still work. A missing file is not in that list.
        Fail(error, write && (error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) Fail(errno, false, fd);
    if (S_ISDIR(st.st_mode)) Fail(EISDIR, false, fd);
    if (write) {
        // LOCK_NB makes a lock held elsewhere fail at once instead of waiting, and that case
        // counts as a refused write.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) Fail(errno, errno == EWOULDBLOCK, fd);
    } else {
        // A reader shares the file; when someone holds it exclusively we still read what is there.
        (void)::flock(fd, LOCK_SH | LOCK_NB);
    }
    return OpenedFile{fd, static_cast<long long>(st.st_size)};
}

bool ReadFully(int fd, void* destination, std::size_t count, long long offset, std::size_t& done) {
    done = 0;
    auto* out = static_cast<char*>(destination);
    while (done < count) {
        // Each retry starts at offset plus what is already done, so a short transfer resumes
        // exactly where it stopped.
        const ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + static_cast<long long>(done)));
        if (n < 0 && errno == EINTR) continue;
        // Zero means end of file. done still reports how much arrived.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteFully(int fd, const void* source, std::size_t count, long long offset) {
    std::size_t done = 0;
    const auto* in = static_cast<const char*>(source);
    while (done < count) {
        const ssize_t n = ::pwrite(fd, in + done, count - done, static_cast<off_t>(offset + static_cast<long long>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // a write that makes no progress is a failure, not a retry
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace korvandel
