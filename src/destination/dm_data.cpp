/*
 * Owns the single destination connection and the flows that open it. RunConnectDialog and
 * RunCreateDialog first close whatever is open, then build a form and let the dialog driver call
 * PressConnect or PressCreate until one of them returns true or the user cancels. AfterDialog then
 * installs the optional constraint manager and refreshes the views, and AfterMainWindowDialog
 * brings the "Quote Names" option into line with the destination. Before any detach, every
 * registered listener is told whether the connection is closing for good or will attach again. The
 * views built on the connection are a sequence table with three registered orders and an
 * external-function list, and both are cleared and read again on each refresh.
 */
#include "dm_data.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <optional>

#include "common/text_utils.h"
#include "destination/client_library.h"
#include "destination/destination.h"
#include "destination/isql_runner.h"
#include "destination/messages.h"

namespace korvandel::fb {

namespace {
// Uses the error_code overload, so a path that cannot be inspected counts as missing instead of
// throwing. An empty path or a directory also returns false.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Any choice other than "1", including empty text, means dialect 3.
int DialectOf(const ConnectForm& form) { return form.sqlDialect == "1" ? 1 : 3; }

// Only the library and character-set fields are trimmed of control characters; the user, password
// and role are passed through as typed.
ConnectParams ParamsOf(const ConnectForm& form) {
    ConnectParams p;
    p.database = ConnectionString(form);
    p.clientLibrary = TrimControl(form.library);
    p.user = form.userName;
    p.password = form.password;
    p.role = form.role;
    p.charset = TrimControl(form.characterSet);
    p.dialect = DialectOf(form);
    return p;
}

// The first column of every row of a short read, NULL as nothing.
std::vector<std::optional<std::string>> FirstColumn(Connection& connection, const char* sql) {
    Transaction t(connection, Tpb::ReadOnly);
    Statement s(t, sql);
    s.Open();
    std::vector<std::optional<std::string>> values;
    while (s.Fetch()) {
        const auto& v = s.Row().at(0);
        // A NULL value becomes nullopt, and any other value is returned trimmed.
        values.push_back(v.null ? std::nullopt : std::optional<std::string>(TrimControl(v.text)));
    }
    s.Close();
    t.Commit();
    return values;
}

// The external-function modules other than the engine's own two.
std::string ForeignUdfModules(Connection& connection) {
    std::string list;
    for (const auto& name : FirstColumn(connection, "select distinct RDB$MODULE_NAME from RDB$FUNCTIONS where "
                                                    "(RDB$SYSTEM_FLAG is null) or (RDB$SYSTEM_FLAG = 0)")) {
        // NULL and empty module names are skipped. The engine's own modules are matched
        // case-sensitively, with and without the .dll suffix.
        if (!name || name->empty()) continue;
        if (*name == "fbudf" || *name == "fbudf.dll" || *name == "ib_udf" || *name == "ib_udf.dll") continue;
        // Each module name is written on its own line, indented four spaces and ended with CR LF,
        // ready to drop into a message box.
        list += "    " + *name + "\r\n";
    }
    return list;
}

std::string DatabaseCharset(Connection& connection) {
    const auto rows = FirstColumn(connection, "select RDB$CHARACTER_SET_NAME from RDB$DATABASE");
    // An empty string is returned when no row comes back. A NULL charset on the last row reads as
    // "NONE".
    if (rows.empty()) return {};
    return rows.back().value_or("NONE");
}
}  // namespace

TdmData::TdmData(Context& context, std::string programFolder)
    : context_(context), programFolder_(std::move(programFolder)) {
    // These are the orders that SetOrder later selects by name; "idxItemNo" is the one restored on
    // every clear.
    dsDstSeq_.AddOrder("idxItemNo", [](const DstSeqRow& a, const DstSeqRow& b) { return a.itemNo < b.itemNo; });
    dsDstSeq_.AddOrder("idxDstSeqName", [](const DstSeqRow& a, const DstSeqRow& b) { return a.dstSeqName < b.dstSeqName; });
    dsDstSeq_.AddOrder("idxDstSeqValue",
                       [](const DstSeqRow& a, const DstSeqRow& b) { return a.dstSeqValue < b.dstSeqValue; });
}

// Destructors must not throw, so any failure while closing is swallowed.
TdmData::~TdmData() {
    try {
        CloseDestination();
    } catch (const std::exception&) {
        // The program is ending; the server drops a vanished attachment by itself.
    }
}

bool TdmData::IsDestinationConnected() const { return connection_ && connection_->Attached(); }

std::string TdmData::DestinationServerFileName() {
    return IsDestinationConnected() ? connection_->ServerFileName() : std::string();
}

std::string TdmData::ConnectionString() const { return connection_ ? connection_->Params().database : std::string(); }

ConnectForm TdmData::NewForm(bool createMode, int dialect, std::uint16_t odsMajor, std::uint16_t odsMinor) const {
    ConnectForm form;
    form.createMode = createMode;
    form.library = LinkedClientPath();
    form.password = context_.options.destinationPassword;
    PreselectLibrary(form, programFolder_, odsMajor, odsMinor);
    form.sqlDialect = DialectChoice(dialect);
    form.dbPath = lastDialogPath_;
    return form;
}

void TdmData::Attach(const ConnectParams& params) {
    // The old attachment is detached and released before the new one is made. If
    // Connection::Attach throws, connection_ stays null.
    if (connection_) connection_->Detach();
    connection_.reset();
    connection_ = Connection::Attach(params);
}

void TdmData::AttachWithForcedWrites(ConnectParams params, ForcedWritesChoice choice) {
    // Any choice other than Off or On leaves the first attachment untouched.
    if (choice != ForcedWritesChoice::Off && choice != ForcedWritesChoice::On) return;
    // The engine takes the setting at attach; attaching once more runs with it in force.
    connection_->Detach();
    params.forcedWrites = choice == ForcedWritesChoice::On;
    Attach(params);
    connection_->Reconnect();
}

void TdmData::CheckAfterAttach(ConnectForm& form, ConnectParams& params) {
    connection_->ServerVersion();
    const int chosen = DialectOf(form);
    const int native = connection_->DatabaseDialect();
    // The question is asked only when the chosen dialect is above the database's own. For example,
    // chosen 3 on a native-1 database gives min 1, which differs from 3, so the user is asked;
    // chosen 1 on a native-3 database is accepted silently. When the user agrees, form and params
    // are rewritten and the connection attaches again.
    if (std::min(chosen, native) != chosen &&
        context_.ui.Question(msg::WrongDialect(native, chosen), msg::kWrongParametersTitle)) {
        form.sqlDialect = DialectChoice(native);
        params = ParamsOf(form);
        Attach(params);
    }
    const std::string databaseSet = DatabaseCharset(*connection_);
    const std::string chosenSet = TrimControl(form.characterSet);
    // Choosing "NONE" never triggers the question, and the comparison ignores case, so "utf8"
    // matches "UTF8". When the user accepts the database's charset, form and params are rewritten
    // and the connection attaches again.
    if (Upper(chosenSet) != "NONE" && Upper(chosenSet) != Upper(databaseSet) &&
        context_.ui.Question(msg::WrongCharset(databaseSet, chosenSet), msg::kCheckParametersTitle)) {
        form.characterSet = databaseSet;
        params = ParamsOf(form);
        Attach(params);
    }
    // The check for foreign UDF modules runs only when keepForcedWrites is unset.
    if (!form.keepForcedWrites) {
        const std::string modules = ForeignUdfModules(*connection_);
        if (!modules.empty()) context_.ui.WarningBox(msg::ExternalUdfs(modules), msg::kAppTitleDestination);
    }
}

bool TdmData::PressConnect(ConnectForm& form) {
    // The path is remembered before validation, so even a refused form starts the next dialog on
    // it.
    lastDialogPath_ = form.dbPath;
    if (!CanSubmit(form)) return false;
    try {
        ConnectParams params = ParamsOf(form);
        context_.log.Info(msg::ConnectingTo(params.database));
        Attach(params);
        AttachWithForcedWrites(params, form.setFW);
        CheckAfterAttach(form, params);
        return true;
    } catch (const UnansweredChoice&) {
        connection_.reset();
        throw;
    } catch (const std::exception& e) {
        connection_.reset();
        context_.ui.ErrorBox(msg::OpeningFailed(e.what()), msg::kAppTitleDestination);
        return false;
    }
}

bool TdmData::PressCreate(ConnectForm& form) {
    lastDialogPath_ = form.dbPath;
    if (!CanSubmit(form)) return false;
    const std::string path = TrimControl(form.dbPath);
    // The create button never overwrites: an existing regular file only produces a warning.
    if (FileExists(path)) {
        context_.ui.WarningBox(msg::CreateOverExisting(path), msg::kAppTitleDestination);
        return false;
    }
    context_.log.Info(msg::CreatingDatabase(path));
    ConnectParams params = ParamsOf(form);
    params.pageSize = 0;
    // A page size that does not parse leaves 0 in params.pageSize.
    std::from_chars(form.pageSize.data(), form.pageSize.data() + form.pageSize.size(), params.pageSize);
    // The connection charset also becomes the new database's default charset.
    params.defaultCharset = params.charset;
    std::unique_ptr<Connection> created;
    try {
        if (connection_) connection_->Detach();
        connection_.reset();
        created = Connection::Create(params);
        const std::string collation = TrimControl(form.collation);
        if (!collation.empty()) {
            // The default collation of the new database's character set, as names, never spliced text.
            Transaction t(*created, Tpb::ReadCommittedWrite);
            // Both names are upper-cased before quoting. In dialect 1 a name that is not plain
            // makes QuotedIdentifier throw, which reaches the cleanup below.
            Statement(t, "ALTER CHARACTER SET " + QuotedIdentifier(Upper(params.defaultCharset), params.dialect) +
                             " SET DEFAULT COLLATION " + QuotedIdentifier(Upper(collation), params.dialect))
                .Execute();
            t.Commit();
        }
        created->Detach();
        // The create-only settings are cleared, so the ordinary attach that follows does not pass
        // them again.
        params.pageSize = 0;
        params.defaultCharset.clear();
        if (form.setFW == ForcedWritesChoice::Off || form.setFW == ForcedWritesChoice::On)
            params.forcedWrites = form.setFW == ForcedWritesChoice::On;
        Attach(params);
        // The forced-writes setting is applied by attaching once more, as in
        // AttachWithForcedWrites.
        if (params.forcedWrites) connection_->Reconnect();
        return true;
    } catch (const std::exception& e) {
        // Nothing half-made stays behind: a database this press created is removed again.
        connection_.reset();
        // If the failure came after creation, including during the final Attach, the new database
        // is reattached if needed and dropped. Errors during this cleanup are ignored, so the
        // original message is the one shown.
        if (created) {
            try {
                if (!created->Attached()) created->Reconnect();
                created->Drop();
            } catch (const std::exception&) {
            }
        }
        context_.ui.ErrorBox(msg::CreatingFailed(e.what()), msg::kAppTitleDestination);
        return false;
    }
}

bool TdmData::AfterDialog(bool ok, bool silent, bool& quoteNames) {
    // A cancelled dialog, or one that ended without a live attachment, closes everything.
    if (!ok || !IsDestinationConnected()) {
        CloseDestination();
        return false;
    }
    // Quoting follows the dialect: dialect 1 gives false and any other dialect gives true.
    quoteNames = connection_->Params().dialect != 1;
    constraints_.reset();
    if (constraintsFactory_) {
        constraints_ = constraintsFactory_(*connection_, silent, quoteNames);
        // The factory is optional. When one is installed, a null or not-ready manager closes the
        // destination and the connect counts as failed.
        if (!constraints_ || !constraints_->Ready()) {
            CloseDestination();
            return false;
        }
    }
    context_.options.destinationConnected = true;
    RefreshDestinationViews();
    return true;
}

bool TdmData::RunConnectDialog(ConnectDialogDriver& driver, int dialect, std::uint16_t odsMajor,
                               std::uint16_t odsMinor, bool silent, const std::string& caption,
                               const std::string& path, bool& quoteNames) {
    CloseDestination();
    ConnectForm form = NewForm(false, dialect, odsMajor, odsMinor);
    // A non-empty path overrides the last dialog path that NewForm put in the form.
    if (!path.empty()) form.dbPath = path;
    const bool ok = driver.Run(form, caption.empty() ? msg::kConnectCaption : caption, [&] { return PressConnect(form); });
    return AfterDialog(ok, silent, quoteNames);
}

bool TdmData::RunCreateDialog(ConnectDialogDriver& driver, int dialect, std::uint16_t odsMajor, std::uint16_t odsMinor,
                              bool& quoteNames) {
    CloseDestination();
    ConnectForm form = NewForm(true, dialect, odsMajor, odsMinor);
    const bool ok = driver.Run(form, msg::kCreateCaption, [&] { return PressCreate(form); });
    // The create flow always calls AfterDialog with silent set to true.
    return AfterDialog(ok, true, quoteNames);
}

bool TdmData::AfterMainWindowDialog(bool ok, bool quoteNames, const std::function<void()>& quoteNamesChanged) {
    // A change is applied only after a successful dialog. It is logged, shown, stored, and then
    // quoteNamesChanged is called once.
    if (ok && quoteNames != context_.options.quoteNames) {
        const std::string text = msg::QuotingChanged(quoteNames);
        context_.log.Warning(text);
        context_.ui.InfoBox(text, msg::kAppTitleDestination);
        context_.options.quoteNames = quoteNames;
        if (quoteNamesChanged) quoteNamesChanged();
    }
    // Actions are updated whether or not the dialog succeeded.
    context_.ui.UpdateActions();
    if (ok) context_.log.Info(msg::ConnectedTo(DestinationServerFileName()));
    return ok;
}

bool TdmData::ConnectDestination(ConnectDialogDriver& driver, const SourceFacts& source, bool silent,
                                 const std::string& caption, const std::function<void()>& quoteNamesChanged) {
    bool quoteNames = context_.options.quoteNames;
    // The dialog starts on the destination used last: the damaged source is never a destination.
    const bool ok = RunConnectDialog(driver, source.dialect, source.odsMajor, source.odsMinor, silent, caption, "",
                                     quoteNames);
    return AfterMainWindowDialog(ok, quoteNames, quoteNamesChanged);
}

bool TdmData::CreateDestination(ConnectDialogDriver& driver, const SourceFacts& source, bool silent,
                                const std::function<void()>& quoteNamesChanged) {
    // The notice is skipped when the call is silent or when loaded metadata decide the code page
    // and dialect.
    if (!silent && !source.externalMetadata) context_.ui.InfoBox(msg::kPayAttention, msg::kAppTitleDestination);
    bool quoteNames = context_.options.quoteNames;
    const bool ok = RunCreateDialog(driver, source.dialect, source.odsMajor, source.odsMinor, quoteNames);
    return AfterMainWindowDialog(ok, quoteNames, quoteNamesChanged);
}

void TdmData::CloseViews() {
    if (constraints_) constraints_->CloseViews();
    udfs_.rows.clear();
    udfs_.open = false;
}

void TdmData::NotifyDetach(bool closing) {
    // Listeners are called in the order they were added.
    for (const auto& listener : detachListeners_) listener(closing);
}

void TdmData::CloseDestination() {
    // Listeners are told only when there is a connection. The views, sequences and options flag
    // are reset either way.
    if (connection_) NotifyDetach(true);
    CloseViews();
    dsDstSeq_.Clear();
    dsDstSeq_.SetOrder("idxItemNo");
    constraints_.reset();
    context_.options.destinationConnected = false;
    if (!connection_) return;
    // connection_ is emptied before Detach, so it is already null if Detach throws.
    std::unique_ptr<Connection> closing = std::move(connection_);
    closing->Detach();
}

void TdmData::ReconnectDestination() {
    if (!IsDestinationConnected()) return;
    // Listeners receive false here because the same connection attaches again.
    NotifyDetach(false);
    connection_->Reconnect();
    RefreshDestinationViews();
}

void TdmData::RefreshDestinationViews() {
    // When no constraint manager is installed, the destination counts as ready.
    const bool ready = IsDestinationConnected() && (!constraints_ ? true : constraints_->Ready());
    if (!ready) {
        CloseViews();
    } else {
        if (constraints_) constraints_->OpenViews();
        RefreshUdfs();
    }
    // These two calls run even when the views were closed; each returns early on its own when the
    // destination is not connected.
    AllowSystemRelationChanges();
    RefreshDestinationSequences();
}

void TdmData::AllowSystemRelationChanges() {
    if (!IsDestinationConnected()) return;
    const std::string error = fb::AllowSystemRelationChanges(*connection_);
    if (!error.empty()) context_.ui.InfoBox(error, msg::kAppTitleDestination);
}

void TdmData::RefreshDestinationSequences() {
    // The list is cleared and its order reset first, so a disconnected destination shows an empty
    // list in item order.
    dsDstSeq_.Clear();
    dsDstSeq_.SetOrder("idxItemNo");
    if (!IsDestinationConnected()) return;
    std::string error;
    for (const auto& s : DestinationSequences(*connection_, &error)) dsDstSeq_.Add({s.itemNo, s.name, s.value});
    if (!error.empty()) context_.ui.InfoBox(error, msg::kAppTitleDestination);
}

bool TdmData::SetUdfOrder(const std::string& field, bool descending) {
    // Only the view's own four column names are accepted, so the name can be spliced into the
    // ORDER BY clause.
    if (std::find(UdfView::kColumns.begin(), UdfView::kColumns.end(), field) == UdfView::kColumns.end()) return false;
    udfs_.orderField = field;
    udfs_.descending = descending;
    RefreshUdfs();
    return true;
}

void TdmData::ShowOnlyModuleNames(bool modulesOnly) {
    udfs_.modulesOnly = modulesOnly;
    RefreshUdfs();
}

void TdmData::RefreshUdfs() {
    udfs_.rows.clear();
    udfs_.open = false;
    if (!IsDestinationConnected()) return;
    // The order part is one of the view's own column names, so no typed text reaches the statement.
    std::string order = udfs_.modulesOnly ? "RDB$MODULE_NAME" : "RDB$MODULE_NAME,RDB$FUNCTION_NAME";
    // For example, "RDB$ENTRYPOINT" with descending set gives "order by RDB$ENTRYPOINT
    // descending".
    if (!udfs_.orderField.empty()) order = udfs_.orderField + (udfs_.descending ? " descending" : " ascending");
    const std::string where = " from RDB$FUNCTIONS where (RDB$SYSTEM_FLAG is null) or (RDB$SYSTEM_FLAG = 0) order by ";
    const std::string sql =
        udfs_.modulesOnly
            ? "select distinct RDB$MODULE_NAME, cast('' as varchar(1)) as RDB$FUNCTION_NAME, cast('' as varchar(1)) as "
              "RDB$ENTRYPOINT, cast('' as varchar(1)) as RDB$DESCRIPTION" + where + order
            : "select RDB$MODULE_NAME, RDB$FUNCTION_NAME, RDB$ENTRYPOINT, RDB$DESCRIPTION" + where + order;
    Transaction t(*connection_, Tpb::ReadOnly);
    Statement s(t, sql);
    s.Open();
    while (s.Fetch()) {
        const auto& r = s.Row();
        // The description is kept as read, while the other three columns are trimmed.
        udfs_.rows.push_back({TrimControl(r.at(0).text), TrimControl(r.at(1).text), TrimControl(r.at(2).text), r.at(3).text});
    }
    s.Close();
    t.Commit();
    udfs_.open = true;
}

int TdmData::RunIsqlScript(std::string& tool, const std::string& scriptPath) {
    // It returns 0 without asking anything when there is no live destination or the script file is
    // missing.
    if (!IsDestinationConnected() || !FileExists(scriptPath)) return 0;
    std::string found = FindIsql(tool);
    // The loop repeats until an existing file is chosen or the user declines. A cancelled file
    // chooser simply asks the question again.
    while (found.empty()) {
        if (!context_.ui.Question(msg::kIsqlMissingQuestion, msg::kAppTitleDestination)) {
            context_.log.Error(msg::kIsqlNotFound);
            return 0;
        }
        const auto chosen = context_.ui.ChooseFile({msg::kPointToIsqlTitle, msg::kPointToIsqlFilter, "", tool});
        if (chosen) {
            // tool is the caller's string, so the chosen path is written back to it even when that
            // file does not exist.
            tool = *chosen;
            found = FileExists(tool) ? tool : std::string();
        }
    }
    // Listeners release their transactions before isql works on the database.
    NotifyDetach(false);
    const IsqlRun run = RunIsql(context_, *connection_, found, scriptPath);
    if (run.result < 0) context_.ui.ErrorBox(msg::kScriptErrors, msg::kAppTitleDestination);
    if (!run.output.empty()) context_.ui.ShowText(msg::kScriptResultCaption, run.output);
    return run.result;
}

int TdmData::RunScript(const std::string& scriptPath) {
    // The configured isql path is passed by reference, so the user's choice is stored in the
    // options.
    const int result = RunIsqlScript(context_.options.pathToISQL, scriptPath);
    // The destination reattaches whatever the script's result. This does nothing when no
    // destination is connected.
    ReconnectDestination();
    if (constraints_) constraints_->Rescan(context_.options.quoteNames);
    return result;
}

}  // namespace korvandel::fb
