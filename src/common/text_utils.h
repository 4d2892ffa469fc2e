#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "date_time.h"

namespace korvandel {

// Decimal digits of value, left-padded with "0" to at least width digits, a minus sign in front.
std::string PadNumber(std::int64_t value, int width);
// PadNumber's text appended to out: no string of its own, for paths that format millions of values.
void AppendPadded(std::string& out, std::int64_t value, int width);

std::string FormatDateStamp(const DateTime& t);      // YYYY.MM.DD
std::string FormatTimeStamp(const DateTime& t);      // HH.MM.SS.mmm
std::string FormatDateTimeStamp(const DateTime& t);  // YYYY-MM-DD HH.MM.SS

// "1d 2h 3m 4s 5ms " with only the non-zero parts; "0ms " for zero.
std::string FormatDuration(std::int64_t milliseconds);

// value * 10^scale in fixed notation with |scale| decimals. Exact for every int64 (no floating point).
std::string FormatScaledInteger(std::int64_t value, int scale, char decimalSeparator = '.');
void AppendScaledInteger(std::string& out, std::int64_t value, int scale, char decimalSeparator = '.');

// A text usable as one file-name component: no separators, no control characters, no device names,
// never empty and never only dots.
std::string SafeFileName(std::string_view text);

// The longest name a Linux file system takes for one component, in bytes.
constexpr std::size_t kMaxFileNameBytes = 255;
// stem + suffix cut to at most maxBytes: the stem loses its tail (never inside a UTF-8 character), the
// suffix (".blob", "_128") stays whole.
std::string FitFileName(std::string_view stem, std::string_view suffix, std::size_t maxBytes = kMaxFileNameBytes);

// Standard base64 (RFC 4648) with padding.
std::string Base64Encode(std::string_view bytes);

// Removes leading and trailing blanks and control characters (every byte up to 0x20).
std::string TrimControl(std::string_view text);

// Removes the blanks and NUL bytes that pad a CHAR value on the right.
std::string TrimTrailingBlanks(std::string text);

// ASCII letter case only: names and keywords of SQL, never user text.
std::string ToUpperAscii(std::string text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);
bool ContainsIgnoringCase(std::string_view text, std::string_view word);

// Turns the CR LF line breaks of the system's messages into plain LF for a terminal.
std::string ToUnixLineBreaks(std::string_view text);

}  // namespace korvandel
