#include "column_plan.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "metadata/format_rebuild.h"
#include "metadata/messages.h"
#include "records/charsets.h"
#include "storage/ods.h"

namespace korvandel {

FieldFacts DdlColumnSource::Facts(int relationId, int fieldId) {
    FieldFacts facts;
    facts.name = FieldNameById(relationId, fieldId);
    facts.domainCharset = DomainCharset(relationId, fieldId);
    return facts;
}

const PlannedColumn* ColumnPlan::BySlot(std::size_t fieldId) const {
    for (const PlannedColumn& c : columns) {
        if (static_cast<std::size_t>(c.fieldId) == fieldId) return &c;
    }
    return nullptr;
}

int MaxBytesPerCharacter(int charsetId) {
    const std::string name = CharsetName(charsetId);
    if (name.empty()) return 0;
    if (name == "UTF8" || name == "GB18030") return 4;
    if (name == "UNICODE_FSS") return 3;
    if (name == "SJIS_0208" || name == "EUCJ_0208" || name == "KSC_5601" || name == "BIG_5" || name == "GB_2312" ||
        name == "GBK" || name == "CP943C") {
        return 2;
    }
    return 1;
}

int TextColumnCharset(const TFormatBlobAnc& descriptor, int domainCharset, int defaultCharset) {
    const int own = descriptor.SubType() & 0xFF;
    if (MaxBytesPerCharacter(own) > 0) return own;
    if (MaxBytesPerCharacter(domainCharset) > 0) return domainCharset;
    if (MaxBytesPerCharacter(defaultCharset) > 0) return defaultCharset;
    return -1;
}

namespace {

bool IsExactNumeric(int code) {
    return code == kDtypeShort || code == kDtypeLong || code == kDtypeDouble || code == kDtypeInt64 || code == kDtypeInt128;
}

// The type table: the declaration of a code by itself, empty when the code has none.
std::string TableType(int code, int length) {
    switch (code) {
        case kDtypeText: return "CHAR(" + std::to_string(length) + ")";
        case kDtypeVarying: return "VARCHAR(" + std::to_string(length - 2) + ")";
        case kDtypeShort: return "SMALLINT";
        case kDtypeLong: return "INTEGER";
        case kDtypeReal: return "FLOAT";
        case kDtypeDouble: return "DOUBLE PRECISION";
        case kDtypeSqlDate: return "DATE";
        case kDtypeSqlTime: return "TIME";
        case kDtypeTimestamp: return "TIMESTAMP";
        case kDtypeBlob: return "BLOB SUB_TYPE 0 SEGMENT SIZE 80";
        case kDtypeInt64: return "BIGINT";
        case kDtypeIbBoolean:
        case kDtypeBoolean: return "BOOLEAN";
        case kDtypeInt128: return "INT128";
        case kDtypeDec64: return "DECFLOAT(16)";
        case kDtypeDec128: return "DECFLOAT(34)";
        case kDtypeTimeTz: return "TIME WITH TIME ZONE";
        case kDtypeTimestampTz: return "TIMESTAMP WITH TIME ZONE";
        default: return {};
    }
}

bool IsInterBaseWithNumericBigint(OdsVersion ods) { return ods == ODS_IB_16_0 || ods == ODS_IB_17_0 || ods == ODS_IB_18_0; }

// The most digits the storage of an exact numeric holds, as the engine picks the storage by precision.
int StorageDigits(int code) {
    switch (code) {
        case kDtypeShort: return 4;
        case kDtypeLong: return 9;
        case kDtypeInt64: return 18;
        case kDtypeInt128: return 38;
        default: return 15;
    }
}
// The fewest digits that make the engine choose the code's storage: NUMERIC takes a SMALLINT up to 4
// digits, DECIMAL at least an INTEGER.
int FewestDigits(int code, bool numeric) {
    switch (code) {
        case kDtypeLong: return numeric ? 5 : 1;
        case kDtypeInt64: return 10;
        case kDtypeInt128: return 19;
        default: return 1;
    }
}

struct ExactDeclaration {
    std::string type;
    bool adjusted = false;  // the precision given was changed to fit the scale or the storage
};

// defaultPrecision: the digits declared when neither the descriptor nor the domain gives a precision.
ExactDeclaration ExactNumeric(const TFormatBlobAnc& d, OdsVersion ods, int domainPrecision, int defaultPrecision) {
    const int code = d.DataType();
    const int sub = d.SubType();
    const int scale = d.Scale();
    if (sub == 0 && scale == 0 && code != kDtypeDouble) {
        if (code == kDtypeInt64 && IsInterBaseWithNumericBigint(ods)) return {"NUMERIC (18,0)"};
        return {TableType(code, d.Length())};
    }
    if (scale > 0) return {TableType(code, d.Length())};
    const bool numeric = (code != kDtypeDouble && sub == 1) || (code == kDtypeDouble && sub == 0);
    const std::string word = numeric ? "NUMERIC" : "DECIMAL";
    const std::string places = std::to_string(std::abs(scale));
    // A double's own precision only: the domain of a plain DOUBLE PRECISION may name one without meaning it.
    const int given = d.Precision() != 0 ? d.Precision() : (code == kDtypeDouble && scale == 0 ? 0 : domainPrecision);
    int precision = given;
    if (precision == 0) {
        if (code == kDtypeDouble) return {"DOUBLE PRECISION"};
        precision = code == kDtypeInt128 ? 38 : defaultPrecision;
    }
    if (code != kDtypeDouble) {
        // A declaration the engine accepts (never fewer digits than places, never more than it allows) whose
        // storage holds the values as they were written: at least as wide as the one they were written in.
        const int lowest = std::max(std::abs(scale), FewestDigits(code, numeric));
        precision = std::min(std::max(precision, lowest), code == kDtypeInt128 ? 38 : 18);
    }
    return {word + "(" + std::to_string(precision) + "," + places + ")", given != 0 && precision != given};
}

std::string ExactNumericType(const TFormatBlobAnc& d, OdsVersion ods, int domainPrecision) {
    return ExactNumeric(d, ods, domainPrecision, 18).type;
}

std::string CharsetClause(int charsetId) { return std::string(" CHARACTER SET ") + CharsetName(charsetId); }

// A text type: its length in characters of the column's set where that is known.
struct TextDeclaration {
    std::string type;     // "VARCHAR(10)", or the bytes with a comment
    std::string charset;  // " CHARACTER SET X", or empty
};
TextDeclaration TextType(const TFormatBlobAnc& d, int charsetId) {
    const int code = d.DataType();
    const int bytes = code == kDtypeVarying ? d.Length() - 2 : d.Length();
    const char* word = code == kDtypeVarying ? "VARCHAR(" : "CHAR(";
    const int perCharacter = MaxBytesPerCharacter(charsetId);
    // The descriptor holds bytes; the declaration counts characters of the column's set.
    if (perCharacter > 0 && bytes >= 0 && bytes % perCharacter == 0) {
        return {word + std::to_string(bytes / perCharacter) + ")", CharsetClause(charsetId)};
    }
    return {TableType(code, d.Length()) + msg::ByteLengthComment(charsetId), ""};
}

std::string BlobType(int subType, int segmentLength, int charsetId) {
    std::string type = "BLOB SUB_TYPE " + std::to_string(subType) + " SEGMENT SIZE " +
                       std::to_string(segmentLength > 0 ? segmentLength : 80);
    if (subType == 1 && MaxBytesPerCharacter(charsetId) > 0) type += CharsetClause(charsetId);
    return type;
}

// The character set of a text blob: the descriptor keeps it in its scale from Firebird 2.0 on.
int BlobCharset(const TFormatBlobAnc& d, OdsVersion ods, const FieldFacts& facts, int defaultCharset) {
    const bool scaleIsCharset = (OdsMajor(ods) & 0x8000) != 0;
    if (scaleIsCharset && MaxBytesPerCharacter(d.Scale() & 0xFF) > 0) return d.Scale() & 0xFF;
    if (MaxBytesPerCharacter(facts.domainCharset) > 0) return facts.domainCharset;
    if (MaxBytesPerCharacter(defaultCharset) > 0) return defaultCharset;
    return -1;
}

// The most characters of the engine's literal of each type carried as text.
int LiteralLength(int code) {
    switch (code) {
        case kDtypeInt64: return 21;
        case kDtypeInt128: return 41;
        case kDtypeDec64: case kDtypeDec128: return 42;
        case kDtypeSqlTime: return 13;
        default: return 64;
    }
}

struct Declaration {
    Declaration(std::string t, ColumnCarry c = ColumnCarry::AsStored, std::string why = {})
        : type(std::move(t)), carry(c), converted(std::move(why)) {}
    std::string type;
    ColumnCarry carry;
    std::string converted;
};

Declaration AsText(int code, std::string why) {
    return {"VARCHAR(" + std::to_string(LiteralLength(code)) + ") CHARACTER SET ASCII", ColumnCarry::Text, std::move(why)};
}

class Planner {
public:
    Planner(OdsVersion ods, const DestinationTraits& target, int defaultCharset)
        : ods_(ods), target_(target), defaultCharset_(defaultCharset) {}

