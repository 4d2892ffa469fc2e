/*
 * Reads the destination's field defaults for one table and decides, once per field, what text
 * replaces a NULL source value during export. TRelationDevValues is filled by ReadDefvalues, and
 * DefaultSubstitution then looks fields up in it, consulting the substitution file and, as a last
 * resort, the destination engine. A separate reader lists every defaulted field in an ordering
 * chosen from a fixed set.
 */
#include "def_values.h"

#include <algorithm>

#include "common/errors.h"
#include "common/logger.h"
#include "common/text_utils.h"
#include "export/messages.h"

namespace korvandel {

void TRelationDevValues::ReadDefvalues(fb::Connection& connection, const std::string& tableName, Context& context) {
    // Values are cleared before the query, so a failed read leaves only the rows fetched before
    // the error.
    values_.clear();
    try {
        fb::Transaction t(connection, fb::Tpb::ReadOnly);
        fb::Statement s(t, msg::kReadDefaultsSql);
        // The table name is bound to every parameter named RELNAME rather than spliced into the
        // SQL.
        for (const int i : s.ParameterIndexes("RELNAME")) s.SetText(i, tableName, TextEncoding::Utf8);
        s.Open();
        while (s.Fetch()) {
            const auto& row = s.Row();
            TDefValue v;
            v.fieldName = TrimTrailingBlanks(row.at(1).text);
            // A NULL flag counts as nullable, and so does "0"; any other text counts as NOT NULL.
            v.notNull = !row.at(2).null && row.at(2).text != "0";
            v.defaultSource = row.at(3).null ? std::string() : TrimTrailingBlanks(row.at(3).text);
            values_.push_back(std::move(v));
        }
        s.Close();
        t.Commit();
    } catch (const std::exception& e) {
        // The class label depends only on whether the exception is a fb::ClientError.
        const std::string text = msg::ReadDefvaluesFailed(dynamic_cast<const fb::ClientError*>(&e) ? "ClientError" : "Error", e.what());
        context.log.ExportError(text);
        context.ui.ErrorBox(text, msg::kAppTitle);
        throw;
    }
}

// This is a linear search, so a repeated field name yields its first row.
const TDefValue* TRelationDevValues::FindByName(const std::string& name) const {
    for (const auto& v : values_) {
        if (v.fieldName == name) return &v;
    }
    return nullptr;
}

const std::optional<std::string>& DefaultSubstitution::For(const std::string& fieldName) {
    auto it = resolved_.find(fieldName);
    // Each field is resolved once; later calls, including those that resolved to NULL, return the
    // cached entry.
    if (it == resolved_.end()) it = resolved_.emplace(fieldName, Resolve(fieldName)).first;
    return it->second;
}

std::optional<std::string> DefaultSubstitution::Resolve(const std::string& fieldName) {
    const TDefValue* d = defaults_.FindByName(fieldName);
    // A field without a default keeps its NULL: an empty text would not even convert to a number.
    if (!d || d->defaultSource.empty() || (onlyNotNull_ && !d->notNull)) return std::nullopt;
    const DefaultLiteral literal = ParseDefault(d->defaultSource);
    switch (literal.kind) {
        case DefaultLiteral::Kind::Null: return std::nullopt;
        case DefaultLiteral::Kind::Quoted: return literal.text;
        case DefaultLiteral::Kind::Other: break;
    }
    // A value the substitution file maps to "''" stands for the empty string, and a value it maps
    // to an empty text keeps the NULL.
    if (literal.text.empty()) return std::nullopt;
    if (subst_) {
        if (const std::string* v = subst_->Find(literal.text)) {
            if (*v == "''") return std::string();
            if (v->empty()) return std::nullopt;
            return *v;
        }
    }
    // A numeric literal such as "-12.5" is passed through as text, while something like
    // CURRENT_DATE goes to the engine.
    if (literal.text.find_first_not_of("+-.0123456789eE") == std::string::npos) return literal.text;
    return Evaluate(literal.text);
}

std::optional<std::string> DefaultSubstitution::Evaluate(const std::string& expression) {
    // The expression is the destination's own default, which its engine parsed when the column was made.
    try {
        fb::Transaction t(connection_, fb::Tpb::ReadOnly);
        // RDB$DATABASE has one row, so the select yields exactly one evaluated value.
        fb::Statement s(t, "select " + expression + " from RDB$DATABASE");
        s.Open();
        std::optional<std::string> value;
        if (s.Fetch() && !s.Row().empty() && !s.Row()[0].null) value = s.Row()[0].text;
        s.Close();
        t.Commit();
        return value;
    } catch (const std::exception&) {
        // Any failure, whether in preparing, fetching or committing, falls back to the raw
        // expression instead of NULL.
        return expression;  // the text itself, as the client may still convert it
    }
}

std::vector<DefaultNotNullRow> ReadDefaultsWithNotNull(fb::Connection& connection, const std::string& orderField,
                                                       bool descending) {
    std::string order = "r.rdb$relation_name, r.rdb$field_name";
    if (!orderField.empty()) {
        // Only a name from kDefNNColumns reaches the ORDER BY text, because it is concatenated
        // into the statement.
        const auto known = std::find(std::begin(kDefNNColumns), std::end(kDefNNColumns), orderField);
        if (known == std::end(kDefNNColumns)) throw KorvandelError(msg::UnknownOrderField(orderField));
        order = orderField + (descending ? " desc" : "");
    }
    std::vector<DefaultNotNullRow> rows;
    fb::Transaction t(connection, fb::Tpb::ReadOnly);
    fb::Statement s(t, std::string(msg::kDefNNSql) + " order by " + order);
    s.Open();
    while (s.Fetch()) {
        const auto& row = s.Row();
        // A NULL column becomes an empty string, which for nullFlag makes NotNull() false.
        const auto text = [&](std::size_t i) { return row.at(i).null ? std::string() : TrimTrailingBlanks(row.at(i).text); };
        rows.push_back({text(0), text(1), text(2), text(3), text(4)});
    }
    s.Close();
    t.Commit();
    return rows;
}

}  // namespace korvandel
