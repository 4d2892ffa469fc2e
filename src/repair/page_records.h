#pragma once
// The records of one data page that the checks and repairs look at: primary versions and back
// versions; no deleted records, fragments, blob records or records being garbage-collected.
#include <cstddef>
#include <vector>

#include "records/record_header.h"

namespace korvandel {

class TDataPage;

struct PageRecord {
    std::size_t slot = 0;
    std::size_t offset = 0;  // of the record header on the page
    TRecordHeader header;
};

// Slots whose record runs off the page or is shorter than its header are passed over.
std::vector<PageRecord> SelectPageRecords(const TDataPage& page, OdsVersion ods);

// Cuts the link to the record's older version in the page image: back page and line 0, and the flag
// that says the older version is stored as differences cleared.
void CutBackLink(TDataPage& page, const PageRecord& record);

}  // namespace korvandel
