/*
 * Decodes one record's data image into one field object per descriptor of its format, and serves
 * field texts and statement parameters from those objects. A record is set up by Load, then
 * SetFormat, which finds the format and keeps the lookup and the target format, then Decode.
 * UpgradeFormat can then bring the fields to the target format's layout. Field objects are reused
 * between records of one format, and TDataRecordConstructor pools whole records through Recycle
 * and CreateRecord.
 */
#include "data_record.h"

#include "common/errors.h"
#include "records/messages.h"

namespace korvandel {

TDataRecord::TDataRecord(int slotIndex, OdsVersion ods, const FieldDecoding& decoding)
    : TCustomRecord(slotIndex, ods, decoding.log), decoding_(&decoding) {}

void TDataRecord::Reuse(int slotIndex) {
    TCustomRecord::Reuse(slotIndex);
    // The fields go aside (both vectors keep their room); what was aside before is dropped.
    if (!fields_.empty()) spareFields_.swap(fields_);
    fields_.clear();
    // A reused record has no format until SetFormat runs again, and Decode without a format
    // returns false and leaves no fields.
    format_ = nullptr;
    target_ = nullptr;
    lookup_ = nullptr;
    failed_.clear();
    relationId_ = 0;
}

void TDataRecord::Load(const TDataPage& page, int slotIndex) {
    relationId_ = page.RelationId();
    TCustomRecord::Load(page, slotIndex);
}

bool TDataRecord::SetFormat(int relationId, FormatLookup& formats, std::int64_t pageSequence, const TRDBFormat* target) {
    relationId_ = relationId;
    target_ = target;
    // Cleared before the lookup so that a throw or a miss leaves no stale format behind.
    format_ = nullptr;
    lookup_ = &formats;
    const int number = HeaderFormatNumber();
    try {
        format_ = formats.Find(relationId, number);
    } catch (const std::exception& e) {
        if (Log()) Log()->Error(msg::FormatLookupFailed(number, relationId, e.what()));
        return false;
    }
    if (format_) return true;
    if (Log()) {
        // A negative page sequence picks the message that gives no page location.
        Log()->Error(pageSequence < 0 ? msg::FormatNotFound(number, relationId)
                                      : msg::FormatNotFoundAt(relationId, pageSequence, PageNumber(), SlotIndex(), number));
    }
    return false;
}

bool TDataRecord::NullBit(std::size_t index) const {
    // Without a format, or past its descriptors, a field reads as NULL and nothing is logged.
    if (!format_ || index >= format_->DescriptorCount()) return true;
    const auto image = DataImage().Bytes();
    if (index / 8 >= image.size()) {
        if (Log()) Log()->Error(msg::NullFlagSeek(HeaderFormatNumber(), relationId_));
        return true;
    }
    // Field i's flag is bit i % 8 of byte i / 8, so field 10 is bit 2 of byte 1.
    return (image[index / 8] >> (index % 8)) & 1;
}

bool TDataRecord::Decode() {
    failed_.clear();
    if (!format_) {
        fields_.clear();
        return false;
    }
    const std::size_t count = format_->DescriptorCount();
    // A field object is what its descriptor makes it: those of the last record serve again where the
    // descriptor is the same, as it is for every record of one format.
    if (!fields_.empty()) spareFields_.swap(fields_);
    fields_.clear();
    try {
        const auto image = DataImage().Bytes();
        fields_.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const TFormatBlobAnc& descriptor = format_->Descriptor(i);
            // Spares already moved out leave null pointers, hence the null check. A changed
            // descriptor gets a new object.
            if (i < spareFields_.size() && spareFields_[i] && spareFields_[i]->Descriptor() == descriptor) {
                fields_.push_back(std::move(spareFields_[i]));
            } else {
                fields_.push_back(CreateDataField(descriptor, *decoding_));
            }
            TAbstractDataField& field = *fields_[i];
            const bool null = NullBit(i);
            field.SetNull(null);
            if (!null && !field.Decode(image)) {
                // failed_ keeps the indexes of fields that were not NULL but could not be read.
                // Those fields read as NULL from here on, and they are logged only under "Log NULL
                // fields".
                failed_.push_back(i);
                if (Log() && decoding_->logNullFields) {
                    Log()->Error(msg::FieldUnreadable(field.ClassName(), i, PageNumber(), SlotIndex()));
                }
                field.SetNull(true);
            }
        }
        return true;
    } catch (const std::exception& e) {
        // With no fields left, every field number reads as NULL.
        fields_.clear();
        if (Log()) Log()->Error(msg::RowDecodeFailed(relationId_, PageNumber(), SlotIndex(), e.what()));
        return false;
    }
}

