#pragma once
// Record formats: the field descriptors of RDB$FORMATS, one per field id, in the form the database's
// engine generation wrote them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/logger.h"
#include "common/ods_version.h"
#include "storage/byte_reader.h"

namespace korvandel {

// Field data type codes of the descriptors.
enum DataTypeCode : int {
    kDtypeDeleted = 0,
    kDtypeText = 1,
    kDtypeCString = 2,
    kDtypeVarying = 3,
    kDtypeShort = 8,
    kDtypeLong = 9,
    kDtypeQuad = 10,
    kDtypeReal = 11,
    kDtypeDouble = 12,
    kDtypeSqlDate = 14,
    kDtypeSqlTime = 15,
    kDtypeTimestamp = 16,
    kDtypeBlob = 17,
    kDtypeArray = 18,
    kDtypeInt64 = 19,
    kDtypeIbBoolean = 20,
    kDtypeBoolean = 21,
    kDtypeDec64 = 22,
    kDtypeDec128 = 23,
    kDtypeInt128 = 24,
    kDtypeTimeTz = 25,
    kDtypeTimestampTz = 26,
    kDtypeExTimeTz = 27,
    kDtypeExTimestampTz = 28,
};

// How the descriptor blob of an engine generation is laid out.
struct DescriptorForm {
    std::size_t size;     // bytes per descriptor: 12 or 16
    bool countPrefix;     // a 2-byte descriptor count before the first one
};
DescriptorForm DescriptorFormOf(OdsVersion ods);

// One field descriptor, its raw bytes read by the table of its form.
class TFormatBlobAnc {
public:
    TFormatBlobAnc(std::span<const std::uint8_t> bytes, std::size_t descriptorSize);
    // A descriptor made from its values, in the bytes of the given form.
    static TFormatBlobAnc Make(DescriptorForm form, int dataType, int scale, int length, int subType, std::uint32_t offset);
    // Read for every field of every record: kept here, where the compiler can put them in place.
    int DataType() const { return wide() ? bytes_[1] : bytes_[0]; }
    int Scale() const { return static_cast<std::int8_t>(wide() ? bytes_[2] : bytes_[1]); }  // signed
    int Precision() const { return wide() ? bytes_[3] : 0; }
    int Length() const { return DecodeLE<std::uint16_t>(bytes_ + (wide() ? 4 : 2)); }
    int SubType() const { return DecodeLE<std::int16_t>(bytes_ + (wide() ? 6 : 4)); }
    std::uint32_t Offset() const { return DecodeLE<std::uint32_t>(bytes_ + (wide() ? 12 : 8)); }
    std::size_t DescriptorSize() const { return size_; }
    bool operator==(const TFormatBlobAnc& other) const {
        // Bytes past the size are zero in both: all sixteen compare at once.
        return size_ == other.size_ && std::memcmp(bytes_, other.bytes_, sizeof bytes_) == 0;
    }

private:
    bool wide() const { return size_ == 16; }
    std::uint8_t bytes_[16] = {};
    std::size_t size_;
};

// The value a format keeps for a field that was added NOT NULL with a default after records existed:
// the engine gives it to every record written before the field was there. Its descriptor's offset is 0
// into value.
struct StoredDefault {
    std::size_t fieldIndex = 0;
    TFormatBlobAnc descriptor;
    std::vector<std::uint8_t> value;
};

// One format of one relation.
class TRDBFormat {
public:
    TRDBFormat(int relationId, int formatNumber, std::vector<TFormatBlobAnc> descriptors,
               std::vector<StoredDefault> defaults = {})
        : relationId_(relationId), formatNumber_(formatNumber), descriptors_(std::move(descriptors)),
          defaults_(std::move(defaults)) {}
    int RelationId() const { return relationId_; }
    int FormatNumber() const { return formatNumber_; }
    std::size_t DescriptorCount() const { return descriptors_.size(); }
    const TFormatBlobAnc& Descriptor(std::size_t i) const { return descriptors_.at(i); }
    const std::vector<StoredDefault>& Defaults() const { return defaults_; }
    const StoredDefault* DefaultFor(std::size_t fieldIndex) const;
    // The fields that have a column: every descriptor but removed fields, the InterBase boolean only where
    // InterBase has it (each one found logged when log is given).
    int ActualFieldCount(OdsVersion ods, TLogger2* log = nullptr) const;

private:
    int relationId_;
    int formatNumber_;
    std::vector<TFormatBlobAnc> descriptors_;
    std::vector<StoredDefault> defaults_;
};

// The descriptor count a descriptor blob holds by its form; bytes after the last whole descriptor are
// ignored, and a count prefix is bounded by what the blob really holds.
std::size_t DescriptorCountOf(std::span<const std::uint8_t> blob, DescriptorForm form);
// Reads count descriptors (at most what the blob holds).
std::vector<TFormatBlobAnc> ReadDescriptors(std::span<const std::uint8_t> blob, DescriptorForm form, std::size_t count);
// The stored defaults after the descriptors of a blob with a count prefix: their 2-byte number, then each
// one a 2-byte field index, a descriptor and the value's bytes. Reading stops (and says why in problem) at an entry that names a
// field the format lacks or runs past the blob; a form without a count prefix keeps none.
std::vector<StoredDefault> ReadStoredDefaults(std::span<const std::uint8_t> blob, DescriptorForm form,
                                              std::string* problem = nullptr);

// Where a record finds its formats.
class FormatLookup {
public:
    virtual ~FormatLookup() = default;
    virtual const TRDBFormat* Find(int relationId, int formatNumber) = 0;
    virtual const TRDBFormat* Latest(int relationId) = 0;
};

}  // namespace korvandel
