/*
 * Builds one page per constraint kind inside the destination tab. Each page has a tool bar of
 * actions on every item of its kind, a grid of that kind's registry rows, a context menu for the
 * current row and a status bar of counts. The static TabLayouts table decides the columns,
 * captions, page order and which page is hidden; each model keeps a reference into that table,
 * which lasts for the program's life. Every action goes through ConstraintFamilies and then
 * Reload, which reads the rows again from the registry in the current sort order, restores the
 * selection by name and refreshes the status panels. AddConstraintTabs reloads every page when the
 * destination tab reports its tables refreshed.
 */
#include "shell/constraint_tabs.h"

#include <QAbstractTableModel>
#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "constraints/messages.h"
#include "shell/constraint_texts.h"
#include "shell/destination_tab.h"
#include "shell/grid_view.h"
#include "shell/wait_cursor.h"

namespace korvandel::shell {

namespace {

// Names which value of a TConstraintItem a column shows; Text and OrderColumn both switch on it.
enum class Field { Status, Name, Relation, Source, RefRelation, RefSource, Inconsistent, IntegrityError, CountError,
                   Match, DeleteRule, UpdateRule, IndexRef, Unique, IndexType };

struct Column {
    const char* caption;
    Field field;
    // A hidden column stays in the model but is hidden in the grid, as the Nulls page does with
    // the constraint name.
    bool hidden = false;
};

// The order column of the status table a field sorts by; empty for a blob, which can not order.
const char* OrderColumn(Field f) {
    // Source, RefSource, IntegrityError and CountError fall to the default and return empty, so
    // Sort ignores clicks on those headers.
    switch (f) {
        case Field::Status: return "STATUS";
        case Field::Name: return "RDB$CONSTRAINT_NAME";
        case Field::Relation: return "RDB$RELATION_NAME";
        case Field::RefRelation: return "REFRELATION_NAME";
        case Field::Inconsistent: return "INCONSISTENTITEMS";
        case Field::Match: return "RDB$MATCH_OPTION";
        case Field::DeleteRule: return "RDB$DELETE_RULE";
        case Field::UpdateRule: return "RDB$UPDATE_RULE";
        case Field::IndexRef: return "INDEXREF";
        case Field::Unique: return "RDB$UNIQUE_FLAG";
        case Field::IndexType: return "RDB$INDEX_TYPE";
        default: return "";
    }
}

// kind is matched against the kind passed to each page. grid is the grid's object name, and it
// also names the page and its menu.
struct TabLayout {
    const char* kind;
    const char* title;
    const char* grid;
    std::vector<Column> columns;
    // A hidden layout gives a page that is disabled and hidden from the tab bar.
    bool hidden = false;
};

const std::vector<TabLayout>& TabLayouts() {
    using F = Field;
    // Built once on first use and kept for the program's life, so references taken through
    // LayoutOf and held by the models stay valid. The order here is the order of the pages.
    static const std::vector<TabLayout> layouts = {
        {kKindTrigger, "Triggers", "dbgTriggers",
         {{"Status", F::Status}, {"Relation", F::Relation}, {"Trigger Name", F::Name}, {"Trigger body", F::Source},
          {"Last Integrity Error", F::IntegrityError}}},
        {kKindDomain, "Domains", "dbgDomains",
         {{"Status", F::Status}, {"Domain", F::Name}, {"Check constraint", F::Source}, {"Not Null", F::Unique},
          {"Inconsistent Items", F::Inconsistent}, {"Last Integrity Error", F::IntegrityError},
          {"Check for Inconsistent Items Error", F::CountError}}},
        {kKindForeignKey, "Foreign Keys", "dbgForeignKeys",
         {{"Status", F::Status}, {"Constraint Name", F::Name}, {"Detail Relation", F::Relation}, {"FK Fields", F::Source},
          {"Master Relation", F::RefRelation}, {"PK Fields", F::RefSource}, {"Inconsistent Items", F::Inconsistent},
          {"Last Integrity Error", F::IntegrityError}, {"Check for Inconsistent Items Error", F::CountError},
          {"MATCH_OPTION", F::Match}, {"DELETE_RULE", F::DeleteRule}, {"UPDATE_RULE", F::UpdateRule},
          {"TempIndex", F::IndexRef}}},
        {kKindCheck, "Checks", "dbgChecks",
         {{"Status", F::Status}, {"Constraint Name", F::Name}, {"Relation", F::Relation}, {"Check", F::Source},
          {"Inconsistent Items", F::Inconsistent}, {"Last Integrity Error", F::IntegrityError},
          {"Check for Inconsistent Items Error", F::CountError}}},
        {kKindNotNull, "Nulls", "dbgNulls",
         {{"Status", F::Status}, {"Constraint Name", F::Name, true}, {"Relation", F::Relation}, {"Fields", F::Source},
          {"Inconsistent Items", F::Inconsistent}, {"Last Integrity Error", F::IntegrityError},
          {"Check for Inconsistent Items Error", F::CountError}}},
        {kKindUnique, "Uniques", "dbgUnique",
         {{"Status", F::Status}, {"Constraint Name", F::Name}, {"Relation", F::Relation}, {"Fields", F::Source},
          {"Inconsistent Items", F::Inconsistent}, {"Last Integrity Error", F::IntegrityError},
          {"Check for Inconsistent Items Error", F::CountError}}},
        {kKindStProc, "Stored Procedures", "dbgStProcs",
         {{"Status", F::Status}, {"Procedure Name", F::Name}, {"Procedure body", F::Source},
          {"Last Integrity Error", F::IntegrityError}},
         true},
        {kKindIndex, "User Indices", "dbgIndices",
         {{"Status", F::Status}, {"Relation", F::Relation}, {"Index Name", F::Name}, {"Fields", F::Source},
          {"Unique", F::Unique}, {"Type", F::IndexType}, {"Inconsistent Items", F::Inconsistent},
          {"Last Integrity Error", F::IntegrityError}, {"Check for Inconsistent Items Error", F::CountError}}},
    };
    return layouts;
}

const TabLayout& LayoutOf(const std::string& kind) {
    for (const TabLayout& s : TabLayouts()) {
        if (kind == s.kind) return s;
    }
    // A kind missing from the table throws, and the throw leaves the ConstraintTab constructor.
    throw std::logic_error("no constraint tab for " + kind);
}

QString OneLine(const std::string& text) {
    QString s = QString::fromStdString(text);
    // Only CR LF pairs become spaces; a lone "\n" stays in the text.
    s.replace("\r\n", " ");
    return s;
}

bool MentionsMissingUdf(const std::string& text) {
    // Matches the missing-external-function text as a case-insensitive substring. The result
    // drives both the prefix in the message columns and the magenta row colour.
    return QString::fromStdString(text).contains(text::kUdfNotFound, Qt::CaseInsensitive);
}

// The tool bar actions of a tab: object name, caption, hint and what they run.
enum class Family { Deactivate, Activate, Count, Delete, Rescan, CreateIndexes, DropIndexes, Separator };
struct ToolEntry {
    const char* name;
    const char* caption;
    const char* hint;
    Family family;
};

// Domains are the fallback: any kind not matched above gets the domain actions. Separator entries
// carry empty strings and only draw a line between groups. Triggers and stored procedures get no
// count or delete actions, and their status bar likewise shows no inconsistent count.
std::vector<ToolEntry> ToolsOf(const std::string& kind) {
    using F = Family;
    const ToolEntry sep{"", "", "", F::Separator};
    if (kind == kKindForeignKey) {
        return {{"acDisableAllForeignKeys", "Deactivate all", "Deactivate all Foreign Keys", F::Deactivate},
                {"acEnableAllForeignKeys", "Activate all", "Activate all Foreign Keys", F::Activate},
                {"acCountIIFK", "Count inconsistent items", "Count inconsistent items for inactive FKs", F::Count},
                {"acDeleteAllIIFK", "Delete inconsistent items", "Delete all active inconsistent items for FK", F::Delete},
                sep,
                {"acRescanFK", "Rescan FK", "", F::Rescan},
                sep,
                {"acDFKCreateIndexes", "Create indexes instead of deactivated FK", "", F::CreateIndexes},
                {"acDFKDeleteIndexes", "Delete emulated indexes for FK", "", F::DropIndexes}};
    }
    if (kind == kKindCheck) {
        return {{"acDisableAllChecks", "Deactivate all Checks", "", F::Deactivate},
                {"acEnableAllChecks", "Activate all Checks", "", F::Activate},
                {"acCountIIChecks", "Count inconsistent items for check", "", F::Count},
                {"acDeleteAllIICheck", "Delete All inconsistent items for check", "", F::Delete}, sep,
                {"acRescanChecks", "Rescan Checks", "", F::Rescan}};
    }
    if (kind == kKindNotNull) {
        return {{"acDisableAllNulls", "Deactivate all Not Nulls", "", F::Deactivate},
                {"acEnableAllNulls", "Activate all Not Nulls", "", F::Activate},
                {"acCountIINulls", "Count inconsistent items of not null", "", F::Count},
                {"acDeleteAllIINulls", "Delete All inconsistent items of not null", "", F::Delete}, sep,
                {"acRescanNulls", "Rescan Nulls", "", F::Rescan}};
    }
    if (kind == kKindUnique) {
        return {{"acDisableAllUniques", "Deactivate all Uniques", "", F::Deactivate},
                {"acEnableAllUniques", "Activate all Uniques", "", F::Activate},
                {"acCountIIUnique", "Count inconsistent items of unique", "Count inconsistent items of inactive unique", F::Count},
                {"acDeleteAllIIUniques", "Delete All inconsistent items of unique", "", F::Delete}, sep,
                {"acRescanUnique", "Rescan Unique", "", F::Rescan}};
    }
    if (kind == kKindTrigger) {
        return {{"acDisableAllTriggers", "Deactivate all Triggers", "", F::Deactivate},
                {"acEnableAllTriggers", "Activate all Triggers", "", F::Activate}, sep,
                {"acRescanTriggers", "Rescan Triggers", "", F::Rescan}};
    }
    if (kind == kKindIndex) {
        return {{"acDisableAllIndices", "Deactivate all Indices", "", F::Deactivate},
                {"acEnableAllIndices", "Activate all Indices", "", F::Activate},
                {"acCountIIIndices", "Count inconsistent items of indices", "Count inconsistent items of inactive indices", F::Count},
                {"acDeleteAllIIIndices", "Delete All inconsistent items of indices", "", F::Delete}, sep,
                {"acRescanIndices", "Rescan Indices", "", F::Rescan}};
    }
    if (kind == kKindStProc) {
        return {{"acDisableAllStProcs", "Deactivate all Stored Procedures", "", F::Deactivate},
                {"acEnableAllStProcs", "Activate all Stored Procedures", "", F::Activate}, sep,
                {"acRescanStProcs", "Rescan Stored Procedures", "", F::Rescan}};
    }
    return {{"acDisableAllDomainsConstraints", "Deactivate all Domain constraints", "", F::Deactivate},
            {"acEnableAllDomainsConstraints", "Activate all  Domain constraints", "", F::Activate},
            {"acCountIIDomainsConstraints", "Count inconsistent items for domains", "", F::Count},
            {"acDeleteAllIIDomainsConstraints", "Delete All inconsistent items for domains", "", F::Delete}, sep,
            {"acRescanDomains", "Rescan Domains", "", F::Rescan}};
}

}  // namespace

// The registry rows of one kind, drawn by the grid rules of the tabs.
class ConstraintModel : public QAbstractTableModel {
public:
    // Holds a reference to a layout from TabLayouts, which outlives the model.
    ConstraintModel(const TabLayout& layout, QObject* parent) : QAbstractTableModel(parent), layout_(layout) {}

