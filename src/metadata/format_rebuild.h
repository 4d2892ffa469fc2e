#pragma once
// A relation's format worked out from the fields RDB$RELATION_FIELDS and RDB$FIELDS still describe, by
// the rule the engine lays its records out with, for the records whose format RDB$FORMATS has lost.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ods_version.h"
#include "metadata/metadata_tables.h"
#include "records/record_format.h"

namespace korvandel {

// The data type code and stored length of a field of RDB$FIELDS's type; nothing for a type this
// program can not place in a record.
struct StoredType {
    int dataType = 0;
    int length = 0;
};
std::optional<StoredType> StoredTypeOf(int fieldType, int fieldLength, int dimensions);

// Where the engine that wrote a file puts 8-byte values (doubles, timestamps, blob ids, arrays, 64-bit
// integers): on 8-byte boundaries, or on 4-byte ones as the older and the 32-bit builds do.
struct FieldLayoutRule {
    std::uint32_t wideAlignment = 8;
};
// The rule an engine generation most likely followed, for a file whose formats tell nothing.
FieldLayoutRule DefaultFieldLayoutRule(OdsVersion ods);
// Whether a stored format's offsets are the ones the rule gives.
bool FollowsRule(const TRDBFormat& format, FieldLayoutRule rule);
// The rule the stored formats of the file's user relations follow, fallback when none of them tells the
// two alignments apart.
FieldLayoutRule LearnFieldLayoutRule(const std::vector<TRDBFormat>& formats, int firstUserRelation, FieldLayoutRule fallback);

// The format with one descriptor per field id up to the highest: ids no field holds are dropped fields,
// computed fields take no room, every other field follows the one before it at its type's alignment,
// after the null bitmap (a bit per field, in whole 4-byte words). Nothing, with the reason in problem,
// when a field's type is unknown or two fields share an id: every field after it would be misplaced.
std::optional<TRDBFormat> RebuildFormat(int relationId, int formatNumber, const std::vector<const RelationFieldRow*>& fields,
                                        DescriptorForm form, FieldLayoutRule rule, std::string& problem);

}  // namespace korvandel
