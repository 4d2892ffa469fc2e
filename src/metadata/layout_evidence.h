#pragma once
// How well the records of a system relation read in one of its layouts. A wrong layout shows in names
// that are not names, numbers out of range and records longer or shorter than the layout.
#include <cstdint>
#include <vector>

#include "common/ods_version.h"
#include "metadata/system_layouts.h"
#include "storage/tbuffer.h"

namespace korvandel {

class TSystemRecord;

struct LayoutScore {
    int decoded = 0;  // records that read as the relation's records
    int fitting = 0;  // of those, records exactly as long as the layout reads
    int records = 0;  // whole primary records looked at

    LayoutScore& operator+=(const LayoutScore& other);
};

// Reads better: more records that read as records, then more that the layout reads whole.
bool ReadsBetter(const LayoutScore& a, const LayoutScore& b);
bool ReadsAlike(const LayoutScore& a, const LayoutScore& b);

// A record that reads as one of the relation's own in its layout. False for a relation this test knows
// nothing of.
bool PlausibleSystemRecord(int relationId, const TSystemRecord& record);

// Decodes the whole primary records on pages (data pages of the relation, each a page image) in the
// layout. Fragments, deleted records and old versions are not looked at.
LayoutScore ScoreLayout(int relationId, const SystemLayout& layout, const std::vector<TBuffer>& pages, OdsVersion ods);

}  // namespace korvandel
