// Replays inputs through a fuzz target in an ordinary build, so CTest reruns every past crash input
// and a generated set of volumes without libFuzzer and without committed binaries.
//
//   fuzz_volume_open_replay [FILE|DIR]...          the given inputs, then the generated set
//   fuzz_volume_open_replay --write-corpus DIR     writes the generated set as files (a seed corpus)
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Input {
    std::string name;
    Bytes bytes;
};

// Named from a signal handler, so a fixed buffer rather than a std::string.
char currentInput[512] = "";

// Only write(2) here: this runs inside a signal handler or a sanitizer's dying process.
void ReportCurrent() {
    const char prefix[] = "fuzz replay: failed on input ";
    (void)!::write(2, prefix, sizeof prefix - 1);
    (void)!::write(2, currentInput, std::strlen(currentInput));
    (void)!::write(2, "\n", 1);
}

void OnFatalSignal(int signal) {
    ReportCurrent();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A sanitizer report ends the process by its own exit; an abort or a plain crash ends it by a signal.
void InstallCrashReport() {
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(ReportCurrent);
    for (const int s : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE}) {
        struct sigaction old {};
        sigaction(s, nullptr, &old);
        if (old.sa_handler == SIG_DFL) std::signal(s, OnFatalSignal);  // leave a sanitizer's handler alone
    }
}

