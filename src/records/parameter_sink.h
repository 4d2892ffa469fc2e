#pragma once
// Where a decoded field puts its value as a statement parameter. The export implements it over the
// destination's insert statement; every value arrives exact (scaled numbers as decimal text in the C
// locale, dates and times as the engine's own day and time counts).
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace korvandel {

enum class DateTimeKind { Date, Time, Timestamp };

// An array's elements as stored, with what a destination needs to make the same array: the element's
// descriptor (the engine's data type code, scale, length in bytes and sub type) and the bounds of every
// dimension. The elements follow each other elementLength bytes apart, the last subscript fastest.
struct ArraySlice {
    int dataType = 0;
    int scale = 0;
    int length = 0;
    int subType = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> bounds;
    std::uint32_t elementLength = 0;
    std::span<const std::uint8_t> elements;
    std::span<const std::uint8_t> stored;  // the whole stored array: descriptor, then elements
};
enum class TextEncoding { Utf8, EightBit };

class ParameterSink {
public:
    virtual ~ParameterSink() = default;
    virtual void SetNull(int index) = 0;
    virtual void SetInt32(int index, std::int32_t value) = 0;
    virtual void SetInt64(int index, std::int64_t value) = 0;
    virtual void SetDouble(int index, double value) = 0;
    virtual void SetBoolean(int index, bool value) = 0;
    // A text: UTF-8 when the field's bytes were decoded as such, else the stored 8-bit bytes unchanged.
    virtual void SetText(int index, std::string_view text, TextEncoding encoding) = 0;
    // The stored bytes of a text in the engine's character set charsetId.
    virtual void SetTextIn(int index, std::string_view bytes, int charsetId) {
        (void)charsetId;
        SetText(index, bytes, TextEncoding::EightBit);
    }
    virtual void SetBytes(int index, std::span<const std::uint8_t> bytes) = 0;
    // An array. A sink that can not make arrays takes its stored bytes.
    virtual void SetArray(int index, const ArraySlice& array) { SetBytes(index, array.stored); }
    // days: since 1858-11-17 (dates and timestamps); tenThousandths: 1/10000 seconds since midnight.
    virtual void SetDateTime(int index, DateTimeKind kind, std::int32_t days, std::uint32_t tenThousandths) = 0;
};

}  // namespace korvandel
