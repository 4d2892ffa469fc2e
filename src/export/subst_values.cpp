/*
 * Reads substitution pairs from a file or a text into an ordered list, looks a key up in it with
 * letter case ignored, and takes a destination default clause apart into NULL, a quoted literal or
 * other text. LoadFromFile reads the whole file and passes it to LoadFromText, so both paths use
 * the same line rules. Find and Lookup scan the list from the front, so when keys repeat the first
 * pair wins.
 */
#include "subst_values.h"

#include <fstream>
#include <sstream>

#include "common/text_utils.h"

namespace korvandel {

bool TSubstValues::LoadFromFile(const std::string& fileName) {
    // The name is kept even when the file can not be opened, and the old pairs are gone either
    // way.
    fileName_ = fileName;
    pairs_.clear();
    // Opened in binary so line ends reach LoadFromText unchanged; a trailing carriage return is
    // dropped there.
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    LoadFromText(text.str());
    return true;
}

void TSubstValues::LoadFromText(const std::string& text) {
    pairs_.clear();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == ';') continue;
        // Everything from the first ';' on is cut, so a value can not hold a ';'. For example
        // "X=1;note" keeps "X=1".
        if (const auto cut = line.find(';'); cut != std::string::npos) line.resize(cut);
        if (line.size() < 2) continue;
        const auto eq = line.find('=');
        // After the cut, "a" is too short, and "=5" has its '=' at position 0, so both are
        // skipped.
        if (eq == std::string::npos || eq == 0) continue;
        // Split at the first '=': "K=a=b" gives key "K" and value "a=b", with no trimming on
        // either side.
        pairs_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
}

const std::string* TSubstValues::Find(const std::string& key) const {
    for (const auto& [k, v] : pairs_) {
        if (EqualsIgnoringCase(k, key)) return &v;
    }
    return nullptr;
}

std::string TSubstValues::Lookup(const std::string& key) const {
    const std::string* v = Find(key);
    // With no match the key itself comes back, so the caller can not tell "not found" from a pair
    // whose value equals its key; Find tells these apart.
    return v ? *v : key;
}

std::string SubstitutionLabel(std::size_t count) { return "[loaded " + std::to_string(count) + " pair]"; }

DefaultLiteral ParseDefault(const std::string& defaultSource) {
    const std::string trimmed = TrimControl(defaultSource);
    // The engine keeps the clause as written, so the keyword may be in any letter case.
    std::string rest = StartsWithIgnoringCase(trimmed, "DEFAULT") ? TrimControl(trimmed.substr(7)) : trimmed;
    DefaultLiteral d;
    if (EqualsIgnoringCase(rest, "NULL")) {
        d.kind = DefaultLiteral::Kind::Null;
        return d;
    }
    // Both quotes are needed, so a lone "'" falls through to Other.
    if (rest.size() >= 2 && rest.front() == '\'' && rest.back() == '\'') {
        d.kind = DefaultLiteral::Kind::Quoted;
        for (std::size_t i = 1; i + 1 < rest.size(); ++i) {
            d.text += rest[i];
            // A doubled inner quote is copied once: "'it''s'" gives "it's". The i + 2 test keeps
            // the closing quote from being taken as the second of a pair.
            if (rest[i] == '\'' && rest[i + 1] == '\'' && i + 2 < rest.size()) ++i;
        }
        return d;
    }
    d.text = std::move(rest);
    return d;
}

}  // namespace korvandel
