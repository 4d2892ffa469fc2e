/*
 * Builds the destination tab over a private Impl that owns the table browser (explorer), the three
 * item models and their grids, and reads everything from the shared fb::TdmData. Every change to
 * the browser's content runs inside content.Changing, so the content model is reset around it.
 * Menu commands run under a busy flag that locks the table list and the refresh button until the
 * command ends. RefreshAll registers a detach listener once, guarded by a weak_ptr to alive. A
 * detach resets the content at once and brings the other views up to date on a later turn of the
 * event loop. The destructor deletes the pages before Impl.
 */
#include "destination_tab.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "destination/connect_form.h"
#include "destination/db_explorer.h"
#include "destination/messages.h"
#include "destination_models.h"
#include "destination_texts.h"
#include "extract/data_preview.h"
#include "grid_view.h"
#include "window_texts.h"
#include "wait_cursor.h"

namespace korvandel::shell {

namespace {
// UTF-8 std::string to QString, for the core's names and captions.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// "Sequence Name" among "No", "Sequence Name", "Value".
constexpr int kSequenceNameColumn = 1;

// Single selection over items means a grid has at most one selected cell, which CopySelectedCell
// relies on; the 400-pixel cap keeps a long text from widening its column without bound.
QTableView* NewGrid(const char* name, QAbstractItemModel* model) {
    QTableView* grid = NewReadOnlyGrid(nullptr, name, model, QAbstractItemView::SelectItems);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setAlternatingRowColors(true);
    grid->horizontalHeader()->setMaximumSectionSize(400);
    return grid;
}

// The owner becomes the action's QObject parent, so the action is deleted with it; an empty
// caption is filled in later, as UpdateMenu does for the browser's actions.
QAction* NewAction(QObject* owner, const char* name, const QString& caption) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(name);
    return action;
}

// "Copy cell value to clipboard": the selected cell's text, nothing when no cell is selected.
void CopySelectedCell(QTableView* grid) {
    // With single item selection the list holds zero or one index; an empty list puts an empty
    // text on the clipboard.
    const QModelIndexList selected = grid->selectionModel()->selectedIndexes();
    QApplication::clipboard()->setText(selected.isEmpty() ? QString() : selected.front().data().toString());
}

// The copy entry of a grid's pop-up exists only while the grid has rows.
QAction* AddCopyAction(QTableView* grid, const char* name) {
    // The action is parented to the grid, and follow runs once here so the entry starts in step
    // with the model, then again on each reset and each batch of inserted rows.
    auto* copy = NewAction(grid, name, msg::kCopyCell);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->addAction(copy);
    QObject::connect(copy, &QAction::triggered, grid, [grid] { CopySelectedCell(grid); });
    auto follow = [grid, copy] {
        const bool rows = grid->model()->rowCount() > 0;
        copy->setVisible(rows);
        copy->setEnabled(rows);
    };
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, grid, follow);
    QObject::connect(grid->model(), &QAbstractItemModel::rowsInserted, grid, follow);
    follow();
    return copy;
}
}  // namespace

// In-class initializers run in declaration order: explorer is built before content, and the three
// models before the grids that take their addresses. The widgets are made without a parent and get
// one when they are put into layouts and pages.
struct DestinationTab::Impl {
    DestinationTab* tab;
    Context& context;
    fb::TfrDBExplorer explorer;
    fb::TdmData& data;
    ExplorerContentModel content{explorer};
    SequencesModel sequences;
    UdfModel udfs;
    // The destination outlives the tab and keeps its listeners: they check this before reaching the tab.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    // Set by the first RefreshAll so the detach listener is added only once.
    bool listening = false;
    bool busy = false;  // a menu command is running

