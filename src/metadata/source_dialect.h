#pragma once
// The SQL dialect of a database whose header page can not say it. A dialect 1 database can not hold a
// 64-bit exact numeric, a DATE without a time or a TIME: any of them in a user relation means dialect 3. A
// DOUBLE PRECISION with a scale is how dialect 1 stores NUMERIC and DECIMAL: without any field of the
// dialect 3 kinds it means dialect 1. With neither, the engines' default since Firebird 1.0, dialect 3.
#include <string>
#include <vector>

#include "metadata/metadata_tables.h"
#include "records/record_format.h"

namespace korvandel {

struct DialectGuess {
    int dialect = 3;
    std::string evidence;  // what decided it, for the log
};

// formats: the stored formats of every relation; fields: RDB$RELATION_FIELDS with the domains' types.
// Only relations from firstUserRelation on count: the engine's own relations hold 64-bit integers in
// every dialect.
DialectGuess InferDialect(const std::vector<TRDBFormat>& formats, const RelationFieldTable& fields, int firstUserRelation);

}  // namespace korvandel
