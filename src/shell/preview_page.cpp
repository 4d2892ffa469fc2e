/*
 * Shows the decoded records of one data page of the current relation in a read-only grid. Attach
 * creates a DataPreview over the database model, and SetRelation keeps a copy of the relation's
 * row. Every display goes through Refresh or GoTo to ShowPage, which runs inside Guarded, so
 * exceptions become error boxes. ShowPage clamps the typed position and asks the DataPreview for
 * that page. It then hands the page's columns and rows to PreviewModel, or switches the stack to
 * the "unavailable" label. The record selection checkboxes and the charset combo write straight
 * into the shared context options, and SyncWithOptions reads those options back with the controls'
 * signals blocked.
 */
#include "shell/preview_page.h"


#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/errors.h"
#include "extract/messages.h"
#include "extract/preview_html.h"
#include "metadata/database_model.h"
#include "shell/database_texts.h"
#include "shell/file_output_texts.h"
#include "shell/grid_view.h"
#include "shell/wait_cursor.h"
#include "shell/window_texts.h"
#include "storage/census.h"
#include "storage/lowest_db_structure.h"

namespace korvandel::shell {

// The rows of one shown page as texts under the relation's columns.
class PreviewModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The model is reset, so attached views drop the old columns and rows before the new ones,
    // moved in from the by-value arguments, are read.
    void Set(std::vector<std::string> columns, std::vector<std::vector<std::string>> rows) {
        beginResetModel();
        columns_ = std::move(columns);
        rows_ = std::move(rows);
        endResetModel();
    }
    // With no columns the grid shows nothing at all, not even headers.
    void Clear() { Set({}, {}); }

    // This is a flat table: only the invisible root has rows, and any valid parent reports none.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Rows past the end read as no data; a column past a row's own cells reads as empty text.
        if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
        const auto& cells = rows_[static_cast<std::size_t>(index.row())];
        // A row may hold fewer cells than there are columns: the rest read empty.
        const std::string cell = index.column() < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(index.column())] : std::string();
        switch (role) {
            case Qt::DisplayRole: return QString::fromStdString(cell);
            case Qt::ForegroundRole:
                // Cells that IsNullCell recognizes are drawn in light grey; all other cells use
                // the view's default colour.
                if (IsNullCell(cell)) return QColor(204, 204, 204);
                return {};
            case Qt::ToolTipRole:
                // In the first column the hint gives the record number, counted from 1, so the
                // cell in row index 0 gives record 1. Every other cell's hint is its own text
                // wrapped at 80 characters.
                if (index.column() == 0) return QString::fromStdString(msg::RecordNumberHint(static_cast<std::size_t>(index.row()) + 1));
                return QString::fromStdString(WrapText(cell, 80));
            default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Only horizontal headers have text, and the column name serves as both the label and the
        // tooltip.
        if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size())) return {};
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return QString::fromStdString(columns_[static_cast<std::size_t>(section)]);
        return {};
    }

private:
    std::vector<std::string> columns_;
    std::vector<std::vector<std::string>> rows_;
};

namespace {

// Finds the caption for a control name in OptionTable. An unknown name comes back unchanged, so
// the checkbox is labelled with its own name.
const char* OptionCaption(const char* control) {
    for (const OptionInfo& info : OptionTable()) {
        if (std::string_view(info.control) == control) return info.caption;
    }
    return control;
}

// Makes an arrow button for the paging panel, with its tooltip and object name.
QToolButton* PagingButton(QWidget* parent, Qt::ArrowType arrow, const char* hint, const char* name) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setToolTip(QString::fromUtf8(hint));
    button->setObjectName(name);
    return button;
}

// A red style sheet marks the text; an empty one returns the widget to its style's colour.
void SetTextColor(QWidget* widget, bool red) {
    widget->setStyleSheet(red ? QStringLiteral("color: red;") : QString());
}
}  // namespace

