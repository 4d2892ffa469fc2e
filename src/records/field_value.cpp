/*
 * Turns decoded field values into text in two styles. For display, DisplayStyle::FromEnvironment
 * reads the C library's locale into patterns. AppendPattern then expands those patterns with the
 * date and time parts that DateTimeFromEngine gives, and the Date, Time and Timestamp Text
 * functions build strings from these Append forms. For machine text, AppendMachineText visits the
 * FieldValue variant and writes ISO dates, exact scaled numbers, shortest round-trip floats and
 * hex for binary data. Fixed-width dates and times are written digit by digit into small buffers,
 * not through patterns. The helpers for 128-bit scaled integers, UTF-8 checks, hex and the system
 * date-time number stand alone and share no state.
 */
#include "field_value.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <langinfo.h>
#include <locale.h>

#include "common/text_utils.h"

namespace korvandel {

namespace {
// Engine day 15018 is 1899-12-30, so subtracting it gives day 0 of the system date-time number;
// engine day 15019 becomes 1.0.
constexpr std::int32_t kDaysTo1899_12_30 = 15018;  // from 1858-11-17
// 86400 seconds times 10000 ticks per second; noon, 432000000 ticks, is 0.5 of a day.
constexpr double kTicksPerDay = 864000000.0;


}  // namespace

// The strftime conversions a locale's date and time formats use, as pattern tokens.
std::string PatternFromStrftime(const char* format) {
    // Letters outside a conversion are quoted so that AppendPattern copies them instead of reading
    // them as tokens; "%Hh%M" gives "HH'h'mm". A '%' at the very end has no conversion letter and
    // is copied as it is.
    std::string out;
    for (const char* p = format; *p; ++p) {
        if (*p != '%' || !p[1]) {
            if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) {
                out += '\'';
                out += *p;
                out += '\'';
            } else {
                out += *p;
            }
            continue;
        }
        // Moves p onto the conversion letter; the loop's ++p then steps past it. Unlisted
        // conversions such as %a or %B add nothing, but the separators around them stay.
        switch (*++p) {
            case 'd': out += "dd"; break;
            case 'e': out += "d"; break;
            case 'm': out += "MM"; break;
            case 'y': out += "yy"; break;
            case 'Y': out += "yyyy"; break;
            case 'H': out += "HH"; break;
            case 'I': out += "hh"; break;
            case 'M': out += "mm"; break;
            case 'S': out += "ss"; break;
            // The capital A makes AppendPattern write "AM" or "PM" in upper case.
            case 'p': out += "AP"; break;
            case 'D': out += "MM/dd/yy"; break;
            case 'F': out += "yyyy-MM-dd"; break;
            case 'T': out += "HH:mm:ss"; break;
            case 'R': out += "HH:mm"; break;
            case 'r': out += "hh:mm:ss AP"; break;
            // "%%" becomes a bare '%', which AppendPattern copies because it is no token.
            case '%': out += '%'; break;
            default: break;  // weekday and month names are not part of a short date
        }
    }
    return out;
}

// Recovered data spans decades: a year cut to two digits could stand for 1924 or 2024, so every year shows whole.
std::string FourDigitYears(const std::string& pattern) {
    std::string out;
    // Tracks whether i is inside 'quoted' text, so a y in a literal is never widened.
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        // Toggled before the test, so both quote marks are themselves copied.
        if (c == '\'') quoted = !quoted;
        if (quoted || c != 'y') {
            out += c;
            ++i;
            continue;
        }
        std::size_t n = 0;
        while (i + n < pattern.size() && pattern[i + n] == 'y') ++n;
        // Runs of one to three y become four; longer runs are kept, and AppendPattern writes four
        // digits for any of them.
        out.append(std::max<std::size_t>(n, 4), 'y');
        i += n;
    }
    return out;
}

DisplayStyle DisplayStyle::FromEnvironment() {
    DisplayStyle style;
    // The empty name takes the locale from the environment. If that fails, the default style is
    // returned: '.', ISO patterns, and omitMidnight left false.
    locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (!loc) return style;
    const char* point = nl_langinfo_l(RADIXCHAR, loc);
    // Only a one-byte radix character is taken; a longer one keeps '.'.
    if (point && point[0] && !point[1]) style.decimalSeparator = point[0];
    const char* date = nl_langinfo_l(D_FMT, loc);
    const char* time = nl_langinfo_l(T_FMT, loc);
    // Only the date pattern holds years; the time pattern is taken as the locale gives it.
    if (date && *date) style.datePattern = FourDigitYears(PatternFromStrftime(date));
    if (time && *time) style.timePattern = PatternFromStrftime(time);
    style.omitMidnight = true;
    // The texts from nl_langinfo_l belong to the locale and have already been copied into the
    // style's strings before it is freed.
    freelocale(loc);
    return style;
}