    QLabel* laDstDBName = new QLabel;
    QTabWidget* pages = new QTabWidget;
    QListWidget* lbTables = new QListWidget;
    QToolButton* btRefresh = new QToolButton;
    QComboBox* cbDataCharset = new QComboBox;
    QTableView* dbgContent = NewGrid("dbgContent", &content);
    QTableView* dbgDstSeq = NewGrid("dbgDstSeq", &sequences);
    QTableView* dbgUDFs = NewGrid("dbgUDFs", &udfs);
    QToolBar* sequencesBar = new QToolBar;
    // The six action pointers stay unset until BuildBrowser and BuildUdfs run from Build.
    QAction* acDropTable;
    QAction* acEmptyTable;
    QAction* acCountRows;
    QAction* acEmptyAll;
    QAction* acShowModulesOnly;
    QAction* acShowAll;

    Impl(DestinationTab* t, Context& c, fb::TdmData& d)
        : tab(t), context(c), explorer(c), data(d), sequences(d.Sequences()), udfs(d.Udfs()) {}

    void Build();
    QWidget* BuildBrowser();
    QWidget* BuildUdfs();
    void ShowTables();
    void ShowLabel();
    void UpdateMenu();
    void ShowUdfState();
    void TableChosen(const QString& name);
    void RefreshList();
    void Command(const std::function<void()>& command);
    void OnDetach(bool closing);
    void SyncViews();
    void UdfHeaderClicked(int column);
    void FitColumns();
};

// The left side holds the refresh button over the table list; the right side holds the
// character-set row over the content grid. The three per-table actions start without captions
// because UpdateMenu sets them from the explorer's menu.
QWidget* DestinationTab::Impl::BuildBrowser() {
    lbTables->setObjectName("lbTables");
    btRefresh->setObjectName("btRefresh");
    btRefresh->setText(text::kRefreshTables);
    btRefresh->setToolTip(text::kRefreshTablesHint);
    btRefresh->setIcon(tab->style()->standardIcon(QStyle::SP_BrowserReload));
    btRefresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    acDropTable = NewAction(lbTables, "acDropTable", {});
    acEmptyTable = NewAction(lbTables, "acEmptyTable", {});
    acCountRows = NewAction(lbTables, "acCountRows", {});
    acEmptyAll = NewAction(lbTables, "acEmptyAll", msg::kEmptyAllItem);
    lbTables->setContextMenuPolicy(Qt::ActionsContextMenu);
    lbTables->addActions({acCountRows, acDropTable, acEmptyTable, acEmptyAll});

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(btRefresh, 0, Qt::AlignLeft);
    leftLayout->addWidget(lbTables, 1);

    // The character set the content's 8-bit text is read in: a NONE or single-byte destination gives its
    // bytes as stored.
    cbDataCharset->setObjectName("cbDataCharset");
    // Each item's data is the set's number, and the saved option is used as a position in the
    // combo. For example, an option of 5 with three sets falls back to position 0; the content
    // then gets that item's number, not the position.
    for (const DataCharset& set : DataCharsets()) cbDataCharset->addItem(QString::fromUtf8(text::OnThisPlatform(set.name)), set.number);
    const int start = context.options.dataCharset;
    cbDataCharset->setCurrentIndex(start >= 0 && start < cbDataCharset->count() ? start : 0);
    content.SetDataCharset(cbDataCharset->currentData().toInt());
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* charsetRow = new QHBoxLayout;
    charsetRow->addWidget(new QLabel(text::kBrowserCharset));
    charsetRow->addWidget(cbDataCharset);
    charsetRow->addStretch(1);
    rightLayout->addLayout(charsetRow);
    rightLayout->addWidget(dbgContent, 1);

    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({240, 900});

    // Each connection uses tab as its context, so the handler goes away with the tab.
    QObject::connect(btRefresh, &QToolButton::clicked, tab, [this] { RefreshList(); });
    QObject::connect(cbDataCharset, &QComboBox::currentIndexChanged, tab,
                     [this] { content.SetDataCharset(cbDataCharset->currentData().toInt()); });
    // Selecting a new item fires both currentTextChanged and itemClicked. The second call finds
    // the same table already open in TableChosen and returns, so the table loads once.
    QObject::connect(lbTables, &QListWidget::currentTextChanged, tab, [this](const QString& t) { TableChosen(t); });
    // A click on the table already selected opens it again after a reconnect closed it.
    QObject::connect(lbTables, &QListWidget::itemClicked, tab, [this](QListWidgetItem* item) { TableChosen(item->text()); });
    // Every menu action goes through Command, which locks the list and reads it again afterwards.
    QObject::connect(acCountRows, &QAction::triggered, tab, [this] { Command([this] { explorer.CountRowsCommand(); }); });
    QObject::connect(acDropTable, &QAction::triggered, tab, [this] { Command([this] { explorer.DropTableCommand(); }); });
    QObject::connect(acEmptyTable, &QAction::triggered, tab, [this] { Command([this] { explorer.EmptyTableCommand(); }); });
    QObject::connect(acEmptyAll, &QAction::triggered, tab, [this] { Command([this] { explorer.EmptyAllTablesCommand(); }); });
    return split;
}

