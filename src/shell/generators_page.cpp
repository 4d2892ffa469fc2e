/*
 * Shows a GeneratorList in a read-only, single-selection grid through GeneratorModel. The model
 * only reads the list and resets itself whenever the list, its contents or its order change.
 * Clicking a header asks the list to sort by that column's order name, then reselects the
 * generator that was selected before, matched by id. Three context-menu actions copy the selected
 * row's name, value or script to the clipboard, and UpdateActions enables them while the list has
 * rows. The model keeps only a pointer, so the list must stay alive while it is shown.
 */
#include "shell/generators_page.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/text_utils.h"
#include "metadata/ddl.h"
#include "shell/database_texts.h"
#include "shell/grid_view.h"

namespace korvandel::shell {

// The generator list as a table: ID, Name, Value; clicking a title takes the list's order of it.
class GeneratorModel : public QAbstractTableModel {
public:
    enum Column { kId, kName, kValue, kColumnCount };
    using QAbstractTableModel::QAbstractTableModel;

    // A reset makes views drop every row and index of the previous list.
    void SetList(GeneratorList* list) {
        beginResetModel();
        list_ = list;
        endResetModel();
    }
    // A reset with no change of pointer makes views read Count and the rows again after the list
    // was refilled in place.
    void Refresh() {
        beginResetModel();
        endResetModel();
    }
    void SortByColumn(int column) {
        // Indexed by Column, so the order names must stay in kId, kName, kValue order.
        static const char* const kOrders[kColumnCount] = {"idxID", "idxName", "idxValue"};
        // A click on a column outside the three, or with no list, is ignored.
        if (!list_ || column < 0 || column >= kColumnCount) return;
        beginResetModel();
        list_->SetOrder(kOrders[column]);
        endResetModel();
    }
    const GeneratorListRow* RowAt(int row) const {
        if (!list_ || row < 0 || row >= static_cast<int>(list_->Count())) return nullptr;
        // Rows come from Sorted(), so view row r is the r-th generator in the list's current
        // order.
        return list_->Sorted()[static_cast<std::size_t>(row)];
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !list_ ? 0 : static_cast<int>(list_->Count());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumnCount; }
    QVariant data(const QModelIndex& index, int role) const override {
        const GeneratorListRow* row = RowAt(index.row());
        if (!row) return {};
        if (role == Qt::TextAlignmentRole) {
            // Names align left and numbers align right.
            return QVariant::fromValue(
                Qt::Alignment((index.column() == kName ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter));
        }
        if (role != Qt::DisplayRole) return {};
        switch (index.column()) {
            // Cast to qlonglong so the QVariant holds the full 64-bit number.
            case kId: return static_cast<qlonglong>(row->id);
            case kName: return QString::fromStdString(row->name);
            case kValue: return static_cast<qlonglong>(row->value);
            default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* const kTitles[kColumnCount] = {text::kGeneratorId, text::kGeneratorName, text::kGeneratorValue};
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount) return {};
        return QString::fromUtf8(kTitles[section]);
    }

private:
    GeneratorList* list_ = nullptr;
};

GeneratorsPage::GeneratorsPage(Context& context, std::function<SqlNameRules()> names, QWidget* parent)
    : QWidget(parent),
      context_(context),
      model_(new GeneratorModel(this)),
      grid_(NewReadOnlyGrid(this, "dbgGenerators", model_, QAbstractItemView::SelectRows)),
      names_(std::move(names)) {
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->hide();
    StretchColumn(grid_, GeneratorModel::kName);
    grid_->horizontalHeader()->setMinimumSectionSize(80);
    grid_->horizontalHeader()->setSectionsClickable(true);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        const GeneratorListRow* before = Selected();
        // With nothing selected, -1 is the id looked for after sorting.
        const std::int64_t id = before ? before->id : -1;
        model_->SortByColumn(column);
        for (int r = 0; r < model_->rowCount(); ++r) {
            // RowAt cannot be null here, since r stays below rowCount.
            if (model_->RowAt(r)->id == id) grid_->selectRow(r);
        }
        UpdateActions();
    });

    copyName_ = new QAction(QString::fromUtf8(text::kCopyName), this);
    copyName_->setObjectName("miCopyName");
    copyValue_ = new QAction(QString::fromUtf8(text::kCopyValue), this);
    copyValue_->setObjectName("miCopyValue");
    connect(copyName_, &QAction::triggered, this, &GeneratorsPage::CopyName);
    connect(copyValue_, &QAction::triggered, this, &GeneratorsPage::CopyValue);
    copyScript_ = new QAction(QString::fromUtf8(text::kCopyScript), this);
    copyScript_->setObjectName("miCopyScript");
    connect(copyScript_, &QAction::triggered, this, &GeneratorsPage::CopyScript);
    // The grid's own actions become its right-click menu.
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid_->addAction(copyName_);
    grid_->addAction(copyValue_);
    grid_->addAction(copyScript_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);
    UpdateActions();
}

QToolButton* GeneratorsPage::AddButton(QAction* action, const QString& caption) {
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    // The menu's caption carries an access key; the button shows the plain words.
    button->setText(caption);
    // The button takes the action's text again whenever the action changes, so the plain caption
    // is set back each time.
    connect(action, &QAction::changed, button, [button, caption] { button->setText(caption); });
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The cast relies on the constructor's QVBoxLayout. The button goes below the grid,
    // left-aligned.
    static_cast<QVBoxLayout*>(layout())->addWidget(button, 0, Qt::AlignLeft);
    return button;
}

GeneratorsPage::~GeneratorsPage() = default;

void GeneratorsPage::SetList(GeneratorList* list) {
    model_->SetList(list);
    // Selecting the first row gives the copy actions a row to work on straight away.
    if (model_->rowCount() > 0) grid_->selectRow(0);
    UpdateActions();
}

void GeneratorsPage::Refresh() {
    model_->Refresh();
    if (model_->rowCount() > 0) grid_->selectRow(0);
    UpdateActions();
}

const GeneratorListRow* GeneratorsPage::Selected() const {
    const QModelIndex current = grid_->currentIndex();
    return current.isValid() ? model_->RowAt(current.row()) : nullptr;
}

void GeneratorsPage::CopyName() {
    const GeneratorListRow* row = Selected();
    if (!row) return;
    // For example, MY_GEN becomes "MY_GEN" when names are quoted.
    const std::string name = context_.options.quoteNames ? "\"" + row->name + "\"" : row->name;
    QApplication::clipboard()->setText(QString::fromStdString(name));
}

void GeneratorsPage::CopyValue() {
    const GeneratorListRow* row = Selected();
    if (!row) return;
    QApplication::clipboard()->setText(QString::number(static_cast<qlonglong>(row->value)));
}

void GeneratorsPage::CopyScript() {
    const GeneratorListRow* row = Selected();
    if (!row) return;
    // The callback's current rules are used when one was given; otherwise only the quoteNames
    // option is used. The log receives the naming messages.
    const SqlNames names(names_ ? names_() : SqlNameRules{context_.options.quoteNames}, &context_.log);
    // The script is put on the clipboard with Unix line breaks.
    QApplication::clipboard()->setText(QString::fromStdString(ToUnixLineBreaks(GeneratorScript(row->name, row->value, names))));
}

void GeneratorsPage::UpdateActions() {
    // The actions are enabled whenever rows exist, even with no current row; they then do nothing
    // because Selected is null.
    const bool any = model_->rowCount() > 0;
    copyName_->setEnabled(any);
    copyValue_->setEnabled(any);
    copyScript_->setEnabled(any);
}

}  // namespace korvandel::shell
