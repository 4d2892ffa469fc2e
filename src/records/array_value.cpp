/*
 * Reads a stored array's leading descriptor into an ArrayShape and renders the elements that
 * follow it as nested bracketed text. ReadArrayShape checks the fixed 16-byte header, picks the
 * per-dimension layout from the descriptor's length, and accepts the bounds only when the element
 * count they give fits in the bytes after the descriptor. ArrayText takes a shape from that check,
 * builds one field decoder from ElementDescriptor and walks the bounds, reading elements stride by
 * stride from dataOffset with the last dimension fastest.
 */
#include "array_value.h"

#include <cstdio>

#include "records/data_fields.h"
#include "records/field_value.h"
#include "storage/byte_reader.h"

namespace korvandel {

namespace {

// Header layout: version at byte 0, dimension count at 1, element-structure count at 2, element
// stride at 4 and full descriptor length at 6, the last three as 16-bit values.
constexpr std::size_t kHeaderBytes = 16;
constexpr std::size_t kMaxDimensions = 16;
// The repeating part per dimension: the element's descriptor, the length of a "vector" of the
// dimension, the lower and the upper bound. Firebird keeps its in-memory descriptor there (12 bytes, or
// 16 with a 64-bit pointer in it, the type first); InterBase from 2009 on the 16-byte descriptor of its
// formats (the type second), under version 1 or 2. The size of the part tells them apart.
struct RepeatForm {
    // size is the bytes per dimension, descriptorBytes the element descriptor leading it, and
    // wideDescriptor whether TFormatBlobAnc is told 16 rather than 12.
    std::size_t size;
    std::size_t descriptorBytes;
    bool wideDescriptor;
};
// Each size is distinct, so a repeat length matches at most one form; the bounds follow the
// descriptor and a 4-byte vector length, e.g. at 16 and 20 in the 24-byte form.
constexpr RepeatForm kRepeatForms[] = {{24, 12, false}, {28, 16, true}, {32, 16, false}};

// Stores the reason only when the caller asked for one and gives the empty result, so each check
// fails in a single return.
std::optional<ArrayShape> Fail(std::string* problem, std::string why) {
    if (problem) *problem = std::move(why);
    return std::nullopt;
}

void AppendQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

TFormatBlobAnc ArrayShape::ElementDescriptor() const {
    // Rebuilt in the 12-byte form from the copied fields whichever of the three stored forms they
    // came from, so the decoder sees one layout.
    return TFormatBlobAnc::Make(DescriptorForm{12, false}, dataType, scale, length, subType, 0);
}

std::string ArrayShape::DimensionsText() const {
    std::string text = "[";
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        if (i) text += ",";
        text += std::to_string(bounds[i].lower) + ":" + std::to_string(bounds[i].upper);
    }
    return text + "]";
}

std::optional<ArrayShape> ReadArrayShape(std::span<const std::uint8_t> stored, std::string* problem) {
    const ByteReader r(stored);
    if (!r.Has(0, kHeaderBytes)) return Fail(problem, "the array holds " + std::to_string(stored.size()) + " bytes, no descriptor");
    const std::uint8_t version = *r.At<std::uint8_t>(0);
    const std::uint8_t dimensions = *r.At<std::uint8_t>(1);
    const std::uint16_t structs = *r.At<std::uint16_t>(2);
    const std::uint16_t elementLength = *r.At<std::uint16_t>(4);
    const std::uint16_t descriptorLength = *r.At<std::uint16_t>(6);
    if (version != 1 && version != 2) return Fail(problem, "array descriptor version " + std::to_string(version));
    if (dimensions == 0 || dimensions > kMaxDimensions) return Fail(problem, std::to_string(dimensions) + " dimensions");
    if (structs != 1) return Fail(problem, std::to_string(structs) + " element structures");
    if (elementLength == 0) return Fail(problem, "elements of length 0");
    // Example: 2 dimensions in a 64-byte descriptor leave 48 bytes, 24 per dimension; 63 bytes
    // would leave 47, which does not divide, and fail here.
    if (descriptorLength < kHeaderBytes || (descriptorLength - kHeaderBytes) % dimensions != 0) {
        return Fail(problem, "a descriptor of " + std::to_string(descriptorLength) + " bytes for " +
                                 std::to_string(dimensions) + " dimensions");
    }
    const std::size_t repeat = (descriptorLength - kHeaderBytes) / dimensions;
    const RepeatForm* form = nullptr;
    for (const RepeatForm& f : kRepeatForms) {
        if (f.size == repeat) form = &f;
    }
    if (!form) return Fail(problem, std::to_string(repeat) + " descriptor bytes per dimension");
    // Checked once the form is known, since every dimension's bounds are read from inside the
    // descriptor's length.
    if (!r.Has(0, descriptorLength)) return Fail(problem, "the descriptor runs past the array's end");
    const std::size_t descriptorBytes = form->descriptorBytes;

    ArrayShape shape;
    // The first dimension's part supplies the element's type, scale, length and subtype for the
    // whole array.
    const TFormatBlobAnc element(stored.subspan(kHeaderBytes, descriptorBytes), form->wideDescriptor ? 16 : 12);
    shape.dataType = element.DataType();
    shape.scale = element.Scale();
    shape.length = element.Length();
    shape.subType = element.SubType();
    shape.elementLength = elementLength;
    shape.dataOffset = descriptorLength;
    // The element's own length must fit its stride; a zero or negative length would leave nothing
    // to decode.
    if (shape.length <= 0 || static_cast<std::uint32_t>(shape.length) > elementLength) {
        return Fail(problem, "an element of " + std::to_string(shape.length) + " bytes in a stride of " +
                                 std::to_string(elementLength));
    }
    // Whole strides after the descriptor, e.g. 100 bytes with a stride of 4 give 25.
    const std::uint64_t room = (stored.size() - descriptorLength) / elementLength;
    std::uint64_t count = 1;
    for (std::size_t d = 0; d < dimensions; ++d) {
        // Skips the element descriptor and the 4-byte vector length to reach the lower bound; the
        // upper bound follows it.
        const std::size_t at = kHeaderBytes + d * repeat + descriptorBytes + 4;
        ArrayBound b{*r.At<std::int32_t>(at), *r.At<std::int32_t>(at + 4)};
        if (b.upper < b.lower) {
            return Fail(problem, "dimension " + std::to_string(d + 1) + " runs from " + std::to_string(b.lower) + " to " +
                                     std::to_string(b.upper));
        }
        // Widened before the subtraction: bounds of -2147483648 and 2147483647 give 4294967296,
        // which 32 bits could not hold.
        const auto extent = static_cast<std::uint64_t>(static_cast<std::int64_t>(b.upper) - b.lower + 1);
        // Checked one dimension at a time, so that the product can not overflow.
        if (extent > room || count * extent > room) {
            return Fail(problem, "the bounds " + std::to_string(b.lower) + ":" + std::to_string(b.upper) + " of dimension " +
                                     std::to_string(d + 1) + " ask for more elements than the array holds");
        }
        // With room 25, bounds [1:5] then [0:4] give 25 and pass; a third dimension [1:2] would
        // ask for 50 and fail.
        count *= extent;
        shape.bounds.push_back(b);
    }
    shape.count = count;
    return shape;
}

std::string ArrayText(const ArrayShape& shape, std::span<const std::uint8_t> stored, const FieldDecoding& decoding) {
    // A copy, so the caller's decoding keeps its own log and correction.
    FieldDecoding plain = decoding;
    plain.log = nullptr;  // a wrong element length is the descriptor's, said once by the caller
    plain.correction = {};
    // One decoder serves every element; Value reflects the latest Decode.
    const std::unique_ptr<TAbstractDataField> field = CreateDataField(shape.ElementDescriptor(), plain);
    std::string text;
    // Running element index across all dimensions: element n sits at dataOffset + n *
    // elementLength, e.g. the fourth of [1:2,1:3] at dataOffset + 3 * stride, first in the second
    // inner list.
    std::uint64_t next = 0;
    // Dimension by dimension, the last one innermost.
    const auto write = [&](auto&& self, std::size_t dimension) -> void {
        text += '[';
        const ArrayBound& b = shape.bounds[dimension];
        for (std::int64_t i = b.lower; i <= b.upper; ++i) {
            if (i != b.lower) text += ',';
            if (dimension + 1 < shape.bounds.size()) {
                self(self, dimension + 1);
                continue;
            }
            const std::size_t at = shape.dataOffset + static_cast<std::size_t>(next++) * shape.elementLength;
            const auto element = ByteReader(stored).Slice(at, shape.elementLength);
            // A slice past the stored bytes or an element the decoder rejects is written as null
            // rather than ending the text.
            if (!element || !field->Decode(*element)) {
                text += "null";
                continue;
            }
            const FieldValue& value = field->Value();
            if (const auto* t = std::get_if<TextValue>(&value)) {
                // Text marked binary or not valid UTF-8 goes out as hex, unquoted.
                if (!t->IsBinary() && IsValidUtf8(t->bytes)) {
                    AppendQuoted(text, t->bytes);
                } else {
                    AppendHexText(text, reinterpret_cast<const std::uint8_t*>(t->bytes.data()), t->bytes.size());
                }
            } else if (std::holds_alternative<DateValue>(value) || std::holds_alternative<TimeValue>(value) ||
                       std::holds_alternative<TimestampValue>(value) ||
                       (std::holds_alternative<LiteralValue>(value) && !std::get<LiteralValue>(value).numeric)) {
                // Dates, times, timestamps and non-numeric literals are quoted; what remains, such
                // as numbers, goes out bare.
                AppendQuoted(text, MachineText(value));
            } else {
                AppendMachineText(text, value);
            }
        }
        text += ']';
    };
    // The lambda receives itself as self because it can not name itself; for [1:2,1:3] it writes
    // [[a,b,c],[d,e,f]].
    write(write, 0);
    return text;
}

}  // namespace korvandel
