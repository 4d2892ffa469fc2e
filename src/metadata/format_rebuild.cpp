/*
 * Maps RDB$FIELDS type codes to stored data types and lengths, picks where 8-byte values sit (4-
 * or 8-byte boundaries), and lays out a relation's format one descriptor at a time. The rule comes
 * from the ODS major by default, or from whichever alignment the stored formats of user relations
 * reproduce. FollowsRule checks a stored format with the same null-bitmap start, alignment and
 * skip of offset-0 descriptors that RebuildFormat places fields with. A rule learned from intact
 * formats is therefore the one the rebuild applies.
 */
#include "format_rebuild.h"

#include <algorithm>
#include <map>

#include "storage/ods.h"

namespace korvandel {

namespace {

// RDB$FIELDS.RDB$FIELD_TYPE codes.
enum FieldTypeCode : int {
    // These are the type codes of RDB$FIELDS, not the kDtype codes a descriptor carries;
    // StoredTypeOf translates between the two.
    kShort = 7, kLong = 8, kQuad = 9, kFloat = 10, kDFloat = 11, kSqlDate = 12, kSqlTime = 13, kText = 14,
    kText2 = 15, kInt64 = 16, kBool = 23, kDec64 = 24, kDec128 = 25, kInt128 = 26, kDouble = 27, kTimeTz = 28,
    kTimestampTz = 29, kTimestamp = 35, kVarying = 37, kVarying2 = 38, kCString = 40, kCString2 = 41,
    kBlobId = 45, kBlob = 261,
};

// The alignment of each data type in a record, as the engine's formats show it.
std::uint32_t AlignmentOf(int dataType, FieldLayoutRule rule) {
    // Only the wide types depend on the rule; text, cstring, boolean and any code not listed align
    // on single bytes.
    switch (dataType) {
        case kDtypeVarying: case kDtypeShort: return 2;
        case kDtypeLong: case kDtypeQuad: case kDtypeReal: case kDtypeSqlDate: case kDtypeSqlTime: return 4;
        case kDtypeDouble: case kDtypeTimestamp: case kDtypeBlob: case kDtypeArray: case kDtypeInt64: case kDtypeDec64:
        case kDtypeDec128: case kDtypeInt128: case kDtypeTimeTz: case kDtypeTimestampTz:
            return rule.wideAlignment;
        default: return 1;
    }
}

// Rounds up to the next multiple: offset 13 at alignment 8 gives (13 + 7) / 8 * 8 = 16, while 16
// stays 16.
std::uint32_t Align(std::uint32_t offset, std::uint32_t alignment) { return (offset + alignment - 1) / alignment * alignment; }

// The null bitmap: a bit per field, in whole 4-byte words.
std::uint32_t FirstOffset(std::size_t fieldCount) { return static_cast<std::uint32_t>((fieldCount + 31) / 32 * 4); }

// These three types keep their character set and collation in the sub type.
bool IsText(int dataType) { return dataType == kDtypeText || dataType == kDtypeCString || dataType == kDtypeVarying; }

}  // namespace

std::optional<StoredType> StoredTypeOf(int fieldType, int fieldLength, int dimensions) {
    // Any dimension count above zero makes the field an 8-byte array id, whatever its element
    // type.
    if (dimensions > 0) return StoredType{kDtypeArray, 8};
    switch (fieldType) {
        case kShort: return StoredType{kDtypeShort, 2};
        case kLong: return StoredType{kDtypeLong, 4};
        case kQuad: return StoredType{kDtypeQuad, 8};
        case kFloat: return StoredType{kDtypeReal, 4};
        case kDFloat: case kDouble: return StoredType{kDtypeDouble, 8};
        case kSqlDate: return StoredType{kDtypeSqlDate, 4};
        case kSqlTime: return StoredType{kDtypeSqlTime, 4};
        case kTimestamp: return StoredType{kDtypeTimestamp, 8};
        case kInt64: return StoredType{kDtypeInt64, 8};
        case kBool: return StoredType{kDtypeBoolean, 1};
        case kDec64: return StoredType{kDtypeDec64, 8};
        case kDec128: return StoredType{kDtypeDec128, 16};
        case kInt128: return StoredType{kDtypeInt128, 16};
        // The time zone types take their stored length from the field's length instead of a fixed
        // one.
        case kTimeTz: return StoredType{kDtypeTimeTz, fieldLength};
        case kTimestampTz: return StoredType{kDtypeTimestampTz, fieldLength};
        case kBlob: case kBlobId: return StoredType{kDtypeBlob, 8};
        case kText: case kText2: return StoredType{kDtypeText, fieldLength};
        case kCString: case kCString2: return StoredType{kDtypeCString, fieldLength};
        // A varying string carries 2 extra bytes, so a field of length 10 is stored in 12.
        case kVarying: case kVarying2: return StoredType{kDtypeVarying, fieldLength + 2};
        // An unknown code gives nothing, and RebuildFormat then reports the field and builds no
        // format.
        default: return std::nullopt;
    }
}

FieldLayoutRule DefaultFieldLayoutRule(OdsVersion ods) {
    // Firebird 2.0 and later (flagged majors) were seen with 8; the older engines and InterBase with 4.
    return FieldLayoutRule{(OdsMajor(ods) & 0x8000) ? 8u : 4u};
}

bool FollowsRule(const TRDBFormat& format, FieldLayoutRule rule) {
    std::uint32_t offset = FirstOffset(format.DescriptorCount());
    for (std::size_t i = 0; i < format.DescriptorCount(); ++i) {
        const TFormatBlobAnc& d = format.Descriptor(i);
        // Rebuilt formats give these same descriptors offset 0, so the check and the rebuild agree
        // on them.
        if (d.DataType() == kDtypeDeleted || d.Offset() == 0) continue;  // dropped or computed: no room
        offset = Align(offset, AlignmentOf(d.DataType(), rule));
        // A single descriptor off its computed place rejects the whole format.
        if (d.Offset() != offset) return false;
        offset += static_cast<std::uint32_t>(d.Length());
    }
    return true;
}

FieldLayoutRule LearnFieldLayoutRule(const std::vector<TRDBFormat>& formats, int firstUserRelation, FieldLayoutRule fallback) {
    const FieldLayoutRule four{4}, eight{8};
    int narrow = 0, wide = 0;
    for (const auto& f : formats) {
        if (f.RelationId() < firstUserRelation) continue;  // the engine's own relations follow rules of their own
        const bool byFour = FollowsRule(f, four);
        const bool byEight = FollowsRule(f, eight);
        // Only formats that exactly one rule reproduces are counted; those that both reproduce,
        // such as ones without wide fields, or that neither reproduces, say nothing.
        if (byFour != byEight) (byFour ? narrow : wide) += 1;
    }
    // A tie, including no counted format at all, keeps the fallback.
    if (narrow == wide) return fallback;
    return narrow > wide ? four : eight;
}

std::optional<TRDBFormat> RebuildFormat(int relationId, int formatNumber, const std::vector<const RelationFieldRow*>& fields,
                                        DescriptorForm form, FieldLayoutRule rule, std::string& problem) {
    // A relation holds at most a few thousand fields; an id beyond the engine's limit is damage.
    constexpr int kMaxFieldId = 32767;
    // The map keeps the ids sorted for the layout loop and catches duplicate ids as they are
    // added.
    std::map<int, const RelationFieldRow*> byId;
    for (const RelationFieldRow* f : fields) {
        // Ids are checked before the highest one sizes the descriptor list, so a damaged id can
        // not make it negative or huge.
        if (f->fieldId < 0 || f->fieldId > kMaxFieldId) {
            problem = "field " + f->fieldName + " has the id " + std::to_string(f->fieldId);
            return std::nullopt;
        }
        if (!byId.emplace(f->fieldId, f).second) {
            // Here byId[...] finds the field already stored under the id, so both names are
            // reported.
            problem = "fields " + byId[f->fieldId]->fieldName + " and " + f->fieldName + " share the id " + std::to_string(f->fieldId);
            return std::nullopt;
        }
    }
    if (byId.empty()) {
        problem = "no field of the relation is known";
        return std::nullopt;
    }
    // Ids 0, 1 and 4 give 5 descriptors, with 2 and 3 filled as dropped fields.
    const int count = byId.rbegin()->first + 1;
    // The bitmap counts every descriptor, gaps included: 5 descriptors take 4 bytes, 33 would take
    // 8.
    std::uint32_t offset = FirstOffset(static_cast<std::size_t>(count));
    std::vector<TFormatBlobAnc> descriptors;
    descriptors.reserve(static_cast<std::size_t>(count));
    for (int id = 0; id < count; ++id) {
        const auto found = byId.find(id);
        if (found == byId.end()) {
            descriptors.push_back(TFormatBlobAnc::Make(form, kDtypeDeleted, 0, 0, 0, 0));
            continue;
        }
        const RelationFieldRow& f = *found->second;
        const auto type = StoredTypeOf(f.fieldType, f.fieldLength, f.dimensions);
        // A zero length or one beyond 16 bits is rejected; a varying string of length 65534
        // becomes 65536 and fails.
        if (!type || type->length <= 0 || type->length > 0xFFFF) {
            problem = "field " + f.fieldName + " has the type " + std::to_string(f.fieldType) + " of length " +
                      std::to_string(f.fieldLength);
            return std::nullopt;
        }
        int scale = f.fieldScale;
        int subType = f.fieldSubType;
        if (type->dataType == kDtypeArray) {
            scale = subType = 0;  // the element's scale and sub type stay with the array's own description
        } else if (IsText(type->dataType)) {
            scale = 0;
            // The character set fills the low byte (a negative one becomes 0) and the collation
            // the bits above it.
            subType = std::max(f.charset, 0) | (f.collation << 8);
        } else if (type->dataType == kDtypeBlob && f.fieldSubType == 1) {
            scale = std::max(f.charset, 0);  // a text blob keeps its character set in the scale
        }
        if (f.computed) {
            // A computed field gets offset 0 and leaves the running offset unchanged.
            descriptors.push_back(TFormatBlobAnc::Make(form, type->dataType, scale, type->length, subType, 0));
            continue;
        }
        offset = Align(offset, AlignmentOf(type->dataType, rule));
        descriptors.push_back(TFormatBlobAnc::Make(form, type->dataType, scale, type->length, subType, offset));
        // With fields SHORT, LONG, DOUBLE: the bitmap takes 4, the SHORT sits at 4, the LONG at 8,
        // and the DOUBLE at 16 by rule 8 or at 12 by rule 4.
        offset += static_cast<std::uint32_t>(type->length);
    }
    return TRDBFormat(relationId, formatNumber, std::move(descriptors));
}

}  // namespace korvandel
