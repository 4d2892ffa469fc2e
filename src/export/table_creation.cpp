/*
 * Creates a table one column at a time after the destination refused it as one statement. The
 * first accepted column makes the table with CREATE TABLE, and each later column is added with
 * ALTER TABLE. Every statement goes through RunOwnTransaction, so an accepted column is committed
 * before the next one is tried, and a refused column rolls back alone.
 */
#include "table_creation.h"

#include "common/errors.h"
#include "common/logger.h"
#include "export/messages.h"

namespace korvandel {

std::string RunOwnTransaction(fb::Connection& destination, const std::string& sql) {
    fb::Transaction transaction(destination, fb::Tpb::ServerDefault);
    try {
        fb::Statement(transaction, sql).Execute();
        transaction.Commit();
        return {};
    } catch (const SilentAbort&) {
        throw;
    } catch (const std::exception& e) {
        if (transaction.Active()) transaction.Rollback();
        std::string why = e.what();
        // An error with no text still has to read as a refusal, because an empty return means
        // success.
        return why.empty() ? std::string("refused") : why;
    }
}

TableCreation CreateTableByColumns(fb::Connection& destination, Context& context, const std::string& writtenTable,
                                   const std::vector<std::pair<std::string, std::string>>& columns,
                                   const std::string& refusal) {
    TableCreation result;
    context.log.ExportWarning(msg::TableRetriedByColumns(writtenTable, refusal));
    for (const auto& [name, definition] : columns) {
        // Until a column is accepted, each column is tried as the table's only column. For
        // example, if A is refused and B accepted, B creates the table and C is then added.
        const std::string sql = result.created ? "ALTER TABLE " + writtenTable + " ADD " + definition + ";"
                                               : "CREATE TABLE " + writtenTable + " (" + definition + ");";
        const std::string why = RunOwnTransaction(destination, sql);
        if (why.empty()) {
            result.created = true;
            continue;
        }
        result.refusedColumns[name] = why;
        context.log.ExportError(msg::ColumnRefused(writtenTable, name, why));
    }
    if (!result.created) context.log.ExportError(msg::NoColumnCreated(writtenTable));
    return result;
}

}  // namespace korvandel
