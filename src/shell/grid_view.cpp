#include "shell/grid_view.h"

#include <QHeaderView>
#include <QTableView>

namespace korvandel::shell {

namespace {

// The last column that is shown, by its place in the model; -1 when none is.
int LastShownColumn(const QHeaderView* header) {
    for (int visual = header->count() - 1; visual >= 0; --visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical)) return logical;
    }
    return -1;
}

// The view's resizeColumnsToContents sizes every column in one pass of the header that leaves stretching out,
// and nothing lays the columns out again until the grid changes width: the stretching column would stay as
// narrow as its contents, with an empty band beside it. After any change of a column's width the header
// lays its columns out again, once the pass that changed it is over (it refuses to inside one).
class FillingHeader : public QHeaderView {
public:
    explicit FillingHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        // What the table view's own header does.
        setSectionsClickable(true);
        setHighlightSections(true);
        connect(this, &QHeaderView::sectionResized, this, [this] {
            if (pending_) return;
            pending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    resizeSections();
                    pending_ = false;
                },
                Qt::QueuedConnection);
        });
    }

private:
    bool pending_ = false;
};

// A page may choose the column that stretches after the grid was made, and the columns come and go with the
// model: the choice is looked at again whenever the grid lays its columns out.
class ReadOnlyGrid : public QTableView {
public:
    explicit ReadOnlyGrid(QWidget* parent) : QTableView(parent) { setHorizontalHeader(new FillingHeader(this)); }

protected:
    void updateGeometries() override {
        QHeaderView* header = horizontalHeader();
        // The last column itself is left out: while it stretches, it may report so.
        const int last = LastShownColumn(header);
        bool chosen = false;
        for (int c = 0; c < header->count() && !chosen; ++c) {
            chosen = c != last && !header->isSectionHidden(c) && header->sectionResizeMode(c) == QHeaderView::Stretch;
        }
        if (header->stretchLastSection() == chosen) header->setStretchLastSection(!chosen);
        QTableView::updateGeometries();
    }
};

}  // namespace

QTableView* NewReadOnlyGrid(QWidget* parent, const char* name, QAbstractItemModel* model,
                            QAbstractItemView::SelectionBehavior behavior) {
    auto* grid = new ReadOnlyGrid(parent);
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(behavior);
    grid->horizontalHeader()->setStretchLastSection(true);
    FitRowHeight(grid);
    return grid;
}

void FitRowHeight(QTableView* grid) { grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6); }

void StretchColumn(QTableView* grid, int column) {
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    const auto choose = [header, column] {
        if (column >= 0 && column < header->count()) header->setSectionResizeMode(column, QHeaderView::Stretch);
    };
    choose();
    // A model that had no columns yet, or was replaced, brings new sections.
    QObject::connect(header, &QHeaderView::sectionCountChanged, header, choose);
}

}  // namespace korvandel::shell