    Declaration Declare(const TFormatBlobAnc& d, const FieldFacts& facts) const {
        const int code = d.DataType();
        Declaration out = Scalar(d, facts);
        if (code == kDtypeArray) out = Array(facts);
        if (facts.computed && out.converted.empty()) out.converted = msg::kConvertedComputed;
        return out;
    }

private:
    Declaration Scalar(const TFormatBlobAnc& d, const FieldFacts& facts) const {
        const int code = d.DataType();
        const std::string source = SourceName(d, facts);
        switch (code) {
            case kDtypeText:
            case kDtypeVarying: {
                const TextDeclaration t = TextType(d, TextColumnCharset(d, facts.domainCharset, defaultCharset_));
                return {t.type + t.charset};
            }
            case kDtypeBlob:
                return {BlobType(d.SubType(), facts.segmentLength, BlobCharset(d, ods_, facts, defaultCharset_))};
            case kDtypeInt128:
            case kDtypeDec64:
            case kDtypeDec128:
            case kDtypeTimeTz:
            case kDtypeTimestampTz:
                if (target_.HasFirebird4Types()) return {code == kDtypeInt128 ? ExactNumericType(d, ods_, facts.precision) : TableType(code, d.Length())};
                return AsText(code, msg::ConvertedToText(source, "the destination has no such type"));
            case kDtypeInt64:
                if (target_.dialect == 1) return AsText(code, msg::ConvertedToText(source, "a dialect 1 database has no 64-bit exact numerics"));
                break;
            case kDtypeSqlTime:
                if (target_.dialect == 1) return AsText(code, msg::ConvertedToText(source, "a dialect 1 database has no TIME"));
                break;
            case kDtypeSqlDate:
                if (target_.dialect == 1) return {"DATE", ColumnCarry::AsStored, msg::kConvertedDialect1Date};
                break;
            default: break;
        }
        if (IsExactNumeric(code)) {
            if (std::abs(d.Scale()) > StorageDigits(code)) {
                return AsText(code, msg::ConvertedToText(source, "no exact numeric declaration holds its scale"));
            }
            if (code == kDtypeDouble && d.Scale() < 0) {
                // A dialect 1 NUMERIC: a double with a scale. Dialect 1 declares it again (its precision is
                // seldom kept; a double's 15 digits stand in); a dialect 3 database would store that
                // declaration as an integer, which changes the values, so there it stays a double.
                const int precision = d.Precision() != 0 ? d.Precision() : facts.precision != 0 ? facts.precision : 15;
                const std::string declared = (d.SubType() == 0 ? "NUMERIC(" : "DECIMAL(") +
                                             std::to_string(std::max(precision, -d.Scale())) + "," +
                                             std::to_string(-d.Scale()) + ")";
                if (target_.dialect == 1) return {declared};
                return {"DOUBLE PRECISION", ColumnCarry::AsStored, msg::ConvertedDoubleNumeric(declared)};
            }
            // Without a known precision 18 digits are declared, which dialect 1 would keep as
            // doubles: there the storage's own digits keep the values exact.
            const ExactDeclaration exact =
                ExactNumeric(d, ods_, facts.precision, target_.dialect == 1 ? StorageDigits(code) : 18);
            return {exact.type, ColumnCarry::AsStored,
                    exact.adjusted && !facts.computed ? msg::ConvertedPrecision(facts.precision, exact.type) : ""};
        }
        const std::string type = TableType(code, d.Length());
        if (type.empty()) return {"BLOB SUB_TYPE 0 SEGMENT SIZE 80", ColumnCarry::StoredBytes, msg::ConvertedStoredBytes(code, d.Length())};
        return {type};
    }

