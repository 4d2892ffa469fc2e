#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ratio_reporter.h"

namespace korvandel::bench {

// The counters a record pass sets beside its bytes of data pages.
inline constexpr const char* kRecordsCounter = "records";
inline constexpr const char* kImageBytesCounter = "image_bytes";

// The ratio table, plus each pass's rates by name, so that the closing summary can put records per
// second and data-image bytes beside the page throughput.
class RecordsReporter final : public RatioReporter {
public:
    struct Rates {
        double bytesPerSecond = 0;
        double recordsPerSecond = 0;
        double imageBytesPerSecond = 0;
    };

    using RatioReporter::RatioReporter;
    void ReportRuns(const std::vector<Run>& runs) override;
    // Means over the runs of the pass; nothing when it was filtered out or failed.
    std::optional<Rates> RatesOf(const std::string& name) const;

private:
    struct Sum {
        Rates total;
        int count = 0;
    };
    std::map<std::string, Sum> sums_;
};

}  // namespace korvandel::bench
