#pragma once
// Creating the relations of the damaged database in the destination: one relation's DDL text run as it
// is shown, and the structure export that runs every relation's text in list order.
#include <map>
#include <string>
#include <vector>

#include "common/context.h"
#include "destination/fb_client.h"
#include "metadata/database_session.h"

namespace korvandel {

enum class DdlRunResult {
    Executed,    // ran and committed
    NoFields,    // the relation's format has no fields: nothing to run
    NoTable,     // the text is no CREATE TABLE (a view's comment, an empty text)
    Declined,    // the user answered No
};

// Runs a relation's DDL text in the destination in one transaction, committed when it succeeds. Not
// silent, the user confirms first; an array placeholder in the text always asks. A failure is logged
// with the script, rolled back and thrown on.
DdlRunResult ExecuteRelationDDL(fb::Connection& destination, Context& context, const RelationListRow& row,
                                const std::string& ddl, bool silent);

struct StructureOutcome {
    int relationId = 0;
    std::string name;
    std::string result;  // "created", "skipped" or "failed"
    std::string detail;  // why it was skipped, or the error
    // Made column by column after the destination refused the whole statement: the columns it refused.
    std::map<std::string, std::string> refusedColumns;
};

struct StructureExportResult {
    int total = 0;
    int created = 0;
    int skipped = 0;
    int failed = 0;
    bool terminated = false;
    std::vector<StructureOutcome> relations;
};

// "Export Structure": every row of the relation list (or those of only, when given) in the list's order.
// A relation that fails is logged and the next one follows; the wait window's terminate request ends the
// run between relations. Only tables created and committed count as created.
StructureExportResult ExportStructure(DatabaseSession& session, fb::Connection& destination,
                                      const std::vector<int>* only = nullptr);

}  // namespace korvandel
