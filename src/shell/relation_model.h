#pragma once
// The relation list of the open database as a table model: one row per relation in the list's active
// order, drawn as the list says (red background where the formats or field counts disagree, grey or
// maroon text, bold and struck out for excluded or renamed relations).
#include <QAbstractTableModel>

#include "metadata/relation_list.h"

namespace korvandel::shell {

class RelationModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kId, kName, kFields, kPages, kType, kFormats, kDetectedFields, kDetectedName, kColumnCount };

    explicit RelationModel(QObject* parent = nullptr);

    // The list shown, or none; call Refresh after the list was filled again.
    void SetList(RelationList* list);
    void Refresh();
    // Clicking a column title: the list takes the column's order.
    void SortByColumn(int column);

    const RelationListRow* RowAt(int row) const;
    // The model row of a relation id, or -1.
    int RowOf(int relationId) const;
    // Whether a column is only of use with external metadata (the detected name and field count).
    static bool DetectedColumn(int column) { return column == kDetectedFields || column == kDetectedName; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    RelationList* list_ = nullptr;
};

}  // namespace korvandel::shell
