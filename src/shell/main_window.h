#pragma once
// The program's one window: the actions of the menu and tool bar, the four tabs, the status bar, and the
// objects of the run (the log, the options, the open damaged database and the destination side).
#include <functional>
#include <QMainWindow>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/context.h"
#include "constraints/families.h"
#include "destination/dm_data.h"
#include "export/structure_export.h"
#include "export/subst_values.h"
#include "extract/loss_report.h"
#include "metadata/header_detection.h"
#include "metadata/database_session.h"
#include "shell/settings.h"

class QAction;
class QMenu;
class QLabel;
class QProgressBar;
class QTabWidget;
class QToolBar;

namespace korvandel {
class PrivateTempFolder;
struct FillChoices;
}

namespace korvandel::shell {

class ConfigTab;
class CreateDbDialog;
class DatabaseTab;
class DefaultsTab;
class DestinationTab;
class DirectFixPage;
class LogTab;
class LossReportPage;
class QtUiServices;

// Where the window keeps its things; every empty field takes the user's own place. Tests point all of
// them into a private folder.
struct WindowSetup {
    std::string logFile;        // the run's log file
    QString settingsFile;       // an INI file instead of the user's settings
    QString keyFile;            // the key the stored password is sealed with
    QString blobTempFolder;     // where blob previews are saved
    std::string programFolder;  // where the LIBS/ client libraries are looked for
    bool blobsToTrash = true;   // emptying the blob folder moves the files to the desktop's trash
    QString tempFolder;         // where the private folder of the HTML pages goes; empty: the system's
    // How a file or folder is shown with the desktop's program for it; empty: the desktop's own way.
    std::function<void(const QString&)> openWithDesktop;
};

// The file the program opens at start: exactly one argument after the program's name, naming an existing
// file; nothing otherwise.
std::optional<std::string> FileFromArguments(const QStringList& arguments);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(WindowSetup setup = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The actions, by what they do; null for one this window does not have.
    struct Actions {
        QAction* openSingle = nullptr;
        QAction* openMulti = nullptr;
        QAction* closeDb = nullptr;
        QAction* exit = nullptr;
        QAction* connect = nullptr;
        QAction* create = nullptr;
        QAction* runScript = nullptr;
        QAction* disconnect = nullptr;
        QAction* refreshSequences = nullptr;
        QAction* exportStructure = nullptr;
        QAction* extractGenerators = nullptr;
        QAction* extractCurrent = nullptr;
        QAction* extractAll = nullptr;
        QAction* updateGenerators = nullptr;
        QAction* about = nullptr;
        // The relation pop-up's entries: "Export current relation" and the exclusion toggle.
        QAction* exportCurrentRelation = nullptr;
        QAction* disableForExport = nullptr;
        // The file outputs.
        QAction* extractAllBlobs = nullptr;
        QAction* extractCurrentAsXml = nullptr;
        QAction* enumerateDataPages = nullptr;
        // Metadata folders; "Use External metadata" also stands on the relation pop-up.
        QAction* useExtMetadata = nullptr;
        QAction* extractAndUse = nullptr;
        QAction* extractRdbFormats = nullptr;
        QAction* extractAllMetadata = nullptr;
        // The in-place diagnose and repair, and taking the last repair back.
        QAction* directDiagnose = nullptr;
        QAction* directFix = nullptr;
        QAction* undoRepair = nullptr;
        // Finishing what nbackup left.
        QAction* mergeDelta = nullptr;
        QAction* fixupHeader = nullptr;
        // The recovery wizard, and what to do with the engine's tools after an in-place repair.
        QAction* wizard = nullptr;
        QAction* finalSteps = nullptr;
    };
    const Actions& WindowActions() const { return actions_; }

    // The open paths without their file dialogs (the command line's file, tests).
    bool OpenFile(const std::string& fileName);
    bool OpenVolumes(const std::vector<std::string>& fileNames);
    void CloseDatabase();
    // The destination actions; the dialog is the window's own unless a test replaced it.
    bool ConnectDestination();
    bool CreateDestination();
    void Disconnect();
    void RunScript();
    void RefreshSequences();
    void SetDialogDriver(fb::ConnectDialogDriver* driver);
    // The DDL page's run button: the shown text in the destination, after the user's yes.
    void RunRelationDdl();
    // "Export Structure": every relation's DDL in the destination, in the list's order.
    StructureExportResult ExportStructure();
    // "Extract generators (sequences) into script".
    void ExtractGenerators();
    // "Extract Current": the current relation's rows into a destination table, after the confirmation.
    void ExtractCurrent();
    // "Extract All tables": the questions, then every relation not excluded, the summary, the constraints
    // read again and the generators.
    void ExtractAll();
    // Every relation not excluded into the destination under a constraint handling (0 more restored data,
    // 1 more data integrity, 2 asked with the options dialog, 3 none), the summary, the destination's
    // constraints read again and the loss report shown; false when the options were not confirmed.
    // Fills the connected destination as the choices say, through the one way every front end takes; false
    // when nothing was done (no destination, or the options dialog cancelled).
    bool FillDestination(const FillChoices& choices);
    // "Update generators (sequences) into DB", after its question unless ask is false.
    void UpdateGenerators(bool ask = true);
    // The wizard: the steps from choosing the databases to the export, one page each.
    void RunWizard();
    // "Final Steps": the engine's own tools after an in-place repair; its "Run these steps" runs them on the
    // open database through RunFinalSteps.
    void ShowFinalSteps();
    // The database let go, gfix and gbak run on it with the restore into newFile, their results shown, the
    // offer to put the new file in the database's place, and the database opened again.
    void RunFinalSteps(const std::string& newFile);
    // The loss report of the last export, as the Loss Report page shows it.
    const LossReport& LastLossReport() const { return lossReport_; }
    // The relation pop-up's toggle: the current relation is left out of exports, or taken in again.
    void ToggleExclusion();
    // "Extract all BLOB as files": a folder, the question when it is not empty, the blobs, the summary.
    void ExtractAllBlobs();
    // "Extract current as XML": the current relation's records into the XML file chosen.
    void ExtractCurrentAsXml();
    // "View as HTML" on the Preview Data page: the shown page written privately and opened in the browser.
    void ViewPreviewAsHtml();
    // "Enumerate Data Pages (experimental)": a database file's data pages appended to a text file.
    void EnumerateDataPages();
    // "Use External metadata": lets attached metadata go, or links some.
    void UseExternalMetadata();
    // "Extract Metadata" and "Extract blobs of RDB$FORMATS": into a folder chosen, after the question when
    // it holds anything. "Extract and use own metadata" attaches the folder written.
    void ExtractAllMetadata();
    void ExtractRdbFormats();
    void ExtractAndUseMetadata();
    // The warning, then the source of metadata until some is attached (true) or the user gives up.
    bool LinkExternalMetadata();
    // "Direct Diagnose" and "Direct Fix" on the open database, their log on the DirectFix page; a fix that
    // wrote opens the database again. "Undo last repair" puts the newest undo file's pages back.
    void DirectDiagnose();
    void DirectFix();
    void UndoLastRepair();
    // The DirectFix page's button: the log into a text file chosen.
    void SaveDirectFixLog();
    // "Merge delta file" (a delta chosen, checked, confirmed, merged through the write guard) and "Fixup
    // header" (the backup state set to Normal); each opens the database again when it wrote.
    void MergeDeltaFile();
    void FixupHeaderState();
    // The substitution definitions the exports use.
    const TSubstValues& Substitution() const { return subst_; }

    // Applies every enabling rule, the destination tab's visibility and the caption.
    void UpdateActions();

    // Panels 0..4 of the status bar.
    QString PanelText(int index) const;
    int ProgressValue() const;
    bool DestinationTabShown() const;
    QTabWidget* Pages() const { return pages_; }
    LogTab* LogView() const { return logTab_; }
    ConfigTab* Configuration() const { return configTab_; }
    Context& RunContext() { return *context_; }
    DatabaseSession& Session() { return *session_; }
    fb::TdmData& Destination() { return *dm_; }
    QtUiServices& Ui() { return *ui_; }
    const QString& BlobTempFolder() const { return blobFolder_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool OpenWith(const std::function<bool()>& open);
    void BuildActions();
    void BuildExportActions();
    // The row of the relation selected in the grid, or null.
    RelationListRow* CurrentRelationRow();
    // The destination table of one relation's export, found by name or picked by hand; nothing ends it.
    std::optional<std::string> ChooseExportTable(const RelationListRow& row, fb::Connection& destination, bool manual);
    // The user's word on a destination table with another number of columns than the relation has fields.
    bool ConfirmColumnCount(const RelationListRow& row, fb::Connection& destination, const std::string& table);
    // Work behind the wait window (with "Terminate" when it can end early), the window's own controls off
    // meanwhile.
    void RunWithWait(const std::string& title, const std::function<void()>& work, bool canTerminate = true);
    // The box that ends an extraction of one relation: its row count, or how it ended without one (-1).
    void ShowExtractResult(std::int64_t result);
    void BuildFileActions();
    void OpenWithDesktop(const std::string& path);
    void BuildMetadataActions();
    // The folder the damaged database's metadata (or only its formats) was written into; nothing when the
    // user gave up or nothing could be written.
    std::optional<std::string> ExtractMetadataInto(bool formatsOnly);
    // The sources of "Link external metadata": the folder to attach, nothing to choose again.
    std::optional<std::string> MetadataFromDatabase();
    std::optional<std::string> MetadataFromSavedFiles();
    bool LoadLinkedMetadata(const std::string& folder, bool noQuestion);
    // An action of the window whose handler runs guarded, and a menu put before "Help".
    QAction* MakeGuardedAction(const char* caption, const char* name, std::function<void()> work);
    void BuildWizardActions();
    void ArrangeMenus();
    // The tool bar shows its captions where they fit the window's width, else icons with the captions as
    // tool tips: no action is ever behind the overflow arrow.
    void FitToolBar();
    // The report of an export on the Loss Report page, in front.
    void ShowLossReport(LossReport report);
    void BuildDirectActions();
    void BuildNbackupActions();
    // Runs a diagnose or a repair with the DirectFix page in front and the other actions off meanwhile.
    void RunDirect(const std::function<void()>& work);
    // The volumes of the open database, in order.
    std::vector<std::string> OpenVolumeNames();
    // The database closed and opened again from the same files, so that nothing read before stays.
    void ReopenDatabase(const std::vector<std::string>& volumes);
    void BuildTabs();
    void BuildStatusBar();
    void LoadSettings();
    std::unique_ptr<QSettings> OpenSettings() const;
    void OpenSingleAction();
    void OpenMultiAction();
    void AfterSourceChange();
    void RefreshPanels();
    void RebuildRelationList();
    void ReloadLogView();
    void AfterDestinationChange();
    // The destination decides how names are cut; the texts are written again when that changes.
    void FollowDestinationNameRules();
    fb::SourceFacts Facts();
    // Work in progress: a close waits for its end.
    class WorkScope {
    public:
        explicit WorkScope(MainWindow& window);
        ~WorkScope();
        WorkScope(const WorkScope&) = delete;
        WorkScope& operator=(const WorkScope&) = delete;

    private:
        MainWindow& window_;
    };
    // Runs an action's work: a cancel is silent, any other error is shown and the program goes on. An
    // action pressed while other work runs is ignored.
    template <class Work>
    void Guarded(Work&& work);
    // The same for the actions built in other files of the window.
    void RunGuarded(const std::function<void()>& work);

    WindowSetup setup_;
    std::string programFolder_;
    Options options_;
    FileHeaderDetector detector_;
    std::unique_ptr<QtUiServices> ui_;
    std::unique_ptr<TLogger2> log_;
    std::unique_ptr<Context> context_;
    std::unique_ptr<DatabaseSession> session_;
    std::unique_ptr<fb::TdmData> dm_;
    std::unique_ptr<ConstraintFamilies> families_;
    TSubstValues subst_;
    CreateDbDialog* dialog_ = nullptr;
    fb::ConnectDialogDriver* driver_ = nullptr;
    PasswordVault vault_;
    Places places_;
    QString blobFolder_;
    std::string lastBlobFolder_;                   // the blob output's folder, for this run only
    std::unique_ptr<PrivateTempFolder> htmlFolder_;  // made when the first page is viewed as HTML

    Actions actions_;
    QTabWidget* pages_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    int captionsWidth_ = 0;  // what the tool bar needs with its captions
    DatabaseTab* databaseTab_ = nullptr;
    DestinationTab* destinationTab_ = nullptr;
    LogTab* logTab_ = nullptr;
    DirectFixPage* directFixPage_ = nullptr;
    LossReportPage* lossPage_ = nullptr;
    LossReport lossReport_;
    std::string lossReportSource_;  // the database the shown report was made from
    ConfigTab* configTab_ = nullptr;
    DefaultsTab* defaultsTab_ = nullptr;
    QWidget* destinationPage_ = nullptr;
    QLabel* panels_[5] = {};
    QProgressBar* progress_ = nullptr;
    bool closing_ = false;
    bool closed_ = false;
    bool shownOnce_ = false;
    bool restoring_ = false;
    bool databaseTabStale_ = false;
    bool nbackupPending_ = false;  // the open database's header is in an nbackup state other than Normal
    int working_ = 0;
    bool closeRequested_ = false;
};

}  // namespace korvandel::shell
