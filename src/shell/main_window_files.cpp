// The window's file outputs: every blob as a file ("Extract all BLOB as files"), the current relation as
// XML ("Extract current as XML"), the previewed data page as HTML in the browser ("View as HTML"), and the
// data pages of a database file listed in a text file ("Enumerate Data Pages (experimental)").
// The core's texts come before any Qt header: Qt's keyword macros would change names inside them.
#include "common/private_temp.h"
#include "common/text_utils.h"
#include "export/messages.h"
#include "extract/blob_files.h"
#include "extract/messages.h"
#include "extract/page_numerator.h"
#include "extract/relation_xml.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>

#include "shell/database_tab.h"
#include "shell/export_texts.h"
#include "shell/file_output_texts.h"
#include "shell/folder_choice.h"
#include "shell/log_tab.h"
#include "shell/main_window.h"
#include "shell/preview_page.h"
#include "shell/qt_ui_services.h"
#include "shell/scan_options_dialog.h"
#include "shell/wait_cursor.h"
#include "shell/window_texts.h"

namespace korvandel::shell {

namespace {

std::string FolderOf(const std::string& file) { return QFileInfo(QString::fromStdString(file)).absolutePath().toStdString(); }

}  // namespace

void MainWindow::BuildFileActions() {
    actions_.extractAllBlobs = MakeGuardedAction(text::kExtractAllBlobs, "acExtractAllBlobs", [this] { ExtractAllBlobs(); });
    actions_.extractCurrentAsXml =
        MakeGuardedAction(text::kExtractCurrentAsXml, "acExtractCurrentAsXML", [this] { ExtractCurrentAsXml(); });
    actions_.enumerateDataPages =
        MakeGuardedAction(text::kEnumerateDataPages, "acEnumerateDataPages", [this] { EnumerateDataPages(); });

    if (auto* preview = databaseTab_->findChild<PreviewDataPage*>()) {
        connect(preview, &PreviewDataPage::htmlRequested, this, [this] { RunGuarded([this] { ViewPreviewAsHtml(); }); });
    }
}

void MainWindow::OpenWithDesktop(const std::string& path) {
    if (setup_.openWithDesktop) {
        setup_.openWithDesktop(QString::fromStdString(path));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

// --- every blob as a file ----------------------------------------------------------------------------------

void MainWindow::ExtractAllBlobs() {
    if (!session_->IsOpen()) return;
    const LogFollowPause paused(*logTab_);
    const auto folder = AskFolder(this, text::kSelectBlobFolder, lastBlobFolder_);
    if (!folder) return;
    lastBlobFolder_ = *folder;
    if (FolderHasEntries(*folder) && !ui_->Question(msg::kDirectoryNotEmpty, "")) return;
    BlobFilesResult result;
    {
        // The window comes back as it was however the output ends.
        struct Finish {
            MainWindow* w;
            ~Finish() {
                w->ui_->ResetProgress();
                w->ui_->SetStatusText("");
            }
        } finish{this};
        const WaitCursor wait;
        RunWithWait(text::kExtractingBlobs, [&] { result = ExtractAllBlobsTo(session_->Model(), *folder); });
    }
    ReloadLogView();
    if (result.terminated) return;
    ui_->InfoBox(result.summary, "");
    if (result.AnyFound()) OpenWithDesktop(*folder);
}

// --- the current relation as XML -----------------------------------------------------------------------------

void MainWindow::ExtractCurrentAsXml() {
    const RelationListRow* current = CurrentRelationRow();
    if (!current) return;
    const RelationListRow row = *current;
    const LogFollowPause paused(*logTab_);
    const std::string refused = row.fieldsCount == 0 ? msg::NoFieldsDetected(row.relationId)
                                : row.pageCount == 0 ? msg::NoDataPagesInRelation(row.relationId)
                                                     : std::string();
    if (!refused.empty()) {
        ui_->WarningBox(refused, "");
        log_->ExportWarning(refused);
        ui_->SetStatusText("");
        return;
    }
    const std::string& folder = session_->RememberedFolder();
    const FileChoice choice{text::kSelectXmlFile, text::kXmlFilter, text::kXmlExtension,
                            (folder.empty() ? std::string() : folder + "/") + SafeFileName(row.name) + ".xml", true};
    const auto file = ui_->ChooseFile(choice);
    if (!file) return;
    session_->SetRememberedFolder(FolderOf(*file));
    ui_->SetStatusText(text::ExtractingRelationId(row.relationId));
    XmlExportResult result;
    RunWithWait(msg::kExtractingData, [&] {
        result = SaveRelationAsXml(session_->Model(), row.name, row.relationId, *file, 1, row.pageCount);
    });
    ShowExtractResult(result.Result());
    ReloadLogView();
}

// --- the previewed data page in the browser -----------------------------------------------------------------

void MainWindow::ViewPreviewAsHtml() {
    auto* preview = databaseTab_->findChild<PreviewDataPage*>();
    if (!preview || !CurrentRelationRow()) return;
    const std::optional<std::string> html = preview->PageAsHtml();
    if (!html) return;
    // A folder of this run that only the user can enter: the browser reads the page from there.
    if (!htmlFolder_) htmlFolder_ = std::make_unique<PrivateTempFolder>(setup_.tempFolder.toStdString(), "korvandel-html-");
    std::string file;
    try {
        file = htmlFolder_->CreateFile(msg::kHtmlFilePrefix, msg::kHtmlFileExtension, *html);
    } catch (const std::exception& e) {
        log_->Error(msg::HtmlWriteFailed(htmlFolder_->Path(), e.what()));
        return;
    }
    OpenWithDesktop(file);
}

// --- the data pages of a database file -----------------------------------------------------------------------

void MainWindow::EnumerateDataPages() {
    pages_->setCurrentWidget(logTab_);
    const std::string start = places_.databases.empty() ? session_->RememberedFolder() : places_.databases;
    const auto database =
        ui_->ChooseFile({text::kSourceDatabase, text::kOpenSingleFilter, "", start.empty() ? "" : start + "/"});
    if (!database || !QFileInfo::exists(QString::fromStdString(*database))) return;
    const FileChoice output{text::kSelectPagesFile, text::kPagesFilter, text::kPagesExtension,
                            FolderOf(*database) + "/" + msg::kPagesFileName, true};
    const auto file = ui_->ChooseFile(output);
    if (!file) return;
    const std::optional<DataPageScan> scan = AskScanOptions(this);
    if (!scan) return;
    {
        const WaitCursor wait;
        TDataPageNumerator(*context_).Run(*database, *file, *scan);
    }
    ReloadLogView();
    ui_->InfoBox(msg::kScanFinished, "");
}

}  // namespace korvandel::shell
