#pragma once
#include <cstdint>
#include <string>

namespace korvandel::bench {

// What one census of a database found, in numbers a run can be checked against: a fast census that
// skipped pages or misread them must not pass for a fast census.
struct CensusFacts {
    std::uint32_t pageSize = 0;
    std::uint32_t totalPages = 0;
    std::uint64_t entries = 0;       // census entries kept
    std::int64_t countedPages = 0;   // the page-kind counters added up
    std::int64_t dataPages = 0;
    std::int64_t indexPages = 0;
    std::int64_t blobPages = 0;
    std::int64_t freePages = 0;
    std::int64_t badPages = 0;
    std::int64_t unrecognizedPages = 0;
};

// Opens the file read-only as the only volume of a database and takes its census, exactly as the
// core does for a user; throws when the file does not open.
CensusFacts TakeCensusOf(const std::string& path);

// Empty when the facts are those of a whole, healthy, engine-made database of fileBytes bytes;
// otherwise what is wrong with them.
std::string CheckCensusFacts(const CensusFacts& facts, std::int64_t fileBytes);

}  // namespace korvandel::bench