    // Uses a full reset rather than row inserts, so the view drops its current index.
    // ConstraintTab::Reload restores the selection afterwards by name.
    void SetRows(std::vector<TConstraintItem> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const std::vector<TConstraintItem>& Rows() const { return rows_; }
    const TabLayout& Layout() const { return layout_; }

    int rowCount(const QModelIndex& = {}) const override { return static_cast<int>(rows_.size()); }
    int columnCount(const QModelIndex& = {}) const override { return static_cast<int>(layout_.columns.size()); }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        // Supplies only horizontal display captions; the tab hides the vertical header.
        if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) return {};
        return QString(layout_.columns[static_cast<std::size_t>(section)].caption);
    }
    QString Text(const TConstraintItem& item, Field f) const {
        const bool domains = layout_.kind == std::string(kKindDomain);
        switch (f) {
            case Field::Status: return QString::fromStdString(StatusText(item.status));
            case Field::Name: return QString::fromStdString(item.name);
            case Field::Relation: return QString::fromStdString(item.relation);
            case Field::Source: return OneLine(item.source);
            case Field::RefRelation: return QString::fromStdString(item.refRelation);
            case Field::RefSource: return OneLine(item.refSource);
            case Field::Inconsistent:
                // For indices, only unique ones (flag 1) show a count; the others show an empty
                // cell. A negative count shows "Unknown", so -1 gives "Unknown" and 0 gives "0".
                if (layout_.kind == std::string(kKindIndex) && item.uniqueFlag.value_or(0) != 1) return {};
                return item.inconsistentItems < 0 ? QString("Unknown") : QString::number(item.inconsistentItems);
            case Field::IntegrityError:
            case Field::CountError: {
                const std::string& m = f == Field::IntegrityError ? item.integrityMessage : item.countMessage;
                // A message naming the missing external function gets the warning prefix in front
                // of the message itself.
                return (MentionsMissingUdf(m) ? QString(text::kExternalUdfMissing) : QString()) + OneLine(m);
            }
            case Field::Match: return QString::fromStdString(item.matchOption);
            case Field::DeleteRule: return QString::fromStdString(item.deleteRule);
            case Field::UpdateRule: return QString::fromStdString(item.updateRule);
            case Field::IndexRef:
                // Shows the temporary index number after the prefix, so 12 gives the prefix
                // followed by "12". The cell is empty when the foreign key has no emulation index.
                return item.indexRef ? QString(msg::kTempFkPrefix) + QString::number(*item.indexRef) : QString();
            case Field::Unique:
                if (item.uniqueFlag.value_or(0) != 1) return {};
                // On the Domains page the same flag marks not-null, and the column there is
                // captioned "Not Null".
                return domains ? QString("NOT NULL") : QString("Unique");
            // A missing type counts as 0 and shows "Asc"; only 1 shows "Desc".
            case Field::IndexType: return item.indexType.value_or(0) == 1 ? QString("Desc") : QString("Asc");
        }
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const TConstraintItem& item = rows_[static_cast<std::size_t>(index.row())];
        const Field f = layout_.columns[static_cast<std::size_t>(index.column())].field;
        switch (role) {
            case Qt::DisplayRole: return Text(item, f);
            case Qt::ToolTipRole:
                if (f == Field::IndexRef && item.indexRef) return QString(text::kTempIndexHint) + Text(item, f);
                return Text(item, f);
            case Qt::ForegroundRole:
                // The colour applies to the whole row, not one cell. Magenta, for a missing
                // external function in either message, wins over red for any other integrity
                // error; a row with no error keeps the default colour.
                if (MentionsMissingUdf(item.integrityMessage) || MentionsMissingUdf(item.countMessage)) return QColor(Qt::magenta);
                if (!item.integrityMessage.empty()) return QColor(Qt::red);
                return {};
            case Qt::FontRole: {
                QFont font;
                // Inactive rows are italic and deactivated rows bold, so the two states stay
                // distinct in every column.
                font.setItalic(item.status == kInactive);
                font.setBold(item.status == kDeactivated);
                return font;
            }
            default: return {};
        }
    }

private:
    const TabLayout& layout_;
    std::vector<TConstraintItem> rows_;
};

