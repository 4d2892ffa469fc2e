/*
 * Ties together the damaged source database (DatabaseSession), the destination side (TdmData) and
 * the tabs that show them. Actions run through Guarded, which counts running work in working_. An
 * action pressed while long work pumps events is dropped, and a close asked for meanwhile waits
 * until the work ends. Each change of the source goes through AfterSourceChange, and each change
 * of the destination through AfterDestinationChange or FollowDestinationNameRules; these refresh
 * the tabs, the status panels and the enabling rules in UpdateActions. The constructor builds in a
 * fixed order: log, context and session first, then the tabs, then the destination side, and the
 * settings last.
 */
#include "main_window.h"

#include "storage/header_page.h"
#include "storage/slot_count.h"
#include "storage/undo_journal.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/errors.h"
#include "common/messages.h"
#include "common/private_temp.h"
#include "destination/messages.h"
#include "metadata/schema_script.h"
#include "metadata/messages.h"
#include "shell/app_folders.h"
#include "shell/choice_dialogs.h"
#include "shell/config_tab.h"
#include "shell/constraint_tabs.h"
#include "shell/create_db_dialog.h"
#include "shell/database_tab.h"
#include "shell/defaults_tab.h"
#include "shell/export_texts.h"
#include "shell/ddl_page.h"
#include "shell/destination_tab.h"
#include "shell/direct_fix_page.h"
#include "shell/log_tab.h"
#include "shell/loss_report_page.h"
#include "shell/qt_ui_services.h"
#include "shell/wait_cursor.h"
#include "shell/window_texts.h"