    // What the source declared, for the "converted" lines.
    std::string SourceName(const TFormatBlobAnc& d, const FieldFacts& facts) const {
        const int code = d.DataType();
        if (code == kDtypeInt128 || IsExactNumeric(code)) return ExactNumericType(d, ods_, facts.precision);
        const std::string type = TableType(code, d.Length());
        return type.empty() ? "type " + std::to_string(code) : type;
    }

    Declaration Array(const FieldFacts& facts) const {
        std::optional<StoredType> stored;
        if (facts.fieldType != 0) stored = StoredTypeOf(facts.fieldType, facts.fieldLength, 0);
        const bool boundsKnown = !facts.bounds.empty() && (facts.dimensions == 0 || facts.dimensions == static_cast<int>(facts.bounds.size()));
        if (!stored || !boundsKnown) return {"BLOB SUB_TYPE 0 SEGMENT SIZE 80", ColumnCarry::ArrayBytes, msg::kConvertedArrayBytes};
        const bool text = stored->dataType == kDtypeText || stored->dataType == kDtypeVarying;
        const int subType = text ? std::max(facts.domainCharset, 0) : facts.fieldSubType;
        const TFormatBlobAnc element = TFormatBlobAnc::Make(DescriptorForm{12, false}, stored->dataType, text ? 0 : facts.fieldScale,
                                                            stored->length, subType, 0);
        FieldFacts elementFacts = facts;
        elementFacts.computed = false;
        const Declaration scalar = Scalar(element, elementFacts);
        if (scalar.carry != ColumnCarry::AsStored || !scalar.converted.empty() || stored->dataType == kDtypeBlob) {
            return {"BLOB SUB_TYPE 0 SEGMENT SIZE 80", ColumnCarry::ArrayBytes, msg::kConvertedArrayElementType};
        }
        std::string dims;
        for (const ArrayBound& b : facts.bounds) {
            dims += (dims.empty() ? "" : ",") + std::to_string(b.lower) + ":" + std::to_string(b.upper);
        }
        std::string type = scalar.type;
        std::string charset;
        if (const auto at = type.find(" CHARACTER SET "); at != std::string::npos) {
            charset = type.substr(at);
            type.erase(at);
        }
        return {type + " [" + dims + "]" + charset, ColumnCarry::ArrayElements, ""};
    }