ConstraintTab::ConstraintTab(Context& context, ConstraintFamilies& families, std::string kind, QWidget* parent)
    : QWidget(parent), context_(context), families_(families), kind_(std::move(kind)) {
    const TabLayout& layout = LayoutOf(kind_);
    model_ = new ConstraintModel(layout, this);
    grid_ = NewReadOnlyGrid(this, layout.grid, model_, QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->hide();
    for (std::size_t c = 0; c < layout.columns.size(); ++c) grid_->setColumnHidden(static_cast<int>(c), layout.columns[c].hidden);
    grid_->horizontalHeader()->setSectionsClickable(true);
    grid_->horizontalHeader()->setSortIndicatorShown(true);
    grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);  // the default order has no column
    // A header click goes to Sort, which changes the order the registry returns instead of sorting
    // in the view.
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { Sort(column); });
    tools_ = new QToolBar(this);
    tools_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    BuildTools();
    menu_ = new QMenu(this);
    BuildMenu();
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is rebuilt for the current row each time it is requested.
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PreparedMenu()->popup(grid_->viewport()->mapToGlobal(at)); });

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    const bool fk = kind_ == kKindForeignKey;
    const bool counted = kind_ != kKindTrigger && kind_ != kKindStProc;
    // Five panels: 0 and 2 are fixed labels, 1 and 3 are filled by Reload with counts, and 4 stays
    // empty. Empty labels get stretch 1 and take the spare width, which includes the blank third
    // panel of triggers and stored procedures.
    for (const QString& label : {QString(fk ? text::kExistsDeactivated : text::kActiveInactive), QString(),
                                 QString(counted ? text::kInconsistent : ""), QString(), QString()}) {
        auto* panel = new QLabel(label, status);
        panels_.push_back(panel);
        status->addWidget(panel, label.isEmpty() ? 1 : 0);
    }
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(tools_);
    box->addWidget(grid_, 1);
    box->addWidget(status);
    // The stored-procedure page is built like the rest and then disabled as a whole.
    if (layout.hidden) setEnabled(false);
}

