/*
 * Adapts a RelationList to a Qt table: rows come from the list's sorted view, and columns from the
 * Column enum. data picks text, alignment, colours and font per role, the last three from LookOf
 * of the row. SetList, Refresh and SortByColumn each wrap their change in a model reset so that
 * attached views re-read everything. The model holds only a pointer to the list and never copies
 * its rows.
 */
#include "shell/relation_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include "shell/database_texts.h"

namespace korvandel::shell {

namespace {
// Indexed by Column, like kOrders below; both arrays must keep the enum's order.
const char* const kTitles[RelationModel::kColumnCount] = {
    text::kColumnId,      text::kColumnName,    text::kColumnFields,         text::kColumnPages,
    text::kColumnType,    text::kColumnFormats, text::kColumnDetectedFields, text::kColumnDetectedName};
// The list's order for each column title.
const char* const kOrders[RelationModel::kColumnCount] = {
    "idxRelationID", "idxName",    "idxFieldsCount",    "idxPageCount",
    "idxRelType",    "idxFormats", "idxDetectedFCount", "idxDetectedName"};

const QColor kMaroon(128, 0, 0);
const QColor kGrey(128, 128, 128);
const QColor kRed(255, 0, 0);
}  // namespace

RelationModel::RelationModel(QObject* parent) : QAbstractTableModel(parent) {}

void RelationModel::SetList(RelationList* list) {
    // The reset brackets the pointer swap so views drop the old list's rows before they can ask
    // the new one.
    beginResetModel();
    list_ = list;
    endResetModel();
}

// An empty reset: the list was filled again behind the model, so every view re-queries counts and
// cells.
void RelationModel::Refresh() {
    beginResetModel();
    endResetModel();
}

void RelationModel::SortByColumn(int column) {
    // Out-of-range columns are ignored; e.g. column 2 sets the order "idxFieldsCount".
    if (!list_ || column < 0 || column >= kColumnCount) return;
    beginResetModel();
    list_->SetOrder(kOrders[column]);
    endResetModel();
}

const RelationListRow* RelationModel::RowAt(int row) const {
    if (!list_ || row < 0 || row >= static_cast<int>(list_->Count())) return nullptr;
    // Row numbers index the list's sorted view, so they change whenever SortByColumn changes the
    // order.
    return list_->Sorted()[static_cast<std::size_t>(row)];
}

// A linear search of the sorted view; the first row with the id wins.
int RelationModel::RowOf(int relationId) const {
    if (!list_) return -1;
    const auto& rows = list_->Sorted();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i]->relationId == relationId) return static_cast<int>(i);
    }
    return -1;
}

int RelationModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the root has rows, and none without a list.
    return parent.isValid() || !list_ ? 0 : static_cast<int>(list_->Count());
}

int RelationModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant RelationModel::data(const QModelIndex& index, int role) const {
    const RelationListRow* row = RowAt(index.row());
    if (!row) return {};
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case kId: return row->relationId;
                case kName: return QString::fromStdString(row->name);
                case kFields: return row->fieldsCount;
                // Widened to qlonglong for QVariant.
                case kPages: return static_cast<qlonglong>(row->pageCount);
                case kType: return QString::fromUtf8(RelationTypeText(row->relType));
                case kFormats: return QString::fromStdString(row->formats);
                case kDetectedFields: return row->detectedFCount;
                case kDetectedName: return QString::fromStdString(row->detectedName);
                default: return {};
            }
        case Qt::TextAlignmentRole: {
            const int c = index.column();
            // Id, field counts and page count are right-aligned, the texts left.
            const bool number = c == kId || c == kFields || c == kPages || c == kDetectedFields;
            return QVariant::fromValue(Qt::Alignment(number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter));
        }
        case Qt::BackgroundRole:
            if (LookOf(*row).redBackground) return QBrush(kRed);
            return {};
        case Qt::ForegroundRole:
            switch (LookOf(*row).text) {
                case RowText::Grey: return QBrush(kGrey);
                case RowText::Maroon: return QBrush(kMaroon);
                case RowText::Normal: return {};
            }
            return {};
        case Qt::FontRole: {
            const RowLook look = LookOf(*row);
            // No font is returned for plain rows, leaving the view's own.
            if (!look.bold && !look.struckOut) return {};
            QFont font;
            font.setBold(look.bold);
            font.setStrikeOut(look.struckOut);
            return font;
        }
        default: return {};
    }
}

QVariant RelationModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(kTitles[section]);
    return {};
}

}  // namespace korvandel::shell
