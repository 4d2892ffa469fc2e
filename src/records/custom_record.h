#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/logger.h"
#include "common/ods_version.h"
#include "records/data_page.h"
#include "records/record_header.h"
#include "storage/tbuffer.h"

namespace korvandel {

class TLowestDBStructure;

// One slot of a data page turned into a whole record: the raw image (the first segment followed by the
// stored data of its fragments) and the data image (the expanded data part) that record classes decode.
class TCustomRecord : public TBuffer {
public:
    TCustomRecord(int slotIndex, OdsVersion ods, TLogger2* log);
    ~TCustomRecord() override;

    virtual void Clear() {}
    // Makes the record what a new one for slotIndex is, keeping the room its images took, so that a walker
    // can use one object for many records.
    virtual void Reuse(int slotIndex);
    // Builds the data image from the raw image; subclasses decode their fields after calling it.
    virtual void Load(const TDataPage& page, int slotIndex);
    // Puts the header and the data image, encoded again, into the raw image.
    virtual void Store();
    // Copies the record into its slot of page. False (and the page untouched) when the record can not be
    // written back without changing what the slot decodes to.
    virtual bool WriteToPage(TDataPage& page);

    // Puts the data image an old version really had (rebuilt from differences) in place of the
    // expanded one; record classes decode their fields again.
    virtual void ReplaceDataImage(const std::vector<std::uint8_t>& data);

    void SetHeader(std::unique_ptr<TRecordHeader> header);
    const TRecordHeader* Header() const { return header_.get(); }
    void SetUncompressed(bool value) { uncompressed_ = value; }
    bool Uncompressed() const { return uncompressed_; }
    std::int32_t DataSize() const { return data_.Size(); }
    TBuffer& DataImage() { return data_; }
    const TBuffer& DataImage() const { return data_; }
    bool HasMoreData() const { return data_.Position() < data_.Size(); }
    bool HasMoreRaw() const { return Position() < Size(); }

    int SlotIndex() const { return slotIndex_; }
    std::int32_t PageNumber() const { return pageNumber_; }
    void SetPageNumber(std::int32_t page) { pageNumber_ = page; }
    std::int64_t WidePageNumber() const { return widePageNumber_; }
    void SetWidePageNumber(std::int64_t page) { widePageNumber_ = page; }
    bool Invalid() const { return invalid_; }
    void SetInvalid(bool value) { invalid_ = value; }
    // Why the record could not be assembled whole (a fragment chain cut, compressed data cut short);
    // empty for a whole record. The first cause found is kept.
    const std::string& Damage() const { return damage_; }
    void NoteDamage(const std::string& why) {
        if (damage_.empty()) damage_ = why;
    }
    // Bytes of the first segment; the rest of the raw image came from fragments.
    std::size_t FirstSegmentLength() const { return firstSegmentLength_; }
    void SetFirstSegmentLength(std::size_t length) { firstSegmentLength_ = length; }
    OdsVersion Ods() const { return ods_; }

protected:
    TLogger2* Log() const { return log_; }

private:
    TBuffer data_;
    int slotIndex_;
    std::int32_t pageNumber_ = 0;
    std::int64_t widePageNumber_ = -1;
    std::unique_ptr<TRecordHeader> header_;
    bool uncompressed_ = false;
    bool invalid_ = false;
    std::string damage_;
    std::size_t firstSegmentLength_ = 0;
    std::size_t encodedLength_ = 0;  // bytes Store put in the raw image, 0 before a Store
    OdsVersion ods_;
    TLogger2* log_;
};

// Makes the record objects of one relation, so that a walker can read any relation without knowing
// its record class.
class TAbstractRecordConstructor {
public:
    TAbstractRecordConstructor(OdsVersion ods, TLogger2* log) : ods_(ods), log_(log) {}
    virtual ~TAbstractRecordConstructor() = default;
    virtual std::unique_ptr<TCustomRecord> CreateRecord(int slotIndex);
    OdsVersion Ods() const { return ods_; }
    TLogger2* Log() const { return log_; }

private:
    OdsVersion ods_;
    TLogger2* log_;
};

// Copies the record's slot into its raw image. False for a missing slot or a segment that does not lie
// within the page (logged when logErrors); true for a usable segment and for an empty slot, which marks
// the record invalid.
bool ReadSegment(const TDataPage& page, TCustomRecord& record, bool logErrors);

// Appends the stored data of the record's fragments, following the chain from its first segment's
// header; a chain that loops, leaves the image or grows past what a record can hold is cut.
void AppendFragments(TLowestDBStructure& image, const TRecordHeader& first, TCustomRecord& record,
                     TAbstractRecordConstructor& factory);

// Reads one record in the walkers' order: segment, header, fragments, data image. Null when the slot
// holds no usable record segment.
std::unique_ptr<TCustomRecord> ReadRecord(TLowestDBStructure& image, const TDataPage& page, int slotIndex,
                                          TAbstractRecordConstructor& factory, bool logErrors);

}  // namespace korvandel
