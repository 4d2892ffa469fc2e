#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace korvandel::bench {

// Facts about the machine a run depends on, read the same way by every bench that needs them.

std::int64_t FileBytes(const std::string& path);  // throws std::runtime_error

// What `cat FILE > /dev/null` does, without the process: read(2) into buffer until the end. Returns the
// bytes read.
std::int64_t ReadWholeFile(const std::string& path, std::vector<char>& buffer);

// Reads the whole file once through read(2) and returns the bytes read, so that the page cache holds
// it: caches cannot be dropped reliably here, so every pass that follows must read from memory.
std::int64_t WarmPageCache(const std::string& path);

// MemAvailable from /proc/meminfo; -1 when it does not say.
std::int64_t AvailableMemoryBytes();

// VmRSS from /proc/self/status; -1 when it does not say.
std::int64_t ResidentBytes();

}  // namespace korvandel::bench
