// The window's "Nbackup merge" menu: "Merge delta file" and "Fixup header" on the open database. Both write
// through the write guard and open the database again afterwards, so that nothing read before stays.
// The core's texts come before any Qt header: Qt's keyword macros would change names inside them.
#include "common/messages.h"
#include "repair/messages.h"
#include "repair/nbackup.h"
#include "storage/delta_file.h"
#include "storage/header_page.h"

#include <QAction>

#include "shell/direct_fix_texts.h"
#include "shell/main_window.h"
#include "shell/qt_ui_services.h"
#include "shell/wait_cursor.h"
#include "shell/window_texts.h"

namespace korvandel::shell {

void MainWindow::BuildNbackupActions() {
    actions_.mergeDelta = MakeGuardedAction(text::kMergeDelta, "acMergeDelta", [this] { MergeDeltaFile(); });
    actions_.fixupHeader = MakeGuardedAction(text::kFixupHeader, "acFixupHeader", [this] { FixupHeaderState(); });
}

void MainWindow::MergeDeltaFile() {
    if (!session_->IsOpen()) return;
    const std::vector<std::string> volumes = OpenVolumeNames();
    const FileChoice choice{"", text::kDeltaFilter, text::kDeltaExtension, DefaultDeltaPath(volumes.front()), false};
    const auto chosen = ui_->ChooseFile(choice);
    if (!chosen) return;
    MergeRequest request{*chosen, false};
    MergeResult result;
    try {
        {
            const THeaderPage header(session_->Image(), 0, session_->Image().Ods());
            const std::uint16_t state = header.BackupState();
            if (state != kBackupLock && state != kBackupMerge) {
                if (!ui_->Question(msg::DatabaseNotLocked(BackupStateName(state)) + text::kMergeAnyway, msg::kAppTitle)) return;
                request.anyState = true;
            }
        }
        const WaitCursor wait;
        result = MergeDelta(session_->Image(), *ui_, *log_, request);
    } catch (const std::exception& e) {
        ui_->ErrorBox(e.what(), msg::kAppTitle);
        return;
    }
    if (result.cancelled) return;
    if (result.pagesChanged > 0) ReopenDatabase(volumes);
    ui_->InfoBox(msg::kMergeDone, msg::kAppTitle);
}

void MainWindow::FixupHeaderState() {
    if (!session_->IsOpen()) return;
    const std::vector<std::string> volumes = OpenVolumeNames();
    FixupResult result;
    try {
        result = FixupHeader(session_->Image(), *ui_, *log_);
    } catch (const std::exception& e) {
        ui_->ErrorBox(e.what(), msg::kAppTitle);
        return;
    }
    if (result.cancelled) return;
    if (result.pagesChanged > 0) ReopenDatabase(volumes);
    ui_->InfoBox(msg::kFixupDone, msg::kAppTitle);
}

}  // namespace korvandel::shell
