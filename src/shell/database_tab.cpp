/*
 * Builds the database tab over a DatabaseSession. The left side holds the relation grid, its
 * status bar and four option boxes; the right side holds inner pages for the pages summary with
 * its page map, DDL, preview data, indices and generators. Reload binds every page to the
 * session's lists when the session is open, or clears them, and then selects the first relation. A
 * change of current row runs RelationChanged, which updates the DDL and the preview and emits
 * currentRelationChanged. The option boxes write into context.options and refill the lists they
 * affect, while SyncBoxes copies the options back into the boxes with their signals blocked so
 * that no refill runs.
 */
#include "shell/database_tab.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "common/text_utils.h"
#include "shell/database_texts.h"
#include "shell/ddl_page.h"
#include "shell/indices_page.h"
#include "shell/generators_page.h"
#include "shell/grid_view.h"
#include "shell/page_map.h"
#include "shell/pages_summary.h"
#include "shell/preview_page.h"
#include "shell/relation_model.h"
#include "shell/wait_cursor.h"
#include "storage/lowest_db_structure.h"

namespace korvandel::shell {

namespace {
// Looks up the caption for a control name in OptionTable, and returns the name itself when no
// entry matches.
const char* OptionCaption(const char* control) {
    for (const OptionInfo& info : OptionTable()) {
        if (std::string_view(info.control) == control) return info.caption;
    }
    return control;
}

// The box's object name is the control name that the caption was matched against.
QCheckBox* OptionBox(QWidget* parent, const char* control) {
    auto* box = new QCheckBox(QString::fromUtf8(OptionCaption(control)), parent);
    box->setObjectName(control);
    return box;
}

QLabel* StatusLabel(QWidget* parent, const char* name, const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}
}  // namespace

// All widget pointers stay null until Build, which creates them with the tab or the status bar as
// Qt parent.
struct DatabaseTab::Impl {
    DatabaseTab& tab;
    Context& context;
    DatabaseSession& session;

    RelationModel* relations = nullptr;
    QTableView* grid = nullptr;
    QStatusBar* statusBar = nullptr;
    QLabel* relationCount = nullptr;
    QLabel* dataPageCount = nullptr;
    QCheckBox* showAll = nullptr;
    QCheckBox* quoteNames = nullptr;
    QCheckBox* gens32 = nullptr;
    QCheckBox* autorefresh = nullptr;
    QMenu* relationMenu = nullptr;
    QAction* refreshPreview = nullptr;
    QAction* viewStructure = nullptr;
    QTabWidget* pages = nullptr;
    PagesSummary* summary = nullptr;
    PageMap* pageMap = nullptr;
    PreviewDataPage* preview = nullptr;
    GeneratorsPage* generators = nullptr;
    DdlPage* ddl = nullptr;
    IndicesPage* indices = nullptr;

    Impl(DatabaseTab& owner, Context& c, DatabaseSession& s) : tab(owner), context(c), session(s) {}

