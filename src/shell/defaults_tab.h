#pragma once
// "Defaults with not null": every field of the destination that has a default, with its NOT NULL flag,
// so that the user can see what an export may put in place of a NULL; a title click re-sorts, a double
// click on the status bar leads to the substitution options.
#include <QAbstractTableModel>
#include <QWidget>
#include <string>
#include <vector>

#include "common/context.h"
#include "destination/dm_data.h"
#include "export/def_values.h"

class QAction;
class QLabel;
class QStatusBar;
class QTableView;

namespace korvandel::shell {

class DefaultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetRows(std::vector<DefaultNotNullRow> rows);
    const std::vector<DefaultNotNullRow>& Rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<DefaultNotNullRow> rows_;
};

class DefaultsTab : public QWidget {
    Q_OBJECT
public:
    DefaultsTab(Context& context, fb::TdmData& data, QWidget* parent = nullptr);

    // Reads the defaults of the connected destination again (none when nothing is connected).
    void Reload();
    // A title click: ordered by that column, the other way round on a second click.
    void SortByColumn(int column);
    QTableView* Grid() const { return grid_; }
    QStatusBar* StatusBar() const { return status_; }
    QAction* CopyAction() const { return copy_; }
    QAction* RefreshAction() const { return refresh_; }

signals:
    // The status bar was double-clicked: the substitution options are wanted.
    void configurationWanted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Context& context_;
    fb::TdmData& data_;
    DefaultsModel* model_;
    QTableView* grid_;
    QStatusBar* status_;
    QLabel* count_;
    QAction* copy_;
    QAction* refresh_;
    std::string orderField_;
    bool descending_ = false;
};

}  // namespace korvandel::shell
