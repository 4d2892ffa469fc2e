/*
 * Shows the destination's fields that have defaults, with their NOT NULL flags, in a read-only
 * grid fed by DefaultsModel. DefaultsTab reads the rows from the connected destination through
 * ReadDefaultsWithNotNull and passes the field and direction picked by the last title click, so
 * sorting is a new read rather than a local reorder. The status bar shows the count and turns any
 * double click on it into configurationWanted.
 */
#include "defaults_tab.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <iterator>

#include "shell/export_texts.h"
#include "shell/grid_view.h"

namespace korvandel::shell {

namespace {

// The column order must match kDefNNColumns, whose entries serve both as header titles and as
// order fields; the assert checks only the count.
enum Column { kRelation, kField, kNullFlag, kDefault, kSource, kColumnCount };
static_assert(std::size(kDefNNColumns) == kColumnCount);

QString CellText(const DefaultNotNullRow& row, int column) {
    switch (column) {
        case kRelation: return QString::fromStdString(row.relationName);
        case kField: return QString::fromStdString(row.fieldName);
        // A NOT NULL field shows the fixed NOT NULL text; any other field shows the raw flag from
        // the row as read.
        case kNullFlag: return row.NotNull() ? QString(text::kNotNull) : QString::fromStdString(row.nullFlag);
        case kDefault: return QString::fromStdString(row.defaultSource);
        case kSource: return QString::fromStdString(row.fieldSource);
        default: return {};
    }
}

}  // namespace

void DefaultsModel::SetRows(std::vector<DefaultNotNullRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int DefaultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DefaultsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant DefaultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const DefaultNotNullRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: return CellText(row, index.column());
        case Qt::ForegroundRole:
            // Only the null-flag column is coloured: red and, below, bold for NOT NULL, plain blue
            // otherwise.
            if (index.column() != kNullFlag) return {};
            return QBrush(row.NotNull() ? Qt::red : Qt::blue);
        case Qt::FontRole: {
            if (index.column() != kNullFlag || !row.NotNull()) return {};
            QFont font;
            font.setBold(true);
            return font;
        }
        default: return {};
    }
}

QVariant DefaultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount) return {};
    return QString::fromUtf8(kDefNNColumns[section]);
}

DefaultsTab::DefaultsTab(Context& context, fb::TdmData& data, QWidget* parent)
    : QWidget(parent), context_(context), data_(data), model_(new DefaultsModel(this)) {
    setObjectName("tsDefNN");
    grid_ = NewReadOnlyGrid(this, "dbgDefNN", model_, QAbstractItemView::SelectItems);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->horizontalHeader()->setSectionsClickable(true);
    grid_->horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 shows no arrow until the first title click.
    grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { SortByColumn(column); });

    copy_ = new QAction(text::kDefNNCopyCell, grid_);
    copy_->setObjectName("miCopyDefNNCell");
    refresh_ = new QAction(text::kDefNNRefresh, grid_);
    refresh_->setObjectName("miRefreshDefNN");
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid_->addAction(copy_);
    grid_->addAction(refresh_);
    connect(copy_, &QAction::triggered, this, [this] {
        const QModelIndex i = grid_->currentIndex();
        // Copies the current cell's text, or puts empty text on the clipboard when no cell is
        // current.
        QApplication::clipboard()->setText(i.isValid() ? i.data().toString() : QString());
    });
    connect(refresh_, &QAction::triggered, this, [this] {
        // Without a connected destination the refresh does nothing and the grid stays as it is.
        if (data_.IsDestinationConnected()) Reload();
    });

    status_ = new QStatusBar(this);
    status_->setObjectName("sbTotalDefNN");
    status_->setSizeGripEnabled(false);
    count_ = new QLabel(status_);
    count_->setObjectName("laDefNNCount");
    count_->setMinimumWidth(60);
    status_->addWidget(new QLabel(text::kDefNNTotal, status_));
    status_->addWidget(count_);
    status_->addWidget(new QLabel(text::kDefNNHint, status_), 1);
    status_->installEventFilter(this);
    // The labels get the filter as well, because a double click on a label reaches the label and
    // not the bar.
    for (QLabel* l : status_->findChildren<QLabel*>()) l->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_, 1);
    layout->addWidget(status_);
    Reload();
}

void DefaultsTab::Reload() {
    std::vector<DefaultNotNullRow> rows;
    fb::Connection* destination = data_.ExportDataBase();
    if (destination) {
        try {
            // A read error is logged and leaves the grid empty rather than keeping the previous
            // rows.
            rows = ReadDefaultsWithNotNull(*destination, orderField_, descending_);
        } catch (const std::exception& e) {
            context_.log.ExportError(e.what());
        }
    }
    model_->SetRows(std::move(rows));
    grid_->resizeColumnsToContents();
    // No destination leaves the count blank, while a connected destination with no defaults shows
    // 0.
    count_->setText(destination ? QString::number(model_->rowCount()) : QString());
    const bool any = model_->rowCount() > 0;
    // Copy is hidden from the pop-up menu when there are no cells to copy.
    copy_->setVisible(any);
    copy_->setEnabled(any);
}

void DefaultsTab::SortByColumn(int column) {
    if (column < 0 || column >= kColumnCount) return;
    const std::string field = kDefNNColumns[column];
    // A second click on the same column flips the direction, and a different column starts
    // ascending: clicking the field column twice gives ascending then descending, and the relation
    // column after that gives ascending again.
    descending_ = orderField_ == field ? !descending_ : false;
    orderField_ = field;
    grid_->horizontalHeader()->setSortIndicator(column, descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
    Reload();
}

bool DefaultsTab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        emit configurationWanted();
        // Returning true consumes the double click; all other events go on to the base filter.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace korvandel::shell
