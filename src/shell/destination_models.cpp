/*
 * Three table models put destination data into grids. ExplorerContentModel shows the browser's
 * open table and fetches further rows in batches as the view scrolls. SequencesModel shows a keyed
 * table of sequences in its current index order, and UdfModel shows a list of external functions.
 * Each model caches its row count and reads rows from the shared object it wraps only up to that
 * count, so rows that arrive in the source appear in a view after Reset, EndChange or fetchMore
 * announces them.
 */
#include "destination_models.h"

#include <QBrush>
#include <QPalette>
#include <algorithm>
#include <array>

#include "destination_texts.h"
#include "extract/data_preview.h"

namespace korvandel::shell {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Display and tool tip share one text in every model here.
bool Displayed(int role) { return role == Qt::DisplayRole || role == Qt::ToolTipRole; }
}  // namespace

// ---- content of the browser's table ----------------------------------------------------------------

ExplorerContentModel::ExplorerContentModel(fb::TfrDBExplorer& explorer, QObject* parent)
    : QAbstractTableModel(parent), explorer_(explorer) {
    EndChange();
}

void ExplorerContentModel::EndChange() {
    // The counts are cached so that the view learns of each change through a reset or an insertion
    // instead of seeing the source grow under it.
    rows_ = explorer_.ContentRows().size();
    columns_ = explorer_.ContentColumns().size();
    // A first batch that came back short was the whole table.
    exhausted_ = !explorer_.ContentOpen() || rows_ < kBatch;
    endResetModel();
}

int ExplorerContentModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_);
}

int ExplorerContentModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_);
}

QVariant ExplorerContentModel::data(const QModelIndex& index, int role) const {
    const auto& rows = explorer_.ContentRows();
    // The lower of the cached count and the source's size bounds the row, so a row the model has
    // announced but the source no longer holds gives nothing.
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= std::min(rows_, rows.size())) return {};
    const auto& row = rows[static_cast<std::size_t>(index.row())];
    if (static_cast<std::size_t>(index.column()) >= row.size()) return {};
    const fb::ColumnValue& value = row[static_cast<std::size_t>(index.column())];
    // NULL cells show the null text in the palette's placeholder colour.
    if (role == Qt::ForegroundRole && value.null) return QBrush(QPalette().color(QPalette::PlaceholderText));
    if (!Displayed(role)) return {};
    return value.null ? QString(text::kNullCell) : Q(InDataCharset(value.text, dataCharset_));
}

void ExplorerContentModel::SetDataCharset(int number) {
    if (number == dataCharset_) return;
    dataCharset_ = number;
    // One dataChanged over the whole grid makes the view redraw every cell in the new charset; an
    // empty grid has no valid corner index, so it is skipped.
    if (rows_ > 0 && columns_ > 0) emit dataChanged(index(0, 0), index(static_cast<int>(rows_) - 1, static_cast<int>(columns_) - 1));
}

QVariant ExplorerContentModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Rows are numbered from 1 in the vertical header.
    if (orientation == Qt::Vertical) return section + 1;
    const auto& columns = explorer_.ContentColumns();
    if (section < 0 || static_cast<std::size_t>(section) >= std::min(columns_, columns.size())) return {};
    return Q(columns[static_cast<std::size_t>(section)]);
}

bool ExplorerContentModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !exhausted_ && explorer_.ContentOpen();
}

void ExplorerContentModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    const std::size_t got = explorer_.FetchMore(kBatch);
    // A batch shorter than the one asked for means the cursor is at its end, so canFetchMore stops
    // asking.
    if (got < kBatch) exhausted_ = true;
    const std::size_t now = explorer_.ContentRows().size();
    if (now <= rows_) return;
    // Only the new rows are inserted: with 100 rows cached and 150 now held, rows 100 to 149 are
    // announced.
    beginInsertRows({}, static_cast<int>(rows_), static_cast<int>(now - 1));
    rows_ = now;
    endInsertRows();
}

