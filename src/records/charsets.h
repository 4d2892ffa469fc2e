#pragma once
// The engines' character set ids, and text of a column turned into UTF-8 by its character set.
#include <optional>
#include <string>
#include <string_view>

namespace korvandel {

constexpr int kCharsetNone = 0;
constexpr int kCharsetOctets = 1;

// The engines' name of a character set id ("WIN1251"), empty for an id they do not define.
const char* CharsetName(int charsetId);
// The bytes as UTF-8: unchanged when they already are valid UTF-8, converted from the column's
// character set when it names one the C library knows; nothing for NONE, OCTETS or bytes the set
// can not hold.
std::optional<std::string> TextToUtf8(std::string_view bytes, int charsetId);
// The bytes read in the C library's encoding named (e.g. "CP1251"); nothing when it can not.
std::optional<std::string> ConvertToUtf8(std::string_view bytes, const char* encoding);

}  // namespace korvandel
