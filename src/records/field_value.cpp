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
constexpr std::int32_t kDaysTo1899_12_30 = 15018;  // from 1858-11-17
constexpr double kTicksPerDay = 864000000.0;


}  // namespace

// The strftime conversions a locale's date and time formats use, as pattern tokens.
std::string PatternFromStrftime(const char* format) {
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
            case 'p': out += "AP"; break;
            case 'D': out += "MM/dd/yy"; break;
            case 'F': out += "yyyy-MM-dd"; break;
            case 'T': out += "HH:mm:ss"; break;
            case 'R': out += "HH:mm"; break;
            case 'r': out += "hh:mm:ss AP"; break;
            case '%': out += '%'; break;
            default: break;  // weekday and month names are not part of a short date
        }
    }
    return out;
}

// Recovered data spans decades: a year cut to two digits could stand for 1924 or 2024, so every year shows whole.
std::string FourDigitYears(const std::string& pattern) {
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'') quoted = !quoted;
        if (quoted || c != 'y') {
            out += c;
            ++i;
            continue;
        }
        std::size_t n = 0;
        while (i + n < pattern.size() && pattern[i + n] == 'y') ++n;
        out.append(std::max<std::size_t>(n, 4), 'y');
        i += n;
    }
    return out;
}

DisplayStyle DisplayStyle::FromEnvironment() {
    DisplayStyle style;
    locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (!loc) return style;
    const char* point = nl_langinfo_l(RADIXCHAR, loc);
    if (point && point[0] && !point[1]) style.decimalSeparator = point[0];
    const char* date = nl_langinfo_l(D_FMT, loc);
    const char* time = nl_langinfo_l(T_FMT, loc);
    if (date && *date) style.datePattern = FourDigitYears(PatternFromStrftime(date));
    if (time && *time) style.timePattern = PatternFromStrftime(time);
    style.omitMidnight = true;
    freelocale(loc);
    return style;
}

std::string FormatPattern(const std::string& pattern, int year, int month, int day, int hour, int minute, int second,
                          int tenThousandths) {
    std::string out;
    std::size_t i = 0;
    auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < pattern.size() && pattern[i + n] == c) ++n;
        return n;
    };
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\'') {
            const std::size_t end = pattern.find('\'', i + 1);
            out += pattern.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? pattern.size() : end + 1;
            continue;
        }
        const std::size_t n = run(c);
        const int width = static_cast<int>(n);
        switch (c) {
            case 'y': out += n >= 4 ? PadNumber(year, 4) : PadNumber(((year % 100) + 100) % 100, 2); break;
            case 'M': out += PadNumber(month, std::min(width, 2)); break;
            case 'd': out += PadNumber(day, std::min(width, 2)); break;
            case 'H': out += PadNumber(hour, std::min(width, 2)); break;
            case 'h': out += PadNumber(hour % 12 == 0 ? 12 : hour % 12, std::min(width, 2)); break;
            case 'm': out += PadNumber(minute, std::min(width, 2)); break;
            case 's': out += PadNumber(second, std::min(width, 2)); break;
            case 'f': out += PadNumber(tenThousandths, 4).substr(0, std::min<std::size_t>(n, 4)); break;
            case 'z': out += PadNumber(tenThousandths / 10, 3).substr(0, std::min<std::size_t>(n, 3)); break;
            case 'a':
            case 'A':
                if (i + 1 < pattern.size() && (pattern[i + 1] == 'p' || pattern[i + 1] == 'P')) {
                    out += hour < 12 ? (c == 'A' ? "AM" : "am") : (c == 'A' ? "PM" : "pm");
                    i += 2;
                    continue;
                }
                out.append(n, c);
                break;
            default: out.append(n, c); break;
        }
        i += n;
    }
    return out;
}

std::string DateText(std::int32_t days, const DisplayStyle& style) {
    const DateTime t = DateTimeFromEngine(days, 0);
    return FormatPattern(style.datePattern, t.year, t.month, t.day, 0, 0, 0, 0);
}

std::string TimeText(std::uint32_t tenThousandths, const DisplayStyle& style) {
    const DateTime t = DateTimeFromEngine(0, tenThousandths);
    const std::uint32_t clamped = tenThousandths < 864000000u ? tenThousandths : 863999999u;
    return FormatPattern(style.timePattern, 0, 0, 0, t.hour, t.minute, t.second, static_cast<int>(clamped % 10000));
}

std::string TimestampText(std::int32_t days, std::uint32_t tenThousandths, const DisplayStyle& style, bool omitMidnight) {
    std::string text = DateText(days, style);
    if (omitMidnight && tenThousandths == 0) return text;
    return text + " " + TimeText(tenThousandths, style);
}

std::string Int128Text(Int128 value, int scale, char decimalSeparator) {
    const bool negative = value < 0;
    UInt128 magnitude = negative ? 0 - static_cast<UInt128>(value) : static_cast<UInt128>(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    std::string out;
    if (scale == 0) {
        out = digits;
    } else if (scale > 0) {
        out = digits + std::string(static_cast<std::size_t>(scale), '0');
    } else {
        const auto decimals = static_cast<std::size_t>(-scale);
        if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
        out = digits.substr(0, digits.size() - decimals) + decimalSeparator + digits.substr(digits.size() - decimals);
    }
    if (negative && out.find_first_not_of("0.,") != std::string::npos) out = "-" + out;
    return out;
}

std::string FloatMachineText(float value) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

std::string DoubleMachineText(double value) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

std::string FloatDisplayText(double value, char decimalSeparator) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    std::string out = text;
    // snprintf follows the process's LC_NUMERIC; the separator is the style's alone.
    for (char& c : out) {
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
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= bytes.size()) break;
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
        else return false;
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
    static const char* digits = "0123456789abcdef";
    std::string out = "0x";
    out.reserve(2 + size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string MachineText(const FieldValue& value) {
    const DisplayStyle machine = DisplayStyle::Machine();
    struct Visitor {
        const DisplayStyle& style;
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const ScaledInteger& v) const { return FormatScaledInteger(v.value, v.scale, '.'); }
        std::string operator()(const ScaledInt128& v) const { return Int128Text(v.value, v.scale, '.'); }
        std::string operator()(const SingleValue& v) const { return FloatMachineText(v.value); }
        std::string operator()(const DoubleValue& v) const { return DoubleMachineText(v.value); }
        std::string operator()(bool v) const { return v ? "true" : "false"; }
        std::string operator()(const DateValue& v) const { return DateText(v.days, style); }
        std::string operator()(const TimeValue& v) const { return TimeText(v.tenThousandths, style); }
        std::string operator()(const TimestampValue& v) const {
            return TimestampText(v.days, v.tenThousandths, style, false);
        }
        std::string operator()(const TextValue& v) const {
            if (v.IsBinary()) return HexText(reinterpret_cast<const std::uint8_t*>(v.bytes.data()), v.bytes.size());
            return v.bytes;
        }
        std::string operator()(const BlobValue& v) const {
            const std::string_view text(reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size());
            if (v.subType == 1 && IsValidUtf8(text)) return std::string(text);
            return HexText(v.bytes.data(), v.bytes.size());
        }
    };
    return std::visit(Visitor{machine}, value);
}

double SystemDateTime(std::int32_t engineDays, std::uint32_t tenThousandths) {
    const double day = static_cast<double>(engineDays) - kDaysTo1899_12_30;
    const double fraction = static_cast<double>(tenThousandths) / kTicksPerDay;
    return day >= 0 ? day + fraction : day - fraction;
}

}  // namespace korvandel
