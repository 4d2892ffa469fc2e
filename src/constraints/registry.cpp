/*
 * Keeps a status table in the destination database, TARNWIDGE$SC$001, in step with that database's
 * own constraints, triggers, stored procedures, indices and domains. Construction first makes sure
 * the table, two lookup indexes and a generator exist, and runs the rescans only if that
 * succeeded. Each rescan describes its catalogue query as a Scan and hands it to RunScan, which
 * can first mark one kind Deactivated, then walks the matching rows in one transaction and upserts
 * each row's item through StoreConstraintItem, keyed by name and kind. Readers get rows of one
 * kind back through RowsOfKind, View and OpenViews, or counts through the Counter helpers, each in
 * its own read-only transaction.
 */
#include "registry.h"

#include <chrono>
#include <typeinfo>

#include "common/errors.h"
#include "common/logger.h"
#include "common/messages.h"
#include "common/ui_services.h"
#include "common/text_utils.h"
#include "constraints/messages.h"
#include "constraints/statements.h"

namespace korvandel {

using fb::Statement;
using fb::Tpb;
using fb::Transaction;

namespace {

// A column of the current row by its name: trimmed text, empty for NULL.
std::string Column(const Statement& s, const char* name) {
    // Looks the name up by a linear search over the statement's column names, so it works for
    // "select *" queries whose column order is not fixed here. NULL and an all-blank value both
    // come back as an empty string, and callers cannot tell them apart.
    const auto& columns = s.ColumnNames();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == name) return s.Row()[i].null ? std::string() : TrimTrailingBlanks(s.Row()[i].text);
    }
    // A misspelt or missing column is a hard error; inside a scan it ends the whole scan, which
    // RunScan reports.
    throw KorvandelError(std::string("no column ") + name);
}