// QActionGroup is exclusive by default, so only one of the two check states holds. Each toggle
// changes the data's view, resets the model, fits the columns and shows the check and sort
// indicator again.
QWidget* DestinationTab::Impl::BuildUdfs() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar;
    auto* group = new QActionGroup(page);
    acShowModulesOnly = NewAction(group, "acShowModulesOnly", text::kShowModulesOnly);
    acShowAll = NewAction(group, "acShowAll", text::kShowAll);
    for (QAction* a : {acShowModulesOnly, acShowAll}) {
        a->setCheckable(true);
        group->addAction(a);
        bar->addAction(a);
    }
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);
    layout->addWidget(dbgUDFs, 1);
    QObject::connect(acShowModulesOnly, &QAction::triggered, tab, [this] {
        data.ShowOnlyModuleNames(true);
        udfs.Reset();
        dbgUDFs->resizeColumnsToContents();
        ShowUdfState();
    });
    QObject::connect(acShowAll, &QAction::triggered, tab, [this] {
        data.ShowOnlyModuleNames(false);
        udfs.Reset();
        dbgUDFs->resizeColumnsToContents();
        ShowUdfState();
    });
    return page;
}

// Both sortable grids start with indicator -1, which shows no sort. A sequences header click moves
// the indicator only when SortByColumn found an order for that column, and always shows it
// ascending. After each explorer refresh, the constraint views reopen when the data has them, and
// tablesRefreshed is emitted.
void DestinationTab::Impl::Build() {
    laDstDBName->setObjectName("laDstDBName");
    laDstDBName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = laDstDBName->font();
    bold.setBold(true);
    laDstDBName->setFont(bold);
    pages->setObjectName("pcDestination");

    pages->addTab(BuildBrowser(), text::kTablesPage);
    // The sequences' page: its tool bar (the window puts its refresh there) over the grid.
    auto* sequencesPage = new QWidget;
    auto* sequencesLayout = new QVBoxLayout(sequencesPage);
    sequencesLayout->setContentsMargins(0, 0, 0, 0);
    sequencesBar->setObjectName("tbSequences");
    sequencesBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    sequencesLayout->addWidget(sequencesBar);
    sequencesLayout->addWidget(dbgDstSeq, 1);
    pages->addTab(sequencesPage, text::kSequencesPage);
    pages->addTab(BuildUdfs(), text::kUdfsPage);

    // The names take the width: a value pushed to the far right would be hard to read against its name.
    StretchColumn(dbgDstSeq, kSequenceNameColumn);
    AddCopyAction(dbgDstSeq, "acCopySeqCell");
    AddCopyAction(dbgUDFs, "acCopyUdfCell");
    for (QTableView* grid : {dbgDstSeq, dbgUDFs}) {
        grid->horizontalHeader()->setSectionsClickable(true);
        grid->horizontalHeader()->setSortIndicatorShown(true);
        grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    }
    QObject::connect(dbgDstSeq->horizontalHeader(), &QHeaderView::sectionClicked, tab, [this](int column) {
        if (sequences.SortByColumn(column)) dbgDstSeq->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
    });
    QObject::connect(dbgUDFs->horizontalHeader(), &QHeaderView::sectionClicked, tab,
                     [this](int column) { UdfHeaderClicked(column); });

    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(laDstDBName);
    layout->addWidget(pages, 1);
    explorer.SetAfterRefresh([this] {
        if (auto* constraints = data.Constraints()) constraints->OpenViews();
        emit tab->tablesRefreshed();
    });
    ShowTables();
    ShowLabel();
    ShowUdfState();
}