ConstraintTab::~ConstraintTab() = default;

void ConstraintTab::BuildTools() {
    for (const ToolEntry& t : ToolsOf(kind_)) {
        if (t.family == Family::Separator) {
            tools_->addSeparator();
            continue;
        }
        QAction* a = tools_->addAction(QString::fromUtf8(t.caption));
        a->setObjectName(t.name);
        if (*t.hint) a->setToolTip(QString::fromUtf8(t.hint));
        // Stored-procedure actions are created but stay disabled.
        if (kind_ == kKindStProc) a->setEnabled(false);
        const Family family = t.family;
        connect(a, &QAction::triggered, this, [this, family] {
            // The quote option is read when the action fires, so a change on the configuration tab
            // applies to the next run.
            const bool quote = context_.options.quoteNames;
            // Rescan bypasses RunOnKind, so it works on an empty grid and shows no message box.
            if (family == Family::Rescan) {
                const WaitCursor wait;
                families_.RescanKind(kind_);
                Reload();
                return;
            }
            RunOnKind([this, family, quote]() -> std::string {
                switch (family) {
                    case Family::Deactivate: families_.DeactivateKind(kind_, quote); break;
                    case Family::Activate: families_.ActivateKind(kind_, quote); break;
                    case Family::Count: families_.CountInconsistentOfKind(kind_, quote); break;
                    // Only the delete action reports a number, the records removed; every other
                    // action reports done.
                    case Family::Delete: return text::DeletedRecords(families_.DeleteInconsistentOfKind(kind_, quote));
                    case Family::CreateIndexes: families_.CreateTempFKIndexesAll(quote); break;
                    case Family::DropIndexes: families_.DropTempFKIndexesAll(quote); break;
                    default: break;
                }
                return text::kDone;
            });
        });
    }
}

