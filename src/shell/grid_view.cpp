#include "shell/grid_view.h"

#include <QHeaderView>
#include <QTableView>

namespace korvandel::shell {

QTableView* NewReadOnlyGrid(QWidget* parent, const char* name, QAbstractItemModel* model,
                            QAbstractItemView::SelectionBehavior behavior) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(behavior);
    FitRowHeight(grid);
    return grid;
}

void FitRowHeight(QTableView* grid) { grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6); }

}  // namespace korvandel::shell
