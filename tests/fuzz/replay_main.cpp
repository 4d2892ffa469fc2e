// Replays inputs through a fuzz target in an ordinary build, so CTest reruns every past crash input
// and the target's generated set without libFuzzer and without committed binaries. Linked once per
// target, with the target's LLVMFuzzerTestOneInput and GeneratedInputs:
//
//   fuzz_TARGET_replay [FILE|DIR]...          the given inputs, then the generated set
//   fuzz_TARGET_replay --write-corpus DIR     writes the generated set as files (a seed corpus)
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

namespace fs = std::filesystem;
using korvandel::fuzz::Bytes;

// Numbered, so that a failing input can be found again among the files --write-corpus writes.
std::vector<korvandel::fuzz::ReplayInput> NumberedInputs() {
    auto inputs = korvandel::fuzz::GeneratedInputs();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        inputs[i].name = "generated #" + std::to_string(i) + " (" + inputs[i].name + ")";
    }
    return inputs;
}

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
    const auto inputs = NumberedInputs();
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
    const auto generated = NumberedInputs();
    for (const auto& input : generated) failures += Run(input.name, input.bytes) ? 0 : 1;
    std::printf("replayed %zu files and %zu generated inputs, %d failed\n", files.size(), generated.size(), failures);
    return failures == 0 ? 0 : 1;
}
