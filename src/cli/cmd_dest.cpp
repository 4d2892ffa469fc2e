// korvandel-cli dest: the healthy destination database. DB is a path for the engine embedded in this
// program, or host[/port]:path for a server. A password comes from the environment variable that
// --password-env names, never from the command line.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/session.h"
#include "common/log_location.h"
#include "common/logger.h"
#include "common/text_utils.h"
#include "cli/cli_ui.h"
#include "destination/destination.h"
#include "destination/isql_runner.h"
#include "destination/messages.h"

namespace korvandel::cli {

namespace {

struct DestFlags {
    std::string database;
    std::string user = "SYSDBA";
    std::string passwordEnv;
    std::string charset = "NONE";
    int dialect = 3;
    bool json = false;
    std::string logFile;
};

void AddConnectFlags(CLI::App& c, DestFlags& f) {
    c.add_option("DB", f.database, "The destination: a path (embedded engine) or host[/port]:path")->required();
    c.add_option("--user", f.user, "User name (default SYSDBA)");
    c.add_option("--password-env", f.passwordEnv, "Name of the environment variable that holds the password");
    c.add_option("--charset", f.charset, "Connection character set (default NONE)");
    c.add_option("--dialect", f.dialect, "SQL dialect, 1 or 3 (default 3)")->check(CLI::IsMember({1, 3}));
    c.add_flag("--json", f.json, "Print one JSON document instead of the report");
    c.add_option("--log", f.logFile, msg::cli::kLogFlagHelp);
}

fb::ConnectParams ParamsOf(const DestFlags& f);

// The application log of the run, where the desktop program writes it unless --log names a file.
std::unique_ptr<TLogger2> LogOf(const std::string& programPath, const DestFlags& f) {
    try {
        return TLogger2::Create(f.logFile.empty() ? DefaultLogFileName(programPath, DateTime::Now()) : f.logFile, nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", msg::cli::LogUnavailable(ToUnixLineBreaks(e.what())).c_str());
        return TLogger2::Discarding();
    }
}

std::unique_ptr<fb::Connection> AttachLogged(const std::string& programPath, const DestFlags& f) {
    auto log = LogOf(programPath, f);
    log->Info(msg::ConnectingTo(f.database));
    return fb::Connection::Attach(ParamsOf(f));
}

fb::ConnectParams ParamsOf(const DestFlags& f) {
    fb::ConnectParams p;
    p.database = f.database;
    p.user = f.user;
    p.charset = f.charset;
    p.dialect = f.dialect;
    if (!f.passwordEnv.empty()) {
        const char* value = std::getenv(f.passwordEnv.c_str());
        if (!value) throw UsageError("The environment variable " + f.passwordEnv + " is not set");
        p.password = value;
    }
    return p;
}

void Print(const DestFlags& f, const nlohmann::ordered_json& doc, const std::string& human) {
    if (f.json) {
        std::printf("%s\n", doc.dump(2).c_str());
    } else {
        std::printf("%s\n", human.c_str());
    }
}

}  // namespace

CommandRunner RegisterDest(CLI::App& app) {
    CLI::App* dest = app.add_subcommand("dest", "The healthy destination database: create it, browse, count, drop and empty its tables");
    dest->require_subcommand(1);
    auto create = std::make_shared<DestFlags>();
    auto pageSize = std::make_shared<int>(0);
    auto tables = std::make_shared<DestFlags>();
    auto all = std::make_shared<bool>(false);
    auto count = std::make_shared<DestFlags>();
    auto drop = std::make_shared<DestFlags>();
    auto empty = std::make_shared<DestFlags>();
    auto sequences = std::make_shared<DestFlags>();
    auto table = std::make_shared<std::string>();
    auto isql = std::make_shared<DestFlags>();
    auto script = std::make_shared<std::string>();

    CLI::App* cCreate = dest->add_subcommand("create", "Create a new database (never over an existing file) and show what the server says of it");
    AddConnectFlags(*cCreate, *create);
    cCreate->add_option("--page-size", *pageSize, "Page size of the new database")->check(CLI::IsMember({1024, 2048, 4096, 8192, 16384, 32768}));
    CLI::App* cTables = dest->add_subcommand("tables", "The user tables (all tables with --all)");
    AddConnectFlags(*cTables, *tables);
    cTables->add_flag("--all", *all, "Also system tables");
    CLI::App* cCount = dest->add_subcommand("count", "Count the rows of a table");
    AddConnectFlags(*cCount, *count);
    cCount->add_option("TABLE", *table, "The table's name, exactly as the database has it")->required();
    CLI::App* cDrop = dest->add_subcommand("drop", "Drop a table");
    AddConnectFlags(*cDrop, *drop);
    cDrop->add_option("TABLE", *table, "The table's name, exactly as the database has it")->required();
    CLI::App* cEmpty = dest->add_subcommand("empty", "Delete every row of a table, or of every user table");
    AddConnectFlags(*cEmpty, *empty);
    cEmpty->add_option("TABLE", *table, "The table's name; none: every user table");
    CLI::App* cSequences = dest->add_subcommand("sequences", "Every generator with its current value");
    AddConnectFlags(*cSequences, *sequences);
    CLI::App* cIsql = dest->add_subcommand("isql", "Run an SQL script with the engine's isql on the destination");
    AddConnectFlags(*cIsql, *isql);
    cIsql->add_option("SCRIPT", *script, "The script file")->required();

    return [=](const std::string& programPath) -> int {
        if (!dest->parsed()) return -1;
        if (cCreate->parsed()) {
            LogOf(programPath, *create)->Info(msg::CreatingDatabase(create->database));
            fb::ConnectParams p = ParamsOf(*create);
            p.pageSize = *pageSize;
            p.defaultCharset = create->charset == "NONE" ? "" : create->charset;
            auto db = fb::Connection::Create(p);
            const nlohmann::ordered_json doc{{"database", db->ServerFileName()}, {"server", db->ServerVersion()},
                                             {"dialect", db->DatabaseDialect()}};
            Print(*create, doc, "Created " + db->ServerFileName() + " (" + db->ServerVersion() + ", dialect " +
                                    std::to_string(db->DatabaseDialect()) + ")");
            return 0;
        }
        if (cTables->parsed()) {
            auto db = AttachLogged(programPath, *tables);
            const auto names = fb::ListDestinationTables(*db, *all);
            std::string human;
            for (const auto& n : names) human += n + "\n";
            Print(*tables, {{"tables", names}}, human + std::to_string(names.size()) + " tables");
            return 0;
        }
        if (cCount->parsed()) {
            auto db = AttachLogged(programPath, *count);
            const std::int64_t rows = fb::CountRows(*db, *table);
            Print(*count, {{"table", *table}, {"rows", rows}}, msg::TableRows(*table, rows));
            return 0;
        }
        if (cDrop->parsed()) {
            auto db = AttachLogged(programPath, *drop);
            fb::DropTable(*db, *table);
            Print(*drop, {{"table", *table}, {"dropped", true}}, msg::TableDropped(*table));
            return 0;
        }
        if (cEmpty->parsed()) {
            auto db = AttachLogged(programPath, *empty);
            if (!table->empty()) {
                fb::EmptyTable(*db, *table);
                Print(*empty, {{"tables", {*table}}}, msg::TableEmptied(*table));
            } else {
                const auto names = fb::ListDestinationTables(*db, false);
                fb::EmptyAllTables(*db, names);
                Print(*empty, {{"tables", names}}, msg::kAllTablesEmpty);
            }
            return 0;
        }
        if (cIsql->parsed()) {
            auto log = LogOf(programPath, *isql);
            Options options;
            CliUiServices ui(CliAnswers{});
            Context context{*log, ui, options};
            log->Info(msg::ConnectingTo(isql->database));
            auto db = fb::Connection::Attach(ParamsOf(*isql));
            const fb::IsqlRun run = fb::RunIsqlScript(context, *db, *script);
            const nlohmann::ordered_json doc{{"result", run.result}, {"exit_code", run.exitCode}, {"output", run.output}};
            if (isql->json) {
                std::printf("%s\n", doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
            } else {
                std::fputs(run.output.c_str(), stdout);
                if (run.result < 0) std::fprintf(stderr, "error: %s\n", msg::kScriptErrors);
            }
            if (run.result == 0) std::fprintf(stderr, "error: the script did not run (see the log)\n");
            return run.result == 1 ? 0 : 1;
        }
        auto db = AttachLogged(programPath, *sequences);
        std::string error;
        const auto list = fb::DestinationSequences(*db, &error);
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        std::string human;
        for (const auto& s : list) {
            rows.push_back({{"no", s.itemNo}, {"name", s.name}, {"value", s.value}});
            human += std::to_string(s.itemNo) + "  " + s.name + "  " + std::to_string(s.value) + "\n";
        }
        Print(*sequences, {{"sequences", rows}}, human);
        if (!error.empty()) std::fprintf(stderr, "error: %s\n", ToUnixLineBreaks(error).c_str());
        return error.empty() ? 0 : 1;
    };
}

}  // namespace korvandel::cli
