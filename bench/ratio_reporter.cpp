/*
 * Extends the console reporter with a closing table that sets each pass's own benchmark against
 * its reference. ReportRuns lets the console print as usual, then sums, per benchmark name, the
 * bytes_per_second counter and the CPU seconds per iteration with a run count, or records the
 * run's error. PrintRatios and RatioOf divide those sums by the count and join them through
 * pairs_, so they mean something only once the benchmarks have reported.
 */
#include "ratio_reporter.h"

#include <cstdio>

namespace korvandel::bench {

namespace {
constexpr double kMiB = 1024.0 * 1024.0;

std::vector<RatioReporter::Pair> PairsOfPasses(const std::vector<std::string>& passes) {
    std::vector<RatioReporter::Pair> pairs;
    // A pass named "scan" gives the label "scan", measured by "scan/ours" and "scan/reference",
    // with byCpuTime left true.
    for (const std::string& pass : passes) pairs.push_back({pass, pass + "/ours", pass + "/reference"});
    return pairs;
}
}  // namespace

RatioReporter::RatioReporter(const std::vector<std::string>& passes, bool colour)
    : RatioReporter(PairsOfPasses(passes), colour) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // With --benchmark_repetitions the aggregates repeat what the iteration runs already said.
        if (run.run_type != Run::RT_Iteration) continue;
        const std::string& name = run.run_name.function_name;
        if (run.error_occurred) {
            failed_.push_back(name + ": " + run.error_message);
            // A failed run adds nothing to rates_, so its pair prints as not measured; the failure
            // itself is listed at the end of the table.
            continue;
        }
        const auto rate = run.counters.find("bytes_per_second");
        if (rate == run.counters.end()) continue;
        Rate& r = rates_[name];
        r.bytesPerSecond += rate->second.value;
        // GetAdjustedCPUTime is per iteration in the run's time unit; dividing by the unit's
        // multiplier gives seconds, e.g. 2.5 at milliseconds (multiplier 1000) is 0.0025 s.
        // Repetitions under one name add up here and are averaged by count.
        r.cpuSecondsPerIteration += run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ++r.count;
    }
}

bool RatioReporter::PrintRatios() const {
    std::printf("\nours/reference (throughput; 1.00 = as fast as the reference, below 1 = slower).\n"
                "By CPU time too: on a busy machine wall time also counts waiting for a core.\n");
    for (const Pair& pair : pairs_) {
        const auto ours = rates_.find(pair.ours);
        const auto reference = rates_.find(pair.reference);
        if (ours == rates_.end() || reference == rates_.end()) {
            std::printf("  %-10s  not measured (filtered out or failed)\n", pair.label.c_str());
            continue;
        }
        const double o = ours->second.bytesPerSecond / ours->second.count;
        const double r = reference->second.bytesPerSecond / reference->second.count;
        const double oCpu = ours->second.cpuSecondsPerIteration / ours->second.count;
        const double rCpu = reference->second.cpuSecondsPerIteration / reference->second.count;
        std::printf("  %-10s  ours %9.1f MiB/s   reference %9.1f MiB/s   ratio %.4f", pair.label.c_str(), o / kMiB,
                    r / kMiB, r > 0 ? o / r : 0.0);
        if (pair.byCpuTime) {
            // CPU time is per iteration, so the ratio is inverted to read like throughput: ours
            // 0.002 s against reference 0.003 s gives 1.5, faster than the reference.
            std::printf("   by CPU time %.4f\n", oCpu > 0 ? rCpu / oCpu : 0.0);
        } else {
            std::printf("   (reference in a child process: no CPU-time ratio)\n");
        }
    }
    for (const std::string& f : failed_) std::printf("  FAILED %s\n", f.c_str());
    // Any failure counts, including one whose benchmark belongs to no pair.
    return failed_.empty();
}

std::optional<RatioReporter::Ratio> RatioReporter::RatioOf(const std::string& label) const {
    for (const Pair& pair : pairs_) {
        if (pair.label != label) continue;
        const auto ours = rates_.find(pair.ours);
        const auto reference = rates_.find(pair.reference);
        if (ours == rates_.end() || reference == rates_.end()) return std::nullopt;
        Ratio ratio;
        ratio.oursBytesPerSecond = ours->second.bytesPerSecond / ours->second.count;
        ratio.referenceBytesPerSecond = reference->second.bytesPerSecond / reference->second.count;
        if (ratio.referenceBytesPerSecond <= 0) return std::nullopt;
        ratio.byThroughput = ratio.oursBytesPerSecond / ratio.referenceBytesPerSecond;
        return ratio;
    }
    return std::nullopt;
}

}  // namespace korvandel::bench