    void Build();
    // Null when the grid has no valid current index, for example when the list is empty.
    const RelationListRow* CurrentRow() const {
        const QModelIndex current = grid->currentIndex();
        return current.isValid() ? relations->RowAt(current.row()) : nullptr;
    }
    // Makes a row current without the grid's signal; the caller decides what follows.
    void SetCurrentRow(int row) {
        const QSignalBlocker block(grid->selectionModel());
        // An out-of-range row clears the selection. This covers the -1 that RowOf gives for an
        // unknown relation and row 0 of an empty list.
        if (row < 0 || row >= relations->rowCount()) {
            grid->selectionModel()->clear();
            return;
        }
        const QModelIndex index = relations->index(row, RelationModel::kName);
        // ClearAndSelect with Rows selects the whole row and drops any earlier selection.
        grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        grid->scrollTo(index);
    }
    void RelationChanged();
    // SetCurrentRow followed by RelationChanged, so the DDL and the preview follow the new row; on
    // an empty list they are given no row.
    void GoToFirstRow() {
        SetCurrentRow(0);
        RelationChanged();
    }
    // A click on the page map: the relation becomes current and its data is shown; nothing for a
    // relation the list does not hold.
    void ShowRelationData(int relationId, std::uint32_t firstPage, std::uint32_t lastPage);
    void UpdateStatusBar();
    void UpdateDetectedColumns();
    void UpdateRelationActions();
    void SyncBoxes();
    void RefillRelations();
    void RefillGenerators();
    void RefillIndices();
    void ViewStructure();
    void ShowError(const std::exception& e) { context.ui.ErrorBox(e.what(), text::kFillErrorTitle); }
};

void DatabaseTab::Impl::Build() {
    relations = new RelationModel(&tab);
    grid = NewReadOnlyGrid(&tab, "dbgRelList", relations, QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionsClickable(true);
    // Relation lists are short: the columns fit their contents and the name takes what is left.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // This call comes after the all-columns setting so that it overrides it for the name column
    // alone.
    header->setSectionResizeMode(RelationModel::kName, QHeaderView::Stretch);
    QObject::connect(header, &QHeaderView::sectionClicked, &tab, [this](int column) {
        // The id is read before sorting, because sorting moves rows and the index of the current
        // row no longer names the same relation.
        const int id = tab.CurrentRelationId();
        relations->SortByColumn(column);
        // The same relation stays current: the preview need not be read again.
        SetCurrentRow(relations->RowOf(id));
    });
    // User moves in the grid reach RelationChanged through this signal; SetCurrentRow blocks it.
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, &tab,
                     [this](const QModelIndex&, const QModelIndex&) { RelationChanged(); });

    relationMenu = new QMenu(&tab);
    refreshPreview = relationMenu->addAction(QString::fromUtf8(text::kRefreshPreview));
    refreshPreview->setObjectName("miRefreshPreview");
    viewStructure = relationMenu->addAction(QString::fromUtf8(text::kViewStructure));
    viewStructure->setObjectName("miViewStructure");
    QObject::connect(refreshPreview, &QAction::triggered, &tab, [this] { preview->Refresh(true); });
    QObject::connect(viewStructure, &QAction::triggered, &tab, [this] { ViewStructure(); });
    // A custom menu policy makes the grid report the click position, which is in viewport
    // coordinates and is mapped to global coordinates for the popup.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(grid, &QWidget::customContextMenuRequested, &tab,
                     [this](const QPoint& at) { relationMenu->popup(grid->viewport()->mapToGlobal(at)); });

    statusBar = new QStatusBar(&tab);
    statusBar->setObjectName("sbRelations");
    statusBar->setSizeGripEnabled(false);
    relationCount = StatusLabel(statusBar, "laRelationCount");
    dataPageCount = StatusLabel(statusBar, "laDataPageCount");
    statusBar->addWidget(StatusLabel(statusBar, "laRelations", QString::fromUtf8(text::kRelationsLabel)));
    statusBar->addWidget(relationCount, 1);
    statusBar->addWidget(StatusLabel(statusBar, "laNonEmptyDp", QString::fromUtf8(text::kNonEmptyDpLabel)));
    // The two counters share the spare width 1:2.
    statusBar->addWidget(dataPageCount, 2);

    showAll = OptionBox(&tab, "cbShowAllRels");
    quoteNames = OptionBox(&tab, "cbQuoteNames");
    gens32 = OptionBox(&tab, "cb32bitGens");
    autorefresh = OptionBox(&tab, "cbAutorefresh");
    // Each box writes its option first and then refills the lists that depend on it. Only showAll
    // and quoteNames emit actionsChanged.
    QObject::connect(showAll, &QCheckBox::toggled, &tab, [this](bool on) {
        context.options.showAllRels = on;
        RefillRelations();
        emit tab.actionsChanged();
    });
    QObject::connect(quoteNames, &QCheckBox::toggled, &tab, [this](bool on) {
        context.options.quoteNames = on;
        RefillRelations();
        RefillIndices();
        emit tab.actionsChanged();
    });
    // The generator width option affects only the generator list.
    QObject::connect(gens32, &QCheckBox::toggled, &tab, [this](bool on) {
        context.options.gens32bit = on;
        RefillGenerators();
    });
    // Turning autorefresh on reloads the preview, and turning it off empties the preview grid.
    QObject::connect(autorefresh, &QCheckBox::toggled, &tab, [this](bool on) {
        context.options.autorefresh = on;
        if (on) preview->Refresh(true);
        else preview->ClearGrid();
    });

