#include "torn_pages.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "storage/byte_reader.h"

namespace korvandel {

namespace {
constexpr std::size_t kDirectoryStart = 24;
constexpr std::size_t kSmallestRecord = 13;  // the shortest record header
// Record flags the engines define (deleted, old version, fragment, incomplete, blob, delta, ... not
// packed); anything above them is noise.
constexpr std::uint16_t kKnownRecordFlags = 0x0FFF;
constexpr std::uint16_t kFragment = 0x0004, kIncomplete = 0x0008, kBlob = 0x0010, kDelta = 0x0020,
                        kLongTransaction = 0x0400, kNotPacked = 0x0800;
constexpr std::size_t kBlobHeader = 28;

// Compressed record data ends exactly where its segment ends. The runs are those the record expansion
// reads: a control byte n > 0 before n literal bytes, 0 alone, -1 and -2 before a 2- or 4-byte count and
// the repeated byte, any other -n before the byte repeated n times.
bool CompressedDataEndsExactly(std::span<const std::uint8_t> data) {
    std::size_t i = 0;
    while (i < data.size()) {
        const auto control = static_cast<std::int8_t>(data[i++]);
        if (control > 0) i += static_cast<std::size_t>(control);
        else if (control == -1) i += 3;
        else if (control == -2) i += 5;
        else if (control < 0) i += 1;
    }
    return i == data.size();
}

// What can be checked of one record without its relation's formats.
bool PlausibleRecord(std::span<const std::uint8_t> record, std::uint32_t pageCount) {
    const std::uint16_t flags = DecodeLE<std::uint16_t>(record.data() + 10);
    if (flags & ~kKnownRecordFlags) return false;
    if (flags & kBlob) {
        // A blob record: its level is 0, 1 or 2, a level-0 blob holds no more than the record does, and
        // the lead page of a larger one lies in the file.
        if (record.size() < kBlobHeader || record[12] > 2) return false;
        if (record[12] != 0) return DecodeLE<std::uint32_t>(record.data()) < pageCount;
        return DecodeLE<std::uint32_t>(record.data() + 20) <= record.size() - kBlobHeader;
    }
    // The page of the record's back version lies in the file (0: none).
    if (DecodeLE<std::uint32_t>(record.data() + 4) >= pageCount) return false;
    // A whole record in the plain header form: its compressed data must end with the segment.
    if (!(flags & (kFragment | kIncomplete | kDelta | kLongTransaction | kNotPacked))) {
        return CompressedDataEndsExactly(record.subspan(kSmallestRecord));
    }
    return true;
}
}  // namespace

std::optional<StructuralDataPage> RecognizeDataPage(std::span<const std::uint8_t> page,
                                                    const std::function<bool(int relationId)>& ownsDataPages,
                                                    std::uint32_t pageCount, bool smallBlobPages) {
    const ByteReader r(page);
    const auto sequence = r.At<std::uint32_t>(16);
    const auto relation = r.At<std::uint16_t>(20);
    const auto count = r.At<std::uint16_t>(22);
    if (!sequence || !relation || !count || *count == 0) return std::nullopt;
    const std::size_t directoryEnd = kDirectoryStart + 4 * static_cast<std::size_t>(*count);
    if (directoryEnd + kSmallestRecord > page.size()) return std::nullopt;
    if (!ownsDataPages(*relation)) return std::nullopt;

    std::vector<std::pair<std::size_t, std::size_t>> used;
    std::size_t blobs = 0;
    for (std::size_t i = 0; i < *count; ++i) {
        const std::size_t offset = r.AtOr<std::uint16_t>(kDirectoryStart + 4 * i, 0);
        const std::size_t length = r.AtOr<std::uint16_t>(kDirectoryStart + 4 * i + 2, 0);
        if (offset == 0 && length == 0) continue;
        if (offset < directoryEnd || length < kSmallestRecord || offset + length > page.size()) return std::nullopt;
        if (!PlausibleRecord(page.subspan(offset, length), pageCount)) return std::nullopt;
        if (r.AtOr<std::uint16_t>(offset + 10, 0) & kBlob) ++blobs;
        used.emplace_back(offset, offset + length);
    }
    if (used.empty()) return std::nullopt;
    // Where blobs have pages of their own laid out as data pages, a page of blob records alone is one of those.
    if (smallBlobPages && blobs == used.size()) return std::nullopt;
    std::sort(used.begin(), used.end());
    for (std::size_t i = 1; i < used.size(); ++i) {
        if (used[i].first < used[i - 1].second) return std::nullopt;
    }
    return StructuralDataPage{*relation, *sequence, static_cast<int>(used.size())};
}

}  // namespace korvandel