namespace korvandel::shell {

namespace {

// A folder given in the setup wins; otherwise the folder of the running executable is used.
std::string ProgramFolder(const WindowSetup& setup) {
    if (!setup.programFolder.empty()) return setup.programFolder;
    return QCoreApplication::applicationDirPath().toStdString();
}

// Without a log file in the setup, the run's own file name is derived from the executable path and
// the current time.
std::unique_ptr<TLogger2> OpenLog(const WindowSetup& setup, UiServices& ui) {
    const std::string file = setup.logFile.empty()
                                 ? RunLogFileName(QCoreApplication::applicationFilePath().toStdString(), DateTime::Now())
                                 : setup.logFile;
    try {
        return TLogger2::Create(file, &ui);
    } catch (const std::exception&) {
        // The box has been shown; every part of the program writes to the log, so the run goes on with one
        // that keeps nothing.
        return TLogger2::Discarding();
    }
}

// An empty name gives an empty folder.
QString Folder(const std::string& file) {
    return file.empty() ? QString() : QFileInfo(QString::fromStdString(file)).absolutePath();
}

}  // namespace

// arguments[0] is the program. Exactly one more argument is accepted, and it must name an existing
// regular file, not a folder.
std::optional<std::string> FileFromArguments(const QStringList& arguments) {
    if (arguments.size() != 2 || !QFileInfo(arguments[1]).isFile()) return std::nullopt;
    return arguments[1].toStdString();
}

// Runs the work unless other work is already running, in which case it is dropped without a word.
// SilentAbort ends the work without a message; any other std::exception is shown in an error box
// and goes no further. The scope keeps working_ raised for the whole call, also while an exception
// unwinds.
template <class Work>
void MainWindow::Guarded(Work&& work) {
    // Long work pumps events: an action pressed meanwhile would pull the open database from under it.
    if (working_ > 0) return;
    const WorkScope scope(*this);
    try {
        work();
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        ui_->ErrorBox(e.what(), msg::kAppTitle);
    }
}

void MainWindow::RunGuarded(const std::function<void()>& work) { Guarded(work); }

// The constructor raises the counter and the destructor lowers it, so nested scopes add up.
MainWindow::WorkScope::WorkScope(MainWindow& window) : window_(window) { ++window_.working_; }

// Only the end of the outermost scope performs a close. The zero-delay timer lets the work's stack
// unwind before closeEvent runs again.
MainWindow::WorkScope::~WorkScope() {
    // A close asked for while the work ran happens once the last of it is done.
    if (--window_.working_ == 0 && window_.closeRequested_) QTimer::singleShot(0, &window_, &QWidget::close);
}

// The default key file is used when the setup names none.
MainWindow::MainWindow(WindowSetup setup, QWidget* parent)
    : QMainWindow(parent),
      setup_(std::move(setup)),
      ui_(std::make_unique<QtUiServices>(this)),
      vault_(setup_.keyFile.isEmpty() ? PasswordVault::DefaultKeyFile() : setup_.keyFile) {
    setWindowTitle(msg::kAppTitle);
    // The log must exist before the context, which keeps a reference to it, and the session needs
    // the context.
    log_ = OpenLog(setup_, *ui_);
    context_ = std::make_unique<Context>(Context{*log_, *ui_, options_, &detector_});
    session_ = std::make_unique<DatabaseSession>(*context_);
    const std::string programFolder = ProgramFolder(setup_);
    programFolder_ = programFolder;
    blobFolder_ = PrepareBlobTempFolder(setup_.blobTempFolder.isEmpty() ? DefaultBlobTempFolder() : setup_.blobTempFolder);

    BuildActions();
    BuildTabs();
    BuildStatusBar();
    // The last status panel and the progress bar go to the UI services for their status text and
    // progress.
    ui_->Attach(panels_[4], progress_);
    ui_->SetSourceDialect(&options_.sourceDialect);
    // Hooks for the UI services: refresh the enabling rules, catch the log up, show the page
    // census on the Database tab, and report whether the window is closing.
    ui_->SetHooks({[this] { UpdateActions(); }, [this] { ReloadLogView(); },
                   [this](const std::array<std::int32_t, 16>& counters, std::uint32_t pageSize) {
                       if (databaseTab_) databaseTab_->ShowCensus(counters, pageSize);
                   },
                   [this] { return closing_; }});

    // The destination side is made only here; until then UpdateActions returns early.
    dm_ = std::make_unique<fb::TdmData>(*context_, programFolder);
    dialog_ = new CreateDbDialog(programFolder, this);
    driver_ = dialog_;
    destinationTab_ = new DestinationTab(*context_, *dm_, destinationPage_);
    // The destination tab goes into the placeholder page that BuildTabs left empty.
    destinationPage_->layout()->addWidget(destinationTab_);
    // Every connect or create keeps the registry of the destination's constraints.
    dm_->SetConstraintsFactory(MakeConstraintsFactory(*context_));
    families_ = std::make_unique<ConstraintFamilies>(*dm_);
    AddConstraintTabs(*destinationTab_, *context_, *families_);
    defaultsTab_ = new DefaultsTab(*context_, *dm_, destinationTab_);
    destinationTab_->AddPage(defaultsTab_, text::kDefNNPage);
    connect(destinationTab_, &DestinationTab::tablesRefreshed, defaultsTab_, &DefaultsTab::Reload);
    connect(defaultsTab_, &DefaultsTab::configurationWanted, this, [this] { pages_->setCurrentWidget(configTab_); });
    BuildExportActions();
    BuildFileActions();
    BuildMetadataActions();
    BuildDirectActions();
    BuildNbackupActions();
    BuildWizardActions();
    ArrangeMenus();

    databaseTab_->SetBlobFolder(blobFolder_.toStdString());
    LoadSettings();
    // The configuration tab reads the options only after LoadSettings has filled them.
    configTab_->Reload();
    // The substitution definitions are read once at start from the file the options name.
    configTab_->AttachSubstitution(&subst_, programFolder);
    logTab_->OpenFile(QString::fromStdString(log_->FileName()));
    UpdateActions();
    pages_->setCurrentIndex(0);

    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1366, 768);
    // Nine tenths of the available screen, capped at 1280 by 860. For example, the 1366 by 768
    // fallback gives 1229 by 691.
    resize(std::min(1280, screen.width() * 9 / 10), std::min(860, screen.height() * 9 / 10));
}

// The tabs are deleted first and their pointers cleared, so nothing that reads the session or the
// destination outlives them. The hooks are cleared before the rest goes, so the UI services no
// longer call back into this window.
MainWindow::~MainWindow() {
    // The tabs read the session and the destination: they go before them.
    delete pages_;
    pages_ = nullptr;
    databaseTab_ = nullptr;
    destinationTab_ = nullptr;
    logTab_ = nullptr;
    configTab_ = nullptr;
    ui_->SetHooks({});
    families_.reset();
    dm_.reset();
    session_.reset();
}

