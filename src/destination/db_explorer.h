#pragma once
// The destination table browser: the list of user tables, the content of the selected one, and the
// commands of its menu (count rows, drop, empty one or all tables) with their questions and answers.
// The desktop shows it in the destination tab and in the export's table picker.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/context.h"
#include "destination/fb_client.h"

namespace korvandel::fb {

struct ExplorerMenu {
    std::string dropCaption;
    std::string emptyCaption;
    std::string countCaption;
    std::string emptyAllCaption;
    bool dropEnabled = false;   // also empty and count
};

class TfrDBExplorer {
public:
    explicit TfrDBExplorer(Context& context) : context_(context) {}
    ~TfrDBExplorer();

    // Remembers a given connection (none keeps the last one), refills the list, selects the table that
    // was selected when it is still there and shows its content; then runs afterRefresh (the status views).
    void RefreshTableList(Connection* connection);
    void SetAfterRefresh(std::function<void()> afterRefresh) { afterRefresh_ = std::move(afterRefresh); }
    const std::vector<std::string>& Tables() const { return tables_; }
    const std::string& Selected() const { return selected_; }
    // Selects a listed table and shows its content; false for a name not in the list.
    bool Select(const std::string& name);

    // The content of the table: its columns and the first rows; more rows come with FetchMore.
    bool ShowTableContent(const std::string& name, std::size_t firstRows = 200);
    std::size_t FetchMore(std::size_t rows);
    void CloseContent();
    const std::vector<std::string>& ContentColumns() const { return columns_; }
    const std::vector<std::vector<ColumnValue>>& ContentRows() const { return rows_; }
    bool ContentOpen() const { return statement_ != nullptr; }

    ExplorerMenu Menu() const;
    // The menu's commands on the selected table; each asks and reports as the user sees it. The result:
    // whether the command ran and succeeded.
    std::optional<std::int64_t> CountRowsCommand();
    bool DropTableCommand();
    bool EmptyTableCommand();
    bool EmptyAllTablesCommand();

    // The destination is about to detach: the content closes; when it goes away for good the browser
    // forgets it.
    void OnDestinationDetach(bool closing);

    // Rolls back what the browser holds and attaches anew, so that nothing keeps a table in use.
    void ResetBrowserConnection();

private:
    bool Usable() const { return connection_ && connection_->Attached(); }
    void ReportFailure(const std::exception& e);
    // Asks, resets the connection, runs the action on the selected table and reports; the list is refilled.
    bool TableCommand(const std::string& question, void (*action)(Connection&, const std::string&),
                      std::string (*done)(const std::string&));

    Context& context_;
    Connection* connection_ = nullptr;
    std::function<void()> afterRefresh_;
    std::vector<std::string> tables_;
    std::string selected_;
    std::string contentTable_;
    std::unique_ptr<Transaction> transaction_;
    std::unique_ptr<Statement> statement_;
    std::vector<std::string> columns_;
    std::vector<std::vector<ColumnValue>> rows_;
};

}  // namespace korvandel::fb
