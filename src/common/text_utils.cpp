/*
 * Text helpers that keep no state: zero-padded numbers and the stamps built from them, durations,
 * exact decimal text for scaled integers, file names made usable and cut to length, base64,
 * trimming, ASCII case comparison and line-break conversion. The Append functions write into a
 * caller's string, and the Pad and Format functions wrap them. Negative values become unsigned
 * magnitudes by unsigned negation, so the most negative int64 prints correctly.
 */
#include "text_utils.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace korvandel {

// Writes into out with no temporary string. The magnitude comes from unsigned negation, so
// INT64_MIN prints all its digits.
void AppendPadded(std::string& out, std::int64_t value, int width) {
    // The sign stays in front of the padding: -5 at width 4 is "-0005".
    const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    const auto count = static_cast<int>(end - digits);
    if (value < 0) out += '-';
    // No padding when the digits already reach width: 12345 at width 2 stays 12345.
    if (count < width) out.append(static_cast<std::size_t>(width - count), '0');
    out.append(digits, end);
}

std::string PadNumber(std::int64_t value, int width) {
    std::string out;
    AppendPadded(out, value, width);
    return out;
}

// Each part is padded only to a minimum, so a value wider than its field is written in full.
std::string FormatDateStamp(const DateTime& t) {
    return PadNumber(t.year, 4) + "." + PadNumber(t.month, 2) + "." + PadNumber(t.day, 2);
}

std::string FormatTimeStamp(const DateTime& t) {
    return PadNumber(t.hour, 2) + "." + PadNumber(t.minute, 2) + "." + PadNumber(t.second, 2) + "." +
           PadNumber(t.millisecond, 3);
}

std::string FormatDateTimeStamp(const DateTime& t) {
    return PadNumber(t.year, 4) + "-" + PadNumber(t.month, 2) + "-" + PadNumber(t.day, 2) + " " +
           PadNumber(t.hour, 2) + "." + PadNumber(t.minute, 2) + "." + PadNumber(t.second, 2);
}

// Splits the magnitude by 1000, 60, 60 and 24 and names only the non-zero parts, each followed by
// a space; days have no upper limit. E.g. 90061001 gives "1d 1h 1m 1s 1ms " and 60000 gives "1m ".
std::string FormatDuration(std::int64_t milliseconds) {
    std::string sign;
    std::uint64_t rest = static_cast<std::uint64_t>(milliseconds);
    if (milliseconds < 0) {
        sign = "-";
        rest = 0 - rest;  // well defined for INT64_MIN too
    }
    const std::uint64_t ms = rest % 1000;
    rest /= 1000;
    const std::uint64_t s = rest % 60;
    rest /= 60;
    const std::uint64_t m = rest % 60;
    rest /= 60;
    const std::uint64_t h = rest % 24;
    const std::uint64_t d = rest / 24;
    std::string out;
    if (d > 0) out += std::to_string(d) + "d ";
    if (h > 0) out += std::to_string(h) + "h ";
    if (m > 0) out += std::to_string(m) + "m ";
    if (s > 0) out += std::to_string(s) + "s ";
    if (ms > 0) out += std::to_string(ms) + "ms ";
    if (out.empty()) return "0ms ";
    return sign + out;
}

// Builds the text without floating point in three layouts: 12345 at scale -2 is 123.45, 5 at scale
// -3 is 0.005, and 12 at scale 2 is 1200.00, because a positive scale adds that many zeros both
// before and after the separator.
void AppendScaledInteger(std::string& out, std::int64_t value, int scale, char decimalSeparator) {
    char digits[24];
    if (scale == 0) {
        out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        return;
    }
    const bool negative = value < 0;
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    if (negative) magnitude = 0 - magnitude;
    const auto digitsEnd = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    const auto count = static_cast<std::size_t>(digitsEnd - digits);
    // The scale is negated in 64 bits, so the most negative int can not overflow.
    const std::size_t zeros = static_cast<std::size_t>(scale < 0 ? -static_cast<std::int64_t>(scale) : scale);
    // The text is built in place and appended once; the room is on the stack for every scale a
    // descriptor can hold.
    char local[320];
    std::vector<char> large;
    // Room for the sign, a leading 0, the separator, the digits and up to twice |scale| zeros; a
    // larger need moves the text to the heap.
    const std::size_t room = 4 + count + 2 * zeros;
    char* text = local;
    if (room > sizeof local) {
        large.resize(room);
        text = large.data();
    }
    char* at = text;
    // A value that rounds to all zeros keeps no sign, as a floating-point print would not either.
    if (negative && magnitude != 0) *at++ = '-';
    if (scale > 0) {
        at = std::copy(digits, digitsEnd, at);
        at = std::fill_n(at, zeros, '0');
        *at++ = decimalSeparator;
        at = std::fill_n(at, zeros, '0');
    } else if (count <= zeros) {
        *at++ = '0';
        *at++ = decimalSeparator;
        // Fewer digits than decimals: a 0 goes before the separator and zeros fill the gap, e.g. 5
        // at scale -3 gives "0.", then "00", then "5".
        at = std::fill_n(at, zeros - count, '0');
        at = std::copy(digits, digitsEnd, at);
    } else {
        at = std::copy(digits, digitsEnd - zeros, at);
        *at++ = decimalSeparator;
        at = std::copy(digitsEnd - zeros, digitsEnd, at);
    }
    out.append(text, at);
}

