#pragma once
// Blob contents read straight from the pages: the blob record is found through the census by the data
// page (or small-blob page) sequence its id names, and the blob pages of a large blob by their lead page
// and sequence, so that a destroyed pointer page or page vector loses nothing that is still on disk.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/blob_id.h"
#include "records/data_page.h"
#include "storage/census.h"

namespace korvandel {

class TLowestDBStructure;

constexpr std::size_t kBlobHeaderSize = 28;
constexpr std::uint16_t kBlobStreamFlag = 0x20;

// The 28 bytes at the start of a blob record.
struct BlobHeader {
    std::array<std::uint8_t, kBlobHeaderSize> bytes{};

    std::uint32_t LeadPage() const;
    std::uint16_t Flags() const;
    bool IsStream() const { return Flags() & kBlobStreamFlag; }
    // One byte: the bytes after it are padding that engines leave as they found it.
    std::uint8_t Level() const { return bytes[12]; }
    std::uint32_t SegmentCount() const;
    std::uint32_t TotalLength() const;
    std::uint16_t SubType() const;
};

// Record slots a relation's data pages have, for the relation id asked.
using SlotLimitSource = std::function<int(int relationId)>;

class TBlobIBXEExtractor {
public:
    TBlobIBXEExtractor(TLowestDBStructure& image, SlotLimitSource slotLimit);
    ~TBlobIBXEExtractor();

    // Appends the blob's content to out; false (logged) when the blob can not be found or read, with
    // whatever was read already left in out.
    bool ReadBlob(const BlobId& id, std::vector<std::uint8_t>& out);
    const BlobHeader& LastHeader() const { return lastHeader_; }
    int CurrentRelation() const { return currentRelation_; }

private:
    struct Located {
        std::uint32_t page = 0;
        std::span<const std::uint8_t> record;  // the blob record, bounded by its slot's length
    };
    std::optional<Located> LocateOnDataPage(const BlobId& id, std::uint64_t sequence, std::uint64_t slot);
    std::optional<Located> LocateOnSmallBlobPage(const BlobId& id, std::uint64_t sequence, std::uint64_t slot);
    void SelectRelation(int relationId);
    bool ReadLevel0(const BlobId& id, const Located& at, std::uint64_t sequence, std::uint64_t slot,
                    std::vector<std::uint8_t>& out);
    const std::vector<TBlobDataLink>& LinksByLead();

    TLowestDBStructure& image_;
    SlotLimitSource slotLimit_;
    int currentRelation_ = -1;
    // The relation's pages by their sequence: data pages for most versions, small-blob pages for the
    // InterBase versions that keep blobs on them.
    std::unordered_multimap<std::uint64_t, std::uint32_t> pagesBySequence_;
    std::unique_ptr<TBasicPage> lastPage_;
    std::vector<TBlobDataLink> linksByLead_;
    bool linksSorted_ = false;
    BlobHeader lastHeader_;
};

// The census's blob links ordered by lead page, then by sequence: the order ReadBlobByLeadPage looks in.
std::vector<TBlobDataLink> LinksByLeadPage(const std::vector<TBlobDataLink>& links);

// A blob's content from its blob pages alone: every linked blob data page of that lead page, in sequence
// order, each page's data from offset 28 as long as the page says (cut to the page); for a segmented blob
// only the segments' bytes. label names the blob in the messages. False when the content is not whole: a
// page of the sequence is missing, a page holds less than its length, or the last segment is cut short.
bool ReadBlobByLeadPage(TLowestDBStructure& image, std::span<const TBlobDataLink> linksByLead, std::uint32_t lead,
                        bool stream, const std::string& label, std::vector<std::uint8_t>& out);

// What went wrong while a level-0 blob's data was read from its record; the segment it happened in.
struct Level0Fault {
    enum Kind { kNone, kStreamShort, kSegmentLengthMissing, kSegmentTooLong } kind = kNone;
    std::uint32_t segment = 0;
};
// A level-0 blob's data from the bytes after its header (data ends where the record ends): a stream blob's
// total length, or the header's number of segments (2-byte length, bytes). Stops at the first fault; what
// was there is appended either way.
Level0Fault ReadLevel0Data(const BlobHeader& header, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

// Unpacks segmented blob data (2-byte length, bytes) into out; a last segment longer than what is
// left is cut. Returns the number of the first cut segment, or nothing when every segment was whole.
std::optional<std::uint64_t> UnpackSegments(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

}  // namespace korvandel
