#pragma once
// The data preview: the decoded records of one data page of a relation, as rows of texts under columns
// named by field, with paging through the relation's data pages. The window draws it; the command line
// prints it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "extract/records_extractor.h"
#include "metadata/relation_list.h"

namespace korvandel {

struct PreviewPage {
    bool available = false;      // false: the relation shows kDataUnavailable instead of a grid
    std::vector<std::string> columns;  // "Rec #", then one per field
    std::vector<std::vector<std::string>> rows;
    std::string info;
    bool infoRed = false;        // no usable record on the page
    int pageIndex = 0;           // 1-based, clamped
    std::int64_t page = -1;
    std::int64_t sequence = -1;
    std::int64_t damagedFields = 0;
    std::int64_t damagedRows = 0;
};

// The character sets the preview and the destination browser offer for text stored without a known
// encoding: the desktop's font character set numbers, each with the engine's character set whose table its
// 8-bit text is read by (as the dump reads columns of that set), or else the code page it is read in
// (neither: shown as stored).
struct DataCharset {
    const char* name;
    int number;
    const char* codePage;
    int engineCharset = -1;
};
const std::vector<DataCharset>& DataCharsets();
// Text of a cell in the chosen data character set: valid UTF-8 stays; other bytes are read in the set's
// code page when it has one.
std::string InDataCharset(const std::string& text, int charsetNumber);

// The page position as typed: a number clamped to 1..count (1 when count is below 1), 1 for anything else.
int ClampPagePosition(const std::string& typed, std::int64_t count);

// A cell that reads exactly "NULL" is drawn light grey; the hint of the first column names the row.
bool IsNullCell(const std::string& text);

class DataPreview {
public:
    // blobFolder: where a blob cell saves its content (the window's blob temp folder); with none the cell
    // shows the content itself, as text or 0x hex.
    DataPreview(TVizudizDBStructure& model, DisplayStyle style, std::string blobFolder = {});
    // The data character set (a DataCharsets number) cells of text are shown in.
    void SetDataCharset(int number) { dataCharset_ = number; }
    ~DataPreview();

    // Columns for the relation: "Rec #" and one per field, named by the model or "UNKFLD_" + n.
    std::vector<std::string> Columns(const RelationListRow& row);
    // The page at the typed position of the relation, read with the filter.
    PreviewPage Show(const RelationListRow& row, const std::string& pagePosition, int filter);
    // The model keeps one extractor for the preview, replaced when relation, filter, image or
    // external metadata change.
    TTableExtractor& ExtractorFor(int relationId, int filter);
    void Clear() { extractor_.reset(); }

private:
    TVizudizDBStructure& model_;
    DisplayStyle style_;
    std::string blobFolder_;
    int dataCharset_ = 0;
    std::unique_ptr<TTableExtractor> extractor_;
};

}  // namespace korvandel