PreviewDataPage::PreviewDataPage(Context& context, QWidget* parent)
    : QWidget(parent), context_(context), gridModel_(new PreviewModel(this)) {
    previewButton_ = new QPushButton(QString::fromUtf8(text::kPreviewButton), this);
    previewButton_->setObjectName("btPreviewSrcData");
    previewButton_->setToolTip(QString::fromUtf8(text::kPreviewButtonHint));
    htmlButton_ = new QPushButton(QString::fromUtf8(text::kViewAsHtml), this);
    htmlButton_->setObjectName("btSaveToHTML");

    pagingPanel_ = new QWidget(this);
    firstButton_ = PagingButton(pagingPanel_, Qt::UpArrow, text::kFirstPage, "btFirstPage");
    previousButton_ = PagingButton(pagingPanel_, Qt::LeftArrow, text::kPreviousPage, "btPreviousPage");
    nextButton_ = PagingButton(pagingPanel_, Qt::RightArrow, text::kNextPage, "btNextPage");
    lastButton_ = PagingButton(pagingPanel_, Qt::DownArrow, text::kLastPage, "btLastPage");
    position_ = new QLineEdit(QStringLiteral("1"), pagingPanel_);
    position_->setObjectName("edDataPagePos");
    // Only digits can be typed, though the field may still be empty; every use clamps the text to
    // the relation's page range first.
    position_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), position_));
    // The field is wide enough for ten digits.
    position_->setMaximumWidth(position_->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
    auto* paging = new QHBoxLayout(pagingPanel_);
    paging->setContentsMargins(0, 0, 0, 0);
    paging->addWidget(firstButton_);
    paging->addWidget(previousButton_);
    paging->addWidget(new QLabel(QString::fromUtf8(text::kPagePosition), pagingPanel_));
    paging->addWidget(position_);
    paging->addWidget(nextButton_);
    paging->addWidget(lastButton_);

    charset_ = new QComboBox(this);
    charset_->setObjectName("cbDataCharset");
    // In the order of the list: the stored option is the place in it.
    for (const DataCharset& set : DataCharsets()) {
        // The item's data holds the charset number given to DataPreview, while the options store
        // the item's index.
        charset_->addItem(QString::fromUtf8(text::OnThisPlatform(set.name)), set.number);
    }
    fontButton_ = new QPushButton(QString::fromUtf8(text::kFontButton), this);
    fontButton_->setObjectName("btFont");
    fontButton_->setToolTip(QString::fromUtf8(text::kFontButtonHint));

    normal_ = new QCheckBox(QString::fromUtf8(OptionCaption("cbNormal")), this);
    normal_->setObjectName("cbNormal");
    oldVersions_ = new QCheckBox(QString::fromUtf8(OptionCaption("cbOldVersions")), this);
    oldVersions_->setObjectName("cbOldVersions");
    deleted_ = new QCheckBox(QString::fromUtf8(OptionCaption("cbDeleted")), this);
    deleted_->setObjectName("cbDeleted");

    info_ = new QLabel(this);
    info_->setObjectName("laPreviewInfo");
    info_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The grid selects single cells, and its row header is hidden because the first column already
    // carries the record numbers.
    grid_ = NewReadOnlyGrid(this, "dbgPreview", gridModel_, QAbstractItemView::SelectItems);
    grid_->verticalHeader()->hide();
    unavailable_ = new QLabel(QString::fromUtf8(msg::kDataUnavailable), this);
    unavailable_->setObjectName("laDataUnavailable");
    unavailable_->setAlignment(Qt::AlignCenter);
    // The stack holds the grid and the "unavailable" label; SetAvailable chooses which one is
    // shown.
    stack_ = new QStackedWidget(this);
    stack_->setObjectName("pnPreviewGrid");
    stack_->addWidget(grid_);
    stack_->addWidget(unavailable_);

    auto* top = new QHBoxLayout;
    top->addWidget(previewButton_);
    top->addWidget(htmlButton_);
    top->addWidget(pagingPanel_);
    top->addStretch(1);
    top->addWidget(new QLabel(QString::fromUtf8(text::kDataCharset), this));
    top->addWidget(charset_);
    top->addWidget(fontButton_);
    auto* selection = new QHBoxLayout;
    selection->addWidget(new QLabel(QString::fromUtf8(text::kRecordSelection), this));
    selection->addWidget(normal_);
    selection->addWidget(oldVersions_);
    selection->addWidget(deleted_);
    selection->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addLayout(selection);
    layout->addWidget(info_);
    layout->addWidget(stack_, 1);

    connect(previewButton_, &QPushButton::clicked, this, [this] { Refresh(true); });
    connect(htmlButton_, &QPushButton::clicked, this, &PreviewDataPage::htmlRequested);
    connect(position_, &QLineEdit::returnPressed, this, [this] { Refresh(true); });
    // textEdited fires only on typing, not on setText, so red marks a typed position that has not
    // been shown yet.
    connect(position_, &QLineEdit::textEdited, this, [this] { SetTextColor(position_, true); });
    connect(firstButton_, &QToolButton::clicked, this, [this] { GoTo(1); });
    // The last button asks for a position above any realistic page count and relies on
    // ClampPagePosition to bring it into the relation's range; with no relation it goes to 1.
    connect(lastButton_, &QToolButton::clicked, this, [this] { GoTo(row_ ? ClampPagePosition("999999999", row_->pageCount) : 1); });
    // The current text is clamped before the step is added and the sum is clamped again, so
    // stepping back from 1 or past the last page stays within the range.
    auto step = [this](int delta) {
        if (!row_) return;
        const int at = ClampPagePosition(position_->text().toStdString(), row_->pageCount);
        GoTo(ClampPagePosition(std::to_string(at + delta), row_->pageCount));
    };
    connect(nextButton_, &QToolButton::clicked, this, [step] { step(1); });
    connect(previousButton_, &QToolButton::clicked, this, [step] { step(-1); });
    for (QCheckBox* box : {normal_, oldVersions_, deleted_}) {
        connect(box, &QCheckBox::toggled, this, &PreviewDataPage::RecordSelectionChanged);
    }
    // An index below 0 means the combo has no current item. A page is refreshed only when one is
    // shown, which the grid having columns indicates.
    connect(charset_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        context_.options.dataCharset = index;
        if (preview_) preview_->SetDataCharset(charset_->itemData(index).toInt());
        if (gridModel_->columnCount() > 0) Refresh(true);
    });
    connect(fontButton_, &QPushButton::clicked, this, &PreviewDataPage::ChooseFont);

    // The controls start out matching the options and the grid starts visible; both buttons stay
    // disabled until a model and a relation are set.
    SyncWithOptions();
    SetAvailable(true);
    previewButton_->setEnabled(false);
    htmlButton_->setEnabled(false);
}

