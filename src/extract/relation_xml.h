#pragma once
// The records of one relation written as an XML file: a root element that names the relation, one "row"
// element per record read, and the closing tag only when every page was read. The file is UTF-8 with a
// declaration. Values that XML can not carry as text (control characters of a damaged or binary field,
// bytes that are no text in any set) are written base64-encoded with encoding="base64".
#include <cstdint>
#include <string>

#include "metadata/database_model.h"
#include "records/field_value.h"

namespace korvandel {

struct XmlExportResult {
    std::int64_t rows = 0;           // records read
    std::int64_t written = 0;        // rows written
    std::int64_t nulledFields = 0;   // fields that could not be decoded, written as NULL
    std::int64_t nulledRecords = 0;  // rows with such fields
    bool finished = false;           // the walk reached its end and the closing tag is written
    bool terminated = false;         // the user's terminate request ended it
    bool noFormat = false;           // the relation has no format: nothing could be read
    std::string summary;             // the line for the export summary, empty when it did not finish

    // The number of rows written, or -1 when the walk did not finish.
    std::int64_t Result() const { return terminated || noFormat ? -1 : written; }
};

// How a field's value stands in the file: as text, or base64 of its bytes; NULL as the attribute null.
struct XmlValue {
    std::string text;
    bool base64 = false;
    bool null = false;
};
// utf8: text bytes are taken as UTF-8 ("Convert to UTF8 on Export"); otherwise they are read in their
// column's character set, and bytes of no known set in the data character set (a DataCharsets number).
XmlValue XmlValueOf(const FieldValue& value, bool isNull, bool utf8, int dataCharsetNumber);
// Text that XML 1.0 can carry: UTF-8 without control characters other than tab, CR and LF.
bool IsXmlText(std::string_view text);

// Writes the relation's records read with the options' record selection, page by page from firstPage (an
// index among the relation's data pages, from 1) to pageCount. The file replaces an existing one once
// written. Throws KorvandelError when the file can not be created.
XmlExportResult SaveRelationAsXml(TVizudizDBStructure& model, const std::string& relationName, int relationId,
                                  const std::string& fileName, int firstPage, std::int64_t pageCount);

}  // namespace korvandel
