#include "host_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace korvandel::bench {

namespace {
// Large enough that the system calls cost nothing beside the copy, small enough to stay in cache.
constexpr std::size_t kReadBuffer = 1024 * 1024;

// The value in KiB of the first "key: value kB" line of a /proc file, -1 without one.
std::int64_t ProcKiB(const char* file, const std::string& key) {
    // Line by line: /proc/self/status has lines without a number ("Name:", "State:").
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::istringstream value(line.substr(key.size()));
        std::int64_t kib = -1;
        return value >> kib ? kib : -1;
    }
    return -1;
}
}  // namespace

std::int64_t FileBytes(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path + ": " + std::strerror(errno));
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t ReadWholeFile(const std::string& path, std::vector<char>& buffer) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    std::int64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += n;
    }
    ::close(fd);
    return total;
}

std::int64_t WarmPageCache(const std::string& path) {
    std::vector<char> buffer(kReadBuffer);
    return ReadWholeFile(path, buffer);
}

std::int64_t AvailableMemoryBytes() {
    const std::int64_t kib = ProcKiB("/proc/meminfo", "MemAvailable:");
    return kib < 0 ? -1 : kib * 1024;
}

std::int64_t ResidentBytes() {
    const std::int64_t kib = ProcKiB("/proc/self/status", "VmRSS:");
    return kib < 0 ? -1 : kib * 1024;
}

}  // namespace korvandel::bench
