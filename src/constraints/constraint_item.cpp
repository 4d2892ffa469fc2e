/*
 * Turns one row of the status table into a TConstraintItem and builds, from its fields, the SQL
 * that switches the object off and on and that counts or deletes the rows breaking it. LoadFromRow
 * fills the item. DeactivateSql, ActivateSql, CountSql and DeleteSql then branch on kind, and
 * every statement they return has an empty texts list, so nothing is bound. An empty BoundSql or
 * empty vector means the kind has no such statement. Count and delete for a kind share one where
 * clause.
 */
#include "constraint_item.h"

#include <cctype>

#include "common/errors.h"
#include "common/text_utils.h"
#include "destination/fb_client.h"

namespace korvandel {

namespace {

// The separator goes in only once out holds text: {"A","B"} with ", " gives "A, B", and an empty
// vector gives "".
std::string Join(const std::vector<std::string>& parts, const std::string& between) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : between) + p;
    return out;
}

// The fields of a list, each written as a name, joined by ", ".
std::string FieldList(const std::string& list, const SqlNames& names) {
    std::vector<std::string> written;
    for (const auto& f : TConstraintItem::Fields(list)) written.push_back(names.Write(f));
    return Join(written, ", ");
}

// Only these four exact upper-case texts are written after ON UPDATE or ON DELETE; any other
// value, empty included, leaves that clause out. The CHAR(32) rule columns still match because
// LoadFromRow trims their trailing blanks.
bool IsKnownRule(const std::string& rule) {
    return rule == "CASCADE" || rule == "SET NULL" || rule == "SET DEFAULT" || rule == "NO ACTION";
}

// Keys with NULL in a field break no unique constraint: only rows whose every key field has a value count.
std::string NotNullFields(const std::vector<std::string>& fields, const std::string& alias, const SqlNames& names) {
    // alias is prefixed verbatim, so callers pass "" or "T1." with its dot: fields {A, B} with
    // "T1." give T1.A is not null and T1.B is not null.
    std::vector<std::string> parts;
    for (const auto& f : fields) parts.push_back(alias + names.Write(f) + " is not null");
    return Join(parts, " and ");
}

// Counts surplus rows, not groups: keys 5,5,5,7,7,9 give groups of 3 and 2, so the sum is
// (3-1)+(2-1) = 3, the number DuplicatesDelete removes. coalesce turns the NULL sum of no groups
// into 0.
BoundSql DuplicatesCount(const TConstraintItem& item, const SqlNames& names) {
    const auto fields = TConstraintItem::Fields(item.source);
    if (fields.empty()) return {};
    const std::string list = FieldList(item.source, names);
    return {"select coalesce(sum(TARNWIDGE$N - 1), 0) from (select count(*) as TARNWIDGE$N from " +
                names.Write(item.relation) + " where " + NotNullFields(fields, "", names) + " group by " + list +
                " having count(*) > 1) TARNWIDGE$D",
            {}};
}

// A row goes when another row with the same key has a higher RDB$DB_KEY, so in each group only the
// row with the highest RDB$DB_KEY survives: three rows keyed 5 lose two. The not-null test on T1
// keeps NULL keys out, as in the count.
BoundSql DuplicatesDelete(const TConstraintItem& item, const SqlNames& names) {
    const auto fields = TConstraintItem::Fields(item.source);
    if (fields.empty()) return {};
    const std::string table = names.Write(item.relation);
    std::vector<std::string> equal;
    for (const auto& f : fields) equal.push_back("T2." + names.Write(f) + " = T1." + names.Write(f));
    return {"delete from " + table + " T1 where " + NotNullFields(fields, "T1.", names) + " and exists (select * from " +
                table + " T2 where " + Join(equal, " and ") + " and T2.RDB$DB_KEY > T1.RDB$DB_KEY)",
            {}};
}