    OdsVersion ods_;
    DestinationTraits target_;
    int defaultCharset_;
};

}  // namespace

std::string ColumnTypeText(const TFormatBlobAnc& d, OdsVersion ods, int charsetId) {
    const int code = d.DataType();
    if (code == kDtypeText || code == kDtypeVarying) {
        const TextDeclaration t = TextType(d, charsetId);
        return t.type + t.charset;
    }
    if (IsExactNumeric(code)) return ExactNumericType(d, ods, 0);
    if (code == kDtypeBlob) return BlobType(d.SubType(), 0, charsetId);
    return TableType(code, d.Length());
}

ColumnPlan PlanColumns(const TRDBFormat& format, int relationId, DdlColumnSource& source, OdsVersion sourceOds,
                       const DestinationTraits& target) {
    ColumnPlan plan;
    plan.relationId = relationId;
    plan.formatNumber = format.FormatNumber();
    plan.descriptorCount = format.DescriptorCount();
    const Planner planner(sourceOds, target, source.DefaultCharset());
    std::set<std::string> taken;
    bool allPlaced = true;
    for (std::size_t i = 0; i < format.DescriptorCount(); ++i) {
        const TFormatBlobAnc& d = format.Descriptor(i);
        if (d.DataType() == kDtypeDeleted) {
            plan.removed.push_back(i);
            continue;
        }
        const int fieldId = static_cast<int>(i);
        const FieldFacts facts = source.Facts(relationId, fieldId);
        PlannedColumn c;
        c.fieldId = fieldId;
        c.name = facts.name;
        c.named = !c.name.empty();
        if (!c.named) c.name = "UNKFLD_" + std::to_string(++plan.unnamed);
        // Two fields of one name (a damaged RDB$RELATION_FIELDS) would cost the table its CREATE: the later
        // one takes its field id into its name.
        if (!taken.insert(c.name).second) {
            c.name += '_';
            c.name += std::to_string(fieldId);
            taken.insert(c.name);
        }
        const Declaration declared = planner.Declare(d, facts);
        c.type = declared.type;
        c.carry = declared.carry;
        c.converted = declared.converted;
        c.computed = facts.computed;
        c.position = facts.position;
        if (c.named && c.position < 0) allPlaced = false;
        plan.columns.push_back(std::move(c));
    }
    if (allPlaced) {
        // Unnamed fields have no place of their own: they follow the named ones, in the format's order.
        std::stable_sort(plan.columns.begin(), plan.columns.end(), [](const PlannedColumn& a, const PlannedColumn& b) {
            if (a.named != b.named) return a.named;
            return a.named && a.position < b.position;
        });
    }
    return plan;
}

}  // namespace korvandel
