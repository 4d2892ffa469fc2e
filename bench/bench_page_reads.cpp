// Page reads through a database volume, sequentially and in a shuffled order, each against plain
// read(2)/pread(2) of the same bytes measured in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core_context.h"
#include "ratio_reporter.h"
#include "storage/gdb_file.h"
#include "storage/tbuffer.h"
#include "synthetic_volume.h"

namespace korvandel::bench {

namespace {

struct Volume {
    std::string path;
    std::uint32_t pages = 0;
    std::vector<std::uint32_t> shuffled;
    // What every pass must add up to: a pass that delivers wrong bytes or a wrong page fails, so a
    // fast number cannot come from skipping the work.
    std::uint64_t digest = 0;
};
const Volume* gVolume = nullptr;

// Depends on both ends of the page and on its number, and adds up the same in any order.
std::uint64_t PageDigest(const std::uint8_t* page, std::uint32_t pageNumber) {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::memcpy(&head, page, sizeof head);
    std::memcpy(&tail, page + kBenchPageSize - sizeof tail, sizeof tail);
    return (head ^ tail) * (2 * static_cast<std::uint64_t>(pageNumber) + 1);
}

// Everything a core open needs around it, alive as long as the volume.
struct CoreVolume {
    explicit CoreVolume(const std::string& path) : file(core.context, path, ask, ods, VolumeAccess::ReadOnly) {}
    CoreContext core;
    bool ask = false;
    OdsVersion ods = 0;
    TGDBFile file;
};

class Fd {
public:
    explicit Fd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    }
    ~Fd() { ::close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// The reference side: read(2) as a plain program would, short reads continued, nothing else.
bool ReadPageSized(int fd, std::uint8_t* buffer) {
    std::size_t done = 0;
    while (done < kBenchPageSize) {
        const ssize_t n = ::read(fd, buffer + done, kBenchPageSize - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool PreadPageSized(int fd, std::uint8_t* buffer, std::uint32_t pageNumber) {
    const off_t offset = static_cast<off_t>(pageNumber) * kBenchPageSize;
    std::size_t done = 0;
    while (done < kBenchPageSize) {
        const ssize_t n = ::pread(fd, buffer + done, kBenchPageSize - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::uint64_t> SequentialReadDigest(int fd, std::uint8_t* buffer, std::uint32_t pages) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return std::nullopt;
    std::uint64_t digest = 0;
    for (std::uint32_t p = 0; p < pages; ++p) {
        if (!ReadPageSized(fd, buffer)) return std::nullopt;
        digest += PageDigest(buffer, p);
    }
    return digest;
}

constexpr const char* kWrongBytes = "the pass read other bytes than the file holds";

void SequentialReference(benchmark::State& state) {
    const Fd fd(gVolume->path);
    std::vector<std::uint8_t> buffer(kBenchPageSize);
    for (auto _ : state) {
        const std::optional<std::uint64_t> digest = SequentialReadDigest(fd.Get(), buffer.data(), gVolume->pages);
        benchmark::DoNotOptimize(digest);
        if (digest != gVolume->digest) {
            state.SkipWithError(kWrongBytes);
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{gVolume->pages} * kBenchPageSize);
}

void RandomReference(benchmark::State& state) {
    const Fd fd(gVolume->path);
    std::vector<std::uint8_t> buffer(kBenchPageSize);
    for (auto _ : state) {
        std::uint64_t digest = 0;
        for (const std::uint32_t p : gVolume->shuffled) {
            if (!PreadPageSized(fd.Get(), buffer.data(), p)) break;
            digest += PageDigest(buffer.data(), p);
        }
        benchmark::DoNotOptimize(digest);
        if (digest != gVolume->digest) {
            state.SkipWithError(kWrongBytes);
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{gVolume->pages} * kBenchPageSize);
}

// Ours: the same pages in the given order through TGDBFile::ReadPage, as every page walk will do.
void OursInOrder(benchmark::State& state, const std::vector<std::uint32_t>* order) {
    CoreVolume volume(gVolume->path);
    if (volume.file.PageCount() != static_cast<std::int32_t>(gVolume->pages)) {
        state.SkipWithError("the volume opened with another page count");
        return;
    }
    TBuffer page;
    const std::int64_t loadsAtStart = volume.file.Stream().WindowLoads();
    for (auto _ : state) {
        std::uint64_t digest = 0;
        try {
            for (std::uint32_t i = 0; i < gVolume->pages; ++i) {
                const std::uint32_t p = order != nullptr ? (*order)[i] : i;
                volume.file.ReadPage(page, p);
                digest += PageDigest(page.Data(), p);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            state.SkipWithError("ReadPage threw");
            break;
        }
        benchmark::DoNotOptimize(digest);
        if (digest != gVolume->digest) {
            state.SkipWithError(kWrongBytes);
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{gVolume->pages} * kBenchPageSize);
    // Window loads per pass: the number that explains the random-order result.
    state.counters["window_loads"] = benchmark::Counter(
        static_cast<double>(volume.file.Stream().WindowLoads() - loadsAtStart), benchmark::Counter::kAvgIterations);
}

void SequentialOurs(benchmark::State& state) { OursInOrder(state, nullptr); }
void RandomOurs(benchmark::State& state) { OursInOrder(state, &gVolume->shuffled); }

}  // namespace

int Run(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

    const std::uint32_t megabytes = VolumeMegabytesFromEnvironment();
    const TempFolder folder;
    Volume volume;
    volume.path = (folder.Path() / "bench.fdb").string();
    std::printf("Writing a %u MiB volume (%u-byte pages) to %s ...\n", megabytes, kBenchPageSize, volume.path.c_str());
    std::fflush(stdout);
    volume.pages = WriteSyntheticVolume(volume.path, megabytes);

    volume.shuffled.resize(volume.pages);
    std::iota(volume.shuffled.begin(), volume.shuffled.end(), 0u);
    std::shuffle(volume.shuffled.begin(), volume.shuffled.end(), std::mt19937(20260101));

    // Page cache: caches cannot be dropped reliably from here, so both sides read from a warm cache
    // instead. The file was just written; one full read makes sure every page is resident.
    {
        const Fd fd(volume.path);
        std::vector<std::uint8_t> buffer(kBenchPageSize);
        const std::optional<std::uint64_t> digest = SequentialReadDigest(fd.Get(), buffer.data(), volume.pages);
        if (!digest) throw std::runtime_error("the warm-up pass could not read " + volume.path);
        volume.digest = *digest;
    }
    std::printf("Warm-up pass done: %u pages are in the page cache, so ours and the reference both read from\n"
                "memory. These numbers measure the read path (syscalls, copies, windowing), not the disk.\n\n",
                volume.pages);
    std::fflush(stdout);
    gVolume = &volume;

    benchmark::RegisterBenchmark("sequential/reference", SequentialReference)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sequential/ours", SequentialOurs)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("random/reference", RandomReference)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("random/ours", RandomOurs)->UseRealTime()->Unit(benchmark::kMillisecond);

    RatioReporter reporter(std::vector<std::string>{"sequential", "random"}, ::isatty(STDOUT_FILENO) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool ok = reporter.PrintRatios();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}

}  // namespace korvandel::bench

int main(int argc, char** argv) {
    try {
        return korvandel::bench::Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench: %s\n", e.what());
        return 1;
    }
}