// The rows of a foreign key without a master row; a row with NULL in a key field is never one of them.
BoundSql Orphans(const TConstraintItem& item, const SqlNames& names, const char* verb) {
    // Fields pair by position: source "A, B" against refSource "X, Y" joins F.A=P.X and F.B=P.Y.
    // The size check runs before the empty check, so an empty list against a filled one throws.
    // verb goes before the table, so the count and the delete take the same rows.
    const auto own = TConstraintItem::Fields(item.source);
    const auto master = TConstraintItem::Fields(item.refSource);
    if (own.size() != master.size()) throw KorvandelError("Unequal fields count for foreign key and primary key!");
    if (own.empty()) return {};
    std::vector<std::string> join, present;
    for (std::size_t i = 0; i < own.size(); ++i) {
        join.push_back("(TARNWIDGE$TBLF." + names.Write(own[i]) + "=TARNWIDGE$TBLP." + names.Write(master[i]) + ")");
        present.push_back("( TARNWIDGE$TBLF." + names.Write(own[i]) + " is not null )");
    }
    return {std::string(verb) + " " + names.Write(item.relation) + " TARNWIDGE$TBLF where  not exists ( select 1 from " +
                names.Write(item.refRelation) + " TARNWIDGE$TBLP where " + Join(join, " and ") + " )  and (" +
                Join(present, " and ") + ")",
            {}};
}

// Bytes from 0x80 up count as name characters, so multibyte UTF-8 letters never end a word. The
// unsigned cast keeps negative char values out of std::isalnum.
bool IsNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

const std::vector<std::string>& ConstraintKinds() {
    static const std::vector<std::string> kinds = {kKindTrigger, kKindDomain, kKindForeignKey, kKindCheck,
                                                   kKindNotNull, kKindUnique, kKindStProc, kKindIndex};
    return kinds;
}

std::string StatusText(int status) {
    switch (status) {
        case kActive: return "Active";
        case kInactive: return "Inactive";
        case kDeactivated: return "Deactivated";
        default: return std::to_string(status);
    }
}

// inconsistentItems becomes -1, not its member default of 0; this is the value LoadFromRow keeps
// for a NULL or absent column. All three optionals become empty, indexRef included.
void TConstraintItem::Clear() {
    name.clear(), relation.clear(), refRelation.clear(), kind.clear(), source.clear(), refSource.clear();
    matchOption.clear(), updateRule.clear(), deleteRule.clear(), integrityMessage.clear(), countMessage.clear();
    description.clear(), sourceIndexName.clear();
    inconsistentItems = -1;
    status = kActive;
    uniqueFlag.reset(), indexType.reset(), indexRef.reset();
}

void TConstraintItem::LoadFromRow(const fb::Statement& statement) {
    // Clearing first means a column the statement lacks keeps its cleared value, not one from the
    // previous row.
    Clear();
    const auto& columns = statement.ColumnNames();
    const auto& row = statement.Row();
    // Columns are matched by name, so order does not matter. Unknown names are skipped, and the
    // loop stops at the shorter of the two lists.
    for (std::size_t i = 0; i < columns.size() && i < row.size(); ++i) {
        const std::string& c = columns[i];
        const fb::ColumnValue& v = row[i];
        // NULL reads as empty; trailing blanks go because the name and rule columns are
        // blank-padded CHAR columns.
        const std::string text = v.null ? std::string() : TrimTrailingBlanks(v.text);
        const auto number = [&]() -> std::optional<int> {
            if (v.null || text.empty()) return std::nullopt;
            return std::stoi(text);
        };
        // The blob columns (sources, messages, description) keep their text untrimmed; only the
        // CHAR columns take the trimmed text.
        if (c == "RDB$CONSTRAINT_NAME") name = text;
        else if (c == "RDB$CONSTRAINT_TYPE") kind = text;
        else if (c == "RDB$RELATION_NAME") relation = text;
        else if (c == "RDB$SOURCE") source = v.null ? "" : v.text;
        else if (c == "REFRELATION_NAME") refRelation = text;
        else if (c == "REFSOURCE") refSource = v.null ? "" : v.text;
        else if (c == "RDB$MATCH_OPTION") matchOption = text;
        else if (c == "RDB$UPDATE_RULE") updateRule = text;
        else if (c == "RDB$DELETE_RULE") deleteRule = text;
        else if (c == "INTEGERRORMESSAGE") integrityMessage = v.null ? "" : v.text;
        else if (c == "COUNTERRORMESSAGE") countMessage = v.null ? "" : v.text;
        else if (c == "INCONSISTENTITEMS") inconsistentItems = number().value_or(-1);
        else if (c == "STATUS") status = number().value_or(kActive);
        else if (c == "RDB$DESCRIPTION") description = v.null ? "" : v.text;
        else if (c == "RDB$UNIQUE_FLAG") uniqueFlag = number();
        else if (c == "RDB$INDEX_TYPE") indexType = number();
        else if (c == "INDEXREF") indexRef = number();
        else if (c == "SRCINDNAME") sourceIndexName = text;
    }
}

