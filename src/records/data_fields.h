#pragma once
// One class per kind of field value: each decodes its bytes from a record's data image by its
// descriptor, shows itself as text and hands itself to a statement parameter.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/logger.h"
#include "common/options.h"
#include "records/blob_reader.h"
#include "records/field_value.h"
#include "records/parameter_sink.h"
#include "records/record_format.h"
#include "storage/lowest_db_structure.h"

namespace korvandel {

// What the fields of one decoding pass share.
struct FieldDecoding {
    TLogger2* log = nullptr;
    bool logNullFields = false;       // "Log NULL fields"
    bool exportUtf8 = false;          // "Convert to UTF8 on Export"
    TimestampCorrection correction;   // taken when the database was opened
    DisplayStyle style;               // display texts
    std::string blobFolder;           // where a blob's display text saves its content
    TBlobIBXEExtractor* blobs = nullptr;

    static FieldDecoding For(TLowestDBStructure& image, TBlobIBXEExtractor* blobs);
};

class TAbstractDataField {
public:
    TAbstractDataField(const TFormatBlobAnc& descriptor, const FieldDecoding& decoding)
        : descriptor_(descriptor), decoding_(&decoding) {}
    virtual ~TAbstractDataField() = default;

    virtual const char* ClassName() const = 0;
    // Reads the value from the data image; false when it can not be read (the caller makes it NULL).
    virtual bool Decode(std::span<const std::uint8_t> image) = 0;
    virtual std::string AsString() const;
    virtual void SetValue(ParameterSink& sink, int index) const;
    // The value, monostate when NULL; it lives as long as the field and until its next Decode.
    virtual const FieldValue& Value() const = 0;

    void SetNull(bool value) { null_ = value; }
    bool IsNull() const { return null_; }
    const TFormatBlobAnc& Descriptor() const { return descriptor_; }

protected:
    // What a NULL field gives as its value.
    static const FieldValue& NullValue();
    // Logs a descriptor length other than expected (as a warning when warn) and reads expected bytes at
    // the descriptor's offset; nothing when the image ends first.
    std::optional<std::span<const std::uint8_t>> ReadFixed(std::span<const std::uint8_t> image, int expected, bool warn) const;
    const FieldDecoding& Decoding() const { return *decoding_; }
    TLogger2* Log() const { return decoding_->log; }

private:
    TFormatBlobAnc descriptor_;
    const FieldDecoding* decoding_;
    bool null_ = false;
};

// Whether "Correct wrong timestamps" moves a date or timestamp of that engine day number.
bool CorrectsDate(const TimestampCorrection& correction, std::int32_t days);

// Makes the field object of a data type code.
std::unique_ptr<TAbstractDataField> CreateDataField(const TFormatBlobAnc& descriptor, const FieldDecoding& decoding);

class TDeletedDataField : public TAbstractDataField {
public:
    using TAbstractDataField::TAbstractDataField;
    const char* ClassName() const override { return "TDeletedDataField"; }
    bool Decode(std::span<const std::uint8_t>) override { return true; }
    std::string AsString() const override;
    void SetValue(ParameterSink& sink, int index) const override;
    const FieldValue& Value() const override { return NullValue(); }
};

class TBLOBDataField : public TAbstractDataField {
public:
    using TAbstractDataField::TAbstractDataField;
    const char* ClassName() const override { return "TBLOBDataField"; }
    bool Decode(std::span<const std::uint8_t> image) override;
    std::string AsString() const override;
    void SetValue(ParameterSink& sink, int index) const override;
    const FieldValue& Value() const override;
    const BlobId& Id() const { return id_; }
    const BlobHeader& Header() const { return header_; }
    const std::vector<std::uint8_t>& Content() const;  // empty for NULL
    // The file name the content is saved under: "BLOB" relation "-" lead page "-" record ".BLOB".
    std::string FileName() const;

private:
    BlobId id_;
    BlobHeader header_;
    FieldValue value_ = BlobValue{};  // the content and the sub type
};

}  // namespace korvandel
