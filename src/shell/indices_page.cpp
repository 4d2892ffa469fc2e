/*
 * Shows index script lines in an editable, fixed-width, unwrapped editor, with a refresh button
 * and a hidden run button. Show joins the lines, adding a newline after each one. Text returns
 * whatever the editor holds, including the user's edits.
 */
#include "shell/indices_page.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/messages.h"
#include "shell/database_texts.h"

namespace korvandel::shell {

IndicesPage::IndicesPage(Context& context, QWidget* parent) : QWidget(parent), context_(context) {
    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName("edIndices");
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The system's fixed-width font keeps the script's columns aligned.
    editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    refresh_ = new QPushButton(QString::fromUtf8(text::kRefreshList), this);
    refresh_->setObjectName("btIndicesRefresh");
    // Running the script here is not offered: it belongs after the data, through the destination's isql.
    run_ = new QPushButton(QString::fromUtf8(text::kRunIndices), this);
    run_->setObjectName("btRunIndices");
    run_->hide();
    // Even if it were shown, the button would only display a warning.
    connect(run_, &QPushButton::clicked, this, [this] { context_.ui.WarningBox(text::kNotYet, msg::kAppTitle); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(refresh_);
    buttons->addWidget(run_);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    layout->addWidget(editor_, 1);
}

void IndicesPage::Show(const std::vector<std::string>& lines) {
    QString all;
    // Every line, the last included, ends with a newline. An empty vector clears the editor.
    for (const auto& line : lines) all += QString::fromStdString(line) + "\n";
    editor_->setPlainText(all);
}

std::string IndicesPage::Text() const { return editor_->toPlainText().toStdString(); }

}  // namespace korvandel::shell