void PutU16(Bytes& b, std::size_t offset, std::uint16_t v) {
    if (offset + 2 > b.size()) return;
    b[offset] = static_cast<std::uint8_t>(v);
    b[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The minor word's place: InterBase from ODS 16 keeps it after the major word, Firebird 3 and later
// after the wider fixed header, everything older at 62.
std::size_t MinorOffset(std::uint16_t major) {
    if (major >= 0x0010 && major < 0x8000) return 20;
    return major >= 0x800C ? 64 : 62;
}

// A header page with only what an open reads filled in; bytes 0..3 are the target's answer bytes.
Bytes MakeVolume(std::uint16_t pageSize, std::uint16_t major, std::uint16_t minor, std::size_t size,
                 std::array<std::uint8_t, 4> answers) {
    Bytes b(size, 0);
    std::copy_n(answers.begin(), std::min(size, answers.size()), b.begin());
    PutU16(b, 16, pageSize);
    PutU16(b, 18, major);
    PutU16(b, MinorOffset(major), minor);
    // Mark the later pages so a read of the wrong page cannot pass for the right one.
    for (std::size_t page = 1; pageSize != 0 && page * pageSize < size; ++page) b[page * pageSize] = static_cast<std::uint8_t>(page);
    return b;
}

constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 20> kVersions = {{
    {0x0008, 0}, {0x0008, 2}, {0x000A, 0}, {0x000A, 1}, {0x000B, 1}, {0x000D, 1}, {0x000F, 0},
    {0x0010, 0}, {0x0011, 0}, {0x0012, 0}, {0x800B, 0}, {0x800B, 2}, {0x800C, 0}, {0x800D, 0},
    {0x800D, 1}, {0x800E, 0}, {0x7FFF, 3}, {0x0009, 1}, {0x0000, 0}, {0xFFFF, 0xFFFF},
}};
constexpr std::array<std::uint16_t, 6> kPageSizes = {1024, 2048, 4096, 8192, 16384, 32768};
constexpr int kMutations = 3000;
constexpr std::array<std::size_t, 12> kTruncations = {0, 1, 2, 15, 16, 17, 18, 19, 20, 64, 80, 100};

std::vector<Input> GeneratedInputs() {
    std::mt19937 rng(20260101);  // fixed: the set must be the same on every run and every machine
    const auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const auto answers = [&] {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                                           static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    };
    std::vector<Input> inputs;
    std::vector<Bytes> wellFormed;
    for (const auto& [major, minor] : kVersions) {
        for (const std::uint16_t pageSize : kPageSizes) {
            for (std::uint8_t flags = 0; flags < 4; ++flags) {  // ask and later-volume, all four ways
                auto a = answers();
                a[0] = flags;
                const std::size_t pages = 1 + pick(3);
                Bytes b = MakeVolume(pageSize, major, minor, pages * pageSize, a);
                inputs.push_back({"well-formed", b});
                wellFormed.push_back(std::move(b));
            }
        }
    }
    for (int i = 0; i < kMutations; ++i) {
        Bytes b = wellFormed[pick(wellFormed.size())];
        const std::uint16_t pageSize = static_cast<std::uint16_t>(b[16] | (b[17] << 8));
        switch (pick(6)) {
        case 0:  // bit flips, mostly in the header where the open looks
            for (std::size_t n = 1 + pick(8); n > 0; --n) {
                const std::size_t at = pick(4) != 0 ? pick(std::min<std::size_t>(b.size(), 140)) : pick(b.size());
                b[at] ^= static_cast<std::uint8_t>(1u << pick(8));
            }
            break;
        case 1:
            b.resize(std::min(b.size(), kTruncations[pick(kTruncations.size())]));
            break;
        case 2:
            PutU16(b, 16, pick(2) != 0 ? 0 : 0xFFFF);
            break;
        case 3: {  // just below, at and just above a whole number of pages
            const std::size_t pages = pick(3);
            const std::size_t size = pages * pageSize + pick(3);
            b.resize(size == 0 ? 0 : size - 1);
            break;
        }
        case 4:
            PutU16(b, 16, static_cast<std::uint16_t>(rng()));
            PutU16(b, 18, static_cast<std::uint16_t>(rng()));
            break;
        default:
            PutU16(b, 18, kVersions[pick(kVersions.size())].first);
            break;
        }
        const auto a = answers();
        std::copy_n(a.begin(), std::min(b.size(), a.size()), b.begin());
        inputs.push_back({"mutated", std::move(b)});
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) inputs[i].name = "generated #" + std::to_string(i) + " (" + inputs[i].name + ")";
    return inputs;
}

bool ReadFile(const fs::path& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool CollectFiles(const std::string& arg, std::vector<fs::path>& files) {
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
        std::vector<fs::path> inDir;
        for (const auto& entry : fs::directory_iterator(arg, ec)) {
            if (entry.is_regular_file()) inDir.push_back(entry.path());
        }
        std::sort(inDir.begin(), inDir.end());
        files.insert(files.end(), inDir.begin(), inDir.end());
        return !ec;
    }
    if (!fs::is_regular_file(arg, ec)) return false;
    files.emplace_back(arg);
    return true;
}

int WriteCorpus(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    const auto inputs = GeneratedInputs();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::ofstream out(dir / ("gen-" + std::to_string(i)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(inputs[i].bytes.data()), static_cast<std::streamsize>(inputs[i].bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (dir / ("gen-" + std::to_string(i))).c_str());
            return 1;
        }
    }
    std::printf("wrote %zu inputs to %s\n", inputs.size(), dir.c_str());
    return 0;
}

bool Run(const std::string& name, const Bytes& bytes) {
    std::snprintf(currentInput, sizeof currentInput, "%s", name.c_str());
    try {
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz replay: input %s let an exception escape: %s\n", name.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "fuzz replay: input %s let an unknown exception escape\n", name.c_str());
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-corpus") return WriteCorpus(argv[2]);
    InstallCrashReport();
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (!CollectFiles(argv[i], files)) {
            std::fprintf(stderr, "fuzz replay: no such file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    int failures = 0;
    for (const auto& file : files) {
        Bytes bytes;
        if (!ReadFile(file, bytes)) {
            std::fprintf(stderr, "fuzz replay: cannot read %s\n", file.c_str());
            return 2;
        }
        failures += Run(file.string(), bytes) ? 0 : 1;
    }
    const auto generated = GeneratedInputs();
    for (const auto& input : generated) failures += Run(input.name, input.bytes) ? 0 : 1;
    std::printf("replayed %zu files and %zu generated inputs, %d failed\n", files.size(), generated.size(), failures);
    return failures == 0 ? 0 : 1;
}