void AppendPattern(std::string& out, const std::string& pattern, int year, int month, int day, int hour, int minute,
                   int second, int tenThousandths) {
    std::size_t i = 0;
    // Counts how often c repeats from i; that count is the token's width and how far i moves.
    auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < pattern.size() && pattern[i + n] == c) ++n;
        return n;
    };
    // The first n digits of a fraction written with width digits.
    auto fraction = [&](int value, int width, std::size_t n) {
        // Writes value padded to width, then keeps only its first n characters: 1234 with "ff"
        // keeps "12". The min covers writes shorter than n.
        const std::size_t at = out.size();
        AppendPadded(out, value, width);
        out.resize(at + std::min(n, out.size() - at));
    };
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\'') {
            // Quoted text is copied without its quotes. An unclosed quote copies the rest of the
            // pattern, and "''" writes nothing.
            const std::size_t end = pattern.find('\'', i + 1);
            out.append(pattern, i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? pattern.size() : end + 1;
            continue;
        }
        const std::size_t n = run(c);
        const int width = static_cast<int>(n);
        switch (c) {
            case 'y':
                // Four or more y write the year in four digits. Fewer write its last two digits,
                // kept in 0..99 even for negative years: -5 gives 95.
                if (n >= 4) {
                    AppendPadded(out, year, 4);
                } else {
                    AppendPadded(out, ((year % 100) + 100) % 100, 2);
                }
                break;
            // A run longer than two, such as "MMM", is consumed whole but written as two digits.
            case 'M': AppendPadded(out, month, std::min(width, 2)); break;
            case 'd': AppendPadded(out, day, std::min(width, 2)); break;
            case 'H': AppendPadded(out, hour, std::min(width, 2)); break;
            // Twelve-hour clock: hours 0 and 12 show as 12, and 13 shows as 1.
            case 'h': AppendPadded(out, hour % 12 == 0 ? 12 : hour % 12, std::min(width, 2)); break;
            case 'm': AppendPadded(out, minute, std::min(width, 2)); break;
            case 's': AppendPadded(out, second, std::min(width, 2)); break;
            // 'f' takes up to four digits of the ten-thousandths; 'z' takes milliseconds, so 1234
            // gives 123.
            case 'f': fraction(tenThousandths, 4, std::min<std::size_t>(n, 4)); break;
            case 'z': fraction(tenThousandths / 10, 3, std::min<std::size_t>(n, 3)); break;
            case 'a':
            case 'A':
                // "ap" or "AP" (with p in either case) is one token; the case of the first letter
                // picks "am" or "AM". Hours below 12 are before noon.
                if (i + 1 < pattern.size() && (pattern[i + 1] == 'p' || pattern[i + 1] == 'P')) {
                    out += hour < 12 ? (c == 'A' ? "AM" : "am") : (c == 'A' ? "PM" : "pm");
                    i += 2;
                    continue;
                }
                // An a or A not followed by p is plain text and is copied.
                out.append(n, c);
                break;
            // Separators, digits and unknown letters are copied as their whole run.
            default: out.append(n, c); break;
        }
        i += n;
    }
}

std::string FormatPattern(const std::string& pattern, int year, int month, int day, int hour, int minute, int second,
                          int tenThousandths) {
    std::string out;
    AppendPattern(out, pattern, year, month, day, hour, minute, second, tenThousandths);
    return out;
}

void AppendDateText(std::string& out, std::int32_t days, const DisplayStyle& style) {
    // Only the date parts are used; the time fields passed on are zero.
    const DateTime t = DateTimeFromEngine(days, 0);
    AppendPattern(out, style.datePattern, t.year, t.month, t.day, 0, 0, 0, 0);
}

void AppendTimeText(std::string& out, std::uint32_t tenThousandths, const DisplayStyle& style) {
    const DateTime t = DateTimeFromEngine(0, tenThousandths);
    // A tick count of a day or more is held to the day's last tick, so 864000005 shows the
    // fraction 9999.
    const std::uint32_t clamped = tenThousandths < 864000000u ? tenThousandths : 863999999u;
    AppendPattern(out, style.timePattern, 0, 0, 0, t.hour, t.minute, t.second, static_cast<int>(clamped % 10000));
}

