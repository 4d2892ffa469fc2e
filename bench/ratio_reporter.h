#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace korvandel::bench {

// The console output as usual, plus a closing table of ours/reference per pass. A speed number alone
// says little on a shared machine; the reference run a moment earlier on the same bytes is what makes
// it mean something.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Each pass is measured as "<pass>/ours" and "<pass>/reference".
    // Colours only on a terminal: the console reporter's own default would colour a log file too.
    RatioReporter(std::vector<std::string> passes, bool colour)
        : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular), passes_(std::move(passes)) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    // Prints one line per pass that has both sides; returns false when any run failed.
    bool PrintRatios() const;

private:
    struct Rate {
        double bytesPerSecond = 0;
        double cpuSecondsPerIteration = 0;
        int count = 0;
    };
    std::vector<std::string> passes_;
    std::map<std::string, Rate> rates_;
    std::vector<std::string> failed_;
};

}  // namespace korvandel::bench
