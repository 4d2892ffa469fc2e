// The window's side of the in-place diagnose and repair: "Direct Diagnose", "Direct Fix" and "Undo last
// repair" in the "Direct" menu, the DirectFix page their log goes to, and the log's file output.
// The core's texts come before any Qt header: Qt's keyword macros would change names inside them.
#include "common/atomic_file.h"
#include "common/messages.h"
#include "repair/direct_driver.h"
#include "repair/messages.h"
#include "storage/gdb_file.h"
#include "storage/undo_journal.h"

#include <QAction>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>

#include "shell/database_tab.h"
#include "shell/direct_fix_page.h"
#include "shell/direct_fix_texts.h"
#include "shell/main_window.h"
#include "shell/qt_ui_services.h"
#include "shell/wait_cursor.h"
#include "shell/window_texts.h"

namespace korvandel::shell {

// Builds an action owned by the window and named for lookup; the moved-in work runs only through
// RunGuarded each time the action is triggered.
QAction* MainWindow::MakeGuardedAction(const char* caption, const char* name, std::function<void()> work) {
    auto* action = new QAction(QString::fromUtf8(caption), this);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, work = std::move(work)] { RunGuarded(work); });
    return action;
}

void MainWindow::BuildDirectActions() {
    // All three Direct actions go through MakeGuardedAction, so their work runs inside RunGuarded.
    actions_.directDiagnose = MakeGuardedAction(text::kDirectDiagnose, "acDirectDiagnose", [this] { DirectDiagnose(); });
    actions_.directFix = MakeGuardedAction(text::kDirectFix, "acDirectFix", [this] { DirectFix(); });
    actions_.undoRepair = MakeGuardedAction(text::kUndoRepair, "acUndoRepair", [this] { UndoLastRepair(); });

    // The DirectFix page joins the database tab's inner pages and is handed to ui_, which is where
    // the Direct runs write their log.
    directFixPage_ = new DirectFixPage(databaseTab_->InnerPages());
    databaseTab_->InnerPages()->addTab(directFixPage_, QString::fromUtf8(text::kDirectFixPage));
    ui_->AttachDirectFix(directFixPage_);
    // The Save button's work also runs through RunGuarded, like the menu actions.
    connect(directFixPage_->SaveButton(), &QPushButton::clicked, this, [this] { RunGuarded([this] { SaveDirectFixLog(); }); });
}

// Volume file names in the image's own order. Callers take them while the database is still open,
// because ReopenDatabase needs them after CloseDatabase.
std::vector<std::string> MainWindow::OpenVolumeNames() {
    std::vector<std::string> names;
    for (const auto& volume : session_->Image().Volumes()) names.push_back(volume->FileName());
    return names;
}

// Marks the window busy for the run. The Restore guard clears the flag and refreshes the actions
// even when work throws.
void MainWindow::RunDirect(const std::function<void()>& work) {
    options_.busy = true;
    struct Restore {
        MainWindow* w;
        ~Restore() {
            w->options_.busy = false;
            w->UpdateActions();
        }
    } restore{this};
    // The tab's own catch-up on coming to the front waits for idle work: it is done here instead.
    if (databaseTabStale_) {
        databaseTabStale_ = false;
        databaseTab_->Reload();
    }
    // Brings the database tab, and the DirectFix page inside it, to the front so the log can be
    // seen while work runs.
    pages_->setCurrentWidget(databaseTab_);
    databaseTab_->InnerPages()->setCurrentWidget(directFixPage_);
    // Refreshes the actions while busy is set, so they show the busy state for the whole run.
    UpdateActions();
    const WaitCursor wait;
    work();
}

// The volumes must be a copy taken before closing: the lambda reads them by reference while the
// database is opened again.
void MainWindow::ReopenDatabase(const std::vector<std::string>& volumes) {
    CloseDatabase();
    OpenWith([&] { return session_->OpenDatabase(volumes); });
    // The open brings the relation grid forward; the log of what was done stays in front.
    databaseTab_->InnerPages()->setCurrentWidget(directFixPage_);
}