    summary = new PagesSummary(&tab);
    summary->setObjectName("tvPagesSummary");
    pageMap = new PageMap(&tab);
    QObject::connect(pageMap, &PageMap::relationClicked, &tab,
                     [this](int id, quint32 first, quint32 last) { ShowRelationData(id, first, last); });
    // The tree keeps the width its rows need; the map takes the rest and whatever the window gains.
    auto* summaryPage = new QSplitter(Qt::Horizontal, &tab);
    summaryPage->setObjectName("spPagesSummary");
    summaryPage->addWidget(summary);
    summaryPage->addWidget(pageMap);
    summaryPage->setStretchFactor(0, 0);
    summaryPage->setStretchFactor(1, 1);
    summaryPage->setChildrenCollapsible(false);
    preview = new PreviewDataPage(context, &tab);
    preview->setObjectName("tsPreviewData");
    generators = new GeneratorsPage(context, [this] { return session.NameRules(); }, &tab);
    generators->setObjectName("tsGenerators");
    ddl = new DdlPage(&tab);
    ddl->setObjectName("tsDDL");
    indices = new IndicesPage(context, &tab);
    indices->setObjectName("tsIndices");
    QObject::connect(indices->RefreshButton(), &QPushButton::clicked, &tab, [this] { RefillIndices(); });
    pages = new QTabWidget(&tab);
    pages->setObjectName("pcDataPreview");
    pages->addTab(summaryPage, QString::fromUtf8(text::kPagesSummaryPage));
    pages->addTab(ddl, QString::fromUtf8(text::kDdlPage));
    pages->addTab(preview, QString::fromUtf8(text::kPreviewDataPage));
    pages->addTab(indices, QString::fromUtf8(text::kIndicesPage));
    pages->addTab(generators, QString::fromUtf8(text::kGeneratorsPage));

    auto* left = new QWidget(&tab);
    auto* boxes = new QGridLayout;
    boxes->addWidget(showAll, 0, 0, 1, 2);
    boxes->addWidget(quoteNames, 1, 0);
    boxes->addWidget(gens32, 1, 1);
    boxes->addWidget(autorefresh, 2, 0, 1, 2);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(grid, 1);
    leftLayout->addWidget(statusBar);
    leftLayout->addLayout(boxes);
    left->setMinimumWidth(320);

    auto* splitter = new QSplitter(Qt::Horizontal, &tab);
    splitter->addWidget(left);
    splitter->addWidget(pages);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({440, 900});  // a proportion: the list keeps about a third of the width
    splitter->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(&tab);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);
}

void DatabaseTab::Impl::RelationChanged() {
    const RelationListRow* row = CurrentRow();
    const int previewIndex = pages->indexOf(preview);
    // The preview tab is disabled only for a relation with no data pages; with no current row it
    // stays enabled.
    pages->setTabEnabled(previewIndex, !row || row->pageCount > 0);
    // The DDL page gets the row only while the session is open, though the DDL text is fetched
    // whenever there is a row.
    ddl->Show(session.IsOpen() ? row : nullptr, row ? session.DdlText(row->relationId) : std::string());
    preview->SetRelation(row);
    emit tab.currentRelationChanged();
}

