#include "charsets.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "records/field_value.h"

namespace korvandel {

namespace {
struct Charset {
    int id;
    const char* name;   // as the engines spell it
    const char* iconv;  // as the C library does, for the multi-byte sets; null for sets it has no use converting
};
constexpr Charset kCharsets[] = {
    {0, "NONE", nullptr},          {1, "OCTETS", nullptr},        {2, "ASCII", "ASCII"},
    {3, "UNICODE_FSS", "UTF-8"},   {4, "UTF8", "UTF-8"},          {5, "SJIS_0208", "SHIFT_JIS"},
    {6, "EUCJ_0208", "EUC-JP"},    {9, "DOS737", "CP737"},        {10, "DOS437", "CP437"},
    {11, "DOS850", "CP850"},       {12, "DOS865", "CP865"},       {13, "DOS860", "CP860"},
    {14, "DOS863", "CP863"},       {15, "DOS775", "CP775"},       {16, "DOS858", "CP858"},
    {17, "DOS862", "CP862"},       {18, "DOS864", "CP864"},       {19, "NEXT", "NEXTSTEP"},
    {21, "ISO8859_1", "ISO-8859-1"}, {22, "ISO8859_2", "ISO-8859-2"}, {23, "ISO8859_3", "ISO-8859-3"},
    {34, "ISO8859_4", "ISO-8859-4"}, {35, "ISO8859_5", "ISO-8859-5"}, {36, "ISO8859_6", "ISO-8859-6"},
    {37, "ISO8859_7", "ISO-8859-7"}, {38, "ISO8859_8", "ISO-8859-8"}, {39, "ISO8859_9", "ISO-8859-9"},
    {40, "ISO8859_13", "ISO-8859-13"}, {44, "KSC_5601", "EUC-KR"}, {45, "DOS852", "CP852"},
    {46, "DOS857", "CP857"},       {47, "DOS861", "CP861"},       {48, "DOS866", "CP866"},
    {49, "DOS869", "CP869"},       {50, "CYRL", "CP1251"},        {51, "WIN1250", "CP1250"},
    {52, "WIN1251", "CP1251"},     {53, "WIN1252", "CP1252"},     {54, "WIN1253", "CP1253"},
    {55, "WIN1254", "CP1254"},     {56, "BIG_5", "BIG5"},         {57, "GB_2312", "GB2312"},
    {58, "WIN1255", "CP1255"},     {59, "WIN1256", "CP1256"},     {60, "WIN1257", "CP1257"},
    {63, "KOI8R", "KOI8-R"},       {64, "KOI8U", "KOI8-U"},       {65, "WIN1258", "CP1258"},
    {66, "TIS620", "TIS-620"},     {67, "GBK", "GBK"},            {68, "CP943C", "CP932"},
    {69, "GB18030", "GB18030"},
};

// The engine's own byte-to-code-point tables of its single-byte sets; the C library's tables of the same
// names differ in places (and lack some sets), and text must read as the engine reads it.
struct SingleByteTable {
    int id;
    std::uint16_t points[256];
};
constexpr std::uint16_t kUnmapped = 0xFFFF;
constexpr SingleByteTable kSingleByte[] = {
#include "records/charset_tables.inc"
};

// Looked up for every text value: by id, from a table made once.
const SingleByteTable* FindSingleByte(int id) {
    static const auto kById = [] {
        std::array<const SingleByteTable*, 256> byId{};
        for (const auto& t : kSingleByte) byId[static_cast<std::size_t>(t.id)] = &t;
        return byId;
    }();
    return id >= 0 && id < 256 ? kById[static_cast<std::size_t>(id)] : nullptr;
}

// Appends the UTF-8 of the bytes; false, with out as it was, when a byte has no place in the set.
bool AppendFromSingleByte(std::string& out, std::string_view bytes, const SingleByteTable& table) {
    const std::size_t start = out.size();
    for (const char c : bytes) {
        const std::uint32_t point = table.points[static_cast<unsigned char>(c)];
        if (point == kUnmapped) {
            out.resize(start);
            return false;
        }
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x800) {
            out += static_cast<char>(0xC0 | (point >> 6));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (point >> 12));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return true;
}

const Charset* Find(int id) {
    static const auto kById = [] {
        std::array<const Charset*, 256> byId{};
        for (const auto& c : kCharsets) byId[static_cast<std::size_t>(c.id)] = &c;
        return byId;
    }();
    return id >= 0 && id < 256 ? kById[static_cast<std::size_t>(id)] : nullptr;
}
}  // namespace

const char* CharsetName(int charsetId) {
    const Charset* c = Find(charsetId);
    return c ? c->name : "";
}

bool AppendTextAsUtf8(std::string& out, std::string_view bytes, int charsetId) {
    if (charsetId == kCharsetOctets) return false;
    if (const SingleByteTable* table = FindSingleByte(charsetId)) return AppendFromSingleByte(out, bytes, *table);
    const Charset* c = Find(charsetId);
    // NONE, the two UTF-8 sets, and a set this program does not know: the bytes stand as they are when they
    // are UTF-8, as the engine hands NONE to a UTF-8 client.
    if (!c || !c->iconv || charsetId == kCharsetUnicodeFss || charsetId == kCharsetUtf8) {
        if (!IsValidUtf8(bytes)) return false;
        out += bytes;
        return true;
    }
    const auto converted = ConvertToUtf8(bytes, c->iconv);
    if (converted) out += *converted;
    return converted.has_value();
}

std::optional<std::string> TextToUtf8(std::string_view bytes, int charsetId) {
    std::string out;
    if (!AppendTextAsUtf8(out, bytes, charsetId)) return std::nullopt;
    return out;
}

void AppendUtf8OrHex(std::string& out, std::string_view bytes, int charsetId) {
    if (!AppendTextAsUtf8(out, bytes, charsetId)) {
        AppendHexText(out, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
}

std::string Utf8OrHex(std::string_view bytes, int charsetId) {
    std::string out;
    AppendUtf8OrHex(out, bytes, charsetId);
    return out;
}

std::optional<std::string> ConvertToUtf8(std::string_view bytes, const char* encoding) {
    iconv_t cd = iconv_open("UTF-8", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace korvandel
