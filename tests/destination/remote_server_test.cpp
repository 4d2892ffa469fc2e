// The destination layer through the network: a private Firebird server (scripts/fb_server.sh, started
// by the test fixture) on 127.0.0.1, reached as host/port:path with a user of its own security
// database. What the embedded engine tests cover is done again here where the wire changes something:
// the attachment, the names that need quotes, sequences, isql with a remote connection string, and
// the failures that only a server or a network can give.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

#include "constraints/registry.h"
#include "destination/destination.h"
#include "destination/dm_data.h"
#include "destination/isql_runner.h"
#include "destination/messages.h"
#include "support/test_support.h"

namespace korvandel::fb {
namespace {

// Where the fixture's server is and who may log in: the shell variables of DIR/user.env.
struct ServerAccount {
    // Runs the destination layer against a separate Firebird server over TCP. The host/port, user
    // and password are read from DIR/user.env, where DIR is named by KORVANDEL_TEST_SERVER_DIR.
    // RemoteServerTest loads the account in SetUp and fails each test without it. Params builds
    // ConnectParams whose database is host/port:path, while Row gives a one-row read-only fetch
    // and Run a committed batch. Each test creates its own database in a temporary folder and
    // checks tables, sequences, isql, connection failures, the constraint registry, or the dialog
    // and command line, with the password kept out of every command line, error and log checked.
    std::string server;  // host/port
    std::string user;
    std::string password;
};

// Each line that has an = and does not start with # is split at its first = into key and value.
// Later keys overwrite earlier ones and nothing is trimmed or unquoted. A missing file gives an
// empty map.
std::map<std::string, std::string> ReadEnvFile(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && line[0] != '#') values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// The account, or the reason there is none (then every test fails: the fixture must have started it).
std::string LoadAccount(ServerAccount& account) {
    // An empty return means the account is loaded. Any other text is the reason, which SetUp
    // prints.
    const char* dir = std::getenv("KORVANDEL_TEST_SERVER_DIR");
    if (!dir || !*dir) return "KORVANDEL_TEST_SERVER_DIR is not set: run through ctest, or start scripts/fb_server.sh";
    const std::string file = std::string(dir) + "/user.env";
    auto values = ReadEnvFile(file);
    // operator[] gives empty strings for absent keys, which the check below reports.
    account = {values["KORVANDEL_TEST_SERVER"], values["KORVANDEL_TEST_USER"], values["KORVANDEL_TEST_PASSWORD"]};
    if (account.server.empty() || account.user.empty() || account.password.empty()) {
        return file + " does not name a server, a user and a password";
    }
    return {};
}

// A bound socket that never listens: connecting to its port is refused at once, and no other program
// can take the port while the object lives.
class DeadPort {
public:
    // The address is zeroed, so the port is 0 and the system picks a free one, which getsockname
    // reads back.
    DeadPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
            if (fd_ >= 0) ::close(fd_);
            throw std::runtime_error("no port to leave unanswered");
        }
        // ntohs turns the port from network byte order back into a plain number.
        port_ = ntohs(addr.sin_port);
    }
    ~DeadPort() { ::close(fd_); }
    DeadPort(const DeadPort&) = delete;
    DeadPort& operator=(const DeadPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

class RemoteServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = LoadAccount(account_);
        ASSERT_TRUE(missing.empty()) << missing;
    }

    // Prefixes the account's host/port and a colon to the path as the server sees it.
    std::string Remote(const std::string& path) const { return account_.server + ":" + path; }

    ConnectParams Params(const std::string& path) const {
        ConnectParams p;
        p.database = Remote(path);
        p.user = account_.user;
        p.password = account_.password;
        p.charset = "UTF8";
        p.defaultCharset = "UTF8";
        return p;
    }

