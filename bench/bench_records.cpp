// Decoding every record of the largest relation of an engine-made database, beside the census of the
// same file in the same run: the census is the pass every session starts with, so it is the yardstick
// a user feels when a relation is read after it.
//
//   korvandel-bench-records [benchmark flags...] [FILE.fdb]     (or FILE.fdb in KORVANDEL_CENSUS_DB)
//
// KORVANDEL_RECORDS_TABLE names the table the largest relation holds (default ORDERS, the orders of
// bench/census_db/schema.sql); the engine's row count of it is what the decoded rows must equal.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "census_run.h"
#include "core_context.h"
#include "engine_rows.h"
#include "field_walk.h"
#include "host_facts.h"
#include "metadata/relation_reader.h"
#include "records_reporter.h"
#include "relation_walk.h"
#include "storage/lowest_db_structure.h"
#include "storage/volume_list.h"

namespace korvandel::bench {

namespace {

// Divisor that turns byte counts and rates into MiB in the printouts.
constexpr double kMiB = 1024.0 * 1024.0;
// The walk's MiB/s of data pages divided by the census's MiB/s of the file must reach this value.
// For example, a walk at 520 against a census at 1000 gives 0.52, which meets the goal.
constexpr double kRatioGoal = 0.5;
// Less than this and the walk is over before the machine's noise averages out.
constexpr std::uint64_t kLeastPageBytes = 200ull * 1024 * 1024;
// A walk takes about two seconds; the default half second would time it once, and once says little
// on a machine that is building something else.
constexpr double kMinSeconds = 3.0;
// A whole-relation read may take at most this share of the memory available: others build here too.
constexpr double kMemoryShare = 0.5;

// Everything Run prepares once, before any timing, is reached by the benchmark functions through
// gSession. The opened image and the field walker are reused by every iteration, so opening is
// never timed.
struct Session {
    std::string path;
    std::int64_t bytes = 0;
    std::string table;
    // Filled by AskEngineAbout before the file is opened here. Its relation id and row count are
    // what the decoded relation must match.
    EngineTableFacts engine;
    CoreContext core;
    // Owns the volumes opened in OpenImage; Walk and WholeRelation both read through it.
    std::unique_ptr<TLowestDBStructure> image;
    // Result of the one untimed walk in Run. Every timed walk must do the same work, and its page
    // bytes, records and image bytes feed the rates.
    WalkFacts verified;
    // -1 means not measured. It is set at most once, and only when ResidentBytes gave a reading
    // before the read.
    std::int64_t wholeRelationGrowth = -1;  // resident bytes the first whole-relation read added
    // Built once in Run over the largest relation, and reused by every DecodeFields iteration.
    std::unique_ptr<FieldWalker> fieldWalker;
    // Facts of the field walk verified in Run; each timed field walk must equal them.
    FieldWalkFacts fieldFacts;
};
Session* gSession = nullptr;

// Times the census of the whole file. Bytes processed are the file's bytes, while the other
// benchmarks count the relation's data pages; PrintSummary sets the two rates side by side.
void Census(benchmark::State& state) {
    for (auto _ : state) {
        try {
            const std::string wrong = CheckCensusFacts(TakeCensusOf(gSession->path), gSession->bytes);
            if (!wrong.empty()) {
                std::fprintf(stderr, "%s\n", wrong.c_str());
                state.SkipWithError("the census is wrong");
                break;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            state.SkipWithError("the census threw");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(gSession->bytes));
}

// kIsRate divides the total by the measured time, so iterations times records gives records per
// second. For example, 3 iterations of 500,000 records in 3 s give 500,000/s. kIs1024 reports the
// image bytes in binary units.
void SetRecordCounters(benchmark::State& state, std::uint64_t records, std::uint64_t imageBytes) {
    const auto n = static_cast<double>(state.iterations());
    state.counters[kRecordsCounter] = benchmark::Counter(n * static_cast<double>(records), benchmark::Counter::kIsRate);
    state.counters[kImageBytesCounter] = benchmark::Counter(n * static_cast<double>(imageBytes),
                                                            benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}

void Walk(benchmark::State& state) {
    const WalkFacts& want = gSession->verified;
    for (auto _ : state) {
        // Each iteration walks the same shared image and the same relation id as the verified
        // walk.
        const WalkFacts got = WalkRelation(*gSession->image, want.relationId);
        if (!got.SameWorkAs(want)) {
            state.SkipWithError("a walk read other records than the verified one");
            break;
        }
    }
    // Throughput is measured in the relation's data page bytes, not the file's, so the goal ratio
    // compares decoding of those pages with the census's pass over the file.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(want.pageBytes));
    // Walk counts every record and its image bytes; DecodeFields and WholeRelation count only rows
    // and row image bytes.
    SetRecordCounters(state, want.records, want.imageBytes);
}

// The rows decoded field by field with their formats, as a preview or an export reads them.
void DecodeFields(benchmark::State& state) {
    const WalkFacts& want = gSession->verified;
    for (auto _ : state) {
        const FieldWalkFacts got = gSession->fieldWalker->Walk();
        // Compared with == against the facts of the untimed field walk, so a pass that decodes
        // other values stops the benchmark.
        if (!(got == gSession->fieldFacts)) {
            state.SkipWithError("a field walk decoded other values than the verified one");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(want.pageBytes));
    SetRecordCounters(state, want.rows, want.rowImageBytes);
}

// Freeing half a million records is not decoding; it is left out of the time.
void WholeRelation(benchmark::State& state) {
    const WalkFacts& want = gSession->verified;
    TLowestDBStructure& image = *gSession->image;
    for (auto _ : state) {
        // Taken inside the timed region, just before the read, so the growth reading covers only
        // this ReadRelation.
        const std::int64_t before = ResidentBytes();
        // A fresh constructor each iteration, built from the image's ODS and log.
        TAbstractRecordConstructor constructor(image.Ods(), &image.Log());
        RecordList list = TRelationRecordExtracter(image).ReadRelation(want.relationId, constructor, kReadNormal);
        // Timing pauses after ReadRelation returns, so the growth reading, the checks and freeing
        // the list stay out of the time.
        state.PauseTiming();
        // Measured once, on the first iteration that had a reading before the read; later
        // iterations may reuse freed memory and would show less.
        if (gSession->wholeRelationGrowth < 0 && before >= 0) gSession->wholeRelationGrowth = ResidentBytes() - before;
        std::uint64_t imageBytes = 0;
        for (const auto& record : list) imageBytes += static_cast<std::uint64_t>(record->DataSize());
        // The list must hold as many records as the verified row count, with the same total of
        // data sizes.
        const bool same = list.size() == want.rows && imageBytes == want.rowImageBytes;
        // Assigning an empty list frees every record while timing is still paused.
        list = RecordList();
        state.ResumeTiming();
        // The check runs after ResumeTiming, so the pause and resume calls stay paired even when
        // the loop breaks.
        if (!same) {
            state.SkipWithError("ReadRelation returned other rows than the walk");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(want.pageBytes));
    SetRecordCounters(state, want.rows, want.rowImageBytes);
}

// The bytes a list of every row would hold: each record's object, its header, its two byte blocks
// and its pointer, with an allocator's header per block.
std::uint64_t WholeRelationBytes(const WalkFacts& f) {
    // Allocator overhead assumed per block; four blocks per record, matching the function comment.
    constexpr std::uint64_t kBlockHeader = 16;
    const std::uint64_t perRecord =
        sizeof(TCustomRecord) + sizeof(TRecordHeader) + sizeof(std::unique_ptr<TCustomRecord>) + 4 * kBlockHeader;
    // Rows times the fixed cost per record, plus the raw and image bytes of all rows. If perRecord
    // came to 200 bytes, 500,000 rows would add 100,000,000 bytes to the two byte totals.
    return f.rows * perRecord + f.rowRawBytes + f.rowImageBytes;
}

// Nothing when the whole relation may be read into memory; otherwise why not.
std::optional<std::string> WhyNotWholeRelation(const WalkFacts& f) {
    const std::int64_t available = AvailableMemoryBytes();
    // An unknown amount of available memory also skips ReadRelation, since the estimate cannot be
    // checked against it.
    if (available < 0) return std::string("/proc/meminfo does not say how much memory is available");
    const double need = static_cast<double>(WholeRelationBytes(f));
    // For example, an estimate of 3000 MiB against 5000 MiB available exceeds the 2500 MiB share,
    // so ReadRelation is skipped.
    if (need > kMemoryShare * static_cast<double>(available)) {
        // The reason is formatted into a 200-byte buffer; snprintf cuts off anything longer.
        char why[200];
        std::snprintf(why, sizeof why, "its records would take about %.0f MiB, more than %.0f%% of the %.0f MiB available",
                      need / kMiB, kMemoryShare * 100, static_cast<double>(available) / kMiB);
        return std::string(why);
    }
    return std::nullopt;
}

// Prints facts that the checks in Run have already passed; the numbers come from the verified walk
// and the engine's answer.
void PrintVerifiedWalk(const Session& s) {
    const WalkFacts& f = s.verified;
    std::printf("Relation %d (%s) is the largest user relation: %llu data pages = %.1f MiB of the %.1f MiB file\n"
                "(at least %.0f MiB wanted).\n",
                f.relationId, s.table.c_str(), static_cast<unsigned long long>(f.pages), f.pageBytes / kMiB,
                s.bytes / kMiB, kLeastPageBytes / kMiB);
    std::printf("Verified by one untimed walk: every data page gave a record; %llu records, %llu of them rows,\n"
                "as many as the engine's COUNT(*) of %s (%lld); row data images %d..%d bytes, each as long as\n"
                "the first of its format; the largest data image of any record %d bytes (at most 65536);\n"
                "nothing logged as damage.\n\n",
                static_cast<unsigned long long>(f.records), static_cast<unsigned long long>(f.rows), s.table.c_str(),
                static_cast<long long>(s.engine.rows), f.smallestRowImage, f.largestRowImage, f.largestImage);
}

// Rates come from the reporter after the run. When the census was not measured, the ratio columns
// and the goal are left out.
void PrintSummary(const Session& s, const RecordsReporter& reporter, const std::optional<std::string>& whyNot) {
    std::printf("\nRecord decoding of relation %d (%s), %.1f MiB of data pages, page cache warm:\n",
                s.verified.relationId, s.table.c_str(), s.verified.pageBytes / kMiB);
    const auto census = reporter.RatesOf("records/census");
    if (census) std::printf("  census of the file     %9.1f MiB/s of the file\n", census->bytesPerSecond / kMiB);
    const auto line = [&](const char* label, const char* name) {
        const auto r = reporter.RatesOf(name);
        if (!r) {
            std::printf("  %-22s not measured (filtered out or failed)\n", label);
            return;
        }
        std::printf("  %-22s %9.1f MiB/s of data pages  %10.0f records/s  %9.1f MiB/s of data images", label,
                    r->bytesPerSecond / kMiB, r->recordsPerSecond, r->imageBytesPerSecond / kMiB);
        // Guarded so that a zero census rate never becomes the divisor.
        if (census && census->bytesPerSecond > 0) std::printf("  %.3f x census", r->bytesPerSecond / census->bytesPerSecond);
        std::printf("\n");
    };
    line("ReadRecord walk", "records/walk");
    line("fields decoded", "records/decode_fields");
    // When whyNot is set, records/read_relation was never registered, so the reason is printed in
    // its place.
    if (whyNot) {
        std::printf("  %-22s skipped: %s\n", "ReadRelation", whyNot->c_str());
    } else {
        line("ReadRelation", "records/read_relation");
        // The growth line appears only when a reading was taken.
        if (s.wholeRelationGrowth >= 0) {
            std::printf("  %-22s holding every row raised the resident size by %.0f MiB (estimated %.0f MiB)\n", "",
                        s.wholeRelationGrowth / kMiB, WholeRelationBytes(s.verified) / kMiB);
        }
    }
    const auto walk = reporter.RatesOf("records/walk");
    // Only the ReadRecord walk decides the goal; the field and ReadRelation rates are printed for
    // comparison only.
    if (census && walk && census->bytesPerSecond > 0) {
        const double ratio = walk->bytesPerSecond / census->bytesPerSecond;
        std::printf("Goal: decoding MiB/s (of data pages) / census MiB/s = %.3f (goal >= %.2f) %s\n", ratio, kRatioGoal,
                    ratio >= kRatioGoal ? "met" : "MISSED");
    } else {
        std::printf("Goal: decoding / census not measured\n");
    }
}

std::string DatabasePath(int argc, char** argv) {
    // Same argument rules as the census benchmark: one path left after the flags, otherwise the
    // variable only when no argument is left.
    if (argc == 2) return argv[1];
    const char* env = std::getenv("KORVANDEL_CENSUS_DB");
    if (argc == 1 && env != nullptr && *env != '\0') return env;
    throw std::invalid_argument(
        "usage: korvandel-bench-records [benchmark flags...] [FILE.fdb]  (or KORVANDEL_CENSUS_DB)");
}

void OpenImage(Session& s) {
    // The single path is opened read-only; an empty volume list is the only failure checked here.
    OpenedVolumes opened = OpenVolumesInTurn(s.core.context, {s.path}, false, 0, VolumeAccess::ReadOnly);
    if (opened.volumes.empty()) throw std::runtime_error("cannot open " + s.path);
    // The opened volumes are moved into the image, which owns them from then on.
    s.image = std::make_unique<TLowestDBStructure>(s.core.context, std::move(opened.volumes));
}

}  // namespace

// The order of steps matters. The engine is asked first, then the file is warmed, opened and
// verified by untimed walks, and only then are the benchmarks registered and run.
int Run(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Session s;
    try {
        s.path = DatabasePath(argc, argv);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    const char* table = std::getenv("KORVANDEL_RECORDS_TABLE");
    // An unset or empty variable falls back to ORDERS.
    s.table = table != nullptr && *table != '\0' ? table : "ORDERS";
    s.bytes = FileBytes(s.path);
    gSession = &s;

    // First, while nothing here holds the file: the engine will not attach to it afterwards.
    s.engine = AskEngineAbout(s.path, s.table);

    const auto start = std::chrono::steady_clock::now();
    // WarmPageCache returns the bytes it read; anything short of the file size throws.
    if (WarmPageCache(s.path) != s.bytes) throw std::runtime_error("the warm-up read fell short");
    std::printf("%s: %.1f MiB. Warm-up: read once in %.2f s, so the page cache holds it and every pass below\n"
                "reads from memory: these numbers measure decoding, not the disk.\n",
                s.path.c_str(), s.bytes / kMiB,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // A negative figure means unknown, and no warning is printed in that case.
    if (const std::int64_t available = AvailableMemoryBytes(); available >= 0 && available < s.bytes) {
        std::printf("WARNING: only %.0f MiB of memory are available; part of the file will be read from disk.\n",
                    available / kMiB);
    }

    // Opened only after AskEngineAbout, as the comment above the engine call requires.
    OpenImage(s);
    const TRelDataPages* largest = LargestUserRelation(*s.image);
    if (largest == nullptr) throw std::runtime_error("the census found no data page of a user relation");
    // The ids must match; otherwise the engine's row count would belong to another relation than
    // the one being decoded.
    if (largest->relationId != s.engine.relationId) {
        throw std::runtime_error("the largest user relation is " + std::to_string(largest->relationId) +
                                 ", but the engine gives " + s.table + " the id " + std::to_string(s.engine.relationId));
    }
    s.verified = WalkRelation(*s.image, largest->relationId);
    // CheckWalk returns an empty string when the walk agrees with the engine's row count; any
    // message aborts the run before timing.
    if (const std::string wrong = CheckWalk(s.verified, s.engine.rows); !wrong.empty()) {
        throw std::runtime_error("relation " + std::to_string(largest->relationId) + " decoded wrong: " + wrong);
    }
    // For example, a relation with 150 MiB of data pages throws here; the message shows the size
    // in whole MiB.
    if (s.verified.pageBytes < kLeastPageBytes) {
        throw std::runtime_error("relation " + std::to_string(largest->relationId) + " has only " +
                                 std::to_string(s.verified.pageBytes / (1024 * 1024)) + " MiB of data pages");
    }
    PrintVerifiedWalk(s);
    s.fieldWalker = std::make_unique<FieldWalker>(*s.image, largest->relationId);
    s.fieldFacts = s.fieldWalker->Walk();
    // The field walk must decode as many rows as the record walk, with no failed fields and no row
    // lacking a format.
    if (s.fieldFacts.rows != s.verified.rows || s.fieldFacts.failedFields != 0 || s.fieldFacts.undecoded != 0) {
        throw std::runtime_error("the field walk decoded " + std::to_string(s.fieldFacts.rows) + " rows (" +
                                 std::to_string(s.fieldFacts.failedFields) + " failed fields, " +
                                 std::to_string(s.fieldFacts.undecoded) + " rows without a format)");
    }
    std::printf("Field walk verified: %llu rows, %llu fields (%llu NULL), none failed.\n\n",
                static_cast<unsigned long long>(s.fieldFacts.rows), static_cast<unsigned long long>(s.fieldFacts.fields),
                static_cast<unsigned long long>(s.fieldFacts.nullFields));

    // Decided before registration, so a relation too large for memory is never read whole.
    const std::optional<std::string> whyNot = WhyNotWholeRelation(s.verified);
    std::printf("ReadRelation: %s.\n\n", whyNot ? ("skipped, " + *whyNot).c_str()
                                                : "timed too, its records fit in the memory available");
    std::fflush(stdout);

    // A lambda without captures; every benchmark gets real time, a three-second minimum and
    // millisecond units.
    const auto add = [](const char* name, void (*fn)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, fn)->UseRealTime()->MinTime(kMinSeconds)->Unit(benchmark::kMillisecond);
    };
    add("records/census", Census);
    add("records/walk", Walk);
    add("records/decode_fields", DecodeFields);
    if (!whyNot) add("records/read_relation", WholeRelation);

    // Each pair names its benchmark and the census as the reference. The relation pair still names
    // records/read_relation even when that benchmark was not registered.
    RecordsReporter reporter({{"walk", "records/walk", "records/census"},
                              {"fields", "records/decode_fields", "records/census"},
                              {"relation", "records/read_relation", "records/census"}},
                             ::isatty(STDOUT_FILENO) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Only the reporter's outcome sets the exit code; the goal printed by PrintSummary does not
    // change it.
    const bool ok = reporter.PrintRatios();
    benchmark::Shutdown();
    // Runs after Shutdown, reading the rates the reporter kept.
    PrintSummary(s, reporter, whyNot);
    return ok ? 0 : 1;
}

}  // namespace korvandel::bench

int main(int argc, char** argv) {
    try {
        // Every throw from Run's setup and verification ends here with status 1; a usage error
        // returns 2 before this point.
        return korvandel::bench::Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench: %s\n", e.what());
        return 1;
    }
}
