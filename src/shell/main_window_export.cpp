// The window's side of the export into the destination: one relation ("Extract Current"), every relation
// ("Extract All tables"), the generators, and which relations an export leaves out.
// The export's texts come before any Qt header: Qt's keyword macros would change names inside them.
#include "export/messages.h"
#include "export/recover.h"
#include "export/relation_export.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "common/errors.h"
#include "common/text_utils.h"
#include "destination/destination.h"
#include "metadata/sql_names.h"
#include "shell/config_tab.h"
#include "shell/controls_off.h"
#include "shell/database_tab.h"
#include "shell/destination_tab.h"
#include "shell/export_data_dialog.h"
#include "shell/export_texts.h"
#include "shell/ext_proc_dialog.h"
#include "shell/extract_table_dialog.h"
#include "shell/generators_page.h"
#include "shell/main_window.h"
#include "shell/qt_ui_services.h"
#include "shell/questions.h"
#include "shell/wait_cursor.h"

namespace korvandel::shell {

// The generator update also gets a button on the Generators page, backed by the same action.
void MainWindow::BuildExportActions() {
    actions_.extractCurrent = MakeGuardedAction(text::kExtractCurrent, "acExtractCurrent", [this] { ExtractCurrent(); });
    actions_.extractAll = MakeGuardedAction(text::kExtractAll, "acExtractAll", [this] { ExtractAll(); });
    actions_.updateGenerators = MakeGuardedAction(text::kUpdateGenerators, "acUpdateGenerators", [this] { UpdateGenerators(); });

    databaseTab_->Generators()->AddButton(actions_.updateGenerators, text::kUpdateGeneratorsButton)
        ->setObjectName("btUpdateGenerators");

    QMenu* relations = databaseTab_->RelationMenu();
    relations->addSeparator();
    // The relation menu's export entry triggers Extract Current only while that action is enabled,
    // so the menu follows the action's enabled state.
    actions_.exportCurrentRelation = relations->addAction(text::kExportCurrentRelation);
    actions_.exportCurrentRelation->setObjectName("miExportCurrent");
    connect(actions_.exportCurrentRelation, &QAction::triggered, this, [this] {
        if (actions_.extractCurrent->isEnabled()) actions_.extractCurrent->trigger();
    });
    // The exclusion entry starts with the no-relation caption and toggles the current row through
    // RunGuarded.
    actions_.disableForExport = relations->addAction(text::kExclusionNoRelation);
    actions_.disableForExport->setObjectName("miDisableForExport");
    connect(actions_.disableForExport, &QAction::triggered, this, [this] { RunGuarded([this] { ToggleExclusion(); }); });
}

// Returns a pointer into the session's mutable relation rows for the tab's current relation id. It
// returns null when no database is open, there is no tab, or no row matches. The pointer points
// into the list itself.
RelationListRow* MainWindow::CurrentRelationRow() {
    if (!session_->IsOpen() || !databaseTab_) return nullptr;
    const int id = databaseTab_->CurrentRelationId();
    for (RelationListRow& r : session_->Relations().MutableRows()) {
        if (r.relationId == id) return &r;
    }
    return nullptr;
}

void MainWindow::ToggleExclusion() {
    RelationListRow* row = CurrentRelationRow();
    if (!row) return;
    // Flips the flag on the row in place. The tab is told the row changed, and the actions are
    // refreshed.
    row->excludeFromExport = !row->excludeFromExport;
    databaseTab_->RelationRowChanged();
    UpdateActions();
}

// --- one relation ----------------------------------------------------------------------------------------

std::optional<std::string> MainWindow::ChooseExportTable(const RelationListRow& row, fb::Connection& destination,
                                                         bool manual) {
    // Loops until a table is chosen or the user gives up. In manual mode the user picks from the
    // destination's tables. Otherwise the first destination table whose name matches the
    // relation's, ignoring case, is returned in the destination's spelling; for example, relation
    // ORDERS matches table orders. If nothing matches, the user may have the table created once,
    // and then the search runs again. After that, or if creation is declined, the user is asked
    // whether to choose by hand. No returns nullopt; yes switches to manual.
    bool created = false;
    while (true) {
        if (manual) return AskDestinationTable(this, ListDestinationTables(destination, false));
        for (const std::string& table : ListDestinationTables(destination, false)) {
            if (EqualsIgnoringCase(table, row.name)) return table;
        }
        // A table made from the relation's own text and still not found is not offered to be made again.
        if (!created && ui_->Question(text::AskCreateTable(row.name), "")) {
            const WaitCursor wait;
            ExecuteRelationDDL(destination, *context_, row, session_->DdlText(row.relationId), true);
            destinationTab_->RefreshTables();
            created = true;
            continue;
        }
        if (!ui_->Question(text::kAskManualTable, "")) return std::nullopt;
        manual = true;
    }
}

bool MainWindow::ConfirmColumnCount(const RelationListRow& row, fb::Connection& destination, const std::string& table) {
    // Opens a read-committed write transaction that is committed on agreement and rolled back on
    // refusal.
    fb::Transaction transaction(destination, fb::Tpb::ReadCommittedWrite);
    std::optional<fb::Statement> query;
    // In double quotes when names are quoted; bare otherwise, unless the parser would read it as something else.
    const std::string sql = "select * from " + SqlNames(session_->NameRules(options_.quoteNames)).Write(table);
    try {
        query.emplace(transaction, sql);
    } catch (const std::exception& e) {
        // The export reports the table it can not use itself; the count can not be asked about.
        log_->Error(text::PrepareExportFailed(e.what()));
        // Returns true when the select cannot be prepared, so the export goes on and reports the
        // unusable table itself.
        return true;
    }
    try {
        query->Open();
        query->Close();
    } catch (const std::exception& e) {
        // A failed execution is only logged: the column names are still read from the prepared
        // statement.
        log_->Error(text::ExecuteExportFailed(e.what()));
    }
    const int columns = static_cast<int>(query->ColumnNames().size());
    // Releases the statement before the transaction is ended.
    query.reset();
    // A count that differs from the relation's own needs a yes. For example, 5 fields against 6
    // columns asks; No rolls back and stops the export.
    if (columns != row.fieldsCount && !AskWarningYesNo(this, text::AskColumnCountsDiffer(row.fieldsCount, columns))) {
        transaction.Rollback();
        return false;
    }
    transaction.Commit();
    return true;
}

void MainWindow::ExtractCurrent() {
    fb::Connection* destination = dm_->ExportDataBase();
    // Needs a destination, an open database and at least one relation row, and then a current row
    // with at least one field.
    if (!destination || !session_->IsOpen() || session_->Relations().Count() == 0) return;
    const RelationListRow* current = CurrentRelationRow();
    if (!current || current->fieldsCount == 0) return;
    // The list may be rebuilt while dialogs are open: the export works on the row as it was chosen.
    const RelationListRow row = *current;
    ui_->SetStatusText(text::ExtractingRelationId(row.relationId));

    ExtractTableDialog confirm(row.name, row.relationId, row.pageCount, this);
    const int choice = confirm.exec();
    // Any dialog result other than Automatic or Manual cancels. Manual sends ChooseExportTable
    // straight to the user's own pick.
    if (choice != ExtractTableDialog::kAutomatic && choice != ExtractTableDialog::kManual) return;
    const int startPage = confirm.StartPage();
    if (confirm.CurrentMode() == ExtractTableDialog::Mode::Last) {
        // In Last mode, the log records what the chosen percent means for the start page.
        log_->Info(text::LastPercentMeans(confirm.LastPercent(), startPage));
    }
    const std::optional<std::string> table = ChooseExportTable(row, *destination, choice == ExtractTableDialog::kManual);
    if (!table || !ConfirmColumnCount(row, *destination, *table)) return;

    DataExporter exporter(*session_, *destination, ExportSettings::FromOptions(options_), &subst_);
    int result = -1;
    // Destination row counts for this relation-to-table pair, taken before the export, for the
    // loss report to compare against.
    const TableRows before = CountDestinationRows(*destination, {{row.relationId, *table}});
    RunWithWait(msg::kExtractingData, [&] { result = exporter.ExportRelation(row, *table, startPage); });
    ShowExtractResult(result);
    if (!exporter.Results().empty()) {
        // The single relation's results are wrapped as an all-relations result. Its terminated
        // flag comes from the last result, so the same loss report serves both exports.
        ExportAllResult one;
        one.relations = exporter.Results();
        one.terminated = one.relations.back().terminated;
        ShowLossReport(ExportLossReport(*session_, *destination, one, &before));
    }
    destinationTab_->RefreshAll();
    ReloadLogView();
}

// Teardown runs in reverse order: the controls come back first when ControlsOff ends, then Finish
// closes the wait window, even when work throws.
void MainWindow::RunWithWait(const std::string& title, const std::function<void()>& work, bool canTerminate) {
    struct Finish {
        MainWindow* w;
        ~Finish() { w->ui_->CloseWait(); }
    } finish{this};
    ui_->ShowWait(title, false, canTerminate);
    const ControlsOff off(*this);
    work();
}

void MainWindow::ShowExtractResult(std::int64_t result) {
    // A negative result counts as a user stop only when termination was requested; otherwise it
    // reports errors. Progress is reset in every case.
    if (result < 0 && ui_->TerminateRequested()) {
        ui_->SetStatusText(msg::kTerminatedByUser);
        ui_->InfoBox(msg::kTerminatedByUser, "");
    } else if (result < 0) {
        ui_->InfoBox(text::kDoneWithErrors, "");
    } else {
        ui_->InfoBox(text::DoneExtracted(static_cast<int>(result)), "");
    }
    ui_->ResetProgress();
}

// --- every relation ----------------------------------------------------------------------------------------

void MainWindow::ExtractAll() {
    // Set before any check, so it is on even when the export never starts.
    options_.autorefresh = true;
    if (!session_->IsOpen()) return;
    fb::Connection* destination = dm_->ExportDataBase();
    if (!destination || session_->Relations().Count() == 0) return;

    FillChoices choices;
    // With kind 2, FillDestination turns the controls off only after the constraint dialog returns
    // a choice, not at once.
    choices.kind = 2;
    choices.generators = false;  // asked for afterwards, as its own action does
    // Yes means the structure is ready; it is confirmed, and no tables are made. No asks whether
    // to create every table, and refusing that needs a confirmation too. Cancel at any point
    // stops.
    switch (AskYesNoCancel(this, text::kAskStructureReady)) {
        case Answer::Yes:
            // Confirms the answer just given: Return goes on with it.
            if (!AskWarningYesNo(this, text::kAskOnlyExisting, true)) return;
            choices.structure = false;
            break;
        case Answer::No:
            switch (AskYesNoCancel(this, text::kAskCreateAllTables)) {
                case Answer::Yes: choices.structure = true; break;
                case Answer::No:
                    if (!AskWarningYesNo(this, text::kAskNoNewTables, true)) return;
                    choices.structure = false;
                    break;
                case Answer::Cancel: return;
            }
            break;
        case Answer::Cancel: return;
    }
    // Generators are updated only when FillDestination reports that it ran.
    if (FillDestination(choices)) UpdateGenerators();
}

bool MainWindow::FillDestination(const FillChoices& choices) {
    if (!dm_->ExportDataBase() || !session_->IsOpen()) return false;
    std::optional<ControlsOff> off;
    // The controls go off only once the dialog returns options; a cancelled dialog leaves them on.
    const auto ask = [this, &off](const ExportConstraintOptions& start) {
        std::optional<ExportConstraintOptions> chosen = AskExportConstraintOptions(this, start);
        if (chosen) off.emplace(*this);
        return chosen;
    };
    // Without the dialog the controls go off at once: nothing else may touch the destination meanwhile.
    if (choices.kind != 2) off.emplace(*this);
    RecoverResult result;
    {
        // However FillDatabase ends, the database and config tabs reload and the first relation is
        // selected.
        struct Restore {
            MainWindow* w;
            ~Restore() {
                w->databaseTab_->Reload();
                w->configTab_->Reload();
                w->databaseTab_->GoToFirstRelation();
            }
        } restore{this};
        result = FillDatabase(*session_, *dm_, choices, &subst_, ask);
        // Controls come back on before the Restore guard's reloads run.
        off.reset();
    }
    destinationTab_->RefreshAll();
    // False when the data phase did not run, which also keeps ExtractAll from updating generators.
    if (!result.data.ran) return false;

    if (choices.rows) {
        std::string lines;
        for (const RelationExportResult& r : result.data.relations) {
            // Non-empty summaries are joined with CRLF. For example, the summaries A, empty and B
            // give A\r\nB.
            if (!r.summary.empty()) lines += (lines.empty() ? "" : "\r\n") + r.summary;
        }
        log_->ExportInfo(msg::kSummaryInfo);
        log_->ExportInfo(msg::SummaryDatabase(session_->PrimaryFileName(), lines));
        ui_->InfoBox(msg::AllDone(result.data.exported), "");
    }
    // When the destination has constraints, they are rescanned with the current quoting and the
    // tab is refreshed again.
    if (fb::DestinationConstraints* constraints = dm_->Constraints()) {
        constraints->Rescan(options_.quoteNames);
        destinationTab_->RefreshAll();
    }
    if (choices.rows) ShowLossReport(std::move(result.report));
    ReloadLogView();
    return true;
}

void MainWindow::UpdateGenerators(bool ask) {
    fb::Connection* destination = dm_->ExportDataBase();
    // Nothing happens without a destination, an open database and at least one generator. When ask
    // is set, the user must agree first.
    if (!destination || !session_->IsOpen() || session_->Generators().Count() == 0) return;
    if (ask && !ui_->Question(msg::kAskUpdateGenerators, "")) return;
    {
        // The wait cursor covers only the update itself, not the message that follows.
        const WaitCursor wait;
        UpdateDestinationGenerators(*session_, *destination, options_.quoteNames);
    }
    ui_->InfoBox(msg::kGeneratorsUpdated, "");
    dm_->RefreshDestinationSequences();
    destinationTab_->RefreshAll();
}

}  // namespace korvandel::shell
