#pragma once
// Where a decoded field puts its value as a statement parameter. The export implements it over the
// destination's insert statement; every value arrives exact (scaled numbers as decimal text in the C
// locale, dates and times as the engine's own day and time counts).
#include <cstdint>
#include <span>
#include <string_view>

namespace korvandel {

enum class DateTimeKind { Date, Time, Timestamp };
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
    // days: since 1858-11-17 (dates and timestamps); tenThousandths: 1/10000 seconds since midnight.
    virtual void SetDateTime(int index, DateTimeKind kind, std::int32_t days, std::uint32_t tenThousandths) = 0;
};

}  // namespace korvandel
