// The menu bar and the tool bar, laid out in one place once every action exists: each menu and the tool
// bar is a list of actions with separators, in the order the user finds them.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <initializer_list>

#include "shell/destination_tab.h"
#include "shell/direct_fix_texts.h"
#include "shell/metadata_texts.h"
#include "shell/main_window.h"
#include "shell/window_texts.h"
#include "shell/wizard_texts.h"

namespace korvandel::shell {

namespace {

// A tool-bar button shows its caption without an access key: "O&pen" reads "Open", "&&" stays one "&".
QString WithoutAccessKey(const QString& caption) {
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

}  // namespace

void MainWindow::ArrangeMenus() {
    const Actions& a = actions_;
    QAction* const kSeparator = nullptr;
    const auto menu = [this](const char* caption, const char* name, std::initializer_list<QAction*> items) {
        QMenu* m = menuBar()->addMenu(QString::fromUtf8(caption));
        m->setObjectName(name);
        for (QAction* item : items) {
            if (item) m->addAction(item);
            else m->addSeparator();
        }
    };
    menu(text::kMenuFile, "mmFile", {a.wizard, kSeparator, a.openSingle, a.openMulti, a.closeDb, kSeparator, a.exit});
    menu(text::kMenuDirect, "mmDirect", {a.directDiagnose, a.directFix, a.finalSteps, kSeparator, a.undoRepair});
    menu(text::kMenuExport, "mmExportDatabase",
         {a.connect, a.create, a.runScript, kSeparator, a.disconnect});
    // The sequences' own refresh stands on their page.
    destinationTab_->SequencesBar()->addAction(a.refreshSequences);
    menu(text::kMenuNbackup, "mmNbackup", {a.mergeDelta, a.fixupHeader});
    menu(text::kMenuExtractExport, "mmExtractExport",
         {a.useExtMetadata, a.extractAndUse, kSeparator, a.exportStructure, kSeparator, a.extractCurrent, a.extractAll,
          a.extractAllBlobs, kSeparator, a.updateGenerators, a.extractGenerators, a.extractRdbFormats,
          a.extractAllMetadata});
    menu(text::kMenuHelp, "mmHelp", {a.about});

    // The tool bar's own captions where they differ from the menu's.
    const std::pair<QAction*, const char*> toolCaptions[] = {
        {a.openSingle, text::kOpenSingleTool},     {a.exit, text::kExitTool},
        {a.runScript, text::kRunScriptTool},       {a.directDiagnose, text::kDirectDiagnoseTool},
        {a.directFix, text::kDirectFixTool},       {a.useExtMetadata, text::kUseExtMetadataTool},
    };
    for (const auto& [action, caption] : toolCaptions) action->setIconText(QString::fromUtf8(caption));

    // The script of the generators keeps a place on the tool bar, hidden, as the data-page list does; the
    // menu shows the action itself, so the tool bar has a hidden twin of it.
    auto* generatorsTool = new QAction(WithoutAccessKey(a.extractGenerators->text()), this);
    generatorsTool->setObjectName("tbExtractGenerators");
    generatorsTool->setVisible(false);
    connect(generatorsTool, &QAction::triggered, a.extractGenerators, &QAction::trigger);
    a.enumerateDataPages->setVisible(false);

    QToolBar* tools = addToolBar(QString::fromUtf8(text::kMenuFile));
    tools->setObjectName("ActionToolBar1");
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const std::initializer_list<QAction*> toolItems = {
        a.wizard, a.openSingle, kSeparator, a.directDiagnose, a.directFix, kSeparator, a.connect, a.create,
        a.runScript, a.disconnect, kSeparator, a.exportStructure, a.extractAll, a.extractCurrent, kSeparator,
        generatorsTool, a.useExtMetadata, a.extractCurrentAsXml, kSeparator, a.exit, a.enumerateDataPages};
    for (QAction* item : toolItems) {
        if (!item) {
            tools->addSeparator();
            continue;
        }
        tools->addAction(item);
        // Set after the menus: an icon text of its own is what the tool button shows, and it has no access key.
        item->setIconText(WithoutAccessKey(item->iconText()));
    }
    // Where the captions do not all fit (a 1366-pixel laptop) the buttons show icons, with the captions as
    // their tool tips; the menus keep their captions without icons.
    const std::pair<QAction*, QStyle::StandardPixmap> icons[] = {
        {a.wizard, QStyle::SP_CommandLink},
        {a.openSingle, QStyle::SP_DialogOpenButton},
        {a.directDiagnose, QStyle::SP_FileDialogContentsView},
        {a.directFix, QStyle::SP_DialogApplyButton},
        {a.connect, QStyle::SP_DriveNetIcon},
        {a.create, QStyle::SP_FileDialogNewFolder},
        {a.runScript, QStyle::SP_MediaPlay},
        {a.disconnect, QStyle::SP_BrowserStop},
        {a.exportStructure, QStyle::SP_FileDialogDetailedView},
        {a.extractAll, QStyle::SP_MediaSeekForward},
        {a.extractCurrent, QStyle::SP_ArrowForward},
        {generatorsTool, QStyle::SP_FileDialogListView},
        {a.useExtMetadata, QStyle::SP_DirLinkIcon},
        {a.extractCurrentAsXml, QStyle::SP_DialogSaveButton},
        {a.exit, QStyle::SP_DialogCloseButton},
        {a.enumerateDataPages, QStyle::SP_FileIcon},
    };
    for (const auto& [action, icon] : icons) {
        action->setIcon(style()->standardIcon(icon));
        action->setIconVisibleInMenu(false);
        action->setToolTip(WithoutAccessKey(action->text()));
    }
    toolBar_ = tools;
    FitToolBar();
}

void MainWindow::FitToolBar() {
    if (!toolBar_) return;
    // The width the captions need is known while they are shown; icons need far less.
    if (toolBar_->toolButtonStyle() == Qt::ToolButtonTextOnly) captionsWidth_ = toolBar_->sizeHint().width();
    const Qt::ToolButtonStyle wanted = captionsWidth_ <= width() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly;
    if (toolBar_->toolButtonStyle() != wanted) toolBar_->setToolButtonStyle(wanted);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FitToolBar();
}

}  // namespace korvandel::shell
