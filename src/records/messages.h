/*
 * Builds the texts the record decoding layer reports, as std::string functions and C-string
 * constants. Each function joins its numbers, turned to text by std::to_string, into a fixed
 * sentence, so the wording is the same wherever a text is used. Several texts are made to be
 * joined: SegmentPrefix with the Segment texts, BlobPlace inside the blob texts, and
 * FormatNotFound inside FormatLookupFailed. The kCut and kDamage constants are short reason
 * phrases of the kind FragmentChainCut and FragmentChainCutAt take as why. Texts marked "Our own"
 * are this program's; the others keep wording of the form "Can't ...", "Wrong ...", "Debug - ...".
 */
#pragma once
// Texts of the record decoding layer.
#include <cstdint>
#include <cstdio>
#include <string>

namespace korvandel::msg {

inline std::string SlotDirectoryCut(int relationId, std::uint32_t sequence, int slotCount, std::size_t index) {
    // The sequence is widened before 1 is subtracted, so sequence 5 prints "datapage:4" and
    // sequence 0 prints -1 instead of wrapping round. The text starts with a space.
    return " RelID:" + std::to_string(relationId) + " datapage:" + std::to_string(static_cast<std::int64_t>(sequence) - 1) +
           ". Cannot read all segments from page. Count in header: " + std::to_string(slotCount) +
           " Error on: " + std::to_string(index);
}

// Gives "Relation 7, page 120, record 3"; the three texts below start with ": " so that they can
// follow it.
inline std::string SegmentPrefix(int relationId, std::int64_t page, int slot) {
    return "Relation " + std::to_string(relationId) + ", page " + std::to_string(page) + ", record " + std::to_string(slot);
}
// offset is the value read from the slot, printed as it is.
inline std::string SegmentOffsetOutOfBounds(int offset) {
    return ": Segment offset  (" + std::to_string(offset) + ") out of bounds.";
}
inline std::string SegmentOffsetInHeader(int offset) {
    return ": Segment offset  (" + std::to_string(offset) + ") is less than size of page header.";
}
// length is the segment size that was found too large.
inline std::string SegmentTooLarge(int length) { return ": Segment size (" + std::to_string(length) + ") too large."; }

// The page, slot and relation of the blob whose buffer was short are all named.
inline std::string BlobSmallerThanHeader(std::int64_t page, int slot, int relationId) {
    return "Wrong size! Buffer for blob is smaller than blob header! DataPage: " + std::to_string(page) +
           "; Rec: " + std::to_string(slot) + "; Relation: " + std::to_string(relationId);
}
inline std::string DecompressTruncated(std::int64_t page) {
    // Only the data page number is named.
    return "Decompress error. Truncating record! dpNumber=" + std::to_string(page);
}

// Our own: the bounds that keep damaged records from running away.
inline std::string ExpansionBounded(std::int64_t page, int slot, std::size_t limit) {
    // limit is a byte count printed in the sentence, for example "would exceed 65535 bytes".
    return "Record on page " + std::to_string(page) + ", slot " + std::to_string(slot) +
           ": the expanded data would exceed " + std::to_string(limit) +
           " bytes, more than any engine stores in one record; cut there.";
}
inline std::string FragmentChainCycle(std::int64_t page, int slot, std::uint32_t fragmentPage, int fragmentLine) {
    // fragmentPage and fragmentLine name the slot the chain came back to, not the record's own
    // slot.
    return "Record on page " + std::to_string(page) + ", slot " + std::to_string(slot) +
           ": its fragment chain returns to page " + std::to_string(fragmentPage) + ", slot " +
           std::to_string(fragmentLine) + "; the chain is cut there.";
}
// Our own: why a record could not be assembled whole, as the damaged rows' file names it.
inline std::string FragmentChainCut(std::uint32_t page, int line, const std::string& why) {
    // why follows a colon, for example "fragment chain cut at page 9, slot 2: the chain loops".
    return "fragment chain cut at page " + std::to_string(page) + ", slot " + std::to_string(line) + ": " + why;
}
inline std::string FragmentChainCutAt(std::int64_t page, int slot, std::uint32_t fragmentPage, int fragmentLine,
                                      const std::string& why) {
    // Unlike FragmentChainCut, this names the record's own slot as well, and puts why in
    // parentheses.
    return "Record on page " + std::to_string(page) + ", slot " + std::to_string(slot) + ": its fragment chain is cut at page " +
           std::to_string(fragmentPage) + ", slot " + std::to_string(fragmentLine) + " (" + why +
           "); the record lacks the rest of its data.";
}
// The reasons a fragment chain stops; each is a phrase without capital or full stop, so it reads
// inside a sentence.
inline constexpr const char* kCutNoNext = "no next fragment named";
inline constexpr const char* kCutBeyondFile = "the page lies beyond the file";
inline constexpr const char* kCutLoops = "the chain loops";
inline constexpr const char* kCutNotADataPage = "not a data page";
inline constexpr const char* kCutNoSuchSlot = "the page has no such slot";
inline constexpr const char* kCutEmptySlot = "the slot is empty or out of the page";
inline constexpr const char* kCutNotAFragment = "the slot holds no fragment";
inline constexpr const char* kCutTooLong = "longer than any record";
// Two reasons about compressed data, in the same phrase form.
inline constexpr const char* kDamageCompressionCut = "compressed data cut short";
inline constexpr const char* kDamageCompressionBounded = "compressed data expands beyond any record";
inline std::string FragmentChainTooLong(std::int64_t page, int slot, std::size_t bytes) {
    // bytes is the bound the fragments passed.
    return "Record on page " + std::to_string(page) + ", slot " + std::to_string(slot) +
           ": its fragments hold more than " + std::to_string(bytes) + " bytes; the chain is cut there.";
}
inline std::string RecordDoesNotFitSlot(std::int64_t page, int slot, std::size_t needed, std::size_t slotLength) {
    // needed and slotLength are both byte counts: "needs 120 bytes, but its slot holds 80".
    return "Record on page " + std::to_string(page) + ", slot " + std::to_string(slot) + " needs " +
           std::to_string(needed) + " bytes, but its slot holds " + std::to_string(slotLength) +
           "; it is not written.";
}
inline std::string FragmentedRecordNotRewritten(std::int64_t page, int slot) {
    // Names only the record's first page and slot.
    return "Record on page " + std::to_string(page) + ", slot " + std::to_string(slot) +
           " continues in fragments; rewriting only its first segment would break the chain, so it is not written.";
}
inline std::string DeltaWithoutBase(std::int64_t page, int slot) {
    // Both delta texts name the page and slot of the old version.
    return "Old version on page " + std::to_string(page) + ", slot " + std::to_string(slot) +
           " is stored as differences against a newer version that is lost; it can not be decoded.";
}
inline std::string DeltaDamaged(std::int64_t page, int slot) {
    // This covers differences that are present but do not match the newer version.
    return "Old version on page " + std::to_string(page) + ", slot " + std::to_string(slot) +
           ": its differences do not fit the newer version; it can not be decoded.";
}

// Blobs. "parts" is the blob as relation:record.
inline std::string BlobUnboundRelation(const std::string& parts) {
    // parts is printed right after the colon, with no space.
    return "Blob point to unbound (incorrect) relation. Blob:" + parts;
}
// Takes nothing: the same text for a null blob id and for a damaged pointer.
inline std::string NullBlob() { return "Found null blob, or blob pointer was damaged"; }
inline std::string BlobPlace(std::uint64_t sequence, std::uint64_t slot) {
    // Starts with a space: BlobPlace(3, 5) gives " (Seq:3; slot:5)".
    return " (Seq:" + std::to_string(sequence) + "; slot:" + std::to_string(slot) + ")";
}
// A small blob text that needs no place.
inline std::string NoSmallBlobPages(const std::string& parts) { return "There are no Type12-pages for blob " + parts; }
inline std::string NoSmallBlobPage(const std::string& parts, std::uint64_t sequence, std::uint64_t slot) {
    // BlobPlace puts sequence and slot after the blob's parts.
    return "Can't find Type12-page for blob " + parts + BlobPlace(sequence, slot);
}
inline std::string NoBlobDataPages(const std::string& parts) {
    // Printed when no data page at all is found for the blob.
    return "Can't find datapage for blob " + parts + ". There are no such pages?";
}
inline std::string NoBlobRootPage(const std::string& parts, std::uint64_t sequence, std::uint64_t slot) {
    // Names the sequence and slot of the root that was looked for.
    return "Can't find root datapage for blob " + parts + BlobPlace(sequence, slot);
}
inline std::string NoBlobSlot(std::uint64_t slot, std::int64_t page, const std::string& parts, std::uint64_t sequence) {
    // The slot appears twice: once as "slot #" and once inside BlobPlace.
    return "Can't get slot #" + std::to_string(slot) + " on page #" + std::to_string(page) + " for blob " + parts +
           BlobPlace(sequence, slot);
}
inline std::string NoBlobHeader(const std::string& parts, std::uint64_t sequence, std::uint64_t slot, std::int64_t page) {
    // The page is printed last, after BlobPlace.
    return "Can't get blob-header for blob " + parts + BlobPlace(sequence, slot) + " on page #" + std::to_string(page);
}
inline std::string BlobStreamShort(const std::string& parts, std::uint64_t sequence, std::int64_t page,
                                   std::uint64_t slot, std::uint64_t total) {
    // total is the expected size in bytes of the unsegmented blob.
    return "Can't read all requested data of level-0 streamed unsegmented blob " + parts + " (Seq:" +
           std::to_string(sequence) + ") " + " on page #" + std::to_string(page) + " at slot #" + std::to_string(slot) +
           "; Expected size: " + std::to_string(total);
}
inline std::string BlobSegmentTooLong(const std::string& parts, std::uint64_t sequence, std::int64_t page,
                                      std::uint64_t slot, std::uint64_t segment) {
    // segment is the number of the segment whose length was wrong; the text says only the part in
    // the current record segment was read.
    return "Wrong blob segment length of level-0 streamed segmented blob " + parts + " (Seq:" +
           std::to_string(sequence) + ") " + " on page #" + std::to_string(page) + " at slot #" + std::to_string(slot) +
           "; bad segment: " + std::to_string(segment) + "; Read only data fitted in the current record segment";
}
inline std::string BlobSegmentShort(const std::string& parts, std::uint64_t sequence, std::int64_t page,
                                    std::uint64_t slot, std::uint64_t segment) {
    // Same layout as BlobSegmentTooLong, but for a segment cut short.
    return "Can't read all requested data of level-0 streamed segmented blob " + parts + " (Seq:" +
           std::to_string(sequence) + ") " + " on page #" + std::to_string(page) + " at slot #" + std::to_string(slot) +
           "; bad segment: " + std::to_string(segment);
}
inline std::string BlobReadFailed(const std::string& parts, const std::string& error) {
    // error goes on its own line after CRLF.
    return "Can't find datapage for blob " + parts + "." + "\r\n" + error;
}
inline std::string BlobPageTooLong(const std::string& parts, std::int64_t page, std::uint64_t length) {
    // length is the blob page's data length that was over the page size.
    return "Can't complete blob " + parts + "; Error on page #" + std::to_string(page) +
           "; Blob page data set more than page size (" + std::to_string(length) + ")!";
}
inline std::string BlobPageShort(const std::string& parts, std::int64_t page) {
    // Names only the parts and the page.
    return "Can't complete blob " + parts + "; Error on page #" + std::to_string(page);
}
// Our own: the slot a blob id points at holds something else.
inline std::string NotABlobRecord(std::uint64_t slot, std::int64_t page, const std::string& parts, std::uint16_t flags) {
    // "%#x" writes flags in hex with a 0x prefix, except 0, which prints "0". The largest value,
    // "0xffff", is six characters plus the terminator, so eight bytes hold it.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%#x", static_cast<unsigned>(flags));
    return "Slot #" + std::to_string(slot) + " on page #" + std::to_string(page) + " for blob " + parts +
           " holds no blob record (record flags " + hex + ")";
}
// Our own: a blob page that should follow is not found.
inline std::string BlobPageMissing(const std::string& parts, std::uint32_t lead, std::uint32_t sequence) {
    // lead and sequence name the blob's lead page and the page number that was not found.
    return "Blob " + parts + " (lead page " + std::to_string(lead) + "): its page " + std::to_string(sequence) +
           " is not found; the blob can not be read whole.";
}
// Our own: a segmented blob on blob pages whose last segment claims more than is there.
inline std::string BlobPagesSegmentShort(const std::string& parts, std::uint64_t segment) {
    // segment is the number of the last segment, whose length claimed too much.
    return "Blob " + parts + " on blob pages: segment " + std::to_string(segment) +
           " claims more bytes than the pages hold; kept what is there.";
}

// Record formats and field values.
inline std::string IbBooleanFound() { return "Debug - getActualFieldsCount: Found datatype dtype_ibboolean"; }
inline std::string FormatBlobMissing(int relationId, const std::string& halves) {
    // halves is the blob id as text, printed as given.
    return "Can't find format for relation " + std::to_string(relationId) + " by blob " + halves + "!";
}
inline std::string FormatCountZero(int relationId, const std::string& halves) {
    // Printed when the format count read is 0.
    return "Can't create format for relation " + std::to_string(relationId) + " by blob " + halves +
           "! Format count is 0!";
}
inline std::string FormatTrimmed(int relationId, const std::string& halves, std::size_t count, int limit) {
    // count is the format length found and limit the bound it was trimmed to.
    return "Limited format size for relation " + std::to_string(relationId) + " in rdb$descriptor blob " + halves +
           "! Format length =" + std::to_string(count) + " that is greater than limit of " + std::to_string(limit) +
           ". Trimmed.";
}
// Our own: where the RDB$FORMATS record that gave no format lies.
inline std::string FormatRecordAt(int relationId, int formatNumber, std::int64_t page, int slot) {
    // Names where the RDB$FORMATS record lies, so it can be inspected.
    return "The RDB$FORMATS record of relation " + std::to_string(relationId) + ", format " + std::to_string(formatNumber) +
           " lies on page " + std::to_string(page) + ", slot " + std::to_string(slot) +
           "; records written in that format can not be decoded.";
}
// Our own: the defaults after a format's descriptors could not all be read.
inline std::string FormatDefaultsDamaged(int relationId, int formatNumber, const std::string& problem) {
    // problem is inserted as given, between "damaged: " and the rest.
    return "The stored defaults of relation " + std::to_string(relationId) + ", format " + std::to_string(formatNumber) +
           " are damaged: " + problem + "; the defaults before it are kept.";
}
inline std::string StoredDefaultUnreadable(int relationId, int formatNumber, std::size_t field) {
    // field is the field's number in the format.
    return "The stored default of field " + std::to_string(field) + " in format " + std::to_string(formatNumber) +
           " of relation " + std::to_string(relationId) + " can not be read; older records get NULL there.";
}
// error goes on a new line after CRLF.
inline std::string FormatListFailed(const std::string& error) { return "Can't build rdb$format list!\r\n" + error; }
inline std::string NullFlagSeek(int formatNumber, int relationId) {
    // The format number comes before the relation, with two spaces between them.
    return "OutBuffer-seek-error for NULL flag detection! Format #" + std::to_string(formatNumber) + ";  Relation #" +
           std::to_string(relationId);
}
inline std::string FieldUnreadable(const std::string& className, std::size_t field, std::int64_t page, int line) {
    // className is the field class whose data could not be read; the text also says the field is
    // set to NULL.
    return "Can't read data of " + className + "; It has been damaged or has incorrect type! Set to NULL;" +
           " Field Number=" + std::to_string(field) + " dpNumber=" + std::to_string(page) +
           " RecordNum=" + std::to_string(line);
}
inline std::string RowDecodeFailed(int relationId, std::int64_t page, int line, const std::string& error) {
    // error follows on a new line after CRLF.
    return "Decoding of row has been failed. Damaged or unknown data found. RelID=" + std::to_string(relationId) +
           " dpNumber=" + std::to_string(page) + " RecordNum=" + std::to_string(line) + "\r\n" + error;
}
inline std::string WrongDataSize(int length, int expected) {
    // WrongDataSize(10, 8) gives "Wrong data-size in record detected (10)! Expected 8 bytes. Try
    // to recover."
    return "Wrong data-size in record detected (" + std::to_string(length) + ")! " + "Expected " +
           std::to_string(expected) + " bytes. Try to recover.";
}
inline std::string BlobDataMissing(std::uint64_t recordNumber, int relationId) {
    // recordNumber is the blob id's record part.
    return "Can't find data for blob id=" + std::to_string(recordNumber) + " and relation=" + std::to_string(relationId);
}
inline std::string UpgradeFailed(std::int64_t page, int line, const std::string& error) {
    // Like RowDecodeFailed, but without the relation id.
    return "Upgrade format for row has failed. Damaged or unknown data found. dpNumber=" + std::to_string(page) +
           " RecordNum=" + std::to_string(line) + "\r\n" + error;
}
// Our own: arrays and the time zone types.
inline std::string ArrayDataMissing(std::uint64_t recordNumber, int relationId) {
    // The array counterpart of BlobDataMissing.
    return "Can't find data for array id=" + std::to_string(recordNumber) + " and relation=" + std::to_string(relationId);
}
inline std::string ArrayNotReadable(std::uint64_t recordNumber, int relationId, const std::string& problem) {
    // problem is appended after the colon as given.
    return "The array id=" + std::to_string(recordNumber) + " of relation=" + std::to_string(relationId) +
           " can not be read: " + problem;
}
inline std::string TimeZoneUnknown(unsigned zone) {
    // zone is the zone id as stored; the text gives both cases in which it is not known.
    return "The time zone " + std::to_string(zone) + " is not known here (no region of that id, or no rules for it " +
           "in the system's time zone files): the value is not read";
}
// Fixed texts that name the field class and method they belong to.
inline const char* kUnavailableAsString =
    "TUnavailableDataField.AsString: Unable to access data for unknown format field. It will be set to NULL";
inline const char* kDeletedAsString = "TDeletedDataField.AsString: Unable to access data for deleted-format field.";
inline const char* kDeletedSetValue = "TDeletedDataField.SetValue: Unable to access data for deleted-format field.";
// Three short fixed texts, the last two angle-bracketed placeholders.
inline const char* kFieldIsDeleted = "Field is deleted";
inline const char* kBlobPlaceholder = "<blob>";
inline const char* kArrayPlaceholder = "<array>";
// BlobSaved("a.bin") gives BLOB [Saved to "a.bin"].
inline std::string BlobSaved(const std::string& fileName) { return std::string("BLOB") + " [Saved to " + "\"" + fileName + "\"" + "]"; }
// error is appended after the colon.
inline std::string BlobSaveFailed(const std::string& error) { return "Error saving blob: " + error; }
inline std::string FormatNotFound(int formatNumber, int relationId) {
    // FormatNotFound(3, 7) gives "Format #3 not found for RelID=7".
    return "Format #" + std::to_string(formatNumber) + " not found for RelID=" + std::to_string(relationId);
}
inline std::string FormatNotFoundAt(int relationId, std::int64_t sequence, std::int64_t page, int line, int formatNumber) {
    // sequence is the data page's sequence number and page the page it was found on.
    return "Relation ID " + std::to_string(relationId) + ", datapage " + std::to_string(sequence) + " (real page " +
           std::to_string(page) + "), record " + std::to_string(line) + " format #" + std::to_string(formatNumber) +
           " not found";
}
inline std::string FormatLookupFailed(int formatNumber, int relationId, const std::string& error) {
    // Puts error on a new line after the FormatNotFound text.
    return FormatNotFound(formatNumber, relationId) + "\r\n" + error;
}

}  // namespace korvandel::msg
