#pragma once
// The data pages of one database file listed with the relation each belongs to, read from the pages
// themselves: a list that survives when nothing else of the database can be opened. The lines are
// appended to a text file ("pages.txt").
#include <cstdint>
#include <string>

#include "common/context.h"

namespace korvandel {

struct DataPageScan {
    std::int64_t start = 0;  // the first page; below 0 counts as 0
    std::int64_t stop = 0;   // the last page; 0 or less, or beyond the file, is the file's last page
    int relationId = 0;      // above 0: only that relation's data pages
};

struct DataPageScanResult {
    std::int64_t found = 0;      // data pages listed
    std::int64_t pageCount = 0;  // pages of the file
    std::int64_t first = 0;      // the range scanned, after bounding
    std::int64_t last = 0;
};

class TDataPageNumerator {
public:
    explicit TDataPageNumerator(Context& context) : context_(context) {}

    // Opens the database file as a single volume (asking for ODS and page size as an open does), and
    // appends its report to outputFile. forcedOds, when not 0, is the version the file is read in. Throws
    // KorvandelError when the output file can not be written or the database file not opened; the output
    // file is as it was then.
    DataPageScanResult Run(const std::string& databaseFile, const std::string& outputFile, const DataPageScan& scan,
                           OdsVersion forcedOds = 0);

private:
    Context& context_;
};

// The date and time at the head and end of a report, in the user's locale.
std::string ScanTimeText();

}  // namespace korvandel
