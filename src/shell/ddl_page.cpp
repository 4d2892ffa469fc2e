/*
 * Lays out a group box holding a Run and a Whole schema button above a read-only editor, and fills
 * it either with one relation's DDL through Show or with the whole schema through ShowWholeSchema.
 * The whole_ flag records which of the two was written last, and Text hands back whatever the
 * editor holds.
 */
#include "shell/ddl_page.h"

#include <QGroupBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/text_utils.h"
#include "shell/database_texts.h"

namespace korvandel::shell {

DdlPage::DdlPage(QWidget* parent) : QWidget(parent) {
    box_ = new QGroupBox(this);
    box_->setObjectName("gbDDL");
    editor_ = new QPlainTextEdit(box_);
    editor_->setObjectName("edDDL");
    editor_->setReadOnly(true);
    // No wrapping and a fixed-pitch font keep each SQL line on one screen line with its columns
    // aligned.
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    run_ = new QPushButton(QString::fromUtf8(text::kRunDdl), box_);
    run_->setObjectName("btRunDDL");
    run_->setToolTip(QString::fromUtf8(text::kRunDdlHint));
    // Both buttons start disabled; nothing in this page enables them.
    run_->setEnabled(false);
    wholeButton_ = new QPushButton(QString::fromUtf8(text::kWholeSchema), box_);
    wholeButton_->setObjectName("btWholeSchema");
    wholeButton_->setToolTip(QString::fromUtf8(text::kWholeSchemaHint));
    wholeButton_->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(run_);
    buttons->addWidget(wholeButton_);
    buttons->addStretch(1);
    auto* inner = new QVBoxLayout(box_);
    inner->addLayout(buttons);
    inner->addWidget(editor_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box_);
}

void DdlPage::ShowWholeSchema(const std::string& script) {
    whole_ = true;
    box_->setTitle(QString::fromUtf8(text::kWholeSchemaCaption));
    editor_->setPlainText(QString::fromStdString(ToUnixLineBreaks(script)));
}

void DdlPage::Show(const RelationListRow* row, const std::string& ddl) {
    whole_ = false;
    // A null row clears both caption and text, so the page goes blank when no relation is
    // selected.
    box_->setTitle(row ? QString::fromStdString(text::DdlCaption(row->relationId, row->name)) : QString());
    // The texts keep the engine's line ends; the editor shows one line per line.
    editor_->setPlainText(row ? QString::fromStdString(ToUnixLineBreaks(ddl)) : QString());
}

std::string DdlPage::Text() const { return editor_->toPlainText().toStdString(); }

}  // namespace korvandel::shell
