#pragma once
// SQL for the structure read from a damaged database: the CREATE TABLE text of a relation from its
// newest record format, the column types of format descriptors, and the keys and indices script from
// the model's index and constraint tables. Texts use "\r\n" between lines, as the window shows them.
#include <string>
#include <vector>

#include "common/ods_version.h"
#include "metadata/column_plan.h"
#include "metadata/sql_names.h"
#include "records/record_format.h"

namespace korvandel {

class TLogger2;

struct DdlSettings {
    OdsVersion ods = 0;
    bool logDeletedFields = false;  // "Log deleted fields"
    TLogger2* log = nullptr;
    DestinationTraits target;       // the engine the text is for
};

// Bytes a character takes at most in a character set; 0 for an id the engines do not define.
int MaxBytesPerCharacter(int charsetId);
// The id of a character set name ("UTF8"), -1 for a name the engines do not define.
int CharsetIdByName(const std::string& name);

// The character set of a text column: the descriptor's own when it names a known set, else the domain's,
// else the database default; -1 when none of them is known.
int TextColumnCharset(const TFormatBlobAnc& descriptor, int domainCharset, int defaultCharset);

// The CREATE TABLE text of a format: a header comment, a column line per column of its plan (named by the
// column source, or "UNKFLD_" + k) with a comment where it is converted, comments for removed fields, and
// a note when the columns written differ from the descriptors.
std::string GetSQL(const TRDBFormat& format, const std::string& relationName, const SqlNames& names, int relationId,
                   DdlColumnSource& columns, const DdlSettings& settings);
// The same text from a plan made already.
std::string PlanSql(const ColumnPlan& plan, const std::string& relationName, const SqlNames& names, const DdlSettings& settings);
// One column's definition, "NAME TYPE", as CREATE TABLE and ALTER TABLE ADD write it.
std::string ColumnDefinition(const PlannedColumn& column, const SqlNames& names);

// "CREATE GENERATOR N;\r\nSET GENERATOR N TO V;": the generator list's "Copy Script".
std::string GeneratorScript(const std::string& name, std::int64_t value, const SqlNames& names);
// "SET GENERATOR N TO V;": a line of the generators file.
std::string SetGeneratorLine(const std::string& name, std::int64_t value, const SqlNames& names);

// A system-made constraint name: "INTEG_" in any letter case followed by decimal digits only.
bool IsSystemConstraintName(const std::string& name);

}  // namespace korvandel