    // Only the first row is returned, and a query with no rows gives an empty vector. Each call
    // opens and closes its own read-only transaction.
    static std::vector<std::string> Row(Connection& db, const std::string& sql) {
        Transaction t(db, Tpb::ReadOnly);
        Statement s(t, sql);
        s.Open();
        std::vector<std::string> row;
        if (s.Fetch()) {
            for (const auto& v : s.Row()) row.push_back(v.null ? "<null>" : v.text);
        }
        return row;
    }

    // All the statements share one transaction that commits at the end. If one throws, Commit is
    // skipped and the Transaction's destructor drops the work.
    static void Run(Connection& db, const std::vector<std::string>& statements) {
        Transaction t(db, Tpb::ReadCommittedWrite);
        for (const auto& sql : statements) Statement(t, sql).Execute();
        t.Commit();
    }

    ServerAccount account_;
    test::TempDir dir_;
};

TEST_F(RemoteServerTest, BrowserOperationsOnADatabaseOfTheServer) {
    const std::string path = dir_.File("dest.fdb");
    auto db = Connection::Create(Params(path));
    // The server runs on this machine, so the file it created can be checked directly in the
    // temporary folder.
    ASSERT_TRUE(std::filesystem::exists(path));
    // Through the network as the server's user, not through an engine of this process.
    EXPECT_EQ(Row(*db, "SELECT TRIM(CURRENT_USER), RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL') FROM RDB$DATABASE"),
              (std::vector<std::string>{account_.user, "TCPv4"}));
    EXPECT_EQ(std::filesystem::path(db->ServerFileName()), std::filesystem::path(path));
    EXPECT_NE(db->ServerVersion().find("Firebird 3"), std::string::npos) << db->ServerVersion();
    EXPECT_EQ(db->DatabaseDialect(), 3);

    // In SQL this name is quoted and its inner quotes doubled. The layer's functions take it as
    // written in odd.
    const std::string odd = "He said \"hi\" x";
    Run(*db, {"CREATE TABLE PLAIN (ID INTEGER)", "CREATE TABLE \"He said \"\"hi\"\" x\" (ID INTEGER, T VARCHAR(10))",
              "CREATE VIEW V AS SELECT ID FROM PLAIN", "CREATE SEQUENCE \"seq lower\"", "CREATE SEQUENCE S2"});
    Run(*db, {"INSERT INTO PLAIN VALUES (1)", "INSERT INTO PLAIN VALUES (2)", "INSERT INTO PLAIN VALUES (3)",
              "INSERT INTO \"He said \"\"hi\"\" x\" VALUES (1, 'a')", "INSERT INTO \"He said \"\"hi\"\" x\" VALUES (2, 'b')",
              "ALTER SEQUENCE \"seq lower\" RESTART WITH 42", "ALTER SEQUENCE S2 RESTART WITH 5000000000"});
    db->Reconnect();  // everything below on an attachment that saw none of the above

    // false lists user tables only, with views left out. true adds system tables such as
    // RDB$RELATIONS.
    EXPECT_EQ(ListDestinationTables(*db, false), (std::vector<std::string>{odd, "PLAIN"}));
    const auto all = ListDestinationTables(*db, true);
    EXPECT_NE(std::find(all.begin(), all.end(), "RDB$RELATIONS"), all.end());
    EXPECT_EQ(std::find(all.begin(), all.end(), "V"), all.end());
    EXPECT_EQ(CountRows(*db, "PLAIN"), 3);
    EXPECT_EQ(CountRows(*db, odd), 2);

    std::string error;
    const auto sequences = DestinationSequences(*db, &error);
    EXPECT_EQ(error, "");
    std::map<std::string, std::int64_t> ours;
    for (const auto& s : sequences) {
        // System sequences are filtered out by their RDB$ and SQL$ prefixes. S2 holds a value
        // beyond 32 bits, so DestinationSequences has to return 64-bit values.
        if (s.name.rfind("RDB$", 0) != 0 && s.name.rfind("SQL$", 0) != 0) ours[s.name] = s.value;
    }
    EXPECT_EQ(ours, (std::map<std::string, std::int64_t>{{"seq lower", 42}, {"S2", 5000000000}}));

    // Emptying one table leaves the other; emptying all goes through every table in order.
    EmptyTable(*db, odd);
    EXPECT_EQ(CountRows(*db, odd), 0);
    EXPECT_EQ(CountRows(*db, "PLAIN"), 3);
    Run(*db, {"INSERT INTO \"He said \"\"hi\"\" x\" VALUES (3, 'c')"});
    std::vector<std::string> seen;
    // The callback gets each table as it is emptied. Its second argument is not used here.
    EmptyAllTables(*db, {odd, "PLAIN"}, [&](const std::string& table, std::size_t) { seen.push_back(table); });
    EXPECT_EQ(seen, (std::vector<std::string>{odd, "PLAIN"}));
    EXPECT_EQ(CountRows(*db, odd), 0);
    EXPECT_EQ(CountRows(*db, "PLAIN"), 0);

    // A table this attachment has just read is dropped all the same (the layer attaches anew).
    DropTable(*db, odd);
    EXPECT_TRUE(db->Attached());
    EXPECT_EQ(ListDestinationTables(*db, false), std::vector<std::string>{"PLAIN"});
    // Dropping a table that is already gone throws, and so does dropping PLAIN while view V
    // depends on it. The listing afterwards is unchanged.
    EXPECT_THROW(DropTable(*db, odd), ClientError);
    EXPECT_THROW(DropTable(*db, "PLAIN"), ClientError);  // the view still needs it
    EXPECT_EQ(ListDestinationTables(*db, false), std::vector<std::string>{"PLAIN"});
}

