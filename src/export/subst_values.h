#pragma once
// The substitution definitions ("default-subst.properties"): literal values for the destination defaults
// that are expressions, so that an export can put them into its inserts instead of NULL.
#include <string>
#include <utility>
#include <vector>

namespace korvandel {

class TSubstValues {
public:
    // Reads the pairs of the file (the list is emptied first); false when the file can not be read.
    // A line starting with ";" is a comment, everything from a ";" on is cut, a rest of under two characters
    // or without a "=" after its first character is skipped, key and value are the texts around the first
    // "=", untrimmed.
    bool LoadFromFile(const std::string& fileName);
    void LoadFromText(const std::string& text);
    // The value of the first pair whose key equals key, letter case ignored; key itself when none does.
    std::string Lookup(const std::string& key) const;
    // The value of that pair; null when no key equals key.
    const std::string* Find(const std::string& key) const;
    std::size_t Count() const { return pairs_.size(); }
    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
    std::vector<std::pair<std::string, std::string>> pairs_;
};

// "[loaded n pair]": the label that says what was read.
std::string SubstitutionLabel(std::size_t count);

// A destination field's default source ("DEFAULT 'it''s'", "DEFAULT 0", "DEFAULT CURRENT_DATE") taken
// apart: a quoted literal with its quotes gone and inner quotes single again, the keyword NULL, or any
// other text (a number, an expression) as it stands.
struct DefaultLiteral {
    enum class Kind { Null, Quoted, Other } kind = Kind::Other;
    std::string text;
};
DefaultLiteral ParseDefault(const std::string& defaultSource);

}  // namespace korvandel
