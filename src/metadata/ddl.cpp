#include "ddl.h"

#include <cctype>
#include <cstdlib>

#include "common/logger.h"
#include "common/text_utils.h"
#include "metadata/messages.h"
#include "records/charsets.h"
#include "storage/ods.h"

namespace korvandel {

namespace {

bool IsExactNumeric(int code) {
    return code == kDtypeShort || code == kDtypeLong || code == kDtypeDouble || code == kDtypeInt64;
}

// The type of the type table, before the exact-numeric rules; empty when the code has none.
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
        case kDtypeArray: return msg::kArrayPlaceholder;
        case kDtypeInt64: return "BIGINT";
        case kDtypeIbBoolean:
        case kDtypeBoolean: return "BOOLEAN";
        case kDtypeInt128: return "INT128";
        default: return {};
    }
}

bool IsInterBaseWithNumericBigint(OdsVersion ods) {
    return ods == ODS_IB_16_0 || ods == ODS_IB_17_0 || ods == ODS_IB_18_0;
}

std::string ExactNumericType(const TFormatBlobAnc& d, OdsVersion ods) {
    const int code = d.DataType();
    const int sub = d.SubType();
    const int scale = d.Scale();
    if (sub == 0 && scale == 0 && code != kDtypeDouble) {
        if (code == kDtypeInt64 && IsInterBaseWithNumericBigint(ods)) return "NUMERIC (18,0)";
        return TableType(code, d.Length());
    }
    if (scale > 0) return TableType(code, d.Length());
    const bool numeric = (code != kDtypeDouble && sub == 1) || (code == kDtypeDouble && sub == 0);
    const std::string word = numeric ? "NUMERIC" : "DECIMAL";
    const std::string places = std::to_string(std::abs(scale));
    if (d.Precision() != 0) return word + "(" + std::to_string(d.Precision()) + "," + places + ")";
    if (code == kDtypeDouble) return "DOUBLE PRECISION";
    return word + "(18," + places + ")";
}

std::string TextType(const TFormatBlobAnc& d, int charsetId) {
    const int code = d.DataType();
    const int bytes = code == kDtypeVarying ? d.Length() - 2 : d.Length();
    const char* word = code == kDtypeVarying ? "VARCHAR(" : "CHAR(";
    const int perCharacter = MaxBytesPerCharacter(charsetId);
    // The descriptor holds bytes; the declaration counts characters of the column's set.
    if (perCharacter > 0 && bytes >= 0 && bytes % perCharacter == 0) {
        return word + std::to_string(bytes / perCharacter) + ") CHARACTER SET " + CharsetName(charsetId);
    }
    return TableType(code, d.Length()) + msg::ByteLengthComment(charsetId);
}

}  // namespace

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

int CharsetIdByName(const std::string& name) {
    const std::string upper = ToUpperAscii(name);
    for (int id = 0; id < 256; ++id) {
        if (upper == CharsetName(id) && !upper.empty()) return id;
    }
    return -1;
}

int TextColumnCharset(const TFormatBlobAnc& descriptor, int domainCharset, int defaultCharset) {
    const int own = descriptor.SubType() & 0xFF;
    if (MaxBytesPerCharacter(own) > 0) return own;
    if (MaxBytesPerCharacter(domainCharset) > 0) return domainCharset;
    if (MaxBytesPerCharacter(defaultCharset) > 0) return defaultCharset;
    return -1;
}

std::string ColumnTypeText(const TFormatBlobAnc& d, OdsVersion ods, int charsetId) {
    const int code = d.DataType();
    if (code == kDtypeText || code == kDtypeVarying) return TextType(d, charsetId);
    if (IsExactNumeric(code)) return ExactNumericType(d, ods);
    return TableType(code, d.Length());
}

std::string GetSQL(const TRDBFormat& format, const std::string& relationName, const SqlNames& names, int relationId,
                   DdlColumnSource& columns, const DdlSettings& settings) {
    TLogger2* log = settings.log;
    const std::size_t count = format.DescriptorCount();
    const int number = format.FormatNumber();
    if (count == 0) {
        if (log) log->Error(msg::GetSqlNoFormat(relationId, number));
        return {};
    }
    std::string sql = std::string(msg::kDdlHeader) + "create table " + names.Write(relationName) + " (";
    int written = 0;
    int unnamed = 0;
    const int defaultCharset = columns.DefaultCharset();
    for (std::size_t i = 0; i < count; ++i) {
        const TFormatBlobAnc& d = format.Descriptor(i);
        const int code = d.DataType();
        if (code == kDtypeDeleted) {
            if (settings.logDeletedFields && log) log->Info(msg::GetSqlRemovedField(number, count, relationId, i));
            sql += msg::RemovedFieldComment(i);
            continue;
        }
        if (code >= 25) {
            if (log) log->Error(msg::GetSqlUnknownBlob(number, count, relationId, i, code));
            sql += msg::UnknownTypeComment(i, code);
            continue;
        }
        if (TableType(code, d.Length()).empty()) {
            if (log) log->Error(msg::UnknownFieldType(code, i, relationId));
            sql += msg::UnknownTypeComment(i, code);
            continue;
        }
        const int fieldId = static_cast<int>(i);
        int charset = -1;
        if (code == kDtypeText || code == kDtypeVarying) {
            charset = TextColumnCharset(d, columns.DomainCharset(relationId, fieldId), defaultCharset);
        }
        const std::string type = ColumnTypeText(d, settings.ods, charset);
        std::string name = columns.FieldNameById(relationId, fieldId);
        if (name.empty()) {
            name = "UNKFLD_" + std::to_string(++unnamed);
            if (log) log->Error(msg::FieldNameNotFound(i, relationId));
        }
        if (written > 0) sql += ",";
        sql += "\r\n" + names.Write(name) + " " + type;
        ++written;
    }
    sql += "\r\n);";
    if (static_cast<std::size_t>(written) != count) {
        std::string note = msg::FieldCountNote(relationId, number, written, count);
        if (unnamed > 0) note += msg::UnnamedFieldsNote(unnamed);
        if (log) {
            if (unnamed > 0) {
                log->Error("GetSQL: " + note);
            } else {
                log->Warning("GetSQL: " + note);
            }
        }
        sql += "\r\n/* " + note + " */\r\n";
    }
    return sql;
}

std::string SetGeneratorLine(const std::string& name, std::int64_t value, const SqlNames& names) {
    return "SET GENERATOR " + names.Write(name) + " TO " + std::to_string(value) + ";";
}

std::string GeneratorScript(const std::string& name, std::int64_t value, const SqlNames& names) {
    return "CREATE GENERATOR " + names.Write(name) + ";\r\n" + SetGeneratorLine(name, value, names);
}

bool IsSystemConstraintName(const std::string& name) {
    if (name.size() <= 6 || ToUpperAscii(name.substr(0, 6)) != "INTEG_") return false;
    for (std::size_t i = 6; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

}  // namespace korvandel
