/*
 * Shows a direct repair run: a read-only current line, a current-item label and a progress bar
 * across the top, then a panel of estimates, the log and a save button. The estimates panel stays
 * hidden until AddEstimate first writes to it, and RepairTakenBack empties and hides it again.
 * Callers push text and progress through the setters; SavedText returns the log as CRLF-ended
 * lines.
 */
#include "repair/messages.h"

#include "shell/direct_fix_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace korvandel::shell {

namespace {

// No wrapping, so each appended line stays one line; the estimates edit switches itself to
// widget-width wrapping.
QPlainTextEdit* ReadOnlyText(QWidget* parent, const char* name) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    return edit;
}

}  // namespace

DirectFixPage::DirectFixPage(QWidget* parent) : QWidget(parent) {
    setObjectName("tsDirectLog");
    currentLine_ = new QLineEdit(this);
    currentLine_->setObjectName("edCurrLog");
    currentLine_->setReadOnly(true);
    currentItem_ = new QLabel(this);
    currentItem_->setObjectName("lblCurrent");
    progress_ = new QProgressBar(this);
    progress_->setObjectName("pbTable");
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setMaximumWidth(220);

    estimatePanel_ = new QWidget(this);
    estimatePanel_->setObjectName("panImportntRep");
    estimates_ = ReadOnlyText(estimatePanel_, "memoEstimation");
    estimates_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    estimates_->setMaximumHeight(110);
    auto* panelLayout = new QVBoxLayout(estimatePanel_);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(estimates_);
    estimatePanel_->hide();

    log_ = ReadOnlyText(this, "memoLog");
    save_ = new QPushButton(QString::fromUtf8(msg::kSaveLogButton), this);
    save_->setObjectName("btSaveToFile");

    auto* top = new QHBoxLayout;
    top->addWidget(currentLine_, 1);
    top->addWidget(currentItem_);
    top->addWidget(progress_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(save_);
    bottom->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    layout->addWidget(estimatePanel_);
    layout->addWidget(log_, 1);
    layout->addLayout(bottom);
}

// The top field changes only when a current text is given; otherwise it keeps the last one.
void DirectFixPage::AddLine(const std::string& line, const std::optional<std::string>& current) {
    log_->appendPlainText(QString::fromStdString(line));
    if (current) currentLine_->setText(QString::fromStdString(*current));
}

void DirectFixPage::AddEstimate(const std::string& text) {
    estimatePanel_->show();
    estimates_->appendPlainText(QString::fromStdString(text));
}

// The line goes into both the log and the top field.
void DirectFixPage::RepairTakenBack(const std::string& line) {
    estimates_->clear();
    estimatePanel_->hide();
    AddLine(line, line);
}

void DirectFixPage::SetCurrentItem(const std::string& text) { currentItem_->setText(QString::fromStdString(text)); }

void DirectFixPage::SetProgress(std::int64_t position, std::int64_t maximum) {
    // Idle, the bar shows no "0%": it would read as a run that did nothing.
    progress_->setTextVisible(maximum > 0);
    if (maximum <= 0) {
        progress_->setRange(0, 100);
        progress_->setValue(0);
        return;
    }
    // Page numbers of a large file may pass what the bar holds: both ends are scaled alike.
    const std::int64_t scale = maximum / INT_MAX + 1;
    progress_->setRange(0, static_cast<int>(maximum / scale));
    progress_->setValue(static_cast<int>(std::clamp<std::int64_t>(position, 0, maximum) / scale));
}

// A log of only whitespace gives an empty string. Otherwise each block, the last included, is
// followed by CRLF.
std::string DirectFixPage::SavedText() const {
    if (log_->toPlainText().trimmed().isEmpty()) return {};
    std::string text;
    for (QTextBlock block = log_->document()->begin(); block.isValid(); block = block.next()) {
        text += block.text().toStdString();
        text += "\r\n";
    }
    return text;
}

}  // namespace korvandel::shell