PreviewDataPage::~PreviewDataPage() = default;

// The old relation and preview are dropped before a new preview is built, so nothing still points
// at the previous model. With a null model no preview exists and the buttons stay disabled.
void PreviewDataPage::Attach(TVizudizDBStructure* model) {
    model_ = model;
    row_.reset();
    preview_.reset();
    if (model_) {
        DisplayStyle style = DisplayStyle::FromEnvironment();
        preview_ = std::make_unique<DataPreview>(*model_, style, blobFolder_);
    }
    SyncWithOptions();
    ClearGrid();
    SetAvailable(true);
    previewButton_->setEnabled(false);
    htmlButton_->setEnabled(false);
}

void PreviewDataPage::SetBlobFolder(const std::string& folder) {
    blobFolder_ = folder;
    // The preview takes the blob folder when it is built, so it is rebuilt through Attach; this
    // also clears the relation and the grid.
    if (model_) Attach(model_);
}

void PreviewDataPage::SetRelation(const RelationListRow* row) {
    if (row) row_ = *row;
    else row_.reset();
    // Previewing needs both a relation and a preview; the HTML button follows the preview button.
    previewButton_->setEnabled(row_.has_value() && preview_);
    htmlButton_->setEnabled(previewButton_->isEnabled());
    // The position goes back to 1 with the field's signals blocked, so it is not marked red.
    SetPositionText(QStringLiteral("1"));
    if (!row_) {
        ClearGrid();
        return;
    }
    if (context_.options.autorefresh) {
        // With auto-refresh on, the page is shown at once and any failure is reported under the
        // after-scroll title.
        Guarded(text::kAfterScrollErrorTitle, &PreviewDataPage::ShowPage);
    }
}

void PreviewDataPage::Refresh(bool forced) {
    // An unforced refresh does nothing unless auto-refresh is on.
    if (!forced && !context_.options.autorefresh) return;
    Guarded(text::kFillErrorTitle, &PreviewDataPage::ShowPage);
}

void PreviewDataPage::ShowPage() {
    // Nothing is shown unless a preview, a model and a relation are all present.
    if (!preview_ || !model_ || !row_) return;
    // The clamped position is written back to the field before the field is read again below, so
    // Show receives exactly the position the field displays.
    const int at = ClampPagePosition(position_->text().toStdString(), row_->pageCount);
    SetPositionText(QString::number(at));
    const WaitCursor wait;  // while the page is read
    // The result is kept in shown_, which PageAsHtml turns into HTML.
    shown_ = preview_->Show(*row_, position_->text().toStdString(), context_.options.RecordVersionFlags());
    const PreviewPage& shown = *shown_;
    SetAvailable(shown.available);
    // For a page that cannot be shown, the grid is emptied and the info line cleared, behind the
    // "unavailable" label.
    if (!shown.available) {
        gridModel_->Clear();
        info_->clear();
        return;
    }
    gridModel_->Set(shown.columns, shown.rows);
    // Columns are fitted after Set, because resizing measures the new contents.
    FitColumns();
    info_->setText(QString::fromStdString(shown.info));
    SetTextColor(info_, shown.infoRed);
    SetTextColor(position_, false);
}

