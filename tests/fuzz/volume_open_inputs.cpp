// The generated volumes of the volume-open target: well-formed header pages of every version and page
// size, then mutations of them where an open looks (page size, major word, truncation).
#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <utility>

#include "replay.h"

namespace korvandel::fuzz {

namespace {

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

}  // namespace

std::vector<ReplayInput> GeneratedInputs() {
    std::mt19937 rng(20260101);  // fixed: the set must be the same on every run and every machine
    const auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const auto answers = [&] {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                                           static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    };
    std::vector<ReplayInput> inputs;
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
    return inputs;
}

}  // namespace korvandel::fuzz
