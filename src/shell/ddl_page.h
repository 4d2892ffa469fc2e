#pragma once
// The "DDL" page: the CREATE TABLE text of the relation selected in the relation grid, and the button
// that runs it in the destination database.
#include <QWidget>
#include <string>

#include "metadata/relation_list.h"

class QGroupBox;
class QPlainTextEdit;
class QPushButton;

namespace korvandel::shell {

class DdlPage : public QWidget {
    Q_OBJECT
public:
    explicit DdlPage(QWidget* parent = nullptr);

    // The caption names the relation (always in double quotes) and the editor shows its text; without a
    // relation both are empty.
    void Show(const RelationListRow* row, const std::string& ddl);
    // The script of the whole schema in place of a relation's text; the next Show replaces it.
    void ShowWholeSchema(const std::string& script);
    bool ShowsWholeSchema() const { return whole_; }
    // The text shown, as the engine is to run it.
    std::string Text() const;
    QPushButton* RunButton() const { return run_; }
    QPushButton* WholeSchemaButton() const { return wholeButton_; }

private:
    QGroupBox* box_;
    QPlainTextEdit* editor_;
    QPushButton* run_;
    QPushButton* wholeButton_;
    bool whole_ = false;
};

}  // namespace korvandel::shell
