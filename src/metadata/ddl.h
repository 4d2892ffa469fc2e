#pragma once
// SQL for the structure read from a damaged database: the CREATE TABLE text of a relation from its
// newest record format, the column types of format descriptors, and the keys and indices script from
// the model's index and constraint tables. Texts use "\r\n" between lines, as the window shows them.
#include <string>
#include <vector>

#include "common/ods_version.h"
#include "metadata/sql_names.h"
#include "records/record_format.h"

namespace korvandel {

class TLogger2;

// What the columns of a relation are called and which character set their domains name, beyond what
// the descriptors hold.
class DdlColumnSource {
public:
    virtual ~DdlColumnSource() = default;
    // Empty when no name is known.
    virtual std::string FieldNameById(int relationId, int fieldId) = 0;
    // The character set id of the field's domain; -1 when not known.
    virtual int DomainCharset(int relationId, int fieldId) = 0;
    // The database's default character set id; -1 when not known.
    virtual int DefaultCharset() = 0;
};

struct DdlSettings {
    OdsVersion ods = 0;
    bool logDeletedFields = false;  // "Log deleted fields"
    TLogger2* log = nullptr;
};

// Bytes a character takes at most in a character set; 0 for an id the engines do not define.
int MaxBytesPerCharacter(int charsetId);
// The id of a character set name ("UTF8"), -1 for a name the engines do not define.
int CharsetIdByName(const std::string& name);

// The character set of a text column: the descriptor's own when it names a known set, else the domain's,
// else the database default; -1 when none of them is known.
int TextColumnCharset(const TFormatBlobAnc& descriptor, int domainCharset, int defaultCharset);

// The SQL type of a descriptor, or empty when the code has no SQL type (removed fields, unknown codes).
// For text columns charsetId (-1: unknown) decides between the declared character length with its
// character set and the stored length in bytes with a comment.
std::string ColumnTypeText(const TFormatBlobAnc& descriptor, OdsVersion ods, int charsetId = -1);

// The CREATE TABLE text of a format: a header comment, a column line per descriptor of an SQL type named
// by the column source (or "UNKFLD_" + k), comments for removed and unknown types, and a note when the
// columns written differ from the descriptors.
std::string GetSQL(const TRDBFormat& format, const std::string& relationName, const SqlNames& names, int relationId,
                   DdlColumnSource& columns, const DdlSettings& settings);

// "CREATE GENERATOR N;\r\nSET GENERATOR N TO V;": the generator list's "Copy Script".
std::string GeneratorScript(const std::string& name, std::int64_t value, const SqlNames& names);
// "SET GENERATOR N TO V;": a line of the generators file.
std::string SetGeneratorLine(const std::string& name, std::int64_t value, const SqlNames& names);

// A system-made constraint name: "INTEG_" in any letter case followed by decimal digits only.
bool IsSystemConstraintName(const std::string& name);

}  // namespace korvandel
