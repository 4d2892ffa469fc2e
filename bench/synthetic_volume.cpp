/*
 * Builds the bench's input volume and its surroundings. WriteSyntheticVolume streams 1 MiB chunks
 * refilled from a fixed-seed generator, with the first page of the first chunk rewritten as a
 * header page, then flushes and closes the file. VolumeMegabytesFromEnvironment validates the
 * requested size, and TempFolder provides a folder that is removed with its contents.
 */
#include "synthetic_volume.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace korvandel::bench {

namespace {

constexpr std::uint8_t kHeaderPageType = 1;
constexpr std::uint16_t kFirebird3Major = 0x800C;  // ODS 12 with Firebird's flag bit
constexpr std::size_t kChunkBytes = 1024 * 1024;

[[noreturn]] void ThrowSystem(const std::string& what, const std::string& path) {
    // errno is read here, so this must be called straight after the failing call.
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

void PutLE16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

// xorshift64*: fast enough that building the file costs far less than the disk write.
class Noise {
public:
    void Fill(std::uint8_t* out, std::size_t count) {
        for (std::size_t i = 0; i < count; i += sizeof(std::uint64_t)) {
            state_ ^= state_ >> 12;
            state_ ^= state_ << 25;
            state_ ^= state_ >> 27;
            const std::uint64_t word = state_ * 0x2545F4914F6CDD1DULL;
            // The last word is cut short when count is not a multiple of eight; 1 MiB chunks
            // always are.
            std::memcpy(out + i, &word, std::min(sizeof word, count - i));
        }
    }

private:
    // Each Noise starts from this state, so every call with the same size writes the same bytes.
    std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

void WriteAll(int fd, const std::uint8_t* data, std::size_t count, const std::string& path) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        // Short writes advance the pointer and write the rest; an interrupted call is retried.
        if (n <= 0) ThrowSystem("cannot write", path);
        data += n;
        count -= static_cast<std::size_t>(n);
    }
}

}  // namespace

std::uint32_t WriteSyntheticVolume(const std::string& path, std::uint32_t megabytes) {
    // Always a whole number of 1 MiB chunks, so the loop writes exactly totalBytes; 0 MiB gives an
    // empty file and a page count of 0.
    const std::uint64_t totalBytes = static_cast<std::uint64_t>(megabytes) * 1024 * 1024;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) ThrowSystem("cannot create", path);
    try {
        std::vector<std::uint8_t> chunk(kChunkBytes);
        Noise noise;
        for (std::uint64_t written = 0; written < totalBytes; written += chunk.size()) {
            noise.Fill(chunk.data(), chunk.size());
            if (written == 0) {
                // The header page is zeroed after the noise fill, so only the fields set below
                // differ from zero.
                std::memset(chunk.data(), 0, kBenchPageSize);
                chunk[0] = kHeaderPageType;
                PutLE16(chunk.data() + 16, static_cast<std::uint16_t>(kBenchPageSize));
                PutLE16(chunk.data() + 18, kFirebird3Major);
                PutLE16(chunk.data() + 64, 0);
            }
            WriteAll(fd, chunk.data(), chunk.size(), path);
        }
        if (::fdatasync(fd) != 0) ThrowSystem("cannot flush", path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) ThrowSystem("cannot close", path);
    return static_cast<std::uint32_t>(totalBytes / kBenchPageSize);
}

std::uint32_t VolumeMegabytesFromEnvironment() {
    const char* text = std::getenv("KORVANDEL_BENCH_MB");
    if (text == nullptr || *text == '\0') return kDefaultVolumeMegabytes;
    const std::string_view view(text);
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
    // from_chars accepts no sign or spaces, so "+5", " 5" and "5MB" are refused, as are 0, values
    // above 65536 and values too large for uint32.
    if (ec != std::errc() || end != view.data() + view.size() || value == 0 || value > kMaxVolumeMegabytes) {
        throw std::runtime_error("KORVANDEL_BENCH_MB must be a whole number of MiB in 1.." +
                                 std::to_string(kMaxVolumeMegabytes) + ", not '" + std::string(view) + "'");
    }
    return value;
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvandel-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string's own buffer, so pattern holds the created
    // folder's name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) ThrowSystem("cannot create a temp folder from", pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace korvandel::bench
