/*
 * Writes CSV through an in-memory buffer into the target's name plus ".part", and gives the file
 * the target's name only in Commit. Callers emit fields with Value or Null, or a whole quoted row
 * with Row, and close each row with EndRow. Separator puts a comma before every field but the
 * first of a row. A writer destroyed before Commit closes and deletes its partial file. The first
 * row ended is taken as the header and is left out of Rows.
 */
#include "csv_writer.h"

#include <filesystem>

#include "common/errors.h"
#include "records/charsets.h"

namespace korvandel {

void AppendCsvText(std::string& out, const FieldValue& value) {
    // Only TextValue carries a charset to convert by; every other alternative, NULL included, is
    // written as MachineText gives it.
    if (const auto* text = std::get_if<TextValue>(&value)) {
        AppendUtf8OrHex(out, text->bytes, text->charset);
    } else {
        AppendMachineText(out, value);
    }
}

std::string CsvText(const FieldValue& value) {
    std::string out;
    AppendCsvText(out, value);
    return out;
}

bool CsvQuoted(const FieldValue& value) {
    // Bare kinds are NULL, the numeric alternatives, bool and a LiteralValue flagged numeric; a
    // TextValue holding "12" is still quoted.
    return !(std::holds_alternative<std::monostate>(value) || std::holds_alternative<ScaledInteger>(value) ||
             std::holds_alternative<ScaledInt128>(value) || std::holds_alternative<SingleValue>(value) ||
             std::holds_alternative<DoubleValue>(value) || std::holds_alternative<bool>(value) ||
             (std::holds_alternative<LiteralValue>(value) && std::get<LiteralValue>(value).numeric));
}

namespace {
// This is 1 MiB; the constructor reserves 4096 bytes more, which is room for the row that crosses
// the mark.
constexpr std::size_t kFlushAt = 1 << 20;
}

CsvWriter::CsvWriter(std::string path) : path_(std::move(path)), partial_(path_ + ".part") {
    file_ = std::fopen(partial_.c_str(), "wb");
    if (!file_) throw KorvandelError("Can not create the file " + partial_);
    buffer_.reserve(kFlushAt + 4096);
}

void CsvWriter::Flush() {
    if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    buffer_.clear();
}

CsvWriter::~CsvWriter() {
    // Not committed: the half file goes, so that nothing half written keeps a whole file's name.
    if (file_) {
        std::fclose(file_);
        std::remove(partial_.c_str());
    }
}

void CsvWriter::Separator() {
    if (!firstInRow_) buffer_ += ',';
    firstInRow_ = false;
}

void CsvWriter::Quoted(std::string_view text) {
    Separator();
    buffer_ += '"';
    // Runs between quotes go in whole; each quote is doubled.
    for (std::size_t at = 0;;) {
        // Each run is appended up to and including its quote, then one more quote is added: a"b
        // becomes a""b inside the outer quotes.
        const std::size_t quote = text.find('"', at);
        buffer_.append(text.substr(at, quote == std::string_view::npos ? std::string_view::npos : quote + 1 - at));
        if (quote == std::string_view::npos) break;
        buffer_ += '"';
        at = quote + 1;
    }
    buffer_ += '"';
}

void CsvWriter::Bare(std::string_view text) {
    Separator();
    buffer_.append(text);
}

void CsvWriter::Row(const std::vector<std::string>& texts) {
    for (const auto& t : texts) Quoted(t);
    EndRow();
}

void CsvWriter::Null() { Bare({}); }

void CsvWriter::Value(const FieldValue& value) {
    if (!CsvQuoted(value)) {
        // Numbers, booleans and NULL hold no quote: straight into the buffer.
        Separator();
        AppendCsvText(buffer_, value);
        return;
    }
    // The text is built in scratch_ first because doubling needs it whole, and scratch_ is reused
    // so that it keeps its capacity.
    scratch_.clear();
    AppendCsvText(scratch_, value);
    Quoted(scratch_);
}

void CsvWriter::EndRow() {
    buffer_ += "\r\n";
    // The size is checked once per row, so a single row larger than kFlushAt stays buffered until
    // it ends.
    if (buffer_.size() >= kFlushAt) Flush();
    firstInRow_ = true;
    if (header_) {
        header_ = false;
    } else {
        ++rows_;
    }
}

void CsvWriter::Commit() {
    Flush();
    // fflush pushes the stream to the system, and ferror also reports any earlier fwrite that
    // failed.
    const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    // file_ is cleared before any throw, so the destructor neither closes the stream again nor
    // removes a file.
    file_ = nullptr;
    if (!written || !closed) {
        std::remove(partial_.c_str());
        throw KorvandelError("Can not write the file " + path_);
    }
    std::error_code ec;
    // The error_code form reports failure instead of throwing filesystem_error, so it can become a
    // KorvandelError; the .part file then stays in place.
    std::filesystem::rename(partial_, path_, ec);
    if (ec) throw KorvandelError("Can not name the file " + path_ + ": " + ec.message());
}

}  // namespace korvandel
