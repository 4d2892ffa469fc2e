#pragma once
// The previewed data page as an HTML document for the browser: a heading with the page position and the
// relation, and a table of the preview's columns and rows. Every text from the file is escaped, and the
// document is UTF-8 as it declares.
#include <string>
#include <string_view>

#include "extract/data_preview.h"

namespace korvandel {

// The double quote, ampersand, apostrophe, less-than and greater-than signs as "&#" + code + ";";
// control characters and bytes that are no UTF-8 as U+FFFD.
std::string HtmlEscape(std::string_view text);

// The document, lines ending with CR LF. dataCharsetNumber: how captions that are not UTF-8 are read.
std::string PreviewPageHtml(const PreviewPage& page, int relationId, int dataCharsetNumber);

}  // namespace korvandel
