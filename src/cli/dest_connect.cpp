/*
 * Turns the dest flags into a connection to the destination database. AddConnectFlags and
 * AddDestinationFlags bind the command-line options into a DestFlags. DestinationPassword takes
 * the password from the named environment variable or from the terminal. OpenDestination wraps the
 * flags and that password in a FlagDialog and hands it to TdmData's connect or create dialog,
 * which calls the dialog's Run to fill the form from the flags and then press its button.
 */
#include "dest_connect.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cli/messages.h"
#include "cli/session.h"
#include "destination/client_library.h"

namespace korvandel::cli {

namespace {

// The prompt and the closing newline go to stderr, leaving stdout for the report. Echo is turned
// off only when stdin is a terminal; the old settings are put back after the line is read. The
// newline is printed because the user's Enter was not echoed.
std::string ReadPasswordFromTerminal() {
    std::fprintf(stderr, "Password: ");
    termios old{};
    const bool terminal = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (terminal) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string password;
    // One line is read; at end of input the password is empty.
    std::getline(std::cin, password);
    if (terminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::fprintf(stderr, "\n");
    return password;
}

// The dialog as the flags fill it: one press of its button.
class FlagDialog : public fb::ConnectDialogDriver {
public:
    FlagDialog(const DestFlags& flags, std::string programFolder, std::string password)
        : flags_(flags), programFolder_(std::move(programFolder)), password_(std::move(password)) {}

    // Local or remote is decided from the text of --database. "data.fdb" has no colon and is
    // local. "/srv/x.fdb" and "./x.fdb" are local even if a colon follows. "host:/srv/x.fdb" goes
    // to the external server "host" with the path "/srv/x.fdb", split at the first colon.
    bool Run(fb::ConnectForm& form, const std::string&, const std::function<bool()>& press) override {
        const std::string& db = flags_.database;
        const std::size_t colon = db.find(':');
        const bool local = db.empty() || db[0] == '/' || db[0] == '.' || colon == std::string::npos;
        if (local) {
            fb::ChooseServerType(form, fb::ServerType::Integrated3, programFolder_);
            form.dbPath = db;
        } else {
            fb::ChooseServerType(form, fb::ServerType::External, programFolder_);
            form.serverName = db.substr(0, colon);
            form.dbPath = db.substr(colon + 1);
        }
        if (!flags_.library.empty()) form.library = flags_.library;
        // Without --library, and with no library already chosen for the server type, the linked
        // client library is used.
        if (form.library.empty()) form.library = fb::LinkedClientPath();
        form.SetUserName(flags_.user);
        // An empty password leaves the form's password as it was.
        if (!password_.empty()) form.password = password_;
        form.role = flags_.role;
        form.sqlDialect = std::to_string(flags_.dialect);
        form.characterSet = flags_.charset;
        // Any value other than "on" or "off" (the check allows only "keep") leaves forced writes
        // as they are.
        form.setFW = flags_.forcedWrites == "on"    ? fb::ForcedWritesChoice::On
                     : flags_.forcedWrites == "off" ? fb::ForcedWritesChoice::Off
                                                    : fb::ForcedWritesChoice::LeaveAsIs;
        // A page size of 0 means none asked for and is passed as an empty string.
        form.pageSize = flags_.pageSize > 0 ? std::to_string(flags_.pageSize) : "";
        form.collation = flags_.collation;
        return press();
    }

private:
    // A reference: the DestFlags must outlive the dialog, as OpenDestination's argument does for
    // the whole call.
    const DestFlags& flags_;
    std::string programFolder_;
    std::string password_;
};

}  // namespace

void AddDestinationFlags(CLI::App& c, DestFlags& f) {
    c.add_option("--user", f.user, "User name (default SYSDBA)");
    c.add_option("--password-env", f.passwordEnv, "Name of the environment variable that holds the password");
    c.add_flag("--ask-password", f.askPassword, "Read the password from the terminal");
    c.add_option("--role", f.role, "SQL role");
    c.add_option("--charset", f.charset, "Connection character set (default NONE)");
    // CLI11 rejects any dialect other than 1 or 3 at parse time.
    c.add_option("--dialect", f.dialect, "SQL dialect, 1 or 3 (default 3)")->check(CLI::IsMember({1, 3}));
    c.add_option("--library", f.library, "The client library file (default: the system's client)");
    c.add_option("--forced-writes", f.forcedWrites, "Set forced writes: on, off or keep (default keep)")
        ->check(CLI::IsMember({"on", "off", "keep"}));
}

std::string DestinationPassword(const DestFlags& f) {
    // --password-env wins over --ask-password when both are given. A variable that is set but
    // empty gives an empty password, which FlagDialog then leaves unused.
    if (!f.passwordEnv.empty()) {
        const char* value = std::getenv(f.passwordEnv.c_str());
        if (!value) throw UsageError(msg::cli::PasswordVariableUnset(f.passwordEnv));
        return value;
    }
    return f.askPassword ? ReadPasswordFromTerminal() : std::string();
}

bool OpenDestination(fb::TdmData& dm, const DestFlags& f, const std::string& programFolder, bool create,
                     bool* quoteNames) {
    // The password is fetched before any dialog runs, so the terminal prompt or an unset-variable
    // error comes before the connection attempt.
    FlagDialog dialog(f, programFolder, DestinationPassword(f));
    bool quote = false;
    const bool ok = create ? dm.RunCreateDialog(dialog, f.dialect, 0, 0, quote)
                           : dm.RunConnectDialog(dialog, f.dialect, 0, 0, true, "", f.database, quote);
    if (!ok) std::fprintf(stderr, "error: %s\n", msg::cli::kDestNotConnected);
    // quoteNames is optional; when it is null, the quoting decision is dropped.
    if (quoteNames) *quoteNames = quote;
    return ok;
}

void AddConnectFlags(CLI::App& c, DestFlags& f) {
    c.add_option("DB", f.database, "The database: a path (embedded engine) or host[/port]:path")->required();
    AddDestinationFlags(c, f);
    c.add_flag("--yes", f.yes, msg::cli::kYesFlagHelp);
    c.add_flag("--json", f.json, "Print one JSON document instead of the report");
    c.add_option("--log", f.logFile, msg::cli::kLogFlagHelp);
}

}  // namespace korvandel::cli