TEST_F(RemoteServerTest, IsqlScriptsRunWithTheRemoteConnectionString) {
    test::TestContext tc;
    const std::string path = dir_.File("scripts.fdb");
    auto db = Connection::Create(Params(path));

    // An empty name makes FindIsql search the PATH, as the failure message says.
    const std::string tool = FindIsql("");
    ASSERT_FALSE(tool.empty()) << "no isql-fb in PATH";
    const std::string good = tc.Dir().File("good.sql");
    std::ofstream(good) << "CREATE TABLE \"made by isql\" (ID INTEGER);\nCOMMIT;\n"
                        << "INSERT INTO \"made by isql\" VALUES (1);\nINSERT INTO \"made by isql\" VALUES (2);\nCOMMIT;\n"
                        << "SELECT TRIM(CURRENT_USER) || ' over ' || RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL') FROM RDB$DATABASE;\n";
    const IsqlRun ok = RunIsql(tc.Ctx(), *db, tool, good);
    EXPECT_EQ(ok.result, 1) << ok.output;
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_NE(ok.output.find(account_.user + " over TCPv4"), std::string::npos) << ok.output;
    // The command line names the server and path rather than a local file, and leaves out the
    // password.
    EXPECT_NE(ok.commandLine.find(Remote(path)), std::string::npos) << ok.commandLine;
    EXPECT_EQ(ok.commandLine.find(account_.password), std::string::npos) << ok.commandLine;
    ASSERT_TRUE(db->Attached());
    EXPECT_EQ(CountRows(*db, "made by isql"), 2);

    const std::string bad = tc.Dir().File("bad.sql");
    // With BAIL on, isql stops at the failing insert, so NEVER_MADE is never created, as the
    // listing at the end confirms.
    std::ofstream(bad) << "SET BAIL ON;\nINSERT INTO NO_SUCH_TABLE VALUES (1);\nCREATE TABLE NEVER_MADE (ID INTEGER);\n";
    const IsqlRun failed = RunIsql(tc.Ctx(), *db, tool, bad);
    EXPECT_EQ(failed.result, -1) << failed.output;
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_NE(failed.output.find("Table unknown"), std::string::npos) << failed.output;
    EXPECT_NE(failed.output.find("NO_SUCH_TABLE"), std::string::npos) << failed.output;
    EXPECT_EQ(failed.commandLine.find(account_.password), std::string::npos) << failed.commandLine;
    EXPECT_EQ(tc.CountInLog(msg::IsqlFailed(failed.exitCode, failed.commandLine)), 1);
    EXPECT_EQ(tc.LogText().find(account_.password), std::string::npos);
    ASSERT_TRUE(db->Attached());
    EXPECT_EQ(ListDestinationTables(*db, false), std::vector<std::string>{"made by isql"});
}