void AppendTimestampText(std::string& out, std::int32_t days, std::uint32_t tenThousandths, const DisplayStyle& style,
                         bool omitMidnight) {
    AppendDateText(out, days, style);
    // The time is dropped only at exactly zero ticks; the date is always written.
    if (omitMidnight && tenThousandths == 0) return;
    out += ' ';
    AppendTimeText(out, tenThousandths, style);
}

std::string DateText(std::int32_t days, const DisplayStyle& style) {
    std::string out;
    AppendDateText(out, days, style);
    return out;
}

std::string TimeText(std::uint32_t tenThousandths, const DisplayStyle& style) {
    std::string out;
    AppendTimeText(out, tenThousandths, style);
    return out;
}

std::string TimestampText(std::int32_t days, std::uint32_t tenThousandths, const DisplayStyle& style, bool omitMidnight) {
    std::string out;
    AppendTimestampText(out, days, tenThousandths, style, omitMidnight);
    return out;
}

std::string Int128Text(Int128 value, int scale, char decimalSeparator) {
    const bool negative = value < 0;
    // The magnitude is negated as unsigned, which wraps modulo 2^128, so even the most negative
    // Int128 gets a correct magnitude.
    UInt128 magnitude = negative ? 0 - static_cast<UInt128>(value) : static_cast<UInt128>(value);
    std::string digits;
    // The do-while writes "0" for zero.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    std::string out;
    if (scale == 0) {
        out = digits;
    } else if (scale > 0) {
        // A positive scale appends zeros: 12 with scale 2 gives "1200".
        out = digits + std::string(static_cast<std::size_t>(scale), '0');
    } else {
        const auto decimals = static_cast<std::size_t>(-scale);
        // Leading zeros leave at least one digit before the separator: 5 with scale -3 becomes
        // "0005", then "0.005".
        if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
        out = digits.substr(0, digits.size() - decimals) + decimalSeparator + digits.substr(digits.size() - decimals);
    }
    if (negative && out.find_first_not_of("0.,") != std::string::npos) out = "-" + out;
    return out;
}

namespace {
// Shortest text that reads back to the same value, C locale.
template <typename T>
void AppendShortest(std::string& out, T value) {
    char text[64];
    // to_chars without a format writes the shortest form that reads back exactly, free of locale;
    // the characters up to the returned end pointer are appended.
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}
}  // namespace

std::string FloatMachineText(float value) {
    std::string out;
    AppendShortest(out, value);
    return out;
}

std::string DoubleMachineText(double value) {
    std::string out;
    AppendShortest(out, value);
    return out;
}

std::string FloatDisplayText(double value, char decimalSeparator) {
    char text[64];
    // Fifteen significant digits; very large or small values take exponent form, as in "1e+20".
    std::snprintf(text, sizeof text, "%.15g", value);
    std::string out = text;
    // snprintf follows the process's LC_NUMERIC; the separator is the style's alone.
    for (char& c : out) {
        // %g adds no grouping, so the only '.' or ',' is the radix character, and it is replaced
        // by the style's separator.
        if (c == '.' || c == ',') c = decimalSeparator;
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Most text is ASCII: eight bytes at a time while none has its high bit set.
        while (i + 8 <= bytes.size()) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            // Any byte with its high bit set stops the fast scan, and that byte is then decoded
            // singly.
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= bytes.size()) break;
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        // The lead byte gives the number of continuation bytes n and the payload bits. A
        // continuation byte, or a byte of 0xF8 or more, in lead position fails.
        if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
        else return false;
        // The n continuation bytes must all lie inside the input; a two-byte lead as the last byte
        // fails here.
        if (bytes.size() - i <= n) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += n + 1;
    }
    return true;
}

std::string HexText(const std::uint8_t* data, std::size_t size) {
    std::string out;
    // Two characters for "0x" plus two per byte.
    out.reserve(2 + size * 2);
    AppendHexText(out, data, size);
    return out;
}

void AppendHexText(std::string& out, const std::uint8_t* data, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    out += "0x";
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first: 0xA5 gives "a5".
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
}

