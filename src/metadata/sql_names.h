#pragma once
// How generated SQL writes a name read from the damaged file. Such a name may hold anything garbage
// holds, and it ends up in statements the destination runs: it must reach the parser as one identifier,
// whatever its bytes are.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/ods_version.h"

namespace korvandel {

class TLogger2;

struct SqlNameRules {
    bool quote = true;            // "Quote Names"
    std::size_t maxLength = 31;   // the engine's limit for a name
    bool lengthInCharacters = false;  // the limit counts UTF-8 characters, not bytes
};
// The limit of the engine that writes a database of this ODS: 31 bytes up to Firebird 3, 63 characters
// from Firebird 4 on.
SqlNameRules NameRulesFor(OdsVersion ods, bool quote);
// The same for a destination the client reports by its ODS major number (without the flag bit).
SqlNameRules NameRulesForOdsMajor(int odsMajor, bool quote);

// Upper-case letter first, then upper-case letters, digits, "_" and "$", and not a reserved word: the
// parser takes it bare and keeps it as it is.
bool IsRegularIdentifier(std::string_view name);
bool IsReservedWord(std::string_view upperCaseWord);
// Every reserved word, sorted.
std::span<const std::string_view> ReservedWords();

class SqlNames {
public:
    // log takes one line for every byte replaced and every name cut; may be null.
    explicit SqlNames(SqlNameRules rules, TLogger2* log = nullptr) : rules_(rules), log_(log) {}
    bool Quote() const { return rules_.quote; }
    const SqlNameRules& Rules() const { return rules_; }
    // The name as generated SQL writes it. With quoting, between double quotes with inner quotes doubled;
    // without, bare when it is a regular identifier and quoted otherwise (a bare name that is not regular
    // would be read as something else, or changed to upper case). NUL and control bytes become "_", and a
    // name longer than the limit is cut at a character boundary.
    std::string Write(std::string_view name) const;
    // The name itself after the replacements and the cut, unquoted.
    std::string Clean(std::string_view name) const;

private:
    SqlNameRules rules_;
    TLogger2* log_;
};

}  // namespace korvandel