void ConstraintTab::RunOnKind(const std::function<std::string()>& action) {
    // A kind-wide action on an empty grid only warns, and no families call is made.
    if (model_->Rows().empty()) {
        context_.ui.WarningBox(text::kDatasetEmpty, text::kConstraintCleanup);
        return;
    }
    std::string message;
    {
        // The wait cursor ends before Reload and the message box, so the box appears with the
        // normal cursor.
        const WaitCursor wait;
        message = action();
    }
    // Reload runs before the message, so the grid behind the box already shows the new state.
    Reload();
    context_.ui.WarningBox(message, text::kConstraintCleanup);
}

const TConstraintItem* ConstraintTab::Current() const {
    const QModelIndex current = grid_->currentIndex();
    // Returns null when no cell is current or the current row is past the last row.
    if (!current.isValid() || current.row() >= static_cast<int>(model_->Rows().size())) return nullptr;
    return &model_->Rows()[static_cast<std::size_t>(current.row())];
}

void ConstraintTab::RunOnRow(const std::function<std::string(const TConstraintItem&)>& action) {
    const TConstraintItem* current = Current();
    if (!current) return;
    // The copy also matters because Reload replaces the model's rows, which would leave the
    // pointer from Current() dangling.
    const TConstraintItem item = *current;  // the rows are read again by the action
    std::string message;
    {
        const WaitCursor wait;
        message = action(item);
    }
    Reload();
    // An empty message means success with nothing to report, as activate and deactivate return it;
    // no box is shown then.
    if (!message.empty()) context_.ui.WarningBox(message, text::kConstraintCleanup);
}

