#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "metadata/system_layouts.h"
#include "records/custom_record.h"

namespace korvandel {

// Text of a CHAR area: all n bytes, then every leading and trailing byte of code 32 or less removed.
std::string CharsToString(const std::uint8_t* area, std::size_t n);
// Copies at most n bytes of text into area, zero-fills the rest, returns the count copied.
std::size_t StringToChars(const std::string& text, std::uint8_t* area, std::size_t n);

// One decoded column of a system record.
struct ColumnValue {
    std::int64_t number = 0;               // SMALLINT, INTEGER, byte
    std::string text;                      // CHAR, VARCHAR
    std::array<std::uint8_t, 8> raw{};     // blob id, DOUBLE PRECISION
    double Double() const;
    std::uint64_t BlobId() const;
};

// A record of a system relation decoded by its layout: every record class of every engine generation
// is this one class driven by a different layout.
class TSystemRecord : public TCustomRecord {
public:
    TSystemRecord(int slotIndex, OdsVersion ods, TLogger2* log, const SystemLayout& layout);

    void Clear() override;
    void Load(const TDataPage& page, int slotIndex) override;
    void Store() override;
    void ReplaceDataImage(const std::vector<std::uint8_t>& data) override;

    const SystemLayout& Layout() const { return *layout_; }
    std::uint32_t NullFlags() const { return nullFlags_; }
    const ColumnValue& Value(std::size_t column) const { return values_.at(column); }
    ColumnValue& MutableValue(std::size_t column) { return values_.at(column); }
    // By column name; a column the layout does not have reads as 0 or empty.
    std::int64_t Int(const std::string& name) const;
    std::string Text(const std::string& name) const;
    std::uint64_t BlobId(const std::string& name) const;
    // The 8 stored bytes of a blob id column (zeros when the layout has no such column).
    std::array<std::uint8_t, 8> BlobIdBytes(const std::string& name) const;
    // True when the column's null flag is set, or the layout has no such column.
    bool IsNull(const std::string& name) const;
    // RDB$RELATION_TYPE: read where the layout has it, derived for InterBase, 0 otherwise.
    int RelationType() const;

private:
    void DecodeFrom(const std::vector<std::uint8_t>& image);

    const SystemLayout* layout_;
    std::uint32_t nullFlags_ = 0;
    std::vector<ColumnValue> values_;
    int derivedRelationType_ = 0;
};

// Makes the record object of the layout that fits the relation and the database's ODS.
class TSystemRecordConstructor : public TAbstractRecordConstructor {
public:
    // Throws std::invalid_argument for an id that is not a system relation read here.
    TSystemRecordConstructor(int relationId, OdsVersion ods, TLogger2* log);
    // Records of a layout chosen by other means (the one the records themselves read best in).
    TSystemRecordConstructor(const SystemLayout& layout, OdsVersion ods, TLogger2* log);
    std::unique_ptr<TCustomRecord> CreateRecord(int slotIndex) override;
    const SystemLayout& Layout() const { return *layout_; }

private:
    const SystemLayout* layout_;
};

}  // namespace korvandel
