#include "ratio_reporter.h"

#include <cstdio>

namespace korvandel::bench {

namespace {
constexpr double kMiB = 1024.0 * 1024.0;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // With --benchmark_repetitions the aggregates repeat what the iteration runs already said.
        if (run.run_type != Run::RT_Iteration) continue;
        const std::string& name = run.run_name.function_name;
        if (run.error_occurred) {
            failed_.push_back(name + ": " + run.error_message);
            continue;
        }
        const auto rate = run.counters.find("bytes_per_second");
        if (rate == run.counters.end()) continue;
        Rate& r = rates_[name];
        r.bytesPerSecond += rate->second.value;
        r.cpuSecondsPerIteration += run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ++r.count;
    }
}

bool RatioReporter::PrintRatios() const {
    std::printf("\nours/reference (throughput; 1.00 = as fast as the reference, below 1 = slower).\n"
                "By CPU time too: on a busy machine wall time also counts waiting for a core.\n");
    for (const std::string& pass : passes_) {
        const auto ours = rates_.find(pass + "/ours");
        const auto reference = rates_.find(pass + "/reference");
        if (ours == rates_.end() || reference == rates_.end()) {
            std::printf("  %-10s  not measured (filtered out or failed)\n", pass.c_str());
            continue;
        }
        const double o = ours->second.bytesPerSecond / ours->second.count;
        const double r = reference->second.bytesPerSecond / reference->second.count;
        const double oCpu = ours->second.cpuSecondsPerIteration / ours->second.count;
        const double rCpu = reference->second.cpuSecondsPerIteration / reference->second.count;
        std::printf("  %-10s  ours %9.1f MiB/s   reference %9.1f MiB/s   ratio %.4f   by CPU time %.4f\n",
                    pass.c_str(), o / kMiB, r / kMiB, r > 0 ? o / r : 0.0, oCpu > 0 ? rCpu / oCpu : 0.0);
    }
    for (const std::string& f : failed_) std::printf("  FAILED %s\n", f.c_str());
    return failed_.empty();
}

}  // namespace korvandel::bench