void MainWindow::BuildActions() {
    // Each of these runs its work through the guard, so it is skipped while other work runs.
    actions_.openSingle = MakeGuardedAction(text::kOpenSingle, "acOpenSingleFileDB", [this] { OpenSingleAction(); });
    actions_.openMulti = MakeGuardedAction(text::kOpenMulti, "acOpenMultiFileDB", [this] { OpenMultiAction(); });
    actions_.closeDb = MakeGuardedAction(text::kCloseDb, "acCloseDB", [this] { CloseDatabase(); });
    actions_.connect = MakeGuardedAction(text::kConnect, "acConnecttoDB", [this] { ConnectDestination(); });
    actions_.create = MakeGuardedAction(text::kCreate, "acCreateNewDB", [this] { CreateDestination(); });
    actions_.runScript = MakeGuardedAction(text::kRunScript, "acRunScript", [this] { RunScript(); });
    actions_.disconnect = MakeGuardedAction(text::kDisconnect, "acDisconnect", [this] { Disconnect(); });
    actions_.refreshSequences = MakeGuardedAction(text::kRefreshSequences, "acRefreshSequences", [this] { RefreshSequences(); });
    actions_.exportStructure = MakeGuardedAction(text::kExportStructure, "acExportStructure", [this] { ExportStructure(); });
    actions_.extractGenerators = MakeGuardedAction(text::kExtractGenerators, "acExtractGenerators", [this] { ExtractGenerators(); });
    // Closing and the About box run whatever else is going on.
    actions_.exit = new QAction(QString::fromUtf8(text::kExit), this);
    actions_.exit->setObjectName("acExit");
    // Exit goes straight to close; closeEvent itself delays the close while work runs.
    connect(actions_.exit, &QAction::triggered, this, &QWidget::close);
    actions_.about = new QAction(QString::fromUtf8(text::kAbout), this);
    actions_.about->setObjectName("acAbout");
    connect(actions_.about, &QAction::triggered, this, [this] { ShowAbout(this); });
}

void MainWindow::BuildTabs() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 2);
    pages_ = new QTabWidget(central);
    databaseTab_ = new DatabaseTab(*context_, *session_, pages_);
    pages_->addTab(databaseTab_, text::kTabDatabase);
    // The destination tab itself needs the destination side, which is made later; its page waits for it.
    destinationPage_ = new QWidget(pages_);
    auto* destinationLayout = new QVBoxLayout(destinationPage_);
    destinationLayout->setContentsMargins(0, 0, 0, 0);
    pages_->addTab(destinationPage_, text::kTabDestination);
    // The destination tab stays hidden until a destination is connected; UpdateActions keeps it in
    // step.
    pages_->setTabVisible(1, false);
    logTab_ = new LogTab(*ui_, pages_);
    pages_->addTab(logTab_, text::kTabLog);
    configTab_ = new ConfigTab(*context_, pages_);
    pages_->addTab(configTab_, text::kTabConfig);
    layout->addWidget(pages_, 1);
    progress_ = new QProgressBar(central);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(12);
    layout->addWidget(progress_);
    setCentralWidget(central);

    // The pages_ check covers signals sent while the destructor deletes the tabs. Showing the log
    // appends its new lines, showing the configuration reloads it, and the Database tab reloads
    // only when it is marked stale.
    connect(pages_, &QTabWidget::currentChanged, this, [this](int index) {
        if (!pages_) return;
        QWidget* page = pages_->widget(index);
        if (page == logTab_) {
            logTab_->Refresh();
            logTab_->ScrollToEnd();
        } else if (page == configTab_) {
            configTab_->Reload();
        } else if (page == databaseTab_ && databaseTabStale_) {
            // The flag is cleared before the reload, so a failing reload is not repeated at each
            // visit.
            databaseTabStale_ = false;
            Guarded([this] { databaseTab_->Reload(); });
        }
    });
    connect(databaseTab_, &DatabaseTab::actionsChanged, this, [this] { UpdateActions(); });
    connect(databaseTab_, &DatabaseTab::currentRelationChanged, this, [this] { UpdateActions(); });
    connect(databaseTab_->Ddl()->RunButton(), &QPushButton::clicked, this, [this] { Guarded([this] { RunRelationDdl(); }); });
    // Builds the script of the whole schema from the open model; without an open database the
    // button does nothing.
    connect(databaseTab_->Ddl()->WholeSchemaButton(), &QPushButton::clicked, this, [this] {
        Guarded([this] {
            if (!session_->IsOpen()) return;
            const WaitCursor wait;
            const SchemaScript schema = ReadSchemaObjects(session_->Model(), SqlNames(session_->NameRules(), &context_->log));
            databaseTab_->Ddl()->ShowWholeSchema(WholeSchemaScript(*session_, schema));
            UpdateActions();
        });
    });
    connect(configTab_, &ConfigTab::actionsChanged, this, [this] { UpdateActions(); });
    connect(configTab_, &ConfigTab::relationListChanged, this, [this] { Guarded([this] { RebuildRelationList(); }); });
    // The sequences list is refilled before the Database tab shows it.
    connect(configTab_, &ConfigTab::generatorsChanged, this, [this] {
        Guarded([this] {
            if (session_->IsOpen()) session_->FillSequencesList();
            databaseTab_->Reload();
        });
    });
    // Shown on the Database tab too: it takes them when it comes to the front.
    connect(configTab_, &ConfigTab::databaseViewChanged, this, [this] { databaseTabStale_ = true; });
}