void TConstraintItem::AppendIntegrityMessage(const std::string& text) {
    // Lines are joined with CRLF, and the first has none before it: "A" then "B" gives "A\r\nB".
    integrityMessage = integrityMessage.empty() ? text : integrityMessage + "\r\n" + text;
}

// Keeps only the non-empty trimmed pieces between commas, so "A,,B," gives {A, B} and an empty
// list gives no fields. The test start <= size lets the piece after a final comma be looked at
// too.
std::vector<std::string> TConstraintItem::Fields(const std::string& list) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        const std::string part = TrimControl(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!part.empty()) fields.push_back(part);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

// CHECK is stripped only as a whole word: "CHECK (NEW.QTY > 0)" becomes "(QTY > 0)", while
// "CHECKED > 0" keeps its first word because D is a name character.
std::string CheckCondition(const std::string& source) {
    std::string s = TrimControl(source);
    if (StartsWithIgnoringCase(s, "CHECK") && (s.size() == 5 || !IsNameCharacter(s[5]))) {
        s = TrimControl(s.substr(5));
    }
    std::string out;
    char quote = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            out += c;
            if (c == quote) quote = 0;  // a doubled quote closes and opens again: the same state
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        // NEW. is dropped only at a word start and is matched without case, so "new.A" loses it
        // but "RENEW.A" keeps it. i + 4 <= size keeps the four inspected characters in range.
        const bool wordStart = i == 0 || !IsNameCharacter(s[i - 1]);
        if (wordStart && i + 4 <= s.size() && std::toupper(static_cast<unsigned char>(s[i])) == 'N' &&
            std::toupper(static_cast<unsigned char>(s[i + 1])) == 'E' &&
            std::toupper(static_cast<unsigned char>(s[i + 2])) == 'W' && s[i + 3] == '.') {
            i += 3;  // the qualifier goes; the name after it stays
            continue;
        }
        out += c;
    }
    return out;
}

// Check, unique and foreign key are dropped outright, and ActivateSql rebuilds them from the
// stored fields; triggers and indexes only go inactive. For NOT NULL, source holds the column
// name. Stored procedures and unknown kinds get no statement.
std::vector<BoundSql> DeactivateSql(const TConstraintItem& item, const SqlNames& names) {
    const std::string& k = item.kind;
    const std::string table = names.Write(item.relation);
    if (k == kKindNotNull) return {{"ALTER TABLE " + table + " ALTER COLUMN " + names.Write(item.source) + " DROP NOT NULL", {}}};
    if (k == kKindCheck || k == kKindUnique || k == kKindForeignKey) {
        return {{"ALTER TABLE " + table + " DROP CONSTRAINT " + names.Write(item.name), {}}};
    }
    if (k == kKindTrigger) return {{"ALTER TRIGGER " + names.Write(item.name) + " INACTIVE", {}}};
    if (k == kKindIndex) return {{"ALTER INDEX " + names.Write(item.name) + " INACTIVE", {}}};
    if (k == kKindDomain) {
        std::vector<BoundSql> out;
        // On a domain row, a non-zero uniqueFlag brings the NOT NULL drop and a non-blank source
        // brings the constraint drop, in that order.
        if (item.uniqueFlag.value_or(0) != 0) out.push_back({"ALTER DOMAIN " + names.Write(item.name) + " DROP NOT NULL", {}});
        if (!TrimControl(item.source).empty()) out.push_back({"ALTER DOMAIN " + names.Write(item.name) + " DROP CONSTRAINT", {}});
        return out;
    }
    return {};
}

