#include "subst_values.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace korvandel {

namespace {
std::string Trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

bool TSubstValues::LoadFromFile(const std::string& fileName) {
    fileName_ = fileName;
    pairs_.clear();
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
        if (const auto cut = line.find(';'); cut != std::string::npos) line.resize(cut);
        if (line.size() < 2) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        pairs_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
}

std::string TSubstValues::Lookup(const std::string& key) const {
    for (const auto& [k, v] : pairs_) {
        if (SameIgnoringCase(k, key)) return v;
    }
    return key;
}

std::string SubstitutionLabel(std::size_t count) { return "[loaded " + std::to_string(count) + " pair]"; }

std::string DefaultText(const std::string& defaultSource) {
    const std::string trimmed = Trim(defaultSource);
    std::string rest = Trim(trimmed.size() > 7 ? trimmed.substr(7) : std::string());
    rest.erase(std::remove(rest.begin(), rest.end(), '\''), rest.end());
    return rest;
}

}  // namespace korvandel
