/*
 * Turns the bytes of one column in a record's data image into a typed value, display text and a
 * parameter for a destination. CreateDataField picks a field class from the descriptor's data
 * type. Decode reads at the descriptor's offset, clears the null mark and stores a FieldValue, and
 * AsString and SetValue then branch on which alternative that value holds. FieldDecoding carries
 * the settings all fields of an image share: logger, UTF-8 export, date correction and the blob
 * reader that blob and array fields use. Fixed-size numbers and booleans share one class driven by
 * a table of kinds.
 */
#include "data_fields.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/errors.h"
#include "common/text_utils.h"
#include "records/array_value.h"
#include "records/charsets.h"
#include "records/decimal_float.h"
#include "records/messages.h"
#include "records/time_zones.h"
#include "storage/byte_reader.h"

namespace korvandel {

// Settings are copied from the image once. blobs may be null, and blob and array fields then fail
// to decode and log a warning.
FieldDecoding FieldDecoding::For(TLowestDBStructure& image, TBlobIBXEExtractor* blobs) {
    FieldDecoding d;
    d.log = &image.Log();
    d.logNullFields = image.Ctx().options.LogNullFields();
    d.exportUtf8 = image.Ctx().options.exportUTF8;
    d.correction = image.Correction();
    d.blobs = blobs;
    return d;
}

std::optional<std::span<const std::uint8_t>> TAbstractDataField::ReadFixed(std::span<const std::uint8_t> image,
                                                                           int expected, bool warn) const {
    const int length = descriptor_.Length();
    // A descriptor length other than the type's size is reported, but the type's own size is still
    // read. The caller chooses whether the report is a warning or an error.
    if (length != expected && Log()) {
        const std::string text = msg::WrongDataSize(length, expected);
        if (warn) Log()->Warning(text); else Log()->Error(text);
    }
    // An empty result ends the caller's Decode with false.
    return ByteReader(image).Slice(descriptor_.Offset(), static_cast<std::size_t>(expected));
}

const FieldValue& TAbstractDataField::NullValue() {
    // A single shared value, returned by reference, so Value can hand back a reference whether or
    // not the field is null.
    static const FieldValue kNull;
    return kNull;
}

std::string TAbstractDataField::AsString() const {
    // NULL shows as the text NULL. Numbers, dates and times follow the display style, and every
    // other alternative, booleans and text included, goes through MachineText.
    if (IsNull()) return "NULL";
    const DisplayStyle& style = decoding_->style;
    const FieldValue& value = Value();
    if (const auto* v = std::get_if<ScaledInteger>(&value)) return FormatScaledInteger(v->value, v->scale, style.decimalSeparator);
    if (const auto* v = std::get_if<ScaledInt128>(&value)) return Int128Text(v->value, v->scale, style.decimalSeparator);
    if (const auto* v = std::get_if<SingleValue>(&value)) return FloatDisplayText(v->value, style.decimalSeparator);
    if (const auto* v = std::get_if<DoubleValue>(&value)) return FloatDisplayText(v->value, style.decimalSeparator);
    if (const auto* v = std::get_if<DateValue>(&value)) return DateText(v->days, style);
    if (const auto* v = std::get_if<TimeValue>(&value)) return TimeText(v->tenThousandths, style);
    if (const auto* v = std::get_if<TimestampValue>(&value)) return TimestampText(v->days, v->tenThousandths, style, style.omitMidnight);
    return MachineText(value);
}

void TAbstractDataField::SetValue(ParameterSink& sink, int index) const {
    if (IsNull()) {
        sink.SetNull(index);
        return;
    }
    const FieldValue& value = Value();
    if (const auto* v = std::get_if<ScaledInteger>(&value)) {
        if (v->scale != 0) {
            // Exact and in the C locale: a decimal comma would be misread by the destination.
            const std::string text = FormatScaledInteger(v->value, v->scale, '.');
            sink.SetText(index, text, TextEncoding::Utf8);
        } else if (descriptor_.DataType() == kDtypeInt64) {
            sink.SetInt64(index, v->value);
        } else {
            sink.SetInt32(index, static_cast<std::int32_t>(v->value));
        }
    } else if (const auto* v = std::get_if<ScaledInt128>(&value)) {
        // 128-bit integers go as text with a point, whatever their scale.
        const std::string text = Int128Text(v->value, v->scale, '.');
        sink.SetText(index, text, TextEncoding::Utf8);
    } else if (const auto* v = std::get_if<SingleValue>(&value)) {
        // Single precision is widened to double for the sink.
        sink.SetDouble(index, v->value);
    } else if (const auto* v = std::get_if<DoubleValue>(&value)) {
        sink.SetDouble(index, v->value);
    } else if (const auto* v = std::get_if<bool>(&value)) {
        sink.SetBoolean(index, *v);
    } else if (const auto* v = std::get_if<DateValue>(&value)) {
        sink.SetDateTime(index, DateTimeKind::Date, v->days, 0);
    } else if (const auto* v = std::get_if<TimeValue>(&value)) {
        sink.SetDateTime(index, DateTimeKind::Time, 0, v->tenThousandths);
    } else if (const auto* v = std::get_if<TimestampValue>(&value)) {
        sink.SetDateTime(index, DateTimeKind::Timestamp, v->days, v->tenThousandths);
    } else if (const auto* v = std::get_if<TextValue>(&value)) {
        // Text whose character set is known goes with it: the destination then converts it into the
        // column's set by its own tables, whatever set the connection speaks.
        if (v->charset != kCharsetNone && *CharsetName(v->charset) != '\0') {
            sink.SetTextIn(index, v->bytes, v->charset);
            return;
        }
        // Otherwise the bytes go as UTF-8 only when UTF-8 export is on and they are non-empty,
        // valid UTF-8; anything else, the empty string included, goes as 8-bit text.
        const bool utf8 = decoding_->exportUtf8 && !v->bytes.empty() && IsValidUtf8(v->bytes);
        sink.SetText(index, v->bytes, utf8 ? TextEncoding::Utf8 : TextEncoding::EightBit);
    } else if (const auto* v = std::get_if<LiteralValue>(&value)) {
        sink.SetText(index, v->text, TextEncoding::Utf8);
    } else if (const auto* v = std::get_if<ArrayValue>(&value)) {
        // An array here goes as its stored blob bytes; TArrayDataField overrides this to pass the
        // array's shape as well.
        sink.SetBytes(index, v->stored);
    } else if (const auto* v = std::get_if<BlobValue>(&value)) {
        sink.SetBytes(index, v->bytes);
    } else {
        // An alternative with no case above reaches the sink as NULL.
        sink.SetNull(index);
    }
}

namespace {

// The values of a fixed size: integers with the descriptor's scale, floating point, booleans. One
// row per kind: its class name, its size, whether a wrong descriptor length is only a warning, and how
// its bytes become a value.
struct FixedKind {
    const char* className;
    int size;
    // True for the 16-bit and boolean kinds: a wrong descriptor length is then logged as a
    // warning, and for the other kinds as an error.
    bool warnOnSize;
    // The captureless lambdas below convert to this pointer, which lets the rows be constexpr.
    FieldValue (*decode)(const std::uint8_t* bytes, int scale);
};

constexpr FixedKind kInt16{"TInt16DataField", 2, true, [](const std::uint8_t* b, int scale) -> FieldValue {
    return ScaledInteger{DecodeLE<std::int16_t>(b), scale};
}};
constexpr FixedKind kInt32{"TInt32DataField", 4, false, [](const std::uint8_t* b, int scale) -> FieldValue {
    return ScaledInteger{DecodeLE<std::int32_t>(b), scale};
}};
constexpr FixedKind kInt64{"TInt64DataField", 8, false, [](const std::uint8_t* b, int scale) -> FieldValue {
    return ScaledInteger{DecodeLE<std::int64_t>(b), scale};
}};
// Low 8 bytes first, then the high 8.
constexpr FixedKind kInt128{"TInt128DataField", 16, false, [](const std::uint8_t* b, int scale) -> FieldValue {
    // The high half is shifted up 64 bits and ORed with the low half, so bytes 01 followed by
    // fifteen 00 give 1.
    const auto low = DecodeLE<std::uint64_t>(b);
    const auto high = DecodeLE<std::uint64_t>(b + 8);
    return ScaledInt128{static_cast<Int128>((static_cast<UInt128>(high) << 64) | low), scale};
}};
constexpr FixedKind kFloat{"TFloatDataField", 4, false, [](const std::uint8_t* b, int) -> FieldValue {
    // The bytes are read as a little-endian integer and its bits then copied into the float, so
    // the result does not depend on the host's byte order.
    const std::uint32_t bits = DecodeLE<std::uint32_t>(b);
    float v;
    std::memcpy(&v, &bits, 4);
    return SingleValue{v};
}};
constexpr FixedKind kDouble{"TDoubleDataField", 8, false, [](const std::uint8_t* b, int) -> FieldValue {
    const std::uint64_t bits = DecodeLE<std::uint64_t>(b);
    double v;
    std::memcpy(&v, &bits, 8);
    return DoubleValue{v};
}};
// Any non-zero byte is true.
constexpr FixedKind kBoolean{"TBooleanDataField", 1, true, [](const std::uint8_t* b, int) -> FieldValue { return b[0] != 0; }};

class TFixedDataField : public TAbstractDataField {
public:
    // CreateDataField passes only the constexpr rows above, which live for the whole program, so
    // kind_ stays valid.
    TFixedDataField(const TFormatBlobAnc& d, const FieldDecoding& f, const FixedKind& kind) : TAbstractDataField(d, f), kind_(kind) {}
    const char* ClassName() const override { return kind_.className; }
    bool Decode(std::span<const std::uint8_t> image) override {
        SetNull(false);
        const auto bytes = ReadFixed(image, kind_.size, kind_.warnOnSize);
        if (!bytes) return false;
        // Every decoder gets the descriptor's scale; the floating-point and boolean decoders
        // ignore it.
        value_ = kind_.decode(bytes->data(), Descriptor().Scale());
        return true;
    }
    const FieldValue& Value() const override { return IsNull() ? NullValue() : value_; }

private:
    const FixedKind& kind_;
    FieldValue value_;
};

// Dates and timestamps are corrected into the user's range when they go to a parameter.
CalendarDate CalendarOf(std::int32_t days) {
    // Time 0: only the date part matters for the range checks.
    const DateTime t = DateTimeFromEngine(days, 0);
    return {t.year, t.month, t.day};
}
bool Before(const CalendarDate& a, const CalendarDate& b) {
    // Compares year, then month, then day.
    return a.year != b.year ? a.year < b.year : a.month != b.month ? a.month < b.month : a.day < b.day;
}
std::int32_t EngineDays(const CalendarDate& d) {
    // Days from civil, counted from 1858-11-17 (40587 days before 1970-01-01).
    const int y = d.year - (d.month <= 2 ? 1 : 0);
    // The era rounds down for negative years, so years before 0 fall in the right 400-year era.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 this gives era 4, year of era 369, day of year 306 and day of era 135080, so
    // 584388 + 135080 - 719468 + 40587 = 40587. For 1858-11-17 it gives 0.
    return era * 146097 + doe - 719468 + 40587;
}

class TDateLikeField : public TAbstractDataField {
public:
    TDateLikeField(const TFormatBlobAnc& d, const FieldDecoding& f, DateTimeKind kind) : TAbstractDataField(d, f), kind_(kind) {}
    const char* ClassName() const override {
        return kind_ == DateTimeKind::Date ? "TDateDataField" : kind_ == DateTimeKind::Time ? "TTimeDataField" : "TDateTimeDataField";
    }
    bool Decode(std::span<const std::uint8_t> image) override {
        SetNull(false);
        // Timestamps take 8 bytes, days then time of day; dates and times take 4.
        const int size = kind_ == DateTimeKind::Timestamp ? 8 : 4;
        const auto bytes = ReadFixed(image, size, false);
        if (!bytes) return false;
        if (kind_ == DateTimeKind::Time) {
            // A time reads only its time of day; days_ keeps whatever it held.
            time_ = DecodeLE<std::uint32_t>(bytes->data());
            value_ = TimeValue{time_};
        } else {
            days_ = DecodeLE<std::int32_t>(bytes->data());
            if (kind_ == DateTimeKind::Timestamp) {
                time_ = DecodeLE<std::uint32_t>(bytes->data() + 4);
                value_ = TimestampValue{days_, time_};
            } else {
                value_ = DateValue{days_};
            }
        }
        return true;
    }
    const FieldValue& Value() const override { return IsNull() ? NullValue() : value_; }
    void SetValue(ParameterSink& sink, int index) const override {
        // Times and NULLs have no date to correct and go through the base class.
        if (IsNull() || kind_ == DateTimeKind::Time) {
            TAbstractDataField::SetValue(sink, index);
            return;
        }
        std::int32_t days = days_;
        std::uint32_t time = time_;
        const TimestampCorrection& c = Decoding().correction;
        // A date outside the user's range becomes the nearer bound at midnight: a date before the
        // minimum becomes the minimum, and any other becomes the maximum.
        if (CorrectsDate(c, days)) {
            const bool early = Before(CalendarOf(days), c.minimum);
            days = EngineDays(early ? c.minimum : c.maximum);
            time = 0;
        }
        // A DATE is given time 0 whatever time_ holds.
        sink.SetDateTime(index, kind_, days, kind_ == DateTimeKind::Timestamp ? time : 0);
    }

private:
    DateTimeKind kind_;
    std::int32_t days_ = 0;
    std::uint32_t time_ = 0;
    FieldValue value_;
};

}  // namespace

// Only dates strictly outside the range are corrected, so the minimum and maximum themselves are
// kept; with correction off, nothing is corrected.
bool CorrectsDate(const TimestampCorrection& c, std::int32_t days) {
    if (!c.enabled) return false;
    const CalendarDate date = CalendarOf(days);
    return Before(date, c.minimum) || Before(c.maximum, date);
}

namespace {

class TCharDataField : public TAbstractDataField {
public:
    using TAbstractDataField::TAbstractDataField;
    const char* ClassName() const override { return "TCharDataField"; }
    bool Decode(std::span<const std::uint8_t> image) override {
        SetNull(false);
        // CHAR reads the descriptor's full length, padding included.
        const auto bytes = ByteReader(image).Slice(Descriptor().Offset(), static_cast<std::size_t>(Descriptor().Length()));
        if (!bytes) return false;
        SetText(*bytes);
        return true;
    }
    const FieldValue& Value() const override { return IsNull() ? NullValue() : value_; }

protected:
    // Kept in place, so that a field decoded again reuses its text's room.
    void SetText(std::span<const std::uint8_t> bytes) {
        // value_ starts as a TextValue and is only ever given one, so this get can not throw.
        TextValue& text = std::get<TextValue>(value_);
        text.bytes.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // The low byte of a text descriptor's sub type is its character set.
        text.charset = Descriptor().SubType() & 0xFF;
    }

private:
    FieldValue value_ = TextValue{};
};

class TVCharDataField : public TCharDataField {
public:
    using TCharDataField::TCharDataField;
    const char* ClassName() const override { return "TVCharDataField"; }
    bool Decode(std::span<const std::uint8_t> image) override {
        SetNull(false);
        const ByteReader r(image);
        // The two bytes at the offset hold the text's length.
        const auto length = r.At<std::uint16_t>(Descriptor().Offset());
        if (!length) return false;
        // The descriptor's length counts the 2-byte prefix.
        const int declared = Descriptor().Length() - 2;
        // A descriptor length of 12 allows at most 10 text bytes, so a stored length of 11 fails
        // the decode.
        if (*length > declared) return false;
        const auto bytes = r.Slice(static_cast<std::size_t>(Descriptor().Offset()) + 2, *length);
        if (!bytes) return false;
        SetText(*bytes);
        return true;
    }
};

// An array: its blob holds the descriptor and the elements; the field keeps both, and the elements' text.
class TArrayDataField : public TAbstractDataField {
public:
    using TAbstractDataField::TAbstractDataField;
    const char* ClassName() const override { return "TArrayDataField"; }
    bool Decode(std::span<const std::uint8_t> image) override {
        SetNull(false);
        ArrayValue& array = std::get<ArrayValue>(value_);
        array.stored.clear();
        array.text.clear();
        // The column holds an 8-byte blob id; the array's descriptor and elements are in that
        // blob.
        const auto bytes = ReadFixed(image, 8, false);
        if (!bytes) return false;
        const BlobId id = BlobId::FromBytes(*bytes);
        TBlobIBXEExtractor* reader = Decoding().blobs;
        if (!reader || !reader->ReadBlob(id, array.stored)) {
            if (Log()) Log()->Warning(msg::ArrayDataMissing(id.recordNumber, id.relationId));
            // Cleared so that a half-read blob is not kept as the value.
            array.stored.clear();
            return false;
        }
        std::string problem;
        const auto shape = ReadArrayShape(array.stored, &problem);
        if (!shape) {
            if (Log()) Log()->Warning(msg::ArrayNotReadable(id.recordNumber, id.relationId, problem));
            return false;
        }
        array.text = ArrayText(*shape, array.stored, Decoding());
        // shape_ changes only after a successful read, and SetValue pairs it with stored.
        shape_ = *shape;
        return true;
    }
    const FieldValue& Value() const override { return IsNull() ? NullValue() : value_; }
    void SetValue(ParameterSink& sink, int index) const override {
        if (IsNull()) {
            sink.SetNull(index);
            return;
        }
        const std::vector<std::uint8_t>& stored = std::get<ArrayValue>(value_).stored;
        ArraySlice slice;
        slice.dataType = shape_.dataType;
        slice.scale = shape_.scale;
        slice.length = shape_.length;
        slice.subType = shape_.subType;
        for (const ArrayBound& b : shape_.bounds) slice.bounds.emplace_back(b.lower, b.upper);
        slice.elementLength = shape_.elementLength;
        // The elements are count times element-length bytes, starting at the shape's data offset
        // in the stored blob.
        slice.elements = std::span<const std::uint8_t>(stored).subspan(shape_.dataOffset, shape_.count * shape_.elementLength);
        slice.stored = stored;
        sink.SetArray(index, slice);
    }

private:
    FieldValue value_ = ArrayValue{};
    ArrayShape shape_;
};

// DECFLOAT(16) and DECFLOAT(34): their decimal text.
class TDecimalFloatDataField : public TAbstractDataField {
public:
    using TAbstractDataField::TAbstractDataField;
    const char* ClassName() const override { return "TDecimalFloatDataField"; }
    bool Decode(std::span<const std::uint8_t> image) override {
        SetNull(false);
        // DECFLOAT(16) takes 8 bytes and DECFLOAT(34) takes 16.
        const int size = Descriptor().DataType() == kDtypeDec64 ? 8 : 16;
        const auto bytes = ReadFixed(image, size, false);
        if (!bytes) return false;
        value_ = LiteralValue{DecimalFloatText(*bytes), true};
        return true;
    }
    const FieldValue& Value() const override { return IsNull() ? NullValue() : value_; }

private:
    FieldValue value_;
};

// TIME and TIMESTAMP WITH TIME ZONE: UTC, then the zone id; shown as the local time in the zone.
class TZonedDataField : public TAbstractDataField {
public:
    using TAbstractDataField::TAbstractDataField;
    const char* ClassName() const override { return "TZonedDataField"; }
    bool Decode(std::span<const std::uint8_t> image) override {
        SetNull(false);
        const bool timestamp = Descriptor().DataType() == kDtypeTimestampTz;
        // TIMESTAMP WITH TIME ZONE takes 10 bytes: days, time of day and a 2-byte zone id. TIME
        // WITH TIME ZONE takes 6: time and zone.
        const auto bytes = ByteReader(image).Slice(Descriptor().Offset(), timestamp ? 10 : 6);
        if (!bytes) return false;
        const std::uint8_t* b = bytes->data();
        std::optional<std::string> text;
        if (timestamp) {
            text = TimestampWithZoneText(DecodeLE<std::int32_t>(b), DecodeLE<std::uint32_t>(b + 4), DecodeLE<std::uint16_t>(b + 8));
        } else {
            text = TimeWithZoneText(DecodeLE<std::uint32_t>(b), DecodeLE<std::uint16_t>(b + 4));
        }
        // No text means the zone id is not one this program knows; it is logged and the decode
        // fails.
        if (!text) {
            if (Log()) Log()->Warning(msg::TimeZoneUnknown(DecodeLE<std::uint16_t>(b + (timestamp ? 8 : 4))));
            return false;
        }
        value_ = LiteralValue{*text, false};
        return true;
    }
    const FieldValue& Value() const override { return IsNull() ? NullValue() : value_; }

private:
    FieldValue value_;
};

// A type this program can not read: its stored bytes, as they are.
class TStoredBytesDataField : public TAbstractDataField {
public:
    using TAbstractDataField::TAbstractDataField;
    const char* ClassName() const override { return "TStoredBytesDataField"; }
    bool Decode(std::span<const std::uint8_t> image) override {
        SetNull(false);
        // The descriptor's full length is copied unchanged.
        const auto bytes = ByteReader(image).Slice(Descriptor().Offset(), static_cast<std::size_t>(Descriptor().Length()));
        if (!bytes) return false;
        BlobValue& blob = std::get<BlobValue>(value_);
        blob.bytes.assign(bytes->begin(), bytes->end());
        return true;
    }
    const FieldValue& Value() const override { return IsNull() ? NullValue() : value_; }

private:
    FieldValue value_ = BlobValue{};
};

class TUnavailableDataField : public TAbstractDataField {
public:
    using TAbstractDataField::TAbstractDataField;
    const char* ClassName() const override { return "TUnavailableDataField"; }
    bool Decode(std::span<const std::uint8_t>) override {
        // The field is always null and Decode always returns false, so no value ever comes from
        // it.
        SetNull(true);
        return false;
    }
    std::string AsString() const override {
        // Asking such a field for text is logged as an error but still yields NULL.
        if (Log()) Log()->Error(msg::kUnavailableAsString);
        return "NULL";
    }
    void SetValue(ParameterSink& sink, int index) const override { sink.SetNull(index); }
    const FieldValue& Value() const override { return NullValue(); }
};

}  // namespace

// Deleted columns throw on use, so callers must skip them before asking for text or a parameter.
std::string TDeletedDataField::AsString() const { throw KorvandelError(msg::kDeletedAsString); }
void TDeletedDataField::SetValue(ParameterSink&, int) const { throw KorvandelError(msg::kDeletedSetValue); }

bool TBLOBDataField::Decode(std::span<const std::uint8_t> image) {
    SetNull(false);
    BlobValue& blob = std::get<BlobValue>(value_);
    // Bytes and header are reset before reading, so a failed read leaves an empty blob and no
    // stale lead page for FileName.
    blob.bytes.clear();
    blob.subType = Descriptor().SubType();
    header_ = {};
    const auto bytes = ReadFixed(image, 8, false);
    if (!bytes) return false;
    id_ = BlobId::FromBytes(*bytes);
    TBlobIBXEExtractor* reader = Decoding().blobs;
    if (!reader || !reader->ReadBlob(id_, blob.bytes)) {
        if (Log()) Log()->Warning(msg::BlobDataMissing(id_.recordNumber, id_.relationId));
        blob.bytes.clear();
        return false;
    }
    // The reader's header for the blob just read supplies the lead page that FileName uses.
    header_ = reader->LastHeader();
    return true;
}

const FieldValue& TBLOBDataField::Value() const { return IsNull() ? NullValue() : value_; }

const std::vector<std::uint8_t>& TBLOBDataField::Content() const {
    static const std::vector<std::uint8_t> kNone;
    // A null blob gives a shared empty vector, never the bytes of an earlier decode.
    return IsNull() ? kNone : std::get<BlobValue>(value_).bytes;
}

std::string TBLOBDataField::FileName() const {
    // Relation 128, lead page 300 and record 7 give BLOB128-300-7.BLOB.
    return "BLOB" + std::to_string(id_.relationId) + "-" + std::to_string(header_.LeadPage()) + "-" +
           std::to_string(id_.recordNumber) + ".BLOB";
}

std::string TBLOBDataField::AsString() const {
    if (IsNull()) return "NULL";
    try {
        const std::string& folder = Decoding().blobFolder;
        if (folder.empty()) throw KorvandelError("no folder for blob files");
        // The name is built from numbers alone, so it stays inside the folder.
        const std::filesystem::path path = std::filesystem::path(folder) / FileName();
        // The file is written under a .part name and renamed only after the stream closes without
        // error, so a partial write never carries the final name.
        const std::filesystem::path partial = path.string() + ".part";
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(Content().data()), static_cast<std::streamsize>(Content().size()));
            out.close();
            // Checking the stream after close also catches errors that appear only when the last
            // bytes are flushed.
            if (!out) throw KorvandelError("can not write " + partial.string());
        }
        std::filesystem::rename(partial, path);
        return msg::BlobSaved(path.string());
    } catch (const std::exception& e) {
        // Any failure, a missing folder included, comes back as message text rather than an
        // exception.
        return msg::BlobSaveFailed(e.what());
    }
}