void ConstraintTab::BuildMenu() {
    // Only the name is set here; PreparedMenu adds the items on each popup.
    menu_->setObjectName("pm" + QString::fromUtf8(LayoutOf(kind_).grid));
}

QMenu* ConstraintTab::PreparedMenu() {
    // Clearing first keeps actions from earlier popups out of this one; with no current row the
    // menu stays empty.
    menu_->clear();
    const TConstraintItem* item = Current();
    if (!item) return menu_;
    const QString name = QString::fromStdString(item->name);
    const bool quote = context_.options.quoteNames;
    const auto add = [this](const QString& caption, const char* objectName, std::function<std::string(const TConstraintItem&)> run) {
        QAction* a = menu_->addAction(caption);
        a->setObjectName(objectName);
        connect(a, &QAction::triggered, this, [this, run] { RunOnRow(run); });
    };
    const auto deactivate = [this, quote](const TConstraintItem& i) {
        // DeactivateOne signals success with 0 and ActivateOne with true. Either failure shows the
        // done-with-error text.
        return families_.DeactivateOne(kind_, quote, i.name) == 0 ? std::string() : std::string(text::kDoneWithError);
    };
    const auto activate = [this, quote](const TConstraintItem& i) {
        return families_.ActivateOne(kind_, quote, i.name) ? std::string() : std::string(text::kDoneWithError);
    };
    const auto count = [this, quote](const TConstraintItem& i) {
        const std::int64_t n = families_.CountInconsistentOne(kind_, quote, i.name);
        // A negative count means the count could not be made; otherwise the found-records text
        // shows n.
        return n < 0 ? std::string(text::kCantFoundInconsistent) : text::FoundRecords(n);
    };
    const auto remove = [this, quote](const TConstraintItem& i) {
        return text::DeletedRecords(families_.DeleteInconsistentOne(kind_, quote, i.name));
    };
    const bool fk = kind_ == kKindForeignKey;
    const bool index = kind_ == kKindIndex;
    const bool plain = kind_ == kKindTrigger || kind_ == kKindStProc;
    // Count and delete are offered for every kind except triggers and stored procedures, and for
    // indices only when the row is unique (flag 1).
    const bool countable = !plain && (!index || item->uniqueFlag.value_or(0) == 1);
    if (countable) {
        add((fk ? "Delete inconsistent items for " : "delete inconsistent items for ") + name, "miDeleteInconsistent", remove);
        add((fk ? "Count inconsistent items for " : "count inconsistent items for ") + name, "miCountInconsistent", count);
    }
    if (fk) {
        const QString on = QString::fromStdString(item->relation) + " (" + QString::fromStdString(item->source) + ")";
        // A foreign key without an emulation index offers to create one, and one with an index
        // offers to drop it, never both.
        if (!item->indexRef) {
            add("Emulate " + name + " by index on " + on, "miEmulate", [this, quote](const TConstraintItem& i) {
                families_.CreateTempFKIndexOne(quote, i.name);
                return std::string(text::kDone);
            });
        } else {
            add("Remove emulation index for  " + name + " by index on " + on, "miRemoveEmulation",
                [this, quote](const TConstraintItem& i) {
                    families_.DropTempFKIndexOne(quote, i.name);
                    return std::string(text::kDone);
                });
        }
    }
    // Foreign key and index rows offer every change away from their current status, so an inactive
    // row gets both Activate and Deactivate. Other kinds only move from active to deactivated and
    // back, so an inactive row gets neither.
    if (fk || index) {
        if (item->status != kActive) add("Activate " + name, "miActivate", activate);
        if (item->status != kDeactivated) add("Deactivate " + name, "miDeactivate", deactivate);
    } else {
        if (item->status == kActive) add("Deactivate " + name, "miDeactivate", deactivate);
        if (item->status == kDeactivated) add("Activate " + name, "miActivate", activate);
    }
    QAction* copy = menu_->addAction(text::kCopyCell);
    copy->setObjectName("miCopyCell");
    connect(copy, &QAction::triggered, this, [this] {
        const QModelIndex i = grid_->currentIndex();
        // Copies the display text of the current cell, including any missing-function prefix and
        // the one-line form; with no current cell it copies empty text.
        QApplication::clipboard()->setText(i.isValid() ? i.data().toString() : QString());
    });
    if (kind_ == kKindStProc) {
        // Stored-procedure menus are built in full, then every item is disabled.
        for (QAction* a : menu_->actions()) a->setEnabled(false);
    }
    return menu_;
}