// ---- sequences -----------------------------------------------------------------------------------------

namespace {
struct SeqColumn {
    const char* title;
    const char* field;
};
// Each entry pairs a header title with the field that its index is named after.
constexpr std::array<SeqColumn, 3> kSeqColumns = {{{text::kSeqNo, "ItemNo"},
                                                   {text::kSeqName, "DstSeqName"},
                                                   {text::kSeqValue, "DstSeqValue"}}};
}  // namespace

SequencesModel::SequencesModel(KeyedTable<fb::DstSeqRow>& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), rows_(table.Count()) {}

// Re-reads the row count after the table was refilled; the reset makes the view read every row
// again.
void SequencesModel::Reset() {
    beginResetModel();
    rows_ = table_.Count();
    endResetModel();
}

bool SequencesModel::SortByColumn(int column) {
    if (column < 0 || column >= static_cast<int>(kSeqColumns.size())) return false;
    beginResetModel();
    // The column's field names an index, so column 1 asks for "idxDstSeqName". The model is reset
    // even when the table does not know the order, and the result tells the caller whether it did.
    const bool known = table_.SetOrder(std::string("idx") + kSeqColumns[static_cast<std::size_t>(column)].field);
    rows_ = table_.Count();
    endResetModel();
    return known;
}

int SequencesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(rows_); }

int SequencesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kSeqColumns.size());
}

QVariant SequencesModel::data(const QModelIndex& index, int role) const {
    const auto& sorted = table_.Sorted();
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= std::min(rows_, sorted.size())) return {};
    const fb::DstSeqRow& row = *sorted[static_cast<std::size_t>(index.row())];
    // The number columns, 0 and 2, are right-aligned; the name stays to the left.
    if (role == Qt::TextAlignmentRole && index.column() != 1) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (!Displayed(role)) return {};
    switch (index.column()) {
        case 0: return QString::number(row.itemNo);
        case 1: return Q(row.dstSeqName);
        case 2: return QString::number(row.dstSeqValue);
        default: return {};
    }
}

QVariant SequencesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    if (section < 0 || section >= static_cast<int>(kSeqColumns.size())) return {};
    return QString(kSeqColumns[static_cast<std::size_t>(section)].title);
}

// ---- external functions ----------------------------------------------------------------------------------

namespace {
// The titles follow the order of UdfView::kColumns, and the assert ties their counts together.
constexpr std::array<const char*, 4> kUdfTitles = {text::kUdfModule, text::kUdfFunction, text::kUdfEntryPoint,
                                                   text::kUdfDescription};
static_assert(kUdfTitles.size() == fb::UdfView::kColumns.size());
}  // namespace

UdfModel::UdfModel(fb::UdfView& view, QObject* parent) : QAbstractTableModel(parent), view_(view), rows_(view.rows.size()) {}

void UdfModel::Reset() {
    beginResetModel();
    rows_ = view_.rows.size();
    endResetModel();
}

const char* UdfModel::Field(int column) {
    // Returns the view's field name for a column, or nullptr outside 0 to 3.
    if (column < 0 || column >= static_cast<int>(fb::UdfView::kColumns.size())) return nullptr;
    return fb::UdfView::kColumns[static_cast<std::size_t>(column)];
}

int UdfModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(rows_); }

int UdfModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kUdfTitles.size());
}

QVariant UdfModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= std::min(rows_, view_.rows.size())) return {};
    if (!Displayed(role)) return {};
    const fb::UdfRow& row = view_.rows[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
        case 0: return Q(row.moduleName);
        case 1: return Q(row.functionName);
        case 2: return Q(row.entryPoint);
        case 3: return Q(row.description);
        default: return {};
    }
}

QVariant UdfModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    if (section < 0 || section >= static_cast<int>(kUdfTitles.size())) return {};
    return QString(kUdfTitles[static_cast<std::size_t>(section)]);
}

}  // namespace korvandel::shell
