#include "page_size_detect.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "storage/byte_reader.h"
#include "storage/file_access.h"
#include "storage/messages.h"
#include "storage/page_kinds.h"
#include "storage/paged_file_stream.h"

namespace korvandel {

namespace {

constexpr std::uint32_t kSizes[] = {1024, 2048, 4096, 8192, 16384, 32768};
constexpr std::int64_t kSamples = 128;
constexpr std::int64_t kFewestSamples = 4;

struct Tally {
    std::uint32_t size = 0;
    int sampled = 0;   // non-blank places
    int typed = 0;     // with a known page type
    int numbered = 0;  // with a known type and their own page number at offset 12
    // Places of odd and of even number, blank ones included, and how many of them have a known type.
    int odd = 0, oddTyped = 0, even = 0, evenTyped = 0;
};

Tally Sample(PagedFileStream& stream, std::uint32_t size) {
    Tally t;
    t.size = size;
    const std::int64_t pages = stream.FileSize() / size;
    if (pages < 2) return t;
    const std::int64_t samples = std::min<std::int64_t>(kSamples, pages - 1);
    for (std::int64_t k = 0; k < samples; ++k) {
        const std::int64_t n = 1 + k * (pages - 1) / samples;
        const std::uint8_t* header = stream.View(n * size, 16);
        if (!header) continue;
        ++(n % 2 ? t.odd : t.even);
        if (std::all_of(header, header + 16, [](std::uint8_t b) { return b == 0; })) continue;
        ++t.sampled;
        const std::uint8_t type = header[0];
        const bool known = type >= kPageHeader && type <= kPageLastKnownType;
        if (!known) continue;
        ++t.typed;
        ++(n % 2 ? t.oddTyped : t.evenTyped);
        if (DecodeLE<std::uint32_t>(header + 12) == static_cast<std::uint32_t>(n)) ++t.numbered;
    }
    return t;
}

bool Most(int part, int whole) { return whole >= kFewestSamples && part * 10 >= whole * 9; }

// At half the true size every other place falls in the middle of a page, which is mostly blank: the blank
// places are left out of the count, so the typed ones alone would agree. At the true size, places of odd and
// of even number are pages alike.
bool OddAndEvenAlike(const Tally& t) {
    if (t.odd < kFewestSamples || t.even < kFewestSamples) return true;
    return 2LL * t.oddTyped * t.even >= static_cast<long long>(t.evenTyped) * t.odd;
}

}  // namespace

DetectedChoice DetectPageSize(PagedFileStream& stream) {
    DetectedChoice best;
    const Tally* chosen = nullptr;
    std::vector<Tally> tallies;
    for (const std::uint32_t size : kSizes) tallies.push_back(Sample(stream, size));
    // Pages that name their own number decide alone.
    for (const Tally& t : tallies) {
        if (Most(t.numbered, t.sampled) && (!chosen || t.numbered > chosen->numbered)) chosen = &t;
    }
    const bool byNumbers = chosen != nullptr;
    for (const Tally& t : tallies) {
        if (chosen) break;
        if (Most(t.typed, t.sampled) && OddAndEvenAlike(t)) chosen = &t;
    }
    if (!chosen) return best;
    best.found = true;
    best.value = chosen->size;
    best.evidence = msg::PageSizeEvidence(chosen->size, byNumbers ? chosen->numbered : chosen->typed, chosen->sampled, byNumbers);
    return best;
}

DetectedChoice DetectPageSize(const std::string& fileName) {
    try {
        PagedFileStream stream(PagedFileStream::kShortLoad);
        stream.Open(fileName, FileAccess::ReadOnly);
        return DetectPageSize(stream);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace korvandel
