#pragma once
#include "storage/lowest_db_structure.h"

namespace korvandel::fuzz {

// Walks every relation's data pages as the extract walkers do and checks what the record layer gives:
// slot directories read within the page, data images within the record limit, compression that
// expands back to its input, version chains that end, and rewrites in place that either refuse and
// leave the page alone or read back as the same record. Rewrites go to the volumes: open them on a
// private copy.
void CheckRecords(TLowestDBStructure& image);

}  // namespace korvandel::fuzz
