// The generated databases of the census target: pages of every kind in every known ODS, with their
// fields drawn from the values that break parsers (counts past the page, all-ones words, lengths over
// the page size, numbers one past the last page), over one to three volumes.
#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "census_input.h"
#include "replay.h"
#include "storage/ods.h"
#include "storage/page_kinds.h"

namespace korvandel::fuzz {

namespace {

constexpr int kDatabases = 360;

class PageMaker {
public:
    explicit PageMaker(std::uint32_t seed) : rng_(seed) {}

    std::size_t Pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(rng_()); }

    // A page number or count: mostly plausible, often one of the edges.
    std::uint32_t Word(std::uint32_t pageSize, std::uint32_t pages) {
        switch (Pick(8)) {
            case 0: return 0;
            case 1: return 0xFFFFFFFFu;
            case 2: return 0x7FFFFFFFu;
            case 3: return 0x80000000u;
            case 4: return pages;  // one past the last page
            case 5: return pageSize + 1;
            case 6: return static_cast<std::uint32_t>(rng_());
            default: return static_cast<std::uint32_t>(Pick(pages));
        }
    }
    // A 16-bit count or length around what the page can hold.
    std::uint16_t Count(std::size_t fits, std::uint32_t pageSize) {
        const std::array<std::size_t, 8> edges = {0, 1, fits, fits + 1, pageSize, pageSize + 1, 0xFFFF, Pick(fits + 1)};
        return static_cast<std::uint16_t>(edges[Pick(edges.size())]);
    }

    Bytes Page(std::uint8_t type, std::uint32_t pageSize, std::uint32_t number, std::uint32_t pages,
               std::uint16_t major) {
        Bytes b(pageSize, 0);
        if (Pick(3) == 0) std::generate(b.begin() + 16, b.end(), [this] { return Byte(); });
        b[0] = type;
        b[1] = Pick(6) == 0 ? Byte() : (Pick(6) == 0 ? 0x80 : 0);  // 0x80 marks an encrypted page
        PutU16(b, 2, Pick(8) == 0 ? static_cast<std::uint16_t>(rng_()) : kPageChecksumConstant);
        PutU32(b, 4, static_cast<std::uint32_t>(rng_()));
        PutU32(b, 12, Pick(8) == 0 ? Word(pageSize, pages) : number);
        const auto word = [&](std::size_t at) { PutU32(b, at, Word(pageSize, pages)); };
        const auto relation = [&](std::size_t at) {
            PutU16(b, at, Pick(4) == 0 ? Count(1, pageSize) : static_cast<std::uint16_t>(Pick(6)));
        };
        switch (type) {
            case kPageHeader:
                PutU16(b, 18, major);
                PutU16(b, 42, Pick(4) == 0 ? 0x40 : 0);  // the encrypted flag of Firebird 3 and later
                break;
            case kPageTransactionInventory:
                word(16);
                break;
            case kPagePointer:
                word(16);
                word(20);
                relation(26);
                PutU16(b, 24, Count((pageSize - 32) / 4, pageSize));
                for (std::size_t at = 32; at + 4 <= pageSize && at < 96; at += 4) word(at);
                break;
            case kPageData:
            case kPageSmallBlobs:
                word(16);
                relation(20);
                break;
            case kPageIndexRoot:
                relation(16);
                PutU16(b, 18, Count((pageSize - 20) / 12, pageSize));
                break;
            case kPageIndex:
                word(16);
                word(20);
                relation(28);
                PutU16(b, 30, Count(pageSize, pageSize));
                b[33] = static_cast<std::uint8_t>(Pick(3));
                for (std::size_t at = 34; at + 10 <= pageSize && Pick(8) != 0; at += 10 + b[at + 1]) b[at + 1] = Byte();
                break;
            case kPageBlob:
                word(16);
                word(20);
                break;
            default: break;
        }
        return b;
    }

private:
    std::mt19937 rng_;
};

std::array<std::uint8_t, kCensusPrefix> Prefix(std::size_t ods, std::size_t pageSize, std::size_t volumes,
                                               std::uint8_t split) {
    return {static_cast<std::uint8_t>(ods), static_cast<std::uint8_t>(pageSize),
            static_cast<std::uint8_t>(volumes - 1), split};
}

}  // namespace

std::vector<ReplayInput> GeneratedInputs() {
    PageMaker make(20260214);  // fixed: the set must be the same on every run and every machine
    const auto known = KnownOdsVersions();
    std::vector<ReplayInput> inputs;
    for (int i = 0; i < kDatabases; ++i) {
        const std::size_t ods = static_cast<std::size_t>(i) % known.size();
        // Mostly the smallest size, which fits the most pages into an input; every size now and then.
        const std::size_t sizeIndex = i % 4 == 0 ? 1 + static_cast<std::size_t>(i / 4) % 5 : 0;
        const std::uint32_t pageSize = kValidPageSizes[sizeIndex];
        const std::size_t volumes = 1 + static_cast<std::size_t>(i / known.size()) % 3;
        const auto prefix = Prefix(ods, sizeIndex, volumes, make.Byte());
        const auto pages = static_cast<std::uint32_t>(3 + make.Pick(pageSize > 4096 ? 6 : 16));
        const auto major = static_cast<std::uint16_t>(OdsMajor(known[ods].version));

        Bytes b(prefix.begin(), prefix.end());
        for (std::uint32_t p = 0; p < pages; ++p) {
            // Every kind in every version, a bad type byte now and then.
            const auto cycled = (static_cast<std::uint32_t>(i) * 5 + p) % 15;
            auto type = static_cast<std::uint8_t>(p == 0 ? std::uint32_t{kPageHeader} : cycled);
            if (p != 0 && make.Pick(12) == 0) type = static_cast<std::uint8_t>(15 + make.Pick(241));
            const Bytes page = make.Page(type, pageSize, p, pages, major);
            b.insert(b.end(), page.begin(), page.end());
        }
        if (make.Pick(6) == 0) b.resize(b.size() - 1 - make.Pick(pageSize));  // a torn last page
        inputs.push_back({"database", std::move(b)});
    }
    // The edges of the split itself: nothing after the steering bytes, empty volumes, the page limit.
    for (const std::uint8_t split : {0x00, 0xF0, 0x0F, 0xFF, 0x88}) {
        const auto prefix = Prefix(0, 0, 3, split);
        inputs.push_back({"empty volumes", Bytes(prefix.begin(), prefix.end())});
        Bytes b(prefix.begin(), prefix.end());
        b.resize(kCensusPrefix + (kCensusMaxPages + 2) * 1024, 0);
        for (std::size_t p = 0; p < kCensusMaxPages + 2; ++p) {
            b[kCensusPrefix + p * 1024] = static_cast<std::uint8_t>(p % 15);
        }
        inputs.push_back({"past the page limit", std::move(b)});
    }
    inputs.push_back({"no input", {}});
    return inputs;
}

}  // namespace korvandel::fuzz
