#pragma once
// The "Database" tab: the relation grid of the open damaged database with its status bar and check
// boxes, and the inner pages that show it (Pages Summary, DDL, Preview Data, Indices and Constraints,
// Generators; the pages of later capabilities join them).
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>

#include "common/context.h"
#include "metadata/database_session.h"

class QMenu;
class QTabWidget;

namespace korvandel::shell {

class DdlPage;
class GeneratorsPage;
class IndicesPage;

class DatabaseTab : public QWidget {
    Q_OBJECT
public:
    DatabaseTab(Context& context, DatabaseSession& session, QWidget* parent = nullptr);
    ~DatabaseTab() override;

    // After an open or a close: every view reads the session again (empty when nothing is open).
    void Reload();
    // The page census as the open finds it (the Pages Summary tree). The page map beside it draws the
    // open image's census at Reload.
    void ShowCensus(const std::array<std::int32_t, 16>& counters, std::uint32_t pageSize);
    // The relation selected in the grid, or -1.
    int CurrentRelationId() const;

    // The relation grid's pop-up menu ("Refresh preview", "View structure"); the window adds the items
    // of its own actions to it.
    QMenu* RelationMenu() const;
    // The inner page control, for the pages later capabilities add.
    QTabWidget* InnerPages() const;
    DdlPage* Ddl() const;
    IndicesPage* Indices() const;
    // Makes the relation current and shows its DDL, without reading its data (the structure export).
    void ShowRelation(int relationId);
    void GoToFirstRelation();
    // The current relation's row changed in the list (its exclusion from export): drawn again.
    void RelationRowChanged();
    GeneratorsPage* Generators() const;
    // Where the preview saves blob contents (the window's blob temp folder); empty: cells show them.
    void SetBlobFolder(const std::string& folder);

signals:
    // A check box that changes what the window enables ("Show all available relations", "Quote Names").
    void actionsChanged();
    // Another relation is current (or none is): what its DDL enables changes with it.
    void currentRelationChanged();

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace korvandel::shell
