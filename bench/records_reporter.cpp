/*
 * Adds per-name means of three counters to the ratio reporter: ReportRuns first feeds the base
 * class so the ratio table still fills, then sums the counters of each successful iteration run,
 * and RatesOf divides those sums by the run count.
 */
#include "records_reporter.h"

namespace korvandel::bench {

namespace {
double CounterOf(const benchmark::BenchmarkReporter::Run& run, const char* name) {
    const auto it = run.counters.find(name);
    // A counter the run did not set counts as zero, so a pass without records still gets an entry.
    return it == run.counters.end() ? 0.0 : it->second.value;
}
}  // namespace

void RecordsReporter::ReportRuns(const std::vector<Run>& runs) {
    RatioReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
        Sum& s = sums_[run.run_name.function_name];
        s.total.bytesPerSecond += CounterOf(run, "bytes_per_second");
        s.total.recordsPerSecond += CounterOf(run, kRecordsCounter);
        s.total.imageBytesPerSecond += CounterOf(run, kImageBytesCounter);
        ++s.count;
    }
}

std::optional<RecordsReporter::Rates> RecordsReporter::RatesOf(const std::string& name) const {
    const auto it = sums_.find(name);
    if (it == sums_.end() || it->second.count == 0) return std::nullopt;
    const double n = it->second.count;
    return Rates{it->second.total.bytesPerSecond / n, it->second.total.recordsPerSecond / n,
                 it->second.total.imageBytesPerSecond / n};
}

}  // namespace korvandel::bench
