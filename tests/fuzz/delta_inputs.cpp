// The generated deltas of the delta target: well-formed maps (one page, a full first map page and a
// second, a map page that is not full before another), then the lies a map can tell (counts beyond the
// page or below zero, targets beyond every bound, a map cut short by the file's end).
#include <string>

#include "replay.h"

namespace korvandel::fuzz {

namespace {

constexpr std::size_t kPage = 1024;
constexpr std::uint32_t kPerMap = kPage / 4;

// Steering bytes, then pages; map page m lists targets, data pages carry their own number at 12.
Bytes Delta(std::uint8_t databasePagesBy4, bool pageNumbers, std::size_t pages,
            const std::vector<std::pair<std::size_t, std::vector<std::uint32_t>>>& maps, std::int64_t countOverride = -1) {
    Bytes b(2 + pages * kPage, 0);
    b[0] = databasePagesBy4;
    b[1] = pageNumbers ? 1 : 0;
    for (const auto& [m, targets] : maps) {
        const std::size_t at = 2 + m * kPage;
        PutU32(b, at, countOverride >= 0 ? static_cast<std::uint32_t>(countOverride) : static_cast<std::uint32_t>(targets.size()));
        for (std::size_t j = 0; j < targets.size(); ++j) {
            PutU32(b, at + 4 * (j + 1), targets[j]);
            const std::size_t data = 2 + (m + j + 1) * kPage;
            if (data + kPage <= b.size()) {
                b[data] = 5;
                PutU32(b, data + 12, targets[j]);
            }
        }
    }
    return b;
}

}  // namespace

std::vector<ReplayInput> GeneratedInputs() {
    std::vector<ReplayInput> inputs;
    inputs.push_back({"one map page", Delta(10, true, 4, {{0, {0, 3, 7}}})});
    std::vector<std::uint32_t> full;
    for (std::uint32_t j = 0; j < kPerMap - 1; ++j) full.push_back(j % 40);
    inputs.push_back({"a full map page and another", Delta(10, true, kPerMap + 2, {{0, full}, {kPerMap, {41}}})});
    inputs.push_back({"a short map page before another", Delta(10, false, kPerMap + 3, {{0, {1, 2}}, {kPerMap, {2, 9}}})});
    inputs.push_back({"a count beyond the page", Delta(10, true, 3, {{0, {1}}}, kPerMap + 7)});
    inputs.push_back({"a negative count", Delta(10, true, 3, {{0, {1}}}, 0xFFFFFFFF)});
    inputs.push_back({"a target beyond every bound", Delta(10, true, 3, {{0, {0x7FFFFFF0}}})});
    inputs.push_back({"a target just past the database and the delta", Delta(1, true, 3, {{0, {7}}})});
    inputs.push_back({"a map cut short", Delta(10, true, 2, {{0, {1, 2, 3, 4}}})});
    inputs.push_back({"a page number that lies", Delta(10, true, 3, {{0, {5, 6}}})});
    inputs.back().bytes[2 + 2 * kPage + 12] ^= 0x01;
    Bytes half = Delta(10, true, 3, {{0, {1, 2}}});
    half.resize(half.size() - kPage / 2);
    inputs.push_back({"a file ending inside a page", half});
    inputs.push_back({"nothing", Bytes{0, 0}});
    return inputs;
}

}  // namespace korvandel::fuzz