// Columns as wide as their texts, but no single long text (a blob's note, a long string) may push the others out of
// sight; its whole text is in the hint.
void PreviewDataPage::FitColumns() {
    grid_->resizeColumnsToContents();
    // The cap is 48 widths of the digit 0 in the grid's font; if a 0 is 7 pixels wide, no column
    // is wider than 336 pixels.
    const int widest = grid_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 48;
    for (int c = 0; c < gridModel_->columnCount(); ++c) {
        if (grid_->columnWidth(c) > widest) grid_->setColumnWidth(c, widest);
    }
}

void PreviewDataPage::GoTo(int position) {
    SetPositionText(QString::number(position));
    Refresh(true);
}

// Runs the given member function. A std::exception becomes an error box showing its class name and
// message under the given title; other exceptions are not caught here.
void PreviewDataPage::Guarded(const char* title, void (PreviewDataPage::*step)()) {
    try {
        (this->*step)();
    } catch (const std::exception& e) {
        context_.ui.ErrorBox(ErrorClassName(e) + ":" + e.what(), title);
    }
}

std::optional<std::string> PreviewDataPage::PageAsHtml() {
    if (!preview_ || !row_) return std::nullopt;
    // shown_ is cleared first, so a failed or skipped ShowPage returns nothing instead of an older
    // page.
    shown_.reset();
    Guarded(text::kFillErrorTitle, &PreviewDataPage::ShowPage);
    if (!shown_) return std::nullopt;
    // The HTML uses the charset number of the combo's current item.
    return PreviewPageHtml(*shown_, row_->relationId, charset_->currentData().toInt());
}

void PreviewDataPage::ClearGrid() {
    // Clearing shown_ along with the grid means no stale page remains, and the info line returns
    // to its normal colour.
    shown_.reset();
    gridModel_->Clear();
    info_->clear();
    SetTextColor(info_, false);
}

void PreviewDataPage::SetAvailable(bool available) {
    // The cast gives both arms of the conditional the common type QWidget*.
    stack_->setCurrentWidget(available ? static_cast<QWidget*>(grid_) : unavailable_);
    grid_->setEnabled(available);
    // Paging is hidden while the page is unavailable.
    pagingPanel_->setVisible(available);
}

void PreviewDataPage::SetPositionText(const QString& text) {
    // The field's signals are blocked while its text is set from code.
    const QSignalBlocker block(position_);
    position_->setText(text);
}

void PreviewDataPage::SyncWithOptions() {
    const Options& options = context_.options;
    // The blockers keep toggled and currentIndexChanged from firing, which would write the options
    // back and refresh the page.
    const QSignalBlocker b1(normal_), b2(oldVersions_), b3(deleted_), b4(charset_);
    normal_->setChecked(options.normal);
    oldVersions_->setChecked(options.oldVersions);
    deleted_->setChecked(options.deleted);
    // A stored index outside the list falls back to the first entry; for example, 7 with five
    // entries becomes 0.
    const int index = options.dataCharset >= 0 && options.dataCharset < charset_->count() ? options.dataCharset : 0;
    charset_->setCurrentIndex(index);
    // The combo's handler is blocked, so the preview is told the charset here.
    if (preview_) preview_->SetDataCharset(charset_->itemData(index).toInt());
}

// All three flags are written from the checkboxes, then an unforced refresh follows.
void PreviewDataPage::RecordSelectionChanged() {
    Options& options = context_.options;
    options.normal = normal_->isChecked();
    options.oldVersions = oldVersions_->isChecked();
    options.deleted = deleted_->isChecked();
    Refresh(false);
}

void PreviewDataPage::ChooseFont() {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, grid_->font(), this);
    // A cancelled dialog leaves the font as it was.
    if (!ok) return;
    grid_->setFont(font);
    // Row heights and column widths are fitted again because the font's metrics changed.
    FitRowHeight(grid_);
    FitColumns();
}

}  // namespace korvandel::shell