void MainWindow::BuildStatusBar() {
    // Four fixed panels for ODS, dialect, page size and charset, in the order RefreshPanels fills
    // them. A fifth panel then stretches and carries the UI services' status text.
    static constexpr int kWidths[4] = {260, 90, 110, 130};
    for (int i = 0; i < 4; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setMinimumWidth(kWidths[i]);
        panels_[i]->setFrameShape(QFrame::StyledPanel);
        statusBar()->addWidget(panels_[i]);
    }
    panels_[4] = new QLabel(this);
    panels_[4]->setFrameShape(QFrame::StyledPanel);
    panels_[4]->setMinimumWidth(120);
    statusBar()->addWidget(panels_[4], 1);
    RefreshPanels();
}

std::unique_ptr<QSettings> MainWindow::OpenSettings() const {
    // A settings file named in the setup is read as INI; otherwise the platform's place for the
    // organization and the application is used.
    if (!setup_.settingsFile.isEmpty()) return std::make_unique<QSettings>(setup_.settingsFile, QSettings::IniFormat);
    return std::make_unique<QSettings>(kSettingsOrganization, kSettingsApplication);
}

void MainWindow::LoadSettings() {
    auto settings = OpenSettings();
    // A load error is shown but does not stop the start.
    if (const auto error = shell::LoadSettings(*settings, options_, places_, vault_)) {
        ui_->ErrorBox(*error, text::kSettingsError);
    }
}

// --- the damaged database ----------------------------------------------------------------------------------

void MainWindow::OpenSingleAction() {
    // The slot-count override is confirmed before anything is chosen.
    if (!ConfirmManualSlotCount(*context_)) return;
    // Following is paused for the whole open so the log view does not repaint at every line.
    // Afterwards it is restored to what it was.
    const bool wasFollowing = logTab_->Following();
    logTab_->SetFollowing(false);
    std::string start = places_.databases.empty() ? session_->RememberedFolder() : places_.databases;
    const auto file = ui_->ChooseFile({text::kOpenSingleTitle, text::kOpenSingleFilter, "", start.empty() ? "" : start + "/"});
    // A cancelled choice, or a file that no longer exists, ends without an open. The folder is
    // remembered only for a file that exists.
    if (file && QFileInfo::exists(QString::fromStdString(*file))) {
        places_.databases = Folder(*file).toStdString();
        OpenWith([&] { return session_->OpenSingleFile(*file, true); });
    }
    if (wasFollowing) logTab_->SetFollowing(true);
    ReloadLogView();
}

void MainWindow::OpenMultiAction() {
    const bool wasFollowing = logTab_->Following();
    logTab_->SetFollowing(false);
    // An open database is closed before the volumes are asked for.
    if (session_->IsOpen()) CloseDatabase();
    std::string start = places_.databases.empty() ? session_->RememberedFolder() : places_.databases;
    // A cancelled or empty list opens nothing; otherwise the first volume's folder is remembered.
    if (const auto names = AskVolumes(this, start); names && !names->empty()) {
        places_.databases = Folder(names->front()).toStdString();
        OpenVolumes(*names);
    }
    if (wasFollowing) logTab_->SetFollowing(true);
    ReloadLogView();
}

