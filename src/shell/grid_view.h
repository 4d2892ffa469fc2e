#pragma once

#include <QAbstractItemView>

class QAbstractItemModel;
class QTableView;
class QWidget;

namespace korvandel::shell {

// A grid the user reads but never edits, over model, its rows one text line high. Its columns always take
// the grid's whole width: unless a column was chosen to stretch (StretchColumn, or its header section set
// to stretch), the last column shown stretches over what the others leave.
QTableView* NewReadOnlyGrid(QWidget* parent, const char* name, QAbstractItemModel* model,
                            QAbstractItemView::SelectionBehavior behavior);
// Rows one text line of the grid's font high; again after the font changes.
void FitRowHeight(QTableView* grid);
// column (a text column such as a name, which reads better wide than a number pushed far from its row)
// takes what the others leave; the others are as wide as their contents.
void StretchColumn(QTableView* grid, int column);

}  // namespace korvandel::shell