void ConstraintTab::Sort(int column) {
    const auto& columns = model_->Layout().columns;
    if (column < 0 || column >= static_cast<int>(columns.size())) return;
    const char* order = OrderColumn(columns[static_cast<std::size_t>(column)].field);
    if (!*order) return;
    // Clicking the same order column again flips the direction; another column starts ascending.
    // Status, Status, Relation gives STATUS ascending, STATUS descending, then RDB$RELATION_NAME
    // ascending.
    descending_ = orderField_ == order ? !descending_ : false;
    orderField_ = order;
    grid_->horizontalHeader()->setSortIndicator(column, descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
    // The rows are read again from the registry in the new order.
    Reload();
}

void ConstraintTab::Reload() {
    const TConstraintItem* current = Current();
    // The current row's name is kept so the same item can be selected again after the model reset.
    const std::string keep = current ? current->name : std::string();
    DBConstrainter* registry = families_.Registry();
    std::vector<TConstraintItem> rows;
    if (registry) {
        // A registry failure is logged and leaves the grid empty instead of leaving the page.
        try {
            rows = registry->View(kind_, orderField_, descending_);
        } catch (const std::exception& e) {
            context_.log.ExportError(e.what());
        }
    }
    model_->SetRows(std::move(rows));
    // The captions and the texts both show whole; long sources and messages are cut at a third of the width.
    grid_->resizeColumnsToContents();
    // The cap is a third of the page width but at least 200: a 900-pixel page caps at 300 and a
    // 450-pixel page at 200. Columns already narrower keep their fitted width.
    const int widest = std::max(200, width() / 3);
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (grid_->columnWidth(c) > widest) grid_->setColumnWidth(c, widest);
    }
    for (int r = 0; r < model_->rowCount(); ++r) {
        // Each row with the kept name is selected in turn, so with duplicate names the last one
        // wins.
        if (model_->Rows()[static_cast<std::size_t>(r)].name == keep) grid_->selectRow(r);
    }
    // With nothing selected again, the first row becomes current so the context menu and row
    // actions have a target.
    if (!grid_->currentIndex().isValid() && model_->rowCount() > 0) grid_->selectRow(0);
    const bool counted = kind_ != kKindTrigger && kind_ != kKindStProc;
    if (registry) {
        // Panel 1 shows not-deactivated over deactivated, such as "12/3"; panel 3 shows the sum of
        // inconsistent items, blank for triggers and stored procedures.
        panels_[1]->setText(QString::number(registry->CountNotDeactivated(kind_)) + "/" +
                            QString::number(registry->CountDeactivated(kind_)));
        panels_[3]->setText(counted ? QString::number(registry->SumInconsistent(kind_)) : QString());
    } else {
        // With no registry, both count panels are cleared.
        panels_[1]->clear();
        panels_[3]->clear();
    }
}

std::vector<ConstraintTab*> AddConstraintTabs(DestinationTab& tab, Context& context, ConstraintFamilies& families) {
    std::vector<ConstraintTab*> tabs;
    // Page 0 is the table browser; the constraint pages follow in table order.
    int at = 1;  // after the table browser
    for (const TabLayout& layout : TabLayouts()) {
        auto* page = new ConstraintTab(context, families, layout.kind, &tab);
        page->setObjectName(QString("ts") + QString::fromUtf8(layout.grid + 3));  // dbgTriggers -> tsTriggers
        const int index = tab.InsertPage(at++, page, layout.title);
        // The page is still inserted first, so the indices keep the table's order, and then it is
        // hidden.
        if (layout.hidden) tab.HidePage(index);
        tabs.push_back(page);
    }
    // Every page reloads when the destination tab reports its tables refreshed; the list of pages
    // is copied into the handler.
    QObject::connect(&tab, &DestinationTab::tablesRefreshed, &tab, [tabs] {
        for (ConstraintTab* t : tabs) t->Reload();
    });
    return tabs;
}

}  // namespace korvandel::shell
