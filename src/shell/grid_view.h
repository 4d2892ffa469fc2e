#pragma once

#include <QAbstractItemView>

class QAbstractItemModel;
class QTableView;
class QWidget;

namespace korvandel::shell {

// A grid the user reads but never edits, over model, its rows one text line high.
QTableView* NewReadOnlyGrid(QWidget* parent, const char* name, QAbstractItemModel* model,
                            QAbstractItemView::SelectionBehavior behavior);
// Rows one text line of the grid's font high; again after the font changes.
void FitRowHeight(QTableView* grid);

}  // namespace korvandel::shell
