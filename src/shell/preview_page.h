#pragma once
// The "Preview Data" page: the decoded records of one data page of the selected relation, with paging
// through the relation's data pages, the record selection (normal records, old versions, deleted
// records), the character set text without a known encoding is read in, and the grid's font.
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "common/context.h"
#include "extract/data_preview.h"
#include "metadata/relation_list.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableView;
class QToolButton;
class QPushButton;
class QWidget;

namespace korvandel::shell {

class PreviewModel;

class PreviewDataPage : public QWidget {
    Q_OBJECT
public:
    PreviewDataPage(Context& context, QWidget* parent = nullptr);
    ~PreviewDataPage() override;

    // The model of the open database, or none after a close: the grid empties either way.
    void Attach(TVizudizDBStructure* model);
    // Where blob cells save their content; empty: the cell shows the content itself.
    void SetBlobFolder(const std::string& folder);
    // Another relation is current (none: nothing is shown): the page position goes back to 1 and, with
    // "Auto-refresh data in grid", the page is shown.
    void SetRelation(const RelationListRow* row);
    // Shows the page at the typed position; an unforced refresh needs "Auto-refresh data in grid".
    void Refresh(bool forced);
    // Shows the page at this position (from 1) of the current relation, whatever the auto-refresh says.
    void ShowPosition(int position) { GoTo(position); }
    // Empties the grid and removes its columns.
    void ClearGrid();
    // The record selection and character set controls take the options' values.
    void SyncWithOptions();
    // "View as HTML": the page at the typed position shown again, as an HTML document; nothing when no
    // relation is shown.
    std::optional<std::string> PageAsHtml();

signals:
    // "View as HTML" was pressed: the window writes the page and opens it.
    void htmlRequested();

private:
    void ShowPage();
    void FitColumns();
    void GoTo(int position);
    void Guarded(const char* title, void (PreviewDataPage::*step)());
    void SetAvailable(bool available);
    void SetPositionText(const QString& text);
    void RecordSelectionChanged();
    void ChooseFont();

    Context& context_;
    TVizudizDBStructure* model_ = nullptr;
    std::unique_ptr<DataPreview> preview_;
    std::optional<RelationListRow> row_;
    std::string blobFolder_;
    std::optional<PreviewPage> shown_;  // the page shown last

    PreviewModel* gridModel_;
    QPushButton* previewButton_;
    QPushButton* htmlButton_;
    QWidget* pagingPanel_;
    QToolButton* firstButton_;
    QToolButton* previousButton_;
    QToolButton* nextButton_;
    QToolButton* lastButton_;
    QLineEdit* position_;
    QCheckBox* normal_;
    QCheckBox* oldVersions_;
    QCheckBox* deleted_;
    QComboBox* charset_;
    QPushButton* fontButton_;
    QLabel* info_;
    QStackedWidget* stack_;
    QTableView* grid_;
    QLabel* unavailable_;
};

}  // namespace korvandel::shell
