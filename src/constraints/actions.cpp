// The actions on the registered objects: switching them off and on, counting and deleting the rows that
// break them, and the plain indices that stand in for deactivated foreign keys.
#include "common/errors.h"
#include "common/logger.h"
#include "common/messages.h"
#include "common/text_utils.h"
#include "common/ui_services.h"
#include "constraints/messages.h"
#include "constraints/registry.h"
#include "constraints/statements.h"

namespace korvandel {

using fb::Statement;
using fb::Tpb;
using fb::Transaction;

namespace {

// An item has a temporary foreign-key index exactly when indexRef holds its number;
// CreateTempFKIndex sets it and DropTempFKIndex clears it.
bool HasIndexRef(const TConstraintItem& item) { return item.indexRef.has_value(); }

}  // namespace

// Runs act on each row in order. Before each call it shows i of rows.size() on the progress bar
// and pumps events, then it clears the bar. An exception from act ends the loop before the bar is
// reset.
void DBConstrainter::ForEachRow(const std::vector<TConstraintItem>& rows, const std::function<void(const TConstraintItem&)>& act) {
    std::int64_t i = 0;
    for (const TConstraintItem& item : rows) {
        context_.ui.SetProgress(++i, static_cast<std::int64_t>(rows.size()), 0);
        context_.ui.Pump();
        act(item);
    }
    context_.ui.ResetProgress();
}

// Returns 0 on success or when no such item is registered, and -1 on any failure. The item's row
// is written back whether the statements succeed or fail, with any error kept in integrityMessage.
int DBConstrainter::DeactivateConstraint(bool quote, const std::string& kind, const std::string& name) {
    TLogger2& log = context_.log;
    log.ExportInfo(msg::Deactivating(name, kind));
    int result = 0;
    const SqlNames names = Names(quote);
    try {
        auto t = std::make_unique<Transaction>(connection_, Tpb::ServerDefault);
        auto item = ReadConstraintItem(*t, kind, name);
        if (!item) return 0;
        const int remembered = item->status;
        // -1 marks the count of breaking rows as unknown once the constraint's state changes.
        item->inconsistentItems = -1;
        item->integrityMessage.clear();
        context_.ui.SetStatusText(msg::DeactivateFor(names.Write(item->name)));
        try {
            for (const BoundSql& sql : DeactivateSql(*item, names)) Run(*t, sql);
            // Set only after every statement has run; a failure keeps the status read from the
            // registry.
            item->status = kDeactivated;
        } catch (const std::exception& e) {
            result = -1;
            item->integrityMessage = msg::FailedToDeactivate(ErrorDescription(e));
            log.ExportError(msg::CantDeactivate(name, kind, ErrorDescription(e)));
            // The failed statement may leave the transaction unusable for the item's row.
            t->Rollback();
            t = std::make_unique<Transaction>(connection_, Tpb::ServerDefault);
        }
        // The status and the messages are written in the same transaction as the statements, so
        // both commit together.
        try {
            UpdateConstraintItem(*t, *item);
            t->Commit();
        } catch (const std::exception& e) {
            result = -1;
            if (t->Active()) t->Rollback();
            // Neither the statements nor the row were committed, so the status goes back to the
            // remembered one in a fresh transaction. If this write fails as well, the outer catch
            // reports it.
            Transaction repair(connection_, Tpb::ServerDefault);
            item->status = remembered;
            item->AppendIntegrityMessage(msg::FailedToDeactivate(ErrorDescription(e)));
            log.ExportError(msg::CantDeactivate(name, kind, ErrorDescription(e)));
            UpdateConstraintItem(repair, *item);
            repair.Commit();
        }
    } catch (const std::exception& e) {
        result = -1;
        ExportErrorBox(msg::CantUpdate(name, kind, ErrorDescription(e)));
    }
    context_.ui.SetStatusText("");
    return result;
}

// Returns false when the activation or its registry write fails, and true when no item is found.
// With skipCount false, the breaking rows are counted afterwards in a separate transaction, and a
// failed count does not change the result.
bool DBConstrainter::ActivateConstraint(bool quote, const std::string& kind, bool skipCount, const std::string& name) {
    TLogger2& log = context_.log;
    log.ExportInfo(msg::Activating(name, kind));
    bool result = true;
    const SqlNames names = Names(quote);
    try {
        std::unique_ptr<TConstraintItem> item;
        {
            // The enclosing block ends t before the repair transaction below opens.
            Transaction t(connection_, Tpb::ServerDefault);
            item = ReadConstraintItem(t, kind, name);
            if (!item) return true;
            const int remembered = item->status;
            item->integrityMessage.clear();
            item->countMessage.clear();
            context_.ui.SetStatusText(msg::ActivateFor(names.Write(item->name)));
            try {
                // The engine adds a check without looking at the rows already there: the registry would say
                // Active over rows that break it. They are counted first.
                if (item->kind == kKindCheck) {
                    // A count above zero throws, so the catch below restores the status and
                    // records the number in the failure message.
                    const std::int64_t breaking = ScalarOf(t, CountSql(*item, names).sql);
                    if (breaking > 0) throw KorvandelError(msg::RowsBreakCheck(breaking));
                }
                for (const BoundSql& sql : ActivateSql(*item, names)) Run(t, sql);
                item->status = kActive;
                UpdateConstraintItem(t, *item);
                t.Commit();
            } catch (const std::exception& e) {
                result = false;
                if (t.Active()) t.Rollback();
                item->status = remembered;
                item->integrityMessage = msg::FailedToActivate(ErrorDescription(e));
                item->inconsistentItems = -1;
                log.ExportError(msg::CantActivate(name, kind, ErrorDescription(e)));
            }
        }
        // The failed transaction was rolled back, so the restored status and message are written
        // in a new one.
        if (!result) {
            Transaction repair(connection_, Tpb::ServerDefault);
            UpdateConstraintItem(repair, *item);
            repair.Commit();
        }
        if (!skipCount) {
            item->inconsistentItems = -1;
            // Counting runs after the activation has committed, so a failed count can not undo it;
            // it only records countMessage and -1.
            try {
                Transaction t(connection_, Tpb::ServerDefault);
                CountInconsistent(*item, names, t);
                UpdateConstraintItem(t, *item);
                t.Commit();
            } catch (const std::exception& e) {
                item->countMessage = ErrorDescription(e);
                item->inconsistentItems = -1;
                log.ExportError(msg::CantCountOnActivate(name, kind, ErrorDescription(e)));
                Transaction repair(connection_, Tpb::ServerDefault);
                UpdateConstraintItem(repair, *item);
                repair.Commit();
            }
        }
    } catch (const std::exception& e) {
        result = false;
        log.ExportError(msg::CantUpdateActivate(name, kind, ErrorDescription(e)));
    }
    context_.ui.SetStatusText("");
    return result;
}

// With remove false it counts, and with remove true it deletes, the rows of every table column
// whose source is the domain; view columns are left out. The first failing column throws a
// KorvandelError naming the domain, table and column, and the total so far is lost.
std::int64_t DBConstrainter::DomainRows(TConstraintItem& item, const SqlNames& names, Transaction& t, bool remove) {
    std::vector<std::pair<std::string, std::string>> fields;
    {
        // The whole column list is read and its statement closed before any count or delete runs
        // in the same transaction.
        Statement s(t, "select RDB$FIELD_NAME, RDB$RELATION_NAME from RDB$RELATION_FIELDS where (RDB$VIEW_CONTEXT is NULL) "
                       "and (RDB$FIELD_SOURCE=?)");
        s.SetText(0, item.name, TextEncoding::Utf8);
        s.Open();
        while (s.Fetch()) {
            auto text = [&](std::size_t i) { return s.Row()[i].null ? std::string() : TrimTrailingBlanks(s.Row()[i].text); };
            // Pairs are stored as (relation, field), taken from result columns 1 and 0.
            fields.emplace_back(text(1), text(0));
        }
    }
    std::int64_t total = 0;
    const std::string domain = names.Write(item.name);
    for (const auto& [relation, field] : fields) {
        const std::string r = names.Write(relation), f = names.Write(field);
        context_.ui.SetStatusText(remove ? msg::DomainCleaning(domain, r, f) : msg::DomainQuery(domain, r, f));
        // Rows that break the domain's check are not told apart here: only NULLs under its NOT NULL.
        if (item.uniqueFlag.value_or(0) == 0) continue;
        // Columns get here only when uniqueFlag is present and non-zero; otherwise the domain
        // counts 0 and nothing is deleted.
        const std::string condition = " ( " + f + " is null ) ";
        try {
            if (remove) {
                Statement s(t, "delete from " + r + " where " + condition);
                total += s.Execute();
            } else {
                // For a table T and a column C this runs select count(*) from T where ( C is null
                // ), with the names as names.Write gives them.
                total += ScalarOf(t, "select count(*) from " + r + " where " + condition);
            }
        } catch (const std::exception& e) {
            throw KorvandelError(remove ? msg::DomainDeleteError(domain, r, f, ErrorDescription(e))
                                        : msg::DomainCountError(domain, r, f, ErrorDescription(e)));
        }
    }
    return total;
}

// Stores the result in item and also returns it. Triggers give 0 because there is nothing to
// count, and a failure gives -1 with countMessage. Errors are logged, never thrown, so callers
// detect failure by the negative value.
std::int64_t DBConstrainter::CountInconsistent(TConstraintItem& item, const SqlNames& names, Transaction& t) {
    item.countMessage.clear();
    item.inconsistentItems = 0;
    if (item.kind == kKindTrigger) return 0;
    context_.ui.SetStatusText(msg::CountQueryFor(names.Write(item.name)));
    try {
        // A unique index whose source lists no fields gets no query, only -1 and a fixed message.
        if (item.kind == kKindIndex && item.uniqueFlag.value_or(0) == 1 && TConstraintItem::Fields(item.source).empty()) {
            item.countMessage = msg::kNoIndexFields;
            item.inconsistentItems = -1;
        } else if (item.kind == kKindDomain) {
            item.inconsistentItems = DomainRows(item, names, t, false);
        } else {
            const BoundSql sql = CountSql(item, names);
            // An empty count statement leaves the count at 0.
            if (!sql.sql.empty()) item.inconsistentItems = ScalarOf(t, sql.sql, sql.texts);
        }
    } catch (const std::exception& e) {
        item.countMessage = ErrorDescription(e);
        item.inconsistentItems = -1;
        context_.log.ExportError(msg::CantCount(item.kind, ErrorDescription(e)));
    }
    context_.ui.SetStatusText("");
    return item.inconsistentItems;
}

// Returns 0 when the item is not registered, and -1 when the count or the registry access fails.
std::int64_t DBConstrainter::CountInconsistentItems(bool quote, const std::string& kind, const std::string& name) {
    try {
        Transaction t(connection_, Tpb::ServerDefault);
        auto item = ReadConstraintItem(t, kind, name);
        if (!item) return 0;
        const std::int64_t count = CountInconsistent(*item, Names(quote), t);
        // A failed count may leave the transaction unusable: the item is written in a fresh one.
        if (count < 0) {
            t.Rollback();
            Transaction repair(connection_, Tpb::ServerDefault);
            UpdateConstraintItem(repair, *item);
            repair.Commit();
        } else {
            UpdateConstraintItem(t, *item);
            t.Commit();
        }
        return count;
    } catch (const std::exception& e) {
        ExportErrorBox(msg::CantUpdate(name, kind, ErrorDescription(e)));
        return -1;
    }
}

// Sums the positive counts of the items of the kind, or of the deactivated ones only when asked;
// failed items, at -1, add nothing. Each item gets its own transaction, so a failure touches only
// that item's row. An error while reading the list or writing a row ends the loop and returns the
// sum so far.
std::int64_t DBConstrainter::CountAllInconsistentItems(bool quote, const std::string& kind, bool onlyDeactivated) {
    std::int64_t sum = 0;
    try {
        const auto rows = RowsOfKind(kind, onlyDeactivated ? std::optional<int>(kDeactivated) : std::nullopt);
        const SqlNames names = Names(quote);
        std::int64_t i = 0;
        // Taken by value because CountInconsistent writes into the item.
        for (TConstraintItem item : rows) {
            context_.ui.SetProgress(++i, static_cast<std::int64_t>(rows.size()), 0);
            context_.ui.Pump();
            Transaction t(connection_, Tpb::ServerDefault);
            const std::int64_t count = CountInconsistent(item, names, t);
            if (count > 0) sum += count;
            if (count < 0) {
                t.Rollback();
                Transaction repair(connection_, Tpb::ServerDefault);
                UpdateConstraintItem(repair, item);
                repair.Commit();
            } else {
                UpdateConstraintItem(t, item);
                t.Commit();
            }
        }
        context_.ui.ResetProgress();
    } catch (const std::exception& e) {
        ExportErrorBox(msg::CantCountAll(kind, ErrorDescription(e)));
    }
    return sum;
}

// Deletes the item's breaking rows in t and returns how many. Report's destructor logs the warning
// on return and on exception alike, with the rows counted by then, which is 0 when the delete
// throws.
std::int64_t DBConstrainter::DeleteInconsistent(TConstraintItem& item, const SqlNames& names, Transaction& t) {
    std::int64_t rows = 0;
    struct Report {
        DBConstrainter& self;
        const TConstraintItem& item;
        const SqlNames& names;
        std::int64_t& rows;
        ~Report() { self.context_.log.ExportWarning(msg::MarkedForDeletion(rows, names.Write(item.name), item.kind)); }
    } report{*this, item, names, rows};
    if (item.kind == kKindDomain) {
        rows = DomainRows(item, names, t, true);
    } else {
        const BoundSql sql = DeleteSql(item, names);
        // An empty delete statement deletes nothing and reports 0.
        if (!sql.sql.empty()) rows = Statement(t, sql.sql).Execute();
    }
    return rows;
}

// Returns the number of deleted rows. It returns 0 both when no item is registered and on failure;
// a failure is also logged and shown in an error box.
std::int64_t DBConstrainter::DeleteInconsistentItems(bool quote, const std::string& kind, const std::string& name) {
    context_.log.ExportWarning(msg::DeletingFor(name, kind));
    const SqlNames names = Names(quote);
    try {
        Transaction t(connection_, Tpb::ServerDefault);
        auto item = ReadConstraintItem(t, kind, name);
        if (!item) return 0;
        context_.ui.SetStatusText(msg::DeleteFor(names.Write(item->name)));
        const std::int64_t rows = DeleteInconsistent(*item, names, t);
        // CommitRetaining makes the deletes permanent and keeps t open for writing the item's row.
        t.CommitRetaining();
        // No breaking rows remain, so the count is set to 0 without querying again.
        item->inconsistentItems = 0;
        item->countMessage.clear();
        UpdateConstraintItem(t, *item);
        t.Commit();
        context_.log.ExportWarning(msg::DeletedFor(rows, name, kind));
        context_.ui.SetStatusText("");
        return rows;
    } catch (const std::exception& e) {
        context_.log.ExportError(msg::CantRemove(name, kind) + "\r\n" + ErrorDescription(e));
        context_.ui.ErrorBox(msg::CantRemove(name, kind) + " Check it and try again!", msg::kAppTitle);
        context_.ui.SetStatusText("");
        return 0;
    }
}

// One transaction serves the whole loop. CommitRetaining after each item's delete and after its
// row write keeps earlier items' work when a later item fails. A failed item is rolled back,
// marked -1 with a cleanup message, and the loop goes on in a new transaction. Returns the rows
// deleted by the items that succeeded.
std::int64_t DBConstrainter::DeleteAllInconsistentItems(bool quote, const std::string& kind, bool onlyDeactivated) {
    context_.log.ExportWarning(msg::DeletingAll(kind));
    std::int64_t sum = 0;
    try {
        const auto rows = RowsOfKind(kind, onlyDeactivated ? std::optional<int>(kDeactivated) : std::nullopt);
        const SqlNames names = Names(quote);
        auto t = std::make_unique<Transaction>(connection_, Tpb::ServerDefault);
        std::int64_t i = 0;
        for (TConstraintItem item : rows) {
            context_.ui.SetProgress(++i, static_cast<std::int64_t>(rows.size()), 0);
            context_.ui.Pump();
            context_.ui.SetStatusText(msg::DeleteQueryFor(names.Write(item.name)));
            try {
                sum += DeleteInconsistent(item, names, *t);
                t->CommitRetaining();
                item.inconsistentItems = 0;
                item.integrityMessage.clear();
                item.countMessage.clear();
            } catch (const std::exception& e) {
                if (t->Active()) t->Rollback();
                t = std::make_unique<Transaction>(connection_, Tpb::ServerDefault);
                item.inconsistentItems = -1;
                item.integrityMessage = msg::FailedToCleanup(ErrorDescription(e));
                item.countMessage.clear();
                context_.log.ExportError(msg::CantDeleteFor(names.Write(item.name), kind, ErrorDescription(e)));
            }
            // A failure while writing the row is not caught per item; it ends the whole loop in
            // the outer catch.
            UpdateConstraintItem(*t, item);
            t->CommitRetaining();
        }
        context_.ui.ResetProgress();
        context_.ui.Pump();
        // The final Commit ends the transaction; the earlier work was already retained.
        t->Commit();
        context_.log.ExportWarning(msg::DeletedAll(sum, kind));
    } catch (const std::exception& e) {
        context_.log.ExportError(std::string(msg::kCantRemoveAll) + ": " + ErrorDescription(e));
        context_.ui.ErrorBox(std::string(msg::kCantRemoveAll) +
                                 "\r\n Try to disable all constraints and remove inconsistent item for all items!",
                             msg::kAppTitle);
    }
    context_.ui.SetStatusText("");
    return sum;
}

// Deactivates each active item of the kind. A failure of one item is handled inside
// DeactivateConstraint, its -1 is not checked here, and the loop continues.
void DBConstrainter::DeactivateAllConstraints(bool quote, const std::string& kind) {
    context_.log.ExportInfo(msg::DeactivatingAll(kind));
    try {
        const auto rows = RowsOfKind(kind, kActive);
        ForEachRow(rows, [&](const TConstraintItem& item) { DeactivateConstraint(quote, kind, item.name); });
    } catch (const std::exception& e) {
        ExportErrorBox(msg::CantDeactivateAll(kind, ErrorDescription(e)));
    }
}

// Activates each deactivated item without counting (skipCount is true). Returns false when any one
// fails, but still tries the rest.
bool DBConstrainter::ActivateAllConstraints(bool quote, const std::string& kind) {
    context_.log.ExportInfo(msg::ActivatingAll(kind));
    bool result = true;
    try {
        const auto rows = RowsOfKind(kind, kDeactivated);
        ForEachRow(rows, [&](const TConstraintItem& item) {
            if (!ActivateConstraint(quote, kind, true, item.name)) result = false;
        });
    } catch (const std::exception& e) {
        result = false;
        ExportErrorBox(msg::CantActivateAll(kind, ErrorDescription(e)));
    }
    return result;
}

// Returns quietly when the foreign key is not registered or already has an index. The index is
// named kTempFkPrefix plus the next value of the TARNWIDGE$GSC generator, and that number is
// stored in indexRef so DropTempFKIndex can rebuild the same name. Its columns are the key's
// fields from its source, written as names.Write gives them and joined by ", ".
void DBConstrainter::CreateTempFKIndex(bool quote, const std::string& name) {
    context_.log.ExportInfo(msg::CreatingFkIndex(name));
    const SqlNames names = Names(quote);
    try {
        Transaction t(connection_, Tpb::ServerDefault);
        auto item = ReadConstraintItem(t, kKindForeignKey, name);
        if (!item || HasIndexRef(*item)) return;
        context_.ui.SetStatusText(msg::CreateFkIndexFor(names.Write(item->name)));
        const std::int64_t n = ScalarOf(t, "select GEN_ID(TARNWIDGE$GSC,1) from RDB$DATABASE");
        std::vector<std::string> fields;
        for (const auto& f : TConstraintItem::Fields(item->source)) fields.push_back(names.Write(f));
        std::string list;
        for (const auto& f : fields) list += (list.empty() ? "" : ", ") + f;
        Statement(t, std::string("CREATE INDEX ") + msg::kTempFkPrefix + std::to_string(n) + " on " +
                         names.Write(item->relation) + " (" + list + ")")
            .Execute();
        // The index creation and the row write commit together in t.
        item->indexRef = static_cast<int>(n);
        UpdateConstraintItem(t, *item);
        t.Commit();
    } catch (const std::exception& e) {
        ExportErrorBox(msg::CantCreateFkIndex(name, ErrorDescription(e)));
    }
    context_.ui.SetStatusText("");
}

// Returns quietly when the key is not registered or has no index recorded. Otherwise it drops the
// index by its stored number and clears indexRef in the same transaction.
void DBConstrainter::DropTempFKIndex(bool quote, const std::string& name) {
    context_.log.ExportInfo(msg::DeletingFkIndex(name));
    const SqlNames names = Names(quote);
    try {
        Transaction t(connection_, Tpb::ServerDefault);
        auto item = ReadConstraintItem(t, kKindForeignKey, name);
        if (!item || !HasIndexRef(*item)) return;
        context_.ui.SetStatusText(msg::RemoveFkIndexFor(names.Write(item->name)));
        Statement(t, std::string("DROP INDEX ") + msg::kTempFkPrefix + std::to_string(*item->indexRef)).Execute();
        item->indexRef.reset();
        UpdateConstraintItem(t, *item);
        t.Commit();
    } catch (const std::exception& e) {
        ExportErrorBox(msg::CantDropFkIndex(name, ErrorDescription(e)));
    }
    context_.ui.SetStatusText("");
}

// Only deactivated foreign keys without an index get one; a failure for one item is boxed inside
// CreateTempFKIndex.
void DBConstrainter::CreateAllTempFKIndexes(bool quote) {
    context_.log.ExportInfo(msg::kCreatingAllFkIndexes);
    try {
        const auto rows = RowsOfKind(kKindForeignKey, kDeactivated, " and INDEXREF is null");
        ForEachRow(rows, [&](const TConstraintItem& item) { CreateTempFKIndex(quote, item.name); });
    } catch (const std::exception& e) {
        ExportErrorBox(msg::CantCreateAllFkIndexes(ErrorDescription(e)));
    }
}

// Drops every recorded temporary index, whatever the key's status.
void DBConstrainter::DropAllTempFKIndexes(bool quote) {
    context_.log.ExportInfo(msg::kDroppingAllFkIndexes);
    try {
        const auto rows = RowsOfKind(kKindForeignKey, std::nullopt, " and INDEXREF is not null");
        ForEachRow(rows, [&](const TConstraintItem& item) { DropTempFKIndex(quote, item.name); });
    } catch (const std::exception& e) {
        ExportErrorBox(msg::CantDropAllFkIndexes(ErrorDescription(e)));
    }
}

}  // namespace korvandel
