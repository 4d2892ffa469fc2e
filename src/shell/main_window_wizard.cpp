// The window's recovery wizard, "Final Steps", and the Loss Report page. The wizard owns nothing but the
// order of the steps: each step is one of the window's own operations, so what it does stays done when the
// user cancels a later page (the source open, the destination connected, the metadata attached).
// The core's texts come before any Qt header: Qt's keyword macros would change names inside them.
#include "common/messages.h"
#include "destination/messages.h"
#include "export/recover.h"
#include "repair/final_steps.h"
#include "repair/final_steps_texts.h"

#include <QAction>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>

#include "shell/database_tab.h"
#include "shell/destination_tab.h"
#include "shell/export_texts.h"
#include "shell/final_steps_texts.h"
#include "shell/final_steps_window.h"
#include "shell/loss_report_page.h"
#include "shell/main_window.h"
#include "shell/qt_ui_services.h"
#include "shell/wizard_pages.h"
#include "shell/wizard_texts.h"

namespace korvandel::shell {

void MainWindow::BuildWizardActions() {
    actions_.wizard = MakeGuardedAction(text::kWizard, "acWizard", [this] { RunWizard(); });
    actions_.finalSteps = MakeGuardedAction(text::kFinalSteps, "Action1", [this] { ShowFinalSteps(); });

    lossPage_ = new LossReportPage(databaseTab_->InnerPages());
    databaseTab_->InnerPages()->addTab(lossPage_, QString::fromUtf8(text::kLossPage));
    connect(lossPage_->SaveButton(), &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            const std::string& folder = session_->RememberedFolder();
            const FileChoice choice{text::kLossSaveTitle, text::kLossSaveFilter, "json",
                                    (folder.empty() ? std::string() : folder + "/") + text::kLossFileName, true};
            if (const auto file = ui_->ChooseFile(choice)) WriteLossReport(lossReport_, *file);
        });
    });
}

void MainWindow::ShowLossReport(LossReport report) {
    lossReport_ = std::move(report);
    lossReportSource_ = session_->IsOpen() ? session_->PrimaryFileName() : std::string();
    lossPage_->Show(lossReport_);
    pages_->setCurrentWidget(databaseTab_);
    databaseTab_->InnerPages()->setCurrentWidget(lossPage_);
}

void MainWindow::ShowFinalSteps() {
    const std::vector<std::string> volumes = session_->IsOpen() ? OpenVolumeNames() : std::vector<std::string>();
    FinalStepsWindow window(volumes.empty() ? std::string() : volumes.front(), this);
    if (window.exec() == FinalStepsWindow::kRun) RunFinalSteps(window.NewFile());
}

namespace {

// What each step did, with the engine's own words where one failed.
std::string StepsReport(const FinalStepsResult& result) {
    std::string report;
    for (std::size_t i = 0; i < result.steps.size(); ++i) {
        const FinalStepResult& s = result.steps[i];
        report += std::to_string(i + 1) + ") " + s.title + ": " +
                  (!s.ran ? text::kFinalStepNotRun : s.ok ? text::kFinalStepOk : text::kFinalStepFailed) + "\n   " +
                  s.commandLine + "\n";
        if (s.ran && !s.ok) report += s.output + "\n";
    }
    return report;
}

}  // namespace

void MainWindow::RunFinalSteps(const std::string& newFile) {
    if (!session_->IsOpen()) return;
    const std::vector<std::string> volumes = OpenVolumeNames();
    FinalStepsRequest request;
    request.database = volumes.front();
    request.newFile = newFile;
    try {
        PlanFinalSteps(request);
    } catch (const KorvandelError& e) {
        ui_->ErrorBox(e.what(), msg::kAppTitle);
        return;
    }
    if (!ui_->Question(msg::FinalStepsMendQuestion(request.database, newFile), text::kFinalStepsReportTitle)) return;
    // The engine refuses a file this program holds.
    CloseDatabase();
    FinalStepsResult result;
    // "Terminate" ends a tool that spins on a file it can not handle; the steps after it are not run.
    RunWithWait(msg::kFinalStepsWaitTitle, [&] { result = korvandel::RunFinalSteps(*context_, request); });
    ui_->ResetProgress();
    ReloadLogView();
    std::string ending = result.restored ? msg::FinalStepsRestored(newFile, result.clean) : msg::kFinalStepsNotRestored;
    ui_->ShowText(text::kFinalStepsReportTitle, StepsReport(result) + "\n" + ending);
    std::vector<std::string> reopen = volumes;
    if (result.clean) {
        const std::string aside = AsideName(request.database);
        if (ui_->Question(msg::FinalStepsKeepQuestion(newFile, request.database, aside), text::kFinalStepsReportTitle)) {
            try {
                const std::string kept = ReplaceWithNew(request.database, newFile);
                reopen = {request.database};
                log_->Info(msg::FinalStepsReplaced(request.database, kept));
                ui_->InfoBox(msg::FinalStepsReplaced(request.database, kept), text::kFinalStepsReportTitle);
            } catch (const std::exception& e) {
                ui_->ErrorBox(e.what(), msg::kAppTitle);
            }
        } else {
            log_->Info(msg::FinalStepsKept(newFile));
        }
    }
    OpenWith([&] { return session_->OpenDatabase(reopen); });
}

