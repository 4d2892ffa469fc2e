/*
 * Provides the application's UI services with Qt widgets: message boxes, file and choice dialogs,
 * a text viewer, a status label and a progress bar that the window attaches, a wait window made on
 * demand, and forwarding to a DirectFixPage. The methods that forward to an attached label, bar,
 * page or hook do nothing when it is absent, and Closing then reports false. SetStatusText runs
 * the event loop, so the label repaints while long work keeps the thread busy. QtFileFilter turns
 * "caption|patterns" pairs into Qt's ";;"-joined name filters.
 */
#include "qt_ui_services.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "common/messages.h"
#include "common/text_utils.h"
#include "shell/choice_dialogs.h"
#include "shell/direct_fix_page.h"
#include "shell/wait_window.h"
#include "shell/window_texts.h"

namespace korvandel::shell {

namespace {

// Shown normalizes line breaks to Unix ones; Title falls back to the application title when the
// title is empty.
QString Shown(const std::string& text) { return QString::fromStdString(ToUnixLineBreaks(text)); }
QString Title(const std::string& title) { return QString::fromStdString(title.empty() ? msg::kAppTitle : title); }

}  // namespace

// Parts are taken in caption and pattern pairs, and a trailing unpaired part is ignored. For
// example, "Database files (*.fdb;*.gdb)|*.fdb;*.gdb|All files (*.*)|*.*" becomes "Database files
// (*.fdb *.gdb);;All files (*)".
QString QtFileFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString caption = parts[i].trimmed();
        // A parenthesized tail is removed from the caption, because the patterns are appended
        // again in Qt's form.
        static const QRegularExpression trailingPatterns(R"(\s*\([^()]*\)$)");
        caption.remove(trailingPatterns);
        QStringList patterns;
        for (QString p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            p = p.trimmed();
            if (p == "*.*") p = "*";
            // "*.*" becomes "*", and empty or repeated patterns are dropped.
            if (!p.isEmpty() && !patterns.contains(p)) patterns << p;
        }
        // A pair left with no patterns is skipped entirely.
        if (patterns.isEmpty()) continue;
        out << caption + " (" + patterns.join(' ') + ")";
    }
    return out.join(";;");
}

QtUiServices::QtUiServices(QWidget* parent) : parent_(parent) {}

// Deletes the wait window if one is still held.
QtUiServices::~QtUiServices() { delete wait_.data(); }

void QtUiServices::Attach(QLabel* statusPanel, QProgressBar* progressBar) {
    status_ = statusPanel;
    progress_ = progressBar;
    // An empty message panel and a progress strip with nothing in progress take no room.
    if (status_) status_->setVisible(!status_->text().isEmpty());
    // The progress bar is shown only while its value is above its minimum.
    if (progress_) progress_->setVisible(progress_->value() > progress_->minimum());
}

void QtUiServices::AttachDirectFix(DirectFixPage* page) { directFix_ = page; }

void QtUiServices::SetStatusText(const std::string& text) {
    if (status_) {
        status_->setText(Shown(text));
        // The label is hidden while its text is empty.
        status_->setVisible(!text.empty());
    }
    // Events are processed so the label repaints during long work.
    Pump();
}

void QtUiServices::ShowProgress(int percent) {
    if (progress_) {
        progress_->setValue(percent);
        // A value at the minimum hides the bar.
        progress_->setVisible(percent > progress_->minimum());
    }
}

void QtUiServices::ResetProgress() {
    if (progress_) {
        progress_->setValue(progress_->minimum());
        progress_->hide();
    }
}

void QtUiServices::Pump() { QCoreApplication::processEvents(); }

void QtUiServices::ShowCensus(const std::array<std::int32_t, 16>& counters, std::uint32_t pageSize) {
    if (hooks_.showCensus) hooks_.showCensus(counters, pageSize);
}

void QtUiServices::DirectFixLine(const std::string& line, const std::optional<std::string>& current) {
    if (directFix_) directFix_->AddLine(line, current);
}

