#pragma once
// A user relation's record: its data image decoded field by field with the format it was written in,
// then brought to the relation's newest format.
#include <memory>
#include <vector>

#include "records/custom_record.h"
#include "records/data_fields.h"

namespace korvandel {

class TDataRecord : public TCustomRecord {
public:
    TDataRecord(int slotIndex, OdsVersion ods, const FieldDecoding& decoding);

    void Load(const TDataPage& page, int slotIndex) override;
    // Keeps the field objects aside: the next record of the same format decodes into them.
    void Reuse(int slotIndex) override;

    // Finds the format the record's header names; remembers target as the format to upgrade to. A page
    // sequence below 0 means "not known" and picks the shorter message.
    bool SetFormat(int relationId, FormatLookup& formats, std::int64_t pageSequence, const TRDBFormat* target);
    bool Decode();
    bool UpgradeFormat();
    bool DecodeAndUpgrade() { return Decode() && UpgradeFormat(); }

    std::size_t FieldCount() const { return fields_.size(); }
    // Fields named by number count from 1.
    bool IsFieldNull(std::size_t number) const;
    // A deleted field is made from a descriptor of the deleted type, and only from one.
    bool IsFieldDeleted(std::size_t number) const {
        return number >= 1 && number <= fields_.size() && fields_[number - 1]->Descriptor().DataType() == kDtypeDeleted;
    }
    std::string FieldText(std::size_t number, bool openBlobs) const;
    bool SetFieldParam(std::size_t number, ParameterSink& sink, int parameterIndex) const;
    // Counted from 0, as the null bitmap is.
    const TAbstractDataField& Field(std::size_t index) const { return *fields_.at(index); }
    bool NullBit(std::size_t index) const;

    int FormatNumber() const { return format_ ? format_->FormatNumber() : -1; }
    int HeaderFormatNumber() const { return Header() ? Header()->FormatNumber() : -1; }
    int FailedFieldCount() const { return static_cast<int>(failed_.size()); }
    // The fields (counted from 0) whose values could not be read and stand as NULL.
    const std::vector<std::size_t>& FailedFields() const { return failed_; }
    int RelationId() const { return relationId_; }

private:
    // The field of the target format at index that the record's own format lacks.
    std::unique_ptr<TAbstractDataField> FieldAddedLater(std::size_t index, const TFormatBlobAnc& descriptor) const;

    const FieldDecoding* decoding_;
    const TRDBFormat* format_ = nullptr;
    const TRDBFormat* target_ = nullptr;
    FormatLookup* lookup_ = nullptr;
    std::vector<std::unique_ptr<TAbstractDataField>> fields_;
    std::vector<std::unique_ptr<TAbstractDataField>> spareFields_;  // the last record's, by index
    std::vector<std::size_t> failed_;
    int relationId_ = 0;
};

class TDataRecordConstructor : public TAbstractRecordConstructor {
public:
    // decoding must outlive the records made.
    TDataRecordConstructor(OdsVersion ods, const FieldDecoding& decoding)
        : TAbstractRecordConstructor(ods, decoding.log), decoding_(decoding) {}
    // A record given back by Recycle when there is one, else a new one.
    std::unique_ptr<TCustomRecord> CreateRecord(int slotIndex) override;
    // Takes the records of the list (made by this constructor) for later records; the list is left empty.
    void Recycle(std::vector<std::unique_ptr<TCustomRecord>>& records);

private:
    const FieldDecoding& decoding_;
    std::vector<std::unique_ptr<TCustomRecord>> spare_;
};

}  // namespace korvandel
