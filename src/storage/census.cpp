/*
 * Builds the census containers and the summary texts. TMemTable keeps the page entries in order
 * and the relation ids without repeats, and TDatapagesLists groups data-page entries by owning
 * relation. CensusRows turns the per-type page counters into rows with a percent, a size in
 * megabytes and a wrapped hint, and CensusLogText joins those rows into one log message.
 */
#include "census.h"

#include <cmath>
#include <cstdio>

#include "storage/messages.h"

namespace korvandel {

CensusEntry& TMemTable::Append(const CensusEntry& entry) {
    entries_.push_back(entry);
    return entries_.back();
}

bool TMemTable::RegisterRelation(int relationId) {
    // registered_ is indexed by the id itself, which is why it has 32768 slots; ids out of range
    // or already present are refused, so relationIds_ keeps first-registration order.
    if (relationId < 1 || relationId > 32767 || registered_[static_cast<std::size_t>(relationId)]) return false;
    registered_[static_cast<std::size_t>(relationId)] = true;
    relationIds_.push_back(relationId);
    return true;
}

void TDatapagesLists::Add(const CensusEntry& entry) {
    // Capping owners at 0xFFFF bounds indexByRelation_ to 65536 slots.
    if (entry.type != kPageData || entry.owner < 0 || entry.owner > 0xFFFF) return;
    const auto id = static_cast<std::size_t>(entry.owner);
    // Grows with -1 for the gaps. For example, a first entry owned by relation 5 gives six slots,
    // with slot 5 pointing at list 0.
    if (indexByRelation_.size() <= id) indexByRelation_.resize(id + 1, -1);
    if (indexByRelation_[id] < 0) {
        indexByRelation_[id] = static_cast<std::int32_t>(lists_.size());
        lists_.push_back(TRelDataPages{entry.owner, {}});
    }
    lists_[static_cast<std::size_t>(indexByRelation_[id])].pages.push_back(static_cast<std::uint32_t>(entry.page));
}

const TRelDataPages* TDatapagesLists::FindByRelation(int relationId) const {
    if (relationId < 0 || static_cast<std::size_t>(relationId) >= indexByRelation_.size()) return nullptr;
    const std::int32_t index = indexByRelation_[static_cast<std::size_t>(relationId)];
    return index < 0 ? nullptr : &lists_[static_cast<std::size_t>(index)];
}

const TRelDataPages* TDatapagesLists::ByIndex(std::size_t position) const {
    return position < lists_.size() ? &lists_[position] : nullptr;
}

std::string WrapText(const std::string& text, std::size_t width) {
    std::string out;
    std::size_t lineStart = 0;
    std::size_t lastBreak = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        const char c = text[i];
        // lastBreak is the length of out just after the break character, so a hyphen stays at the
        // end of its line.
        if (c == ' ' || c == '\t' || c == '-') lastBreak = out.size();
        // A word longer than width has no earlier break and stays whole. For example, "alpha beta
        // gamma" at width 10 breaks when the second blank arrives, giving "alpha beta\r\ngamma".
        if (out.size() - lineStart > width && lastBreak != std::string::npos && lastBreak > lineStart) {
            // Break after the last blank or hyphen; a blank at the break is dropped.
            std::string rest = out.substr(lastBreak);
            out.erase(lastBreak);
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
            out += "\r\n";
            lineStart = out.size();
            out += rest;
            lastBreak = std::string::npos;
        }
    }
    return out;
}

std::string FormatMegabytes(double megabytes) {
    char text[64];
    // The value is right-aligned in nine characters, so 3.5 becomes five blanks followed by
    // "3.50".
    std::snprintf(text, sizeof text, "%9.2f", megabytes);
    return text;
}

std::vector<CensusRow> CensusRows(const PageCounters& c, std::uint32_t pageSize, const std::string& supportAddress) {
    struct RowDraft {
        const char* name;
        std::int64_t count;
        std::string hint;
    };
    std::int64_t total = 0;
    // The total counts every counter slot, including the ones folded into the blob row below.
    for (auto v : c) total += v;
    const RowDraft drafts[] = {
        {msg::kRowTotal, total, msg::kHintTotal},
        {msg::kRowHeader, c[1], msg::kHintHeader},
        {msg::kRowWal, c[10], msg::kHintWal},
        {msg::kRowGenerators, c[9], msg::kHintGenerators},
        {msg::kRowFree, c[0], msg::kHintFree},
        {msg::kRowBad, c[15], std::string(msg::kHintBad) + supportAddress},
        {msg::kRowPageInventory, c[2], msg::kHintPageInventory},
        {msg::kRowTransactionInventory, c[3], msg::kHintTransactionInventory},
        {msg::kRowPointer, c[4], msg::kHintPointer},
        {msg::kRowRecord, c[5], msg::kHintRecord},
        {msg::kRowIndexRoot, c[6], msg::kHintIndexRoot},
        {msg::kRowIndex, c[7], msg::kHintIndex},
        {msg::kRowBlob, static_cast<std::int64_t>(c[8]) + c[11] + c[12] + c[13] + c[14], msg::kHintBlob},
    };
    // When total is 0 the divisor becomes 1, so every row shows 0%.
    const double divisor = total > 0 ? static_cast<double>(total) : static_cast<double>(total + 1);
    std::vector<CensusRow> rows;
    for (const auto& s : drafts) {
        CensusRow row;
        row.name = s.name;
        row.count = s.count;
        // The first row, the total, is the root and always shows 100%.
        row.root = rows.empty();
        // For example, 250 of 1000 pages rounds to 25.
        row.percent = row.root ? 100 : static_cast<int>(std::lround(static_cast<double>(s.count) * 100.0 / divisor));
        // For example, 2560 pages of 4096 bytes make 10.00 MB.
        row.megabytes = static_cast<double>(s.count) * pageSize / 1048576.0;
        row.hint = WrapText(s.hint, 80);
        rows.push_back(row);
    }
    return rows;
}

std::string CensusLogText(std::uint32_t totalPages, const std::vector<CensusRow>& rows) {
    // Each row follows on its own "\r\n" line, such as a row of 1000 pages at 4096 bytes reading
    // "1000 (100%)      3.91mb;" after its name.
    std::string text = "Summary info - Total pages: " + std::to_string(totalPages);
    for (const auto& row : rows) {
        text += "\r\n" + row.name + ": " + std::to_string(row.count) + " (" + std::to_string(row.percent) + "%) " +
                FormatMegabytes(row.megabytes) + "mb;";
    }
    return text;
}

DatabaseSummaryText DescribeDatabaseSummary(std::int64_t relations, std::int64_t dataPages, std::int64_t totalPages) {
    DatabaseSummaryText s;
    s.relations = std::to_string(relations);
    s.dataPages = std::to_string(dataPages);
    // The percent is added only for a positive total. For example, 300 of 1200 gives "300 (25%)".
    if (totalPages > 0) {
        const auto percent = std::llround(static_cast<double>(dataPages) / static_cast<double>(totalPages) * 100.0);
        s.dataPages += " (" + std::to_string(percent) + "%)";
    }
    s.hint = "Relations: " + s.relations + "\r\n" + "Pages in database: " + std::to_string(totalPages) + "\r\n" +
             "Data pages: " + s.dataPages;
    return s;
}

}  // namespace korvandel
