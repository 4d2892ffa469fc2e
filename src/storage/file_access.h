#pragma once
#include <stdexcept>
#include <string>

namespace korvandel {

enum class FileAccess {
    // Read and write; no other process may hold the file for writing meanwhile.
    ReadWriteDenyWrite,
    // Read only; shares the file with other readers.
    ReadOnly,
};

// A file could not be opened. Carries the system's own message and whether it was only the lock that
// another process holds, or the rights, that stood in the way of writing.
class FileOpenError : public std::runtime_error {
public:
    FileOpenError(const std::string& systemMessage, int error, bool writeRefused)
        : std::runtime_error(systemMessage), error_(error), writeRefused_(writeRefused) {}
    int Error() const { return error_; }
    // True when a read-only open of the same file may still succeed.
    bool WriteRefused() const { return writeRefused_; }

private:
    int error_;
    bool writeRefused_;
};

// Opens path for the given access and takes the matching advisory lock. Returns the descriptor and the
// file size; throws FileOpenError.
struct OpenedFile {
    int fd = -1;
    long long size = 0;
};
OpenedFile OpenFileForAccess(const std::string& path, FileAccess access);

// pread/pwrite that go on after short transfers and interrupts; false on an error or end of file.
// ReadFully reports the bytes it did read through done.
bool ReadFully(int fd, void* destination, std::size_t count, long long offset, std::size_t& done);
bool WriteFully(int fd, const void* source, std::size_t count, long long offset);

}  // namespace korvandel
