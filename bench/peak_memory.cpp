/*
 * Measures the memory a census takes by running it in a child started from this same executable.
 * The child reads ru_maxrss and VmHWM before and after TakeCensusOf and prints them, with the
 * census facts, as key=value words on one line. The parent captures that line, builds a map from
 * it and converts each value it needs into PeakMemory, throwing if any is missing or not a whole
 * number. The before values come from a fresh process that has not yet done the census.
 */
#include "peak_memory.h"

#include <sys/resource.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "child_process.h"

namespace korvandel::bench {

namespace {

std::int64_t MaxRssKiB() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) throw std::runtime_error("getrusage failed");
    return usage.ru_maxrss;  // KiB on Linux
}

std::int64_t HighWaterKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) != 0) continue;
        // Six is the length of "VmHWM:", so the stream starts at the number.
        std::istringstream fields(line.substr(6));
        std::int64_t kib = -1;
        fields >> kib;
        if (fields && kib >= 0) return kib;
        // A VmHWM line without a valid number ends the search so that the function throws.
        break;
    }
    throw std::runtime_error("no VmHWM in /proc/self/status");
}

// The whole text must parse: a missing key, an empty value or "12x" all throw.
std::int64_t Number(const std::map<std::string, std::string>& values, const std::string& key) {
    const auto it = values.find(key);
    std::int64_t value = 0;
    if (it != values.end()) {
        const std::string& text = it->second;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc() && end == text.data() + text.size()) return value;
    }
    throw std::runtime_error("the peak-memory child gave no valid " + key);
}

}  // namespace

// Returns the child's exit status; a nonzero status makes RunCapturingOutput in the parent throw,
// after the message here has gone to stderr.
int RunPeakMemoryChild(const std::string& path) {
    try {
        const std::int64_t rssBefore = MaxRssKiB();
        const std::int64_t hwmBefore = HighWaterKiB();
        const CensusFacts f = TakeCensusOf(path);
        const std::int64_t rssAfter = MaxRssKiB();
        const std::int64_t hwmAfter = HighWaterKiB();
        // Each key printed here must match a key that MeasurePeakMemory reads, or the parent
        // throws.
        std::printf("rss_before=%lld rss_after=%lld hwm_before=%lld hwm_after=%lld page_size=%u total_pages=%u "
                    "entries=%llu counted=%lld data=%lld index=%lld blob=%lld free=%lld bad=%lld unrecognized=%lld\n",
                    static_cast<long long>(rssBefore), static_cast<long long>(rssAfter),
                    static_cast<long long>(hwmBefore), static_cast<long long>(hwmAfter), f.pageSize, f.totalPages,
                    static_cast<unsigned long long>(f.entries), static_cast<long long>(f.countedPages),
                    static_cast<long long>(f.dataPages), static_cast<long long>(f.indexPages),
                    static_cast<long long>(f.blobPages), static_cast<long long>(f.freePages),
                    static_cast<long long>(f.badPages), static_cast<long long>(f.unrecognizedPages));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "peak-memory child: %s\n", e.what());
        return 1;
    }
}

PeakMemory MeasurePeakMemory(const std::string& path) {
    // /proc/self/exe names this executable wherever it was started from.
    std::istringstream words(RunCapturingOutput({"/proc/self/exe", kPeakMemoryChildFlag, path}));
    std::map<std::string, std::string> values;
    std::string word;
    while (words >> word) {
        const auto eq = word.find('=');
        // Words without '=' are ignored; if a key appears twice, the last value wins.
        if (eq != std::string::npos) values[word.substr(0, eq)] = word.substr(eq + 1);
    }
    PeakMemory m;
    m.maxRssBeforeKiB = Number(values, "rss_before");
    m.maxRssAfterKiB = Number(values, "rss_after");
    m.highWaterBeforeKiB = Number(values, "hwm_before");
    m.highWaterAfterKiB = Number(values, "hwm_after");
    // These values are narrowed back to the field types the child printed them from.
    m.facts.pageSize = static_cast<std::uint32_t>(Number(values, "page_size"));
    m.facts.totalPages = static_cast<std::uint32_t>(Number(values, "total_pages"));
    m.facts.entries = static_cast<std::uint64_t>(Number(values, "entries"));
    m.facts.countedPages = Number(values, "counted");
    m.facts.dataPages = Number(values, "data");
    m.facts.indexPages = Number(values, "index");
    m.facts.blobPages = Number(values, "blob");
    m.facts.freePages = Number(values, "free");
    m.facts.badPages = Number(values, "bad");
    m.facts.unrecognizedPages = Number(values, "unrecognized");
    return m;
}

}  // namespace korvandel::bench
