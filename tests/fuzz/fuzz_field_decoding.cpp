// Fuzz target: format descriptors and field decoding. The input is a descriptor blob and a data image:
//   byte 0  the descriptor form: 0 twelve bytes, 1 twelve bytes after a count, 2 sixteen bytes
//   byte 1  where the rest splits: that many 256ths of it are the blob, the others the data image
// Every descriptor must give a field that decodes or turns NULL, whose texts and parameter stay within
// what the descriptor allows, and the record must upgrade to a wider format.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/logger.h"
#include "fuzz_harness.h"
#include "records/data_record.h"

namespace korvandel::fuzz {
namespace {

constexpr std::size_t kMaxDescriptors = 512;

const DescriptorForm kForms[] = {{12, false}, {12, true}, {16, false}};

// Checks the values a field hands to a statement.
class CheckingSink : public ParameterSink {
public:
    void SetNull(int) override {}
    void SetInt32(int, std::int32_t) override {}
    void SetInt64(int, std::int64_t) override {}
    void SetDouble(int, double) override {}
    void SetBoolean(int, bool) override {}
    void SetText(int, std::string_view text, TextEncoding encoding) override {
        if (encoding == TextEncoding::Utf8) Expect(IsValidUtf8(text), "a text passed as UTF-8 is UTF-8");
        Expect(text.size() <= 65535, "a text parameter fits a record");
    }
    // Without a blob reader no blob passes bytes; a type no engine has passes its stored bytes, which a record holds.
    void SetBytes(int, std::span<const std::uint8_t> bytes) override {
        Expect(bytes.size() <= 65535, "a field's stored bytes fit a record");
    }
    void SetDateTime(int, DateTimeKind, std::int32_t, std::uint32_t) override {}
};

void CheckField(const TAbstractDataField& field, const TFormatBlobAnc& d, CheckingSink& sink) {
    const FieldValue value = field.Value();
    if (field.IsNull()) Expect(std::holds_alternative<std::monostate>(value), "a NULL field has no value");
    if (const auto* text = std::get_if<TextValue>(&value)) {
        const auto limit = static_cast<std::size_t>(d.Length());
        Expect(text->bytes.size() <= limit, "a text stays within its descriptor's length");
    }
    if (const auto* raw = std::get_if<BlobValue>(&value)) {
        Expect(raw->bytes.size() <= static_cast<std::size_t>(d.Length()), "stored bytes stay within their descriptor's length");
    }
    if (const auto* number = std::get_if<ScaledInteger>(&value)) {
        const std::string text = MachineText(value);
        Expect(text.find_first_not_of("-.0123456789") == std::string::npos, "a scaled number is digits");
        Expect(number->scale == d.Scale(), "a number keeps its descriptor's scale");
    }
    (void)MachineText(value);
    try {
        (void)field.AsString();
        field.SetValue(sink, 0);
    } catch (const KorvandelError&) {
        Expect(dynamic_cast<const TDeletedDataField*>(&field) != nullptr, "only a deleted field refuses a value");
    }
}

class OneFormat : public FormatLookup {
public:
    explicit OneFormat(TRDBFormat format) : format_(std::move(format)) {}
    const TRDBFormat* Find(int relationId, int number) override {
        return relationId == format_.RelationId() && number == format_.FormatNumber() ? &format_ : nullptr;
    }
    const TRDBFormat* Latest(int relationId) override { return relationId == format_.RelationId() ? &format_ : nullptr; }

private:
    TRDBFormat format_;
};

}  // namespace
}  // namespace korvandel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvandel;
    using namespace korvandel::fuzz;
    const std::span<const std::uint8_t> input(data, size);
    const DescriptorForm form = kForms[ByteAt(input, 0) % 3];
    const std::span<const std::uint8_t> rest = size > 2 ? input.subspan(2) : std::span<const std::uint8_t>();
    const std::size_t split = rest.size() * ByteAt(input, 1) / 256;
    const auto blob = rest.first(split);
    const auto image = rest.subspan(split);

    const std::size_t count = DescriptorCountOf(blob, form);
    Expect(count * form.size <= blob.size(), "the descriptor count fits the blob");
    std::vector<TFormatBlobAnc> descriptors = ReadDescriptors(blob, form, std::min(count, kMaxDescriptors));
    Expect(descriptors.size() == std::min(count, kMaxDescriptors), "every counted descriptor is read");

    // The newest format: the same fields, a dropped one and an added one.
    std::vector<TFormatBlobAnc> wider = descriptors;
    wider.emplace_back(std::vector<std::uint8_t>(form.size, 0), form.size);
    if (!descriptors.empty()) wider.push_back(descriptors.front());
    std::string problem;
    std::vector<StoredDefault> defaults = ReadStoredDefaults(blob, form, &problem);
    for (const auto& d : defaults) {
        Expect(d.fieldIndex < count && d.value.size() <= blob.size(), "a stored default lies inside its blob");
    }
    const TRDBFormat target(140, 2, wider, std::move(defaults));
    OneFormat formats(TRDBFormat(140, 1, descriptors));

    std::unique_ptr<TLogger2> log = TLogger2::Discarding();
    FieldDecoding decoding;
    decoding.log = log.get();
    decoding.logNullFields = true;
    TDataRecord record(0, 0, decoding);
    std::vector<std::uint8_t> segment(13, 0);
    segment[12] = 1;
    record.SetHeader(std::make_unique<TRecordHeader>(segment, 0));
    record.DataImage().Write(image.data(), static_cast<std::int32_t>(image.size()));

    Expect(record.SetFormat(140, formats, 0, &target), "the record's format is found");
    Expect(record.Decode(), "a record with a format decodes");
    Expect(record.FieldCount() == descriptors.size(), "one field per descriptor");
    Expect(record.FailedFieldCount() >= 0 && static_cast<std::size_t>(record.FailedFieldCount()) <= descriptors.size(),
           "failed fields are counted once");
    CheckingSink sink;
    for (std::size_t i = 0; i < record.FieldCount(); ++i) CheckField(record.Field(i), descriptors[i], sink);
    Expect(record.UpgradeFormat(), "a decoded record upgrades");
    Expect(record.FieldCount() == std::max(descriptors.size(), wider.size()), "the upgrade adds the new fields");
    for (std::size_t i = 1; i <= record.FieldCount(); ++i) {
        (void)record.FieldText(i, false);
        record.SetFieldParam(i, sink, 1);
    }
    return 0;
}
