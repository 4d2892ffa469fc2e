#pragma once
// A CSV file as RFC 4180 has it (UTF-8, "," between fields, CR LF after each row), written under a
// temporary name and renamed when complete, so that a file that looks whole is whole.
#include <cstdio>
#include <string>
#include <vector>

#include "records/field_value.h"

namespace korvandel {

class CsvWriter {
public:
    // Throws KorvandelError when the file can not be created.
    explicit CsvWriter(std::string path);
    ~CsvWriter();
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    void Row(const std::vector<std::string>& quotedTexts);  // a header row: every field quoted
    // One field: empty and unquoted for NULL, bare for numbers and booleans, quoted otherwise.
    void Value(const FieldValue& value);
    void Null();
    void EndRow();
    // Closes the file and gives it its name; throws when the data did not reach the disk.
    void Commit();
    const std::string& Path() const { return path_; }
    std::int64_t Rows() const { return rows_; }

private:
    void Separator();
    void Quoted(std::string_view text);
    void Bare(std::string_view text);
    void Flush();

    std::string path_;
    std::string partial_;
    std::FILE* file_ = nullptr;
    std::string buffer_;   // written out in large blocks
    std::string scratch_;  // a quoted value's text before its quotes are doubled
    bool firstInRow_ = true;
    std::int64_t rows_ = 0;  // data rows, the header not counted
    bool header_ = true;
};

// The text a value takes in a CSV file or machine output: text columns converted to UTF-8 by their
// character set, or 0x hex when they can not be; the rest as MachineText.
std::string CsvText(const FieldValue& value);
void AppendCsvText(std::string& out, const FieldValue& value);
// Numbers and booleans stand bare; everything else is quoted.
bool CsvQuoted(const FieldValue& value);

}  // namespace korvandel
