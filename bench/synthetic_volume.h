#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace korvandel::bench {

constexpr std::uint32_t kBenchPageSize = 8192;
constexpr std::uint32_t kDefaultVolumeMegabytes = 512;
// Far above any size a bench run wants; it only keeps a typo from filling the disk.
constexpr std::uint32_t kMaxVolumeMegabytes = 64 * 1024;

// Writes a volume of `megabytes` MiB whose header page opens as Firebird 3 (ODS 12.0, 8 KiB pages);
// every other page is pseudo-random bytes, so that no layer on the way can make a page cheap by
// compressing or sharing it. The file is flushed to disk before returning so that write-back does not
// run during the measurement. Returns the page count; throws std::runtime_error.
std::uint32_t WriteSyntheticVolume(const std::string& path, std::uint32_t megabytes);

// KORVANDEL_BENCH_MB, or the default when unset; throws std::runtime_error unless it is a whole number
// in 1..kMaxVolumeMegabytes.
std::uint32_t VolumeMegabytesFromEnvironment();

// A fresh folder under the system temp folder, removed with its contents on destruction.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace korvandel::bench
