/*
 * Opens one database file read-only through the core, turns its page counters and census into a
 * CensusFacts, and lets CheckCensusFacts compare those numbers with the file's size in bytes.
 * TakeCensusOf throws when no volume opens. CheckCensusFacts returns an empty string on success,
 * or a message about the first check that fails: page size against file size, then the three page
 * totals, then bad or unrecognized pages, then whether data and index pages exist.
 */
#include "census_run.h"

#include <numeric>
#include <stdexcept>

#include "core_context.h"
#include "storage/lowest_db_structure.h"
#include "storage/page_kinds.h"
#include "storage/volume_list.h"

namespace korvandel::bench {

CensusFacts TakeCensusOf(const std::string& path) {
    CoreContext core;
    OpenedVolumes opened = OpenVolumesInTurn(core.context, {path}, false, 0, VolumeAccess::ReadOnly);
    // An empty volume list means the open failed; the first recorded failure, if there is one,
    // goes into the message.
    if (opened.volumes.empty()) {
        throw std::runtime_error("cannot open " + path +
                                 (opened.failures.empty() ? std::string() : ": " + opened.failures.front().message));
    }
    const TLowestDBStructure image(core.context, std::move(opened.volumes));
    const PageCounters& counters = image.Counters();
    CensusFacts facts;
    facts.pageSize = image.PageSize();
    facts.totalPages = image.TotalPages();
    facts.entries = image.Census().Count();
    // Every counter slot is added, whatever kind it holds, so a page counted under any kind adds
    // to this total.
    facts.countedPages = std::accumulate(counters.begin(), counters.end(), std::int64_t{0});
    facts.dataPages = counters[kPageData];
    facts.indexPages = counters[kPageIndex];
    facts.blobPages = counters[kPageBlob];
    facts.freePages = image.FreePages();
    facts.badPages = counters[kBadPagesCounter];
    facts.unrecognizedPages = image.UnrecognizedPages();
    return facts;
}

std::string CheckCensusFacts(const CensusFacts& facts, std::int64_t fileBytes) {
    // The zero test comes first so the modulo never divides by zero; for example, 8192-byte pages
    // in an 81920-byte file pass this check and give 10 pages.
    if (facts.pageSize == 0 || fileBytes % facts.pageSize != 0) {
        return "page size " + std::to_string(facts.pageSize) + " does not divide the file size " + std::to_string(fileBytes);
    }
    const std::int64_t pages = fileBytes / facts.pageSize;
    // The census total, its entry count and the summed counters must all equal the page count
    // taken from the file size, so a skipped or double-counted page fails here.
    if (facts.totalPages != pages || facts.entries != static_cast<std::uint64_t>(pages) || facts.countedPages != pages) {
        return "the census saw " + std::to_string(facts.totalPages) + " pages, kept " + std::to_string(facts.entries) +
               " entries and counted " + std::to_string(facts.countedPages) + ", but the file has " + std::to_string(pages);
    }
    // The engine made this file and nothing has touched it since: anything bad is a misreading.
    if (facts.badPages != 0 || facts.unrecognizedPages != 0) {
        return std::to_string(facts.badPages) + " bad and " + std::to_string(facts.unrecognizedPages) +
               " unrecognized pages in an engine-made database";
    }
    if (facts.dataPages == 0 || facts.indexPages == 0) {
        return "no data or no index pages: the census misread the page types";
    }
    return {};
}

}  // namespace korvandel::bench
