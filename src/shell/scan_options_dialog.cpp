/*
 * Builds a modal dialog of three text fields, each starting at "0", in a form above OK and Cancel
 * buttons. AskScanOptions runs it and, only when it is accepted, reads the fields back through
 * Options into a DataPageScan. Non-numbers become 0 when read, not when typed.
 */
#include "shell/scan_options_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "shell/file_output_texts.h"

namespace korvandel::shell {

namespace {
QLineEdit* NumberField(QWidget* parent, const char* name) {
    auto* field = new QLineEdit(QStringLiteral("0"), parent);
    field->setObjectName(name);
    return field;
}

// What is not a number counts as 0.
std::int64_t NumberOf(const QLineEdit* field) {
    bool ok = false;
    // Surrounding blanks are dropped first: " 12 " gives 12, while "12a" or an empty field gives
    // 0.
    const qlonglong value = field->text().trimmed().toLongLong(&ok);
    return ok ? value : 0;
}
}  // namespace

ScanOptionsDialog::ScanOptionsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(text::kScanOptionsTitle));
    setObjectName("fmScanOptions");
    start_ = NumberField(this, "edStartPage");
    stop_ = NumberField(this, "edStopPage");
    relation_ = NumberField(this, "edRelationId");
    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8(text::kStartFrom), start_);
    form->addRow(QString::fromUtf8(text::kStopOn), stop_);
    form->addRow(QString::fromUtf8(text::kOnlyRelation), relation_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QString::fromUtf8(text::kScanOk), QDialogButtonBox::AcceptRole)->setObjectName("btOk");
    buttons->addButton(QString::fromUtf8(text::kScanCancel), QDialogButtonBox::RejectRole)->setObjectName("btCancel");
    // The box's accepted and rejected signals close the dialog with the matching exec result.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

DataPageScan ScanOptionsDialog::Options() const {
    DataPageScan scan;
    scan.start = NumberOf(start_);
    scan.stop = NumberOf(stop_);
    const std::int64_t relation = NumberOf(relation_);
    // Zero or negative ids mean 0; larger ones are clamped to int, e.g. 3000000000 becomes
    // 2147483647. Start and stop stay 64-bit.
    scan.relationId = relation > 0 ? static_cast<int>(std::min<std::int64_t>(relation, std::numeric_limits<int>::max())) : 0;
    return scan;
}

std::optional<DataPageScan> AskScanOptions(QWidget* parent) {
    ScanOptionsDialog dialog(parent);
    // Options is read while the dialog still lives on the stack, after the modal loop returns.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Options();
}

}  // namespace korvandel::shell