// Binds the value to every parameter index that carries the name, so a named parameter used twice
// in a statement gets the same value at each place. If the statement has no such name, the loop
// binds nothing.
void BindText(Statement& s, const char* name, const std::string& value) {
    for (int i : s.ParameterIndexes(name)) s.SetText(i, value, TextEncoding::Utf8);
}
// Blob parameters take the string's raw bytes, with no change of encoding; an empty string binds
// zero bytes rather than NULL.
void BindBlob(Statement& s, const char* name, const std::string& value) {
    for (int i : s.ParameterIndexes(name)) {
        s.SetBytes(i, {reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
    }
}
// An empty optional binds SQL NULL; this is how a missing flag or index reference reaches the
// table.
void BindInt(Statement& s, const char* name, std::optional<std::int64_t> value) {
    for (int i : s.ParameterIndexes(name)) {
        if (value) s.SetInt64(i, *value);
        else s.SetNull(i);
    }
}

// Lets the window breathe at most every 500 ms in a loop.
class PumpThrottle {
public:
    explicit PumpThrottle(UiServices& ui) : ui_(ui) {}
    // The first call always pumps. After that it pumps only once more than 500 ms have passed
    // since the last pump; for example, calls at 0, 200, 450 and 620 ms pump at 0 and 620 only.
    void Maybe() {
        const auto now = std::chrono::steady_clock::now();
        if (first_ || now - last_ > std::chrono::milliseconds(500)) {
            ui_.Pump();
            last_ = now;
            first_ = false;
        }
    }

private:
    UiServices& ui_;
    // Only meaningful after the first pump; first_ guards the zero-initialised value.
    std::chrono::steady_clock::time_point last_{};
    bool first_ = true;
};

// The only column names View accepts for ordering. A requested order field is compared by exact
// text against each entry, and any other text leaves the default order.
const char* const kOrderColumns[] = {"RDB$CONSTRAINT_NAME", "RDB$CONSTRAINT_TYPE", "RDB$RELATION_NAME", "REFRELATION_NAME",
                                     "RDB$MATCH_OPTION",    "RDB$UPDATE_RULE",     "RDB$DELETE_RULE",   "INCONSISTENTITEMS",
                                     "STATUS",              "RDB$UNIQUE_FLAG",     "RDB$INDEX_TYPE",    "INDEXREF",
                                     "SRCINDNAME"};

}  // namespace

// Text for error boxes and the log. For a client error it is the bare message; for any other
// exception it is prefixed with the dynamic type name, whose form the compiler decides (it may be
// mangled).
std::string ErrorDescription(const std::exception& e) {
    // The server's own text is what a user can act on; the class tells where any other error came from.
    if (dynamic_cast<const fb::ClientError*>(&e)) return e.what();
    return std::string(typeid(e).name()) + ": " + e.what();
}

// Everything happens at construction: the table check may ask the user a question unless silent is
// set, and on success every rescan runs at once. ready_ records whether the table could be used.
DBConstrainter::DBConstrainter(fb::Connection& connection, Context& context, bool silent, bool quoteNames)
    : connection_(connection), context_(context), quote_(quoteNames) {
    ready_ = CheckAndCreateStoreConstraintTable(silent);
    if (ready_) RescanAll(quoteNames);
}

// Builds name rules with the given quoting and a length limit of 1024, and passes the log along
// for the name helper's own reporting.
SqlNames DBConstrainter::Names(bool quote) const {
    // Names come from the destination itself: they fit its limit already and are never cut.
    SqlNameRules rules;
    rules.quote = quote;
    rules.maxLength = 1024;
    return SqlNames(rules, &context_.log);
}

// Every user-facing failure goes both to the export log and to a modal box, in that order.
void DBConstrainter::ExportErrorBox(const std::string& text) {
    context_.log.ExportError(text);
    context_.ui.ErrorBox(text, msg::kAppTitle);
}

// Returns false without touching the database when not attached, when the user declines creating
// the table, or when any step outside the index loop throws; in that last case the error is also
// shown.
bool DBConstrainter::CheckAndCreateStoreConstraintTable(bool silent) {
    if (!connection_.Attached()) return false;
    try {
        {
            // Checking for the table and creating it share one transaction, committed only once
            // the table exists.
            Transaction t(connection_, Tpb::ServerDefault);
            Statement s(t, "SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME='TARNWIDGE$SC$001'");
            s.Open();
            const bool exists = s.Fetch();
            s.Close();
            if (!exists) {
                // A silent caller skips the question and the table is created without asking.
                if (!silent && !context_.ui.Question(msg::kAllowStatusTable, msg::kAppTitle)) return false;
                Statement(t, msg::kCreateStatusTable).Execute();
            }
            t.Commit();
        }
        // Each lookup index gets its own transaction and its own catch, so one that cannot be
        // created or checked leaves the other, and the rest of the setup, unaffected.
        for (const auto& [index, columns] : {std::pair<const char*, const char*>{"TARNWIDGE$ISC$CT", " (RDB$CONSTRAINT_TYPE)"},
                                             {"TARNWIDGE$ISC$CN", " (RDB$CONSTRAINT_NAME)"}}) {
            try {
                Transaction t(connection_, Tpb::ServerDefault);
                // Creates the index only when the catalogue has no index of that name, so running
                // this again on the same database is a no-op here.
                if (ScalarOf(t, "select count(*) from RDB$INDICES where RDB$INDEX_NAME=?", {index}) == 0) {
                    try {
                        Statement(t, std::string("CREATE INDEX ") + index + " ON TARNWIDGE$SC$001" + columns).Execute();
                    } catch (const std::exception&) {
                        // The index only speeds lookups up: the registry works without it.
                    }
                }
                t.Commit();
            } catch (const std::exception&) {
            }
        }
        Transaction t(connection_, Tpb::ServerDefault);
        // The generator is created and committed first, and only then set to 0 in a fresh
        // transaction; an existing generator keeps its current value.
        if (ScalarOf(t, "SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME='TARNWIDGE$GSC'") == 0) {
            Statement(t, "CREATE GENERATOR TARNWIDGE$GSC").Execute();
            t.Commit();
            Transaction set(connection_, Tpb::ServerDefault);
            Statement(set, "SET GENERATOR TARNWIDGE$GSC TO 0").Execute();
            set.Commit();
        } else {
            t.Commit();
        }
        return true;
    } catch (const std::exception& e) {
        ExportErrorBox(msg::CheckAndCreateFailed(ErrorDescription(e)));
        return false;
    }
}

// One scan: what it resets, counts and selects, and the item of a row (nothing to skip the row).
struct DBConstrainter::Scan {
    // Name of the scan, used only in the failure message.
    const char* name;
    const char* statusLine;
    // Statement text that follows "select count(*)" for the progress total; it has to start with a
    // from clause.
    const char* reset;  // the kind set Deactivated first; null for none
    std::string where;
    // The full row query; it must cover the same rows as the where clause for the progress count
    // to match.
    std::string select;
    const char* found;
    // Builds the item for one fetched row, using the scan's transaction for any lookups it needs;
    // returning nothing leaves the row out.
    std::function<std::optional<TConstraintItem>(const Statement&, Transaction&)> item;
};

// Returns the index's field names in segment order joined by ", "; for segments A then B it gives
// "A, B". An unknown index, or one whose segment names are all NULL or blank, gives an empty
// string.
std::string DBConstrainter::FieldsOf(Transaction& t, const std::string& index) {
    Statement s(t, "SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME=? order by RDB$FIELD_POSITION");
    s.SetText(0, index, TextEncoding::Utf8);
    s.Open();
    std::string list;
    while (s.Fetch()) {
        const std::string f = s.Row()[0].null ? std::string() : TrimTrailingBlanks(s.Row()[0].text);
        if (!f.empty()) list += (list.empty() ? "" : ", ") + f;
    }
    return list;
}

// Reset, count, fetch and store all run in one transaction committed once at the end, so a scan
// that throws partway does not commit any of its changes, including the reset.
void DBConstrainter::RunScan(const Scan& scan) {
    UiServices& ui = context_.ui;
    ui.SetStatusText(scan.statusLine);
    context_.log.ExportInfo(scan.statusLine);
    try {
        Transaction t(connection_, Tpb::ServerDefault);
        // The reset marks every stored row of the kind Deactivated before the walk; rows the scan
        // finds again are overwritten by StoreConstraintItem, and rows it no longer finds keep
        // that status.
        if (scan.reset) {
            Statement reset(t, "update TARNWIDGE$SC$001 set STATUS = ? where RDB$CONSTRAINT_TYPE=?");
            reset.SetInt64(0, kDeactivated);
            reset.SetText(1, scan.reset, TextEncoding::Utf8);
            reset.Execute();
        }
        // The total is taken before the walk, in the same transaction, so progress runs from 1 up
        // to this n for the rows fetched.
        const std::int64_t n = ScalarOf(t, "select count(*) " + scan.where);
        ui.SetStatusText(msg::ScanFound(n, scan.found));
        Statement rows(t, scan.select);
        rows.Open();
        PumpThrottle pump(ui);
        std::int64_t i = 0;
        while (rows.Fetch()) {
            ui.SetProgress(++i, n, 0);
            pump.Maybe();
            // Items are stored through the same transaction the scan reads with, so a scan's reads
            // see its own earlier writes.
            if (const auto item = scan.item(rows, t)) StoreConstraintItem(t, *item);
        }
        rows.Close();
        t.Commit();
    } catch (const std::exception& e) {
        // Failures are reported and not rethrown, so RescanAll's sequence keeps going after a
        // failed scan.
        ExportErrorBox(msg::ScanFailed(scan.name, ErrorDescription(e)));
    }
    // Progress and status text are cleared on both the success and failure paths.
    ui.SetProgress(0, 0, 0);
    ui.SetStatusText("");
}

void DBConstrainter::RescanNotNulls() {
    // Selects user fields marked NOT NULL in tables other than the status table itself.
    const std::string w =
        " from RDB$RELATION_FIELDS  where  ((RDB$SYSTEM_FLAG IS NULL) or (RDB$SYSTEM_FLAG=0)) and (RDB$NULL_FLAG=1)  and "
        "RDB$RELATION_NAME<>'TARNWIDGE$SC$001'";
    RunScan({"RescanNotNulls", "Scan database for Not Null constraints", kKindNotNull, w,
             "select RDB$FIELD_NAME, RDB$RELATION_NAME " + w + " order by RDB$RELATION_NAME, RDB$FIELD_NAME",
             " Not Null constraints. Registering...", [](const Statement& r, Transaction&) {
                 TConstraintItem item;
                 item.kind = kKindNotNull;
                 item.relation = Column(r, "RDB$RELATION_NAME");
                 item.source = Column(r, "RDB$FIELD_NAME");
                 // Not Null items have no constraint name of their own, so the key is built as
                 // relation ":" field, for example ORDERS:ID.
                 item.name = item.relation + ":" + item.source;
                 return std::optional<TConstraintItem>(item);
             }});
}

void DBConstrainter::RescanChecks() {
    // Joins each check constraint to its trigger and keeps triggers that pass the flag, type and
    // system filters and do not belong to the status table.
    const std::string w =
        " from   RDB$TRIGGERS T,  RDB$CHECK_CONSTRAINTS C where     (T.RDB$TRIGGER_NAME = C.RDB$TRIGGER_NAME)  and "
        "(T.RDB$SYSTEM_FLAG<>1)  and (T.RDB$FLAGS=1)  and (T.RDB$TRIGGER_TYPE=1)  and T.RDB$RELATION_NAME<>'TARNWIDGE$SC$001'";
    RunScan({"RescanChecks", "Scan database for Check constraints", kKindCheck, w,
             "select  C.RDB$CONSTRAINT_NAME as RDB$CONSTRAINT_NAME,  T.RDB$TRIGGER_NAME as RDB$TRIGGER_NAME,  "
             "T.RDB$RELATION_NAME as RDB$RELATION_NAME,  T.RDB$TRIGGER_SOURCE as RDB$TRIGGER_SOURCE " +
                 w + " order by RDB$RELATION_NAME, RDB$CONSTRAINT_NAME",
             " check constraints. Registering...", [](const Statement& r, Transaction&) {
                 TConstraintItem item;
                 item.kind = kKindCheck;
                 // If two triggers share one check constraint name, the second row updates the
                 // stored row made for the first, since the store keys on name and kind.
                 item.name = Column(r, "RDB$CONSTRAINT_NAME");
                 item.relation = Column(r, "RDB$RELATION_NAME");
                 item.source = Column(r, "RDB$TRIGGER_SOURCE");
                 return std::optional<TConstraintItem>(item);
             }});
}

void DBConstrainter::RescanFKs() {
    // Joins each foreign key to its index, to the unique or primary constraint it refers to and to
    // its referential rules.
    const std::string w =
        " from     RDB$REF_CONSTRAINTS C,     RDB$RELATION_CONSTRAINTS F,     RDB$RELATION_CONSTRAINTS T,     RDB$INDICES I  "
        "where   I.RDB$INDEX_NAME = F.RDB$INDEX_NAME    and F.RDB$CONSTRAINT_TYPE='FOREIGN KEY'  and C.RDB$CONSTRAINT_NAME = "
        "F.RDB$CONSTRAINT_NAME    and T.RDB$CONSTRAINT_NAME = C.RDB$CONST_NAME_UQ   and "
        "F.RDB$RELATION_NAME<>'TARNWIDGE$SC$001'";
    // Deactivation drops the key: like checks and uniques, what the scan no longer finds stays Deactivated.
    RunScan({"RescanFKs", "Scan database for relation FK constraints", kKindForeignKey, w,
             "select     I.RDB$INDEX_INACTIVE   as RDB$INDEX_INACTIVE,     F.RDB$RELATION_NAME    as RDB$RELATION_NAME,     "
             "F.RDB$CONSTRAINT_NAME  as FKCONSTRAINT,     F.RDB$INDEX_NAME       as FKINDEX,     T.RDB$RELATION_NAME    as "
             "MASTERTABLE,     T.RDB$CONSTRAINT_NAME  as PKCONSTRAINT,     T.RDB$INDEX_NAME       as PKINDEX,     "
             "C.RDB$MATCH_OPTION     as RDB$MATCH_OPTION,     C.RDB$UPDATE_RULE      as RDB$UPDATE_RULE,     "
             "C.RDB$DELETE_RULE      as RDB$DELETE_RULE " +
                 w + " order by F.RDB$RELATION_NAME, T.RDB$RELATION_NAME ",
             " FK constraints. Registering...", [this](const Statement& r, Transaction& t) {
                 TConstraintItem item;
                 item.kind = kKindForeignKey;
                 item.name = Column(r, "FKCONSTRAINT");
                 item.relation = Column(r, "RDB$RELATION_NAME");
                 item.refRelation = Column(r, "MASTERTABLE");
                 item.sourceIndexName = Column(r, "FKINDEX");
                 // Both field lists are read from index segments in this same transaction: the
                 // foreign key's own index for the source and the referenced key's index for
                 // refSource.
                 item.source = FieldsOf(t, item.sourceIndexName);
                 item.refSource = FieldsOf(t, Column(r, "PKINDEX"));
                 item.matchOption = Column(r, "RDB$MATCH_OPTION");
                 item.updateRule = Column(r, "RDB$UPDATE_RULE");
                 item.deleteRule = Column(r, "RDB$DELETE_RULE");
                 const std::string inactive = Column(r, "RDB$INDEX_INACTIVE");
                 // The index's inactive flag sets the status: NULL or 0 gives kActive, any other
                 // value kInactive.
                 item.status = inactive.empty() || inactive == "0" ? kActive : kInactive;
                 return std::optional<TConstraintItem>(item);
             }});
}

void DBConstrainter::RescanUniques() {
    // Selects constraints of type UNIQUE on tables whose names do not start with RDB$, other than
    // the status table.
    const std::string w =
        " FROM RDB$RELATION_CONSTRAINTS  WHERE  (RDB$RELATION_NAME NOT STARTING WITH 'RDB$')  and "
        "(RDB$CONSTRAINT_TYPE='UNIQUE') and RDB$RELATION_NAME<>'TARNWIDGE$SC$001'";
    RunScan({"RescanUniques", "Scan database for unique constraints", kKindUnique, w,
             "SELECT * " + w + " order by RDB$RELATION_NAME, RDB$CONSTRAINT_NAME", " uniques. Registering...",
             [this](const Statement& r, Transaction& t) {
                 TConstraintItem item;
                 // The kind comes from the row's own type column, not from kKindUnique, which is
                 // what the scan's reset uses.
                 item.kind = Column(r, "RDB$CONSTRAINT_TYPE");
                 item.name = Column(r, "RDB$CONSTRAINT_NAME");
                 item.relation = Column(r, "RDB$RELATION_NAME");
                 item.source = FieldsOf(t, Column(r, "RDB$INDEX_NAME"));
                 return std::optional<TConstraintItem>(item);
             }});
}

void DBConstrainter::RescanTriggers() {
    // Selects active, non-system triggers that do not implement check constraints, since those are
    // registered by the check scan.
    const std::string w =
        " from RDB$TRIGGERS  where       ((RDB$TRIGGER_INACTIVE<>1) or (RDB$TRIGGER_INACTIVE is null))   and "
        "((RDB$SYSTEM_FLAG IS NULL) or (RDB$SYSTEM_FLAG=0))   and (RDB$FLAGS=1)   and "
        "RDB$RELATION_NAME<>'TARNWIDGE$SC$001'  and RDB$TRIGGER_NAME not in ( select RDB$TRIGGER_NAME from "
        "RDB$CHECK_CONSTRAINTS ) ";
    RunScan({"RescanTriggers", "Scan database for triggers", kKindTrigger, w,
             "select   RDB$TRIGGER_NAME,   RDB$RELATION_NAME,   RDB$TRIGGER_TYPE,   RDB$TRIGGER_SOURCE,   "
             "RDB$TRIGGER_SEQUENCE,   RDB$TRIGGER_INACTIVE " +
                 w + " order by RDB$RELATION_NAME, RDB$TRIGGER_NAME ",
             " triggers. Registering...", [](const Statement& r, Transaction&) -> std::optional<TConstraintItem> {
                 const std::string source = Column(r, "RDB$TRIGGER_SOURCE");
                 // A trigger whose source is exactly this placeholder body is left out of the
                 // table.
                 if (source == "AS BEGIN /*removed by TARNWIDGE*/ POST_EVENT '$$TARNWIDGE$$'; END") return std::nullopt;
                 TConstraintItem item;
                 item.kind = kKindTrigger;
                 item.name = Column(r, "RDB$TRIGGER_NAME");
                 item.relation = Column(r, "RDB$RELATION_NAME");
                 item.source = source;
                 const std::string inactive = Column(r, "RDB$TRIGGER_INACTIVE");
                 item.status = inactive.empty() || inactive == "0" ? kActive : kInactive;
                 return item;
             }});
}

void DBConstrainter::RescanStProcs() {
    // This scan has no relation filter, and it is run only through RescanKind, not by RescanAll.
    const std::string w = " from RDB$PROCEDURES  where   ((RDB$SYSTEM_FLAG IS NULL) or (RDB$SYSTEM_FLAG=0)) ";
    RunScan({"RescanStProcs", "Scan database for stored procedures", kKindStProc, w,
             "select * " + w + " order by RDB$PROCEDURE_NAME ", " stored procedures. Registering...",
             [](const Statement& r, Transaction&) -> std::optional<TConstraintItem> {
                 const std::string source = Column(r, "RDB$PROCEDURE_SOURCE");
                 // Likewise, a procedure whose source is exactly this placeholder body is not
                 // registered.
                 if (source == "BEGIN /*removed by TARNWIDGE*/ EXIT; END") return std::nullopt;
                 TConstraintItem item;
                 item.kind = kKindStProc;
                 item.name = Column(r, "RDB$PROCEDURE_NAME");
                 item.source = source;
                 return item;
             }});
}

void DBConstrainter::RescanIndices() {
    // Selects user indices that back no relation constraint, leaving out the status table's own
    // indices and names matching the TARNWIDGE$TEMPFK_ pattern.
    const std::string w =
        " from RDB$INDICES i   where not exists ( select r.RDB$INDEX_NAME from RDB$RELATION_CONSTRAINTS r where "
        "r.RDB$INDEX_NAME=i.RDB$INDEX_NAME )    and ((i.RDB$SYSTEM_FLAG IS NULL) or (i.RDB$SYSTEM_FLAG=0))    and "
        "(i.RDB$RELATION_NAME<>'TARNWIDGE$SC$001')    and not (i.RDB$INDEX_NAME LIKE 'TARNWIDGE$TEMPFK_%')";
    // A null reset means stored index rows are not marked Deactivated before this scan;
    // StoreConstraintItem alone decides their status.
    RunScan({"RescanIndices", "Scan database for indices", nullptr, w,
             " select i.* " + w + " order by i.RDB$RELATION_NAME, i.RDB$INDEX_NAME ", " indices. Registering...",
             [this](const Statement& r, Transaction& t) {
                 TConstraintItem item;
                 item.kind = kKindIndex;
                 item.name = Column(r, "RDB$INDEX_NAME");
                 item.relation = Column(r, "RDB$RELATION_NAME");
                 const std::string unique = Column(r, "RDB$UNIQUE_FLAG");
                 const std::string type = Column(r, "RDB$INDEX_TYPE");
                 // stoi throws on text that is not a number, and RunScan then reports the failure
                 // for the whole scan.
                 if (!unique.empty()) item.uniqueFlag = std::stoi(unique);
                 if (!type.empty()) item.indexType = std::stoi(type);
                 item.source = FieldsOf(t, item.name);
                 const std::string inactive = Column(r, "RDB$INDEX_INACTIVE");
                 item.status = inactive.empty() || inactive == "0" ? kActive : kInactive;
                 return std::optional<TConstraintItem>(item);
             }});
}

void DBConstrainter::RescanDomains() {
    const std::string w =
        " from   rdb$fields where ((RDB$SYSTEM_FLAG IS NULL) or (RDB$SYSTEM_FLAG=0)) AND ((RDB$NULL_FLAG=1) or "
        "(RDB$VALIDATION_SOURCE IS NOT NULL))";
    RunScan({"RescanDomains", "Scan database for Domain constraints", kKindDomain, w,
             "select  RDB$FIELD_NAME, RDB$NULL_FLAG, RDB$VALIDATION_SOURCE " + w + " order by RDB$FIELD_NAME",
             " domain(s) with constraints. Registering...", [](const Statement& r, Transaction&) {
                 TConstraintItem item;
                 item.kind = kKindDomain;
                 item.name = Column(r, "RDB$FIELD_NAME");
                 item.source = Column(r, "RDB$VALIDATION_SOURCE");
                 const std::string flag = Column(r, "RDB$NULL_FLAG");
                 // The domain's null flag is stored in the uniqueFlag field; domains have no
                 // relation.
                 if (!flag.empty()) item.uniqueFlag = std::stoi(flag);
                 return std::optional<TConstraintItem>(item);
             }});
}

void DBConstrainter::RescanAll(bool quoteNames) {
    // Stores the quoting choice, then runs seven scans in a fixed order. Each RunScan catches its
    // own failures, so the catch here only sees what escapes a scan call.
    quote_ = quoteNames;
    try {
        RescanFKs();
        RescanUniques();
        RescanChecks();
        RescanNotNulls();
        RescanTriggers();
        RescanDomains();
        RescanIndices();
    } catch (const std::exception& e) {
        ExportErrorBox(msg::CantPrepare(ErrorDescription(e)));
    }
}

void DBConstrainter::RescanKind(const std::string& kind) {
    // Maps a kind constant to its scan; any other text does nothing and reports nothing.
    if (kind == kKindNotNull) RescanNotNulls();
    else if (kind == kKindCheck) RescanChecks();
    else if (kind == kKindForeignKey) RescanFKs();
    else if (kind == kKindUnique) RescanUniques();
    else if (kind == kKindTrigger) RescanTriggers();
    else if (kind == kKindStProc) RescanStProcs();
    else if (kind == kKindIndex) RescanIndices();
    else if (kind == kKindDomain) RescanDomains();
}

// Upserts one item keyed by name and kind. The existing row, if any, is looked up first so its
// stored STATUS can be compared before the write.
void DBConstrainter::StoreConstraintItem(Transaction& t, const TConstraintItem& given) {
    TConstraintItem item = given;
    Statement find(t, "select RDB$CONSTRAINT_NAME, STATUS from TARNWIDGE$SC$001 where RDB$CONSTRAINT_NAME=? and "
                      "RDB$CONSTRAINT_TYPE=?");
    find.SetText(0, item.name, TextEncoding::Utf8);
    find.SetText(1, item.kind, TextEncoding::Utf8);
    find.Open();
    const bool exists = find.Fetch();
    // STATUS is read as trimmed text and later compared against the decimal form of kDeactivated.
    const std::string stored = exists ? Column(find, "STATUS") : std::string();
    find.Close();
    // Held through a pointer so that one of two statement texts can be chosen and the shared
    // binding code below used for both.
    std::unique_ptr<Statement> s;
    if (!exists) {
        s = std::make_unique<Statement>(
            t, "insert into TARNWIDGE$SC$001 ( RDB$CONSTRAINT_NAME, RDB$CONSTRAINT_TYPE, RDB$RELATION_NAME, RDB$SOURCE, "
               "REFSOURCE, REFRELATION_NAME, RDB$MATCH_OPTION, RDB$UPDATE_RULE, RDB$DELETE_RULE, STATUS, RDB$DESCRIPTION, "
               "RDB$UNIQUE_FLAG, RDB$INDEX_TYPE, INDEXREF, SRCINDNAME) values ( :CONSTRAINT_NAME, :CONSTRAINT_TYPE, "
               ":RELATION_NAME, :SOURCE, :REFSOURCE, :REFRELATION_NAME, :MATCH_OPTION, :UPDATE_RULE, :DELETE_RULE, "
               ":STATUS, :DESCRIPTION, :UNIQUE_FLAG, :INDEX_TYPE, :INDEXREF, :SRCINDNAME)");
        // A new row starts with no index reference.
        BindInt(*s, "INDEXREF", std::nullopt);
    } else {
        // For indices and foreign keys, a stored Deactivated status survives a scan that finds the
        // item not active. With stored Deactivated, a scanned kInactive stays Deactivated, while a
        // scanned kActive overwrites it.
        if ((item.kind == kKindIndex || item.kind == kKindForeignKey) && item.status != kActive &&
            stored == std::to_string(kDeactivated)) {
            item.status = kDeactivated;
        }
        // INDEXREF stays as stored: a scan knows nothing of the temporary index that stands in for a key.
        s = std::make_unique<Statement>(
            t, "update TARNWIDGE$SC$001 set    RDB$RELATION_NAME = :RELATION_NAME,   RDB$SOURCE = :SOURCE,   REFSOURCE = "
               ":REFSOURCE,   REFRELATION_NAME = :REFRELATION_NAME,   RDB$MATCH_OPTION = :MATCH_OPTION,   RDB$UPDATE_RULE "
               "= :UPDATE_RULE,   RDB$DELETE_RULE = :DELETE_RULE,   STATUS = :STATUS,   RDB$DESCRIPTION = :DESCRIPTION,   "
               "RDB$UNIQUE_FLAG = :UNIQUE_FLAG,   RDB$INDEX_TYPE  = :INDEX_TYPE,   SRCINDNAME = :SRCINDNAME  where    "
               "RDB$CONSTRAINT_NAME = :CONSTRAINT_NAME   and RDB$CONSTRAINT_TYPE = :CONSTRAINT_TYPE");
    }
    // Both statements use the same parameter names, so this one binding block serves the insert
    // and the update; the update has no INDEXREF, so no binding reaches it there.
    BindText(*s, "CONSTRAINT_NAME", item.name);
    BindText(*s, "CONSTRAINT_TYPE", item.kind);
    BindText(*s, "RELATION_NAME", item.relation);
    BindBlob(*s, "SOURCE", item.source);
    BindBlob(*s, "REFSOURCE", item.refSource);
    BindText(*s, "REFRELATION_NAME", item.refRelation);
    BindText(*s, "MATCH_OPTION", item.matchOption);
    BindText(*s, "UPDATE_RULE", item.updateRule);
    BindText(*s, "DELETE_RULE", item.deleteRule);
    BindInt(*s, "STATUS", item.status);
    BindBlob(*s, "DESCRIPTION", item.description);
    BindInt(*s, "UNIQUE_FLAG", item.uniqueFlag);
    BindInt(*s, "INDEX_TYPE", item.indexType);
    BindText(*s, "SRCINDNAME", item.sourceIndexName);
    s->Execute();
}

// Returns an owned copy of the row for the kind and name, or null when there is none. The query
// reads inside the caller's transaction.
std::unique_ptr<TConstraintItem> DBConstrainter::ReadConstraintItem(Transaction& t, const std::string& kind,
                                                                    const std::string& name) {
    Statement s(t, "select * from TARNWIDGE$SC$001 where  RDB$CONSTRAINT_TYPE=? and RDB$CONSTRAINT_NAME=?");
    s.SetText(0, kind, TextEncoding::Utf8);
    s.SetText(1, name, TextEncoding::Utf8);
    s.Open();
    if (!s.Fetch()) return nullptr;
    auto item = std::make_unique<TConstraintItem>();
    item->LoadFromRow(s);
    return item;
}

void DBConstrainter::UpdateConstraintItem(Transaction& t, const TConstraintItem& item) {
    // Unlike StoreConstraintItem, this writes the error messages, the inconsistency count and
    // INDEXREF too, and never inserts: with no matching row, nothing changes.
    Statement s(t, "update TARNWIDGE$SC$001 set   RDB$RELATION_NAME = :RELATION_NAME,  RDB$SOURCE = :SOURCE,  REFSOURCE = "
                   ":REFSOURCE,  REFRELATION_NAME = :REFRELATION_NAME,  RDB$MATCH_OPTION = :MATCH_OPTION,  RDB$UPDATE_RULE = "
                   ":UPDATE_RULE,  RDB$DELETE_RULE = :DELETE_RULE,  STATUS = :STATUS,  INTEGERRORMESSAGE = "
                   ":INTEGERRORMESSAGE,   COUNTERRORMESSAGE = :COUNTERRORMESSAGE,   INCONSISTENTITEMS = "
                   ":INCONSISTENTITEMS,   RDB$DESCRIPTION = :DESCRIPTION,  INDEXREF = :INDEXREF,  SRCINDNAME = :SRCINDNAME "
                   "where       RDB$CONSTRAINT_NAME = :CONSTRAINT_NAME  and RDB$CONSTRAINT_TYPE = :CONSTRAINT_TYPE");
    BindText(s, "CONSTRAINT_NAME", item.name);
    BindText(s, "CONSTRAINT_TYPE", item.kind);
    BindText(s, "RELATION_NAME", item.relation);
    BindBlob(s, "SOURCE", item.source);
    BindBlob(s, "REFSOURCE", item.refSource);
    BindText(s, "REFRELATION_NAME", item.refRelation);
    BindText(s, "MATCH_OPTION", item.matchOption);
    BindText(s, "UPDATE_RULE", item.updateRule);
    BindText(s, "DELETE_RULE", item.deleteRule);
    BindInt(s, "STATUS", item.status);
    BindBlob(s, "INTEGERRORMESSAGE", item.integrityMessage);
    BindBlob(s, "COUNTERRORMESSAGE", item.countMessage);
    // The column is 32 bits wide; a count beyond it is stored as its limit.
    BindInt(s, "INCONSISTENTITEMS", std::min<std::int64_t>(item.inconsistentItems, 2147483647));
    BindBlob(s, "DESCRIPTION", item.description);
    if (item.indexRef) BindInt(s, "INDEXREF", *item.indexRef);
    else BindInt(s, "INDEXREF", std::nullopt);
    BindText(s, "SRCINDNAME", item.sourceIndexName);
    s.Execute();
}

// Reads every row of a kind in a read-only transaction, sorted by relation and then name.
std::vector<TConstraintItem> DBConstrainter::RowsOfKind(const std::string& kind, std::optional<int> status,
                                                        const std::string& extra) {
    Transaction t(connection_, Tpb::ReadOnly);
    std::string sql = "select * from TARNWIDGE$SC$001 where  RDB$CONSTRAINT_TYPE=?";
    // The status filter is written into the statement as a decimal number, not bound as a
    // parameter.
    if (status) sql += " and STATUS=" + std::to_string(*status);
    // extra goes verbatim between the where conditions and order by, so it must continue the where
    // clause, as in " and INCONSISTENTITEMS>0".
    sql += extra + " order by RDB$RELATION_NAME, RDB$CONSTRAINT_NAME";
    Statement s(t, sql);
    s.SetText(0, kind, TextEncoding::Utf8);
    s.Open();
    std::vector<TConstraintItem> rows;
    while (s.Fetch()) {
        rows.emplace_back();
        rows.back().LoadFromRow(s);
    }
    return rows;
}

// Stored procedures and domains have no relation, so they default to ordering by name alone. A
// recognised order field replaces either default completely, with the chosen direction.
std::vector<TConstraintItem> DBConstrainter::View(const std::string& kind, const std::string& orderField, bool descending) {
    std::string order = "RDB$RELATION_NAME,RDB$CONSTRAINT_NAME";
    if (kind == kKindStProc || kind == kKindDomain) order = "RDB$CONSTRAINT_NAME";
    // Only a column of the status table may order a view: the text goes into the statement.
    for (const char* column : kOrderColumns) {
        if (orderField == column) order = std::string(column) + (descending ? " descending" : " ascending");
    }
    Transaction t(connection_, Tpb::ReadOnly);
    // The order text comes only from the defaults or from kOrderColumns, never from orderField
    // itself.
    Statement s(t, "select * from TARNWIDGE$SC$001 where RDB$CONSTRAINT_TYPE=? order by " + order);
    s.SetText(0, kind, TextEncoding::Utf8);
    s.Open();
    std::vector<TConstraintItem> rows;
    while (s.Fetch()) {
        rows.emplace_back();
        rows.back().LoadFromRow(s);
    }
    return rows;
}

// Clears all cached views, then refills one per kind. A kind whose query fails is logged and left
// absent rather than kept stale.
void DBConstrainter::OpenViews() {
    views_.clear();
    for (const auto& kind : ConstraintKinds()) {
        try {
            views_[kind] = View(kind);
        } catch (const std::exception& e) {
            context_.log.ExportError(ErrorDescription(e));
        }
    }
}

// An absent kind yields a shared empty vector. Any returned reference is valid only until the next
// OpenViews, which clears the map.
const std::vector<TConstraintItem>& DBConstrainter::Opened(const std::string& kind) const {
    static const std::vector<TConstraintItem> none;
    const auto it = views_.find(kind);
    return it == views_.end() ? none : it->second;
}

// Runs a one-value query with the kind bound as its only parameter. It returns -1 on any failure,
// so callers can tell an error from a count of zero.
std::int64_t DBConstrainter::Counter(const std::string& sql, const std::string& kind) {
    try {
        Transaction t(connection_, Tpb::ReadOnly);
        return ScalarOf(t, sql, {kind});
    } catch (const std::exception&) {
        return -1;
    }
}

// Counts the kind's rows whose STATUS is anything but 2; rows with NULL STATUS are not counted.
std::int64_t DBConstrainter::CountNotDeactivated(const std::string& kind) {
    return Counter("select count(*) from TARNWIDGE$SC$001 where STATUS<>2  and RDB$CONSTRAINT_TYPE=?", kind);
}
// Counts the kind's rows whose STATUS is exactly 2.
std::int64_t DBConstrainter::CountDeactivated(const std::string& kind) {
    return Counter("select count(*) from TARNWIDGE$SC$001 where STATUS=2  and RDB$CONSTRAINT_TYPE=?", kind);
}
// Sums only counts of zero or more, so negative values in INCONSISTENTITEMS do not lower the
// total.
std::int64_t DBConstrainter::SumInconsistent(const std::string& kind) {
    return Counter("select sum(INCONSISTENTITEMS) from TARNWIDGE$SC$001 where RDB$CONSTRAINT_TYPE=? and INCONSISTENTITEMS>=0",
                   kind);
}

// The factory holds the context by reference, so the context must outlive the factory and every
// constrainter it makes. Each call builds a DBConstrainter, whose constructor checks the table and
// runs the rescans.
fb::ConstraintsFactory MakeConstraintsFactory(Context& context) {
    return [&context](fb::Connection& connection, bool silent, bool quoteNames) -> std::unique_ptr<fb::DestinationConstraints> {
        return std::make_unique<DBConstrainter>(connection, context, silent, quoteNames);
    };
}

}  // namespace korvandel
