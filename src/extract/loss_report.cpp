/*
 * Sums and renders the loss report. RelationLoss holds one relation's counts, and
 * LossReport::Total merges them. Two outputs come from the same data: a JSON document and a
 * fixed-width text table. Both list every relation and then the total, and both add the
 * export-only parts only when report.exported is set. WriteLossReport stores the JSON through
 * WriteFileAtomically.
 */
#include "loss_report.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "extract/messages.h"

namespace korvandel {

// Counts are summed over all reasons; an empty map gives 0.
std::int64_t RelationLoss::NotDecodable() const {
    std::int64_t n = 0;
    for (const auto& [why, count] : notDecodable) n += count;
    return n;
}

std::int64_t RelationLoss::Refused() const {
    std::int64_t n = 0;
    for (const auto& [why, count] : refused) n += count;
    return n;
}

// Whole is true only when every loss count is zero and no error, table failure or refused column
// is recorded. rows, read, oldVersions, deletedRows, formatRebuilt, converted and sideTable do not
// affect it.
bool RelationLoss::Whole() const {
    return damagedRows == 0 && NotDecodable() == 0 && unreadablePages == 0 && unreadableBlobs == 0 && error.empty() &&
           Refused() == 0 && removed == 0 && tableNotCreated.empty() && refusedColumns.empty() && correctedValues == 0;
}

RelationLoss LossReport::Total() const {
    // relationId, name, error, formatRebuilt and sideTable keep their defaults in the total. Only
    // counts, reason maps and the name-qualified lists are accumulated.
    RelationLoss total;
    for (const RelationLoss& r : relations) {
        total.rows += r.rows;
        total.read += r.read;
        total.oldVersions += r.oldVersions;
        total.deletedRows += r.deletedRows;
        total.damagedRows += r.damagedRows;
        total.unreadablePages += r.unreadablePages;
        total.unreadableBlobs += r.unreadableBlobs;
        // Reasons merge by their text: 2 under "format 3 missing" in one relation and 1 in another
        // give 3 under that key.
        for (const auto& [why, count] : r.notDecodable) total.notDecodable[why] += count;
        for (const auto& [why, count] : r.refused) total.refused[why] += count;
        total.removed += r.removed;
        total.correctedValues += r.correctedValues;
        // Column names are prefixed with the relation's name, so equal column names in different
        // relations stay apart. A repeated key keeps the last reason.
        for (const auto& [column, why] : r.refusedColumns) total.refusedColumns[r.name + "." + column] = why;
        for (const std::string& c : r.converted) total.converted.push_back(r.name + "." + c);
        // The total holds the comma-separated names of relations whose table was not created, not
        // the reasons.
        if (!r.tableNotCreated.empty()) total.tableNotCreated += (total.tableNotCreated.empty() ? "" : ", ") + r.name;
    }
    return total;
}

nlohmann::ordered_json LossReportJson(const LossReport& report) {
    nlohmann::ordered_json relations = nlohmann::ordered_json::array();
    for (const RelationLoss& r : report.relations) {
        // This is built as an object even when empty, so the key holds {} rather than null.
        nlohmann::ordered_json notDecodable = nlohmann::ordered_json::object();
        for (const auto& [why, count] : r.notDecodable) notDecodable[why] = count;
        nlohmann::ordered_json entry{{"relation_id", r.relationId}, {"name", r.name}, {"rows", r.rows},
                                     {"old_versions", r.oldVersions}, {"deleted_rows", r.deletedRows},
                                     {"damaged_rows", r.damagedRows}, {"not_decodable", notDecodable},
                                     {"unreadable_pages", r.unreadablePages}, {"unreadable_blobs", r.unreadableBlobs},
                                     {"format_rebuilt", r.formatRebuilt}, {"whole", r.Whole()}};
        // Export-only keys come after the common ones; ordered_json writes keys in insertion
        // order.
        if (report.exported) {
            nlohmann::ordered_json refused = nlohmann::ordered_json::object();
            for (const auto& [why, count] : r.refused) refused[why] = count;
            entry["read"] = r.read;
            entry["refused"] = refused;
            entry["removed_inconsistent"] = r.removed;
            nlohmann::ordered_json columns = nlohmann::ordered_json::object();
            for (const auto& [column, why] : r.refusedColumns) columns[column] = why;
            entry["refused_columns"] = columns;
            entry["converted_columns"] = r.converted;
            if (!r.tableNotCreated.empty()) entry["table_not_created"] = r.tableNotCreated;
            if (!r.sideTable.empty()) entry["rows_not_whole_table"] = r.sideTable;
            entry["corrected_values"] = r.correctedValues;
        }
        // The error key comes last, and only when an error was recorded.
        if (!r.error.empty()) entry["error"] = r.error;
        relations.push_back(std::move(entry));
    }
    const RelationLoss total = report.Total();
    nlohmann::ordered_json totalNotDecodable = nlohmann::ordered_json::object();
    for (const auto& [why, count] : total.notDecodable) totalNotDecodable[why] = count;
    nlohmann::ordered_json doc{
        {"relations", relations},
        {"total", {{"rows", total.rows}, {"old_versions", total.oldVersions}, {"deleted_rows", total.deletedRows},
                   {"damaged_rows", total.damagedRows}, {"not_decodable", totalNotDecodable},
                   {"unreadable_pages", total.unreadablePages}, {"unreadable_blobs", total.unreadableBlobs}}},
        {"terminated", report.terminated}};
    // In the total, refused is one sum rather than a map by reason, and refused_columns and
    // converted_columns are counts.
    if (report.exported) {
        doc["total"]["read"] = total.read;
        doc["total"]["refused"] = total.Refused();
        doc["total"]["removed_inconsistent"] = total.removed;
        doc["total"]["corrected_values"] = total.correctedValues;
        doc["total"]["refused_columns"] = total.refusedColumns.size();
        doc["total"]["converted_columns"] = total.converted.size();
        doc["constraints_left_deactivated"] = report.constraintsOff;
        doc["switch_on_statements"] = report.switchOn;
        doc["generators_not_set"] = report.generatorsNotSet;
        doc["objects_created"] = report.objectsCreated;
        doc["objects_not_created"] = report.objectsNotCreated;
    }
    return doc;
}

std::string LossReportTable(const LossReport& report) {
    std::string out = msg::kLossReportHeading;
    out += "\n";
    // One buffer is reused for the heading, each relation line and the total line.
    char line[512];
    // The widths match the relation and total formats below, so each number sits under its
    // heading; %-31s left-aligns the name.
    std::snprintf(line, sizeof line, "%6s  %-31s %10s %8s %8s %8s %10s %6s %6s\n", "id", "relation", "rows", "old", "deleted",
                  "damaged", "undecoded", "pages", "blobs");
    out += line;
    for (const RelationLoss& r : report.relations) {
        // No newline here, because notes may follow on the same line.
        std::snprintf(line, sizeof line, "%6d  %-31s %10lld %8lld %8lld %8lld %10lld %6lld %6lld", r.relationId, r.name.c_str(),
                      static_cast<long long>(r.rows), static_cast<long long>(r.oldVersions),
                      static_cast<long long>(r.deletedRows), static_cast<long long>(r.damagedRows),
                      static_cast<long long>(r.NotDecodable()), static_cast<long long>(r.unreadablePages),
                      static_cast<long long>(r.unreadableBlobs));
        out += line;
        std::string notes;
        // Notes are joined with ", " and wrapped in "  (...)" only when there is at least one. Two
        // undecodable records and a rebuilt format give "  (2 record not decodable, current format
        // rebuilt from its fields)".
        for (const auto& [why, count] : r.notDecodable) notes += (notes.empty() ? "" : ", ") + std::to_string(count) + " " + why;
        if (r.formatRebuilt) notes += std::string(notes.empty() ? "" : ", ") + msg::kLossFormatRebuilt;
        if (!r.error.empty()) notes += std::string(notes.empty() ? "" : ", ") + msg::LossNotRead(r.error);
        for (const auto& [why, count] : r.refused) {
            notes += (notes.empty() ? "" : ", ") + msg::LossRefused(count, why);
        }
        if (r.removed) notes += (notes.empty() ? "" : ", ") + msg::LossRemoved(r.removed);
        if (!r.tableNotCreated.empty()) notes += (notes.empty() ? "" : ", ") + msg::LossTableNotCreated(r.tableNotCreated);
        for (const auto& [column, why] : r.refusedColumns) notes += (notes.empty() ? "" : ", ") + msg::LossColumnRefused(column, why);
        // The side-table note reports damagedRows, the rows written apart.
        if (!r.sideTable.empty()) notes += (notes.empty() ? "" : ", ") + msg::LossSideTable(r.damagedRows, r.sideTable);
        if (r.correctedValues) notes += (notes.empty() ? "" : ", ") + msg::LossCorrected(r.correctedValues);
        if (!notes.empty()) out += "  (" + notes + ")";
        out += "\n";
        // Each converted column gets its own indented line under its relation.
        for (const std::string& c : r.converted) out += "        " + msg::LossConverted(c) + "\n";
    }
    const RelationLoss total = report.Total();
    // The total line leaves the id column blank and puts kLossTotal in the name column.
    std::snprintf(line, sizeof line, "%6s  %-31s %10lld %8lld %8lld %8lld %10lld %6lld %6lld\n", "", msg::kLossTotal,
                  static_cast<long long>(total.rows), static_cast<long long>(total.oldVersions),
                  static_cast<long long>(total.deletedRows), static_cast<long long>(total.damagedRows),
                  static_cast<long long>(total.NotDecodable()), static_cast<long long>(total.unreadablePages),
                  static_cast<long long>(total.unreadableBlobs));
    out += line;
    if (report.exported) {
        out += msg::LossExportTotals(total.Refused(), total.removed) + "\n";
        for (const std::string& c : report.constraintsOff) out += msg::LossConstraintOff(c) + "\n";
        for (const std::string& s : report.switchOn) out += msg::LossSwitchOn(s) + "\n";
        for (const std::string& g : report.generatorsNotSet) out += msg::LossGeneratorNotSet(g) + "\n";
        for (const std::string& o : report.objectsNotCreated) out += msg::LossObjectNotCreated(o) + "\n";
    }
    // The terminated notice is printed whether or not the report is for an export.
    if (report.terminated) out += std::string(msg::kDumpTerminated) + "\n";
    return out;
}

void WriteLossReport(const LossReport& report, const std::string& path) {
    // The dump is indented two spaces, keeps non-ASCII as UTF-8, and replaces invalid UTF-8 in
    // names or reasons instead of throwing.
    WriteFileAtomically(path, LossReportJson(report).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

}  // namespace korvandel