// Runs one open of the source. The scope marks work as running, so guarded actions are refused and
// a close waits. Finish's destructor runs on success, on failure and on an exception alike: it
// restores the cursor and refreshes the views from whatever state the session is in. The open's
// own result or exception still reaches the caller.
bool MainWindow::OpenWith(const std::function<bool()>& open) {
    const WorkScope scope(*this);
    // The dialect is said for one file: the next one's own header speaks again.
    options_.sourceDialect = 0;
    pages_->setCurrentIndex(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The cursor comes back and the views follow the session whether the open succeeds, fails or throws.
    struct Finish {
        MainWindow* w;
        ~Finish() {
            QApplication::restoreOverrideCursor();
            try {
                w->AfterSourceChange();
            } catch (const std::exception&) {
                // A view that can not refresh must not end the program while an open unwinds.
            }
        }
    } finish{this};
    return open();
}

bool MainWindow::OpenFile(const std::string& fileName) {
    return OpenWith([&] { return session_->OpenSingleFile(fileName); });
}

bool MainWindow::OpenVolumes(const std::vector<std::string>& fileNames) {
    return OpenWith([&] { return session_->OpenMultiFile(fileNames); });
}

// After a close, the views follow the session just as they do after an open.
void MainWindow::CloseDatabase() {
    session_->CloseDatabase();
    AfterSourceChange();
}

void MainWindow::AfterSourceChange() {
    // What nbackup left in the header decides whether its two actions have anything to do; a header that
    // can not be read leaves them to the user.
    nbackupPending_ = false;
    // Without an open database the merge and fixup actions stay disabled.
    if (session_->IsOpen()) {
        try {
            const THeaderPage header(session_->Image(), 0, session_->Image().Ods());
            nbackupPending_ = header.BackupState() != kBackupNormal;
        } catch (const std::exception&) {
            nbackupPending_ = true;
        }
    }
    // A report of an export from a database that is no longer open says nothing about what is.
    const std::string source = session_->IsOpen() ? session_->PrimaryFileName() : std::string();
    // The report is cleared only when a loss page exists and the open file differs from the one
    // the report was made for.
    if (lossPage_ && source != lossReportSource_) {
        lossReport_ = {};
        lossReportSource_.clear();
        lossPage_->Show(lossReport_);
    }
    if (databaseTab_) databaseTab_->Reload();
    RefreshPanels();
    UpdateActions();
}

void MainWindow::RefreshPanels() {
    // The panels show the session's texts as they are, whether or not a database is open.
    const StatusPanels& p = session_->Panels();
    panels_[0]->setText(QString::fromStdString(p.ods));
    panels_[1]->setText(QString::fromStdString(p.dialect));
    panels_[2]->setText(QString::fromStdString(p.pageSize));
    panels_[3]->setText(QString::fromStdString(p.charset));
}

// Relations and indices are refilled only with an open database; the view and the actions follow
// either way.
void MainWindow::RebuildRelationList() {
    if (session_->IsOpen()) {
        const WaitCursor wait;
        session_->FillRelationList();
        session_->FillIndicesList();
    }
    if (databaseTab_) databaseTab_->Reload();
    UpdateActions();
}

void MainWindow::ReloadLogView() {
    // Only a log tab that is in front is touched; a hidden one catches up when it is shown.
    if (logTab_ && pages_->currentWidget() == logTab_) {
        logTab_->CatchUp();
        logTab_->ScrollToEnd();
    }
}

// --- the destination ---------------------------------------------------------------------------------------

fb::SourceFacts MainWindow::Facts() {
    // Default facts are returned when nothing is open.
    fb::SourceFacts facts;
    if (!session_->IsOpen()) return facts;
    const OdsVersion ods = session_->Image().Ods();
    facts.dialect = session_->Model().Dialect();
    facts.odsMajor = static_cast<std::uint16_t>(OdsMajor(ods));
    facts.odsMinor = static_cast<std::uint16_t>(OdsMinor(ods));
    facts.fileName = session_->PrimaryFileName();
    facts.externalMetadata = session_->Model().HasExternalMetadata();
    return facts;
}

// A null driver brings back the built-in dialog; any other driver replaces it for connect and
// create.
void MainWindow::SetDialogDriver(fb::ConnectDialogDriver* driver) { driver_ = driver ? driver : dialog_; }

// The callback refills the relation list during the connect. The name rules follow the destination
// whether or not the connect succeeded, and the destination tab comes to the front only on
// success.
bool MainWindow::ConnectDestination() {
    const bool ok = dm_->ConnectDestination(*driver_, Facts(), false, msg::kConnectTargetCaption,
                                            [this] { RebuildRelationList(); });
    FollowDestinationNameRules();
    AfterDestinationChange();
    if (ok) pages_->setCurrentWidget(destinationPage_);
    return ok;
}

bool MainWindow::CreateDestination() {
    // A newly created database can get a script at once when the user agrees.
    const bool ok = dm_->CreateDestination(*driver_, Facts(), false, [this] { RebuildRelationList(); });
    FollowDestinationNameRules();
    UpdateActions();
    if (ok && ui_->Question(msg::kRunScriptQuestion, "")) RunScript();
    // The browser shows the new database, or nothing when the create failed.
    destinationTab_->RefreshAll();
    return ok;
}

void MainWindow::Disconnect() {
    dm_->CloseDestination();
    FollowDestinationNameRules();
    AfterDestinationChange();
}

// Reads the destination's ODS major and dialect and hands them to the session. Both stay 0 without
// a destination, or when reading them throws, which is logged. The relation list is rebuilt only
// when the name length rules or the target's ODS or dialect changed.
void MainWindow::FollowDestinationNameRules() {
    const SqlNameRules before = session_->NameRules();
    const DestinationTraits targetBefore = session_->Target();
    fb::Connection* destination = dm_->ExportDataBase();
    int ods = 0, dialect = 0;
    try {
        if (destination) {
            ods = destination->OdsMajor();
            dialect = destination->DatabaseDialect();
        }
    } catch (const std::exception& e) {
        log_->Error(e.what());
    }
    session_->SetDestinationOds(ods, dialect);
    const SqlNameRules after = session_->NameRules();
    const DestinationTraits targetAfter = session_->Target();
    // The texts declare what this destination can hold: another engine or dialect writes them anew.
    if (before.maxLength != after.maxLength || before.lengthInCharacters != after.lengthInCharacters ||
        targetBefore.odsMajor != targetAfter.odsMajor || targetBefore.dialect != targetAfter.dialect) {
        RebuildRelationList();
    }
}

void MainWindow::RunRelationDdl() {
    fb::Connection* destination = dm_->ExportDataBase();
    const int id = databaseTab_->CurrentRelationId();
    // Needs a destination, an open source and a current relation.
    if (!destination || !session_->IsOpen() || id < 0) return;
    const RelationListRow* row = nullptr;
    for (const RelationListRow& r : session_->Relations().Rows()) {
        if (r.relationId == id) row = &r;
    }
    if (!row) return;
    // The destination browser is refreshed when this returns, also when the DDL throws.
    struct Refresh {
        MainWindow* w;
        ~Refresh() { w->destinationTab_->RefreshAll(); }
    } refresh{this};
    const WaitCursor wait;
    ExecuteRelationDDL(*destination, *context_, *row, databaseTab_->Ddl()->Text(), false);
}

StructureExportResult MainWindow::ExportStructure() {
    fb::Connection* destination = dm_->ExportDataBase();
    // An empty result means nothing was done: no destination, no open source, or no relations.
    if (!destination || !session_->IsOpen() || session_->Relations().Count() == 0) return {};
    // The window stays disabled during the export. Restore enables it again and refreshes the
    // views on every way out.
    setEnabled(false);
    struct Restore {
        MainWindow* w;
        ~Restore() {
            w->setEnabled(true);
            w->databaseTab_->GoToFirstRelation();
            w->destinationTab_->RefreshAll();
            w->ReloadLogView();
        }
    } restore{this};
    const WaitCursor wait;
    return korvandel::ExportStructure(*session_, *destination);
}

void MainWindow::ExtractGenerators() {
    if (!session_->IsOpen()) return;
    const std::string& folder = session_->RememberedFolder();
    // Proposes the default file name inside the remembered folder, or on its own when no folder is
    // remembered.
    FileChoice choice{msg::kSelectGeneratorsFile, text::kGeneratorsFileFilter, "sql",
                      (folder.empty() ? std::string() : folder + "/") + msg::kGeneratorsFileName, true};
    const auto file = ui_->ChooseFile(choice);
    if (!file) return;
    session_->SetRememberedFolder(Folder(*file).toStdString());
    // Restore closes the wait window, enables the window and resets progress on every way out, an
    // exception from the extraction included.
    ui_->ShowWait(msg::kExtractGeneratorsTitle, false, false);
    setEnabled(false);
    struct Restore {
        MainWindow* w;
        ~Restore() {
            w->ui_->CloseWait();
            w->setEnabled(true);
            w->ui_->ResetProgress();
            w->ReloadLogView();
        }
    } restore{this};
    // The terminate request lets the user stop the extraction; the count of generators written
    // goes to the log.
    const std::size_t count =
        session_->Model().ExtractGeneratorsSQL(*file, ui_->TerminateRequested(), SqlNames(session_->NameRules(), log_.get()));
    log_->Info(msg::ExtractedGenerators(count));
}

void MainWindow::RunScript() {
    if (!dm_->IsDestinationConnected()) return;
    FileChoice choice{msg::kSelectScriptTitle, msg::kSelectScriptFilter, "sql", places_.scripts.empty() ? "" : places_.scripts + "/"};
    const auto script = ui_->ChooseFile(choice);
    if (!script) return;
    places_.scripts = Folder(*script).toStdString();
    // No second operation may start while isql runs; the wait keeps the window painted.
    setEnabled(false);
    // Enable's destructor turns the window back on even when the script throws.
    // AfterDestinationChange runs only when the script returns normally.
    struct Enable {
        QWidget* w;
        ~Enable() { w->setEnabled(true); }
    } enable{this};
    dm_->RunScript(*script);
    AfterDestinationChange();
}

void MainWindow::RefreshSequences() {
    // The tab's refresh reads the sequences again and shows them.
    destinationTab_->RefreshAll();
}

void MainWindow::AfterDestinationChange() {
    if (destinationTab_) destinationTab_->RefreshAll();
    UpdateActions();
}

// --- the enabling rules -------------------------------------------------------------------------------------

void MainWindow::UpdateActions() {
    // Hooks and signals can fire during construction, before the destination side exists.
    if (!dm_) return;  // still being built
    const Actions& a = actions_;
    const bool open = session_->IsOpen();
    const bool connected = dm_->IsDestinationConnected();
    const bool busy = options_.busy;
    // "A relation is available": a database is open and its relation list is not empty.
    const bool relations = open && session_->Relations().Count() > 0;
    const auto enable = [](std::initializer_list<QAction*> actions, bool on) {
        for (QAction* action : actions) action->setEnabled(on);
    };
    // 1. Always there (the wizard and the final steps as well).
    enable({a.about, a.exit, a.wizard, a.finalSteps}, true);
    // 2. Opening and closing the damaged database.
    enable({a.openSingle, a.openMulti}, !open);
    a.closeDb->setEnabled(open);
    // 3. What needs a relation; the relation menu's own items follow the grid on the Database tab.
    a.extractCurrentAsXml->setEnabled(relations);
    // 4. What moves relations into the destination.
    enable({a.extractCurrent, a.extractAll, a.exportStructure}, relations && connected);
    // 5. What reads the open database.
    enable({a.extractAllBlobs, a.extractRdbFormats, a.extractGenerators, a.extractAllMetadata, a.extractAndUse,
            a.useExtMetadata},
           open);
    // The nbackup actions only while the header's backup state is not Normal.
    enable({a.mergeDelta, a.fixupHeader}, open && nbackupPending_);
    a.useExtMetadata->setChecked(open && session_->Model().HasExternalMetadata());
    a.updateGenerators->setEnabled(open && connected);
    // 6. The destination's own actions.
    const bool destinationBlocked = (!open && !options_.allowSelectDstDBBeforeSrc) || busy;
    enable({a.connect, a.create}, !destinationBlocked && !connected);
    enable({a.disconnect, a.runScript, a.refreshSequences}, !destinationBlocked && connected);
    // 7. The destination's tab is there exactly while one is connected.
    const bool wasShown = pages_->isTabVisible(1);
    pages_->setTabVisible(1, connected);
    // When the destination tab disappears while it is shown, the first tab comes to the front.
    if (wasShown && !connected) pages_->setCurrentIndex(0);
    // 8. The DDL page's run, the preview and the relation menu's export.
    if (databaseTab_) {
        // Running the relation's DDL needs a connected destination and a current relation. The
        // text must not be empty or the whole-schema script, and no run may be busy.
        databaseTab_->Ddl()->RunButton()->setEnabled(connected && relations && databaseTab_->CurrentRelationId() >= 0 &&
                                                    !databaseTab_->Ddl()->Text().empty() &&
                                                    !databaseTab_->Ddl()->ShowsWholeSchema() && !busy);
        databaseTab_->Ddl()->WholeSchemaButton()->setEnabled(open && !busy);
    }
    a.exportCurrentRelation->setEnabled(a.extractCurrent->isEnabled() && !busy);
    // 9. The exclusion item names what it does to the current relation.
    const RelationListRow* row = relations ? CurrentRelationRow() : nullptr;
    a.disableForExport->setEnabled(row != nullptr);
    a.disableForExport->setText(QString::fromStdString(
        !row ? std::string(text::kExclusionNoRelation)
             : row->excludeFromExport ? text::IncludeRelation(row->relationId) : text::ExcludeRelation(row->relationId)));
    // 10. The in-place diagnose and repair; taking a repair back needs an undo file of this database.
    enable({a.directDiagnose, a.directFix}, open && !busy);
    // A repair can be undone only when undo journals exist for the primary file.
    a.undoRepair->setEnabled(open && !busy && !UndoJournalNumbers(session_->PrimaryFileName()).empty());
    directFixPage_->SaveButton()->setEnabled(!busy);
    a.enumerateDataPages->setEnabled(!busy);
    // 11. The caption names the source and the destination.
    setWindowTitle(QString::fromStdString(
        fb::MainCaption(msg::kAppTitle, session_->PrimaryFileName(), connected, dm_->ConnectionString())));
}

// Indexes 0 to 4 name the panels; any other index gives an empty text.
QString MainWindow::PanelText(int index) const { return index >= 0 && index < 5 ? panels_[index]->text() : QString(); }
int MainWindow::ProgressValue() const { return progress_->value(); }
bool MainWindow::DestinationTabShown() const { return pages_->isTabVisible(1); }

// --- start and close -----------------------------------------------------------------------------------

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The enabling rules run on the first show only.
    if (shownOnce_) return;
    shownOnce_ = true;
    UpdateActions();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Restored from the task bar: a wait window of a running operation comes back with the window.
    // The wait window restores this window in turn; the guard keeps that from coming back here.
    if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized) && !restoring_) {
        restoring_ = true;
        ui_->RestoreWait();
        restoring_ = false;
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A close that has already run its steps is accepted at once.
    if (closed_) {
        event->accept();
        return;
    }
    // closing_ is what the UI services' hook reports, so running work can see it and end.
    closing_ = true;
    if (working_ > 0) {
        // The running work sees Closing() and ends; the window closes after it.
        closeRequested_ = true;
        event->ignore();
        return;
    }
    std::string title = msg::kAppTitle;
    title.append(text::kCloseErrorSuffix);
    // Each step catches its own exception, so a failing disconnect still lets the database close,
    // the settings save and the blob folder empty. SilentAbort is dropped without a message.
    const auto step = [&](auto&& work) {
        try {
            work();
        } catch (const SilentAbort&) {
        } catch (const std::exception& e) {
            ui_->ErrorBox(e.what(), title);
        }
    };
    step([this] { Disconnect(); });
    step([this] { CloseDatabase(); });
    step([&] {
        auto settings = OpenSettings();
        if (const auto error = SaveSettings(*settings, options_, places_, vault_)) ui_->ErrorBox(*error, title);
    });
    step([this] {
        if (blobFolder_.isEmpty()) return;
        ui_->SetStatusText(text::EmptyBlobTemp(blobFolder_.toStdString()));
        EmptyBlobTempFolder(blobFolder_, setup_.blobsToTrash);
    });
    // Set before accepting, so a later close event skips the steps.
    closed_ = true;
    event->accept();
}

}  // namespace korvandel::shell
