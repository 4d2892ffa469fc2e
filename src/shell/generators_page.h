#pragma once
// The "Generators" page: the generators of the open database with the values read from its generator
// pages, sortable by column, and a menu that copies the name, the value or the script of the selected one.
#include <QWidget>
#include <functional>

#include "common/context.h"
#include "metadata/database_model.h"
#include "metadata/sql_names.h"

class QAction;
class QTableView;
class QToolButton;

namespace korvandel::shell {

class GeneratorModel;

class GeneratorsPage : public QWidget {
    Q_OBJECT
public:
    // names: how generated SQL writes names now ("Quote Names" and the engine's limit).
    GeneratorsPage(Context& context, std::function<SqlNameRules()> names, QWidget* parent = nullptr);
    ~GeneratorsPage() override;

    // The list shown, or none; call Refresh after the list was filled again.
    void SetList(GeneratorList* list);
    void Refresh();

    // "Copy Name": the selected generator's name, in double quotes when names are quoted.
    void CopyName();
    // "Copy Value".
    void CopyValue();
    // "Copy Script": CREATE GENERATOR and SET GENERATOR for the selected generator.
    void CopyScript();
    // A button beside the list for an action of the window that works on all the generators.
    QToolButton* AddButton(QAction* action, const QString& caption);

private:
    const GeneratorListRow* Selected() const;
    void UpdateActions();

    Context& context_;
    GeneratorModel* model_;
    QTableView* grid_;
    QAction* copyName_;
    QAction* copyValue_;
    QAction* copyScript_;
    std::function<SqlNameRules()> names_;
};

}  // namespace korvandel::shell
