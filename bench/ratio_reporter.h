#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvandel::bench {

// The console output as usual, plus a closing table of ours/reference per pass. A speed number alone
// says little on a shared machine; the reference run a moment earlier on the same bytes is what makes
// it mean something.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // One line of the closing table: two benchmarks by name.
    struct Pair {
        std::string label;
        std::string ours;
        std::string reference;
        // A reference that runs in a child process spends its CPU time where the benchmark's clock
        // does not see it; its CPU-time ratio would be nonsense.
        bool byCpuTime = true;
    };
    struct Ratio {
        double oursBytesPerSecond = 0;
        double referenceBytesPerSecond = 0;
        double byThroughput = 0;
    };

    // Each pass is measured as "<pass>/ours" and "<pass>/reference".
    // Colours only on a terminal: the console reporter's own default would colour a log file too.
    RatioReporter(const std::vector<std::string>& passes, bool colour);
    RatioReporter(std::vector<Pair> pairs, bool colour)
        : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular), pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    // Prints one line per pair that has both sides; returns false when any run failed.
    bool PrintRatios() const;
    // Nothing when either side was filtered out or failed.
    std::optional<Ratio> RatioOf(const std::string& label) const;

private:
    struct Rate {
        double bytesPerSecond = 0;
        double cpuSecondsPerIteration = 0;
        int count = 0;
    };
    std::vector<Pair> pairs_;
    std::map<std::string, Rate> rates_;
    std::vector<std::string> failed_;
};

}  // namespace korvandel::bench
