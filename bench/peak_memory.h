#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "census_run.h"

namespace korvandel::bench {

// The flag that turns the bench executable into the child that measures one census.
inline constexpr const char* kPeakMemoryChildFlag = "--census-peak-memory-child";

// The peak resident memory of a process that did nothing but one census, before and after it. Taken
// in a fresh child: in the bench process itself the peak already holds whatever the benchmarks and
// the library allocated before.
//
// The growth is judged by VmHWM (/proc/self/status), the peak of the child's own address space.
// getrusage's ru_maxrss is reported beside it but cannot judge: Linux carries the larger of the old
// and the new peak over execve, and posix_spawn execs from the parent's address space, so the child's
// ru_maxrss starts at the bench process's own peak.
struct PeakMemory {
    std::int64_t maxRssBeforeKiB = 0;
    std::int64_t maxRssAfterKiB = 0;
    std::int64_t highWaterBeforeKiB = 0;
    std::int64_t highWaterAfterKiB = 0;
    CensusFacts facts;

    std::int64_t GrowthKiB() const { return highWaterAfterKiB - highWaterBeforeKiB; }
};

// The child's side: takes the census of path and prints what it measured on stdout; returns the exit
// status.
int RunPeakMemoryChild(const std::string& path);

// Starts this very executable as the child and reads its answer; throws std::runtime_error.
PeakMemory MeasurePeakMemory(const std::string& path);

}  // namespace korvandel::bench
