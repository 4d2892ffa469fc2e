/*
 * Builds the dialog that asks where external metadata should come from: two source buttons in a
 * group, with Cancel below, each ending exec() with its own result code.
 */
#include "md_source_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/metadata_texts.h"

namespace korvandel::shell {

MdSourceDialog::MdSourceDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("TfmMDSrcSelector");
    setWindowTitle(text::kMdSourceTitle);
    auto* group = new QGroupBox(text::kMdSourceQuestion, this);
    database_ = new QPushButton(text::kMdSourceDatabase, group);
    database_->setObjectName("btExistingDatabase");
    files_ = new QPushButton(text::kMdSourceFiles, group);
    files_->setObjectName("btSavedFiles");
    auto* sources = new QHBoxLayout(group);
    sources->addWidget(database_);
    sources->addWidget(files_);
    cancel_ = new QPushButton(text::kMdCancel, this);
    cancel_->setObjectName("btCancel");

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(bottom);
    // The dialog keeps its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // done() ends exec() with a Choice code; 10 and 11 differ from Accepted and Rejected, so the
    // caller can tell each source from a dismissal.
    connect(database_, &QPushButton::clicked, this, [this] { done(kExistingDatabase); });
    connect(files_, &QPushButton::clicked, this, [this] { done(kSavedFiles); });
    // Cancel, like Escape or closing the window, yields Rejected, which is kCancelled.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace korvandel::shell
