// The window's side of metadata folders: the damaged database's own metadata (or only its format blobs)
// written into a folder, that folder attached at once, and "Use External metadata", which attaches the
// metadata of a healthy database of the same generation (read through a connection of its own) or of a
// folder saved earlier, and lets it go again.
// The core's texts come before any Qt header: Qt's keyword macros would change names inside them.
#include "destination/fb_client.h"
#include "export/live_metadata.h"
#include "extract/blob_files.h"  // FolderHasEntries
#include "metadata/messages.h"
#include "metadata/metadata_folder.h"
#include "metadata/metadata_snapshots.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <filesystem>

#include "shell/backuped_md_dialog.h"
#include "shell/database_tab.h"
#include "shell/folder_choice.h"
#include "shell/log_tab.h"
#include "shell/main_window.h"
#include "shell/md_source_dialog.h"
#include "shell/metadata_texts.h"
#include "shell/qt_ui_services.h"
#include "shell/wait_cursor.h"

namespace korvandel::shell {

void MainWindow::BuildMetadataActions() {
    actions_.useExtMetadata = MakeGuardedAction(text::kUseExtMetadata, "acUseExtMetadata", [this] { UseExternalMetadata(); });
    actions_.extractAndUse = MakeGuardedAction(text::kExtractAndUse, "acExtractAndUse", [this] { ExtractAndUseMetadata(); });
    actions_.extractRdbFormats =
        MakeGuardedAction(text::kExtractRdbFormats, "acExtractRDBFormats", [this] { ExtractRdbFormats(); });
    actions_.extractAllMetadata =
        MakeGuardedAction(text::kExtractAllMetadata, "acExtractAllMetadata", [this] { ExtractAllMetadata(); });
    // The check mark says whether metadata is attached; UpdateActions sets it, a click alone does not.
    actions_.useExtMetadata->setCheckable(true);

    // On the relation grid's menu after the entries of the relation itself, before those of the export.
    QMenu* relations = databaseTab_->RelationMenu();
    QAction* before = nullptr;
    for (QAction* item : relations->actions()) {
        if (item->isSeparator()) {
            before = item;
            break;
        }
    }
    relations->insertAction(before, actions_.useExtMetadata);
}

// --- the damaged database's own metadata --------------------------------------------------------------------

std::optional<std::string> MainWindow::ExtractMetadataInto(bool formatsOnly) {
    const auto folder = AskFolder(this, formatsOnly ? text::kSelectFormatsFolder : text::kSelectExtractedFolder,
                                  session_->RememberedFolder());
    if (!folder) return std::nullopt;
    if (FolderHasEntries(*folder) && !ui_->Question(msg::kDirectoryNotEmpty, "")) return std::nullopt;
    session_->SetRememberedFolder(*folder);
    bool written = false;
    {
        const WaitCursor wait;
        RunWithWait(formatsOnly ? text::kExtractingFormats : text::kExtractingMetadata, [&] {
            TVizudizDBStructure& model = session_->Model();
            if (formatsOnly) {
                log_->Info(msg::ExtractedFormats(model.ExtractFormatsTo(*folder, ui_->TerminateRequested())));
                written = true;
            } else {
                written = model.ExtractMetadataTo(*folder, ui_->TerminateRequested()).written;
            }
        }, false);
        ui_->ResetProgress();
    }
    if (!written) return std::nullopt;
    return folder;
}

void MainWindow::ExtractAllMetadata() {
    if (!session_->IsOpen()) return;
    const LogFollowPause paused(*logTab_);
    ExtractMetadataInto(false);
    ReloadLogView();
}

void MainWindow::ExtractRdbFormats() {
    if (!session_->IsOpen()) return;
    const LogFollowPause paused(*logTab_);
    ExtractMetadataInto(true);
    ReloadLogView();
}

void MainWindow::ExtractAndUseMetadata() {
    if (!session_->IsOpen()) return;
    const LogFollowPause paused(*logTab_);
    // Refused while other metadata is attached: nothing was written that could be attached instead.
    if (const auto folder = ExtractMetadataInto(false)) {
        if (!session_->Model().LoadExternalMetadata(*folder, true)) {
            ui_->ErrorBox(msg::kLoadMetadataFailed, msg::kLoadingMetadataTitle);
        }
        RebuildRelationList();
    }
    ReloadLogView();
}

// --- external metadata -----------------------------------------------------------------------------------

void MainWindow::UseExternalMetadata() {
    // The check mark follows what is attached however the action ends, a cancel included.
    struct Finish {
        MainWindow* w;
        ~Finish() {
            w->UpdateActions();
            w->ReloadLogView();
        }
    } finish{this};
    if (!session_->IsOpen()) return;
    const LogFollowPause paused(*logTab_);
    if (session_->Model().HasExternalMetadata()) {
        session_->Model().DropExternalMetadata();
        RebuildRelationList();
    } else {
        LinkExternalMetadata();
    }
    ui_->SetStatusText(text::kStatusDone);
}

bool MainWindow::LinkExternalMetadata() {
    ui_->WarningBox(text::kLinkWarning, "");
    // Until metadata is attached or the user gives up: every way that fails comes back to the choice.
    while (!ui_->Closing()) {
        MdSourceDialog source(this);
        const int choice = source.exec();
        std::optional<std::string> folder;
        if (choice == MdSourceDialog::kExistingDatabase) {
            folder = MetadataFromDatabase();
        } else if (choice == MdSourceDialog::kSavedFiles) {
            folder = MetadataFromSavedFiles();
        } else {
            break;
        }
        if (folder && LoadLinkedMetadata(*folder, choice == MdSourceDialog::kExistingDatabase)) return true;
    }
    UpdateActions();
    return false;
}

std::optional<std::string> MainWindow::MetadataFromDatabase() {
    // A connection of its own: a destination that is connected stays as it is, options and all.
    Options liveOptions = options_;
    Context liveContext{*log_, *ui_, liveOptions, &detector_};
    fb::TdmData live(liveContext, programFolder_);
    const fb::SourceFacts facts = Facts();
    fb::ConnectForm form = live.NewForm(false, 3, facts.odsMajor, facts.odsMinor);
    form.characterSet = "NONE";
    form.keepForcedWrites = true;
    form.dbPath = session_->PrimaryFileName();
    if (!driver_->Run(form, "", [&] { return live.PressConnect(form); }) || !live.ExportDataBase()) return std::nullopt;

    const auto chosen = AskFolder(this, text::kSelectLiveFolder, session_->RememberedFolder());
    if (!chosen) return std::nullopt;
    const std::string folder = FolderPath(*chosen) + DatedFolderName(DateTime::Now());
    std::filesystem::create_directories(folder);
    session_->SetRememberedFolder(folder);
    {
        const WaitCursor wait;
        fb::Connection& connection = *live.ExportDataBase();
        fb::Transaction transaction(connection, fb::Tpb::ReadOnly);
        TDBMDExtractor(folder, connection.Params().database, transaction, *ui_, *log_).Extract();
        if (transaction.Active()) transaction.Commit();
    }
    live.CloseDestination();
    return folder;
}

std::optional<std::string> MainWindow::MetadataFromSavedFiles() {
    BackupedMdDialog found(AgentSnapshotFolders(programFolder_), session_->RememberedFolder(), this);
    const std::optional<std::string> folder = found.Choose();
    if (folder) session_->SetRememberedFolder(*folder);
    return folder;
}

bool MainWindow::LoadLinkedMetadata(const std::string& folder, bool noQuestion) {
    bool loaded = false;
    RunWithWait(text::kLoadingAndApplying, [&] {
        const std::string loading = msg::LoadingAndApplying(folder);
        log_->Info(loading);
        ui_->SetStatusText(loading);
        loaded = session_->Model().LoadExternalMetadata(folder, noQuestion);
    }, false);
    if (!loaded) return false;
    log_->Info(msg::kMetadataLoadComplete);
    ui_->SetStatusText(msg::kMetadataLoadComplete);
    RebuildRelationList();
    return true;
}

}  // namespace korvandel::shell