std::vector<BoundSql> ActivateSql(const TConstraintItem& item, const SqlNames& names) {
    const std::string& k = item.kind;
    const std::string table = names.Write(item.relation);
    if (k == kKindNotNull) return {{"ALTER TABLE " + table + " ALTER COLUMN " + names.Write(item.source) + " SET NOT NULL", {}}};
    // The stored source follows the constraint name directly, so it carries its own CHECK keyword.
    if (k == kKindCheck) return {{"ALTER TABLE " + table + " ADD CONSTRAINT " + names.Write(item.name) + " " + TrimControl(item.source), {}}};
    if (k == kKindUnique) {
        return {{"ALTER TABLE " + table + " ADD CONSTRAINT " + names.Write(item.name) + " UNIQUE (" +
                     FieldList(item.source, names) + ")",
                 {}}};
    }
    if (k == kKindForeignKey) {
        std::string sql = "ALTER TABLE " + table + " ADD CONSTRAINT " + names.Write(item.name) + " FOREIGN KEY (" +
                          FieldList(item.source, names) + ") REFERENCES " + names.Write(item.refRelation) + " (" +
                          FieldList(item.refSource, names) + ")";
        if (IsKnownRule(item.updateRule)) sql += " ON UPDATE " + item.updateRule;
        if (IsKnownRule(item.deleteRule)) sql += " ON DELETE " + item.deleteRule;
        // The key's own index, when it had a name of its own, comes back under that name.
        const std::string& index = item.sourceIndexName;
        // rfind from position 0 is a prefix test: an index named RDB$FOREIGN12 gets no USING
        // INDEX, while FK_ORDERS_IDX is named there.
        if (!index.empty() && index != item.name && index.rfind("RDB$", 0) != 0) sql += " USING INDEX " + names.Write(index);
        return {{sql, {}}};
    }
    if (k == kKindTrigger) return {{"ALTER TRIGGER " + names.Write(item.name) + " ACTIVE", {}}};
    if (k == kKindIndex) return {{"ALTER INDEX " + names.Write(item.name) + " ACTIVE", {}}};
    if (k == kKindDomain) {
        std::vector<BoundSql> out;
        if (item.uniqueFlag.value_or(0) != 0) out.push_back({"ALTER DOMAIN " + names.Write(item.name) + " SET NOT NULL", {}});
        if (!TrimControl(item.source).empty()) {
            out.push_back({"ALTER DOMAIN " + names.Write(item.name) + " ADD CONSTRAINT " + TrimControl(item.source), {}});
        }
        return out;
    }
    return {};
}

BoundSql CountSql(const TConstraintItem& item, const SqlNames& names) {
    const std::string& k = item.kind;
    const std::string table = names.Write(item.relation);
    if (k == kKindNotNull) return {"select count(*) from " + table + " where " + names.Write(item.source) + " is null", {}};
    // Rows whose condition is NULL are not counted, since not (NULL) is not true in SQL; the
    // delete below spares them too.
    if (k == kKindCheck) return {"select count(*) from " + table + " where not (" + CheckCondition(item.source) + ")", {}};
    if (k == kKindForeignKey) return Orphans(item, names, "select count(*) from");
    // An index counts duplicates only when uniqueFlag is exactly 1, while DeactivateSql tests for
    // any non-zero flag.
    if (k == kKindUnique || (k == kKindIndex && item.uniqueFlag.value_or(0) == 1)) return DuplicatesCount(item, names);
    return {};
}

// Uses the same conditions as CountSql, kind by kind. For duplicates it removes the surplus and
// keeps one row per key.
BoundSql DeleteSql(const TConstraintItem& item, const SqlNames& names) {
    const std::string& k = item.kind;
    const std::string table = names.Write(item.relation);
    if (k == kKindNotNull) return {"delete from " + table + " where " + names.Write(item.source) + " is null", {}};
    if (k == kKindCheck) return {"delete from " + table + " where not (" + CheckCondition(item.source) + ")", {}};
    if (k == kKindForeignKey) return Orphans(item, names, "delete from");
    if (k == kKindUnique || (k == kKindIndex && item.uniqueFlag.value_or(0) == 1)) return DuplicatesDelete(item, names);
    return {};
}

}  // namespace korvandel