void DatabaseTab::Impl::ShowRelationData(int relationId, std::uint32_t firstPage, std::uint32_t lastPage) {
    const int row = relations->RowOf(relationId);
    if (row < 0) return;
    SetCurrentRow(row);
    RelationChanged();
    // A relation without data pages has its preview tab disabled, so nothing is shown.
    if (!pages->isTabEnabled(pages->indexOf(preview))) return;
    pages->setCurrentWidget(preview);
    // The preview counts a relation's data pages from 1 in the order it reads them: the first of them among
    // the clicked pages is shown; a click on a pointer or index page leaves the relation's first data page.
    if (const TRelDataPages* list = session.Image().DataPageLists().FindByRelation(relationId)) {
        const auto at = std::find_if(list->pages.begin(), list->pages.end(),
                                     [&](std::uint32_t p) { return p >= firstPage && p <= lastPage; });
        // For data pages {10, 15, 22} and a click on pages 15 to 15, the match is at index 1, so
        // position 2 is shown. A match at index 0 is skipped because the relation's first page is
        // already where the preview starts.
        if (at != list->pages.end() && at != list->pages.begin()) preview->ShowPosition(static_cast<int>(at - list->pages.begin()) + 1);
    }
}

void DatabaseTab::Impl::UpdateStatusBar() {
    // The texts come ready from the session's summary, and the same hint is set on the bar and on
    // both counters.
    const DatabaseSummaryText& panel = session.Summary().panel;
    relationCount->setText(QString::fromStdString(panel.relations));
    dataPageCount->setText(QString::fromStdString(panel.dataPages));
    const QString hint = QString::fromStdString(ToUnixLineBreaks(panel.hint));
    statusBar->setToolTip(hint);
    relationCount->setToolTip(hint);
    dataPageCount->setToolTip(hint);
}

void DatabaseTab::Impl::UpdateDetectedColumns() {
    // The detected name and field count differ from the shown ones only when external metadata names the
    // relations; without it the columns would repeat the others.
    const bool external = session.IsOpen() && session.Model().HasExternalMetadata();
    // Only columns that DetectedColumn marks are shown or hidden here; the rest keep their state.
    for (int c = 0; c < RelationModel::kColumnCount; ++c) {
        if (RelationModel::DetectedColumn(c)) grid->setColumnHidden(c, !external);
    }
}

void DatabaseTab::Impl::UpdateRelationActions() {
    // Both actions are disabled while the session is closed or the list is empty.
    const bool available = session.IsOpen() && relations->rowCount() > 0;
    refreshPreview->setEnabled(available);
    viewStructure->setEnabled(available);
}

void DatabaseTab::Impl::SyncBoxes() {
    const Options& options = context.options;
    // Without the blockers, setChecked would fire toggled, which writes the option back and
    // refills lists.
    const QSignalBlocker b1(showAll), b2(quoteNames), b3(gens32), b4(autorefresh);
    showAll->setChecked(options.showAllRels);
    quoteNames->setChecked(options.quoteNames);
    gens32->setChecked(options.gens32bit);
    autorefresh->setChecked(options.autorefresh);
    preview->SyncWithOptions();
}

void DatabaseTab::Impl::RefillRelations() {
    // With the session closed nothing is refilled, and the grid keeps what Reload gave it.
    if (!session.IsOpen()) return;
    {
        const WaitCursor wait;
        try {
            session.FillRelationList();
        } catch (const std::exception& e) {
            ShowError(e);
        }
    }
    // The model is refreshed even after a failed fill, so the grid shows whatever list the session
    // holds.
    relations->Refresh();
    UpdateDetectedColumns();
    UpdateStatusBar();
    UpdateRelationActions();
    // After a refill the first row becomes current; the earlier current relation is not kept.
    GoToFirstRow();
}

void DatabaseTab::Impl::RefillGenerators() {
    if (!session.IsOpen()) return;
    {
        const WaitCursor wait;
        try {
            session.FillSequencesList();
        } catch (const std::exception& e) {
            ShowError(e);
        }
    }
    generators->Refresh();
}

// Unlike the other refills, this one shows the session's indices script even when the session is
// closed.
void DatabaseTab::Impl::RefillIndices() {
    if (session.IsOpen()) {
        const WaitCursor wait;
        try {
            session.FillIndicesList();
        } catch (const std::exception& e) {
            ShowError(e);
        }
    }
    indices->Show(session.IndicesScript());
}

