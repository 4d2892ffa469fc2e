/*
 * Guesses the SQL dialect from two sources in turn: the stored formats of user relations, then
 * their RDB$RELATION_FIELDS rows. The first 64-bit exact numeric, DATE or TIME found in either
 * returns dialect 3 at once, with its evidence. The first scaled double seen is only kept, and
 * gives dialect 1 once both sources have been read without finding a dialect 3 kind.
 */
#include "source_dialect.h"

#include "metadata/messages.h"

namespace korvandel {

namespace {

// RDB$FIELDS.RDB$FIELD_TYPE codes of the dialect 3 kinds, and of DOUBLE PRECISION.
constexpr int kFieldDate = 12;
constexpr int kFieldTime = 13;
constexpr int kFieldInt64 = 16;
constexpr int kFieldDouble = 27;

// Formats carry kDtype codes and the field rows carry kField codes, so each source has its own map
// to the same kinds; nullptr means the type decides nothing.
const char* Dialect3Kind(int dataType) {
    switch (dataType) {
        case kDtypeInt64: return "a 64-bit exact numeric";
        case kDtypeSqlDate: return "a DATE without a time";
        case kDtypeSqlTime: return "a TIME";
        default: return nullptr;
    }
}

const char* Dialect3FieldKind(int fieldType) {
    switch (fieldType) {
        case kFieldInt64: return "a 64-bit exact numeric";
        case kFieldDate: return "a DATE without a time";
        case kFieldTime: return "a TIME";
        default: return nullptr;
    }
}

}  // namespace

DialectGuess InferDialect(const std::vector<TRDBFormat>& formats, const RelationFieldTable& fields, int firstUserRelation) {
    std::string dialect1;
    for (const TRDBFormat& f : formats) {
        if (f.RelationId() < firstUserRelation) continue;
        for (std::size_t i = 0; i < f.DescriptorCount(); ++i) {
            const TFormatBlobAnc& d = f.Descriptor(i);
            if (const char* kind = Dialect3Kind(d.DataType())) {
                return {3, msg::DialectEvidenceFormat(f.RelationId(), f.FormatNumber(), i, kind)};
            }
            // The dialect1.empty() test keeps the first evidence only; a dialect 3 kind found
            // later still overrides it.
            if (d.DataType() == kDtypeDouble && d.Scale() < 0 && dialect1.empty()) {
                dialect1 = msg::DialectEvidenceScaledDoubleFormat(f.RelationId(), f.FormatNumber(), i);
            }
        }
    }
    for (const RelationFieldRow& r : fields.Rows()) {
        // Engine relations and computed fields are skipped here.
        if (r.relationId < firstUserRelation || r.computed) continue;
        if (const char* kind = Dialect3FieldKind(r.fieldType)) {
            return {3, msg::DialectEvidenceField(r.relationName, r.fieldName, kind)};
        }
        if (r.fieldType == kFieldDouble && r.fieldScale < 0 && dialect1.empty()) {
            dialect1 = msg::DialectEvidenceScaledDoubleField(r.relationName, r.fieldName);
        }
    }
    if (!dialect1.empty()) return {1, dialect1};
    return {3, msg::kDialectNoEvidence};
}

}  // namespace korvandel
