#pragma once
// The destination's constraint tabs ("Triggers", "Domains", "Foreign Keys", "Checks", "Nulls", "Uniques",
// "Stored Procedures", "User Indices"): each shows the registry rows of its kind with a tool bar of the
// actions on all of them, a pop-up menu of the actions on one, and a status bar of its counters.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "common/context.h"
#include "constraints/families.h"

class QAction;
class QLabel;
class QMenu;
class QTableView;
class QToolBar;

namespace korvandel::shell {

class ConstraintModel;
class DestinationTab;

class ConstraintTab : public QWidget {
    Q_OBJECT
public:
    ConstraintTab(Context& context, ConstraintFamilies& families, std::string kind, QWidget* parent = nullptr);
    ~ConstraintTab() override;

    const std::string& Kind() const { return kind_; }
    // Reads the kind's rows and counters again; the current row stays when it is still there.
    void Reload();
    QTableView* Grid() const { return grid_; }
    QToolBar* Tools() const { return tools_; }
    // The pop-up menu as it is shown for the current row.
    QMenu* PreparedMenu();

private:
    void BuildTools();
    void BuildMenu();
    void RunOnKind(const std::function<std::string()>& action);
    void RunOnRow(const std::function<std::string(const TConstraintItem&)>& action);
    const TConstraintItem* Current() const;
    void Sort(int column);

    Context& context_;
    ConstraintFamilies& families_;
    std::string kind_;
    ConstraintModel* model_;
    QTableView* grid_;
    QToolBar* tools_;
    QMenu* menu_;
    std::vector<QLabel*> panels_;
    std::string orderField_;
    bool descending_ = false;
};

// Adds the eight tabs to the destination tab, after its table browser; they read the registry again
// whenever the destination's views are reopened.
std::vector<ConstraintTab*> AddConstraintTabs(DestinationTab& tab, Context& context, ConstraintFamilies& families);

}  // namespace korvandel::shell