void DatabaseTab::Impl::ViewStructure() {
    const RelationListRow* row = CurrentRow();
    if (!row || !session.IsOpen()) return;
    // A negative ddl value on the row gives an empty text.
    const std::string ddl = row->ddl >= 0 ? session.DdlText(row->relationId) : std::string();
    context.ui.InfoBox(ToUnixLineBreaks(ddl), text::StructureTitle(row->relationId, row->name));
}

// Reload right after Build makes the first display match the session's state.
DatabaseTab::DatabaseTab(Context& context, DatabaseSession& session, QWidget* parent)
    : QWidget(parent), impl_(new Impl(*this, context, session)) {
    impl_->Build();
    Reload();
}

DatabaseTab::~DatabaseTab() { delete impl_; }

// The boxes are synced first with their signals blocked, so no option handler refills anything
// during the reload.
void DatabaseTab::Reload() {
    Impl& d = *impl_;
    d.SyncBoxes();
    const bool open = d.session.IsOpen();
    // With the session closed every page is given null, and the summary and map are cleared.
    d.preview->Attach(open ? &d.session.Model() : nullptr);
    d.relations->SetList(open ? &d.session.Relations() : nullptr);
    d.generators->SetList(open ? &d.session.Generators() : nullptr);
    d.indices->Show(d.session.IndicesScript());
    if (open) {
        ShowCensus(d.session.Image().Counters(), d.session.Image().PageSize());
        d.pageMap->Show(d.session);
    } else {
        d.summary->Clear();
        d.pageMap->Clear();
    }
    d.UpdateDetectedColumns();
    d.UpdateStatusBar();
    d.UpdateRelationActions();
    // The first row is chosen last, after the models hold the new lists, so RelationChanged sees
    // the new rows.
    d.GoToFirstRow();
}

void DatabaseTab::ShowCensus(const std::array<std::int32_t, 16>& counters, std::uint32_t pageSize) {
    impl_->summary->Show(counters, pageSize, impl_->context.options.supportAddress);
    // A census that reports while it runs belongs to an image not open yet: the map of the database
    // before it goes, and the finished census is drawn when the tab is reloaded with the image open.
    if (!impl_->session.IsOpen()) impl_->pageMap->Clear();
}

// Returns -1 when there is no current row.
int DatabaseTab::CurrentRelationId() const {
    const RelationListRow* row = impl_->CurrentRow();
    return row ? row->relationId : -1;
}

QMenu* DatabaseTab::RelationMenu() const { return impl_->relationMenu; }

DdlPage* DatabaseTab::Ddl() const { return impl_->ddl; }

IndicesPage* DatabaseTab::Indices() const { return impl_->indices; }

// Moves the current row without signals and updates only the DDL page; the preview is not changed
// and currentRelationChanged is not emitted.
void DatabaseTab::ShowRelation(int relationId) {
    impl_->SetCurrentRow(impl_->relations->RowOf(relationId));
    const RelationListRow* row = impl_->CurrentRow();
    impl_->ddl->Show(row, row ? impl_->session.DdlText(row->relationId) : std::string());
}

void DatabaseTab::GoToFirstRelation() { impl_->GoToFirstRow(); }

// Tells the grid that every column of the current row changed, so the row is repainted; nothing
// happens when there is no current row.
void DatabaseTab::RelationRowChanged() {
    const int row = impl_->relations->RowOf(CurrentRelationId());
    if (row < 0) return;
    emit impl_->relations->dataChanged(impl_->relations->index(row, 0),
                                       impl_->relations->index(row, RelationModel::kColumnCount - 1));
}

GeneratorsPage* DatabaseTab::Generators() const { return impl_->generators; }

QTabWidget* DatabaseTab::InnerPages() const { return impl_->pages; }

// After the folder changes, the first relation is made current again so the preview is read
// afresh.
void DatabaseTab::SetBlobFolder(const std::string& folder) {
    impl_->preview->SetBlobFolder(folder);
    impl_->GoToFirstRow();
}

}  // namespace korvandel::shell
