// korvandel-cli dest: the healthy destination database. DB is a path for the engine embedded in this
// program, or host[/port]:path for a server.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/cli_ui.h"
#include "cli/commands.h"
#include "cli/dest_connect.h"
#include "cli/messages.h"
#include "cli/session.h"
#include "common/log_location.h"
#include "common/logger.h"
#include "common/text_utils.h"
#include "destination/client_library.h"
#include "destination/db_explorer.h"
#include "destination/destination.h"
#include "destination/dm_data.h"
#include "destination/messages.h"

namespace korvandel::cli {

namespace {

using nlohmann::ordered_json;

// Exit status is 0 on success and 1 when the destination could not be opened. Only this subcommand
// passes true to Open. The human line reads the database, server and database_dialect fields of
// Described(), so those fields must be there.
int Create(DestRun& run) {
    if (!run.Open(true)) return 1;
    const ordered_json doc = run.Described();
    run.Print(doc, "Created " + doc["database"].get<std::string>() + " (" + doc["server"].get<std::string>() + ", dialect " +
                       std::to_string(doc["database_dialect"].get<int>()) + ")");
    return 0;
}

int Connect(DestRun& run) {
    if (!run.Open(false)) return 1;
    ordered_json doc = run.Described();
    // The rule is the same one that Quote uses in the constraints commands: names are quoted for
    // every dialect except 1. For example, a dialect 3 destination gives true.
    doc["quote_names"] = run.dm.ExportDataBase()->Params().dialect != 1;
    doc["sequences"] = run.dm.Sequences().Count();
    ordered_json modules = ordered_json::array();
    // Takes the module name of each Udfs() row as it stands, without removing repeats, so the list
    // has one entry per row.
    for (const auto& u : run.dm.Udfs().rows) modules.push_back(u.moduleName);
    doc["udf_modules"] = modules;
    // The dialect and database_dialect fields are printed side by side because Described() reports
    // them separately and they can differ.
    run.Print(doc, "Database: " + doc["database"].get<std::string>() + "\nServer: " + doc["server"].get<std::string>() +
                       "\nDialect: " + std::to_string(doc["dialect"].get<int>()) + " (database " +
                       std::to_string(doc["database_dialect"].get<int>()) + ")\nCharacter set: " +
                       doc["charset"].get<std::string>() + "\nSequences: " + std::to_string(run.dm.Sequences().Count()));
    return 0;
}

// The all flag goes straight to ListDestinationTables and is set by --all. The human text has one
// name per line, then the count: two tables A and B print as "A\nB\n2 tables".
int Tables(DestRun& run, bool all) {
    if (!run.Open(false)) return 1;
    const auto names = fb::ListDestinationTables(*run.dm.ExportDataBase(), all);
    std::string human;
    for (const auto& n : names) human += n + "\n";
    run.Print({{"tables", names}}, human + std::to_string(names.size()) + " tables");
    return 0;
}

int Count(DestRun& run, const std::string& table) {
    if (!run.Open(false)) return 1;
    // The table name is passed exactly as typed, and the count is kept as 64 bits so that large
    // tables fit.
    const std::int64_t rows = fb::CountRows(*run.dm.ExportDataBase(), table);
    run.Print({{"table", table}, {"rows", rows}}, msg::TableRows(table, rows));
    return 0;
}

// The browser over the connection with the table selected; false (reported) when it is not a user table.
bool Browse(DestRun& run, fb::TfrDBExplorer& browser, const std::string& table) {
    // The list is refreshed before Select so that the name is checked against the tables the
    // connection has now.
    browser.RefreshTableList(run.dm.ExportDataBase());
    // An empty name selects nothing and succeeds. This is the "empty every user table" case, which
    // needs no single table.
    if (table.empty() || browser.Select(table)) return true;
    std::fprintf(stderr, "error: %s\n", msg::cli::NoSuchTable(table).c_str());
    return false;
}

int DropOrEmpty(DestRun& run, const std::string& table, bool drop) {
    if (!run.Open(false)) return 1;
    fb::TfrDBExplorer browser(run.context);
    if (!Browse(run, browser, table)) return 1;
    // The names are taken before the command runs, so emptying every table reports the list that
    // the browser held beforehand.
    const std::vector<std::string> tables = table.empty() ? browser.Tables() : std::vector<std::string>{table};
    // Drop always has a table, because its TABLE argument is required. Empty works on every table
    // when the name is empty, and on the selected table otherwise.
    const bool ok = drop ? browser.DropTableCommand()
                         : table.empty() ? browser.EmptyAllTablesCommand() : browser.EmptyTableCommand();
    // A false result from any of the three commands ends with status 1 and prints nothing.
    if (!ok) return 1;
    // The JSON key tells which action ran: "dropped" for drop and "emptied" for empty.
    run.Print({{"tables", tables}, {drop ? "dropped" : "emptied", true}},
              drop ? msg::TableDropped(table) : table.empty() ? msg::kAllTablesEmpty : msg::TableEmptied(table));
    return 0;
}

int Content(DestRun& run, const std::string& table, std::size_t rows) {
    if (!run.Open(false)) return 1;
    fb::TfrDBExplorer browser(run.context);
    if (!Browse(run, browser, table)) return 1;
    // The row limit comes from --rows (default 100). ContentOpen then reports whether the content
    // could be shown at all.
    browser.ShowTableContent(table, rows);
    if (!browser.ContentOpen()) return 1;
    ordered_json list = ordered_json::array();
    std::string human;
    // The header joins the column names with tabs; the empty test keeps a tab from leading the
    // line.
    for (const auto& c : browser.ContentColumns()) human += (human.empty() ? "" : "\t") + c;
    for (const auto& row : browser.ContentRows()) {
        ordered_json values = ordered_json::array();
        std::string line;
        for (const auto& v : row) {
            // A NULL value becomes JSON null but the text NULL in the human table, so an empty
            // string and NULL stay distinct.
            values.push_back(v.null ? ordered_json(nullptr) : ordered_json(v.text));
            line += (line.empty() ? "" : "\t") + (v.null ? std::string("NULL") : v.text);
        }
        list.push_back(values);
        human += "\n" + line;
    }
    run.Print({{"table", table}, {"columns", browser.ContentColumns()}, {"rows", list}}, human);
    return 0;
}

int Sequences(DestRun& run) {
    if (!run.Open(false)) return 1;
    ordered_json rows = ordered_json::array();
    std::string human;
    // Sorted() yields pointers, in its own order, to the items held by Sequences(); each item is
    // printed as number, name and current value.
    for (const auto* s : run.dm.Sequences().Sorted()) {
        rows.push_back({{"no", s->itemNo}, {"name", s->dstSeqName}, {"value", s->dstSeqValue}});
        human += std::to_string(s->itemNo) + "  " + s->dstSeqName + "  " + std::to_string(s->dstSeqValue) + "\n";
    }
    run.Print({{"sequences", rows}}, human);
    return 0;
}

int Udfs(DestRun& run, bool all) {
    if (!run.Open(false)) return 1;
    // The filter is set before Udfs() is read, so the rows are module names only unless --all was
    // given. The JSON still carries all four fields of each row.
    run.dm.ShowOnlyModuleNames(!all);
    ordered_json rows = ordered_json::array();
    std::string human;
    for (const auto& u : run.dm.Udfs().rows) {
        rows.push_back({{"module", u.moduleName}, {"function", u.functionName}, {"entry_point", u.entryPoint},
                        {"description", u.description}});
        human += all ? u.moduleName + "  " + u.functionName + "  " + u.entryPoint + "\n" : u.moduleName + "\n";
    }
    run.Print({{"udfs", rows}}, human);
    return 0;
}

int Isql(DestRun& run, const std::string& script) {
    if (!run.Open(false)) return 1;
    // The script's output reaches stdout through the script-result window of the terminal.
    const int result = run.dm.RunScript(script);
    if (run.flags.json) run.Print({{"result", result}}, "");
    if (result == 0) std::fprintf(stderr, "error: %s\n", msg::cli::kScriptNotRun);
    // RunScript's 1 is success and gives exit 0. A 0 prints the not-run error and exits 1. Any
    // other value exits 1 with no message.
    return result == 1 ? 0 : 1;
}

}  // namespace

CommandRunner RegisterDest(CLI::App& app) {
    CLI::App* dest = app.add_subcommand(
        "dest", "The healthy destination database: create or connect it, browse, count, drop and empty its tables");
    // Exactly one subcommand must be given after dest, the constraint subcommands registered below
    // included.
    dest->require_subcommand(1);
    // Each subcommand gets its own DestFlags so that its connection options bind to separate
    // storage. The table, script and rows fields are shared, since only one subcommand is parsed
    // per run.
    struct Commands {
        DestFlags create, connect, tables, count, drop, empty, content, sequences, udfs, isql;
        bool all = false;
        bool allUdfs = false;
        std::string table;
        std::string script;
        std::size_t rows = 100;
    };
    // CLI11 writes the parsed values into these fields through references, so the struct is shared
    // with the returned runner to outlive this function.
    auto c = std::make_shared<Commands>();
    // Captures the local c by reference, which holds only because the lambda is called during
    // registration here.
    const auto tableArg = [&](CLI::App* sub, bool required) {
        auto* o = sub->add_option("TABLE", c->table, "The table's name, exactly as the database has it");
        if (required) o->required();
    };

    CLI::App* cCreate = dest->add_subcommand("create", "Create a new database (never over an existing file) and connect to it");
    AddConnectFlags(*cCreate, c->create);
    // Only these six page sizes pass the check; any other value is a parse error.
    cCreate->add_option("--page-size", c->create.pageSize, "Page size of the new database")
        ->check(CLI::IsMember({1024, 2048, 4096, 8192, 16384, 32768}));
    cCreate->add_option("--collation", c->create.collation, "Default collation of the new database's character set");
    CLI::App* cConnect = dest->add_subcommand("connect", "Connect as the desktop does and show what the server says");
    AddConnectFlags(*cConnect, c->connect);
    CLI::App* cTables = dest->add_subcommand("tables", "The user tables (all tables with --all)");
    AddConnectFlags(*cTables, c->tables);
    cTables->add_flag("--all", c->all, "Also system tables");
    CLI::App* cCount = dest->add_subcommand("count", "Count the rows of a table");
    AddConnectFlags(*cCount, c->count);
    tableArg(cCount, true);
    CLI::App* cContent = dest->add_subcommand("content", "The first rows of a table");
    AddConnectFlags(*cContent, c->content);
    tableArg(cContent, true);
    cContent->add_option("--rows", c->rows, "How many rows (default 100)");
    CLI::App* cDrop = dest->add_subcommand("drop", "Drop a table (asks: --yes answers)");
    AddConnectFlags(*cDrop, c->drop);
    tableArg(cDrop, true);
    CLI::App* cEmpty = dest->add_subcommand("empty", "Delete every row of a table, or of every user table (asks: --yes answers)");
    AddConnectFlags(*cEmpty, c->empty);
    tableArg(cEmpty, false);
    CLI::App* cSequences = dest->add_subcommand("sequences", "Every generator with its current value");
    AddConnectFlags(*cSequences, c->sequences);
    CLI::App* cUdfs = dest->add_subcommand("udfs", "The external functions' modules (every function with --all)");
    AddConnectFlags(*cUdfs, c->udfs);
    cUdfs->add_flag("--all", c->allUdfs, "Every function, not only the module names");
    CLI::App* cIsql = dest->add_subcommand("isql", "Run an SQL script with the engine's isql on the destination");
    AddConnectFlags(*cIsql, c->isql);
    cIsql->add_option("SCRIPT", c->script, "The script file")->required();
    cIsql->add_option("--isql", c->isql.isql, "The isql program (default: isql-fb or isql in PATH)");

    // The constraint subcommands (constraints, deactivate, activate, inconsistent, temp-index) go
    // on the same dest command, and their runner is kept for dispatch.
    const CommandRunner registry = RegisterDestConstraints(*dest, [](CLI::App& sub, DestFlags& flags) { AddConnectFlags(sub, flags); });

    return [=](const std::string& programPath) -> int {
        // -1 means dest was not on the command line, so the caller can try its other commands.
        if (!dest->parsed()) return -1;
        // The constraints runner answers -1 when none of its subcommands ran. Any other value is
        // its exit status and is returned as is.
        if (const int status = registry(programPath); status >= 0) return status;
        // Each DestRun is built from the chosen subcommand's flags and lives only for that one
        // call.
        const auto run = [&](const DestFlags& f, auto body) {
            DestRun r(programPath, f);
            return body(r);
        };
        if (cCreate->parsed()) return run(c->create, [](DestRun& r) { return Create(r); });
        if (cConnect->parsed()) return run(c->connect, [](DestRun& r) { return Connect(r); });
        if (cTables->parsed()) return run(c->tables, [&](DestRun& r) { return Tables(r, c->all); });
        if (cCount->parsed()) return run(c->count, [&](DestRun& r) { return Count(r, c->table); });
        if (cContent->parsed()) return run(c->content, [&](DestRun& r) { return Content(r, c->table, c->rows); });
        if (cDrop->parsed()) return run(c->drop, [&](DestRun& r) { return DropOrEmpty(r, c->table, true); });
        if (cEmpty->parsed()) return run(c->empty, [&](DestRun& r) { return DropOrEmpty(r, c->table, false); });
        if (cUdfs->parsed()) return run(c->udfs, [&](DestRun& r) { return Udfs(r, c->allUdfs); });
        if (cIsql->parsed()) return run(c->isql, [&](DestRun& r) { return Isql(r, c->script); });
        // With exactly one subcommand required and every other one tested above, only sequences
        // can remain here.
        return run(c->sequences, [](DestRun& r) { return Sequences(r); });
    };
}

}  // namespace korvandel::cli