QToolBar* DestinationTab::SequencesBar() const { return impl_->sequencesBar; }

void DestinationTab::Impl::ShowLabel() {
    laDstDBName->setText(Q(fb::DestinationLabel(data.IsDestinationConnected(), data.ConnectionString())));
}

// Drop, empty and count are enabled together by dropEnabled; this method sets only the caption of
// acEmptyAll, never its enabled state.
void DestinationTab::Impl::UpdateMenu() {
    const fb::ExplorerMenu menu = explorer.Menu();
    acDropTable->setText(Q(menu.dropCaption));
    acEmptyTable->setText(Q(menu.emptyCaption));
    acCountRows->setText(Q(menu.countCaption));
    acEmptyAll->setText(Q(menu.emptyAllCaption));
    for (QAction* a : {acDropTable, acEmptyTable, acCountRows}) a->setEnabled(menu.dropEnabled);
}

// Signals are blocked while the list is rebuilt: otherwise clear, addItem and setCurrentItem would
// emit currentTextChanged and reload the content through TableChosen. The selection is restored
// only when the explorer has a non-empty selected name that is still in the list.
void DestinationTab::Impl::ShowTables() {
    {
        const QSignalBlocker quiet(lbTables);
        lbTables->clear();
        for (const auto& name : explorer.Tables()) lbTables->addItem(Q(name));
        const auto found = lbTables->findItems(Q(explorer.Selected()), Qt::MatchExactly);
        if (!explorer.Selected().empty() && !found.isEmpty()) lbTables->setCurrentItem(found.front());
    }
    UpdateMenu();
}

void DestinationTab::Impl::FitColumns() {
    dbgDstSeq->resizeColumnsToContents();
    dbgUDFs->resizeColumnsToContents();
}

