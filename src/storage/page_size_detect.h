#pragma once
// The page size of a file whose header page can no longer say it, found from the spacing of the page
// headers the file holds.
#include <cstdint>
#include <string>

#include "common/ui_services.h"

namespace korvandel {

class PagedFileStream;

// Samples page headers at the multiples of every allowed page size. From Firebird 3 on a page names its
// own number: the size at which sampled pages name theirs wins. Otherwise the smallest size at which
// nearly every sampled header has a known page type does (a larger multiple lands on page starts too,
// a smaller one in the middle of pages). Blank places tell nothing and are not counted, so a size whose
// places of odd number are blank far more often than its others is half the true one and passed over.
DetectedChoice DetectPageSize(PagedFileStream& stream);
DetectedChoice DetectPageSize(const std::string& fileName);

}  // namespace korvandel
