/*
 * Gives the fuzz targets a check that stops the run with a message, and temporary volume files.
 * Each TempVolume writes its bytes to a new file made by mkstemp and unlinks that file when it is
 * destroyed. All these files lie in one folder per process, made by mkdtemp and removed when the
 * process exits.
 */
#include "fuzz_harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace korvandel::fuzz {

void Expect(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz: expectation failed: %s\n", what);
    // std::abort makes libFuzzer record the current input as a crash, and the message names the
    // broken expectation.
    std::abort();
}

namespace {

// One folder per process, so that parallel fuzzing jobs never share a file name.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvandel-fuzz-XXXXXX").string();
        Expect(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

TempVolume::TempVolume(std::span<const std::uint8_t> bytes) {
    // The function-local static is made on the first TempVolume and removed by its destructor at
    // normal process exit.
    static TempDir dir;
    name_ = dir.Path() + "/volume-XXXXXX";
    // mkstemp fills in the XXXXXX of name_ in place, so name_ then holds the real file name.
    const int fd = ::mkstemp(name_.data());
    Expect(fd >= 0, "mkstemp");
    std::size_t done = 0;
    // write may take fewer bytes than asked, so it loops until all are written; a return of 0 or
    // -1 aborts.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        Expect(n > 0, "write of the temporary volume");
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

TempVolume::~TempVolume() { ::unlink(name_.c_str()); }

}  // namespace korvandel::fuzz
