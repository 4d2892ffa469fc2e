#pragma once
// Texts of the record decoding layer.
#include <cstdint>
#include <string>

namespace korvandel::msg {

inline std::string SlotDirectoryCut(int relationId, std::uint32_t sequence, int slotCount, std::size_t index) {
    return " RelID:" + std::to_string(relationId) + " datapage:" + std::to_string(static_cast<std::int64_t>(sequence) - 1) +
           ". Cannot read all segments from page. Count in header: " + std::to_string(slotCount) +
           " Error on: " + std::to_string(index);
}

inline std::string SegmentPrefix(int relationId, std::int64_t page, int slot) {
    return "Relation " + std::to_string(relationId) + ", page " + std::to_string(page) + ", record " + std::to_string(slot);
}
inline std::string SegmentOffsetOutOfBounds(int offset) {
    return ": Segment offset  (" + std::to_string(offset) + ") out of bounds.";
}
inline std::string SegmentOffsetInHeader(int offset) {
    return ": Segment offset  (" + std::to_string(offset) + ") is less than size of page header.";
}
inline std::string SegmentTooLarge(int length) { return ": Segment size (" + std::to_string(length) + ") too large."; }

inline std::string BlobSmallerThanHeader(std::int64_t page, int slot, int relationId) {
    return "Wrong size! Buffer for blob is smaller than blob header! DataPage: " + std::to_string(page) +
           "; Rec: " + std::to_string(slot) + "; Relation: " + std::to_string(relationId);
}
inline std::string DecompressTruncated(std::int64_t page) {
    return "Decompress error. Truncating record! dpNumber=" + std::to_string(page);
}

// Our own: the bounds that keep damaged records from running away.
inline std::string ExpansionBounded(std::int64_t page, int slot, std::size_t limit) {
    return "Record on page " + std::to_string(page) + ", slot " + std::to_string(slot) +
           ": the expanded data would exceed " + std::to_string(limit) +
           " bytes, more than any engine stores in one record; cut there.";
}
inline std::string FragmentChainCycle(std::int64_t page, int slot, std::uint32_t fragmentPage, int fragmentLine) {
    return "Record on page " + std::to_string(page) + ", slot " + std::to_string(slot) +
           ": its fragment chain returns to page " + std::to_string(fragmentPage) + ", slot " +
           std::to_string(fragmentLine) + "; the chain is cut there.";
}
inline std::string FragmentChainTooLong(std::int64_t page, int slot, std::size_t bytes) {
    return "Record on page " + std::to_string(page) + ", slot " + std::to_string(slot) +
           ": its fragments hold more than " + std::to_string(bytes) + " bytes; the chain is cut there.";
}
inline std::string RecordDoesNotFitSlot(std::int64_t page, int slot, std::size_t needed, std::size_t slotLength) {
    return "Record on page " + std::to_string(page) + ", slot " + std::to_string(slot) + " needs " +
           std::to_string(needed) + " bytes, but its slot holds " + std::to_string(slotLength) +
           "; it is not written.";
}
inline std::string FragmentedRecordNotRewritten(std::int64_t page, int slot) {
    return "Record on page " + std::to_string(page) + ", slot " + std::to_string(slot) +
           " continues in fragments; rewriting only its first segment would break the chain, so it is not written.";
}
inline std::string DeltaWithoutBase(std::int64_t page, int slot) {
    return "Old version on page " + std::to_string(page) + ", slot " + std::to_string(slot) +
           " is stored as differences against a newer version that is lost; it can not be decoded.";
}
inline std::string DeltaDamaged(std::int64_t page, int slot) {
    return "Old version on page " + std::to_string(page) + ", slot " + std::to_string(slot) +
           ": its differences do not fit the newer version; it can not be decoded.";
}

}  // namespace korvandel::msg
