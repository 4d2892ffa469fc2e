#pragma once
// What on a data page the engine would trip on: a slot that runs off the page, a record header with flags
// no engine writes, a record whose fragment chain ends nowhere or whose data does not expand to the length
// its format gives, a blob whose pages are not its pages. Each is found with its page and slot; what
// cannot be mended is removed (a record) or emptied (a blob) by the repair.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvandel {

class TDataPage;
class TLowestDBStructure;

enum class RecordFaultKind {
    SlotOffPage,    // the slot points outside the page or holds less than a record header
    Flags,          // flags no engine writes
    Chain,          // the fragment chain ends nowhere, or the compressed data is cut short
    Length,         // the data does not expand to its format's length
    Blob,           // a blob whose header or pages do not hold together
};

struct RecordFault {
    std::size_t slot = 0;
    RecordFaultKind kind = RecordFaultKind::Flags;
    std::string why;
    // A blob's pages that are its own (lead page and sequence as the blob says), to be released with it,
    // and the page it names that is no blob page at all (0 when none).
    std::vector<std::uint32_t> blobPages;
    std::uint32_t strayPage = 0;
};

// The record length of a relation's format; nothing when the format is not known (nothing is then judged
// by length).
using FormatLength = std::function<std::optional<std::size_t>(int relationId, int formatNumber)>;

std::vector<RecordFault> FindRecordFaults(TLowestDBStructure& image, const TDataPage& page, const FormatLength& formatLength);

// Empties the blob of the record in the slot: a blob of no data and no pages, in place of the one that can
// not be read. The record keeps its place, so that the row that names it stays readable.
void EmptyBlob(TDataPage& page, std::size_t slot);

}  // namespace korvandel
