/*
 * Turns a relation's column plan into CREATE TABLE text, and writes generator statements and the
 * system-constraint name test. GetSQL makes the plan with PlanColumns from a format, the column
 * source and the settings' ODS and target, then hands it to PlanSql. PlanSql writes one line per
 * planned column, a comment per removed field, and a closing note when the written columns differ
 * from the descriptor count. Problems found on the way go to the settings' logger only when one is
 * set; the texts are written either way.
 */
#include "ddl.h"

#include <cctype>
#include <cstdlib>

#include "common/logger.h"
#include "common/text_utils.h"
#include "metadata/messages.h"
#include "records/charsets.h"
#include "storage/ods.h"

namespace korvandel {

// Tries each id from 0 to 255 against CharsetName, comparing upper-cased, so "utf8" finds the same
// id as "UTF8" and the lowest matching id wins. An empty name never matches and gives -1.
int CharsetIdByName(const std::string& name) {
    const std::string upper = ToUpperAscii(name);
    for (int id = 0; id < 256; ++id) {
        if (upper == CharsetName(id) && !upper.empty()) return id;
    }
    return -1;
}

std::string ColumnDefinition(const PlannedColumn& column, const SqlNames& names) {
    std::string text = names.Write(column.name) + " " + column.type;
    if (!column.converted.empty()) text += " /* " + msg::ConvertedComment(column.converted) + " */";
    return text;
}

std::string PlanSql(const ColumnPlan& plan, const std::string& relationName, const SqlNames& names, const DdlSettings& settings) {
    TLogger2* log = settings.log;
    const std::size_t count = plan.descriptorCount;
    const int number = plan.formatNumber;
    const int relationId = plan.relationId;
    // A plan with no descriptors gives an empty string, not a table without columns.
    if (count == 0) {
        if (log) log->Error(msg::GetSqlNoFormat(relationId, number));
        return {};
    }
    std::string sql = std::string(msg::kDdlHeader) + "create table " + names.Write(relationName) + " (";
    bool first = true;
    for (const PlannedColumn& c : plan.columns) {
        if (log && !c.named) log->Error(msg::FieldNameNotFound(static_cast<std::size_t>(c.fieldId), relationId));
        if (log && !c.converted.empty()) log->Warning(msg::ColumnConverted(relationId, c.name, c.converted));
        // A comma goes before every column line but the first, so the last column has none before
        // the closing ")".
        sql += std::string(first ? "" : ",") + "\r\n" + ColumnDefinition(c, names);
        first = false;
    }
    // Removed fields have no place among the columns: they are noted after them.
    for (const std::size_t i : plan.removed) {
        if (settings.logDeletedFields && log) log->Info(msg::GetSqlRemovedField(number, count, relationId, i));
        sql += msg::RemovedFieldComment(i);
    }
    sql += "\r\n);";
    // Example: 5 descriptors and 4 columns written add the note. It is logged as an Error when
    // some fields had no name, else as a Warning, and it is put into the SQL even without a
    // logger.
    const int written = static_cast<int>(plan.columns.size());
    if (static_cast<std::size_t>(written) != count) {
        std::string note = msg::FieldCountNote(relationId, number, written, count);
        if (plan.unnamed > 0) note += msg::UnnamedFieldsNote(plan.unnamed);
        if (log) {
            if (plan.unnamed > 0) {
                log->Error("GetSQL: " + note);
            } else {
                log->Warning("GetSQL: " + note);
            }
        }
        sql += "\r\n/* " + note + " */\r\n";
    }
    return sql;
}

std::string GetSQL(const TRDBFormat& format, const std::string& relationName, const SqlNames& names, int relationId,
                   DdlColumnSource& columns, const DdlSettings& settings) {
    return PlanSql(PlanColumns(format, relationId, columns, settings.ods, settings.target), relationName, names, settings);
}

std::string SetGeneratorLine(const std::string& name, std::int64_t value, const SqlNames& names) {
    return "SET GENERATOR " + names.Write(name) + " TO " + std::to_string(value) + ";";
}

std::string GeneratorScript(const std::string& name, std::int64_t value, const SqlNames& names) {
    return "CREATE GENERATOR " + names.Write(name) + ";\r\n" + SetGeneratorLine(name, value, names);
}

bool IsSystemConstraintName(const std::string& name) {
    // Example: "integ_12" passes, while "INTEG_" alone (nothing after the prefix) and "INTEG_1A"
    // do not.
    if (name.size() <= 6 || ToUpperAscii(name.substr(0, 6)) != "INTEG_") return false;
    for (std::size_t i = 6; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

}  // namespace korvandel
