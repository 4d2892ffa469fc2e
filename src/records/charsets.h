#pragma once
// The engines' character set ids, and text of a column turned into UTF-8 by its character set.
#include <optional>
#include <string>
#include <string_view>

namespace korvandel {

constexpr int kCharsetNone = 0;
constexpr int kCharsetOctets = 1;
constexpr int kCharsetUnicodeFss = 3;
constexpr int kCharsetUtf8 = 4;

// The engines' name of a character set id ("WIN1251"), empty for an id they do not define.
const char* CharsetName(int charsetId);
// The bytes as UTF-8, read in the column's character set alone: a single-byte set by the engine's own
// table, a multi-byte one through the C library. NONE, UTF8, UNICODE_FSS and sets this program does not
// know stand as they are when the bytes are UTF-8. Nothing for OCTETS or bytes the set can not hold.
std::optional<std::string> TextToUtf8(std::string_view bytes, int charsetId);
// TextToUtf8 appended to out; false, with out as it was, when there is no text to give.
bool AppendTextAsUtf8(std::string& out, std::string_view bytes, int charsetId);
// TextToUtf8, or "0x" and lowercase hex of the bytes when there is no text to give: what files and the
// command line write for a text column.
std::string Utf8OrHex(std::string_view bytes, int charsetId);
void AppendUtf8OrHex(std::string& out, std::string_view bytes, int charsetId);
// The bytes read in the C library's encoding named (e.g. "CP1251"); nothing when it can not.
std::optional<std::string> ConvertToUtf8(std::string_view bytes, const char* encoding);

}  // namespace korvandel