bool TDataRecord::UpgradeFormat() {
    if (!target_ || target_ == format_) return true;
    try {
        for (std::size_t i = 0; i < target_->DescriptorCount(); ++i) {
            const TFormatBlobAnc& d = target_->Descriptor(i);
            // Fields that the record's own format lacks come from stored defaults. A field the
            // target marks deleted becomes a TDeletedDataField, whatever was decoded for it.
            if (i >= fields_.size()) {
                fields_.push_back(FieldAddedLater(i, d));
            } else if (d.DataType() == kDtypeDeleted) {
                fields_[i] = std::make_unique<TDeletedDataField>(d, *decoding_);
            }
        }
        return true;
    } catch (const std::exception& e) {
        if (Log()) Log()->Error(msg::UpgradeFailed(PageNumber(), SlotIndex(), e.what()));
        return false;
    }
}

std::unique_ptr<TAbstractDataField> TDataRecord::FieldAddedLater(std::size_t index, const TFormatBlobAnc& descriptor) const {
    // As the engine does: the default kept by the first format from the record's own on that has one, and
    // NULL when none has.
    for (int number = format_->FormatNumber(); lookup_ && number <= target_->FormatNumber(); ++number) {
        const TRDBFormat* later = number == target_->FormatNumber() ? target_ : lookup_->Find(relationId_, number);
        const StoredDefault* stored = later ? later->DefaultFor(index) : nullptr;
        if (!stored) continue;
        // The field is built from the stored default's own descriptor, not from the target's.
        auto field = CreateDataField(stored->descriptor, *decoding_);
        field->SetNull(false);
        if (field->Decode(stored->value)) return field;
        if (Log()) Log()->Error(msg::StoredDefaultUnreadable(relationId_, number, index));
        // An unreadable default ends the search, so later formats are not tried and the field
        // stays NULL.
        break;
    }
    auto field = CreateDataField(descriptor, *decoding_);
    field->SetNull(true);
    return field;
}

bool TDataRecord::IsFieldNull(std::size_t number) const {
    // Numbers are 1-based, and 0 or a number past the last field counts as NULL.
    return number == 0 || number > fields_.size() || fields_[number - 1]->IsNull();
}

std::string TDataRecord::FieldText(std::size_t number, bool openBlobs) const {
    if (number == 0 || number > fields_.size()) return "NULL";
    if (IsFieldDeleted(number)) return msg::kFieldIsDeleted;
    const TAbstractDataField& field = *fields_[number - 1];
    if (!openBlobs) {
        const int type = field.Descriptor().DataType();
        // A NULL blob reads NULL even while blobs stay closed: "<blob>" would promise content.
        if (type == kDtypeBlob && !field.IsNull()) return msg::kBlobPlaceholder;
        // An array shows the placeholder even when it is NULL.
        if (type == kDtypeArray) return msg::kArrayPlaceholder;
    }
    return field.AsString();
}

bool TDataRecord::SetFieldParam(std::size_t number, ParameterSink& sink, int parameterIndex) const {
    // Returning false leaves the sink untouched for a missing or deleted field.
    if (number == 0 || number > fields_.size() || IsFieldDeleted(number)) return false;
    fields_[number - 1]->SetValue(sink, parameterIndex);
    return true;
}

std::unique_ptr<TCustomRecord> TDataRecordConstructor::CreateRecord(int slotIndex) {
    if (spare_.empty()) return std::make_unique<TDataRecord>(slotIndex, Ods(), decoding_);
    // A pooled record is taken from the back and reset by Reuse before it serves the new slot.
    std::unique_ptr<TCustomRecord> record = std::move(spare_.back());
    spare_.pop_back();
    record->Reuse(slotIndex);
    return record;
}

void TDataRecordConstructor::Recycle(std::vector<std::unique_ptr<TCustomRecord>>& records) {
    for (auto& record : records) {
        // Null entries are skipped, and the vector is emptied either way.
        if (record) spare_.push_back(std::move(record));
    }
    records.clear();
}

}  // namespace korvandel
