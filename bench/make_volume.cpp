// korvandel-bench-make-volume PATH [MIB]: writes the bench's synthetic volume where scripts/bench.sh
// can time whole programs on it. MIB defaults to KORVANDEL_BENCH_MB, as in the page-read bench.
#include <charconv>
#include <cstdio>
#include <exception>
#include <string_view>

#include "synthetic_volume.h"

int main(int argc, char** argv) {
    using namespace korvandel::bench;
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s PATH [MIB]\n", argv[0]);
        return 2;
    }
    try {
        std::uint32_t megabytes = VolumeMegabytesFromEnvironment();
        if (argc == 3) {
            const std::string_view text(argv[2]);
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), megabytes);
            if (ec != std::errc() || end != text.data() + text.size() || megabytes == 0 ||
                megabytes > kMaxVolumeMegabytes) {
                std::fprintf(stderr, "MIB must be a whole number in 1..%u\n", kMaxVolumeMegabytes);
                return 2;
            }
        }
        const std::uint32_t pages = WriteSyntheticVolume(argv[1], megabytes);
        std::printf("%u MiB, %u pages of %u bytes\n", megabytes, pages, kBenchPageSize);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
