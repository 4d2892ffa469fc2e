/*
 * Builds schema scripts as text. SchemaPhaseScript copies the statements of one phase into a fresh
 * SchemaScript and renders it with SchemaScriptText. WholeSchemaScript puts the session's own
 * output between the three phases: each relation's DDL, the index lines and the generators.
 */
#include "metadata/schema_script.h"

#include "common/text_utils.h"
#include "metadata/database_model.h"
#include "metadata/database_session.h"

namespace korvandel {

std::string SchemaPhaseScript(const SchemaScript& schema, SchemaPhase phase, bool notes) {
    SchemaScript part;
    for (const SchemaStatement& s : schema.statements) {
        if (s.phase == phase) part.statements.push_back(s);
    }
    if (notes) part.notWritten = schema.notWritten;
    // A phase with neither statements nor notes gives an empty string rather than a lone line
    // break.
    return part.statements.empty() && part.notWritten.empty() ? std::string() : SchemaScriptText(part) + "\n";
}

std::string WholeSchemaScript(DatabaseSession& session, const SchemaScript& schema) {
    std::string text = SchemaPhaseScript(schema, SchemaPhase::BeforeTables, false);
    for (const RelationListRow& row : session.Relations().Rows()) {
        const std::string ddl = ToUnixLineBreaks(session.DdlText(row.relationId));
        if (!ddl.empty()) text += ddl + "\n\n";
    }
    text += SchemaPhaseScript(schema, SchemaPhase::AfterTables, false);
    for (const std::string& line : session.IndicesScript()) text += line + "\n";
    text += "\n";
    std::size_t count = 0;
    text += session.Model().GeneratorsScript(SqlNames(session.NameRules()), count);
    text += '\n';
    // Only this last phase passes notes, so the objects that can not be written are listed once,
    // at the end.
    text += SchemaPhaseScript(schema, SchemaPhase::AfterRows, true);
    return text;
}

}  // namespace korvandel
