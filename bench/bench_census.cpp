// The census of an engine-made database against reading the same file as `cat` does, measured in the
// same run, and the census's peak memory against the 24 bytes per page it is meant to keep.
//
//   korvandel-bench-census [benchmark flags...] [FILE.fdb]     (or FILE.fdb in KORVANDEL_CENSUS_DB)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "census_run.h"
#include "child_process.h"
#include "host_facts.h"
#include "peak_memory.h"
#include "ratio_reporter.h"

namespace korvandel::bench {

namespace {

// Divisor that turns byte counts and bytes per second into MiB for every printed figure.
constexpr double kMiB = 1024.0 * 1024.0;
// The census passes when its throughput divided by the read loop's throughput is at least this
// value. For example, a census at 400 MiB/s against a loop at 480 MiB/s gives 0.833, which meets
// the goal.
constexpr double kThroughputGoal = 0.8;
// Peak RSS may grow by up to this many KiB beyond 24 bytes per page before the memory goal is
// missed.
constexpr std::int64_t kMemoryAllowanceKiB = 32 * 1024;  // above the census entries themselves
constexpr std::int64_t kCensusEntryBytes = 24;
// One 1 MiB buffer size serves both the warm-up read and the read-loop reference, so both read the
// file in the same chunks.
constexpr std::size_t kReferenceBuffer = 1024 * 1024;
// A census takes about a second; the default half second would time it once, and once says little
// on a machine that is building something else.
constexpr double kMinSeconds = 3.0;

// Benchmark functions receive only a State, so the file under test reaches them through gDatabase.
struct Database {
    std::string path;
    std::int64_t bytes = 0;
    // Stays empty if the census benchmark was filtered out or stopped at its first iteration; in
    // that case no census line is printed.
    std::optional<CensusFacts> facts;  // from the first census pass
};
// Points at Run's local Database. It is set before any benchmark runs and stays valid until Run
// returns.
Database* gDatabase = nullptr;

// Reads the whole file with plain reads into a 1 MiB buffer. A count short of the file size stops
// the benchmark, so a fast time cannot come from reading less.
void ReadLoopReference(benchmark::State& state) {
    std::vector<char> buffer(kReferenceBuffer);
    for (auto _ : state) {
        const std::int64_t read = ReadWholeFile(gDatabase->path, buffer);
        if (read != gDatabase->bytes) {
            state.SkipWithError("the read loop did not read the whole file");
            break;
        }
    }
    // Every iteration counts the whole file size, so MiB/s means the same thing here as in the
    // census benchmark it is compared with.
    state.SetBytesProcessed(state.iterations() * gDatabase->bytes);
}

// Starts a cat process over the file once per iteration. Wall time covers process start and the
// child's reading.
void CatReference(benchmark::State& state) {
    for (auto _ : state) {
        try {
            RunQuietly({"cat", gDatabase->path});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            state.SkipWithError("cat failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * gDatabase->bytes);
}

// Each iteration runs a full census and checks its facts against the file size. A throwing census
// or a wrong census stops the benchmark with an error instead of reporting a time.
void CensusOurs(benchmark::State& state) {
    for (auto _ : state) {
        CensusFacts facts;
        try {
            facts = TakeCensusOf(gDatabase->path);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            state.SkipWithError("the census threw");
            break;
        }
        if (const std::string wrong = CheckCensusFacts(facts, gDatabase->bytes); !wrong.empty()) {
            std::fprintf(stderr, "%s\n", wrong.c_str());
            state.SkipWithError("the census is wrong");
            break;
        }
        // Only the first census that passes the check is kept, for PrintFacts after the run.
        if (!gDatabase->facts) gDatabase->facts = facts;
    }
    state.SetBytesProcessed(state.iterations() * gDatabase->bytes);
}

// The "other" figure is countedPages minus the four kinds named before it.
void PrintFacts(const CensusFacts& f) {
    std::printf("Census: %u pages of %u bytes: %lld data, %lld index, %lld blob, %lld free, %lld other.\n",
                f.totalPages, f.pageSize, static_cast<long long>(f.dataPages), static_cast<long long>(f.indexPages),
                static_cast<long long>(f.blobPages), static_cast<long long>(f.freePages),
                static_cast<long long>(f.countedPages - f.dataPages - f.indexPages - f.blobPages - f.freePages));
}

void PrintThroughputGoal(const RatioReporter& reporter) {
    // The "read(2)" pair sets census/ours against census/read_loop. No ratio comes back if either
    // benchmark was filtered out or skipped.
    const std::optional<RatioReporter::Ratio> r = reporter.RatioOf("read(2)");
    if (!r) {
        std::printf("  throughput   not measured (filtered out or failed)\n");
        return;
    }
    const bool met = r->byThroughput >= kThroughputGoal;
    std::printf("  throughput   census %.1f MiB/s, read(2) loop %.1f MiB/s: ratio %.3f (goal >= %.2f) %s\n",
                r->oursBytesPerSecond / kMiB, r->referenceBytesPerSecond / kMiB, r->byThroughput, kThroughputGoal,
                met ? "met" : "MISSED");
    // The ratio against cat is printed for information only; only the read-loop ratio decides met
    // or MISSED.
    if (const auto cat = reporter.RatioOf("cat")) {
        std::printf("               against the cat process %.1f MiB/s: ratio %.3f\n",
                    cat->referenceBytesPerSecond / kMiB, cat->byThroughput);
    }
}

// A child whose census is wrong throws: its memory would not be the census's.
void PrintMemoryGoal(const PeakMemory& m, std::int64_t fileBytes) {
    // The child's facts are checked against the file size before its memory figures are used.
    if (const std::string wrong = CheckCensusFacts(m.facts, fileBytes); !wrong.empty()) {
        throw std::runtime_error("the peak-memory child's census is wrong: " + wrong);
    }
    // Rounds up to whole KiB. For 1,000,000 pages: (24,000,000 + 1023) / 1024 = 23438 KiB.
    const std::int64_t entriesKiB = (kCensusEntryBytes * m.facts.totalPages + 1023) / 1024;
    const std::int64_t growthKiB = m.GrowthKiB();
    // This can be negative when the growth stays below the entries' size; the goal then counts as
    // met. With growth of 50000 KiB and entries of 23438 KiB, the result is 26562 KiB, within
    // 32768.
    const std::int64_t aboveKiB = growthKiB - entriesKiB;
    const bool met = aboveKiB <= kMemoryAllowanceKiB;
    std::printf("  peak memory  a census in a fresh process raised its peak RSS by %.1f MiB (VmHWM %lld -> %lld KiB;\n"
                "               ru_maxrss %lld -> %lld KiB, which starts at this process's peak, carried over exec)\n",
                growthKiB / 1024.0, static_cast<long long>(m.highWaterBeforeKiB),
                static_cast<long long>(m.highWaterAfterKiB), static_cast<long long>(m.maxRssBeforeKiB),
                static_cast<long long>(m.maxRssAfterKiB));
    // Printing 0.0 when entriesKiB is zero avoids dividing by zero for a census with no pages.
    std::printf("               24 B x %u pages = %.1f MiB: ratio %.2f, %.1f MiB above it (goal <= %lld MiB above) %s\n",
                m.facts.totalPages, entriesKiB / 1024.0,
                entriesKiB > 0 ? static_cast<double>(growthKiB) / static_cast<double>(entriesKiB) : 0.0,
                aboveKiB / 1024.0, static_cast<long long>(kMemoryAllowanceKiB / 1024), met ? "met" : "MISSED");
}

std::string DatabasePath(int argc, char** argv) {
    // benchmark::Initialize has already removed the flags it knows, so argc 2 means exactly one
    // path is left. An explicit path takes precedence over the environment.
    if (argc == 2) return argv[1];
    const char* env = std::getenv("KORVANDEL_CENSUS_DB");
    // The variable is used only when no path argument is left, and an empty value counts as unset.
    if (argc == 1 && env != nullptr && *env != '\0') return env;
    throw std::invalid_argument("usage: korvandel-bench-census [benchmark flags...] [FILE.fdb]  (or KORVANDEL_CENSUS_DB)");
}

}  // namespace

int Run(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Database database;
    try {
        database.path = DatabasePath(argc, argv);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    // The file size is both the count every read must reach and the bytes each iteration is
    // credited with.
    database.bytes = FileBytes(database.path);
    // Must be set before RunSpecifiedBenchmarks, because every benchmark function dereferences it.
    gDatabase = &database;

    // Page cache: caches cannot be dropped reliably from here, so every side reads from a warm one.
    std::vector<char> buffer(kReferenceBuffer);
    const auto start = std::chrono::steady_clock::now();
    // A short warm-up read throws, and main turns that into exit status 1.
    if (ReadWholeFile(database.path, buffer) != database.bytes) throw std::runtime_error("the warm-up read fell short");
    const double warmSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %.1f MiB. Warm-up: read once in %.2f s, so the page cache holds it and every pass below\n"
                "reads from memory: these numbers measure the read path and the census work, not the disk.\n",
                database.path.c_str(), database.bytes / kMiB, warmSeconds);
    // A negative result means the available memory is unknown; the warning appears only when the
    // figure is known and smaller than the file.
    const std::int64_t available = AvailableMemoryBytes();
    if (available >= 0 && available < database.bytes) {
        std::printf("WARNING: only %.0f MiB of memory are available; part of the file will be read from disk.\n",
                    available / kMiB);
    }
    std::printf("\n");
    // Flushed so that this preamble reaches stdout before the benchmark reports.
    std::fflush(stdout);

    // Real time is used because the cat benchmark's work happens in a child process, whose CPU
    // time is not this process's.
    benchmark::RegisterBenchmark("census/read_loop", ReadLoopReference)->UseRealTime()->MinTime(kMinSeconds)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("census/cat", CatReference)->UseRealTime()->MinTime(kMinSeconds)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("census/ours", CensusOurs)->UseRealTime()->MinTime(kMinSeconds)->Unit(benchmark::kMillisecond);

    RatioReporter reporter({{"read(2)", "census/ours", "census/read_loop"}, {"cat", "census/ours", "census/cat", false}},
                           ::isatty(STDOUT_FILENO) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Only the ratios' outcome decides the exit code; the goal lines printed below do not change
    // it.
    const bool ok = reporter.PrintRatios();
    benchmark::Shutdown();
    if (database.facts) PrintFacts(*database.facts);

    std::printf("\nGoals of the census:\n");
    PrintThroughputGoal(reporter);
    // A failed child census check throws here after the benchmarks have already printed, and main
    // then exits with status 1.
    PrintMemoryGoal(MeasurePeakMemory(database.path), database.bytes);
    return ok ? 0 : 1;
}

}  // namespace korvandel::bench

int main(int argc, char** argv) {
    try {
        // The peak-memory child is this same program called with the flag and a path. That case is
        // checked before Run, so the child never initialises the benchmark library.
        if (argc == 3 && std::string(argv[1]) == korvandel::bench::kPeakMemoryChildFlag) {
            return korvandel::bench::RunPeakMemoryChild(argv[2]);
        }
        return korvandel::bench::Run(argc, argv);
    } catch (const std::exception& e) {
        // Exceptions from setup, from the warm-up and from the memory check all end up here with
        // status 1; only a usage error returns 2.
        std::fprintf(stderr, "bench: %s\n", e.what());
        return 1;
    }
}