void MainWindow::DirectDiagnose() {
    if (!session_->IsOpen()) return;
    RunDirect([this] { RunDiagnose(session_->Image(), session_->Model(), *ui_, options_); });
}

void MainWindow::DirectFix() {
    if (!session_->IsOpen()) return;
    const std::vector<std::string> volumes = OpenVolumeNames();
    FixResult result;
    // If the fix throws, RunDirect's guard still restores the window and the exception leaves
    // before any message box is shown.
    RunDirect([&] { result = RunFix(session_->Image(), session_->Model(), *ui_, options_); });
    if (result.cancelled) return;
    if (result.refused) {
        ui_->ErrorBox(result.refusal, msg::kAppTitle);
        return;
    }
    // The database is closed and opened again only when the result asks for it. The closing
    // message then depends on commitFailed: a partly written repair, with its error and undo file,
    // or the number of pages changed, with the undo file.
    if (!result.ReopenNeeded()) return;
    ReopenDatabase(volumes);
    if (result.commitFailed) ui_->ErrorBox(text::RepairPartlyWritten(result.commitError, result.undoFile), msg::kAppTitle);
    else ui_->InfoBox(text::RepairDone(result.pagesChanged, result.undoFile), msg::kAppTitle);
}

void MainWindow::UndoLastRepair() {
    if (!session_->IsOpen()) return;
    const std::vector<std::string> volumes = OpenVolumeNames();
    UndoPlan plan;
    try {
        // The undo is planned while the database is still open. A failed plan shows its error and
        // leaves the database as it is.
        plan = PlanUndo(volumes);
    } catch (const UndoError& e) {
        ui_->ErrorBox(e.what(), msg::kAppTitle);
        UpdateActions();
        return;
    }
    // Declining the question leaves the database open and changes nothing.
    if (!ui_->Question(text::UndoQuestion(plan.entryCount, plan.path, plan.changedSince), msg::kAppTitle)) return;
    // The volumes are locked exclusively by the undo: the database lets them go first.
    CloseDatabase();
    std::size_t restored = 0;
    std::string failure;
    {
        const WaitCursor wait;
        try {
            // The second argument is true only when the plan's changedSince is above zero.
            restored = ApplyUndo(volumes, plan.changedSince > 0);
        } catch (const UndoError& e) {
            // The failure is kept rather than thrown so the database is reopened on both paths.
            failure = e.what();
        }
    }
    // Reopening comes before any message, whether the undo succeeded or failed.
    ReopenDatabase(volumes);
    if (!failure.empty()) {
        ui_->ErrorBox(failure, msg::kAppTitle);
        return;
    }
    directFixPage_->RepairTakenBack(text::RepairTakenBack(restored, plan.path));
    ui_->InfoBox(text::UndoDone(restored), msg::kAppTitle);
}

void MainWindow::SaveDirectFixLog() {
    // An empty log shows a notice instead of the file dialog.
    const std::string text = directFixPage_->SavedText();
    if (text.empty()) {
        ui_->InfoBox(msg::kDirectFixLogEmpty, msg::kAppTitle);
        return;
    }
    const std::string& folder = session_->RememberedFolder();
    const FileChoice choice{msg::kSaveLogTitle, msg::kSaveLogFilter, text::kSaveLogExtension,
                            (folder.empty() ? std::string() : folder + "/") + msg::kSaveLogFileName, true};
    const auto file = ui_->ChooseFile(choice);
    if (!file) return;
    // The remembered folder becomes the chosen file's folder before the write, so it is updated
    // even if the write then fails.
    session_->SetRememberedFolder(QFileInfo(QString::fromStdString(*file)).absolutePath().toStdString());
    WriteFileAtomically(*file, text);
}

}  // namespace korvandel::shell
