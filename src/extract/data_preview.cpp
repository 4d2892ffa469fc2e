/*
 * Builds the data preview: Show turns a relation list row and a typed page position into a
 * PreviewPage of column names and per-record cell texts from one data page. One TTableExtractor is
 * kept across calls and rebuilt only when relation, filter, image or external generation differ.
 * Text cells that are not valid UTF-8 are re-read in the set chosen by SetDataCharset, looked up
 * in the DataCharsets table. Damaged fields on the page are summed and, when there are any,
 * logged.
 */
#include "data_preview.h"

#include <charconv>

#include "extract/messages.h"
#include "records/charsets.h"
#include "storage/lowest_db_structure.h"

namespace korvandel {

const std::vector<DataCharset>& DataCharsets() {
    // The engine's ids (WIN1252 53, DOS437 10, ...) where it has the same single-byte set; the multi-byte
    // ones and the Mac and Thai code pages, which the engine's sets differ from, go by the code page.
    static const std::vector<DataCharset> kSets = {
        {"ANSI_CHARSET", 0, "CP1252", 53},    {"DEFAULT_CHARSET", 1, nullptr},     {"SYMBOL_CHARSET", 2, nullptr},
        {"MAC_CHARSET", 77, "MACINTOSH"},     {"SHIFTJIS_CHARSET", 128, "CP932"}, {"HANGEUL_CHARSET", 129, "CP949"},
        {"JOHAB_CHARSET", 130, "JOHAB"},      {"GB2312_CHARSET", 134, "CP936"},   {"CHINESEBIG5_CHARSET", 136, "CP950"},
        {"GREEK_CHARSET", 161, "CP1253", 54}, {"TURKISH_CHARSET", 162, "CP1254", 55},
        {"VIETNAMESE_CHARSET", 163, "CP1258", 65}, {"HEBREW_CHARSET", 177, "CP1255", 58},
        {"ARABIC_CHARSET", 178, "CP1256", 59}, {"BALTIC_CHARSET", 186, "CP1257", 60},
        {"RUSSIAN_CHARSET", 204, "CP1251", 52}, {"THAI_CHARSET", 222, "CP874"},
        {"EASTEUROPE_CHARSET", 238, "CP1250", 51}, {"OEM_CHARSET", 255, "CP437", 10},
    };
    return kSets;
}

std::string InDataCharset(const std::string& text, int charsetNumber) {
    // Valid UTF-8 is returned as is, so text that is already converted is not converted a second
    // time.
    if (IsValidUtf8(text)) return text;
    // The engine table is tried first, then the code page. If both fail, or no entry has the
    // number, the bytes come back unchanged. DEFAULT_CHARSET and SYMBOL_CHARSET have neither, so
    // they leave text as stored.
    for (const auto& set : DataCharsets()) {
        if (set.number != charsetNumber) continue;
        if (set.engineCharset >= 0) {
            if (auto utf8 = TextToUtf8(text, set.engineCharset)) return *utf8;
        }
        if (!set.codePage) continue;
        if (auto utf8 = ConvertToUtf8(text, set.codePage)) return *utf8;
    }
    return text;
}

// from_chars must consume the whole string: "12" gives 12, while "12a", " 12" or "" give 1. With
// count 5, "9" clamps to 5 and "0" or "-3" to 1.
int ClampPagePosition(const std::string& typed, std::int64_t count) {
    long long n = 1;
    const auto* end = typed.data() + typed.size();
    const auto [ptr, ec] = std::from_chars(typed.data(), end, n);
    if (ec != std::errc() || ptr != end) n = 1;
    const long long last = count < 1 ? 1 : count;
    return static_cast<int>(n < 1 ? 1 : n > last ? last : n);
}

bool IsNullCell(const std::string& text) { return text == "NULL"; }

DataPreview::DataPreview(TVizudizDBStructure& model, DisplayStyle style, std::string blobFolder)
    : model_(model), style_(std::move(style)), blobFolder_(std::move(blobFolder)) {}

DataPreview::~DataPreview() = default;

TTableExtractor& DataPreview::ExtractorFor(int relationId, int filter) {
    // Any mismatch in image, relation, filter or external generation replaces the extractor. The
    // old one is destroyed before the new one is built, so the two never exist together.
    if (!extractor_ || !extractor_->IsFor(&model_.Image(), relationId, filter, model_.ExternalGeneration())) {
        extractor_.reset();
        extractor_ = std::make_unique<TTableExtractor>(model_, relationId, filter, style_, blobFolder_);
    }
    return *extractor_;
}

std::vector<std::string> DataPreview::Columns(const RelationListRow& row) {
    model_.Image().Ctx().ui.SetStatusText(msg::kStatusCreateGrid);
    std::vector<std::string> columns = {"Rec #"};
    int invented = 0;
    // invented is shared by reference across the FieldName calls of this loop. Fields are numbered
    // from 1.
    for (int i = 1; i <= row.fieldsCount; ++i) columns.push_back(model_.FieldName(row.relationId, i, true, invented));
    return columns;
}

PreviewPage DataPreview::Show(const RelationListRow& row, const std::string& pagePosition, int filter) {
    PreviewPage out;
    // The position is clamped before the availability check, so an unavailable page still reports
    // an index of at least 1.
    out.pageIndex = ClampPagePosition(pagePosition, row.pageCount);
    const int firstUser = model_.FirstUserRelationId();
    // Only relations of type 0, with at least one page and an id at or above the first user
    // relation, get a grid.
    if (row.pageCount < 1 || row.relType != 0 || row.relationId < firstUser) {
        out.info = msg::kDataUnavailable;
        return out;
    }
    UiServices& ui = model_.Image().Ctx().ui;
    out.available = true;
    out.columns = Columns(row);
    ui.SetStatusText(msg::kStatusPreview);
    // A relation with no fields gets only the "Rec #" column and no rows.
    if (row.fieldsCount > 0) {
        TTableExtractor& extractor = ExtractorFor(row.relationId, filter);
        const bool found = extractor.GotoPage(out.pageIndex, out.page, out.sequence);
        out.info = msg::PreviewInfo(row.relationId, out.page, out.sequence);
        if (!found) {
            out.info += msg::kNoDataEntry;
            out.infoRed = true;
        }
        // The body runs only when GotoPage found a record; after that, Next advances until it
        // returns false.
        for (bool more = found; more; more = extractor.Next()) {
            TDataRecord& record = *extractor.CurrentRecord();
            // The first cell is the 1-based row number within this page.
            std::vector<std::string> cells = {std::to_string(out.rows.size() + 1)};
            // Deleted fields get no cell. The size bound stops once the counter and fieldsCount
            // field cells are in, so a record with more fields cannot widen the grid.
            for (std::size_t i = 1; i <= record.FieldCount() && static_cast<int>(cells.size()) <= row.fieldsCount; ++i) {
                if (record.IsFieldDeleted(i)) continue;
                const TAbstractDataField& field = record.Field(i - 1);
                // Without a blob folder, a non-null blob shows its value through MachineText
                // instead of FieldText.
                const bool blobWithoutFolder = blobFolder_.empty() && field.Descriptor().DataType() == kDtypeBlob && !field.IsNull();
                std::string text = blobWithoutFolder ? MachineText(field.Value()) : record.FieldText(i, true);
                if (std::holds_alternative<TextValue>(field.Value())) text = InDataCharset(text, dataCharset_);
                // Trailing spaces are trimmed. For an all-space text, npos + 1 wraps to 0 and the
                // text is emptied.
                text.erase(text.find_last_not_of(' ') + 1);
                cells.push_back(std::move(text));
            }
            out.rows.push_back(std::move(cells));
            out.damagedFields += record.FailedFieldCount();
            // A record counts as one damaged row however many of its fields failed.
            out.damagedRows += record.FailedFieldCount() > 0 ? 1 : 0;
        }
        if (out.damagedFields > 0) {
            model_.Image().Log().Error(msg::PageDamagedFields(row.relationId, out.page, out.damagedFields, out.damagedRows));
        }
    }
    ui.SetStatusText("");
    return out;
}

}  // namespace korvandel