TEST_F(RemoteServerTest, BadInputsFailWithTheReasonTheServerGives) {
    const std::string existing = dir_.File("existing.fdb");
    // The database is created and detached at once, so its bytes can be compared after all the
    // failed attempts.
    Connection::Create(Params(existing))->Detach();
    const test::Bytes databaseBytes = test::ReadFileBytes(existing);
    // A file of 5000 identical bytes that is not a database.
    const std::string notADatabase = dir_.Write("other.bin", test::Bytes(5000, 0x5A));
    // dead holds its port for the whole loop, so the server-down case is refused instead of left
    // waiting.
    DeadPort dead;

    struct Case {
        const char* name;
        bool create;
        std::function<void(ConnectParams&)> change;
        std::vector<std::string> reasons;  // each must appear in the error text
    };
    // Each case starts from valid Params for the existing database and changes one thing. Create
    // cases call Create and the others call Attach.
    const Case cases[] = {
        {"wrong password", false, [](ConnectParams& p) { p.password += "x"; },
         {"Can not attach to ", "Your user name and password are not defined"}},
        {"unknown user", false, [](ConnectParams& p) { p.user = "NOBODY_HERE"; },
         {"Your user name and password are not defined"}},
        {"missing file", false, [&](ConnectParams& p) { p.database = Remote(dir_.File("missing.fdb")); },
         {"missing.fdb", "No such file or directory"}},
        {"create over a database", true, [](ConnectParams&) {},
         {"Can not create " + Remote(existing) + ": ", "File exists"}},
        {"create over another file", true, [&](ConnectParams& p) { p.database = Remote(notADatabase); },
         {"File exists"}},
        {"server down", false, [&](ConnectParams& p) { p.database = "127.0.0.1/" + std::to_string(dead.Port()) + ":" + existing; },
         {"Unable to complete network request to host \"127.0.0.1\"", "Failed to establish a connection"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectParams p = Params(existing);
        c.change(p);
        const auto start = std::chrono::steady_clock::now();
        try {
            if (c.create) {
                Connection::Create(p);
            } else {
                Connection::Attach(p);
            }
            ADD_FAILURE() << "no error";
        } catch (const ClientError& e) {
            for (const auto& reason : c.reasons) EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find(account_.password), std::string::npos) << e.what();
        }
        // Each failure must come back within ten seconds, which rules out any case hanging on the
        // network.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    // No failed create or attach changed the two existing files or made the missing one.
    EXPECT_EQ(test::ReadFileBytes(existing), databaseBytes);
    EXPECT_EQ(test::ReadFileBytes(notADatabase), test::Bytes(5000, 0x5A));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("missing.fdb")));
    // The database the failures were aimed at is as good as before.
    auto db = Connection::Attach(Params(existing));
    EXPECT_EQ(ListDestinationTables(*db, false), std::vector<std::string>{});
}

// The dialog as a user fills it for a server: one press.
class ServerDialog : public ConnectDialogDriver {
public:
    explicit ServerDialog(std::function<void(ConnectForm&)> fill) : fill_(std::move(fill)) {}
    // Fills the form and presses once. The press result is returned, so a failed connect ends the
    // dialog run with false.
    bool Run(ConnectForm& form, const std::string&, const std::function<bool()>& press) override {
        fill_(form);
        return press();
    }

private:
    std::function<void(ConnectForm&)> fill_;
};

