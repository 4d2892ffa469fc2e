#pragma once
// The "Destination database" tab: the connected database's name, the table browser (list, content,
// its menu), the Sequences list and the UDFs list.
#include <QWidget>

#include "common/context.h"
#include "destination/dm_data.h"

class QToolBar;

namespace korvandel::shell {

class DestinationTab : public QWidget {
    Q_OBJECT
public:
    DestinationTab(Context& context, fb::TdmData& data, QWidget* parent = nullptr);
    ~DestinationTab() override;

    // Reads everything again from the destination (or empties the views when none is connected).
    void RefreshAll();
    // The table browser's list read again (its refresh button).
    void RefreshTables();
    // A page of the tab's own pages (the constraint status grids live beside the browser).
    void AddPage(QWidget* page, const QString& title);
    // A page put at a place among the tab's own pages; its index.
    int InsertPage(int index, QWidget* page, const QString& title);
    void HidePage(int index);
    // The Sequences page's tool bar.
    QToolBar* SequencesBar() const;

signals:
    // The browser's list was read again: the status views were reopened with it.
    void tablesRefreshed();

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace korvandel::shell
