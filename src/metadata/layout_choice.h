#pragma once
// The layout each system relation's records are read in. The header's ODS selects one; but a header may
// name another version than the engine that wrote the system relations (a damaged header, a file an
// engine of another generation touched), and then the records on the relation's own pages read clearly
// better in that engine's layout. The records decide; the log says what they showed.
#include "metadata/system_record.h"

namespace korvandel {

class TLowestDBStructure;

// The layout the records of the relation are read in: the one the ODS selects, unless another layout
// of the relation reads more of its records as records, or as many and more of them whole. Weighed once
// per image, for every system relation with more than one layout; an id that is no system relation
// read here throws std::invalid_argument.
const SystemLayout& ChosenSystemLayout(TLowestDBStructure& image, int relationId);

// The record constructor of that layout.
TSystemRecordConstructor SystemRecordConstructorFor(TLowestDBStructure& image, int relationId);

// The version whose layouts read the most of the system relations' records as records, and whole: the
// generation of the engine that wrote them. The image's own version wins among equals.
OdsVersion VersionTheRecordsReadIn(TLowestDBStructure& image);

}  // namespace korvandel