TEST_F(RemoteServerTest, TheConstraintRegistryActsOnADatabaseOfTheServer) {
    const std::string path = dir_.File("registry.fdb");
    auto db = Connection::Create(Params(path));
    Run(*db, {"CREATE TABLE M (ID INTEGER NOT NULL PRIMARY KEY)",
              "CREATE TABLE \"d 'x'\" (ID INTEGER, M_ID INTEGER, CONSTRAINT \"fk d\" FOREIGN KEY (M_ID) REFERENCES M (ID))"});
    Run(*db, {"INSERT INTO M VALUES (1)"});
    test::TestContext tc;
    DBConstrainter registry(*db, tc.Ctx(), true, true);
    // When Ready is false, the log text gives the reason.
    ASSERT_TRUE(registry.Ready()) << tc.LogText();
    ASSERT_EQ(registry.View(kKindForeignKey).size(), 1u);
    // The test expects 0 from deactivation, after which the constraint row is gone from
    // RDB$RELATION_CONSTRAINTS.
    ASSERT_EQ(registry.DeactivateConstraint(true, kKindForeignKey, "fk d"), 0) << tc.LogText();
    EXPECT_EQ(Row(*db, "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'fk d'"),
              std::vector<std::string>{"0"});
    // With the key off, a row whose M_ID of 9 has no master goes in beside a valid one, so exactly
    // one item is inconsistent.
    Run(*db, {"INSERT INTO \"d 'x'\" VALUES (5, 9)", "INSERT INTO \"d 'x'\" VALUES (6, 1)"});
    EXPECT_EQ(registry.CountInconsistentItems(true, kKindForeignKey, "fk d"), 1);
    // Activation fails while that row remains. Once DeleteInconsistentItems removes it, activation
    // succeeds and the registry's view shows the key active.
    EXPECT_FALSE(registry.ActivateConstraint(true, kKindForeignKey, false, "fk d"));
    EXPECT_EQ(registry.DeleteInconsistentItems(true, kKindForeignKey, "fk d"), 1);
    EXPECT_TRUE(registry.ActivateConstraint(true, kKindForeignKey, false, "fk d")) << tc.LogText();
    EXPECT_EQ(Row(*db, "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'fk d'"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(registry.View(kKindForeignKey).at(0).status, kActive);
}

TEST_F(RemoteServerTest, TheDialogAndTheCommandLineReachTheServer) {
    test::TestContext tc;
    TdmData dm(tc.Ctx(), tc.Dir().Path().string());
    const std::string path = dir_.File("dialog.fdb");
    // fill returns a form filler for one password. The inner lambda copies the password and
    // captures the rest by reference.
    const auto fill = [&](const std::string& password) {
        return [&, password](ConnectForm& f) {
            ChooseServerType(f, ServerType::External, "");
            f.serverName = account_.server;
            f.dbPath = path;
            f.SetUserName(account_.user);
            f.password = password;
            f.characterSet = "UTF8";
        };
    };
    ServerDialog create(fill(account_.password));
    bool quote = false;
    ASSERT_TRUE(dm.RunCreateDialog(create, 3, 0, 0, quote)) << ::testing::PrintToString(tc.Ui().errorBoxes);
    EXPECT_EQ(dm.ConnectionString(), Remote(path));
    EXPECT_EQ(std::filesystem::path(dm.DestinationServerFileName()), std::filesystem::path(path));
    // The current connection's row in MON$ATTACHMENTS shows the dialog attached as the account's
    // user over TCPv4.
    EXPECT_EQ(Row(*dm.ExportDataBase(), "select trim(CURRENT_USER), trim(MON$REMOTE_PROTOCOL) from MON$ATTACHMENTS "
                                        "where MON$ATTACHMENT_ID = CURRENT_CONNECTION"),
              (std::vector<std::string>{account_.user, "TCPv4"}));
    Run(*dm.ExportDataBase(), {"CREATE TABLE \"He said \"\"hi\"\" x\" (ID INTEGER)", "CREATE TABLE T2 (ID INTEGER)"});
    Run(*dm.ExportDataBase(), {"INSERT INTO \"He said \"\"hi\"\" x\" VALUES (1)", "INSERT INTO T2 VALUES (2)"});
    dm.CloseDestination();

    // A wrong password: the server's reason in the box, the dialog stays open, nothing connected.
    ServerDialog wrong(fill(account_.password + "x"));
    // The connect fails and exactly one error box shows. It starts with the OpeningFailed text and
    // carries the server's reason about the password.
    EXPECT_FALSE(dm.RunConnectDialog(wrong, 3, 0, 0, false, "", path, quote));
    ASSERT_EQ(tc.Ui().errorBoxes.size(), 1u);
    EXPECT_EQ(tc.Ui().errorBoxes[0].rfind(msg::OpeningFailed(""), 0), 0u) << tc.Ui().errorBoxes[0];
    EXPECT_NE(tc.Ui().errorBoxes[0].find("password"), std::string::npos) << tc.Ui().errorBoxes[0];
    EXPECT_FALSE(dm.IsDestinationConnected());
    EXPECT_EQ(tc.LogText().find(account_.password), std::string::npos);

    // The command line, the password in a variable of the environment.
    ::setenv("KORVANDEL_REMOTE_TEST_PASSWORD", account_.password.c_str(), 1);
    const test::CliRunner cli;
    const auto as = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"--user", account_.user, "--password-env", "KORVANDEL_REMOTE_TEST_PASSWORD", "--charset", "UTF8"});
        return cli.Run(args);
    };
    const std::string db = Remote(path);
    const auto tables = as({"dest", "tables", db});
    ASSERT_EQ(tables.exitCode, 0) << tables.err;
    // The table names are printed one per line.
    EXPECT_NE(tables.out.find("He said \"hi\" x\nT2\n"), std::string::npos) << tables.out;
    const auto count = as({"dest", "count", db, "He said \"hi\" x"});
    EXPECT_EQ(count.exitCode, 0) << count.err;
    EXPECT_NE(count.out.find(msg::TableRows("He said \"hi\" x", 1)), std::string::npos) << count.out;
    EXPECT_EQ(as({"dest", "empty", db, "He said \"hi\" x", "--yes"}).exitCode, 0);
    EXPECT_EQ(as({"dest", "drop", db, "T2", "--yes"}).exitCode, 0);
    const std::string script = dir_.File("cli.sql");
    std::ofstream(script) << "INSERT INTO \"He said \"\"hi\"\" x\" VALUES (5);\nCOMMIT;\n";
    // The script adds one row to the emptied table, so count shows 1 again, and T2 no longer
    // lists.
    const auto isql = as({"dest", "isql", db, script});
    EXPECT_EQ(isql.exitCode, 0) << isql.out << isql.err;
    const auto after = as({"dest", "tables", db});
    EXPECT_EQ(after.out.find("T2"), std::string::npos) << after.out;
    EXPECT_NE(as({"dest", "count", db, "He said \"hi\" x"}).out.find(msg::TableRows("He said \"hi\" x", 1)), std::string::npos);
    // create makes the file on the server's side with the page size given, visible here in dir_.
    const auto created = as({"dest", "create", Remote(dir_.File("cli.fdb")), "--page-size", "16384"});
    EXPECT_EQ(created.exitCode, 0) << created.err;
    EXPECT_TRUE(std::filesystem::exists(dir_.File("cli.fdb")));
    ::unsetenv("KORVANDEL_REMOTE_TEST_PASSWORD");
    // Without the variable the CLI has no password, so it exits with 1 and the opening error. Its
    // log file still holds no password.
    const auto noPassword = cli.Run({"dest", "tables", db, "--user", account_.user});
    EXPECT_EQ(noPassword.exitCode, 1);
    EXPECT_NE(noPassword.err.find("Error during opening database!"), std::string::npos) << noPassword.err;
    EXPECT_EQ(test::ReadFileText(cli.LogFile()).find(account_.password), std::string::npos);
}

}  // namespace
}  // namespace korvandel::fb