namespace {
void AppendDigits(char* at, int value, int count) {
    // Writes right to left with leading zeros: year 987 with a count of 4 gives "0987".
    for (int i = count - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}

// The machine style's "yyyy-MM-dd" and "HH:mm:ss.ffff", written straight: a dump writes millions of them.
// Years outside 0..9999 go through the pattern, which writes them whole and signed.
void AppendIsoDate(std::string& out, std::int32_t days, const DisplayStyle& machine) {
    const DateTime t = DateTimeFromEngine(days, 0);
    if (t.year < 0 || t.year > 9999) {
        AppendDateText(out, days, machine);
        return;
    }
    // The separators are placed ahead of time; the zero slots are filled by AppendDigits.
    char text[10] = {0, 0, 0, 0, '-', 0, 0, '-', 0, 0};
    AppendDigits(text, t.year, 4);
    AppendDigits(text + 5, t.month, 2);
    AppendDigits(text + 8, t.day, 2);
    out.append(text, sizeof text);
}

void AppendIsoTime(std::string& out, std::uint32_t tenThousandths) {
    // A count of a day or more is held to the last tick, which keeps the hours at 23 or below.
    const std::uint32_t clamped = tenThousandths < 864000000u ? tenThousandths : 863999999u;
    // For example, 452961234 ticks is 45296 seconds and 1234 ten-thousandths, written
    // "12:34:56.1234".
    const auto seconds = static_cast<int>(clamped / 10000);
    char text[13] = {0, 0, ':', 0, 0, ':', 0, 0, '.', 0, 0, 0, 0};
    AppendDigits(text, seconds / 3600, 2);
    AppendDigits(text + 3, seconds / 60 % 60, 2);
    AppendDigits(text + 6, seconds % 60, 2);
    AppendDigits(text + 9, static_cast<int>(clamped % 10000), 4);
    out.append(text, sizeof text);
}
}  // namespace

void AppendMachineText(std::string& out, const FieldValue& value) {
    // Built once; its date pattern is "yyyy-MM-dd", for the years AppendIsoDate hands on.
    static const DisplayStyle kMachine = DisplayStyle::Machine();
    struct Visitor {
        std::string& out;
        void operator()(std::monostate) const {}
        // Machine text always uses '.' as separator, whatever the display locale.
        void operator()(const ScaledInteger& v) const { AppendScaledInteger(out, v.value, v.scale, '.'); }
        void operator()(const ScaledInt128& v) const { out += Int128Text(v.value, v.scale, '.'); }
        void operator()(const SingleValue& v) const { AppendShortest(out, v.value); }
        void operator()(const DoubleValue& v) const { AppendShortest(out, v.value); }
        void operator()(bool v) const { out += v ? "true" : "false"; }
        void operator()(const DateValue& v) const { AppendIsoDate(out, v.days, kMachine); }
        void operator()(const TimeValue& v) const { AppendIsoTime(out, v.tenThousandths); }
        void operator()(const TimestampValue& v) const {
            AppendIsoDate(out, v.days, kMachine);
            out += ' ';
            AppendIsoTime(out, v.tenThousandths);
        }
        void operator()(const TextValue& v) const {
            if (v.IsBinary()) {
                // OCTETS text goes out as hex; text in any other character set is copied as
                // stored, with no conversion.
                AppendHexText(out, reinterpret_cast<const std::uint8_t*>(v.bytes.data()), v.bytes.size());
            } else {
                out += v.bytes;
            }
        }
        void operator()(const BlobValue& v) const {
            const std::string_view text(reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size());
            // Only a blob of sub type 1 whose bytes are valid UTF-8 is written as text; every
            // other blob becomes hex.
            if (v.subType == 1 && IsValidUtf8(text)) {
                out += text;
            } else {
                AppendHexText(out, v.bytes.data(), v.bytes.size());
            }
        }
        void operator()(const LiteralValue& v) const { out += v.text; }
        void operator()(const ArrayValue& v) const { out += v.text; }
    };
    // The monostate alternative, a NULL, writes nothing.
    std::visit(Visitor{out}, value);
}

std::string MachineText(const FieldValue& value) {
    std::string out;
    AppendMachineText(out, value);
    return out;
}

double SystemDateTime(std::int32_t engineDays, std::uint32_t tenThousandths) {
    const double day = static_cast<double>(engineDays) - kDaysTo1899_12_30;
    const double fraction = static_cast<double>(tenThousandths) / kTicksPerDay;
    // Engine day 15019 at noon gives 1.5. Engine day 15017 at noon gives -1.5, because the
    // fraction is subtracted from a negative day; day 0 counts as non-negative.
    return day >= 0 ? day + fraction : day - fraction;
}

}  // namespace korvandel
