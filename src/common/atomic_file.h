#pragma once
// A file written under a temporary name beside its place and renamed when complete: a failed write never
// leaves a half file that looks whole.
#include <string>
#include <string_view>

namespace korvandel {

// Creates the file's folder when missing. Throws KorvandelError when the file can not be written.
void WriteFileAtomically(const std::string& path, std::string_view content);

// Every byte to an open file descriptor, short writes continued; false, with errno set, when it fails.
bool WriteAll(int fd, std::string_view bytes);

// The same for a file written piece by piece: the pieces go to path + ".part", which is locked against a
// second writer for as long as this object holds it, and which takes the file's name at Commit. Not
// committed, the partial file goes again.
class AtomicFileWriter {
public:
    // Creates the folder when missing. Throws KorvandelError when the partial file can not be made or
    // another writer holds it.
    explicit AtomicFileWriter(std::string path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Throws KorvandelError when the bytes can not be written.
    void Write(std::string_view bytes);
    // Everything written reaches the disk and the file takes its name; throws KorvandelError otherwise.
    void Commit();
    const std::string& Path() const { return path_; }

private:
    void Flush();
    void Abandon();

    std::string path_;
    std::string partial_;
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace korvandel