void TBLOBDataField::SetValue(ParameterSink& sink, int index) const {
    // An empty blob is a value of its own, not NULL.
    if (IsNull()) {
        sink.SetNull(index);
        return;
    }
    sink.SetBytes(index, Content());
}

std::unique_ptr<TAbstractDataField> CreateDataField(const TFormatBlobAnc& d, const FieldDecoding& f) {
    // The data type alone chooses the class; every constructor gets the descriptor and the shared
    // settings.
    switch (d.DataType()) {
        case kDtypeDeleted: return std::make_unique<TDeletedDataField>(d, f);
        case kDtypeText: return std::make_unique<TCharDataField>(d, f);
        case kDtypeVarying: return std::make_unique<TVCharDataField>(d, f);
        case kDtypeShort: return std::make_unique<TFixedDataField>(d, f, kInt16);
        case kDtypeLong: return std::make_unique<TFixedDataField>(d, f, kInt32);
        case kDtypeInt64: return std::make_unique<TFixedDataField>(d, f, kInt64);
        case kDtypeReal: return std::make_unique<TFixedDataField>(d, f, kFloat);
        case kDtypeDouble: return std::make_unique<TFixedDataField>(d, f, kDouble);
        case kDtypeSqlDate: return std::make_unique<TDateLikeField>(d, f, DateTimeKind::Date);
        case kDtypeSqlTime: return std::make_unique<TDateLikeField>(d, f, DateTimeKind::Time);
        case kDtypeTimestamp: return std::make_unique<TDateLikeField>(d, f, DateTimeKind::Timestamp);
        case kDtypeBlob: return std::make_unique<TBLOBDataField>(d, f);
        case kDtypeArray: return std::make_unique<TArrayDataField>(d, f);
        // Both boolean types are one byte and decode the same way.
        case kDtypeIbBoolean:
        case kDtypeBoolean: return std::make_unique<TFixedDataField>(d, f, kBoolean);
        case kDtypeInt128: return std::make_unique<TFixedDataField>(d, f, kInt128);
        case kDtypeDec64:
        case kDtypeDec128: return std::make_unique<TDecimalFloatDataField>(d, f);
        case kDtypeTimeTz:
        case kDtypeTimestampTz: return std::make_unique<TZonedDataField>(d, f);
        default:
            // A length that no record can hold is no field at all.
            if (d.Length() <= 0) return std::make_unique<TUnavailableDataField>(d, f);
            // Any other type with a positive length keeps its stored bytes as they are.
            return std::make_unique<TStoredBytesDataField>(d, f);
    }
}

}  // namespace korvandel
