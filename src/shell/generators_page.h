#pragma once
// The "Generators" page: the generators of the open database with the values read from its generator
// pages, sortable by column, and a menu that copies the name or the value of the selected one.
#include <QWidget>

#include "common/context.h"
#include "metadata/database_model.h"

class QAction;
class QTableView;

namespace korvandel::shell {

class GeneratorModel;

class GeneratorsPage : public QWidget {
    Q_OBJECT
public:
    GeneratorsPage(Context& context, QWidget* parent = nullptr);
    ~GeneratorsPage() override;

    // The list shown, or none; call Refresh after the list was filled again.
    void SetList(GeneratorList* list);
    void Refresh();

    // "Copy Name": the selected generator's name, in double quotes when names are quoted.
    void CopyName();
    // "Copy Value".
    void CopyValue();

private:
    const GeneratorListRow* Selected() const;
    void UpdateActions();

    Context& context_;
    GeneratorModel* model_;
    QTableView* grid_;
    QAction* copyName_;
    QAction* copyValue_;
};

}  // namespace korvandel::shell