void QtUiServices::DirectFixEstimate(const std::string& text) {
    if (directFix_) directFix_->AddEstimate(text);
}

void QtUiServices::DirectFixCurrentItem(const std::string& text) {
    if (directFix_) directFix_->SetCurrentItem(text);
}

void QtUiServices::DirectFixProgress(std::int64_t position, std::int64_t maximum) {
    if (directFix_) directFix_->SetProgress(position, maximum);
}

void QtUiServices::UpdateActions() {
    if (hooks_.updateActions) hooks_.updateActions();
}

void QtUiServices::ReloadLogView() {
    if (hooks_.reloadLogView) hooks_.reloadLogView();
}

// Without a hook, Closing reports false.
bool QtUiServices::Closing() const { return hooks_.closing && hooks_.closing(); }

std::optional<OdsVersion> QtUiServices::ChooseOds(OdsVersion current, const DetectedChoice& detected) {
    return AskOds(parent_, current, detected, sourceDialect_);
}

std::optional<std::uint32_t> QtUiServices::ChoosePageSize(std::uint32_t pageSizeRead, bool ask, const DetectedChoice& detected) {
    return AskPageSize(parent_, pageSizeRead, ask, detected);
}

bool QtUiServices::Question(const std::string& text, const std::string& title) {
    // No is the default button, and only Yes returns true.
    return QMessageBox::question(parent_, Title(title), Shown(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

std::optional<std::string> QtUiServices::ChooseFile(const FileChoice& choice) {
    QFileDialog dialog(parent_, QString::fromStdString(choice.title));
    dialog.setAcceptMode(choice.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(choice.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(QtFileFilter(choice.filter).split(";;", Qt::SkipEmptyParts));
    if (!choice.defaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(choice.defaultExt));
    if (!choice.current.empty()) {
        const QFileInfo current(QString::fromStdString(choice.current));
        // The directory is set only from an absolute path; the file name is preselected either
        // way.
        if (current.isAbsolute()) dialog.setDirectory(current.absolutePath());
        dialog.selectFile(current.fileName());
    }
    // A cancelled dialog or an empty selection gives nothing; otherwise the first selected file is
    // returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

void QtUiServices::ErrorBox(const std::string& text, const std::string& title) {
    QMessageBox::critical(parent_, Title(title), Shown(text));
}

void QtUiServices::InfoBox(const std::string& text, const std::string& title) {
    QMessageBox::information(parent_, Title(title), Shown(text));
}

void QtUiServices::WarningBox(const std::string& text, const std::string& title) {
    QMessageBox::warning(parent_, Title(title), Shown(text));
}

void QtUiServices::ShowText(const std::string& caption, const std::string& text) {
    QDialog dialog(parent_);
    dialog.setWindowTitle(QString::fromStdString(caption));
    auto* layout = new QVBoxLayout(&dialog);
    auto* view = new QPlainTextEdit(Shown(text), &dialog);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Read-only, unwrapped and monospaced, so the text's column layout survives.
    view->setFont(QFont("Monospace"));
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(text::kScriptResultOk, QDialogButtonBox::AcceptRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(760, 520);
    dialog.exec();
}

void QtUiServices::DoShowWait(const std::string& title, bool withProgress, bool canTerminate) {
    // The wait window is created the first time it is needed and reused afterwards.
    if (!wait_) wait_ = new WaitWindow(*this, parent_);
    wait_->Start(title, withProgress, canTerminate);
}

void QtUiServices::DoSetWaitProgress(int value) {
    if (wait_) wait_->SetProgress(value);
}

void QtUiServices::DoSetWaitTitle(const std::string& title) {
    if (wait_) wait_->SetTitle(title);
}

void QtUiServices::RestoreWait() {
    if (wait_) wait_->RestoreWithOwner();
}

void QtUiServices::DoCloseWait() {
    if (!wait_) return;
    wait_->Finish();
    // The window is deleted through the event loop and the pointer is cleared, so the next
    // DoShowWait builds a new one.
    wait_->deleteLater();
    wait_ = nullptr;
}

}  // namespace korvandel::shell
