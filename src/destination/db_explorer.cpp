/*
 * Backs the destination table browser: it keeps the table list and the selection, and reads the
 * selected table in batches through its own read-only transaction and open statement. It also runs
 * the count, drop and empty commands. Each changing command first closes the browser's statement
 * and transaction and reattaches the connection. It then rebuilds the list, which reselects the
 * remembered table when that table still exists.
 */
#include "db_explorer.h"

#include <algorithm>

#include "common/text_utils.h"
#include "destination/destination.h"
#include "destination/messages.h"

namespace korvandel::fb {

TfrDBExplorer::~TfrDBExplorer() {
    // Errors while closing are swallowed so that the destructor does not throw.
    try {
        CloseContent();
    } catch (const std::exception&) {
    }
}

void TfrDBExplorer::RefreshTableList(Connection* connection) {
    // A null argument keeps the current connection, which is what the commands pass after their
    // work.
    if (connection) connection_ = connection;
    // The selection is saved before clearing, and Select later reopens its content only when the
    // table is still listed.
    const std::string remembered = selected_;
    tables_.clear();
    selected_.clear();
    CloseContent();
    if (Usable()) {
        try {
            tables_ = ListDestinationTables(*connection_, false);
        } catch (const std::exception& e) {
            ReportFailure(e);
        }
    }
    if (std::find(tables_.begin(), tables_.end(), remembered) != tables_.end()) Select(remembered);
    if (afterRefresh_) afterRefresh_();
}

bool TfrDBExplorer::Select(const std::string& name) {
    if (std::find(tables_.begin(), tables_.end(), name) == tables_.end()) return false;
    selected_ = name;
    ShowTableContent(name);
    return true;
}

void TfrDBExplorer::CloseContent() {
    // The statement is released before its transaction is committed and released.
    statement_.reset();
    if (transaction_ && transaction_->Active()) transaction_->Commit();
    transaction_.reset();
    columns_.clear();
    rows_.clear();
    contentTable_.clear();
}

bool TfrDBExplorer::ShowTableContent(const std::string& name, std::size_t firstRows) {
    CloseContent();
    if (TrimControl(name).empty() || !connection_) return false;
    try {
        if (!connection_->Attached()) connection_->Reconnect();
        transaction_ = std::make_unique<Transaction>(*connection_, Tpb::ReadOnly);
        // The table name is quoted for the connection's dialect.
        statement_ = std::make_unique<Statement>(*transaction_,
                                                 "select * from " + QuotedIdentifier(name, connection_->Params().dialect));
        statement_->Open();
        columns_ = statement_->ColumnNames();
        contentTable_ = name;
        // Only the first batch is read now; FetchMore adds more later from the statement, which
        // stays open.
        FetchMore(firstRows);
        return true;
    } catch (const std::exception& e) {
        statement_.reset();
        transaction_.reset();
        columns_.clear();
        rows_.clear();
        const std::string text = msg::ContentFailed(name, "ClientError", e.what());
        context_.log.Error(text);
        context_.ui.ErrorBox(text, msg::kAppTitleDestination);
        return false;
    }
}

std::size_t TfrDBExplorer::FetchMore(std::size_t rows) {
    std::size_t fetched = 0;
    // Stops at the batch size, at the end of the rows, or when no statement is open, and returns
    // how many rows were added (0 at the end).
    while (statement_ && fetched < rows && statement_->Fetch()) {
        rows_.push_back(statement_->Row());
        ++fetched;
    }
    return fetched;
}

ExplorerMenu TfrDBExplorer::Menu() const {
    ExplorerMenu m;
    // The single-table commands need a selection and a usable connection; otherwise the count
    // caption shows its disabled text.
    m.dropEnabled = !selected_.empty() && Usable();
    m.dropCaption = msg::DropTableItem(selected_);
    m.emptyCaption = msg::EmptyTableItem(selected_);
    m.countCaption = m.dropEnabled ? msg::CountRowsItem(selected_) : msg::kCountRowsDisabled;
    m.emptyAllCaption = msg::kEmptyAllItem;
    return m;
}

void TfrDBExplorer::ReportFailure(const std::exception& e) {
    context_.log.Error(e.what());
    context_.ui.ErrorBox(e.what(), msg::kDatabaseManagement);
}

void TfrDBExplorer::OnDestinationDetach(bool closing) {
    CloseContent();
    if (!closing) return;
    connection_ = nullptr;
    tables_.clear();
    selected_.clear();
}

void TfrDBExplorer::ResetBrowserConnection() {
    CloseContent();
    if (connection_) connection_->Reconnect();
}

std::optional<std::int64_t> TfrDBExplorer::CountRowsCommand() {
    if (!Menu().dropEnabled) return std::nullopt;
    try {
        const std::int64_t rows = CountRows(*connection_, selected_);
        context_.ui.InfoBox(msg::TableRows(selected_, rows), msg::kDatabaseManagement);
        return rows;
    } catch (const std::exception& e) {
        ReportFailure(e);
        return std::nullopt;
    }
}

bool TfrDBExplorer::TableCommand(const std::string& question, void (*action)(Connection&, const std::string&),
                                 std::string (*done)(const std::string&)) {
    if (!Menu().dropEnabled) return false;
    // The name is copied because the refresh after the action clears the selection.
    const std::string table = selected_;
    if (!context_.ui.Question(question, msg::kDatabaseManagement)) return false;
    bool ok = false;
    try {
        // Ends the browser's own transaction and reattaches the connection before the action, so
        // no browser read stays open on the table.
        ResetBrowserConnection();
        action(*connection_, table);
        context_.ui.InfoBox(done(table), msg::kDatabaseManagement);
        ok = true;
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
    // The list is rebuilt whether the action succeeded or not.
    RefreshTableList(nullptr);
    return ok;
}

bool TfrDBExplorer::DropTableCommand() {
    return TableCommand(msg::DropTableQuestion(selected_), &DropTable, &msg::TableDropped);
}

bool TfrDBExplorer::EmptyTableCommand() {
    return TableCommand(msg::EmptyTableQuestion(selected_), &EmptyTable, &msg::TableEmptied);
}

bool TfrDBExplorer::EmptyAllTablesCommand() {
    if (!Usable() || !context_.ui.Question(msg::kEmptyAllQuestion, msg::kDatabaseManagement)) return false;
    bool ok = false;
    // The list is copied because the refresh at the end replaces tables_.
    const std::vector<std::string> tables = tables_;
    try {
        ResetBrowserConnection();
        EmptyAllTables(*connection_, tables, [&](const std::string& table, std::size_t i) {
            context_.ui.SetStatusText("delete from " + QuotedIdentifier(table, connection_->Params().dialect) + ";");
            // The third of ten tables shows progress 3 of 10.
            context_.ui.SetProgress(static_cast<std::int64_t>(i + 1), 0, static_cast<std::int64_t>(tables.size()));
            context_.ui.Pump();
        });
        context_.ui.InfoBox(msg::kAllTablesEmpty, msg::kDatabaseManagement);
        ok = true;
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
    RefreshTableList(nullptr);
    // Progress and status are cleared after a failure as well.
    context_.ui.ResetProgress();
    context_.ui.SetStatusText("");
    return ok;
}

}  // namespace korvandel::fb
