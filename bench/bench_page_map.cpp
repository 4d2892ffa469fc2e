// The page map of a million-page census: its cells made from the census and painted into an image of
// the map's size (as the window does whenever the census is shown or the map is resized), against a plain
// pass over the same entries that counts them by type byte, measured in the same run.
//
//   korvandel-bench-page-map [benchmark flags...]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QImage>
#include <array>
#include <cstdio>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "shell/page_map.h"
#include "shell/page_map_model.h"
#include "storage/page_kinds.h"

namespace korvandel::bench {

namespace {

using shell::ChooseLayout;
using shell::PageMapLayout;
using shell::PageMapModel;
using shell::PageMapSource;
using shell::RenderCells;

constexpr std::size_t kPages = 1'000'000;

// The map's area on the Pages Summary page at 1920 x 1080 and at 1366 x 768.
struct Area {
    const char* name;
    int width;
    int height;
};
constexpr Area kLarge{"page-map/ours-1920", 1180, 760};
constexpr Area kSmall{"page-map/ours-1366", 500, 440};

struct Census {
    std::vector<CensusEntry> entries;
    std::size_t unrecognized = 0;
    std::array<std::uint64_t, 256> perType{};
};
const Census* gCensus = nullptr;

// A file's mix: relations' data pages in runs with their pointer pages, index and blob pages, free pages
// among them and a free tail, a few pages unrecognized and a few that did not decode.
Census MakeCensus() {
    Census c;
    c.entries.resize(kPages);
    std::mt19937 random(20260214);
    const auto chance = [&](int perMillion) { return static_cast<int>(random() % 1'000'000) < perMillion; };
    const std::size_t usedEnd = kPages - kPages / 20;
    int relation = 128;
    std::size_t runLeft = 0;
    std::uint8_t runType = kPageData;
    for (std::size_t p = 0; p < kPages; ++p) {
        CensusEntry& e = c.entries[p];
        e.page = static_cast<std::int32_t>(p);
        e.value1 = 0;
        if (p == 0) {
            e.type = kPageHeader;
        } else if (p % 65'376 == 1) {
            e.type = kPageInventory;
        } else if (p == 3 || p == 4) {
            e.type = p == 3 ? kPageTransactionInventory : kPageGenerator;
        } else if (p >= usedEnd || chance(20'000)) {
            e.type = kPageFree;
            e.value1 = CensusEntry::kNotClassified;
            if (p < usedEnd && chance(5'000)) {
                e.status |= kStatusUnrecognized;
                ++c.unrecognized;
            }
        } else {
            if (runLeft == 0) {
                runLeft = 1 + random() % 64;
                const unsigned pick = random() % 100;
                runType = pick < 70 ? kPageData : pick < 85 ? kPageIndex : pick < 97 ? kPageBlob : kPagePointer;
                relation = 128 + static_cast<int>(random() % 20);
            }
            --runLeft;
            e.type = runType;
            e.owner = runType == kPageBlob ? static_cast<std::int32_t>(p) : relation;
            if (chance(100)) e.value1 = CensusEntry::kNotClassified;
        }
        ++c.perType[e.type];
    }
    return c;
}

void Reference(benchmark::State& state) {
    for (auto _ : state) {
        std::array<std::uint64_t, 256> perType{};
        for (const CensusEntry& e : gCensus->entries) ++perType[e.type];
        benchmark::DoNotOptimize(perType.data());
        if (perType != gCensus->perType) {
            state.SkipWithError("the pass counted other pages than the census holds");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPages * sizeof(CensusEntry)));
}

void Ours(benchmark::State& state, Area area) {
    const PageMapSource source{gCensus->entries, true};
    PageMapModel model;
    std::size_t cells = 0;
    std::uint64_t perCell = 0;
    int cellSize = 0;
    for (auto _ : state) {
        const PageMapLayout layout = ChooseLayout(kPages, area.width, area.height);
        model.Build(source, layout.pagesPerCell);
        const QImage image = RenderCells(model.States(), layout, 0xffffffu);
        benchmark::DoNotOptimize(image.constBits());
        // A map with cells missing would be fast for the wrong reason.
        if (image.isNull() || model.CellCount() != layout.cellCount || model.PageCount() != kPages ||
            image.width() < layout.columns * layout.cellSize) {
            state.SkipWithError("the map did not cover the census");
            break;
        }
        cells = layout.cellCount;
        perCell = layout.pagesPerCell;
        cellSize = layout.cellSize;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPages * sizeof(CensusEntry)));
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["pages_per_cell"] = static_cast<double>(perCell);
    state.counters["cell_px"] = cellSize;
}

}  // namespace

int Run(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    const Census census = MakeCensus();
    gCensus = &census;
    std::printf("A synthetic census of %zu pages (%zu MiB of entries), %zu of them unrecognized.\n"
                "ours: layout, cells from the census and the painted image of the map's area;\n"
                "reference: one pass over the same entries counting them by type byte.\n\n",
                kPages, kPages * sizeof(CensusEntry) / (1024 * 1024), census.unrecognized);
    std::fflush(stdout);

    benchmark::RegisterBenchmark("page-map/reference", Reference)->Unit(benchmark::kMillisecond);
    for (const Area& area : {kLarge, kSmall}) {
        benchmark::RegisterBenchmark(area.name, [area](benchmark::State& state) { Ours(state, area); })
            ->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter(std::vector<RatioReporter::Pair>{{"1920x1080", kLarge.name, "page-map/reference"},
                                                            {"1366x768", kSmall.name, "page-map/reference"}},
                           ::isatty(STDOUT_FILENO) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool ok = reporter.PrintRatios();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}

}  // namespace korvandel::bench

int main(int argc, char** argv) {
    try {
        return korvandel::bench::Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench: %s\n", e.what());
        return 1;
    }
}
