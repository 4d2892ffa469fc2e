// Every row of every user table decoded value by value, as the dump reads them, with nothing written:
// what decoding alone costs, for scripts/bench.sh to set beside the engine's own SELECT COUNT(*).
//
//   korvandel-bench-decode FILE.fdb [RUNS]
//
// Prints one line per run, "rows N values V seconds S", the open of the database left out of the time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <variant>

#include "common/options.h"
#include "core_context.h"
#include "extract/records_extractor.h"
#include "metadata/database_session.h"

namespace korvandel::bench {
namespace {

struct Counts {
    std::int64_t rows = 0;
    std::int64_t values = 0;  // not NULL
    std::int64_t bytes = 0;   // of text and blob values, so that nothing is decoded for nothing
};

Counts DecodeAll(DatabaseSession& db) {
    Counts counts;
    for (const RelationListRow* row : db.Relations().Sorted()) {
        if (row->relType > 0) continue;
        TTableExtractor extractor(db.Model(), row->relationId, kSelectNormal);
        const int pages = static_cast<int>(extractor.PageCount());
        for (int n = 1; n <= pages; ++n) {
            std::int64_t page = 0, sequence = 0;
            for (bool more = extractor.GotoPage(n, page, sequence); more; more = extractor.Next()) {
                const TDataRecord& record = *extractor.CurrentRecord();
                ++counts.rows;
                for (std::size_t i = 0; i < record.FieldCount(); ++i) {
                    const FieldValue value = record.Field(i).Value();
                    if (std::holds_alternative<std::monostate>(value)) continue;
                    ++counts.values;
                    if (const auto* text = std::get_if<TextValue>(&value)) counts.bytes += static_cast<std::int64_t>(text->bytes.size());
                    if (const auto* blob = std::get_if<BlobValue>(&value)) counts.bytes += static_cast<std::int64_t>(blob->bytes.size());
                }
            }
        }
    }
    return counts;
}

}  // namespace
}  // namespace korvandel::bench

int main(int argc, char** argv) {
    using namespace korvandel;
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE.fdb [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc == 3 ? std::atoi(argv[2]) : 1;
    if (runs < 1) {
        std::fprintf(stderr, "RUNS must be a positive whole number\n");
        return 2;
    }
    try {
        bench::CoreContext core;
        core.options.invokeDialogOnDBOpen = false;  // the header is whole: nothing to confirm
        DatabaseSession db(core.context);
        if (!db.OpenDatabase({argv[1]})) {
            std::fprintf(stderr, "%s did not open\n", argv[1]);
            return 1;
        }
        for (int run = 0; run < runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const bench::Counts counts = bench::DecodeAll(db);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("rows %lld values %lld seconds %.3f\n", static_cast<long long>(counts.rows),
                        static_cast<long long>(counts.values), seconds);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
