#pragma once
// Texts of the page map: the legend's names and hints, the lines of a cell's tooltip and the status line
// under the map.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/page_map_model.h"

namespace korvandel::shell::text {

// In PageState order.
inline constexpr const char* kPageStateNames[kPageStateCount] = {
    "Header",
    "Page Inventory",
    "Transaction Inventory",
    "Pointer",
    "Record (data)",
    "Index Root",
    "Index (b-tree)",
    "Blob",
    "Generator",
    "Other",
    "Unused (free)",
    "Unrecognized",
    "Damaged",
};
inline constexpr const char* kPageStateHints[kPageStateCount] = {
    "Header pages: the database header and the headers of its secondary files",
    "Page Inventory pages: which pages are in use",
    "Transaction Inventory pages: the state of every transaction",
    "Pointer pages: the lists of a relation's data pages",
    "Record (data) pages: the records of a relation",
    "Index Root pages: where a relation's indices start",
    "Index pages: the b-tree nodes of an index",
    "Blob pages, and the pages of the other kinds the Pages Summary counts as blob pages",
    "Generator pages: the values of the generators (sequences)",
    "Other pages: write-ahead log pages",
    "Pages with a blank type: unused, or pages whose contents were wiped (the Pages Summary's \"Unused (free)\")",
    "Pages of an unknown type or with a wrong checksum: nothing tells what they were (the Pages Summary's "
    "\"Bad Pages\")",
    "Pages of a known kind whose contents could not be decoded, or that a check found bad (the Pages Summary "
    "counts them under their kind), and lost data: pages a relation's pointer page names that are not its data pages",
};
inline const char* StateName(PageState state) { return kPageStateNames[static_cast<std::size_t>(state)]; }
inline const char* StateHint(PageState state) { return kPageStateHints[static_cast<std::size_t>(state)]; }

// The first line of a tooltip: the page, or the pages of a group cell.
inline std::string PageLine(std::uint32_t page) { return "Page " + std::to_string(page); }
inline std::string PagesLine(std::uint32_t first, std::uint32_t last) {
    return "Pages " + std::to_string(first) + " - " + std::to_string(last) + " (" +
           std::to_string(static_cast<std::uint64_t>(last) - first + 1) + " pages)";
}
// A single page: its kind, and that it is damaged when it is.
inline std::string KindLine(PageState kind, bool damaged) {
    return std::string(StateName(kind)) + " page" + (damaged ? std::string(", damaged") : std::string());
}
// A group cell: the state it is drawn in, then how many of its pages are in each state.
inline std::string DrawnAsLine(PageState state) { return std::string("Drawn as: ") + StateName(state); }
inline std::string CountPart(PageState state, std::uint32_t pages) {
    return std::string(StateName(state)) + ": " + std::to_string(pages);
}
// name: empty when the relation list does not know the relation.
inline std::string RelationPart(int relationId, const std::string& name) {
    return std::to_string(relationId) + " " + (name.empty() ? std::string("(not in the relation list)") : name);
}
inline std::string RelationLine(const std::string& relation) { return "Relation " + relation; }
inline std::string RelationsLine(const std::vector<std::string>& parts, std::size_t more) {
    std::string line = "Relations: ";
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? ", " : "") + parts[i];
    if (more > 0) line += ", " + std::to_string(more) + " more";
    return line;
}
inline std::string RelationPagesPart(const std::string& relation, std::uint32_t pages) {
    return relation + " (" + std::to_string(pages) + ")";
}
inline constexpr std::size_t kRelationsNamed = 3;
// A page a relation's pointer page names as its data page, which it is not (zeroed, overwritten or taken):
// the relation lost the records that were there.
inline std::string LostFromLine(const std::string& relation) {
    return "Lost data page of relation " + relation + ": its pointer page names it, but it holds none of its records";
}
inline std::string LostFromGroupLine(const std::vector<std::string>& parts, std::size_t more) {
    std::string line = "Lost data pages of: ";
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? ", " : "") + parts[i];
    if (more > 0) line += ", " + std::to_string(more) + " more";
    return line;
}
inline constexpr const char* kClickHint = "Click: show the relation's data";

// The status line when the pointer is not over a cell.
inline std::string MapSummaryLine(std::size_t pages, std::uint64_t pagesPerCell) {
    return std::to_string(pages) + " pages, " +
           (pagesPerCell == 1 ? std::string("one cell per page") : "one cell per " + std::to_string(pagesPerCell) + " pages");
}
// The status line joins the tooltip's lines with this.
inline constexpr const char* kStatusSeparator = "; ";

}  // namespace korvandel::shell::text