namespace {

// Where the pages of one run stand: the size that fits the largest page, and the place the last page was
// left at.
class PagePlace {
public:
    explicit PagePlace(QWidget* window) {
        const WelcomePage welcome(true, window);
        const DestinationPage destination(true, {}, {}, window);
        const SourcePage source(window);
        const ExportStepsPage exportSteps(true, window);
        for (const QDialog* page : std::initializer_list<const QDialog*>{&welcome, &destination, &source, &exportSteps}) {
            size_ = size_.expandedTo(page->sizeHint()).expandedTo(page->minimumSizeHint());
        }
    }
    int Run(WizardPage& page) {
        page.ShowAt(size_, place_);
        const int result = page.exec();
        place_ = page.pos();
        return result;
    }

private:
    QSize size_;
    std::optional<QPoint> place_;
};

}  // namespace

void MainWindow::RunWizard() {
    if (!dm_) return;
    PagePlace place(this);
    enum class Step { Welcome, Destination, Create, Connect, Source, Export, Finished };
    Step step = Step::Welcome;
    Step back = Step::Welcome;
    bool viewOnly = true;
    bool newDestination = false;
    std::string script;
    // A page closed any other way than by "Next>>" or "<<Go back" ends the wizard, silently, keeping what
    // was done.
    while (step != Step::Finished && !ui_->Closing()) {
        switch (step) {
            case Step::Welcome: {
                WelcomePage page(session_->IsOpen() || dm_->IsDestinationConnected(), this);
                if (place.Run(page) != QDialog::Accepted) return;
                if (session_->IsOpen()) CloseDatabase();
                if (dm_->IsDestinationConnected()) Disconnect();
                viewOnly = page.ViewOnly();
                step = viewOnly ? Step::Source : Step::Destination;
                back = Step::Welcome;
                break;
            }
            case Step::Destination: {
                const auto chooseScript = [this]() {
                    return ui_->ChooseFile({text::kSelectScriptToExecute, text::kScriptFilter, "sql", ""});
                };
                const auto warn = [this] {
                    if (!actions_.useExtMetadata->isChecked()) ui_->WarningBox(text::kCodepageWarning, msg::kAppTitle);
                };
                DestinationPage page(dm_->IsDestinationConnected(), chooseScript, warn, this);
                const int result = place.Run(page);
                if (result == WizardPage::kGoBack) {
                    step = back;
                    break;
                }
                if (result != QDialog::Accepted) return;
                switch (page.Chosen()) {
                    case DestinationPage::Choice::NewDatabase:
                        script = page.Script();
                        step = Step::Create;
                        break;
                    case DestinationPage::Choice::Existing: step = Step::Connect; break;
                    case DestinationPage::Choice::Current: step = Step::Source; break;
                }
                back = Step::Destination;
                break;
            }
            case Step::Create: {
                const bool created = dm_->CreateDestination(*driver_, Facts(), true, [this] { RebuildRelationList(); });
                FollowDestinationNameRules();
                UpdateActions();
                if (!created) {
                    step = back;
                    break;
                }
                newDestination = true;
                if (dm_->IsDestinationConnected()) {
                    // The same run as "Run Script...": isql with an argument vector, the password never on it,
                    // then the destination attached and its constraints read again.
                    if (!script.empty() && dm_->RunScript(script) == 0) ui_->ErrorBox(text::kScriptCanceled, msg::kAppTitle);
                    AfterDestinationChange();
                }
                step = Step::Source;
                back = Step::Destination;
                break;
            }
            case Step::Connect: {
                const bool connected = dm_->ConnectDestination(*driver_, Facts(), true, msg::kConnectTargetCaption,
                                                               [this] { RebuildRelationList(); });
                FollowDestinationNameRules();
                AfterDestinationChange();
                if (!connected) {
                    step = back;
                    break;
                }
                newDestination = false;
                step = Step::Source;
                back = Step::Destination;
                break;
            }
            case Step::Source: {
                SourcePage page(this);
                const int result = place.Run(page);
                if (result == WizardPage::kGoBack) {
                    step = back;
                    break;
                }
                if (result != QDialog::Accepted) return;
                if (page.SingleFile()) OpenSingleAction();
                else OpenMultiAction();
                if (!session_->IsOpen()) break;  // cancelled or failed: the source page again
                if (page.UseExternalMetadata() && !session_->Model().HasExternalMetadata()) LinkExternalMetadata();
                UpdateActions();
                step = viewOnly ? Step::Finished : Step::Export;
                break;
            }
            case Step::Export: {
                ExportStepsPage page(newDestination, this);
                const int result = place.Run(page);
                if (result == WizardPage::kGoBack) {
                    step = Step::Source;
                    break;
                }
                if (result != QDialog::Accepted) return;
                // The same filling as recover and "Extract All tables": the structure with its keys and indices,
                // the rows under the handling chosen (rows that are not whole kept apart), the generators.
                FillChoices choices;
                choices.structure = page.ExportStructure();
                choices.rows = page.RestoreData();
                choices.kind = page.ConstraintHandling();
                choices.generators = page.RestoreGenerators();
                FillDestination(choices);
                if (choices.generators) dm_->RefreshDestinationSequences();
                step = Step::Finished;
                break;
            }
            case Step::Finished: break;
        }
    }
}

}  // namespace korvandel::shell
