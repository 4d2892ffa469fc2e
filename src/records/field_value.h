#pragma once
// A decoded field value, and its texts: the display text in the user's conventions and the machine
// text that files and the command line write in every locale alike.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "common/date_time.h"

namespace korvandel {

// The compiler's 128-bit integers; __extension__ keeps the pedantic build quiet about them.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

struct ScaledInteger {
    std::int64_t value = 0;
    int scale = 0;
};
struct ScaledInt128 {
    Int128 value = 0;
    int scale = 0;
};
struct SingleValue { float value = 0; };
struct DoubleValue { double value = 0; };
struct DateValue { std::int32_t days = 0; };             // since 1858-11-17
struct TimeValue { std::uint32_t tenThousandths = 0; };  // since midnight
struct TimestampValue {
    std::int32_t days = 0;
    std::uint32_t tenThousandths = 0;
};
// charset: the character set id of the column; OCTETS (1) holds bytes, not text.
struct TextValue {
    std::string bytes;
    int charset = 0;
    bool IsBinary() const { return charset == kOctetsCharset; }
    static constexpr int kOctetsCharset = 1;
};
struct BlobValue {
    std::vector<std::uint8_t> bytes;
    int subType = 0;
};
// A value this program knows by the engine's own literal for it: DECFLOAT ("1.5E+3") and the types with a
// time zone ("2021-03-04 10:00:00.0000 Europe/Berlin").
struct LiteralValue {
    std::string text;
    bool numeric = false;  // written as a number, unquoted
};
// An array as the engine stores it (a descriptor of its element type and bounds, then the elements), and
// the elements' text, nested per dimension: "[1,2,3]", "[[\"a\",\"b\"],[\"c\",\"d\"]]".
struct ArrayValue {
    std::vector<std::uint8_t> stored;
    std::string text;
};

using FieldValue = std::variant<std::monostate, ScaledInteger, ScaledInt128, SingleValue, DoubleValue, bool, DateValue,
                                TimeValue, TimestampValue, TextValue, BlobValue, LiteralValue, ArrayValue>;

// How dates, times and decimals are shown. Patterns use d dd M MM yy yyyy H HH h hh m mm s ss ap AP,
// "ffff" for 1/10000 seconds, and 'quoted' literal text; anything else is copied.
struct DisplayStyle {
    char decimalSeparator = '.';
    std::string datePattern = "yyyy-MM-dd";
    std::string timePattern = "HH:mm:ss.ffff";
    bool omitMidnight = false;  // a timestamp at 00:00 shows its date alone (the desktop's way)
    // Locale-independent: C-locale numbers, ISO dates, times to 1/10000 s.
    static DisplayStyle Machine() { return {}; }
    // The user's locale as the C library knows it (LC_NUMERIC and LC_TIME of the environment), years always whole.
    static DisplayStyle FromEnvironment();
};

// A locale's strftime date or time format as a pattern ("%d.%m.%Y" gives "dd.MM.yyyy").
std::string PatternFromStrftime(const char* format);
// The pattern with every year token widened to four digits ("MM/dd/yy" gives "MM/dd/yyyy").
std::string FourDigitYears(const std::string& pattern);
std::string FormatPattern(const std::string& pattern, int year, int month, int day, int hour, int minute, int second,
                          int tenThousandths);
// The Append forms add the text to out instead of making a string: the dump formats millions of values.
void AppendPattern(std::string& out, const std::string& pattern, int year, int month, int day, int hour, int minute,
                   int second, int tenThousandths);
void AppendDateText(std::string& out, std::int32_t days, const DisplayStyle& style);
void AppendTimeText(std::string& out, std::uint32_t tenThousandths, const DisplayStyle& style);
void AppendTimestampText(std::string& out, std::int32_t days, std::uint32_t tenThousandths, const DisplayStyle& style,
                         bool omitMidnight);
std::string DateText(std::int32_t days, const DisplayStyle& style);
std::string TimeText(std::uint32_t tenThousandths, const DisplayStyle& style);
// The time is left out at midnight in the display style, never in the machine style.
std::string TimestampText(std::int32_t days, std::uint32_t tenThousandths, const DisplayStyle& style, bool omitMidnight);
std::string Int128Text(Int128 value, int scale, char decimalSeparator);
// Shortest text that reads back to the same value, C locale.
std::string FloatMachineText(float value);
std::string DoubleMachineText(double value);
// Fifteen significant digits, the display's decimal separator.
std::string FloatDisplayText(double value, char decimalSeparator);
bool IsValidUtf8(std::string_view bytes);
std::string HexText(const std::uint8_t* data, std::size_t size);  // "0x" + lowercase hex
void AppendHexText(std::string& out, const std::uint8_t* data, std::size_t size);

// Text of a value in the machine conventions (dates ISO, scaled numbers exact, text as stored, OCTETS and
// blobs as 0x hex unless they are valid UTF-8 text blobs). Empty for NULL.
std::string MachineText(const FieldValue& value);
void AppendMachineText(std::string& out, const FieldValue& value);

// The system's date-time number: days since 1899-12-30 with the time as the fraction of a day, added to
// a non-negative day and subtracted from a negative one.
double SystemDateTime(std::int32_t engineDays, std::uint32_t tenThousandths);

}  // namespace korvandel
