/*
 * Runs the registry's statements on a caller's transaction, binding each text in order as UTF-8.
 * It then either reads one value as a number or executes.
 */
#include "statements.h"

namespace korvandel {

std::int64_t ScalarOf(fb::Transaction& t, const std::string& sql, const std::vector<std::string>& texts) {
    fb::Statement s(t, sql);
    for (std::size_t i = 0; i < texts.size(); ++i) s.SetText(static_cast<int>(i), texts[i], TextEncoding::Utf8);
    s.Open();
    // No row, no column or a NULL all count as 0.
    if (!s.Fetch() || s.Row().empty() || s.Row()[0].null) return 0;
    return std::stoll(s.Row()[0].text);
}

void Run(fb::Transaction& t, const BoundSql& sql) {
    fb::Statement s(t, sql.sql);
    for (std::size_t i = 0; i < sql.texts.size(); ++i) s.SetText(static_cast<int>(i), sql.texts[i], TextEncoding::Utf8);
    s.Execute();
}

}  // namespace korvandel
