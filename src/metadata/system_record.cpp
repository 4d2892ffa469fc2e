/*
 * Decodes and encodes system-relation records from a layout table rather than per-class code. A
 * record's data image is padded or cut to the layout's length. The 32-bit null flags come from its
 * first four bytes, and each column is decoded at its layout offset into a ColumnValue; Store
 * walks the same columns to write them back. Named accessors find a column in the layout and read
 * the value at the same index.
 */
#include "system_record.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "storage/byte_reader.h"

namespace korvandel {

// Bytes of code 32 or less, zeros included, are cut from both ends. A CHAR padded with blanks or
// zeros reads as its text alone, and an all-blank area reads as empty.
std::string CharsToString(const std::uint8_t* area, std::size_t n) {
    std::size_t begin = 0;
    std::size_t end = n;
    while (begin < end && area[begin] <= 32) ++begin;
    while (end > begin && area[end - 1] <= 32) --end;
    return std::string(reinterpret_cast<const char*>(area + begin), end - begin);
}

// Text longer than n is cut to n bytes; the rest of the area is zero-filled, not blank-padded.
std::size_t StringToChars(const std::string& text, std::uint8_t* area, std::size_t n) {
    const std::size_t copied = std::min(text.size(), n);
    std::memcpy(area, text.data(), copied);
    std::memset(area + copied, 0, n - copied);
    return copied;
}

double ColumnValue::Double() const {
    double d = 0;
    const std::uint64_t bits = DecodeLE<std::uint64_t>(raw.data());
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::uint64_t ColumnValue::BlobId() const { return DecodeLE<std::uint64_t>(raw.data()); }

TSystemRecord::TSystemRecord(int slotIndex, OdsVersion ods, TLogger2* log, const SystemLayout& layout)
    : TCustomRecord(slotIndex, ods, log), layout_(&layout), values_(layout.columns.size()) {}

void TSystemRecord::Clear() {
    nullFlags_ = 0;
    std::fill(values_.begin(), values_.end(), ColumnValue{});
    derivedRelationType_ = 0;
}

// The empty replacement makes ReplaceDataImage decode the image the base class just loaded without
// changing it.
void TSystemRecord::Load(const TDataPage& page, int slotIndex) {
    TCustomRecord::Load(page, slotIndex);
    ReplaceDataImage({});
}

void TSystemRecord::ReplaceDataImage(const std::vector<std::uint8_t>& replacement) {
    if (!replacement.empty()) TCustomRecord::ReplaceDataImage(replacement);
    // Clearing first keeps no value of the previously decoded record.
    Clear();
    // A record written under an older, shorter format reads its missing tail as zeros.
    std::vector<std::uint8_t> image(static_cast<std::size_t>(layout_->length), 0);
    const auto data = DataImage().Bytes();
    // An image longer than the layout is read only up to layout_->length. For example, a 40-byte
    // image under a 60-byte layout decodes its last 20 bytes as zeros.
    std::copy_n(data.begin(), std::min(data.size(), image.size()), image.begin());
    DecodeFrom(image);
}

void TSystemRecord::DecodeFrom(const std::vector<std::uint8_t>& image) {
    const std::uint8_t* p = image.data();
    nullFlags_ = DecodeLE<std::uint32_t>(p);
    for (std::size_t i = 0; i < layout_->columns.size(); ++i) {
        const Column& c = layout_->columns[i];
        ColumnValue& v = values_[i];
        const std::uint8_t* at = p + c.offset;
        switch (c.type) {
            case ColumnType::Smallint: v.number = DecodeLE<std::int16_t>(at); break;
            case ColumnType::Integer: v.number = DecodeLE<std::int32_t>(at); break;
            case ColumnType::Byte: v.number = *at; break;
            case ColumnType::Char: v.text = CharsToString(at, static_cast<std::size_t>(c.width)); break;
            case ColumnType::Varchar:
                // A VARCHAR whose 2-byte length is 0 reads as empty. Otherwise the whole declared
                // width after the length is trimmed, not just the stored length.
                v.text = DecodeLE<std::uint16_t>(at) == 0 ? std::string()
                                                           : CharsToString(at + 2, static_cast<std::size_t>(c.width));
                break;
            case ColumnType::BlobId:
            // Blob ids and doubles keep their 8 raw bytes and are interpreted only when asked for.
            case ColumnType::Double: std::copy_n(at, 8, v.raw.begin()); break;
        }
    }
    // In InterBase layouts, an external file name whose first byte after its 2-byte length is not
    // zero gives type 2. Otherwise a nonzero 32-bit value at byte 16 of the image gives 1, and
    // anything else leaves 0.
    if (layout_->derivedRelationType) {
        const Column* external = layout_->Find("RDB$EXTERNAL_FILE");
        const std::uint8_t* area = p + external->offset + 2;
        const std::size_t firstZero = std::find(area, area + external->width, 0) - area;
        if (firstZero > 0) {
            derivedRelationType_ = 2;
        } else if (DecodeLE<std::uint32_t>(p + 16) != 0) {
            derivedRelationType_ = 1;
        }
    }
}

void TSystemRecord::Store() {
    // Encoding starts from a zeroed image, so alignment gaps within the layout's length are
    // written as zeros.
    std::vector<std::uint8_t> image(static_cast<std::size_t>(layout_->length), 0);
    std::uint8_t* p = image.data();
    EncodeLE<std::uint32_t>(p, nullFlags_);
    for (std::size_t i = 0; i < layout_->columns.size(); ++i) {
        const Column& c = layout_->columns[i];
        const ColumnValue& v = values_[i];
        std::uint8_t* at = p + c.offset;
        switch (c.type) {
            case ColumnType::Smallint: EncodeLE<std::int16_t>(at, static_cast<std::int16_t>(v.number)); break;
            case ColumnType::Integer: EncodeLE<std::int32_t>(at, static_cast<std::int32_t>(v.number)); break;
            case ColumnType::Byte: *at = static_cast<std::uint8_t>(v.number); break;
            case ColumnType::Char: StringToChars(v.text, at, static_cast<std::size_t>(c.width)); break;
            case ColumnType::Varchar: {
                const std::size_t n = StringToChars(v.text, at + 2, static_cast<std::size_t>(c.width));
                // The stored VARCHAR length is the number of bytes actually copied, so cut text
                // stays consistent with its length.
                EncodeLE<std::uint16_t>(at, static_cast<std::uint16_t>(n));
                break;
            }
            case ColumnType::BlobId:
            case ColumnType::Double: std::copy(v.raw.begin(), v.raw.end(), at); break;
        }
    }
    TBuffer& data = DataImage();
    // The data image is only grown, never shrunk: bytes past the layout's length keep their old
    // values.
    if (data.Size() < layout_->length) data.SetSize(layout_->length);
    std::copy(image.begin(), image.end(), data.Data());
    TCustomRecord::Store();
}

std::int64_t TSystemRecord::Int(const std::string& name) const {
    const Column* c = layout_->Find(name);
    // Find returns a pointer into layout_->columns, and values_ has one entry per column, so the
    // pointer's distance from the start is the value's index.
    return c ? values_[static_cast<std::size_t>(c - layout_->columns.data())].number : 0;
}

std::string TSystemRecord::Text(const std::string& name) const {
    const Column* c = layout_->Find(name);
    return c ? values_[static_cast<std::size_t>(c - layout_->columns.data())].text : std::string();
}

std::uint64_t TSystemRecord::BlobId(const std::string& name) const {
    const Column* c = layout_->Find(name);
    return c ? values_[static_cast<std::size_t>(c - layout_->columns.data())].BlobId() : 0;
}

std::array<std::uint8_t, 8> TSystemRecord::BlobIdBytes(const std::string& name) const {
    const Column* c = layout_->Find(name);
    return c ? values_[static_cast<std::size_t>(c - layout_->columns.data())].raw : std::array<std::uint8_t, 8>{};
}

bool TSystemRecord::IsNull(const std::string& name) const {
    const Column* c = layout_->Find(name);
    if (!c) return true;
    const auto index = static_cast<std::size_t>(c - layout_->columns.data());
    // Only the first 32 columns have a flag. For example, column 3 is NULL when bit 3 of
    // nullFlags_ is set, and any column from index 32 on reads as not NULL.
    return index < 32 && (nullFlags_ >> index) & 1u;
}

int TSystemRecord::RelationType() const {
    const int type = layout_->derivedRelationType ? derivedRelationType_ : static_cast<int>(Int("RDB$RELATION_TYPE"));
    // A view of an older engine, or restored from its backup, may keep no type at all (NULL reads as a
    // table): its BLR says what it is.
    if (type == 0 && layout_->Find("RDB$VIEW_BLR") && !IsNull("RDB$VIEW_BLR") && BlobId("RDB$VIEW_BLR") != 0) return 1;
    return type;
}

TSystemRecordConstructor::TSystemRecordConstructor(int relationId, OdsVersion ods, TLogger2* log)
    : TAbstractRecordConstructor(ods, log), layout_(SelectLayout(relationId, ods)) {
    // Without a layout, CreateRecord would have nothing to hand its records, so construction fails
    // here.
    if (!layout_) throw std::invalid_argument("relation " + std::to_string(relationId) + " is no system relation read here");
}

TSystemRecordConstructor::TSystemRecordConstructor(const SystemLayout& layout, OdsVersion ods, TLogger2* log)
    : TAbstractRecordConstructor(ods, log), layout_(&layout) {}

std::unique_ptr<TCustomRecord> TSystemRecordConstructor::CreateRecord(int slotIndex) {
    return std::make_unique<TSystemRecord>(slotIndex, Ods(), Log(), *layout_);
}

}  // namespace korvandel
