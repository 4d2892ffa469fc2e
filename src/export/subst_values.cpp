#include "subst_values.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/text_utils.h"

namespace korvandel {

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
        if (EqualsIgnoringCase(k, key)) return v;
    }
    return key;
}

std::string SubstitutionLabel(std::size_t count) { return "[loaded " + std::to_string(count) + " pair]"; }

std::string DefaultText(const std::string& defaultSource) {
    const std::string trimmed = TrimControl(defaultSource);
    std::string rest = TrimControl(trimmed.size() > 7 ? trimmed.substr(7) : std::string());
    rest.erase(std::remove(rest.begin(), rest.end(), '\''), rest.end());
    return rest;
}

}  // namespace korvandel
