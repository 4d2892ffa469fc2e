/*
 * Makes a private folder for one owner and creates numbered files in it; the destructor deletes
 * the folder with whatever it holds.
 */
#include "private_temp.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/atomic_file.h"
#include "common/errors.h"

namespace korvandel {

namespace {
std::string SystemTempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}
}  // namespace

PrivateTempFolder::PrivateTempFolder(const std::string& base, const std::string& prefix) {
    // An empty base means TMPDIR when it is set and non-empty, else /tmp.
    const std::string root = base.empty() ? SystemTempFolder() : base;
    std::string pattern = (std::filesystem::path(root) / (prefix + "XXXXXX")).string();
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the folder 0700 under a name of its own choosing, or fails.
    if (!::mkdtemp(name.data())) {
        throw KorvandelError("Can not create a temporary folder in " + root + ": " + std::strerror(errno));
    }
    path_ = name.data();
}

PrivateTempFolder::~PrivateTempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string PrivateTempFolder::CreateFile(const std::string& prefix, const std::string& extension, std::string_view content) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // next_ keeps counting across calls (prefix0.ext, prefix1.ext and so on); a name already
        // taken is skipped, up to 1000 tries per call.
        const std::string file = (std::filesystem::path(path_) / (prefix + std::to_string(next_++) + extension)).string();
        // O_EXCL with O_NOFOLLOW never opens an entry that already exists, whether it is a link or
        // not.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) throw KorvandelError("Can not create the file " + file + ": " + std::strerror(errno));
        if (!WriteAll(fd, content)) {
            // errno is saved because close and unlink can change it.
            const int error = errno;
            ::close(fd);
            ::unlink(file.c_str());
            throw KorvandelError("Can not write the file " + file + ": " + std::strerror(error));
        }
        // A failing close is reported too, but the file then stays in the folder.
        if (::close(fd) != 0) throw KorvandelError("Can not write the file " + file + ": " + std::strerror(errno));
        return file;
    }
    throw KorvandelError("Can not create a file in " + path_);
}

}  // namespace korvandel