std::string FormatScaledInteger(std::int64_t value, int scale, char decimalSeparator) {
    std::string out;
    AppendScaledInteger(out, value, scale, decimalSeparator);
    return out;
}

namespace {

bool IsUnsafeChar(unsigned char c) {
    return c <= 31 || c == ':' || c == '"' || c == '\\' || c == '/' || c == '|' || c == '<' || c == '>';
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// True for the six names alone or followed by '.', and for lpt or com followed by one digit, alone
// or followed by '.'. So "con.txt" and "com1" match, while "lpt12" and "console" do not. The
// comparison is byte for byte, so only the lower-case spellings listed match.
bool IsReservedDeviceName(std::string_view s) {
    static constexpr std::array<std::string_view, 6> kNames = {"aux", "con", "prn", "nul", "lpt", "com"};
    for (auto name : kNames) {
        if (s == name) return true;
        if (s.size() > 3 && StartsWith(s, name) && s[3] == '.') return true;
    }
    if (StartsWith(s, "lpt") || StartsWith(s, "com")) {
        const bool digit4 = s.size() >= 4 && std::isdigit(static_cast<unsigned char>(s[3]));
        if (s.size() == 4 && digit4) return true;
        if (s.size() >= 5 && digit4 && s[4] == '.') return true;
    }
    return false;
}

}  // namespace

// Works in order: unsafe bytes become '_', surrounding spaces go, the '#' of each "#0" becomes
// '_', an empty or all-dot result gains ".!", and a device name gains a leading '_'. E.g. "  a:b
// " gives "a_b", ".." gives "..!" and "" gives ".!".
std::string SafeFileName(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (IsUnsafeChar(static_cast<unsigned char>(c))) c = '_';
    }
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) {
        s.clear();
    } else {
        s = s.substr(first, s.find_last_not_of(' ') - first + 1);
    }
    for (std::size_t pos = 0; (pos = s.find("#0", pos)) != std::string::npos; pos += 2) s[pos] = '_';
    if (s.find_first_not_of('.') == std::string::npos) s += ".!";
    if (IsReservedDeviceName(s)) s = "_" + s;
    return s;
}

// E.g. stem "abcé" (é is two bytes), suffix ".blob" and maxBytes 9: a room of 4 would split é, so
// the stem is cut to "abc" and the result is "abc.blob".
std::string FitFileName(std::string_view stem, std::string_view suffix, std::size_t maxBytes) {
    // A suffix of maxBytes or more leaves no stem, and the result is the suffix alone.
    const std::size_t room = suffix.size() < maxBytes ? maxBytes - suffix.size() : 0;
    std::size_t keep = std::min(stem.size(), room);
    // Back to the first byte of a character: continuation bytes are 10xxxxxx.
    if (keep < stem.size()) {
        while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    }
    std::string out(stem.substr(0, keep));
    out.append(suffix);
    return out;
}

// Each full group of 3 bytes gives 4 digits. A tail of 1 or 2 bytes gives 2 or 3 digits, padded
// with '=' to 4: "M" is "TQ==" and "Ma" is "TWE=".
std::string Base64Encode(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                                static_cast<unsigned char>(bytes[i + 2]);
        for (const int shift : {18, 12, 6, 0}) out += kDigits[(v >> shift) & 0x3F];
    }
    if (i < bytes.size()) {
        std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kDigits[(v >> 18) & 0x3F];
        out += kDigits[(v >> 12) & 0x3F];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

std::string TrimControl(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return std::string(text.substr(begin, end - begin));
}

std::string TrimTrailingBlanks(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

namespace {
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool SameLetter(char a, char b) { return UpperAscii(a) == UpperAscii(b); }
}  // namespace

std::string ToUpperAscii(std::string text) {
    for (char& c : text) c = UpperAscii(c);
    return text;
}

// The sizes are compared first because std::equal reads b only as far as a's length.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameLetter);
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// An empty word is found in any non-empty text, but not in empty text.
bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), SameLetter) != text.end();
}

// Only a CR directly followed by LF is dropped: a CR LF pair becomes LF, and a lone CR stays.
std::string ToUnixLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

}  // namespace korvandel
