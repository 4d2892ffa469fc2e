#pragma once
#include "census_input.h"
#include "storage/lowest_db_structure.h"

namespace korvandel::fuzz {

// The census agrees with itself: counters, positions, the data page lists, the blob links and the
// lists of each page kind.
void CheckCensus(const TLowestDBStructure& image);

// The census agrees with the pages: every position reads the input's own bytes, and every page class
// either parses a page within its bounds or refuses it with a decode error.
void CheckPages(TLowestDBStructure& image, const CensusInput& input);

}  // namespace korvandel::fuzz
