/*
 * Builds a standalone HTML page for a previewed data page: a fixed style block, a title from the
 * messages used both as the page title and as the heading, a header row of column captions, and
 * one table row per preview row. Captions are first converted from the data charset; captions and
 * cells both pass through HtmlEscape. HtmlEscape copies ASCII and valid UTF-8 characters, writes
 * five markup characters as numeric references, and replaces control bytes and invalid bytes one
 * byte at a time.
 */
#include "preview_html.h"

#include "extract/messages.h"
#include "records/field_value.h"

namespace korvandel {

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kReplacement = "\xEF\xBF\xBD";

constexpr const char* kHead[] = {
    " <style>",
    " body {background-color: white;}",
    " h1   {color: black;}",
    " table {",
    "     font-family: Arial, sans-serif;",
    "     border-spacing: 2;",
    "     color: #333;",
    "     background-color: transparent;",
    "     padding: 8px;",
    "     vertical-align: top;",
    "     border: 1px solid #ddd;",
    "     width: 90vw;",
    " }",
    " tbody tr:nth-child(even) {background: #ffffff}",
    " tbody tr:nth-child(odd) {background: #f9f9f9}",
    " tr {",
    "     vertical-align: top;",
    "     border: 1px solid #ddd;",
    " }",
    " td {",
    "     padding: 8px;",
    "     text-align:left;",
    " }",
    " th {",
    "     padding: 8px;",
    "     cursor:pointer;",
    "     text-align:left;",
    " }",
    " tbody tr:hover {",
    "     background-color: #ecf3f8 !important;",
    " }",
    " </style>",
};

// The length of the UTF-8 character at the start of text, 0 when it is none.
std::size_t Utf8Length(std::string_view text) {
    // The shortest valid prefix wins: for a two-byte character the one-byte prefix fails and 2 is
    // returned; a character cut off by the end of text gives 0.
    for (std::size_t n = 1; n <= 4 && n <= text.size(); ++n) {
        if (IsValidUtf8(text.substr(0, n))) return n;
    }
    return 0;
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '&' || c == '\'' || c == '<' || c == '>') {
            // The code is the decimal byte value, e.g. '<' (60) becomes "&#60;".
            out += "&#" + std::to_string(c) + ";";
            ++i;
        } else if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') {
            out += kReplacement;
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (const std::size_t n = Utf8Length(text.substr(i)); n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            // Only one byte is consumed, so scanning resumes at the next byte and a following
            // valid character survives.
            out += kReplacement;
            ++i;
        }
    }
    return out;
}

std::string PreviewPageHtml(const PreviewPage& page, int relationId, int dataCharsetNumber) {
    const std::string title = msg::HtmlTitle(page.pageIndex, relationId);
    std::string html = "<!DOCTYPE html><html lang=\"en-us\"><head><meta charset=\"utf-8\"><title>" + title + "</title>" + kLineEnd;
    for (const char* line : kHead) html += std::string(line) + kLineEnd;
    html += " </head><body><h1>" + title + "</h1><hr>" + kLineEnd;
    html += std::string("<table><tr>") + kLineEnd;
    for (std::size_t k = 0; k < page.columns.size(); ++k) {
        const std::string caption = HtmlEscape(InDataCharset(page.columns[k], dataCharsetNumber));
        // The first caption stays bare; later ones are numbered by position, e.g. "2: NAME".
        html += "<th nowrap>" + (k == 0 ? caption : std::to_string(k) + ": " + caption) + "</th>" + kLineEnd;
    }
    html += std::string("</tr>") + kLineEnd;
    for (const auto& row : page.rows) {
        html += std::string("<tr>") + kLineEnd;
        for (const std::string& cell : row) html += "<td>" + HtmlEscape(cell) + "</td>" + kLineEnd;
        html += std::string("</tr>") + kLineEnd;
    }
    html += std::string("</table>") + kLineEnd + "<hr></body></html>" + kLineEnd;
    return html;
}

}  // namespace korvandel
