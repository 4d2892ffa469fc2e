#pragma once
// The rest of the schema beside the tables: domains, exceptions, functions, procedures, packages, views,
// checks, triggers, roles, grants and comments, read from the system relations that keep them and written
// as SQL from the source texts the file holds, in the order the engine's own extract writes them. Every
// object is a statement of its own, so that one the destination refuses costs nothing else.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "metadata/sql_names.h"

namespace korvandel {

class TVizudizDBStructure;
class SystemRow;

enum class SchemaPhase {
    BeforeTables,  // what table columns and rows may need: collations, domains, exceptions, external functions
    AfterTables,   // the tables' columns put on their domains, before keys name them (a key's column keeps its type)
    AfterRows,     // what would act on the rows being brought back, or needs the tables: the rest
};

struct SchemaStatement {
    SchemaPhase phase = SchemaPhase::AfterRows;
    std::string kind;  // "domain", "procedure", ... as the messages name it
    std::string name;
    std::string sql;   // one statement, without a terminator
    bool psql = false; // holds a PSQL body: a script must change its terminator around it
    // Statements that follow sql as one step each, and only once every step before them has run.
    std::vector<std::string> then;
};

struct SchemaScript {
    std::vector<SchemaStatement> statements;
    // Objects read, by kind, and the objects that could not be written with why ("KIND NAME: why").
    std::map<std::string, int> read;
    std::vector<std::string> notWritten;
};

// The schema objects of the file, in the engine's order. A system relation that can not be read leaves
// its objects out (logged by the reader); an object whose source text is lost is listed in notWritten.
SchemaScript ReadSchemaObjects(TVizudizDBStructure& model, const SqlNames& names);

// The statements as an isql script: ";" after each, PSQL bodies between SET TERM lines.
std::string SchemaScriptText(const SchemaScript& script);

// The SQL type of an RDB$FIELDS record (or of a function argument, which carries the same columns):
// "NUMERIC(12, 2)", "VARCHAR(40) CHARACTER SET UTF8", "BLOB SUB_TYPE TEXT SEGMENT SIZE 80"; empty for a
// type code no engine defines. charsets names the character sets by id.
std::string DomainTypeText(const SystemRow& field, const std::map<std::int64_t, std::string>& charsets);

// 'text' with its quotes doubled.
std::string SqlStringLiteral(const std::string& text);

}  // namespace korvandel