// The sort column is the last one whose Field equals the view's orderField; when none matches, -1
// removes the indicator.
void DestinationTab::Impl::ShowUdfState() {
    const fb::UdfView& view = data.Udfs();
    (view.modulesOnly ? acShowModulesOnly : acShowAll)->setChecked(true);
    int column = -1;
    for (int i = 0; i < udfs.columnCount(); ++i)
        if (view.orderField == UdfModel::Field(i)) column = i;
    dbgUDFs->horizontalHeader()->setSortIndicator(column, view.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// For example, with the order on column 2 ascending, a click on 2 gives descending, a second click
// on 2 gives ascending, and a click on 0 gives column 0 ascending. A column without a field is
// ignored.
void DestinationTab::Impl::UdfHeaderClicked(int column) {
    const char* field = UdfModel::Field(column);
    if (!field) return;
    const fb::UdfView& view = data.Udfs();
    // The same column again turns the order round; another column starts ascending.
    const bool descending = view.orderField == field && !view.descending;
    data.SetUdfOrder(field, descending);
    udfs.Reset();
    ShowUdfState();
}

// This does nothing during a command, or when the chosen table is already selected and open. A
// failed Select closes the content, so the grid shows no rows rather than the previous table's.
// The inner scope restores the cursor before the columns are fitted.
void DestinationTab::Impl::TableChosen(const QString& name) {
    const std::string table = name.toStdString();
    if (busy || (table == explorer.Selected() && explorer.ContentOpen())) return;
    {
        const WaitCursor wait;
        content.Changing([&] {
            if (!explorer.Select(table)) explorer.CloseContent();
        });
    }
    dbgContent->resizeColumnsToContents();
    UpdateMenu();
}

// The refresh can close or reopen the content, so it runs inside a reset before the list is shown
// again.
void DestinationTab::Impl::RefreshList() {
    if (busy) return;
    content.Changing([&] { explorer.RefreshTableList(nullptr); });
    ShowTables();
}

void DestinationTab::Impl::Command(const std::function<void()>& command) {
    // Emptying every table pumps events: the browser must not start another change in the middle of one.
    if (busy) return;
    busy = true;
    lbTables->setEnabled(false);
    btRefresh->setEnabled(false);
    // Done's destructor runs on leaving the function, even when the command throws, after
    // ShowTables. This re-enables the list and the button and clears busy; Changing ends its reset
    // in the same way.
    struct Done {
        Impl* d;
        ~Done() {
            d->busy = false;
            d->lbTables->setEnabled(true);
            d->btRefresh->setEnabled(true);
        }
    } done{this};
    // Every command ends with the list read again, which reopens the selected table when it is still there.
    content.Changing(command);
    ShowTables();
}

// The timer's context is tab, so the deferred sync is dropped if the tab is destroyed first.
void DestinationTab::Impl::OnDetach(bool closing) {
    content.Changing([&] { explorer.OnDestinationDetach(closing); });
    if (closing) ShowTables();
    // The destination refills its lists after the listeners ran; the views catch up once it is done.
    QTimer::singleShot(0, tab, [this] { SyncViews(); });
}

// Both models are reset before the columns are fitted, so the widths follow the new rows.
void DestinationTab::Impl::SyncViews() {
    sequences.Reset();
    udfs.Reset();
    FitColumns();
    ShowTables();
    ShowLabel();
    ShowUdfState();
}

DestinationTab::DestinationTab(Context& context, fb::TdmData& data, QWidget* parent)
    : QWidget(parent), impl_(new Impl(this, context, data)) {
    setObjectName("tsDestination");
    impl_->Build();
}

// Deleting impl_ also releases alive, so the destination's listener finds its weak_ptr expired and
// no longer reaches Impl.
DestinationTab::~DestinationTab() {
    // The views and their handlers go before the models and the browser they reach.
    delete impl_->pages;
    delete impl_;
}

void DestinationTab::RefreshAll() {
    Impl& d = *impl_;
    if (!d.listening) {
        // The listener holds the raw Impl pointer beside a weak_ptr; it calls OnDetach only while
        // lock still finds alive.
        d.data.AddDetachListener([alive = std::weak_ptr<int>(d.alive), impl = impl_](bool closing) {
            if (alive.lock()) impl->OnDetach(closing);
        });
        d.listening = true;
    }
    // The table list is read from the data's export database inside a content reset. Sequences and
    // the UDF list are read only when a destination is connected; the UDF list is re-applied with
    // its current modulesOnly setting. The sequences' indicator is cleared, then every view is
    // brought up to date.
    d.content.Changing([&] { d.explorer.RefreshTableList(d.data.ExportDataBase()); });
    if (d.data.IsDestinationConnected()) {
        d.data.RefreshDestinationSequences();
        d.data.ShowOnlyModuleNames(d.data.Udfs().modulesOnly);
    }
    d.dbgDstSeq->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    d.SyncViews();
    d.dbgContent->resizeColumnsToContents();
}

void DestinationTab::RefreshTables() { impl_->RefreshList(); }

void DestinationTab::AddPage(QWidget* page, const QString& title) { impl_->pages->addTab(page, title); }

int DestinationTab::InsertPage(int index, QWidget* page, const QString& title) {
    return impl_->pages->insertTab(index, page, title);
}

// Hidden and disabled together, so the page can neither be seen nor reached.
void DestinationTab::HidePage(int index) {
    impl_->pages->setTabVisible(index, false);
    impl_->pages->setTabEnabled(index, false);
}

}  // namespace korvandel::shell
